#include "X11Pasteboard.h"

#include "X11Connection.h"

#include <QGuiApplication>
#include <QMimeData>

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace tevu {

namespace {
// Qt lists an image under this name besides its real type; it is no format of the owner's.
const QString qtImageAlias = QStringLiteral("application/x-qt-image");
}  // namespace

X11Pasteboard::X11Pasteboard(QClipboard::Mode mode, std::shared_ptr<X11Connection> x11)
    : mode(mode), connection(std::move(x11))
{
    int eventBase = 0, errorBase = 0;
    if (connection && XFixesQueryExtension(connection->display(), &eventBase, &errorBase)) {
        Display* dpy = connection->display();
        selection = connection->atom(mode == QClipboard::Selection ? "PRIMARY" : "CLIPBOARD");
        XFixesSelectSelectionInput(dpy, connection->eventWindow(), selection,
                                   XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask
                                       | XFixesSelectionClientCloseNotifyMask);
        XFlush(dpy);
        handler = connection->addEventHandler([this, eventBase](XEvent& event) {
            if (event.type != eventBase + XFixesSelectionNotify)
                return;
            const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
            if (notify.selection == selection)
                ownerChanged(notify.owner, notify.subtype == XFixesSetSelectionOwnerNotify);
        });
    } else {
        // Without XFixes only Qt's own notice is left (it misses some takeovers).
        connection.reset();
        connect(QGuiApplication::clipboard(), &QClipboard::changed, this, [this](QClipboard::Mode changed) {
            if (changed == this->mode && !writing)
                bump();
        });
    }
}

X11Pasteboard::~X11Pasteboard()
{
    if (connection)
        connection->removeEventHandler(handler);
}

void X11Pasteboard::bump()
{
    ++count;
    Q_EMIT changed(count);
}

void X11Pasteboard::ownerChanged(unsigned long owner, bool ownerSet)
{
    // Our own writes were counted when they were made.
    if (ownerSet && ownWindows.contains(owner))
        return;
    if (ownerSet && owner == None && pendingOwnClears > 0) {
        --pendingOwnClears;
        return;
    }
    bump();
}

QList<PasteboardItem> X11Pasteboard::snapshot()
{
    PasteboardItem item;
    if (const QMimeData* mime = QGuiApplication::clipboard()->mimeData(mode)) {
        for (const QString& type : mime->formats()) {
            if (type != qtImageAlias)
                item.append({type, mime->data(type)});
        }
    }
    return item.isEmpty() ? QList<PasteboardItem>() : QList<PasteboardItem>{item};
}

QStringList X11Pasteboard::types()
{
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData(mode);
    QStringList result = mime ? mime->formats() : QStringList();
    result.removeAll(qtImageAlias);
    return result;
}

std::optional<QByteArray> X11Pasteboard::data(const QString& type)
{
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData(mode);
    if (!mime || !mime->hasFormat(type))
        return std::nullopt;
    return mime->data(type);
}

std::optional<QString> X11Pasteboard::string()
{
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData(mode);
    if (!mime || !mime->hasText())
        return std::nullopt;
    return mime->text();
}

qint64 X11Pasteboard::write(const QList<PasteboardItem>& items)
{
    // X11 holds one item: the first item's formats, with the file lists of all items joined.
    QMimeData* mime = nullptr;
    if (!items.isEmpty()) {
        mime = new QMimeData;
        QByteArray fileURLs;
        for (const PasteboardItem& item : items) {
            for (const PasteboardFormat& format : item) {
                if (format.type == PasteboardType::fileURLs)
                    fileURLs += format.data.endsWith('\n') ? format.data : format.data + "\r\n";
                else if (format.type == PasteboardType::string || format.type == u"text/plain")
                    mime->setText(QString::fromUtf8(format.data));
                else if (!mime->hasFormat(format.type))
                    mime->setData(format.type, format.data);
            }
        }
        if (!fileURLs.isEmpty())
            mime->setData(PasteboardType::fileURLs, fileURLs);
    }
    writing = true;
    if (mime)
        QGuiApplication::clipboard()->setMimeData(mime, mode);
    else
        QGuiApplication::clipboard()->clear(mode);
    writing = false;

    if (connection) {
        // Qt took the selection synchronously; its owner window is ours from now on.
        const Window owner = XGetSelectionOwner(connection->display(), selection);
        if (mime && owner != None)
            ownWindows.insert(owner);
        else if (!mime)
            ++pendingOwnClears;
    }
    bump();
    return count;
}

}  // namespace tevu
