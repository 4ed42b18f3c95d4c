/*
 * Checks ClipboardHistoryService: the poll that records text other applications copy, what it
 * leaves out, the search over recorded items, pasting an item back, and the JSON store on disk. A
 * copy is simulated by handing the fake pasteboard a new item from another owner, and tick
 * advances the fake clock by exactly one poll interval. items() lists the newest entry first.
 * Cases that look at the file call waitForWrites() first, and resetSharedInstances() makes the
 * next shared() load the store from disk.
 */
#include "commandbar/providers/ClipboardHistoryService.h"
#include "core/Shared.h"
#include "selection/SyntheticChords.h"
#include "support/FakeEnvironment.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace tevu;

namespace {

using namespace std::chrono_literals;

// Keeps only the copied text, in the order items() returns it.
QStringList contents(const QList<ClipboardItem>& items)
{
    QStringList result;
    for (const ClipboardItem& item : items)
        result << item.content;
    return result;
}

// An item with a single plain-text representation holding the UTF-8 bytes.
PasteboardItem text(const QString& value)
{
    return {{PasteboardType::string, value.toUtf8()}};
}

// Another application copies.
void copy(test::FakeEnvironment& env, const PasteboardItem& item)
{
    env.platform().pasteboard->takeOver({item}, 4242);
}

void tick(test::FakeEnvironment& env)
{
    // Exactly one poll interval, so each tick runs one poll.
    env.clock().advance(ClipboardHistoryService::pollInterval);
}

}  // namespace

// The clipboard history: what the poll records, what it leaves out, searching, pasting back and the store.
class ClipboardHistoryServiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theIgnoredSetIsPruned_data();
    void theIgnoredSetIsPruned();
    void polling_data();
    void polling();
    void secretsAreNotRecorded_data();
    void secretsAreNotRecorded();
    void theNewestFiveHundredStay();
    void aLongCopyIsKeptCut();
    void theSourceIsTheApplicationInFront();
    void search_data();
    void search();
    void pasteBringsAnEntryBackWithoutRecordingIt();
    void pasteIntoATerminalUsesTheSelection();
    void theStoreIsPrivateAndOutsideThePreferences();
    void anUnreadableStoreIsMovedAside_data();
    void anUnreadableStoreIsMovedAside();
};

void ClipboardHistoryServiceTest::theIgnoredSetIsPruned_data()
{
    QTest::addColumn<QList<qint64>>("registered");
    QTest::addColumn<QList<qint64>>("expected");
    // Sixteen counts are the most the set keeps without pruning.
    QList<qint64> sixteen;
    for (qint64 count = 1; count <= 16; ++count)
        sixteen << count;
    QTest::newRow("sixteen counts all stay") << sixteen << sixteen;
    // A seventeenth count prunes the set to the eight highest, 10 to 17.
    QTest::newRow("a seventeenth leaves the eight highest")
        << (QList<qint64>(sixteen) << 17) << QList<qint64>{10, 11, 12, 13, 14, 15, 16, 17};
    // Seventeen counts in mixed order leave 33 to 40, so pruning goes by value, not by the order
    // of registration.
    QTest::newRow("order of registration does not matter: the highest stay")
        << QList<qint64>{40, 3, 39, 2, 38, 1, 37, 4, 36, 5, 35, 6, 34, 7, 33, 8, 9}
        << QList<qint64>{33, 34, 35, 36, 37, 38, 39, 40};
    // A std::set stores a repeated count once.
    QTest::newRow("a count registered twice is one") << QList<qint64>{5, 5, 6} << QList<qint64>{5, 6};
}

void ClipboardHistoryServiceTest::theIgnoredSetIsPruned()
{
    QFETCH(QList<qint64>, registered);
    QFETCH(QList<qint64>, expected);
    test::FakeEnvironment env;
    for (qint64 count : registered)
        ClipboardHistoryService::shared().ignoreChangeCount(count);
    const std::set<qint64>& ignored = ClipboardHistoryService::shared().ignoredChangeCounts;
    QCOMPARE(QList<qint64>(ignored.begin(), ignored.end()), expected);
}

