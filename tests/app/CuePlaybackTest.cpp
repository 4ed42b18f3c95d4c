#include "app/SoundEffect.h"
#include "platform/Platform.h"
#include "platform/linux/PulseSoundEngine.h"
#include "support/FakeEnvironment.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace tevu;
using namespace std::chrono_literals;

namespace {

QByteArray pactlOutput(const QString& server, const QStringList& arguments)
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), QStringList{"-s", server} + arguments);
    pactl.waitForFinished(10000);
    return pactl.readAllStandardOutput();
}

// A PulseAudio server of the test's own, with a null sink, that the test can stop and start again.
class SoundServer {
public:
    QString address() const { return QStringLiteral("unix:") + socket(); }
    QString socket() const { return dir.filePath(QStringLiteral("native")); }

    void start()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
        environment.insert(QStringLiteral("HOME"), dir.path());
        // The harness's own server holds the session bus name; this one stays off the bus (and X11).
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        environment.remove(QStringLiteral("DISPLAY"));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral("pulseaudio"),
                      {"--daemonize=no", "--exit-idle-time=-1", "-n", "--use-pid-file=no", "--log-level=error",
                       "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket(),
                       "--load=module-null-sink sink_name=cue_sink"});
    }

    void stop()
    {
        process.terminate();
        process.waitForFinished(10000);
    }

    ~SoundServer() { stop(); }

private:
    QTemporaryDir dir;
    QProcess process;
};

// pactl subscribe: counts the streams the server creates for played samples, in order.
class StreamWatcher {
public:
    explicit StreamWatcher(const QString& server) : server(server)
    {
        QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] {
            output += process.readAllStandardOutput();
        });
        process.start(QStringLiteral("pactl"), {"-s", server, "subscribe"});
        process.waitForStarted(5000);
    }
    ~StreamWatcher()
    {
        process.kill();
        process.waitForFinished(5000);
    }

    int newStreams() const { return int(output.count("Event 'new' on sink-input")); }
    // Loads a module and answers whether the subscription has reported any module of ours yet: the
    // subscription starts a moment after the process does.
    bool subscribed()
    {
        for (const QString& module : modules) {
            if (seen(module))
                return true;
        }
        modules << pactl({"load-module", "module-null-sink", "sink_name=probe" + QString::number(modules.size())});
        return false;
    }
    // A mark that the server reports after everything asked of it before.
    QString mark() { return pactl({"load-module", "module-null-sink", "sink_name=mark"}); }
    bool seen(const QString& module) const
    {
        return !module.isEmpty() && output.contains("Event 'new' on module #" + module.toUtf8() + '\n');
    }

private:
    // The module's index, as pactl prints it.
    QString pactl(const QStringList& arguments) { return QString::fromUtf8(pactlOutput(server, arguments)).trimmed(); }

    QString server;
    QProcess process;
    QByteArray output;
    QStringList modules;
};

// parec on the null sink's monitor: the loudest sample that reached the sink.
class SinkListener {
public:
    explicit SinkListener(const QString& server)
    {
        QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] {
            pending += process.readAllStandardOutput();
            receiving = true;
            const qsizetype usable = pending.size() & ~qsizetype(1);
            for (qsizetype i = 0; i < usable; i += 2)
                peak = qMax(peak, qAbs(int(qFromLittleEndian<qint16>(pending.constData() + i))));
            pending.remove(0, usable);
        });
        process.start(QStringLiteral("parec"), {"-s", server, "-d", "cue_sink.monitor", "--raw", "--format=s16le",
                                                "--rate=16000", "--channels=1", "--latency-msec=20"});
        process.waitForStarted(5000);
    }
    ~SinkListener()
    {
        process.kill();
        process.waitForFinished(5000);
    }

    int peak = 0;
    bool receiving = false;

private:
    QProcess process;
    QByteArray pending;
};

}  // namespace

// The cue sounds through the real PulseAudio engine, on a server of the test's own.
class CuePlaybackTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void cuesReachTheSinkOncePerBusyPeriodAndNeverMuted();
    void aRestartedServerIsReconnectedAtTheNextCue();

