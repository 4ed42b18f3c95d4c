#pragma once

#include "platform/DesktopEntry.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tevu {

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
