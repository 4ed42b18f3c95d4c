#include "core/Environment.h"
#include "core/Shared.h"
#include "support/FakeEnvironment.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>
#include <thread>

using namespace tevu;

namespace {
int liveCounters = 0;
struct Counter {
    Counter() { ++liveCounters; }
    ~Counter() { --liveCounters; }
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
};

void RuntimeTest::notificationsReachLiveObserversOnly()
{
    NotificationCenter center;
    QStringList seen;
    auto* context = new QObject;
    center.addObserver(QStringLiteral("OpenSettings"), context, [&](const Notification& n) {
        seen << n.name + u':' + n.userInfo.value(QStringLiteral("tab")).toString();
    });
    const auto token = center.addObserver(QStringLiteral("OpenSettings"), nullptr, [&](const Notification&) {
        seen << QStringLiteral("second");
    });
    center.post(QStringLiteral("OpenSettings"), {{QStringLiteral("tab"), 3}});
    center.post(QStringLiteral("SomethingElse"));
    QCOMPARE(seen, QStringList({"OpenSettings:3", "second"}));

    delete context;
    center.removeObserver(token);
    center.post(QStringLiteral("OpenSettings"));
    QCOMPARE(seen.size(), 2);
    QCOMPARE(center.observerCount(QStringLiteral("OpenSettings")), 0);
}

void RuntimeTest::observerMayRemoveAnotherWhileBeingTold()
{
    NotificationCenter center;
    int secondCalls = 0;
    NotificationCenter::Token second = 0;
    center.addObserver(QStringLiteral("n"), nullptr, [&](const Notification&) { center.removeObserver(second); });
    second = center.addObserver(QStringLiteral("n"), nullptr, [&](const Notification&) { ++secondCalls; });
    center.post(QStringLiteral("n"));
    QCOMPARE(secondCalls, 0);
}

void RuntimeTest::postFromAnotherThreadArrivesOnTheMainThread()
{
    NotificationCenter center;
    QThread* deliveredOn = nullptr;
    center.addObserver(QStringLiteral("tevu.videoDownloader.activity"), nullptr,
                       [&](const Notification&) { deliveredOn = QThread::currentThread(); });
    std::thread([&] { center.post(QStringLiteral("tevu.videoDownloader.activity")); }).join();
    QVERIFY(deliveredOn == nullptr);  // not synchronously on the posting thread
    QTRY_COMPARE_WITH_TIMEOUT(deliveredOn, QThread::currentThread(), 5000);
}

void RuntimeTest::sharedInstancesAreResetWithTheEnvironment()
{
    {
        test::FakeEnvironment first;
        Counter::shared().value = 7;
        QCOMPARE(Counter::shared().value, 7);
        QCOMPARE(liveCounters, 1);
    }
    QCOMPARE(liveCounters, 0);
    test::FakeEnvironment second;
    QCOMPARE(Counter::shared().value, 0);
}

void RuntimeTest::privateTempFolderIsPrivateAndRemoved()
{
    QTemporaryDir base;
    QString made;
    {
        Paths paths(base.filePath(QStringLiteral("c")), base.filePath(QStringLiteral("d")),
                    base.filePath(QStringLiteral("k")), base.filePath(QStringLiteral("dl")), base.path());
        made = paths.privateTempDir();
        QVERIFY(!made.isEmpty());
        QCOMPARE(paths.privateTempDir(), made);
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(made).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0700u);
        QFile file(made + QStringLiteral("/recording.wav"));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(!QFileInfo::exists(made));
}

TEVU_TEST(RuntimeTest)
#include "RuntimeTest.moc"
