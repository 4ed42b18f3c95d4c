/*
 * Holds the application desktop entries in memory and answers lookups from that list. Both find
 * and byId call refresh first, which rescans only when a folder's modification time differs from
 * the last scan. Entries keep folder order, so a file in an earlier folder shadows one with the
 * same id in a later folder and comes first in every search pass.
 */
#include "DesktopEntryIndex.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace tevu {

void DesktopEntryIndex::refresh()
{
    const QStringList folders = DesktopEntry::applicationFolders();
    QHash<QString, QDateTime> times;
    for (const QString& folder : folders)
        times.insert(folder, QFileInfo(folder).lastModified());
    // Unchanged times skip the scan, except that an empty index is scanned again on every call.
    if (times == folderTimes && !entries.isEmpty())
        return;
    folderTimes = times;
    entries.clear();
    const QStringList localeSuffixes = DesktopEntry::localeSuffixes(DesktopEntry::messagesLocale());
    QSet<QString> seen;
    for (const QString& folder : folders) {
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString id = DesktopEntry::fileId(folder, path);
            // The id is claimed before the file is read, so a same-id file in a later folder stays
            // hidden even when this one is skipped.
            if (seen.contains(id))
                continue;
            seen.insert(id);
            QFile file(path);
            if (file.size() > 256 * 1024 || !file.open(QIODevice::ReadOnly))
                continue;
            std::optional<DesktopEntry> entry = DesktopEntry::parse(file.readAll(), localeSuffixes);
            if (!entry || !entry->isApplication())
                continue;
            entry->id = id;
            entry->path = path;
            entries << *entry;
        }
    }
}

std::optional<DesktopEntry> DesktopEntryIndex::find(const QStringList& windowClasses, const QString& executable)
{
    refresh();
    QStringList classes;
    for (const QString& windowClass : windowClasses) {
        if (!windowClass.isEmpty())
            classes << windowClass.toLower();
    }
    for (const DesktopEntry& entry : entries) {
        if (!entry.startupWMClass.isEmpty() && classes.contains(entry.startupWMClass.toLower()))
            return entry;
    }
    for (const DesktopEntry& entry : entries) {
        if (classes.contains(entry.id.toLower()))
            return entry;
    }
    if (executable.isEmpty())
        return std::nullopt;
    // An executable /usr/bin/foo matches an Exec whose program is that exact path or has the file
    // name foo, such as "foo %U"; an Exec that cannot be split is passed over.
    const QString program = QFileInfo(executable).fileName();
    for (const DesktopEntry& entry : entries) {
        const std::optional<QStringList> arguments = DesktopEntry::splitExec(entry.exec);
        if (arguments && !arguments->isEmpty()
            && (arguments->first() == executable || QFileInfo(arguments->first()).fileName() == program))
            return entry;
    }
    return std::nullopt;
}

std::optional<DesktopEntry> DesktopEntryIndex::byId(const QString& id)
{
    refresh();
    QString wanted = id;
    // chop(8) drops the 8 characters of ".desktop"; stored ids are then compared case-sensitively.
    if (wanted.endsWith(QLatin1String(".desktop")))
        wanted.chop(8);
    for (const DesktopEntry& entry : entries) {
        if (entry.id == wanted)
            return entry;
    }
    return std::nullopt;
}

}  // namespace tevu
