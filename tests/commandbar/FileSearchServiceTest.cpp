/*
 * Tests the command bar's file search by name in both of its ways of gathering: walking the home
 * folder, or asking plocate with a database built for the test. A temporary home holds files with
 * accents, decomposed letters, CJK, an emoji, hidden entries and 25 numbered reports. Options set
 * on the shared service point it at that home, and each search's completion is recorded and waited
 * for through the fake environment. Results are compared as name lists in delivered order. Other
 * tests move the environment's clock to check the guard delay: an empty or replacing search stops
 * the running one, whose completion never runs, and a slow index delivers what it has gathered
 * when the guard expires.
 */
#include "commandbar/providers/FileSearchService.h"
#include "support/CloudTestSupport.h"
#include "support/FakeEnvironment.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace tevu;

namespace {

using namespace std::chrono_literals;

// Only the names are kept, in delivered order, so every comparison also checks the order.
QStringList names(const QList<FileSearchResult>& results)
{
    QStringList found;
    for (const FileSearchResult& result : results)
        found << result.name;
    return found;
}

// Parent folders are made first, so nested paths such as docs/deep/a/b can be written in one call.
void touch(const QString& path, const QByteArray& content = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

// A home folder with files to find.
struct Home {
    QTemporaryDir dir;

    Home()
    {
        // Twelve bytes of content, so resultsCarryKindAndSize can expect a size of 12.
        touch(path(QStringLiteral("café-notes.txt")), "twelve bytes");
        touch(path(QStringLiteral("Cafe Menu.pdf")));
        touch(path(QStringLiteral("docs/deep/a/b/cafe-plan.md")));
        touch(path(QStringLiteral("it's here.txt")));
        touch(path(QStringLiteral(".hidden/secret cafe.txt")));
        touch(path(QStringLiteral(".cafe-settings")));
        touch(path(QStringLiteral("notes/東京 🚀.txt")));
        // Written decomposed, as some systems write names: e followed by a combining accent.
        touch(path(QStringLiteral("decomposed/re\u0301sume\u0301.odt")));
        // The reports are written from 25 down to 1, so a result that followed creation order
        // would fail the row expecting name order.
        for (int i = 25; i >= 1; --i)
            touch(path(QStringLiteral("reports/report-%1.txt").arg(i, 2, 10, QChar(u'0'))));
    }

    // The canonical path resolves symbolic links in the temporary folder's path, so paths built
    // here compare equal to the paths the service reports.
    QString root() const { return QDir(dir.path()).canonicalPath(); }
    QString path(const QString& relative) const { return root() + u'/' + relative; }
};

// The service searches the home folder by walking it.
void walk(const Home& home)
{
    FileSearchService::Options options = FileSearchService::defaultOptions();
    options.home = home.root();
    // Clearing the database is what selects the walk; every other option keeps its default.
    options.locateDatabase.clear();
    FileSearchService::shared().setOptions(options);
}

struct Search {
    bool called = false;
    QList<FileSearchResult> results;
};

FileSearchService::Completion recordInto(Search& search)
{
    // The Search is captured by reference, so it must stay alive until the completion has run; the
    // callers keep it on the stack for the whole test.
    return [&search](const QList<FileSearchResult>& results) {
        search.called = true;
        search.results = results;
    };
}

// The search as the command bar runs it: the answer, or nothing when none came within the bound.
std::optional<QList<FileSearchResult>> find(test::FakeEnvironment& env, const QString& query)
{
    Search search;
    FileSearchService::shared().search(query, recordInto(search));
    // The fake environment is pumped for up to 10000 ms; a timeout gives nullopt, so the caller's
    // QVERIFY fails instead of comparing an empty list.
    if (!test::settle(env, [&] { return search.called; }, 10000))
        return std::nullopt;
    return search.results;
}

}  // namespace

// Finding files by name: the index or the walk, the order and the cut, the 3.0 s guard and replaced searches.
class FileSearchServiceTest : public QObject {
    Q_OBJECT

