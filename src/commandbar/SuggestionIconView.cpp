#include "SuggestionIconView.h"

#include "app/QmlViews.h"
#include "platform/DesktopEntry.h"
#include "ui/PelloraSymbols.h"

#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QMimeDatabase>
#include <QQmlEngine>
#include <QQuickImageProvider>

namespace tevu {

namespace {

// An icon by its freedesktop name: from the desktop's icon theme, else from the files GTK programs fall
// back to (Adwaita, hicolor) when the desktop names no theme; null when none has it.
QIcon themedIcon(const QString& name)
{
    // The theme is tried first, then PelloraSymbols' file; neither gives a null icon, which the
    // provider turns into an empty image.
    if (QIcon::hasThemeIcon(name))
        return QIcon::fromTheme(name);
    const QString file = PelloraSymbols::iconFile(name);
    return file.isEmpty() ? QIcon() : QIcon(file);
}

// Checks the same two sources as themedIcon, so appIcon only hands out a URL the provider can
// actually draw.
bool hasIcon(const QString& name)
{
    return QIcon::hasThemeIcon(name) || !PelloraSymbols::iconFile(name).isEmpty();
}

// "theme/<name>" draws a theme icon, "mime/<path>" the icon of a file's type.
class IconProvider final : public QQuickImageProvider {
public:
    IconProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