void ClipboardHistoryServiceTest::polling_data()
{
    // Steps: "copy:<text>" another application copies, "image" it copies a picture, "own:<text>" tevu
    // writes and registers the write, "tick" one poll.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expected");
    // The pasteboard text copied before startMonitoring is the baseline and is never recorded, so
    // the first tick sees no change.
    QTest::newRow("what is there at the start is not recorded")
        << QStringList{"tick", "copy:B", "tick"} << QStringList{"B"};
    QTest::newRow("the same text twice is one entry")
        << QStringList{"copy:A", "tick", "copy:A", "tick"} << QStringList{"A"};
    // Only a repeat of the newest entry is merged; A after B is a new entry.
    QTest::newRow("A, B, A again gives three entries")
        << QStringList{"copy:A", "tick", "copy:B", "tick", "copy:A", "tick"} << QStringList{"A", "B", "A"};
    // Whitespace is not trimmed, nor taken as empty.
    QTest::newRow("spaces only are recorded") << QStringList{"copy:   ", "tick"} << QStringList{"   "};
    QTest::newRow("a picture is not") << QStringList{"image", "tick"} << QStringList();
    // Only what is there at poll time counts; B replaced A before any poll saw A.
    QTest::newRow("two copies between polls give the later one")
        << QStringList{"copy:A", "copy:B", "tick"} << QStringList{"B"};
    // own:lent is written through setString, and the change count it returns is registered so the
    // next poll skips it; the list is newest first, C then A.
    QTest::newRow("tevu's registered write is left out")
        << QStringList{"copy:A", "tick", "own:lent", "tick", "copy:C", "tick"} << QStringList{"C", "A"};
    QTest::newRow("accents, CJK and an emoji")
        << QStringList{"copy:Café 東京 🚀", "tick"} << QStringList{"Café 東京 🚀"};
}

void ClipboardHistoryServiceTest::polling()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expected);
    test::FakeEnvironment env;
    copy(env, text(QStringLiteral("there before")));
    ClipboardHistoryService& history = ClipboardHistoryService::shared();
    history.startMonitoring();
    for (const QString& step : steps) {
        if (step == u"tick") {
            tick(env);
        } else if (step == u"image") {
            // A PNG-only item has no string representation to record.
            copy(env, {{PasteboardType::png, QByteArray("\x89PNG")}});
        } else if (step.startsWith(QStringLiteral("own:"))) {
            // mid(4) drops "own:", and mid(5) below drops "copy:"; the change count setString
            // returns is the one the service must skip.
            history.ignoreChangeCount(env.platform().pasteboard->setString(step.mid(4)));
        } else {
            copy(env, text(step.mid(5)));
        }
    }
    QCOMPARE(contents(history.items()), expected);
}

void ClipboardHistoryServiceTest::secretsAreNotRecorded_data()
{
    QTest::addColumn<QString>("marker");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("recorded");
    // The password hint blocks recording only when its value is secret; with any other value the
    // text is recorded.
    QTest::newRow("KDE's password hint") << PasteboardType::passwordManagerHint << QByteArray("secret") << false;
    QTest::newRow("the hint with another value") << PasteboardType::passwordManagerHint << QByteArray("public") << true;
    // Concealed and transient block recording by their presence alone, with an empty value.
    QTest::newRow("concealed") << PasteboardType::concealed << QByteArray() << false;
    QTest::newRow("transient") << PasteboardType::transient << QByteArray() << false;
}

