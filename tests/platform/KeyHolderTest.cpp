/*
 * Checks KeyHolder::runs on lines in the form of /proc/<pid>/stat: the states S, R and D count as
 * running, while T, t and Z do not, and empty or truncated input counts as not running.
 */
#include "platform/linux/KeyHolder.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <string>

using namespace tevu;

// The key holder reads tevu's state from /proc/<pid>/stat to know whether tevu can take the keys.
class KeyHolderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void whetherTheProcessRuns_data();
    void whetherTheProcessRuns();
};

void KeyHolderTest::whetherTheProcessRuns_data()
{
    QTest::addColumn<QByteArray>("stat");
    QTest::addColumn<bool>("runs");

    QTest::newRow("sleeping in its event loop") << QByteArray("4242 (tevu) S 4000 4242 4000 34816 4242 4194560") << true;
    QTest::newRow("on a processor") << QByteArray("4242 (tevu) R 4000 4242") << true;
    QTest::newRow("waiting for the disk") << QByteArray("4242 (tevu) D 4000 4242") << true;
    QTest::newRow("stopped by Ctrl+Z or SIGSTOP") << QByteArray("4242 (tevu) T 4000 4242") << false;
    QTest::newRow("stopped by a debugger") << QByteArray("4242 (tevu) t 4000 4242") << false;
    QTest::newRow("ended") << QByteArray("4242 (tevu) Z 4000 4242") << false;
    // The name is the program's, whatever it holds: the state comes after its last parenthesis.
    QTest::newRow("a name with a stop in it, running") << QByteArray("4242 (a) T (b) S 4000 4242") << true;
    // The name holds a blank and nested parentheses; the state is read after the last closing one,
    // here T.
    QTest::newRow("a name with a blank and parentheses, stopped") << QByteArray("4242 (x (1) y) T 4000") << false;
    QTest::newRow("nothing read") << QByteArray() << false;
    // The line ends after the name, with no state letter, so it counts as not running.
    QTest::newRow("cut after the name") << QByteArray("4242 (tevu)") << false;
}

void KeyHolderTest::whetherTheProcessRuns()
{
    QFETCH(QByteArray, stat);
    QFETCH(bool, runs);
    // The view spans exactly size() bytes of the array.
    QCOMPARE(KeyHolder::runs(std::string_view(stat.constData(), size_t(stat.size()))), runs);
}

TEVU_TEST(KeyHolderTest)
#include "KeyHolderTest.moc"