    struct IndexedHome {
        Home home;
        QTemporaryDir folder;
        QString database() const { return folder.filePath(QStringLiteral("plocate.db")); }
    };
    // Built by the first row of byNameThroughPlocate and kept on the test object, so later rows
    // reuse the same index.
    std::unique_ptr<IndexedHome> indexed;

private Q_SLOTS:
    void byName_data();
    void byName();
    void byNameThroughPlocate_data();
    void byNameThroughPlocate();
    void resultsCarryKindAndSize();
    void theEmptyQueryAnswersAtOnceAndStopsTheRunningSearch();
    void aNewSearchReplacesTheRunningOne();
    void aSlowIndexDeliversWhatItHasAtTheGuard();
};

void FileSearchServiceTest::byName_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");
    // Comparing without case or accents, "Cafe " sorts before "cafe-" because a space comes before
    // a hyphen, and "cafe-n" sorts before "cafe-p". The files under .hidden and .cafe-settings are
    // absent from this row.
    QTest::newRow("capitals without accents find accents, in name order")
        << "CAFE" << QStringList{"Cafe Menu.pdf", "café-notes.txt", "cafe-plan.md"};
    QTest::newRow("an apostrophe") << "it's" << QStringList{"it's here.txt"};
    QTest::newRow("twenty at most, the first in name order")
        << "report" << [] {
               QStringList first;
               for (int i = 1; i <= 20; ++i)
                   first << QStringLiteral("report-%1.txt").arg(i, 2, 10, QChar(u'0'));
               return first;
           }();
    QTest::newRow("CJK and an emoji") << "東京 🚀" << QStringList{"東京 🚀.txt"};
    // The query is typed composed and the file is stored decomposed, so a match needs both forms
    // treated alike, while the name is returned as stored.
    QTest::newRow("a decomposed name") << "résumé" << QStringList{"re\u0301sume\u0301.odt"};
    QTest::newRow("a hidden file when asked for") << ".cafe" << QStringList{".cafe-settings"};
    QTest::newRow("no match") << "xylophone" << QStringList();
    // Only file names are matched, so a query with a slash finds nothing even though docs/deep
    // exists.
    QTest::newRow("a slash is in no name") << "docs/deep" << QStringList();
}

void FileSearchServiceTest::byName()
{
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    Home home;
    test::FakeEnvironment env;
    walk(home);
    const std::optional<QList<FileSearchResult>> results = find(env, query);
    QVERIFY(results);
    QCOMPARE(names(*results), expected);
}

void FileSearchServiceTest::byNameThroughPlocate_data()
{
    byName_data();
}

void FileSearchServiceTest::byNameThroughPlocate()
{
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    if (QStandardPaths::findExecutable(QStringLiteral("updatedb")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("plocate")).isEmpty())
        QFAIL("plocate is missing: run scripts/setup");
    // One index of the home folder serves every row.
    if (!indexed) {
        auto made = std::make_unique<IndexedHome>();
        QProcess updatedb;
        // The index is written to its own file, rooted at the home, without a visibility check and
        // with empty prune lists, so hidden entries are indexed too.
        updatedb.start(QStringLiteral("updatedb"),
                       {QStringLiteral("--output"), made->database(), QStringLiteral("--database-root"),
                        made->home.root(), QStringLiteral("--require-visibility"), QStringLiteral("no"),
                        QStringLiteral("--prunepaths"), QString(), QStringLiteral("--prunenames"), QString()});
        QVERIFY(updatedb.waitForFinished(30000));
        QCOMPARE(updatedb.exitCode(), 0);
        // Made after the index was: plocate does not know it, so finding it would mean the folder was walked.
        touch(made->home.path(QStringLiteral("cafe-after-the-index.txt")));
        indexed = std::move(made);
    }

    test::FakeEnvironment env;
    FileSearchService::Options options = FileSearchService::defaultOptions();
    options.home = indexed->home.root();
    // A database path selects plocate; the rows expect the same names as with the walk, so both
    // ways must agree on matching, order and the cut at twenty.
    options.locateDatabase = indexed->database();
    FileSearchService::shared().setOptions(options);
    const std::optional<QList<FileSearchResult>> results = find(env, query);
    QVERIFY(results);
    QCOMPARE(names(*results), expected);
}

