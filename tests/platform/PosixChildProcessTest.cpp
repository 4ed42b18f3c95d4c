#include "ProcessGroups.h"
#include "platform/linux/PosixChildProcess.h"
#include "support/FakeEnvironment.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <thread>
#include <unistd.h>

using namespace tevu;
using namespace tevu::test;
using namespace std::chrono_literals;

namespace {

ChildLaunch shell(const QString& script, QMap<QString, QString> environment = {})
{
    if (!environment.contains(QStringLiteral("PATH")))
        environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    return {QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, environment, {}};
}

// What a child did: its output, then how it ended.
struct Watch {
    QByteArray output;
    std::optional<std::pair<int, bool>> end;
    std::optional<QString> failure;

    explicit Watch(ChildProcess& child)
    {
        QObject::connect(&child, &ChildProcess::output, &child, [this](const QByteArray& bytes) { output += bytes; });
        QObject::connect(&child, &ChildProcess::finished, &child, [this](int status, bool killed) { end = {status, killed}; });
        QObject::connect(&child, &ChildProcess::failedToStart, &child, [this](const QString& why) { failure = why; });
    }
};

}  // namespace

// Real children on Linux: one merged output, an argument list that no shell reads, a process group of
// their own that a terminate ends (killed after the grace when it holds on), and an end when tevu lets go.
class PosixChildProcessTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void outputIsMergedAndTheStatusKept();
    void argumentsEnvironmentAndFolderAreTheGivenOnes();
    void aMissingProgramFailsToStart();
    void terminateEndsTheWholeGroup();
    void aChildThatHoldsOnIsKilledAfterTheGrace();
    void destroyingTheChildEndsItsGroup();
    void killingEveryChildNowReachesWhatTheyStarted();
};

void PosixChildProcessTest::outputIsMergedAndTheStatusKept()
{
    FakeEnvironment env;
    PosixChildProcess child;
    Watch watch(child);
    child.start(shell(QStringLiteral("echo out; echo err >&2; printf 'no newline'; exit 3")));
    QTRY_VERIFY_WITH_TIMEOUT(watch.end.has_value(), 10000);
    QCOMPARE(watch.output, QByteArray("out\nerr\nno newline"));
    QCOMPARE(*watch.end, std::make_pair(3, false));
    QVERIFY(!child.isRunning());
}