void ClipboardHistoryServiceTest::secretsAreNotRecorded()
{
    QFETCH(QString, marker);
    QFETCH(QByteArray, value);
    QFETCH(bool, recorded);
    test::FakeEnvironment env;
    ClipboardHistoryService& history = ClipboardHistoryService::shared();
    history.startMonitoring();
    // The text and the marker are two representations of one item.
    copy(env, {{PasteboardType::string, QByteArray("hunter2")}, {marker, value}});
    tick(env);
    QCOMPARE(contents(history.items()), recorded ? QStringList{"hunter2"} : QStringList());
    // The store is written only when something is recorded; waitForWrites lets the file check see
    // the finished write.
    history.waitForWrites();
    QCOMPARE(QFile::exists(history.storePath()), recorded);
}

void ClipboardHistoryServiceTest::theNewestFiveHundredStay()
{
    test::FakeEnvironment env;
    ClipboardHistoryService& history = ClipboardHistoryService::shared();
    history.startMonitoring();
    // 501 copies with one poll each: the oldest, 1, falls out, leaving 501 down to 2.
    for (int i = 1; i <= 501; ++i) {
        copy(env, text(QString::number(i)));
        tick(env);
    }
    QCOMPARE(history.items().size(), 500);
    QCOMPARE(history.items().first().content, QStringLiteral("501"));
    QCOMPARE(history.items().last().content, QStringLiteral("2"));
}

void ClipboardHistoryServiceTest::aLongCopyIsKeptCut()
{
    test::FakeEnvironment env;
    ClipboardHistoryService& history = ClipboardHistoryService::shared();
    history.startMonitoring();
    // The bound falls between the two halves of an emoji: the emoji goes whole.
    const QString start(ClipboardHistoryService::maxContentLength - 1, u'a');
    // start holds maxContentLength − 1 units and the emoji the next two, so the cut leaves exactly
    // start.
    copy(env, text(start + QStringLiteral("🚀 and much more")));
    tick(env);
    QCOMPARE(history.items().first().content, start);
    // The same long copy again is the same entry.
    copy(env, text(start + QStringLiteral("🚀 and much more")));
    tick(env);
    // The cut text is what gets compared, so the repeat merges with the first entry.
    QCOMPARE(history.items().size(), 1);
}

void ClipboardHistoryServiceTest::theSourceIsTheApplicationInFront()
{
    test::FakeEnvironment env;
    ClipboardHistoryService& history = ClipboardHistoryService::shared();
    history.startMonitoring();
    copy(env, text(QStringLiteral("nobody in front")));
    tick(env);
    // From here the workspace reports a frontmost application, and its name becomes the source of
    // the next copy.
    env.platform().workspace->frontmost = FakeWorkspace::application(7, QStringLiteral("Text Editor"), {});
    copy(env, text(QStringLiteral("from the editor")));
    tick(env);
    // items()[0] is the newer copy; the earlier one, made with nothing in front, has no source.
    QCOMPARE(history.items()[0].sourceApp, std::optional<QString>(QStringLiteral("Text Editor")));
    QCOMPARE(history.items()[1].sourceApp, std::nullopt);
    // The timestamp is the fake clock's wall time at the poll.
    QCOMPARE(history.items()[0].timestamp, env.clock().wallClock());
}

void ClipboardHistoryServiceTest::search_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<qsizetype>("limit");
    QTest::addColumn<QStringList>("expected");
    // Mirrors the items search() seeds: entries 40 down to 21, with every fourth one carrying the
    // accented and CJK suffix.
    QStringList newestTwenty;
    for (int i = 40; i > 20; --i)
        newestTwenty << QStringLiteral("entry %1").arg(i) + (i % 4 == 0 ? QStringLiteral(" Café 東京") : QString());
    QTest::newRow("the empty query gives the twenty newest") << "" << qsizetype(20) << newestTwenty;
    QTest::newRow("the newest three") << "" << qsizetype(3) << newestTwenty.mid(0, 3);
    // Ten of the forty entries carry Café, and the upper-case É still matches them.
    QTest::newRow("matching ignores case")
        << "CAFÉ" << qsizetype(20)
        << QStringList{"entry 40 Café 東京", "entry 36 Café 東京", "entry 32 Café 東京", "entry 28 Café 東京",
                       "entry 24 Café 東京", "entry 20 Café 東京", "entry 16 Café 東京", "entry 12 Café 東京",
                       "entry 8 Café 東京",  "entry 4 Café 東京"};
    QTest::newRow("one character") << "京" << qsizetype(2) << QStringList{"entry 40 Café 東京", "entry 36 Café 東京"};
    // All forty entries match entry; the limit keeps the first twenty in list order.
    QTest::newRow("a query matching thirty gives the newest twenty") << "entry" << qsizetype(20) << newestTwenty;
    QTest::newRow("nothing") << "xylophone" << qsizetype(20) << QStringList();
    // The letters of entry reversed match nothing, so the order of the characters counts, not only
    // which characters appear.
    QTest::newRow("pairs of characters in another order") << "yrtne" << qsizetype(20) << QStringList();
}

