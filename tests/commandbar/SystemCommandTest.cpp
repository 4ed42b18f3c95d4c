/*
 * Exercises the system commands through a test::FakeEnvironment, which supplies the preferences,
 * config folder, fake platform services and clock that each test inspects. Matching and Return
 * lookups read their keywords through SystemCommandKeywordStore::shared(), so custom keywords
 * written there change what both return. resetSharedInstances() drops the singletons, and the next
 * shared() call reads the preferences again, standing in for a new start. Executing a command
 * shows up as actions on the fake system control. Cleanup work is queued on
 * SystemCleanup::shared().queue, so tests drain that queue and then run the clock's due work
 * before they look at delivered notifications.
 */
#include "commandbar/providers/SystemCleanup.h"
#include "commandbar/providers/SystemCommand.h"
#include "commandbar/providers/SystemCommandKeywordStore.h"
#include "core/Shared.h"
#include "support/FakeEnvironment.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace tevu;

namespace {

// Keeps the commands' order, so the QCOMPAREs that use it check ranking as well as membership.
QStringList titles(const QList<SystemCommand>& commands)
{
    QStringList result;
    for (const SystemCommand& command : commands)
        result << command.title();
    return result;
}

// If the open fails, QVERIFY records the failure and returns from this helper only; the calling
// test goes on.
void makeFile(const QString& path, const QByteArray& content = "x")
{
    // mkpath creates every missing parent, so deep paths such as thumbnails/large/a.png can be
    // written in one call.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

}  // namespace

// The system commands: matching while the user types, what Return runs, the user's keywords, running a
// command, and the clean-up.
class SystemCommandTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each *_data slot feeds the slot of the same name without the suffix, which QtTest runs once
    // per row.
    void matching_data();
    void matching();
    void returnRunsOnlyAWholeWordOrItsBeginning_data();
    void returnRunsOnlyAWholeWordOrItsBeginning();
    void customKeywordsReplaceTheBuiltInOnes();
    void keywordNormalisation_data();
    void keywordNormalisation();
    void resetting();
    void aStoreOfAnotherShapeIsMovedAside_data();
    void aStoreOfAnotherShapeIsMovedAside();
    void whatTheDesktopCannotDoIsSaidOnce();
    void cleanupEmptiesTheFoldersButTheProtectedNames();
    void cleanupReportsWhatFailed();
    void cleanupNeverEmptiesTheHomeFolder();
    void twoCleanupsRunOneAfterTheOther();
};

// The rows show matching works both ways and ignores case: the query may occur in a title ("desk"
// in "Show Desktop"), or a keyword may occur in the query ("bt" inside "subtitle", "nap" inside
// "snapshot").
void SystemCommandTest::matching_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("dark") << "dark" << QStringList{"Toggle Dark Mode"};
    QTest::newRow("desk") << "desk" << QStringList{"Show Desktop"};
    QTest::newRow("screen") << "screen" << QStringList{"Lock Screen", "Start Screen Saver"};
    QTest::newRow("Toggle in any case") << "TOGGLE" << QStringList{"Toggle Dark Mode", "Toggle Bluetooth", "Toggle Wi-Fi"};
    QTest::newRow("a sentence with a keyword") << "clean my mac please" << QStringList{"Clean My Mac"};
    QTest::newRow("subtitle holds bt") << "subtitle" << QStringList{"Toggle Bluetooth"};
    QTest::newRow("snapshot holds nap") << "snapshot" << QStringList{"Sleep"};
    // Every one of the eleven titles contains an "e", so this row fixes the full result order.
    QTest::newRow("e matches all eleven") << "e"
                                          << QStringList{"Sleep", "Lock Screen", "Empty Trash", "Toggle Dark Mode",
                                                         "Eject All Disks", "Show Desktop", "Toggle Bluetooth",
                                                         "Toggle Wi-Fi", "Restart Finder", "Start Screen Saver",
                                                         "Clean My Mac"};
    // An empty query is excluded explicitly, even though the empty string occurs in every title.
    QTest::newRow("empty matches none") << "" << QStringList{};
    // The query is not trimmed, but "dark " still occurs in the lower-cased title "toggle dark
    // mode".
    QTest::newRow("no trimming: a trailing space") << "dark " << QStringList{"Toggle Dark Mode"};
    QTest::newRow("nothing near") << "zebra" << QStringList{};
}

