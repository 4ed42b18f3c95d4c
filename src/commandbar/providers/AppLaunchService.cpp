#include "AppLaunchService.h"

#include "platform/DesktopEntry.h"
#include "SearchText.h"

#include "core/Environment.h"
#include "core/Log.h"
#include "core/SerialQueue.h"
#include "core/Shared.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QIcon>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>

namespace tevu {

struct AppLaunchService::Indexed {
    AppSearchResult app;
    QString lowered;       // the name lower-cased: the index's order
    QString name;          // case and accents folded
    QString nameNoSpaces;  // the same without its spaces
    QString genericName;   // folded
    QStringList keywords;  // folded
    quint64 nameCharacters = 0;  // every character of the name
    quint64 characters = 0;      // every character of the texts above
    searchText::PairMask pairs{};  // every pair of adjacent characters of the texts above
};

namespace {

// Who types "cafe" means "Café": the tiers compare texts with case and accents folded.
QString foldedForTiers(const QString& text)
{
    return searchText::folded(text);
}

// The first four tiers against one text, only those above `floor`; 0 when none of them holds.
int textTier(QStringView q, QStringView text, QStringView withoutSpaces, int floor)
{
    if (floor >= 100)
        return 0;
    if (text == q)
        return 100;
    if (floor >= 80)
        return 0;
    if (text.startsWith(q) || withoutSpaces.startsWith(q))
        return 80;
    if (floor >= 60)
        return 0;
    for (qsizetype start = 0; start < text.size();) {
        while (start < text.size() && text[start] == u' ')
            ++start;
        qsizetype end = text.indexOf(u' ', start);
        if (end < 0)
            end = text.size();
        if (end > start && text.mid(start, end - start).startsWith(q))
            return 60;
        start = end;
    }
    if (floor >= 40)
        return 0;
    if (text.contains(q) || withoutSpaces.contains(q))
        return 40;
    return 0;
}

// Every character of q, in order, somewhere in the name (gaps allowed).
bool matchesInOrder(QStringView q, QStringView name)
{
    qsizetype next = 0;
    for (qsizetype i = 0; i < name.size() && next < q.size(); ++i) {
        if (name[i] == q[next])
            ++next;
    }
    return next == q.size();
}

// The query's sketch, made once per keystroke.
struct Query {
    QStringView text;
    quint64 characters;
    searchText::PairMask pairs;
};

// A generic name or keyword finds an application that no name matches, below every name match: the user
// who types "vim" means Vim, not an application that lists vim among its keywords. The same four tiers
// order them among themselves.
constexpr int otherTextScale = 10;

// The entry's score, or 0 when it does not reach above `floor` (the fifth best so far: an entry must beat
// it, since among equal scores the earlier one stays). The cheap tests come first, and the costlier ones
// only when their score could still count.
int score(const Query& query, const AppLaunchService::Indexed& entry, int floor)
{
    const QStringView q = query.text;
    if (!searchText::mayContain(entry.characters, query.characters))
        return 0;
    // Tiers 100 to 40 need q inside one of the texts (or the name without spaces): all its pairs are there.
    const bool mayHoldQuery = searchText::mayContain(entry.pairs, query.pairs);
    if (mayHoldQuery) {
        if (const int tier = textTier(q, entry.name, entry.nameNoSpaces, floor))
            return tier;
    }
    if (floor >= 20)
        return 0;
    if (searchText::mayContain(entry.nameCharacters, query.characters) && matchesInOrder(q, entry.name))
        return 20;
    if (!mayHoldQuery || (entry.genericName.isEmpty() && entry.keywords.isEmpty()))
        return 0;
    int best = floor * otherTextScale;
    if (!entry.genericName.isEmpty())
        best = std::max(best, textTier(q, entry.genericName, {}, best));
    for (qsizetype i = 0; best < 100 && i < entry.keywords.size(); ++i)
        best = std::max(best, textTier(q, entry.keywords[i], {}, best));
    return best > floor * otherTextScale ? best / otherTextScale : 0;
}

bool tryExecFound(const QString& tryExec)
{
    if (tryExec.isEmpty())
        return true;
    if (QDir::isAbsolutePath(tryExec)) {
        const QFileInfo file(tryExec);
        return file.isFile() && file.isExecutable();
    }
    return !QStandardPaths::findExecutable(tryExec).isEmpty();
}

struct IndexSources {
    QStringList folders;
    QStringList localeSuffixes;
    QStringList desktops;
};

// The whole index, built away from the main thread. `visitedFolders` receives the folders it listed.
std::vector<AppLaunchService::Indexed> buildIndex(const IndexSources& sources, QStringList* visitedFolders)
{
    std::vector<AppLaunchService::Indexed> index;
    QSet<QString> seenIds;
    QSet<QString> seenNames;
    for (const QString& folder : sources.folders) {
        if (!QFileInfo(folder).isDir())
            continue;
        visitedFolders->append(folder);
        QDirIterator files(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            const QFileInfo info = files.fileInfo();
            if (info.isDir()) {
                visitedFolders->append(path);
                continue;
            }
            if (!path.endsWith(QStringLiteral(".desktop")))
                continue;
            const QString id = DesktopEntry::fileId(folder, path);
            // An id seen in an earlier folder hides this one, whatever that one said.
            if (seenIds.contains(id))
                continue;
            seenIds.insert(id);
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            std::optional<DesktopEntry> entry = DesktopEntry::parse(file.read(1 << 20), sources.localeSuffixes);
            if (!entry || !entry->isApplication() || entry->name.isEmpty() || entry->noDisplay
                || !entry->isShownIn(sources.desktops) || !tryExecFound(entry->tryExec))
                continue;
            const QString key = searchText::lowered(entry->name);
            if (seenNames.contains(key) || key.contains(QStringLiteral("uninstall")))
                continue;
            seenNames.insert(key);

            AppLaunchService::Indexed indexed;
            indexed.app = {QUuid::createUuid(), entry->name, id.isEmpty() ? std::nullopt : std::optional(id),
                           info.absoluteFilePath(), entry->icon};
            indexed.lowered = key;
            indexed.name = foldedForTiers(entry->name);
            indexed.nameNoSpaces = QString(indexed.name).remove(u' ');
            indexed.genericName = foldedForTiers(entry->genericName);
            for (const QString& keyword : std::as_const(entry->keywords))
                indexed.keywords << foldedForTiers(keyword);
            indexed.nameCharacters = searchText::characterMask(indexed.name);
            indexed.characters = indexed.nameCharacters | searchText::characterMask(indexed.genericName);
            for (const QString& text : {indexed.name, indexed.nameNoSpaces, indexed.genericName})
                searchText::addPairs(indexed.pairs, text);
            for (const QString& keyword : std::as_const(indexed.keywords)) {
                indexed.characters |= searchText::characterMask(keyword);
                searchText::addPairs(indexed.pairs, keyword);
            }
            index.push_back(std::move(indexed));
        }
    }
    // Code-point order of the lower-cased names; equal ones keep the order they were found in.
    std::stable_sort(index.begin(), index.end(), [](const auto& a, const auto& b) { return a.lowered < b.lowered; });
    return index;
}

}  // namespace

AppLaunchService& AppLaunchService::shared()
{
    return sharedInstance<AppLaunchService>();
}

AppLaunchService::AppLaunchService()
    : worker(std::make_unique<SerialQueue>(QStringLiteral("AppIndex"), *env().scheduler)),
      builtMutex(std::make_shared<std::mutex>()),
      built(std::make_shared<std::optional<std::vector<Indexed>>>())
{
    rebuildIndex();
}

AppLaunchService::~AppLaunchService()
{
    worker.reset();  // lets a build under way finish
}

void AppLaunchService::rebuildIndex()
{
    if (building)
        return;
    building = true;
    const IndexSources sources{DesktopEntry::applicationFolders(), DesktopEntry::localeSuffixes(DesktopEntry::messagesLocale()),
                               qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts)};
    const QPointer<AppLaunchService> service(this);
    worker->async([sources, service, built = built, builtMutex = builtMutex] {
        QStringList folders;
        std::vector<Indexed> index = buildIndex(sources, &folders);
        {
            std::lock_guard lock(*builtMutex);
            *built = std::move(index);
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [service, folders] {
                if (!service)
                    return;
                service->applyBuiltIndex();
                service->watchFolders(folders);
            },
            Qt::QueuedConnection);
    });
}

