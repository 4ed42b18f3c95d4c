#include "ProcessGroups.h"
#include "core/UnixSignalWatcher.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace tevu;
using namespace tevu::test;

// A program whose main thread gets stuck quitting, or is stuck before the signal comes and never gets to
// it, still ends within the deadline, and what it started and its private temporary files go with it.
class QuitDeadlineTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aStuckMainThreadStillEndsAndLeavesNothing_data();
    void aStuckMainThreadStillEndsAndLeavesNothing();
};

void QuitDeadlineTest::aStuckMainThreadStillEndsAndLeavesNothing_data()
{
    QTest::addColumn<QStringList>("arguments");  // after the temporary folder base
    QTest::newRow("stuck once it takes the signal") << QStringList();
    QTest::newRow("stuck before the signal comes, never taking it") << QStringList{QStringLiteral("before")};
}

void QuitDeadlineTest::aStuckMainThreadStillEndsAndLeavesNothing()
{
    QFETCH(QStringList, arguments);
    QTemporaryDir base;
    QProcess subject;
    subject.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    subject.start(QStringLiteral(TEVU_STUCK_QUIT_SUBJECT), QStringList{base.path()} + arguments);
    QVERIFY(subject.waitForStarted(10000));
    QByteArray output;
    QTRY_VERIFY_WITH_TIMEOUT((output += subject.readAllStandardOutput()).contains('\n'), 20000);
    const QList<QByteArray> ready = output.trimmed().split(' ');
    QCOMPARE(ready.size(), 3);
    QCOMPARE(ready.at(0), QByteArray("ready"));
    const QString temp = QString::fromLocal8Bit(ready.at(1));
    const qint64 group = ready.at(2).toLongLong();
    QVERIFY(QFileInfo::exists(temp + QStringLiteral("/recording.wav")));
    QTRY_COMPARE_WITH_TIMEOUT(livingMembers(group), 2, 10000);

    QElapsedTimer sinceSignal;
    sinceSignal.start();
    ::kill(pid_t(subject.processId()), SIGTERM);
    // 1.8 s after the signal, or after the main thread took it; the bound leaves room for a loaded machine.
    QVERIFY(subject.waitForFinished(20000));
    qInfo("SIGTERM to the end of a process with a stuck main thread: %lld ms", sinceSignal.elapsed());
    QCOMPARE(subject.exitStatus(), QProcess::NormalExit);
    QCOMPARE(subject.exitCode(), 1);
    QVERIFY(subject.readAllStandardOutput().contains(UnixSignalWatcher::deadlineLine));
    QTRY_COMPARE_WITH_TIMEOUT(livingMembers(group), 0, 10000);
    QVERIFY(!QFileInfo::exists(temp));
}

TEVU_TEST(QuitDeadlineTest)
#include "QuitDeadlineTest.moc"