void ClipboardHistoryServiceTest::search()
{
    QFETCH(QString, query);
    QFETCH(qsizetype, limit);
    QFETCH(QStringList, expected);
    test::FakeEnvironment env;
    QList<ClipboardItem> items;
    // Built newest first, 40 down to 1, and set directly without polling.
    for (int i = 40; i >= 1; --i) {
        const QString content =
            QStringLiteral("entry %1").arg(i) + (i % 4 == 0 ? QStringLiteral(" Café 東京") : QString());
        items << ClipboardItem{QUuid::createUuid(), content, env.clock().wallClock(), std::nullopt};
    }
    ClipboardHistoryService::shared().setItems(items);
    QCOMPARE(contents(ClipboardHistoryService::shared().search(query, limit)), expected);
}

void ClipboardHistoryServiceTest::pasteBringsAnEntryBackWithoutRecordingIt()
{
    test::FakeEnvironment env;
    ClipboardHistoryService& history = ClipboardHistoryService::shared();
    history.startMonitoring();
    for (const char* copied : {"first", "second", "third"}) {
        copy(env, text(QString::fromLatin1(copied)));
        tick(env);
    }
    // items()[2] is the oldest entry, first.
    history.paste(history.items()[2]);
    // The pasteboard holds the entry at once, but the paste keystroke waits for pasteDelay.
    QCOMPARE(env.platform().pasteboard->string(), std::optional<QString>(QStringLiteral("first")));
    QVERIFY(env.platform().keySynth->posted.isEmpty());
    env.clock().advance(ClipboardHistoryService::pasteDelay);
    QCOMPARE(env.platform().keySynth->posted, QList<KeyChord>{SyntheticChords::paste});
    // The next poll does not record the pasted text again, so the list stays third, second, first.
    tick(env);
    QCOMPARE(contents(history.items()), (QStringList{"third", "second", "first"}));
}

void ClipboardHistoryServiceTest::pasteIntoATerminalUsesTheSelection()
{
    test::FakeEnvironment env;
    // A frontmost application marked as a terminal switches the paste to the selection pasteboard
    // and the terminal chord.
    RunningApplication terminal = FakeWorkspace::application(9, QStringLiteral("xterm"), {});
    terminal.isTerminal = true;
    env.platform().workspace->frontmost = terminal;
    ClipboardHistoryService::shared().paste({QUuid::createUuid(), QStringLiteral("ls -la"), {}, std::nullopt});
    env.clock().advance(ClipboardHistoryService::pasteDelay);
    QCOMPARE(env.platform().keySynth->posted, QList<KeyChord>{SyntheticChords::terminalPaste});
    QCOMPARE(env.platform().selectionPasteboard->string(), std::optional<QString>(QStringLiteral("ls -la")));
}

