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
        {"app.fill", "application-x-executable"},
        {"arrow.clockwise", "view-refresh"},
        {"arrow.counterclockwise", "edit-undo"},
        {"arrow.down.circle", "folder-download"},
        {"arrow.down.circle.fill", "folder-download"},
        {"arrow.left.arrow.right.circle", "object-flip-horizontal"},
        {"arrow.left.arrow.right.circle.fill", "object-flip-horizontal"},
        {"arrow.right", "go-next"},
        {"arrow.triangle.2.circlepath", "emblem-synchronizing"},
        {"arrow.up", "go-up"},
        {"arrow.up.forward", "send-to"},
        {"arrow.up.left", "go-top"},
        {"at", "mail-unread"},
        {"battery.100.bolt", "battery-full-charging"},
        {"battery.75", "battery-level-70"},
        {"bell", "preferences-system-notifications"},
        {"bell.fill", "preferences-system-notifications"},
        {"book.fill", "accessories-dictionary"},
        {"bookmark.fill", "user-bookmarks"},
        {"brain.head.profile", "avatar-default"},
        {"bubble.left.and.bubble.right.fill", "chat-message-new"},
        {"bubble.left.and.text.bubble.right", "mail-reply-sender"},
        {"bubble.left.fill", "chat-message-new"},
        {"calendar.badge.plus", "appointment-new"},
        {"camera.circle", "camera-photo"},
        {"cart.fill", "emblem-shared"},
        {"character.bubble", "preferences-desktop-locale"},
        {"checklist", "view-list-bullet"},
        {"checkmark", "object-select"},
        {"checkmark.circle", "emblem-ok"},
        {"checkmark.circle.fill", "emblem-ok"},
        {"chevron.down", "go-down"},
        {"chevron.left", "go-previous"},
        {"chevron.left.forwardslash.chevron.right", "text-x-generic"},
        {"chevron.right", "go-next"},
        {"chevron.up", "go-up"},
        {"circle.lefthalf.filled", "preferences-desktop-appearance"},
        {"coloncurrencysign.circle", "accessories-calculator"},
        {"coloncurrencysign.circle.fill", "accessories-calculator"},
        {"command", "input-keyboard"},
        {"crown.fill", "starred"},
        {"cursorarrow.and.square.on.square.dashed", "edit-select-all"},
        {"cursorarrow.fill", "input-mouse"},
        {"diamond.fill", "emblem-favorite"},
        {"doc", "text-x-generic"},
        {"doc.badge.plus", "document-new"},
        {"doc.on.clipboard", "edit-paste"},
        {"doc.on.doc", "edit-copy"},
        {"doc.text", "text-x-generic"},
        {"doc.viewfinder", "applets-screenshooter"},
        {"eject.fill", "media-eject"},
        {"envelope", "mail-unread"},
        {"envelope.fill", "mail-unread"},
        {"equal.circle", "accessories-calculator"},
        {"equal.circle.fill", "accessories-calculator"},
        {"exclamationmark.triangle", "dialog-warning"},
        {"exclamationmark.triangle.fill", "dialog-warning"},
        {"externaldrive.fill", "drive-harddisk"},
        {"figure.and.child.holdinghands", "preferences-desktop-accessibility"},
        {"flame.fill", "weather-clear"},
        {"folder", "folder"},
        {"folder.fill", "folder"},
        {"gearshape", "emblem-system"},
        {"globe", "web-browser"},
        {"hand.raised.fill", "action-unavailable"},
        {"house", "user-home"},
        {"info.circle", "dialog-information"},
        {"internaldrive", "drive-harddisk"},
        {"internaldrive.fill", "drive-harddisk"},
        {"keyboard", "input-keyboard"},
        {"line.3.horizontal", "open-menu"},
        {"link", "insert-link"},
        {"lock", "system-lock-screen"},
        {"lock.fill", "system-lock-screen"},
        {"macwindow.on.rectangle", "user-desktop"},
        {"magnifyingglass", "system-search"},
        {"map.fill", "find-location"},
        {"message.badge.waveform", "audio-input-microphone"},
        {"message.fill", "chat-message-new"},
        {"mic", "audio-input-microphone"},
        {"mic.fill", "audio-input-microphone"},
        {"mic.slash", "microphone-disabled"},
        {"moon.fill", "weather-clear-night"},
        {"music.note", "audio-x-generic"},
        {"network", "network-wired"},
        {"note.text", "text-x-generic"},
        {"paintpalette", "color-select"},
        {"paintpalette.fill", "color-select"},
        {"pencil", "document-edit"},
        {"pencil.line", "document-edit"},
        {"person.2.fill", "system-users"},
        {"person.crop.circle", "avatar-default"},
        {"photo.fill", "image-x-generic"},
        {"pin.fill", "view-pin"},
        {"play.rectangle.fill", "video-x-generic"},
        {"plus", "list-add"},
        {"qrcode", "view-grid"},
        {"questionmark.bubble", "help-faq"},
        {"questionmark.circle", "help-browser"},
        {"questionmark.circle.fill", "help-browser"},
        {"rectangle", "window-maximize"},
        {"rectangle.center.inset.filled", "window-restore"},
        {"rectangle.fill", "view-fullscreen"},
        {"rectangle.inset.filled", "video-display"},
        {"rectangle.inset.filled.and.person.filled", "screen-shared"},
        {"rectangle.lefthalf.filled", "sidebar-show"},
        {"rectangle.on.rectangle.angled", "view-dual"},
        {"rectangle.portrait.and.arrow.right", "system-log-out"},
        {"rectangle.righthalf.filled", "sidebar-show-right"},
        {"safari", "web-browser"},
        {"shippingbox.fill", "package-x-generic"},
        {"sparkle.magnifyingglass", "system-search"},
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