void SystemCommandTest::matching()
{
    QFETCH(QString, query);
    test::FakeEnvironment env;
    // QTEST compares with the "expected" column of the current row.
    QTEST(titles(SystemCommand::matching(query)), "expected");
}

// Return is stricter than matching: the text is trimmed, then it must equal a title or keyword
// ignoring case, or begin exactly one command's keyword. The sentence rows contain keywords that
// matching would accept, yet Return runs nothing for them.
void SystemCommandTest::returnRunsOnlyAWholeWordOrItsBeginning_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");  // empty: no command
    QTest::newRow("a keyword") << "dark" << "Toggle Dark Mode";
    QTest::newRow("the title in capitals") << "Lock Screen" << "Lock Screen";
    QTest::newRow("spaces around") << "  bluetooth \t" << "Toggle Bluetooth";
    QTest::newRow("the beginning of one keyword") << "sle" << "Sleep";
    // "s" begins keywords of two different commands, so it is ambiguous and yields nothing.
    QTest::newRow("the beginning of two commands' keywords") << "s" << "";
    // "disk" is a whole keyword and also the beginning of another keyword; the whole-word match
    // wins.
    QTest::newRow("a keyword that begins another's") << "disk" << "Eject All Disks";
    QTest::newRow("how does the internet work") << "how does the internet work" << "";
    QTest::newRow("what is a snapshot in git") << "what is a snapshot in git" << "";
    QTest::newRow("how do i clean my keyboard") << "how do i clean my keyboard" << "";
    QTest::newRow("empty") << "   " << "";
}

void SystemCommandTest::returnRunsOnlyAWholeWordOrItsBeginning()
{
    QFETCH(QString, text);
    test::FakeEnvironment env;
    const std::optional<SystemCommand> command = SystemCommand::commandForReturn(text);
    // A missing command is mapped to an empty QString so that it compares with the empty expected
    // value.
    QTEST(command ? command->title() : QString(), "expected");
}

// Custom keywords for a command replace all of its defaults, in both matching and Return.
// defaultKeywords still reports the built-in list.
void SystemCommandTest::customKeywordsReplaceTheBuiltInOnes()
{
    test::FakeEnvironment env;
    SystemCommandKeywordStore::shared().setKeywords({QStringLiteral("zz")}, SystemCommand::sleep);
    QCOMPARE(titles(SystemCommand::matching(QStringLiteral("nap"))), QStringList{});
    QCOMPARE(titles(SystemCommand::matching(QStringLiteral("zz"))), QStringList{"Sleep"});
    QCOMPARE(titles(SystemCommand::matching(QStringLiteral("sle"))), QStringList{"Sleep"});  // the title still
    QCOMPARE(SystemCommand::commandForReturn(QStringLiteral("zz")), SystemCommand(SystemCommand::sleep));
    // "nap" was a default keyword of Sleep, and the custom list removed it.
    QCOMPARE(SystemCommand::commandForReturn(QStringLiteral("nap")), std::nullopt);
    QCOMPARE(SystemCommand(SystemCommand::sleep).defaultKeywords(),
             (QStringList{QStringLiteral("sleep"), QStringLiteral("suspend"), QStringLiteral("nap")}));
}

// The stored form is each keyword trimmed at both ends and lower-cased, including non-ASCII
// letters. Blank keywords are dropped, inner line breaks, order and repeats are kept, and a list
// with nothing left removes the command's entry.
void SystemCommandTest::keywordNormalisation_data()
{
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QStringList>("stored");  // empty: no entry
    QTest::newRow("spaces trimmed, blanks dropped") << QStringList{" Nap ", "", "  "} << QStringList{"nap"};
    QTest::newRow("tabs trimmed, line breaks kept") << QStringList{"\tDoze\t", "a\nb "} << QStringList{"doze", "a\nb"};
    QTest::newRow("order and repeats kept") << QStringList{"b", "A", "b"} << QStringList{"b", "a", "b"};
    QTest::newRow("only blanks remove the entry") << QStringList{" ", "\t"} << QStringList{};
    QTest::newRow("accents and CJK") << QStringList{"SCHLAFEN Ä", "睡眠"} << QStringList{"schlafen ä", "睡眠"};
}