void ClipboardHistoryServiceTest::theStoreIsPrivateAndOutsideThePreferences()
{
    test::FakeEnvironment env;
    ClipboardHistoryService& history = ClipboardHistoryService::shared();
    history.startMonitoring();
    env.platform().workspace->frontmost = FakeWorkspace::application(7, QStringLiteral("Text Editor"), {});
    copy(env, text(QStringLiteral("Café 東京 🚀")));
    tick(env);
    env.platform().workspace->frontmost.reset();
    copy(env, text(QStringLiteral("second")));
    tick(env);
    history.waitForWrites();

    // The store lives in the data folder, apart from the preferences.
    const QString path = env.environment().paths->dataDir() + QStringLiteral("/clipboard-history.json");
    QCOMPARE(history.storePath(), path);
    // ReadUser and WriteUser are masked out so only the owner, group and other bits are compared:
    // owner read and write, nothing more.
    QCOMPARE(QFile(path).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Recording history writes no preference keys.
    QVERIFY(env.preferences().keys().isEmpty());

    const QList<ClipboardItem> before = history.items();
    // Dropping the shared instances makes the next shared() read the store back.
    resetSharedInstances();
    const QList<ClipboardItem> after = ClipboardHistoryService::shared().items();
    QCOMPARE(contents(after), contents(before));
    // Ids, source names and timestamps survive the round trip, including an absent source.
    QCOMPARE(after[0].id, before[0].id);
    QCOMPARE(after[0].sourceApp, std::nullopt);
    QCOMPARE(after[1].sourceApp, std::optional<QString>(QStringLiteral("Text Editor")));
    QCOMPARE(after[1].timestamp, before[1].timestamp);
}

void ClipboardHistoryServiceTest::anUnreadableStoreIsMovedAside_data()
{
    QTest::addColumn<QByteArray>("damaged");
    QTest::addColumn<QString>("reported");
    // One bad element rejects the whole file rather than loading the other entries.
    QTest::newRow("an entry without its timestamp: the whole history does not load")
        << QByteArray(R"([{"id":"9F1C1D2E-3A4B-4C5D-8E6F-7A8B9C0D1E2F","content":"kept"}])")
        << QStringLiteral("could not be read (element 0 has no \"timestamp\")");
    // maxFileSize spaces inside brackets are two bytes over the limit, so the file is refused
    // before parsing; only the start of the message is compared.
    QTest::newRow("larger than any history tevu writes: not read at all")
        << "[" + QByteArray(ClipboardHistoryService::maxFileSize, ' ') + "]"
        << QStringLiteral("could not be read (it is too large: ");
}

void ClipboardHistoryServiceTest::anUnreadableStoreIsMovedAside()
{
    QFETCH(QByteArray, damaged);
    QFETCH(QString, reported);
    test::FakeEnvironment env;
    test::LogCapture logs;
    const QString path = env.environment().paths->dataDir() + QStringLiteral("/clipboard-history.json");
    // The data folder is created by hand, since nothing has written to it yet.
    QDir().mkpath(env.environment().paths->dataDir());
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }
    // The damaged file is in place before the service first loads.
    ClipboardHistoryService& history = ClipboardHistoryService::shared();
    QVERIFY(history.items().isEmpty());
    // The damaged file is renamed with a corrupt- suffix rather than deleted, and its bytes are
    // kept unchanged.
    const QStringList aside = QDir(env.environment().paths->dataDir()).entryList({QStringLiteral("clipboard-history.json.corrupt-*")});
    QCOMPARE(aside.size(), 1);
    QFile moved(env.environment().paths->dataDir() + u'/' + aside.first());
    QVERIFY(moved.open(QIODevice::ReadOnly));
    QCOMPARE(moved.readAll(), damaged);
    QVERIFY(logs.lines().join(u'\n').contains(reported));

    // The next copy starts a new file beside it.
    history.startMonitoring();
    copy(env, text(QStringLiteral("new")));
    tick(env);
    history.waitForWrites();
    // A new store is written at the original path.
    QVERIFY(QFile::exists(path));
}

TEVU_TEST(ClipboardHistoryServiceTest)
#include "ClipboardHistoryServiceTest.moc"
