/*
 * Starts the tevu program named by TEVU_BINARY as a separate process and judges it only by its
 * merged output, its exit status and the files it leaves. Each process gets a temporary
 * XDG_CONFIG_HOME: processes sharing a directory share a profile, and those in different
 * directories do not. startTevu launches a process and waitForLine polls its output for an
 * expected line. Each test then sends SIGTERM to the processes still running and waits for them to
 * finish.
 */
#include "support/TestRegistry.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

// The tevu program as a user starts it: it comes up, stays up, and leaves cleanly when asked to.
class AppLifecycleTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs init before every test slot, so the harness requirement applies to all three
    // tests.
    void init() { TEVU_REQUIRE_HARNESS("TEVU_HARNESS", "the desktop harness"); }
    void startsStaysUpAndQuitsOnSigterm();
    void corruptPreferencesAreKeptAside();
    void aSecondStartShowsTheFirstAndLeaves();
};

namespace {
// Removing TEVU_SERVICES keeps the caller's value from reaching the child. A failed QVERIFY here
// returns from this helper only, and the calling test goes on.
void startTevu(QProcess& tevu, const QString& configHome)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    environment.remove(QStringLiteral("TEVU_SERVICES"));
    tevu.setProcessEnvironment(environment);
    tevu.setProcessChannelMode(QProcess::MergedChannels);
    tevu.start(qEnvironmentVariable("TEVU_BINARY"), {});
    QVERIFY(tevu.waitForStarted(10000));
}

// Polls up to 200 times for at most 100 ms each, about 20 s in all. It stops early once the line
// is seen or the process is no longer running. It returns everything read, whether or not the line
// was found, so callers can print it when an assertion fails.
QByteArray waitForLine(QProcess& tevu, const QByteArray& line)
{
    QByteArray output;
    for (int i = 0; i < 200 && !output.contains(line) && tevu.state() == QProcess::Running; ++i) {
        tevu.waitForReadyRead(100);
        output += tevu.readAll();
    }
    return output;
}
}  // namespace

void AppLifecycleTest::startsStaysUpAndQuitsOnSigterm()
{
    QTemporaryDir config;
    QProcess tevu;
    startTevu(tevu, config.path());
    const QByteArray output = waitForLine(tevu, "✅ tevu is running");
    QVERIFY2(output.contains("✅ tevu is running"), output.constData());
    QVERIFY(!tevu.waitForFinished(500));  // still up

    ::kill(pid_t(tevu.processId()), SIGTERM);
    QVERIFY(tevu.waitForFinished(10000));
    QCOMPARE(tevu.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tevu.exitCode(), 0);
    // readAll after the exit picks up the output waitForLine did not read, including the quit
    // line.
    QVERIFY(tevu.readAll().contains("tevu is quitting (signal 15)"));
}

// The preferences file holds bytes that are not a preferences file. tevu must still come up, log
// that it moved the file, and leave exactly one tevu.ini.corrupt-* file behind.
void AppLifecycleTest::corruptPreferencesAreKeptAside()
{
    QTemporaryDir config;
    QDir().mkpath(config.filePath(QStringLiteral("tevu")));
    QFile ini(config.filePath(QStringLiteral("tevu/tevu.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("\x01\x02 not a preferences file \xff");
    ini.close();

    QProcess tevu;
    startTevu(tevu, config.path());
    const QByteArray output = waitForLine(tevu, "✅ tevu is running");
    // Output stops being read once the running line arrives, so this check needs the move message
    // to come no later than that line.
    QVERIFY2(output.contains("could not be read; it was moved to"), output.constData());
    ::kill(pid_t(tevu.processId()), SIGTERM);
    QVERIFY(tevu.waitForFinished(10000));
    const QStringList aside = QDir(config.filePath(QStringLiteral("tevu")))
                                  .entryList({QStringLiteral("tevu.ini.corrupt-*")}, QDir::Files);
    QCOMPARE(aside.size(), 1);
}

// With the same config home, the second process must exit 0 without ever reporting that it runs.
// The first must log that it was asked to show itself.
void AppLifecycleTest::aSecondStartShowsTheFirstAndLeaves()
{
    QTemporaryDir config;
    QProcess first;
    startTevu(first, config.path());
    QByteArray output = waitForLine(first, "✅ tevu is running");
    QVERIFY2(output.contains("✅ tevu is running"), output.constData());

    QProcess second;
    startTevu(second, config.path());
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitCode(), 0);
    const QByteArray secondOutput = second.readAll();
    QVERIFY2(secondOutput.contains("tevu is already running: it was asked to show itself"), secondOutput.constData());
    QVERIFY(!secondOutput.contains("✅ tevu is running"));
    // Appends, so the first process's earlier output stays in the message printed on failure.
    output += waitForLine(first, "asked this one to show itself");
    QVERIFY2(output.contains("Another start of tevu asked this one to show itself"), output.constData());

    // Another profile is another tevu.
    QTemporaryDir otherConfig;
    QProcess other;
    startTevu(other, otherConfig.path());
    const QByteArray otherOutput = waitForLine(other, "✅ tevu is running");
    QVERIFY2(otherOutput.contains("✅ tevu is running"), otherOutput.constData());

    // second has already ended by itself, so only first and other are stopped.
    for (QProcess* tevu : {&first, &other}) {
        ::kill(pid_t(tevu->processId()), SIGTERM);
        QVERIFY(tevu->waitForFinished(10000));
        QCOMPARE(tevu->exitCode(), 0);
    }
}

TEVU_TEST(AppLifecycleTest)
#include "AppLifecycleTest.moc"