void PosixChildProcessTest::argumentsEnvironmentAndFolderAreTheGivenOnes()
{
    FakeEnvironment env;
    QTemporaryDir folder;
    const QString mark = folder.filePath(QStringLiteral("ran"));
    PosixChildProcess child;
    Watch watch(child);
    // An argument that a shell would run is only text for the program.
    const QString dangerous = QStringLiteral("$(touch %1); `touch %1`").arg(mark);
    ChildLaunch launch{QStringLiteral("/bin/sh"),
                       {QStringLiteral("-c"), QStringLiteral("pwd; printf '%s|%s\\n' \"$1\" \"$TEVU_WORDS\""),
                        QStringLiteral("sh"), dangerous},
                       {{QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")},
                        {QStringLiteral("TEVU_WORDS"), QStringLiteral("Ünï 東京 🎬")}},
                       folder.path()};
    child.start(launch);
    QTRY_VERIFY_WITH_TIMEOUT(watch.end.has_value(), 10000);
    QCOMPARE(QString::fromUtf8(watch.output),
             QDir(folder.path()).canonicalPath() + QStringLiteral("\n") + dangerous + QStringLiteral("|Ünï 東京 🎬\n"));
    QVERIFY(!QFileInfo::exists(mark));
}

void PosixChildProcessTest::aMissingProgramFailsToStart()
{
    FakeEnvironment env;
    PosixChildProcess child;
    Watch watch(child);
    child.start({QStringLiteral("/nonexistent/yt-dlp"), {QStringLiteral("--version")}, {}, {}});
    QTRY_VERIFY_WITH_TIMEOUT(watch.failure.has_value(), 10000);
    QVERIFY(!watch.failure->isEmpty());
    QVERIFY(!watch.end);
    QVERIFY(!child.isRunning());
    child.terminate();  // nothing runs: nothing happens
}

void PosixChildProcessTest::terminateEndsTheWholeGroup()
{
    FakeEnvironment env;
    PosixChildProcess child;
    Watch watch(child);
    // The shell starts two programs of its own (as yt-dlp starts ffmpeg) and waits for them.
    child.start(shell(QStringLiteral("sleep 30 & sleep 30 & echo started; wait")));
    QTRY_VERIFY_WITH_TIMEOUT(watch.output.contains("started"), 10000);
    const qint64 group = child.processGroup();
    QVERIFY(group > 0);
    QTRY_COMPARE_WITH_TIMEOUT(livingMembers(group), 3, 10000);
    child.terminate();
    QTRY_VERIFY_WITH_TIMEOUT(watch.end.has_value(), 10000);
    QCOMPARE(*watch.end, std::make_pair(15, true));  // SIGTERM, through a signal
    QTRY_COMPARE_WITH_TIMEOUT(livingMembers(group), 0, 10000);
}

void PosixChildProcessTest::aChildThatHoldsOnIsKilledAfterTheGrace()
{
    FakeEnvironment env;
    PosixChildProcess child;
    Watch watch(child);
    child.start(shell(QStringLiteral("trap '' TERM; echo holding; while :; do sleep 0.05; done")));
    QTRY_VERIFY_WITH_TIMEOUT(watch.output.contains("holding"), 10000);
    const qint64 group = child.processGroup();
    child.terminate();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    QVERIFY(child.isRunning());
    QVERIFY(!watch.end);
    // The grace runs on the app's clock.
    env.clock().advance(ChildProcess::terminateGrace);
    QTRY_VERIFY_WITH_TIMEOUT(watch.end.has_value(), 10000);
    QCOMPARE(*watch.end, std::make_pair(9, true));  // SIGKILL
    QTRY_COMPARE_WITH_TIMEOUT(livingMembers(group), 0, 10000);
}

void PosixChildProcessTest::destroyingTheChildEndsItsGroup()
{
    FakeEnvironment env;
    qint64 group = 0;
    {
        PosixChildProcess child;
        Watch watch(child);
        child.start(shell(QStringLiteral("sleep 30 & echo started; wait")));
        QTRY_VERIFY_WITH_TIMEOUT(watch.output.contains("started"), 10000);
        group = child.processGroup();
        QTRY_COMPARE_WITH_TIMEOUT(livingMembers(group), 2, 10000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(livingMembers(group), 0, 10000);
}

void PosixChildProcessTest::killingEveryChildNowReachesWhatTheyStarted()
{
    FakeEnvironment env;
    // A child in a group of its own that started programs in turn and holds on to SIGTERM, as yt-dlp with
    // ffmpeg may; and a child started without a group of its own, as a screenshot tool is.
    PosixChildProcess child;
    Watch watch(child);
    child.start(shell(QStringLiteral("trap '' TERM; sleep 30 & sleep 30 & echo started; wait")));
    QProcess plain;
    plain.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    QVERIFY(plain.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(watch.output.contains("started"), 10000);
    const qint64 group = child.processGroup();
    QTRY_COMPARE_WITH_TIMEOUT(livingMembers(group), 3, 10000);

    // From another thread, as when the main thread is stuck.
    std::thread([] { killChildProcessesNow(); }).join();
    QTRY_COMPARE_WITH_TIMEOUT(livingMembers(group), 0, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(watch.end.has_value(), 10000);
    QCOMPARE(*watch.end, std::make_pair(9, true));  // SIGKILL
    QTRY_COMPARE_WITH_TIMEOUT(plain.state(), QProcess::NotRunning, 10000);
    QCOMPARE(plain.exitStatus(), QProcess::CrashExit);
    QVERIFY(::kill(::getpid(), 0) == 0);  // and this process is still there
}

TEVU_TEST(PosixChildProcessTest)
#include "PosixChildProcessTest.moc"