void SystemCommandTest::keywordNormalisation()
{
    QFETCH(QStringList, given);
    QFETCH(QStringList, stored);
    test::FakeEnvironment env;
    SystemCommandKeywordStore& store = SystemCommandKeywordStore::shared();
    // Seeding "old" first means each row replaces an existing entry, so the blanks-only row really
    // removes one.
    store.setKeywords({QStringLiteral("old")}, SystemCommand::sleep);
    QSignalSpy changed(&store, &SystemCommandKeywordStore::storeChanged);
    store.setKeywords(given, SystemCommand::sleep);
    // One setKeywords call emits storeChanged exactly once, whether the entry is replaced or
    // removed.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(store.keywords(SystemCommand::sleep), stored);
    // Entries are keyed by the command's name, here "sleep".
    QCOMPARE(store.store.contains(QStringLiteral("sleep")), !stored.isEmpty());
    // What was written reads back the same at the next start.
    resetSharedInstances();
    QCOMPARE(SystemCommandKeywordStore::shared().keywords(SystemCommand::sleep), stored);
}

// resetKeywords removes one command's entry and restores its defaults. resetAll clears every entry
// and deletes the preferences key, so a new start also finds nothing.
void SystemCommandTest::resetting()
{
    test::FakeEnvironment env;
    SystemCommandKeywordStore& store = SystemCommandKeywordStore::shared();
    store.setKeywords({QStringLiteral("zz")}, SystemCommand::sleep);
    store.setKeywords({QStringLiteral("padlock")}, SystemCommand::lock);
    store.resetKeywords(SystemCommand::sleep);
    // Only the lock entry is left, under its name "lock".
    QCOMPARE(store.store.keys(), QStringList{"lock"});
    QCOMPARE(titles(SystemCommand::matching(QStringLiteral("nap"))), QStringList{"Sleep"});
    store.resetAll();
    QVERIFY(store.store.isEmpty());
    QVERIFY(!env.preferences().contains(store.key));
    resetSharedInstances();
    QVERIFY(SystemCommandKeywordStore::shared().store.isEmpty());
}

// Four stored values the store cannot read: a list instead of an object, a keyword that is not
// text, text instead of a list, and data that is not JSON.
void SystemCommandTest::aStoreOfAnotherShapeIsMovedAside_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("a list, not a dictionary") << QByteArray(R"(["sleep"])");
    QTest::newRow("a keyword that is a number") << QByteArray(R"({"sleep":["nap",3]})");
    QTest::newRow("a text instead of a list") << QByteArray(R"({"sleep":"nap"})");
    QTest::newRow("not JSON") << QByteArray("\x01\x02 plist");
}

