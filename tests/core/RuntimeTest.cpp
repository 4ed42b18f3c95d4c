/*
 * Checks the runtime's small pieces with Qt Test slots: a notification center that calls observers
 * in the order they were added and drops them by context or token, shared instances tied to an
 * environment, a private temp folder owned by Paths, the excerpt helper that shortens quoted text,
 * and BoundedFile, which refuses files above a byte bound. Each slot builds its own objects, so
 * the only state kept between slots is the liveCounters tally. Rows from each _data slot feed the
 * slot of the same name one at a time.
 */
#include "core/BoundedFile.h"
#include "core/Environment.h"
#include "core/Log.h"
#include "core/Shared.h"
#include "support/FakeEnvironment.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <thread>

using namespace tevu;

namespace {
// Counts Counter objects alive, so a test can see when an environment has destroyed its shared
// instance.
int liveCounters = 0;
struct Counter {
    Counter() { ++liveCounters; }
    ~Counter() { --liveCounters; }
    // Returns the one instance of the current environment; the first call under a new environment
    // creates it with value 0.
    static Counter& shared() { return sharedInstance<Counter>(); }
    int value = 0;
};
}  // namespace

// The small pieces of the runtime: notifications, shared instances, folders.
class RuntimeTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void notificationsReachLiveObserversOnly();
    void observerMayRemoveAnotherWhileBeingTold();
    void postFromAnotherThreadArrivesOnTheMainThread();
    void sharedInstancesAreResetWithTheEnvironment();
    void privateTempFolderIsPrivateAndRemoved();
    void excerptKeepsOutsideTextShort_data();
    void excerptKeepsOutsideTextShort();
    void boundedFileReadsUpToItsBound_data();
    void boundedFileReadsUpToItsBound();
};

void RuntimeTest::notificationsReachLiveObserversOnly()
{
    NotificationCenter center;
    QStringList seen;
    auto* context = new QObject;
    // Tied to context: deleting context drops this observer without a token.
    center.addObserver(QStringLiteral("OpenSettings"), context, [&](const Notification& n) {
        seen << n.name + u':' + n.userInfo.value(QStringLiteral("tab")).toString();
    });
    // No context, so only removeObserver with this token takes it off.
    const auto token = center.addObserver(QStringLiteral("OpenSettings"), nullptr, [&](const Notification&) {
        seen << QStringLiteral("second");
    });
    // Both observers run, in the order they were added; userInfo carries tab=3 into the first,
    // which formats it as "OpenSettings:3".
    center.post(QStringLiteral("OpenSettings"), {{QStringLiteral("tab"), 3}});
    // No observer listens for this name, so seen keeps its two entries.
    center.post(QStringLiteral("SomethingElse"));
    QCOMPARE(seen, QStringList({"OpenSettings:3", "second"}));

    delete context;
    center.removeObserver(token);
    center.post(QStringLiteral("OpenSettings"));
    QCOMPARE(seen.size(), 2);
    // Zero means neither observer is still counted for the name: the deleted context took its
    // entry with it.
    QCOMPARE(center.observerCount(QStringLiteral("OpenSettings")), 0);
}

void RuntimeTest::observerMayRemoveAnotherWhileBeingTold()
{
    NotificationCenter center;
    int secondCalls = 0;
    NotificationCenter::Token second = 0;
    // second is captured by reference and still 0 here; it holds the real token by the time post
    // runs.
    center.addObserver(QStringLiteral("n"), nullptr, [&](const Notification&) { center.removeObserver(second); });
    second = center.addObserver(QStringLiteral("n"), nullptr, [&](const Notification&) { ++secondCalls; });
    center.post(QStringLiteral("n"));
    // The first observer removed the second during the same post and the center did not call it:
    // removal takes effect at once, even mid-delivery.
    QCOMPARE(secondCalls, 0);
}

void RuntimeTest::postFromAnotherThreadArrivesOnTheMainThread()
{
    NotificationCenter center;
    QThread* deliveredOn = nullptr;
    center.addObserver(QStringLiteral("tevu.videoDownloader.activity"), nullptr,
                       [&](const Notification&) { deliveredOn = QThread::currentThread(); });
    // join ends the posting thread before the check, so a delivery made on that thread would
    // already show.
    std::thread([&] { center.post(QStringLiteral("tevu.videoDownloader.activity")); }).join();
    QVERIFY(deliveredOn == nullptr);  // not synchronously on the posting thread
    // QTRY spins the event loop until the queued delivery runs on this thread, failing after 5000
    // ms.
    QTRY_COMPARE_WITH_TIMEOUT(deliveredOn, QThread::currentThread(), 5000);
}

void RuntimeTest::sharedInstancesAreResetWithTheEnvironment()
{
    {
        test::FakeEnvironment first;
        // The first call under this environment creates the instance; liveCounters at 1 shows
        // exactly one exists.
        Counter::shared().value = 7;
        QCOMPARE(Counter::shared().value, 7);
        QCOMPARE(liveCounters, 1);
    }
    // Ending the environment destroyed its shared instance.
    QCOMPARE(liveCounters, 0);
    test::FakeEnvironment second;
    // A new environment gets a fresh instance, so the 7 set before does not carry over.
    QCOMPARE(Counter::shared().value, 0);
}

