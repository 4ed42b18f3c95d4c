#include "FileSearchService.h"

#include "SearchText.h"

#include "core/Environment.h"
#include "core/SerialQueue.h"
#include "core/Shared.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QMimeDatabase>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace tevu {

namespace {

struct Candidate {
    QString sortKey;  // the folded name, then the name itself
    QString name;
    QString path;
    QString iconName;
    std::optional<QString> kind;
    std::optional<qint64> size;

    bool operator<(const Candidate& other) const
    {
        if (const int order = sortKey.compare(other.sortKey); order != 0)
            return order < 0;
        if (const int order = name.compare(other.name); order != 0)
            return order < 0;
        return path < other.path;
    }
};

// Every accented Latin letter that folds to a plain one, by that letter: "e" → "èéêë…". plocate matches
// bytes, so the accents a name may carry are spelled out in its pattern.
const QHash<QChar, QString>& accentedForms()
{
    static const QHash<QChar, QString> forms = [] {
        QHash<QChar, QString> table;
        for (char16_t c = 0xC0; c <= 0x24F; ++c) {
            const QString folded = searchText::folded(QString(QChar(c)));
            if (folded.size() == 1 && folded[0] >= u'a' && folded[0] <= u'z')
                table[folded[0]] += QChar(c);
        }
        return table;
    }();
    return forms;
}

// One character as an extended regular expression that matches exactly it.
QString literal(QChar c)
{
    if (c.isLetterOrNumber() || c.unicode() > 0x7F)
        return QString(c);
    if (c == u'^')
        return QStringLiteral("\\^");
    return u'[' + QString(c) + u']';  // "[.]", "[*]", "[]]", "[\]" (a backslash in brackets is literal)
}

// The regular expression for plocate, read byte by byte (the C locale): a path below home whose last part
// holds the folded term. A letter may carry any of its accents, and marks after it (names written
// decomposed); what this lets through besides is weeded out by the exact comparison afterwards.
QString locatePattern(const QString& home, const QString& term)
{
    QString pattern = QStringLiteral("^");
    for (const QChar c : home)
        pattern += literal(c);
    pattern += QStringLiteral("/.*");
    for (const QChar c : term) {
        const auto accented = accentedForms().constFind(c);
        if (accented == accentedForms().constEnd()) {
            pattern += literal(c);
            continue;
        }
        QStringList forms{QString(c)};
        for (const QChar form : *accented)
            forms << QString(form);
        pattern += u'(' + forms.join(u'|') + QStringLiteral(")[^\x01-\x7F]*");
    }
    pattern += QStringLiteral("[^/]*$");
    return pattern;
}

}  // namespace

// One search: what the worker gathers, and whether it should stop.
struct FileSearchService::Query {
    QString term;  // folded
    bool hiddenWanted = false;
    Options options;
    std::atomic<bool> stopped{false};

    mutable std::mutex mutex;
    std::vector<Candidate> gathered;  // the first 20 in name order so far
    int matched = 0;

    void consider(const QString& path);
    std::vector<Candidate> snapshot() const
    {
        std::lock_guard lock(mutex);
        return gathered;
    }

    void run();
    bool runLocate();
    void walk();
};

void FileSearchService::Query::consider(const QString& path)
{
    const QString prefix = options.home.endsWith(u'/') ? options.home : options.home + u'/';
    if (!path.startsWith(prefix))
        return;
    const QStringView relative = QStringView(path).mid(prefix.size());
    const qsizetype slash = relative.lastIndexOf(u'/');
    const QString name = relative.mid(slash + 1).toString();
    // Files inside hidden folders (caches, settings) are not what a user looks for by name; a hidden file
    // itself only when the text asks for one.
    if (name.isEmpty() || (name.startsWith(u'.') && !hiddenWanted))
        return;
    if (slash >= 0 && (relative.startsWith(u'.') || relative.left(slash).contains(QStringLiteral("/."))))
        return;
    const QString folded = searchText::folded(name);
    if (!folded.contains(term))
        return;

    Candidate candidate{folded, name, path, {}, {}, {}};
    {
        std::lock_guard lock(mutex);
        if (gathered.size() == size_t(maxResults) && !(candidate < gathered.back())) {
            ++matched;
            return;
        }
    }
    static const QMimeDatabase mimeTypes;
    const QFileInfo info(path);
    const QMimeType type = mimeTypes.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    candidate.kind = type.comment().isEmpty() ? std::nullopt : std::optional<QString>(type.comment());
    candidate.iconName = type.iconName();
    if (info.isFile())
        candidate.size = info.size();

    std::lock_guard lock(mutex);
    gathered.insert(std::upper_bound(gathered.begin(), gathered.end(), candidate), std::move(candidate));
    if (gathered.size() > size_t(maxResults))
        gathered.pop_back();
    ++matched;
}

