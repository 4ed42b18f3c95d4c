// What the libraries print on their own stays off the terminal unless TEVU_DEBUG asks for it; tevu's own lines
// and Qt's warnings stay.

#include "core/LibraryOutput.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryFile>
#include <QTest>

#include <cstdio>

#include <unistd.h>

using namespace tevu;

namespace {

// TEVU_DEBUG for one test; a null value clears it.
struct DebugVariable : test::EnvironmentVariable {
    explicit DebugVariable(const QByteArray& value) : EnvironmentVariable(libraryOutput::debugVariable, value) {}
};

// What reaches the standard error stream while `write` runs, read back from a file put in its place.
QByteArray standardErrorOf(const std::function<void()>& write)
{
    // QTemporaryFile gives a unique file that is removed when it goes out of scope, so each run
    // starts from an empty capture.
    QTemporaryFile file;
    // If the file cannot be opened, the marker text is returned, so the later QCOMPARE fails and
    // shows why instead of comparing against nothing.
    if (!file.open())
        return "no file";
    // Text already in the stdio buffer is flushed first, so it reaches the real terminal and not
    // the capture file.
    std::fflush(stderr);
    // The duplicate keeps the original standard error open so it can be put back after the swap.
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(file.handle(), STDERR_FILENO);
    // While `write` runs, descriptor 2 is the temporary file, so both stdio output and raw ::write
    // calls land in it.
    write();
    // A second flush moves buffered stdio text from `write` into the file before descriptor 2 is
    // restored.
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    // Writes through descriptor 2 moved the shared file offset to the end, so the file is reopened
    // by name to read from its start.
    QFile written(file.fileName());
    return written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray("unreadable");
}

}  // namespace

// Checks which Qt messages count as noise, how the debug variable is read, and that a library's
// raw writes are muted only when the variable is unset.
class LibraryOutputTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void qtMessages_data();
    void qtMessages();
    void whatTheDebugVariableAsks_data();
    void whatTheDebugVariableAsks();
    void aMutedCallWritesNothingToTheTerminal_data();
    void aMutedCallWritesNothingToTheTerminal();
};

// The message type is stored as an int and cast back in qtMessages. Library chatter at debug, info
// and warning level is expected to be noise, while a QML error and a critical message must pass,
// so filtering has to depend on the text and not only on the level.
void LibraryOutputTest::qtMessages_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("noise");
    QTest::newRow("FFmpeg's hardware probing") << int(QtDebugMsg) << QStringLiteral("    Checking HW context: vaapi") << true;
    QTest::newRow("the web engine's set-up report") << int(QtInfoMsg) << QStringLiteral("\n\nGL Type: disabled\n") << true;
    QTest::newRow("the web engine's sandbox note") << int(QtInfoMsg) << QStringLiteral("Sandboxing disabled by user.") << true;
    QTest::newRow("the web engine's QML types")
        << int(QtWarningMsg)
        << QStringLiteral("QWebEngineLoadingInfo is neither a QObject, nor default- and copy-constructible. You should "
                          "not use it as a QML type.")
        << true;
    QTest::newRow("the web engine compositing in software")
        << int(QtWarningMsg) << QStringLiteral("No suitable graphics backend found\n") << true;
    QTest::newRow("FFmpeg's frames converted on the CPU")
        << int(QtWarningMsg) << QStringLiteral("QRhi* initializeRHI(QRhi*) : No RHI backend. Using CPU conversion.") << true;
    QTest::newRow("a QML error stays")
        << int(QtWarningMsg) << QStringLiteral("qrc:/tevu/Panel.qml:12: TypeError: Cannot read property 'width' of null")
        << false;
    QTest::newRow("a critical message stays") << int(QtCriticalMsg) << QStringLiteral("QSocketNotifier: Invalid socket") << false;
}

void LibraryOutputTest::qtMessages()
{
    QFETCH(int, type);
    QFETCH(QString, message);
    QFETCH(bool, noise);
    QCOMPARE(libraryOutput::isNoise(QtMsgType(type), message), noise);
}

// Only an unset variable, an empty one and "0" turn debug output off; "1" and any other word such
// as "yes" turn it on.
void LibraryOutputTest::whatTheDebugVariableAsks_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("wanted");
    QTest::newRow("unset") << QByteArray() << false;
    QTest::newRow("empty") << QByteArray("") << false;
    QTest::newRow("0") << QByteArray("0") << false;
    QTest::newRow("1") << QByteArray("1") << true;
    QTest::newRow("yes") << QByteArray("yes") << true;
}

void LibraryOutputTest::whatTheDebugVariableAsks()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, wanted);
    DebugVariable variable(value);
    QCOMPARE(libraryOutput::isWanted(), wanted);
}

// Without the variable, only the lines written outside the muted scope remain; with it, the
// library line appears between them in order.
void LibraryOutputTest::aMutedCallWritesNothingToTheTerminal_data()
{
    QTest::addColumn<QByteArray>("debug");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("without TEVU_DEBUG") << QByteArray() << QByteArray("before\nafter\n");
    QTest::newRow("with TEVU_DEBUG=1") << QByteArray("1") << QByteArray("before\n[AVHWDeviceContext] Cannot load libcuda.so.1\nafter\n");
}

void LibraryOutputTest::aMutedCallWritesNothingToTheTerminal()
{
    QFETCH(QByteArray, debug);
    QFETCH(QByteArray, expected);
    DebugVariable variable(debug);
    const QByteArray written = standardErrorOf([] {
        std::fputs("before\n", stderr);
        {
            // The line is written while this object lives, and "after" is written once it is gone,
            // which checks that leaving the scope restores the terminal.
            const libraryOutput::Muted muted;
            // As a library writes: to the descriptor itself, past any buffer.
            const char line[] = "[AVHWDeviceContext] Cannot load libcuda.so.1\n";
            // sizeof counts the terminating NUL, so one is subtracted to write only the visible
            // text and its newline.
            const ssize_t count = ::write(STDERR_FILENO, line, sizeof line - 1);
            // The byte count is not checked here; only what reaches the capture file matters.
            Q_UNUSED(count);
        }
        std::fputs("after\n", stderr);
    });
    QCOMPARE(written, expected);
}

TEVU_TEST(LibraryOutputTest)
#include "LibraryOutputTest.moc"
