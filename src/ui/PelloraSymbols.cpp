/*
 * Maps the product's symbol names to freedesktop icon names through one fixed table, then finds
 * files for them in icon theme folders under the XDG data folders. source() looks only in
 * Adwaita's scalable folders for the -symbolic SVG; iconFile() searches Adwaita and then hicolor
 * across a fixed size order for a PNG or SVG. Both cache their answers, misses included, so the
 * file system is searched once per name; iconFile's cache is held under a mutex and kept apart for
 * each value of the XDG data variables.
 */
#include "PelloraSymbols.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

#include <mutex>

namespace tevu {

namespace {

// The symbols the app's views name, and the Adwaita icon closest in meaning.
const QHash<QString, QString>& themeNames()
{
    // A function-local static, built once on first use, so every caller reads the same table.
    // Several symbols share one icon, such as both trash names giving user-trash; a name absent
    // here has no icon name.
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
        // Adwaita's appearance icon is a masked picture that Qt draws as a black square.
        {"circle.lefthalf.filled", "weather-clear-night"},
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

// The icon folders of a theme (icons/<theme>/<size>/<context>) in every data folder, the sizes in the order
// given.
QStringList themeFolders(const QString& theme, const QStringList& sizes)
{
    QStringList folders;
    // locateAll returns every existing icons/<theme> folder among the data folders in Qt's search
    // order, the user's data folder before the system ones.
    const QStringList bases = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
                                                        QStringLiteral("icons/") + theme, QStandardPaths::LocateDirectory);
    for (const QString& size : sizes) {
        for (const QString& base : bases) {
            // Every subfolder counts as a context; a size folder that does not exist lists
            // nothing.
            for (const QFileInfo& context : QDir(base + u'/' + size).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
                folders << context.filePath();
        }
    }
    return folders;
}

}  // namespace

QString PelloraSymbols::themeIconName(const QString& symbolName)
{
    // value() gives an empty string for an unknown name.
    return themeNames().value(symbolName);
}

QStringList PelloraSymbols::symbolNames()
{
    // The keys come in the hash's order, not sorted.
    return themeNames().keys();
}

QString PelloraSymbols::iconFile(const QString& iconName)
{
    // Remembered per set of data folders (tests point them elsewhere for a while): the folders to look in,
    // and each name looked for. Image providers may ask from their loading threads.
    struct Lookup {
        QStringList folders;
        QHash<QString, QString> found;
    };
    // The key is the two XDG variables joined by a newline, so a change to either one starts a
    // fresh lookup with its own folder list, while older entries stay.
    static QHash<QString, Lookup> lookups;
    static std::mutex mutex;
    // One lock covers the whole call, the file system search included, so concurrent callers wait
    // instead of searching the same name twice.
    const std::lock_guard lock(mutex);
    const QString dataFolders = qEnvironmentVariable("XDG_DATA_HOME") + u'\n' + qEnvironmentVariable("XDG_DATA_DIRS");
    auto lookup = lookups.find(dataFolders);
    if (lookup == lookups.end()) {
        // The sizes nearest 48 pixels come first, then the larger ones, then 32x32, with scalable
        // last; this order, together with the size-outer loop in themeFolders, decides which file
        // wins.
        const QStringList sizes{QStringLiteral("48x48"),   QStringLiteral("64x64"),   QStringLiteral("96x96"),
                                QStringLiteral("128x128"), QStringLiteral("256x256"), QStringLiteral("32x32"),
                                QStringLiteral("scalable")};
        // All of Adwaita's folders come before hicolor's, so a hicolor icon is used only when no
        // Adwaita folder of any size has the name.
        lookup = lookups.insert(dataFolders, {themeFolders(QStringLiteral("Adwaita"), sizes)
                                                  + themeFolders(QStringLiteral("hicolor"), sizes),
                                              {}});
    }
    // A cached empty string marks a name already found missing, and it is returned without another
    // search.
    if (const auto cached = lookup->found.constFind(iconName); cached != lookup->found.constEnd())
        return *cached;
    QString file;
    for (const QString& folder : std::as_const(lookup->folders)) {
        // Within a folder .png is tried before .svg; once a file is set, the later candidate is
        // passed over by the isEmpty test.
        for (const char* extension : {".png", ".svg"}) {
            const QString candidate = folder + u'/' + iconName + QLatin1String(extension);
            if (file.isEmpty() && QFileInfo::exists(candidate))
                file = candidate;
        }
        // The first folder that has the name ends the search.
        if (!file.isEmpty())
            break;
    }
    // Misses are stored too, as an empty path.
    lookup->found.insert(iconName, file);
    return file;
}

QUrl PelloraSymbols::source(const QString& symbolName) const
{
    // This cache is keyed by symbol name alone and kept for the life of the process, misses
    // included; it is separate from iconFile's.
    static QHash<QString, QUrl> found;
    if (const auto cached = found.constFind(symbolName); cached != found.constEnd())
        return *cached;
    QUrl url;
    // An unknown symbol skips the search and is cached as an empty URL.
    const QString icon = themeIconName(symbolName);
    if (!icon.isEmpty()) {
        // Only Adwaita's scalable folders are searched, for <icon>-symbolic.svg; the first
        // existing file in folder order wins, and later matches are passed over by the url.isEmpty
        // test.
        for (const QString& folder : themeFolders(QStringLiteral("Adwaita"), {QStringLiteral("scalable")})) {
            const QString file = folder + u'/' + icon + QStringLiteral("-symbolic.svg");
            if (url.isEmpty() && QFileInfo::exists(file))
                url = QUrl::fromLocalFile(file);
        }
    }
    found.insert(symbolName, url);
    return url;
}

}  // namespace tevu