    QImage requestImage(const QString& id, QSize* size, const QSize& requested) override
    {
        // The requested width sets a square edge; with no usable request (for example 0 × 0) it
        // falls back to pixelSize, giving 40 × 40.
        const int edge = requested.isValid() && requested.width() > 0 ? requested.width() : SuggestionIconView::pixelSize;
        QIcon icon;
        if (id.startsWith(QLatin1String("theme/"))) {
            // The six characters of "theme/" are dropped.
            icon = themedIcon(id.mid(6));
        } else if (id.startsWith(QLatin1String("mime/"))) {
            // The five characters of "mime/" are dropped, and the path that fileIcon
            // percent-encoded is decoded back before its type is looked up.
            const QMimeType type = QMimeDatabase().mimeTypeForFile(QUrl::fromPercentEncoding(id.mid(5).toUtf8()));
            // The first name that resolves wins; the list ends in generic names, so a themed
            // desktop usually finds one.
            for (const QString& name : SuggestionIconView::mimeIconNames(type)) {
                if (!(icon = themedIcon(name)).isNull())
                    break;
            }
        }
        // On a miss the image and the reported size are both empty (0 × 0).
        QImage image = icon.isNull() ? QImage() : icon.pixmap(edge, edge).toImage();
        if (size)
            *size = image.size();
        return image;
    }
};

QUrl themeSource(const QString& name)
{
    return QUrl(QStringLiteral("image://%1/theme/%2").arg(SuggestionIconView::providerName, name));
}

// The desktop's applications that stand for the product's: the file manager, the settings, the screen
// saver's settings, the reminders, the calendar, the system details and the notes.
const QStringList fileManager{QStringLiteral("system-file-manager"), QStringLiteral("org.gnome.Nautilus")};
const QStringList settings{QStringLiteral("preferences-system"), QStringLiteral("org.gnome.Settings")};
const QStringList screenSaver{QStringLiteral("preferences-desktop-screensaver")};
const QStringList reminders{QStringLiteral("org.gnome.Todo"), QStringLiteral("x-office-calendar")};
const QStringList calendar{QStringLiteral("org.gnome.Calendar"), QStringLiteral("x-office-calendar")};
const QStringList systemDetails{QStringLiteral("preferences-system-details"), QStringLiteral("utilities-system-monitor")};
const QStringList notes{QStringLiteral("org.gnome.Notes"), QStringLiteral("accessories-text-editor")};

}  // namespace

void SuggestionIconView::registerProvider()
{
    QQmlEngine& engine = qmlEngine();
    // A provider already registered under the name is kept, so repeated calls add nothing.
    if (!engine.imageProvider(providerName))
        engine.addImageProvider(providerName, new IconProvider);
}

QUrl SuggestionIconView::appIcon(const QStringList& themeNames)
{
    // The list's order is the preference: for the file manager, "system-file-manager" is tried
    // before "org.gnome.Nautilus".
    for (const QString& name : themeNames) {
        if (hasIcon(name))
            return themeSource(name);
    }
    return {};
}

QStringList SuggestionIconView::mimeIconNames(const QMimeType& type)
{
    QStringList names;
    // Empty names and names already collected are skipped, so the list keeps the first position
    // each name appears at.
    const auto add = [&names](const QMimeType& from) {
        for (const QString& name : {from.iconName(), from.genericIconName()}) {
            if (!name.isEmpty() && !names.contains(name))
                names << name;
        }
    };
    add(type);
    // A type the theme has no icon for looks like the type it belongs to ("text/markdown" like "text/plain").
    const QMimeDatabase types;
    for (const QString& ancestor : type.allAncestors())
        add(types.mimeTypeForName(ancestor));
    // These two are appended last unless a type already contributed them.
    for (const QString& last : {QStringLiteral("application-x-generic"), QStringLiteral("text-x-generic")}) {
        if (!names.contains(last))
            names << last;
    }
    return names;
}

QUrl SuggestionIconView::fileIcon(const QString& path)
{
    // An entry with a relative icon name returns appIcon's answer even when it is empty. Only an
    // unreadable entry, or one with no icon, falls through to the .desktop file's own type icon.
    // At most 64 KiB of the entry is read.
    if (path.endsWith(QLatin1String(".desktop"))) {
        QFile file(path);
        const std::optional<DesktopEntry> entry =
            file.open(QIODevice::ReadOnly)
                ? DesktopEntry::parse(file.read(64 * 1024), DesktopEntry::localeSuffixes(DesktopEntry::messagesLocale()))
                : std::nullopt;
        if (entry && !entry->icon.isEmpty()) {
            if (QFileInfo(entry->icon).isAbsolute())
                return QUrl::fromLocalFile(entry->icon);
            return appIcon({entry->icon});
        }
    }
    // The whole path, slashes included, is percent-encoded so it stays one part of the id.
    return QUrl(QStringLiteral("image://%1/mime/%2")
                    .arg(providerName, QString::fromUtf8(QUrl::toPercentEncoding(path))));
}

QUrl SuggestionIconView::nativeIcon(const SpotlightResultItem& item)
{
    using Kind = SpotlightResultItem::Kind;
    switch (item.kind()) {
    case Kind::fileResult: {
        const FileSearchResult& file = std::get<FileSearchResult>(item.payload);
        // Desktop entries skip this step so fileIcon reads their icon from the file. A name the
        // theme lacks falls through to the file's type icon.
        if (!file.iconName.isEmpty() && !file.path.endsWith(QLatin1String(".desktop"))) {
            if (const QUrl icon = appIcon({file.iconName}); !icon.isEmpty())
                return icon;
        }
        return fileIcon(file.path);
    }
    case Kind::systemCommand:
        switch (std::get<SystemCommand>(item.payload).value) {
        case SystemCommand::sleep:
        case SystemCommand::lock:
        case SystemCommand::cleanPC:
            // An empty URL leaves these rows with their symbol.
            return {};
        case SystemCommand::emptyTrash:
        case SystemCommand::ejectAll:
        case SystemCommand::showDesktop:
        case SystemCommand::restartFinder:
            return appIcon(fileManager);
        case SystemCommand::toggleDarkMode:
        case SystemCommand::toggleBluetooth:
        case SystemCommand::toggleWifi:
            return appIcon(settings);
        case SystemCommand::screensaver:
            return appIcon(screenSaver);
        }
        // Reached only by a value outside the listed cases.
        return {};
    case Kind::runningApp: {
        const RunningApp& app = std::get<RunningApp>(item.payload);
        // The application's own image is used; a missing or null image leaves the symbol.
        return app.icon && !app.icon->isNull() ? imageSource(*app.icon) : QUrl();
    }
    case Kind::quickAction:
        switch (std::get<QuickAction>(item.payload).type.kind) {
        case QuickActionType::remind:
            return appIcon(reminders);
        case QuickActionType::calendarEvent:
            return appIcon(calendar);
        case QuickActionType::windowSnap:
            return {};
        case QuickActionType::batteryInfo:
        case QuickActionType::storageInfo:
            return appIcon(systemDetails);
        case QuickActionType::ipAddress:
        case QuickActionType::wifiInfo:
            return appIcon(settings);
        }
        return {};
    case Kind::quickNote: {
        const QuickNoteType::Value& type = std::get<QuickNoteAction>(item.payload).type;
        // The to-do variants show the reminders application; every other note action shows the
        // notes application.
        const bool todo = std::holds_alternative<QuickNoteType::CreateTodo>(type)
                          || std::holds_alternative<TodoItem>(type) || std::holds_alternative<QuickNoteType::ShowTodos>(type);
        return appIcon(todo ? reminders : notes);
    }
    case Kind::appLaunch: {
        const QString& icon = std::get<AppSearchResult>(item.payload).iconName;
        if (icon.isEmpty())
            return {};
        // An absolute path is used only when the file exists; a bare name is looked up in the
        // theme.
        if (QFileInfo(icon).isAbsolute())
            return QFileInfo::exists(icon) ? QUrl::fromLocalFile(icon) : QUrl();
        return appIcon({icon});
    }
    default:
        return {};
    }
}

}  // namespace tevu