private:
    void useRealEngine();

    std::unique_ptr<SoundServer> server;
    std::unique_ptr<test::FakeEnvironment> fake;
    QByteArray previousServer;
};

void CuePlaybackTest::init()
{
    TEVU_REQUIRE_HARNESS("TEVU_HARNESS", "the desktop harness");
    server = std::make_unique<SoundServer>();
    server->start();
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(server->socket()), 20000);
    previousServer = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", server->address().toUtf8());
    fake = std::make_unique<test::FakeEnvironment>();
    fake->environment().platform->soundEngine = std::make_shared<PulseSoundEngine>();
}

void CuePlaybackTest::cleanup()
{
    fake.reset();
    server.reset();
    qputenv("PULSE_SERVER", previousServer);
}

void CuePlaybackTest::cuesReachTheSinkOncePerBusyPeriodAndNeverMuted()
{
    test::LogCapture logs;
    SoundEffect::preloadAll();
    QVERIFY(fake->environment().platform->soundEngine->isRunning());
    QCOMPARE(logs.lines(), QStringList());

    StreamWatcher streams(server->address());
    QTRY_VERIFY_WITH_TIMEOUT(streams.subscribed(), 10000);
    SinkListener sink(server->address());
    QTRY_VERIFY_WITH_TIMEOUT(sink.receiving, 10000);

    SoundEffect::play(SoundEffect::start);
    SoundEffect::play(SoundEffect::start);       // within its length: dropped
    SoundEffect::play(SoundEffect::pasteFinal);  // another cue sounds over it
    QTRY_VERIFY_WITH_TIMEOUT(sink.peak > 2000, 10000);

    fake->preferences().setBool(SoundEffect::mutedKey, true);
    SoundEffect::play(SoundEffect::stopError);
    fake->preferences().setBool(SoundEffect::mutedKey, false);
    fake->clock().advance(1s);
    SoundEffect::play(SoundEffect::stopError);
    SoundEffect::play(SoundEffect::start);

    // The server reports in order: once the mark is seen, every stream asked for before it has been.
    const QString mark = streams.mark();
    QTRY_VERIFY_WITH_TIMEOUT(streams.seen(mark), 10000);
    QCOMPARE(streams.newStreams(), 4);

    // The cache belongs to the server: leaving, the engine takes its three samples out of it.
    QCOMPARE(pactlOutput(server->address(), {"list", "short", "samples"}).count("tevu-"), 3);
    fake.reset();
    QCOMPARE(pactlOutput(server->address(), {"list", "short", "samples"}), QByteArray());
}

void CuePlaybackTest::aRestartedServerIsReconnectedAtTheNextCue()
{
    test::LogCapture logs;
    SoundEffect::preloadAll();
    {
        StreamWatcher streams(server->address());
        QTRY_VERIFY_WITH_TIMEOUT(streams.subscribed(), 10000);
        SoundEffect::play(SoundEffect::start);
        QTRY_COMPARE_WITH_TIMEOUT(streams.newStreams(), 1, 10000);
    }

    // The server goes away: the engine notices, tries to come back at once and says it cannot.
    server->stop();
    QTRY_VERIFY_WITH_TIMEOUT(!logs.lines().filter(QStringLiteral("🔇 sound engine failed to start: ")).isEmpty(), 10000);
    QVERIFY(!fake->environment().platform->soundEngine->isRunning());

    server->start();
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(server->socket()), 20000);
    StreamWatcher streams(server->address());
    QTRY_VERIFY_WITH_TIMEOUT(streams.subscribed(), 10000);
    SinkListener sink(server->address());
    QTRY_VERIFY_WITH_TIMEOUT(sink.receiving, 10000);

    fake->clock().advance(1s);
    SoundEffect::play(SoundEffect::start);
    QTRY_VERIFY_WITH_TIMEOUT(sink.peak > 2000, 10000);
    QCOMPARE(streams.newStreams(), 1);
}

TEVU_TEST(CuePlaybackTest)
#include "CuePlaybackTest.moc"