void FileSearchServiceTest::resultsCarryKindAndSize()
{
    Home home;
    test::FakeEnvironment env;
    walk(home);
    const QList<FileSearchResult> results = find(env, QStringLiteral("café-notes")).value_or(QList<FileSearchResult>());
    QCOMPARE(results.size(), 1);
    QCOMPARE(results.first().path, home.path(QStringLiteral("café-notes.txt")));
    QCOMPARE(results.first().size, std::optional<qint64>(12));
    QVERIFY(results.first().kind && !results.first().kind->isEmpty());
    QCOMPARE(results.first().iconName, QStringLiteral("text-plain"));
    const QList<FileSearchResult> folders = find(env, QStringLiteral("decomposed")).value_or(QList<FileSearchResult>());
    QCOMPARE(folders.size(), 1);
    // A folder carries no size, and its id differs from the file's id.
    QCOMPARE(folders.first().size, std::nullopt);
    QVERIFY(folders.first().id != results.first().id);
}

void FileSearchServiceTest::theEmptyQueryAnswersAtOnceAndStopsTheRunningSearch()
{
    Home home;
    test::FakeEnvironment env;
    FileSearchService& service = FileSearchService::shared();
    walk(home);
    Search running;
    service.search(QStringLiteral("cafe"), recordInto(running));
    Search empty;
    service.search(QString(), recordInto(empty));
    // The empty query's completion has already run when search returns, with no settling.
    QVERIFY(empty.called);
    QVERIFY(empty.results.isEmpty());
    // The stopped search's completion is not called, not even at its guard.
    QVERIFY(!test::settle(env, [&] { return running.called; }, 200));
    // Even after the virtual clock passes the guard delay, the stopped search delivers nothing.
    env.clock().advance(FileSearchService::guardDelay);
    QVERIFY(!test::settle(env, [&] { return running.called; }, 50));
}

void FileSearchServiceTest::aNewSearchReplacesTheRunningOne()
{
    Home home;
    test::FakeEnvironment env;
    FileSearchService& service = FileSearchService::shared();
    walk(home);
    Search first;
    Search second;
    service.search(QStringLiteral("report"), recordInto(first));
    service.search(QStringLiteral("cafe"), recordInto(second));
    // Only the second completion is waited for; after the guard delay the first, replaced search
    // must still stay silent.
    QVERIFY(test::settle(env, [&] { return second.called; }));
    QCOMPARE(names(second.results), (QStringList{"Cafe Menu.pdf", "café-notes.txt", "cafe-plan.md"}));
    env.clock().advance(FileSearchService::guardDelay);
    QVERIFY(!test::settle(env, [&] { return first.called; }, 50));
}

void FileSearchServiceTest::aSlowIndexDeliversWhatItHasAtTheGuard()
{
    Home home;
    QTemporaryDir scripts;
    // An index that finds two files at once and then takes its time.
    const QString slowLocate = scripts.filePath(QStringLiteral("slow-locate"));
    // The script prints two NUL-separated paths under $HOME_ROOT, the second name before the
    // first, then sleeps 30 s, so it cannot finish within the test.
    touch(slowLocate, "#!/bin/sh\nprintf '%s/cafe-slow-2.txt\\0%s/cafe-slow-1.txt\\0' \"$HOME_ROOT\" \"$HOME_ROOT\"\n"
                      "exec sleep 30\n");
    QFile::setPermissions(slowLocate, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString database = scripts.filePath(QStringLiteral("any.db"));
    // The database only needs to exist; the script never reads it.
    touch(database);
    qputenv("HOME_ROOT", QFile::encodeName(home.root()));

    test::FakeEnvironment env;
    FileSearchService::Options options = FileSearchService::defaultOptions();
    options.home = home.root();
    options.locateProgram = slowLocate;
    options.locateDatabase = database;
    FileSearchService& service = FileSearchService::shared();
    service.setOptions(options);
    Search search;
    service.search(QStringLiteral("cafe-slow"), recordInto(search));
    // A count of two shows both paths were read; the clock then stops 1 ms short of the guard
    // delay, and nothing may be delivered yet.
    QVERIFY(test::settle(env, [&] { return service.gatheredCount() == 2; }));
    env.clock().advance(FileSearchService::guardDelay - 1ms);
    QVERIFY(!search.called);
    env.clock().advance(1ms);
    QVERIFY(test::settle(env, [&] { return search.called; }));
    // The paths arrived as 2 then 1 and are delivered sorted by name.
    QCOMPARE(names(search.results), (QStringList{"cafe-slow-1.txt", "cafe-slow-2.txt"}));
    qunsetenv("HOME_ROOT");
}

TEVU_TEST(FileSearchServiceTest)
#include "FileSearchServiceTest.moc"
