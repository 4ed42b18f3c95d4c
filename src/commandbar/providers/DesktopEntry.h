#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace tevu {

// The [Desktop Entry] group of an application's .desktop file, as the freedesktop Desktop Entry
// Specification defines it: names in the user's language, what to run and where it shows.
struct DesktopEntry {
    QString id;    // the desktop file id: its path below applications/ with "/" as "-" ("org.gnome.Maps.desktop")
    QString path;  // the file
    QString type;
    QString name;         // localized
    QString genericName;  // localized
    QStringList keywords; // localized
    QString icon;
    QString exec;
    QString tryExec;
    QString workingDirectory;  // the Path key
    bool terminal = false;
    bool noDisplay = false;
    bool hidden = false;
    QStringList onlyShowIn;
    QStringList notShowIn;

    // The entry in `data`; none when it has no [Desktop Entry] group. `localeSuffixes` are the
    // LC_MESSAGES forms to look for, most specific first (localeSuffixes()).
    static std::optional<DesktopEntry> parse(const QByteArray& data, const QStringList& localeSuffixes);

    // "de_DE.UTF-8@euro" → "de_DE@euro", "de_DE", "de@euro", "de".
    static QStringList localeSuffixes(const QString& messagesLocale);
    // The user's LC_MESSAGES from LC_ALL, LC_MESSAGES or LANG.
    static QString messagesLocale();

    // Whether the entry may be offered on the desktops named by $XDG_CURRENT_DESKTOP (OnlyShowIn, NotShowIn).
    bool isShownIn(const QStringList& currentDesktops) const;

    // The command to run: Exec split into its arguments (quotes and escapes as the specification has
    // them) with the field codes expanded for a launch without files. None when Exec is empty or malformed.
    std::optional<QStringList> commandLine() const;
    // Exec's arguments before the field codes are expanded; none when a quote is not closed.
    static std::optional<QStringList> splitExec(const QString& exec);
};

}  // namespace tevu