void AppLaunchService::applyBuiltIndex()
{
    std::optional<std::vector<Indexed>> index;
    {
        std::lock_guard lock(*builtMutex);
        index.swap(*built);
    }
    if (!index)
        return;
    std::swap(cachedApps, *index);
    // The old index goes on the worker: freeing thousands of texts is no work for the main thread.
    worker->async([old = std::make_shared<std::vector<Indexed>>(std::move(*index))]() mutable { old.reset(); });
    lastCacheTime = env().scheduler->now();
    building = false;
    log(QStringLiteral("📱 Cached ") + QString::number(cachedApps.size()) + QStringLiteral(" apps"));
    Q_EMIT indexChanged();
}

int AppLaunchService::indexedCount() const
{
    return int(cachedApps.size());
}

void AppLaunchService::waitForIndex()
{
    worker->runUntilIdle();
    applyBuiltIndex();
}

void AppLaunchService::watchFolders(const QStringList& folders)
{
    if (!watcher) {
        watcher = new QFileSystemWatcher(this);
        connect(watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
            // An installation writes several files: index once they are all there.
            installRebuild.cancel();
            installRebuild = env().scheduler->after(installSettleDelay, this, [this] { rebuildIndex(); });
        });
    }
    const QStringList watched = watcher->directories();
    QStringList added;
    for (const QString& folder : folders) {
        if (!watched.contains(folder))
            added << folder;
    }
    if (!added.isEmpty())
        watcher->addPaths(added);
}

