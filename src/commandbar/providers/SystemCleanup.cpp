/*
 * Empties each folder the platform lists as cleanable, except names it protects and folders that
 * would contain the home folder, then flushes the resolver cache. All of this runs on a background
 * queue. Each folder yields a count, a byte total and the names that could not be removed; message
 * folds these into one line, which the main thread logs and shows as a notification.
 */
#include "SystemCleanup.h"

#include "core/Environment.h"
#include "core/Log.h"
#include "core/Shared.h"
#include "platform/Notifications.h"
#include "platform/Platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QUuid>

#include <filesystem>
#include <system_error>

namespace tevu {

namespace fs = std::filesystem;

const QString SystemCleanup::successMessage = QStringLiteral("Mac cleanup complete — caches cleared, memory freed.");

namespace {

using namespace std::chrono_literals;

// How many names of entries that stayed the notification lists, per folder.
constexpr int namedFailures = 3;

fs::path pathOf(const QString& path)
{
    // Converts through Qt's file-name encoding so non-ASCII names reach the file system as Qt
    // writes them.
    return fs::path(QFile::encodeName(path).toStdString());
}

// The bytes an entry takes, its folders walked without following links.
quint64 sizeOf(const fs::path& entry)
{
    // Any entry whose status cannot be read counts as zero bytes, so a vanished entry does not
    // stop the total.
    std::error_code error;
    const fs::file_status status = fs::symlink_status(entry, error);
    if (error)
        return 0;
    if (fs::is_regular_file(status))
        return fs::file_size(entry, error);
    // Links and special files count as zero; only regular files and the contents of real folders
    // add bytes.
    quint64 total = 0;
    if (!fs::is_directory(status))
        return total;
    for (auto it = fs::recursive_directory_iterator(entry, fs::directory_options::skip_permission_denied, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        std::error_code sizeError;
        // Per-entry errors are ignored, so an unreadable file is skipped; links inside the folder
        // are not counted.
        if (it->is_regular_file(sizeError) && !it->is_symlink(sizeError))
            total += it->file_size(sizeError);
    }
    return total;
}

// A folder whose removal would take the user's home (or everything) with it.
bool holdsHome(const QString& folder)
{
    // An empty canonical path, for a missing or unresolvable folder, is refused. So is the root,
    // the home itself, and any ancestor: with home "/Users/a", "/Users" is refused because the
    // home starts with "/Users/".
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    const QString home = QFileInfo(QDir::homePath()).canonicalFilePath();
    return canonical.isEmpty() || canonical == QLatin1String("/") || canonical == home
           || home.startsWith(canonical + u'/');
}

QString dataSize(quint64 bytes)
{
    // The C locale with one decimal, in units of 1024: 1536 bytes reads "1.5 KB".
    return QLocale::c().formattedDataSize(qint64(bytes), 1, QLocale::DataSizeTraditionalFormat);
}

QString itemCount(int count)
{
    return count == 1 ? QStringLiteral("1 item") : QStringLiteral("%1 items").arg(count);
}

}  // namespace

bool CleanupReport::succeeded() const
{
    return !resolver.failure
           && std::all_of(folders.begin(), folders.end(), [](const Folder& folder) { return folder.failed.isEmpty(); });
}

SystemCleanup& SystemCleanup::shared()
{
    return sharedInstance<SystemCleanup>();
}

SystemCleanup::SystemCleanup() : queue(QStringLiteral("cleanup"), *env().scheduler) {}

SystemCleanup::~SystemCleanup() = default;

CleanupReport::Folder SystemCleanup::emptyFolder(const CleanableFolder& folder)
{
    // The fields are description, removed count, bytes removed and failed names.
    CleanupReport::Folder result{folder.description, 0, 0, {}};
    if (holdsHome(folder.path)) {
        result.failed << QStringLiteral("the folder itself (it holds the home folder)");
        return result;
    }
    std::error_code error;
    fs::directory_iterator entries(pathOf(folder.path), error);
    if (error) {
        result.failed << QStringLiteral("the folder itself (%1)").arg(QString::fromStdString(error.message()));
        return result;
    }
    // Entries are gathered before any removal, so the directory is not changed under its own
    // iterator; protected names match the file name exactly.
    QList<fs::path> doomed;
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const QString name = QFile::decodeName(entries->path().filename().string().c_str());
        if (!folder.protectedNames.contains(name))
            doomed << entries->path();
    }
    for (const fs::path& entry : doomed) {
        // Measured before removal, because nothing is left to measure afterwards.
        const quint64 bytes = sizeOf(entry);
        std::error_code removeError;
        // remove_all removes a link itself, never what it points to.
        fs::remove_all(entry, removeError);
        // An entry that remove_all only partly removed counts as failed, and its bytes are not
        // added.
        if (removeError) {
            result.failed << QFile::decodeName(entry.filename().string().c_str());
            continue;
        }
        ++result.removed;
        result.bytesRemoved += bytes;
    }
    return result;
}

QString SystemCleanup::message(const CleanupReport& report)
{
    if (report.succeeded())
        return successMessage;
    QStringList removed, failed;
    for (const CleanupReport::Folder& folder : report.folders) {
        if (folder.removed > 0)
            removed << QStringLiteral("%1 (%2) from %3").arg(itemCount(folder.removed), dataSize(folder.bytesRemoved),
                                                              folder.description);
        if (folder.failed.isEmpty())
            continue;
        // At most namedFailures names are listed, with "…" when there are more: five failures show
        // three names and "…", but "5 items".
        QStringList names = folder.failed.first(std::min<qsizetype>(namedFailures, folder.failed.size()));
        if (folder.failed.size() > namedFailures)
            names << QStringLiteral("…");
        failed << QStringLiteral("%1 in %2 (%3)").arg(itemCount(int(folder.failed.size())), folder.description,
                                                       names.join(QStringLiteral(", ")));
    }
    // The resolver failure is listed after every folder, even when every folder succeeded.
    if (report.resolver.failure)
        failed << QStringLiteral("the resolver cache (%1)").arg(*report.resolver.failure);
    return QStringLiteral("Cleanup finished. Removed: %1. Could not clean: %2.")
        .arg(removed.isEmpty() ? QStringLiteral("nothing") : removed.join(QStringLiteral("; ")),
             failed.join(QStringLiteral("; ")));
}

void SystemCleanup::start()
{
    const std::shared_ptr<SystemControl> control = env().platform->systemControl;
    const QList<CleanableFolder> folders = control->cleanableFolders();
    Scheduler* scheduler = env().scheduler.get();
    // The queue is joined before this object goes away, so `this` is alive while a task runs; the result is
    // dropped when it is gone by the time the main thread would show it.
    queue.async([this, control, folders, scheduler] {
        CleanupReport report;
        for (const CleanableFolder& folder : folders)
            report.folders << emptyFolder(folder);
        report.resolver = control->flushResolverCache();
        const QString text = message(report);
        // Passing `this` as context means the notification is dropped if the manager is gone
        // before the main thread runs it.
        scheduler->after(0ms, this, [text] {
            log(QStringLiteral("Cleanup: ") + excerpt(text));
            env().platform->notifications->add(
                {QUuid::createUuid().toString(QUuid::WithoutBraces), QStringLiteral("tevu"), text});
        });
    });
}

}  // namespace tevu