// A value that cannot be read leaves the store empty. Its exact bytes are copied to a file named
// after the key with ".corrupt-" and a suffix in the config folder, and a warning is logged.
void SystemCommandTest::aStoreOfAnotherShapeIsMovedAside()
{
    QFETCH(QByteArray, stored);
    test::FakeEnvironment env;
    test::LogCapture logs;
    // This literal is the same key the store uses as store.key.
    env.preferences().setData(QStringLiteral("tevu_custom_command_keywords"), stored);
    SystemCommandKeywordStore& store = SystemCommandKeywordStore::shared();
    QVERIFY(store.store.isEmpty());
    const QDir config(env.environment().paths->configDir());
    const QStringList aside = config.entryList({QStringLiteral("tevu_custom_command_keywords.corrupt-*")}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QFile file(config.filePath(aside.first()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), stored);
    QVERIFY(logs.containsStartingWith(QStringLiteral("⚠️ The stored command keywords could not be read: ")));
    // The next change writes a new store; the old one stays aside.
    store.setKeywords({QStringLiteral("zz")}, SystemCommand::sleep);
    // The list of aside files is unchanged, so writing the new store neither adds nor renames
    // aside files.
    QCOMPARE(config.entryList({QStringLiteral("tevu_custom_command_keywords.corrupt-*")}, QDir::Files), aside);

    // Entries under names that are no command survive a change.
    env.preferences().setData(store.key, QByteArray(R"({"future":["x"],"lock":["padlock"]})"));
    resetSharedInstances();
    SystemCommandKeywordStore::shared().setKeywords({QStringLiteral("zz")}, SystemCommand::sleep);
    const QJsonObject written = QJsonDocument::fromJson(*env.preferences().dataValue(store.key)).object();
    // QJsonObject keeps its keys sorted, so this shows that all three entries are present, not the
    // order they were written in.
    QCOMPARE(written.keys(), (QStringList{"future", "lock", "sleep"}));
}

// A failing action yields one notification titled "tevu", with the body "<title> did not work.
// <reason>". The successful Show Desktop adds nothing. Both actions are still performed, in call
// order.
void SystemCommandTest::whatTheDesktopCannotDoIsSaidOnce()
{
    test::FakeEnvironment env;
    FakeSystemControl& control = *env.platform().systemControl;
    control.failures[SystemAction::toggleBluetooth] = QStringLiteral("No Bluetooth service (BlueZ) is running.");
    SystemCommand(SystemCommand::toggleBluetooth).execute();
    SystemCommand(SystemCommand::showDesktop).execute();
    // Notifications are checked only after the clock has run its due work.
    env.clock().runDue();
    // Show Desktop is carried out as SystemAction::toggleShowDesktop.
    QCOMPARE(control.performed, (QList<SystemAction>{SystemAction::toggleBluetooth, SystemAction::toggleShowDesktop}));
    const QList<FakeNotifications::Delivery>& delivered = env.platform().notifications->delivered;
    QCOMPARE(delivered.size(), 1);
    QCOMPARE(delivered.first().request.title, QStringLiteral("tevu"));
    QCOMPARE(delivered.first().request.body,
             QStringLiteral("Toggle Bluetooth did not work. No Bluetooth service (BlueZ) is running."));
}

// Cleanup deletes each top-level entry of the configured folders except the protected names,
// including hidden files and symbolic links. A link is removed without deleting what it points to.
// The resolver cache is flushed once, and one success notification follows.
void SystemCommandTest::cleanupEmptiesTheFoldersButTheProtectedNames()
{
    test::FakeEnvironment env;
    const QString cache = env.root() + QStringLiteral("/cache");
    const QString logs = env.root() + QStringLiteral("/state/log");
    makeFile(cache + QStringLiteral("/thumbnails/large/a.png"), QByteArray(2048, 'p'));
    makeFile(cache + QStringLiteral("/fontconfig/cache-7"));
    makeFile(cache + QStringLiteral("/tevu/siteicons/example.png"));
    makeFile(cache + QStringLiteral("/org.swift.swiftpm/index"));
    makeFile(cache + QStringLiteral("/com.apple.dt.Xcode/x"));
    makeFile(cache + QStringLiteral("/com.apple.nsurlsessiond/x"));
    makeFile(cache + QStringLiteral("/.hidden-cache"));
    makeFile(logs + QStringLiteral("/app.log"));
    // A link to a folder elsewhere goes, and what it points to stays.
    makeFile(env.root() + QStringLiteral("/keep/precious.txt"));
    QVERIFY(QFile::link(env.root() + QStringLiteral("/keep"), cache + QStringLiteral("/link-to-keep")));
    const QStringList protectedNames = {"org.swift.swiftpm", "com.apple.dt.Xcode", "com.apple.nsurlsessiond"};
    // Each folder is given as path, the label used in messages, and the names to keep; only the
    // cache folder also keeps "tevu".
    env.platform().systemControl->folders = {{cache, "the cache folder", protectedNames + QStringList{"tevu"}},
                                              {logs, "the log folder", protectedNames}};

    // Execution queues the work, runUntilIdle runs it, and the clock then delivers the report.
    SystemCommand(SystemCommand::cleanPC).execute();
    SystemCleanup::shared().queue.runUntilIdle();
    env.clock().runDue();

    // Hidden and System make sure ".hidden-cache" and the link would be listed if they had
    // survived; Name gives a fixed order.
    QCOMPARE(QDir(cache).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
             (QStringList{"com.apple.dt.Xcode", "com.apple.nsurlsessiond", "org.swift.swiftpm", "tevu"}));
    QVERIFY(QDir(logs).isEmpty());
    QVERIFY(QFile::exists(env.root() + QStringLiteral("/keep/precious.txt")));
    QCOMPARE(env.platform().systemControl->resolverFlushes.load(), 1);
    const QList<FakeNotifications::Delivery>& delivered = env.platform().notifications->delivered;
    QCOMPARE(delivered.size(), 1);
    QCOMPARE(delivered.first().request.title, QStringLiteral("tevu"));
    QCOMPARE(delivered.first().request.body, QStringLiteral("Mac cleanup complete — caches cleared, memory freed."));
}

// Folder entries are label, removed count, bytes removed and names that failed. Worked example: 3
// * 1024 * 1024 bytes shows as "3.0 MB", and 512 shows as "512 bytes". A folder with nothing
// removed is left out of "Removed:", and four failures list only the first three names and "…".
void SystemCommandTest::cleanupReportsWhatFailed()
{
    CleanupReport report;
    report.folders = {{"the cache folder", 12, 3 * 1024 * 1024, {}},
                      {"the temporary folder", 0, 0, {"a", "b", "c", "d"}},
                      {"the log folder", 1, 512, {}}};
    // An attempted flush with an error text is reported as "the resolver cache (<error>)".
    report.resolver = {true, QStringLiteral("Access denied")};
    QCOMPARE(SystemCleanup::message(report),
             QStringLiteral("Cleanup finished. Removed: 12 items (3.0 MB) from the cache folder; 1 item (512 bytes) from "
                            "the log folder. Could not clean: 4 items in the temporary folder (a, b, c, …); the "
                            "resolver cache (Access denied)."));
    // With no failures left, the whole message is successMessage, even though items were removed.
    report.folders[1].failed.clear();
    report.resolver = {false, std::nullopt};  // no resolver cache to flush is no failure
    QCOMPARE(SystemCleanup::message(report), SystemCleanup::successMessage);
}

// emptyFolder refuses the home folder, the root and the home folder's parent, deleting nothing and
// reporting one failure. A folder that does not exist is also reported as one failure.
void SystemCommandTest::cleanupNeverEmptiesTheHomeFolder()
{
    test::FakeEnvironment env;
    // The third path is the folder that contains home.
    for (const QString& folder : {QDir::homePath(), QStringLiteral("/"), QFileInfo(QDir::homePath()).absolutePath()}) {
        const CleanupReport::Folder result = SystemCleanup::emptyFolder({folder, QStringLiteral("the cache folder"), {}});
        QCOMPARE(result.removed, 0);
        QCOMPARE(result.failed.size(), 1);
    }
    const CleanupReport::Folder missing =
        SystemCleanup::emptyFolder({env.root() + QStringLiteral("/nowhere"), QStringLiteral("the log folder"), {}});
    QCOMPARE(missing.failed.size(), 1);
}

// Two cleanups are queued on one queue. Each must finish before the next starts, so both report
// success and the folder ends empty.
void SystemCommandTest::twoCleanupsRunOneAfterTheOther()
{
    test::FakeEnvironment env;
    const QString cache = env.root() + QStringLiteral("/cache");
    // Fifty folders, each with a file, give each cleanup enough entries to work through.
    for (int i = 0; i < 50; ++i)
        makeFile(cache + QStringLiteral("/entry-%1/file").arg(i));
    env.platform().systemControl->folders = {{cache, "the cache folder", {}}};
    SystemCommand(SystemCommand::cleanPC).execute();
    SystemCommand(SystemCommand::cleanPC).execute();
    SystemCleanup::shared().queue.runUntilIdle();
    env.clock().runDue();
    // Had they run at once, they would have raced for the same entries and reported failures.
    const QList<FakeNotifications::Delivery>& delivered = env.platform().notifications->delivered;
    QCOMPARE(delivered.size(), 2);
    // Both reports come out in queue order, and neither lists a failure.
    QCOMPARE(delivered.at(0).request.body, SystemCleanup::successMessage);
    QCOMPARE(delivered.at(1).request.body, SystemCleanup::successMessage);
    QVERIFY(QDir(cache).isEmpty());
}

TEVU_TEST(SystemCommandTest)
#include "SystemCommandTest.moc"