QList<AppSearchResult> AppLaunchService::search(const QString& query)
{
    if (!building && (!lastCacheTime || env().scheduler->now() - *lastCacheTime > cacheInterval))
        rebuildIndex();
    if (query.isEmpty())
        return {};
    const QString q = foldedForTiers(query);
    const Query sketch{q, searchText::characterMask(q), searchText::pairMask(q)};

    // The best five, best first; among equal scores the earlier entry (name order) stays ahead.
    struct Hit {
        int score;
        size_t index;
    };
    Hit best[maxResults];
    int count = 0;
    for (size_t i = 0; i < cachedApps.size(); ++i) {
        const int s = score(sketch, cachedApps[i], count == maxResults ? best[count - 1].score : 0);
        if (s == 0)
            continue;
        int at = count < maxResults ? count++ : maxResults - 1;
        while (at > 0 && best[at - 1].score < s) {
            best[at] = best[at - 1];
            --at;
        }
        best[at] = {s, i};
    }
    QList<AppSearchResult> results;
    results.reserve(count);
    for (int i = 0; i < count; ++i)
        results.append(cachedApps[best[i].index].app);
    return results;
}

bool AppLaunchService::nameBeginsWith(const AppSearchResult& app, const QString& query)
{
    return foldedForTiers(app.name).startsWith(foldedForTiers(query));
}

QList<AppSearchResult> AppLaunchService::searchIndexed(const QString& query)
{
    if (!lastCacheTime)
        waitForIndex();
    return search(query);
}

QStringList AppLaunchService::terminalCommand()
{
    const QString preferred = qEnvironmentVariable("TERMINAL");
    if (!preferred.isEmpty()) {
        QStringList command = QProcess::splitCommand(preferred);
        if (!command.isEmpty())
            return command << QStringLiteral("-e");
    }
    if (!QStandardPaths::findExecutable(QStringLiteral("x-terminal-emulator")).isEmpty())
        return {QStringLiteral("x-terminal-emulator"), QStringLiteral("-e")};
    return {QStringLiteral("xterm"), QStringLiteral("-e")};
}

QStringList AppLaunchService::launchCommand(const DesktopEntry& entry, const QStringList& terminal)
{
    const std::optional<QStringList> command = entry.commandLine();
    if (!command)
        return {};
    return entry.terminal ? terminal + *command : *command;
}

void AppLaunchService::launch(const AppSearchResult& app)
{
    const auto failed = [&](const QString& why) {
        log(QStringLiteral("❌ Failed to launch ") + excerpt(app.name) + QStringLiteral(": ") + excerpt(why));
    };
    QFile file(app.path);
    if (!file.open(QIODevice::ReadOnly)) {
        failed(QStringLiteral("its desktop entry could not be read (") + file.errorString() + u')');
        return;
    }
    // Read again: the entry may have changed since it was indexed.
    const std::optional<DesktopEntry> entry =
        DesktopEntry::parse(file.read(1 << 20), DesktopEntry::localeSuffixes(DesktopEntry::messagesLocale()));
    QStringList command = entry ? launchCommand(*entry, terminalCommand()) : QStringList();
    if (command.isEmpty()) {
        failed(QStringLiteral("its desktop entry has no command to run"));
        return;
    }
    const QString program = command.takeFirst();
    const QString executable = QDir::isAbsolutePath(program) ? program : QStandardPaths::findExecutable(program);
    if (executable.isEmpty()) {
        failed(QStringLiteral("the program ") + program + QStringLiteral(" was not found"));
        return;
    }
    QProcess process;
    process.setProgram(executable);
    process.setArguments(command);
    process.setWorkingDirectory(entry->workingDirectory.isEmpty() ? QDir::homePath() : entry->workingDirectory);
    // The application's output is its own, not part of tevu's log.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (process.startDetached())
        log(QStringLiteral("✅ Launched ") + excerpt(app.name));
    else
        failed(process.errorString());
}

QImage AppLaunchService::icon(const AppSearchResult& app, int size)
{
    const QString key = app.iconName + u'@' + QString::number(size);
    if (const auto found = icons.constFind(key); found != icons.constEnd())
        return *found;
    QIcon themed = QDir::isAbsolutePath(app.iconName) ? QIcon(app.iconName) : QIcon::fromTheme(app.iconName);
    if (themed.isNull())
        themed = QIcon::fromTheme(QStringLiteral("application-x-executable"));
    const QImage image = themed.isNull() ? QImage() : themed.pixmap(size, size).toImage();
    icons.insert(key, image);
    return image;
}

}  // namespace tevu
