#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace tevu {

// The [Desktop Entry] group of an application's .desktop file, as the freedesktop Desktop Entry
// Specification defines it: names in the user's language, what to run and where it shows. The one reader
// of desktop entries: the application index and the running applications' names both use it.
struct DesktopEntry {
    QString id;    // the desktop file id without ".desktop": "org.gnome.Nautilus"; "kde-konsole" for kde/konsole.desktop
    QString path;  // the file
    QString type;
    QString name;         // localized
    QString genericName;  // localized
    QStringList keywords; // localized
    QString icon;
    QString exec;
    QString tryExec;
    QString workingDirectory;  // the Path key
    QString startupWMClass;
    bool terminal = false;
    bool noDisplay = false;
    bool hidden = false;
    QStringList onlyShowIn;
    QStringList notShowIn;

    // The entry in `data`; none when it has no [Desktop Entry] group. `localeSuffixes` are the
    // LC_MESSAGES forms to look for, most specific first (localeSuffixes()). Leaves id and path empty.
    static std::optional<DesktopEntry> parse(const QByteArray& data, const QStringList& localeSuffixes);

    // "de_DE.UTF-8@euro" → "de_DE@euro", "de_DE", "de@euro", "de".
    static QStringList localeSuffixes(const QString& messagesLocale);
    // The user's LC_MESSAGES from LC_ALL, LC_MESSAGES or LANG.
    static QString messagesLocale();

    // The folders that hold applications' entries, the user's first: $XDG_DATA_HOME/applications, then each
    // of $XDG_DATA_DIRS (/usr/local/share:/usr/share by default); relative folders are ignored.
    static QStringList applicationFolders();
    // The desktop file id of `path` below the applications folder `folder`, without ".desktop": its
    // folders joined with "-" (kde/konsole.desktop → "kde-konsole").
    static QString fileId(const QString& folder, const QString& path);

    // An application's entry (Type=Application) that is not Hidden (a deleted one).
    bool isApplication() const;
    // Whether the entry may be offered on the desktops named by $XDG_CURRENT_DESKTOP (OnlyShowIn, NotShowIn).
    bool isShownIn(const QStringList& currentDesktops) const;

    // The command to run: Exec split into its arguments (quotes and escapes as the Desktop Entry rules have them)
    // with the field codes expanded for a launch without files. None when Exec is empty or malformed.
    std::optional<QStringList> commandLine() const;
    // Exec's arguments before the field codes are expanded; none when a quote is not closed.
    static std::optional<QStringList> splitExec(const QString& exec);
};

}  // namespace tevu
