#include "ICalendarStore.h"

#include "ICalendar.h"
#include "core/BoundedFile.h"
#include "core/Environment.h"
#include "core/Log.h"
#include "core/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

#include <algorithm>
#include <unistd.h>

namespace tevu {

namespace {

using namespace std::chrono_literals;

// A calendar object larger than this is not one of ours.
constexpr qint64 largestItem = 1 << 20;

// Writes an item's file for the user alone (the rights of a file being replaced are not kept).
bool writeItemFile(const QString& path, const QByteArray& data, QString* error)
{
    QSaveFile file(path);
    const bool opened = file.open(QIODevice::WriteOnly);
    if (opened)
        file.setPermissions(privatefiles::fileMode);
    if (!opened || file.write(data) != data.size() || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

QByteArray readSmallFile(const QString& path)
{
    const BoundedFile file = BoundedFile::read(path, largestItem);
    if (file.status == BoundedFile::Status::tooLarge)
        log(QStringLiteral("⚠️ The calendar file ") + path + QStringLiteral(" is not read (") + file.problem
            + QStringLiteral("); it is left as it is"));
    return file.bytes;
}

}  // namespace

ICalendarStore::ICalendarStore(QString folder) : folderOverride(std::move(folder)) {}

QString ICalendarStore::folder() const
{
    return folderOverride.isEmpty() ? env().paths->dataDir() + QStringLiteral("/calendar") : folderOverride;
}

void ICalendarStore::answerAccess(AccessAnswer answer)
{
    const QString path = folder();
    const QFileInfo info(path);
    bool granted = false;
    std::optional<QString> error;
    if (info.exists() && !info.isDir()) {
        error = path + QStringLiteral(" is not a folder.");
    } else if (privatefiles::makeFolder(path)) {
        granted = ::access(QFile::encodeName(path).constData(), W_OK | X_OK) == 0;
    } else {
        // A folder above it that the user may not write into is a refusal; anything else went wrong.
        QFileInfo above(info.absolutePath());
        while (!above.exists() && !above.isRoot())
            above = QFileInfo(above.absolutePath());
        if (above.isDir() && ::access(QFile::encodeName(above.absoluteFilePath()).constData(), W_OK | X_OK) == 0)
            error = QStringLiteral("The folder ") + path + QStringLiteral(" could not be created.");
    }
    env().scheduler->after(0ms, this, [answer = std::move(answer), granted, error] { answer(granted, error); });
}

void ICalendarStore::requestFullAccessToReminders(AccessAnswer answer)
{
    answerAccess(std::move(answer));
}

void ICalendarStore::requestFullAccessToEvents(AccessAnswer answer)
{
    answerAccess(std::move(answer));
}

icalendar::Item ICalendarStore::newItem(icalendar::Item::Kind kind, const QString& summary)
{
    icalendar::Item item;
    item.kind = kind;
    item.uid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    item.summary = summary;
    item.stamp = env().scheduler->wallClock();
    return item;
}

QUrl ICalendarStore::save(const icalendar::Item& item, QString* error)
{
    const QString path = folder() + u'/' + item.uid + QStringLiteral(".ics");
    if (!privatefiles::makeFolder(folder())) {
        *error = QStringLiteral("The folder ") + folder() + QStringLiteral(" could not be created.");
        return {};
    }
    if (!writeItemFile(path, icalendar::write(item), error))
        return {};
    return QUrl::fromLocalFile(path);
}

QUrl ICalendarStore::saveReminder(const CalendarReminder& reminder, QString* error)
{
    icalendar::Item item = newItem(icalendar::Item::todo, reminder.title);
    item.due = reminder.due;
    item.alarm = reminder.alarm;
    return save(item, error);
}

QUrl ICalendarStore::saveEvent(const CalendarEvent& event, QString* error)
{
    icalendar::Item item = newItem(icalendar::Item::event, event.title);
    item.start = event.start;
    item.end = event.end;
    return save(item, error);
}

QList<PendingAlarm> ICalendarStore::pendingAlarms()
{
    QList<PendingAlarm> alarms;
    const QDir dir(folder());
    // Read at start: the folder and files an earlier version left readable by others become private.
    privatefiles::restrict(dir.path());
    for (const QString& name : dir.entryList({QStringLiteral("*.ics")}, QDir::Files, QDir::Name)) {
        privatefiles::restrict(dir.filePath(name));
        const std::optional<icalendar::Item> item = icalendar::read(readSmallFile(dir.filePath(name)));
        if (item && item->alarm && item->alarm->isValid() && !item->acknowledged)
            alarms << PendingAlarm{name, item->summary, *item->alarm};
    }
    std::stable_sort(alarms.begin(), alarms.end(), [](const PendingAlarm& a, const PendingAlarm& b) { return a.date < b.date; });
    return alarms;
}

std::optional<QByteArray> ICalendarStore::markedAlarm(const QString& identifier, QString* path) const
{
    // The identifier is a file name in the folder, never a path that leaves it.
    if (identifier.contains(u'/') || identifier.startsWith(u'.'))
        return std::nullopt;
    *path = QDir(folder()).filePath(identifier);
    const QByteArray data = readSmallFile(*path);
    const std::optional<icalendar::Item> item = icalendar::read(data);
    if (!item || !item->alarm || item->acknowledged)
        return std::nullopt;
    QByteArray marked = icalendar::acknowledge(data, env().scheduler->wallClock());
    // A file laid out in a way the marking does not meet (another program's folding) is left as it is: its
    // alarm stays unmarked and is not shown, rather than shown at every start.
    const std::optional<icalendar::Item> check = icalendar::read(marked);
    if (!check || !check->acknowledged)
        return std::nullopt;
    return marked;
}

bool ICalendarStore::isAlarmPending(const QString& identifier)
{
    QString path;
    return markedAlarm(identifier, &path).has_value();
}

bool ICalendarStore::acknowledgeAlarm(const QString& identifier)
{
    QString path, error;
    const std::optional<QByteArray> marked = markedAlarm(identifier, &path);
    return marked && writeItemFile(path, *marked, &error);
}

QUrl ICalendarStore::accessSettingsURL() const
{
    // The nearest folder that exists: where the user can see whose folder it is and change its rights.
    QFileInfo info(folder());
    while (!info.exists() && !info.isRoot())
        info = QFileInfo(info.absolutePath());
    return QUrl::fromLocalFile(info.absoluteFilePath());
}

}  // namespace tevu