bool FileSearchService::Query::runLocate()
{
    const QString program = QStandardPaths::findExecutable(options.locateProgram);
    if (program.isEmpty() || options.locateDatabase.isEmpty() || !QFileInfo::exists(options.locateDatabase))
        return false;
    QProcess locate;
    // The pattern is made for bytes, whatever the user's locale.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    locate.setProcessEnvironment(environment);
    locate.setProgram(program);
    locate.setArguments({QStringLiteral("--database"), options.locateDatabase, QStringLiteral("--regex"),
                         QStringLiteral("--ignore-case"), QStringLiteral("--null"), QStringLiteral("--limit"),
                         QString::number(options.maxLocateLines), QStringLiteral("--"),
                         locatePattern(QDir::cleanPath(options.home), term)});
    locate.start(QIODevice::ReadOnly);
    if (!locate.waitForStarted(2000))
        return false;
    QByteArray pending;
    bool producedOutput = false;
    const auto take = [&] {
        pending += locate.readAllStandardOutput();
        qsizetype end;
        while ((end = pending.indexOf('\0')) >= 0) {
            producedOutput = true;
            consider(QString::fromUtf8(pending.constData(), end));
            pending.remove(0, end + 1);
        }
    };
    while (locate.state() != QProcess::NotRunning) {
        if (stopped) {
            locate.kill();
            locate.waitForFinished(1000);
            return true;
        }
        locate.waitForReadyRead(50);
        take();
    }
    take();
    // plocate answers 1 when nothing matched; anything it says on its error stream means it could not search.
    const bool failed = locate.exitStatus() != QProcess::NormalExit
                        || (locate.exitCode() != 0 && !locate.readAllStandardError().trimmed().isEmpty());
    return producedOutput || !failed;
}

void FileSearchService::Query::walk()
{
    const QDir::Filters filters = QDir::AllEntries | QDir::NoDotAndDotDot | (hiddenWanted ? QDir::Hidden : QDir::Filter(0));
    QDirIterator entries(options.home, filters, QDirIterator::Subdirectories);
    int visited = 0;
    while (!stopped && visited < options.maxWalkEntries && entries.hasNext()) {
        consider(entries.next());
        ++visited;
    }
}

void FileSearchService::Query::run()
{
    if (stopped || term.contains(u'/'))
        return;
    if (!runLocate())
        walk();
}

FileSearchService::Options FileSearchService::defaultOptions()
{
    return {QDir::homePath(), QStringLiteral("plocate"), QStringLiteral("/var/lib/plocate/plocate.db"), 200000, 20000};
}

FileSearchService& FileSearchService::shared()
{
    return sharedInstance<FileSearchService>();
}

FileSearchService::FileSearchService()
    : settings(defaultOptions()),
      worker(std::make_unique<SerialQueue>(QStringLiteral("FileSearch"), *env().scheduler))
{
}

FileSearchService::~FileSearchService()
{
    if (metadataQuery)
        metadataQuery->stopped = true;
    worker.reset();
}

void FileSearchService::search(const QString& query, Completion completion)
{
    if (metadataQuery) {
        metadataQuery->stopped = true;
        metadataQuery.reset();
    }
    if (query.isEmpty()) {
        if (completion)
            completion({});
        return;
    }
    searchCompletion = std::move(completion);
    ++generation;

    auto running = std::make_shared<Query>();
    running->term = searchText::folded(query);
    running->hiddenWanted = query.startsWith(u'.');
    running->options = settings;
    metadataQuery = running;

    const QPointer<FileSearchService> service(this);
    worker->async([running, service] {
        running->run();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [running, service] {
                if (service)
                    service->queryDidFinish(running);
            },
            Qt::QueuedConnection);
    });
    // An index that takes too long delivers what it has at the guard.
    env().scheduler->after(guardDelay, this, [this, running] {
        if (metadataQuery == running) {
            running->stopped = true;
            processResults(running);
        }
    });
}

void FileSearchService::queryDidFinish(const std::shared_ptr<Query>& query)
{
    if (metadataQuery != query)
        return;
    processResults(query);
}

void FileSearchService::processResults(const std::shared_ptr<Query>& query)
{
    QList<FileSearchResult> results;
    for (const Candidate& candidate : query->snapshot()) {
        results.append({QUuid::createUuid(), candidate.name, candidate.path, candidate.iconName, candidate.kind,
                        candidate.size});
    }
    // A newer search that replaced the completion before this delivery ran does not get these results.
    env().scheduler->after(Duration(0), this, [this, results, forSearch = generation] {
        if (forSearch != generation)
            return;
        Completion completion = std::move(searchCompletion);
        searchCompletion = nullptr;
        if (completion)
            completion(results);
    });
    if (metadataQuery == query)
        metadataQuery.reset();
}

int FileSearchService::gatheredCount() const
{
    if (!metadataQuery)
        return 0;
    std::lock_guard lock(metadataQuery->mutex);
    return metadataQuery->matched;
}

QImage FileSearchService::icon(const FileSearchResult& result)
{
    QIcon icon = QIcon::fromTheme(result.iconName);
    if (icon.isNull())
        icon = QIcon::fromTheme(QStringLiteral("text-x-generic"));
    return icon.isNull() ? QImage() : icon.pixmap(20, 20).toImage();
}

}  // namespace tevu
