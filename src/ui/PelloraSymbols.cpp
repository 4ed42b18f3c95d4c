#include "PelloraSymbols.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

namespace tevu {

namespace {

// The symbols the app's views name, and the Adwaita icon closest in meaning.
const QHash<QString, QString>& themeNames()
{
    static const QHash<QString, QString> table{
        {"arrow.clockwise", "view-refresh"},
        {"arrow.counterclockwise", "edit-undo"},
        {"arrow.down.circle", "folder-download"},
        {"arrow.down.circle.fill", "folder-download"},
        {"arrow.left.arrow.right.circle", "object-flip-horizontal"},
        {"arrow.right", "go-next"},
        {"arrow.triangle.2.circlepath", "emblem-synchronizing"},
        {"arrow.up", "go-up"},
        {"arrow.up.forward", "send-to"},
        {"arrow.up.left", "go-top"},
        {"battery.75", "battery-level-70"},
        {"bell", "preferences-system-notifications"},
        {"bell.fill", "preferences-system-notifications"},
        {"bookmark.fill", "user-bookmarks"},
        {"bubble.left.and.text.bubble.right", "mail-reply-sender"},
        {"bubble.left.fill", "chat-message-new"},
        {"calendar.badge.plus", "appointment-new"},
        {"camera.circle", "camera-photo"},
        {"character.bubble", "preferences-desktop-locale"},
        {"checklist", "view-list-bullet"},
        {"checkmark", "object-select"},
        {"checkmark.circle", "emblem-ok"},
        {"checkmark.circle.fill", "emblem-ok"},
        {"chevron.down", "go-down"},
        {"chevron.left", "go-previous"},
        {"chevron.right", "go-next"},
        {"chevron.up", "go-up"},
        {"circle.lefthalf.filled", "preferences-desktop-appearance"},
        {"coloncurrencysign.circle", "accessories-calculator"},
        {"command", "input-keyboard"},
        {"crown.fill", "starred"},
        {"cursorarrow.and.square.on.square.dashed", "edit-select-all"},
        {"cursorarrow.fill", "input-mouse"},
        {"doc.badge.plus", "document-new"},
        {"doc.on.doc", "edit-copy"},
        {"doc.text", "text-x-generic"},
        {"doc.viewfinder", "applets-screenshooter"},
        {"eject.fill", "media-eject"},
        {"envelope", "mail-unread"},
        {"envelope.fill", "mail-unread"},
        {"equal.circle", "accessories-calculator"},
        {"exclamationmark.triangle", "dialog-warning"},
        {"exclamationmark.triangle.fill", "dialog-warning"},
        {"figure.and.child.holdinghands", "preferences-desktop-accessibility"},
        {"folder", "folder"},
        {"folder.fill", "folder"},
        {"gearshape", "emblem-system"},
        {"globe", "web-browser"},
        {"hand.raised.fill", "action-unavailable"},
        {"house", "user-home"},
        {"info.circle", "dialog-information"},
        {"internaldrive", "drive-harddisk"},
        {"keyboard", "input-keyboard"},
        {"line.3.horizontal", "open-menu"},
        {"link", "insert-link"},
        {"lock", "system-lock-screen"},
        {"lock.fill", "system-lock-screen"},
        {"macwindow.on.rectangle", "user-desktop"},
        {"magnifyingglass", "system-search"},
        {"message.badge.waveform", "audio-input-microphone"},
        {"message.fill", "chat-message-new"},
        {"mic", "audio-input-microphone"},
        {"mic.fill", "audio-input-microphone"},
        {"mic.slash", "microphone-disabled"},
        {"moon.fill", "weather-clear-night"},
        {"network", "network-wired"},
        {"note.text", "text-x-generic"},
        {"paintpalette", "color-select"},
        {"pencil", "document-edit"},
        {"pencil.line", "document-edit"},
        {"person.crop.circle", "avatar-default"},
        {"plus", "list-add"},
        {"qrcode", "view-grid"},
        {"questionmark.bubble", "help-faq"},
        {"questionmark.circle", "help-browser"},
        {"rectangle", "window-maximize"},
        {"rectangle.center.inset.filled", "window-restore"},
        {"rectangle.inset.filled", "video-display"},
        {"rectangle.inset.filled.and.person.filled", "screen-shared"},
        {"rectangle.lefthalf.filled", "sidebar-show"},
        {"rectangle.on.rectangle.angled", "view-dual"},
        {"rectangle.portrait.and.arrow.right", "system-log-out"},
        {"rectangle.righthalf.filled", "sidebar-show-right"},
        {"sparkles", "starred"},
        {"sparkles.rectangle.stack", "preferences-desktop-screensaver"},
        {"stop.circle.fill", "media-playback-stop"},
        {"text.book.closed", "accessories-dictionary"},
        {"text.cursor", "insert-text"},
        {"text.insert", "insert-text"},
        {"textformat", "format-text-plaintext"},
        {"textformat.alt", "font-x-generic"},
        {"translate", "preferences-desktop-locale"},
        {"trash", "user-trash"},
        {"trash.fill", "user-trash"},
        {"wand.and.sparkles", "starred"},
        {"wave.3.right", "bluetooth"},
        {"waveform", "microphone-sensitivity-high"},
        {"wifi", "network-wireless"},
        {"wrench.and.screwdriver.fill", "applications-engineering"},
        {"xmark", "window-close"},
        {"xmark.app", "application-exit"},
        {"xmark.bin.fill", "edit-clear-all"},
        {"xmark.circle.fill", "window-close"},
        {"xmark.octagon.fill", "process-stop"},
    };
    return table;
}

}  // namespace

QString PelloraSymbols::themeIconName(const QString& symbolName)
{
    return themeNames().value(symbolName);
}

QUrl PelloraSymbols::source(const QString& symbolName) const
{
    static QHash<QString, QUrl> found;
    if (const auto cached = found.constFind(symbolName); cached != found.constEnd())
        return *cached;
    QUrl url;
    const QString icon = themeIconName(symbolName);
    if (!icon.isEmpty()) {
        for (const QString& base : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
                                                             QStringLiteral("icons/Adwaita/scalable"),
                                                             QStandardPaths::LocateDirectory)) {
            for (const QFileInfo& context : QDir(base).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                const QString file = context.filePath() + u'/' + icon + QStringLiteral("-symbolic.svg");
                if (url.isEmpty() && QFileInfo::exists(file))
                    url = QUrl::fromLocalFile(file);
            }
        }
    }
    found.insert(symbolName, url);
    return url;
}

}  // namespace tevu
