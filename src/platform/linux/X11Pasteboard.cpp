#include "X11Pasteboard.h"

#include "X11Connection.h"
#include "X11SelectionReader.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QHash>
#include <QMimeData>
#include <QStringDecoder>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <xcb/xproto.h>

namespace tevu {

namespace {
// Qt lists an image under this name besides its real type; it is no format of the owner's.
const QString qtImageAlias = QStringLiteral("application/x-qt-image");
// Marks the Latin-1 STRING target, converted to our UTF-8 text when it is the only text offered.
const QString latin1Text = QStringLiteral("STRING");

// How long and how much a read of another client's contents may take. The owner must answer each request
// (and send each piece of a large transfer) within the silence: a read that keeps receiving goes on, however
// busy the machine, up to the longest a read may take at all.
constexpr qint64 snapshotSilenceMs = 1000;
constexpr qint64 readSilenceMs = 500;
constexpr qint64 longestReadMs = 10000;
constexpr qint64 maxFormatBytes = 32 * 1024 * 1024;
constexpr qint64 maxSnapshotBytes = 64 * 1024 * 1024;

// Our type for an X11 target; none for targets that are no data format (TARGETS, TIMESTAMP, ...) or
// older spellings of text that UTF8_STRING covers.
// How long a write may wait for Qt to catch up with another client's takeover.
constexpr int takeoverTimeMs = 250;

// X11 holds one item: the first item's formats, with the file lists of all items joined.
QMimeData* mimeData(const QList<PasteboardItem>& items)
{
    auto* mime = new QMimeData;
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
    return mime;
}

std::optional<QString> typeForTarget(const QString& name)
{
    if (name == u"UTF8_STRING" || name.compare(u"text/plain;charset=utf-8", Qt::CaseInsensitive) == 0)
        return PasteboardType::string;
    if (name == latin1Text)
        return latin1Text;
    if (name == PasteboardType::passwordManagerHint || name == PasteboardType::concealed
        || name == PasteboardType::transient)
        return name;
    if (name.contains(u'/') && name != qtImageAlias)
        return name;
    return std::nullopt;
}

ReadBudget textReadBudget()
{
    return ReadBudget(readSilenceMs, longestReadMs);
}

QString atomName(Display* dpy, unsigned long atom)
{
    // Atoms live as long as the server: each name is asked for once.
    static QHash<unsigned long, QString> names;
    if (const auto found = names.constFind(atom); found != names.constEnd())
        return *found;
    char* name = XGetAtomName(dpy, atom);
    const QString result = name ? QString::fromLatin1(name) : QString();
    XFree(name);
    names.insert(atom, result);
    return result;
}
}  // namespace

X11Pasteboard::X11Pasteboard(QClipboard::Mode mode, std::shared_ptr<X11Connection> x11)
    : mode(mode), connection(std::move(x11))
{
    int eventBase = 0, errorBase = 0;
    if (connection && XFixesQueryExtension(connection->display(), &eventBase, &errorBase)) {
        Display* dpy = connection->display();
        selection = connection->atom(mode == QClipboard::Selection ? "PRIMARY" : "CLIPBOARD");
        reader = std::make_unique<X11SelectionReader>(*connection);
        targetsAtom = connection->atom("TARGETS");
        timestampAtom = connection->atom("TIMESTAMP");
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
        // Other clients' requests for our contents arrive on Qt's connection.
        if (QCoreApplication::instance())
            QCoreApplication::instance()->installNativeEventFilter(this);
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
    if (connection) {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
        connection->removeEventHandler(handler);
    }
}

void X11Pasteboard::bump()
{
    ++count;
    Q_EMIT changed(count);
}

qint64 X11Pasteboard::changeCount() const
{
    // XFixes notices arrive asynchronously: a takeover that happened a moment ago must count before a
    // caller decides that the contents are still its own.
    if (connection)
        connection->sync();
    return count;
}

void X11Pasteboard::ownerChanged(unsigned long owner, bool ownerSet)
{
    // Our own writes were counted when they were made. Qt's takeover may reach the server only after
    // write() stopped waiting for it (a busy machine): its window is still ours, not another client's.
    if (ownerSet && owner != None && !ownWindows.contains(owner)
        && connection->clientProcess(owner) == std::optional<qint64>(QCoreApplication::applicationPid()))
        ownWindows.insert(owner);
    if (ownerSet && ownWindows.contains(owner))
        return;
    if (ownerSet && owner == None && pendingOwnClears > 0) {
        --pendingOwnClears;
        return;
    }
    bump();
}

unsigned long X11Pasteboard::currentOwner() const
{
    return connection ? XGetSelectionOwner(connection->display(), selection) : None;
}

bool X11Pasteboard::ownedByUs() const
{
    // Without our own connection, Qt is the only reader there is.
    return !connection || ownWindows.contains(currentOwner());
}

QList<X11Pasteboard::Target> X11Pasteboard::foreignTargets(ReadBudget& budget)
{
    QList<Target> result;
    bool hasText = false;
    for (unsigned long atom : reader->targets(selection, budget)) {
        const std::optional<QString> type = typeForTarget(atomName(connection->display(), atom));
        if (!type || std::any_of(result.begin(), result.end(), [&](const Target& t) { return t.type == *type; }))
            continue;
        hasText = hasText || *type == PasteboardType::string;
        result.append({atom, *type});
    }
    // The Latin-1 form only stands in for text when nothing better is offered.
    if (hasText)
        result.removeIf([](const Target& t) { return t.type == latin1Text || t.type == u"text/plain"; });
    return result;
}

std::optional<QString> X11Pasteboard::foreignString(std::optional<qsizetype> maxLength)
{
    ReadBudget budget = textReadBudget();
    if (currentOwner() == None)
        return std::nullopt;
    // Text only from a target the owner lists as text, in a reply of that type: some owners (xclip) answer
    // every target with their one format, and an image must not be read as text.
    const QList<unsigned long> offered = reader->targets(selection, budget);
    for (const char* name : {"UTF8_STRING", "text/plain;charset=utf-8", "STRING", "text/plain"}) {
        const unsigned long target = connection->atom(name);
        if (!offered.contains(target))
            continue;
        const bool latin1 = qstrcmp(name, "STRING") == 0;
        // A character of UTF-16 takes at most three bytes of UTF-8 (four for a pair).
        const qint64 limit = maxLength ? qint64(*maxLength) * (latin1 ? 1 : 3) : maxFormatBytes;
        if (const auto bytes = reader->convert(selection, target, budget, limit, {target, maxLength.has_value()})) {
            if (latin1)
                return QString::fromLatin1(*bytes);
            if (!maxLength)
                return QString::fromUtf8(*bytes);
            // The bytes may end inside a character: the decoder keeps such a tail back instead of showing it
            // as a broken one.
            QStringDecoder decoder(QStringDecoder::Utf8);
            return leadingText(decoder.decode(*bytes), *maxLength);
        }
        if (budget.hasExpired())
            break;
    }
    return std::nullopt;
}

QList<PasteboardItem> X11Pasteboard::snapshot()
{
    PasteboardItem item;
    if (ownedByUs()) {
        if (const QMimeData* mime = QGuiApplication::clipboard()->mimeData(mode)) {
            for (const QString& type : mime->formats()) {
                if (type != qtImageAlias)
                    item.append({type, mime->data(type)});
            }
        }
    } else if (currentOwner() != None) {
        ReadBudget time(snapshotSilenceMs, longestReadMs);
        qint64 budget = maxSnapshotBytes;
        for (const Target& target : foreignTargets(time)) {
            if (time.hasExpired() || budget <= 0)
                break;
            const auto bytes = reader->convert(selection, target.atom, time, std::min(maxFormatBytes, budget));
            if (!bytes)
                continue;
            budget -= bytes->size();
            if (target.type == latin1Text)
                item.append({PasteboardType::string, QString::fromLatin1(*bytes).toUtf8()});
            else
                item.append({target.type, *bytes});
        }
    }
    return item.isEmpty() ? QList<PasteboardItem>() : QList<PasteboardItem>{item};
}

QStringList X11Pasteboard::types()
{
    QStringList result;
    if (ownedByUs()) {
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData(mode);
        result = mime ? mime->formats() : QStringList();
        result.removeAll(qtImageAlias);
    } else if (currentOwner() != None) {
        ReadBudget budget = textReadBudget();
        for (const Target& target : foreignTargets(budget))
            result << (target.type == latin1Text ? PasteboardType::string : target.type);
    }
    return result;
}

std::optional<QByteArray> X11Pasteboard::data(const QString& type)
{
    if (ownedByUs()) {
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData(mode);
        if (!mime || !mime->hasFormat(type))
            return std::nullopt;
        return mime->data(type);
    }
    if (type == PasteboardType::string) {
        const auto text = foreignString();
        return text ? std::optional<QByteArray>(text->toUtf8()) : std::nullopt;
    }
    if (currentOwner() == None)
        return std::nullopt;
    ReadBudget budget = textReadBudget();
    return reader->convert(selection, connection->atom(type.toLatin1().constData()), budget, maxFormatBytes);
}

std::optional<QString> X11Pasteboard::string()
{
    if (ownedByUs())
        return ownString();
    return foreignString();
}

std::optional<QString> X11Pasteboard::boundedString(qsizetype maxLength)
{
    if (ownedByUs()) {
        const std::optional<QString> text = ownString();
        return text ? std::optional<QString>(leadingText(*text, maxLength)) : std::nullopt;
    }
    return foreignString(maxLength);
}

std::optional<QString> X11Pasteboard::ownString() const
{
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData(mode);
    if (!mime || !mime->hasText())
        return std::nullopt;
    return mime->text();
}

std::optional<qint64> X11Pasteboard::ownerProcessIdentifier()
{
    const unsigned long owner = currentOwner();
    if (owner == None)
        return std::nullopt;
    if (ownWindows.contains(owner))
        return QCoreApplication::applicationPid();
    return connection->clientProcess(owner);
}

qint64 X11Pasteboard::write(const QList<PasteboardItem>& items)
{
    // Another client's takeover that happened before this write may still wait unread in the queue: it
    // must count now, or it would count after this write and look like a change made over it.
    if (connection)
        connection->sync();
    writing = true;
    if (items.isEmpty())
        clear();
    else
        take(items);
    writing = false;
    reads = 0;
    bump();
    return count;
}

void X11Pasteboard::clear()
{
    QGuiApplication::clipboard()->clear(mode);
    if (!connection)
        return;
    // Qt clears only what it holds; another client's contents go by giving the selection to nobody.
    if (currentOwner() != None) {
        XSetSelectionOwner(connection->display(), selection, None, CurrentTime);
        XSync(connection->display(), False);
    }
    ++pendingOwnClears;
}

void X11Pasteboard::take(const QList<PasteboardItem>& items)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Asked of the server: Qt believes it owns the selection even when the server ignored its request.
    const auto owns = [&] {
        const unsigned long owner = currentOwner();
        return owner != None
               && (ownWindows.contains(owner)
                   || connection->clientProcess(owner) == std::optional<qint64>(QCoreApplication::applicationPid()));
    };
    clipboard->setMimeData(mimeData(items), mode);
    if (!connection)
        return;
    // Qt stamps its takeover with the newest server time it has seen; until it has read the notice of
    // another client's takeover (on its own connection, a moment after ours), the server ignores the
    // request. Qt reads its pending events (no timers, sockets or input run meanwhile) and asks again.
    const QDeadlineTimer deadline(takeoverTimeMs);
    while (!owns() && !deadline.hasExpired()) {
        QThread::msleep(2);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers
                                        | QEventLoop::X11ExcludeTimers);
        clipboard->setMimeData(mimeData(items), mode);
    }
    // Qt's owner window is ours from now on.
    if (owns())
        ownWindows.insert(currentOwner());
}

bool X11Pasteboard::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST)
        return false;
    const auto* request = static_cast<const xcb_selection_request_event_t*>(message);
    if (request->selection != selection || !ownWindows.contains(request->owner))
        return false;
    // Asking which formats there are is not reading them.
    if (request->target == targetsAtom || request->target == timestampAtom)
        return false;
    // Qt answers the request right after this filter, before anything else of ours runs.
    ++reads;
    return false;
}

}  // namespace tevu