void RuntimeTest::privateTempFolderIsPrivateAndRemoved()
{
    QTemporaryDir base;
    QString made;
    {
        Paths paths(base.filePath(QStringLiteral("c")), base.filePath(QStringLiteral("d")),
                    base.filePath(QStringLiteral("k")), base.filePath(QStringLiteral("dl")), base.path());
        // The folder exists on return, since stat below succeeds on it.
        made = paths.privateTempDir();
        QVERIFY(!made.isEmpty());
        // A second call gives the same folder, not a new one.
        QCOMPARE(paths.privateTempDir(), made);
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(made).constData(), &info), 0);
        // Masking with 0777 drops the file-type bits: owner read, write and search, nothing for
        // group or others.
        QCOMPARE(info.st_mode & 0777, 0700u);
        QFile file(made + QStringLiteral("/recording.wav"));
        // A file left inside shows that destroying Paths removes the folder with its contents.
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(!QFileInfo::exists(made));
}

void RuntimeTest::excerptKeepsOutsideTextShort_data()
{
    QTest::addColumn<QString>("outside");
    QTest::addColumn<QString>("quoted");
    const QString accents = QStringLiteral("Ünïcödé ");
    // Mixed scripts and a two-unit emoji, well under the limit, come back unchanged.
    QTest::newRow("short text is quoted whole") << QStringLiteral("Grüße aus 東京 🎬") << QStringLiteral("Grüße aus 東京 🎬");
    // Eight characters times 20 is 160, the longest text excerpt keeps whole.
    QTest::newRow("text of exactly the length is quoted whole") << accents.repeated(20) << accents.repeated(20);
    // 21 repeats are 168 characters: the first 160 are kept and the other 8 are counted.
    QTest::newRow("longer text is cut, with how much was left out")
        << accents.repeated(21) << accents.repeated(20) + QStringLiteral("… (8 more characters)");
    // 159 x then the emoji's two UTF-16 units would straddle the cut at 160, so the cut moves back
    // to 159; the rest, 2 units plus " and more", counts as 11, so the count is in UTF-16 units.
    QTest::newRow("a character of two units at the cut stays whole")
        << QString(159, u'x') + QStringLiteral("🎬 and more") << QString(159, u'x') + QStringLiteral("… (11 more characters)");
    // 10 × 1024 × 1024 = 10485760 characters, minus the 160 kept, gives 10485600.
    QTest::newRow("ten megabytes of a member name")
        << QString(10 * 1024 * 1024, u'n') << QString(160, u'n') + QStringLiteral("… (10485600 more characters)");
}

void RuntimeTest::excerptKeepsOutsideTextShort()
{
    QFETCH(QString, outside);
    QFETCH(QString, quoted);
    QCOMPARE(excerpt(outside), quoted);
}

void RuntimeTest::boundedFileReadsUpToItsBound_data()
{
    QTest::addColumn<QString>("path");  // in the test's folder; absolute: as it is
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("problem");
    // The bound the rows are written for; the slot below passes the same 1024 to
    // BoundedFile::read.
    const qint64 bound = 1024;
    QTest::newRow("a missing file") << QStringLiteral("missing.json") << QByteArray() << int(BoundedFile::Status::missing)
                                    << QString();
    QTest::newRow("a small file is read") << QStringLiteral("small.json") << QByteArray("{\"名\": \"🎬\"}")
                                          << int(BoundedFile::Status::read) << QString();
    QTest::newRow("a file of exactly the bound is read") << QStringLiteral("full.json") << QByteArray(bound, 'x')
                                                         << int(BoundedFile::Status::read) << QString();
    // 1025 bytes is shown rounded to one decimal, so it reads as 1.0 kB like the bound itself.
    QTest::newRow("one byte more is too large") << QStringLiteral("over.json") << QByteArray(bound + 1, 'x')
                                                << int(BoundedFile::Status::tooLarge)
                                                << QStringLiteral("it is too large: 1.0 kB, tevu reads at most 1.0 kB");
    QTest::newRow("ten megabytes are too large") << QStringLiteral("huge.json") << QByteArray(10 * 1024 * 1024, 'x')
                                                 << int(BoundedFile::Status::tooLarge)
                                                 << QStringLiteral("it is too large: 10.0 MB, tevu reads at most 1.0 kB");
    // A device with no end: the reader stops at the bound and, finding more, can only say "more
    // than".
    QTest::newRow("a device without end is read up to the bound only")
        << QStringLiteral("/dev/zero") << QByteArray() << int(BoundedFile::Status::tooLarge)
        << QStringLiteral("it is too large: more than 1.0 kB, tevu reads at most 1.0 kB");
}

void RuntimeTest::boundedFileReadsUpToItsBound()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, content);
    QFETCH(int, status);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    // Relative rows live in a fresh temporary folder; absolute paths such as the device are used
    // as they stand and never written.
    if (!QDir::isAbsolutePath(path)) {
        path = dir.filePath(path);
        // The missing row must stay missing, so nothing is written for it.
        if (status != int(BoundedFile::Status::missing)) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
    }
    // 1024 must match bound in the _data slot; the two change together.
    const BoundedFile read = BoundedFile::read(path, 1024);
    QCOMPARE(int(read.status), status);
    QCOMPARE(read.problem, problem);
    // Bytes come back only on a successful read; missing and refused files give an empty array.
    QCOMPARE(read.bytes, status == int(BoundedFile::Status::read) ? content : QByteArray());
    // Nothing of the file is lost: whatever is refused stays as it was.
    if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), content);
    }
}

TEVU_TEST(RuntimeTest)
#include "RuntimeTest.moc"
