#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tevu {

// One application's desktop entry (the freedesktop .desktop file), with what tevu reads of it.
struct DesktopEntry {
    QString id;  // "org.gnome.Nautilus" for org.gnome.Nautilus.desktop; "kde-konsole" for kde/konsole.desktop
    QString path;
    QString name;  // in the user's language where the entry has it
    QString icon;
    QString exec;
    QString startupWMClass;
};

namespace desktopEntries {

// The [Desktop Entry] group of a file's text; none when it is not an application's entry (no group, not
// of type Application, hidden). Name is taken in `locale` ("de_CH": Name[de_CH], else Name[de], else Name).
std::optional<DesktopEntry> parse(const QString& text, const QString& locale);

// The Exec line split into the program and its arguments as the desktop entry rules quote them, with the
// field codes (%f, %U, ...) left out and "%%" made "%". Empty when the line is malformed.
QStringList execArguments(const QString& exec);

// The folders that hold applications' entries, the user's first: $XDG_DATA_HOME/applications, then each
// of $XDG_DATA_DIRS (/usr/local/share:/usr/share by default).
QStringList applicationFolders();

}  // namespace desktopEntries

// The applications' desktop entries, read once and read again when one of their folders changes.
class DesktopEntryIndex {
public:
    // The entry for an application known by its window classes (WM_CLASS name and class, the GTK application
    // id) and its executable: by StartupWMClass, then by the entry's id, then by the program of its Exec.
    std::optional<DesktopEntry> find(const QStringList& windowClasses, const QString& executable);
    // The entry with this id (with or without ".desktop").
    std::optional<DesktopEntry> byId(const QString& id);

private:
    void refresh();

    QHash<QString, QDateTime> folderTimes;
    QList<DesktopEntry> entries;  // the first entry of an id wins (the user's folder first)
};

}  // namespace tevu
