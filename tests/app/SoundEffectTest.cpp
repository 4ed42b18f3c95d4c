/*
 * Drives SoundEffect against the FakeEnvironment's sound engine and virtual clock, which init
 * builds fresh for each test and row. preloadAll attaches one player per cue in cueNames order and
 * starts the engine. Each play then either reaches the engine, which records the player id in
 * plays, or is dropped. The tests read the engine's counters and the captured log lines to see
 * which plays, restarts and reports happened. playsFollowTheBusyRule keeps playTimes in step with
 * plays to show when each sound went out.
 */
#include "app/SoundEffect.h"
#include "support/FakeEnvironment.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tevu;
using namespace std::chrono_literals;

// The cue sounds over the fake engine on virtual time. The shipped cues last 130 ms (start),
// 260 ms (stopError) and 240 ms (pasteFinal).
class SoundEffectTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void preloadAttachesEveryCueAndStartsTheEngine();
    void playsFollowTheBusyRule_data();
    void playsFollowTheBusyRule();
    void mutedCuesNeitherSoundNorBecomeBusy();
    void missingCueIsReportedAndSilent();
    void engineThatWillNotStartIsRetriedAtThePlay();
    void configurationChangeReconnectsAndRestarts();

private:
    // "start@0 stopError@130": the plays the engine received, by cue and virtual time.
    QStringList playsSoFar() const;

    std::unique_ptr<test::FakeEnvironment> fake;
    // Borrowed from the fake's platform; valid only until cleanup drops the fake.
    FakeSoundEngine* engine = nullptr;
    // Virtual time of each play the engine received, index for index with engine->plays; only
    // playsFollowTheBusyRule fills it.
    QList<Duration> playTimes;
};

namespace {
// Players are attached in the order of preloadAll, so a cue's player id is its position.
const QStringList cueNames{"start", "stopError", "pasteFinal"};

// Maps a cue name to its effect through its position in cueNames, which relies on allCases listing
// the cues in the same order.
SoundEffect::Value effectNamed(const QString& name)
{
    return SoundEffect::allCases.at(size_t(cueNames.indexOf(name)));
}

QString nameOf(int player)
{
    return cueNames.at(player);
}
}  // namespace

void SoundEffectTest::init()
{
    fake = std::make_unique<test::FakeEnvironment>();
    engine = fake->platform().soundEngine.get();
    playTimes.clear();
}

void SoundEffectTest::cleanup()
{
    fake.reset();
}

// Pairs each recorded player id with the time at the same index; value() yields a zero duration
// where no time was recorded.
QStringList SoundEffectTest::playsSoFar() const
{
    QStringList result;
    for (int i = 0; i < engine->plays.size(); ++i)
        result << QStringLiteral("%1@%2").arg(nameOf(engine->plays.at(i))).arg(playTimes.value(i).count());
    return result;
}

void SoundEffectTest::preloadAttachesEveryCueAndStartsTheEngine()
{
    test::LogCapture logs;
    SoundEffect::preloadAll();
    QCOMPARE(engine->players.size(), 3);
    for (const auto& player : engine->players) {
        QCOMPARE(player.volume, 0.5);
        QCOMPARE(player.buffer.sampleRate, 48000.0);
    }
    // 48000 frames per second times 0.13 s gives the start cue's 6240 frames.
    QCOMPARE(engine->players.at(SoundEffect::start).buffer.frameLength, 6240);  // 0.13 s
    QVERIFY(engine->running);
    QCOMPARE(engine->startAttempts, 1);
    QVERIFY(logs.lines().isEmpty());
}

// A cue that sounded at t cannot sound again before t plus its length. Start at 0 drops start at
// 60 but plays at 130, so the boundary counts as free. Busy time runs from the last play that
// sounded, so stopError at 200 does not push the limit from 260 to 460.
void SoundEffectTest::playsFollowTheBusyRule_data()
{
    QTest::addColumn<QStringList>("requests");  // "cue@ms"
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("two starts within its length sound once")
        << QStringList{"start@0", "start@60"} << QStringList{"start@0"};
    QTest::newRow("a start after its length sounds again")
        << QStringList{"start@0", "start@130"} << QStringList{"start@0", "start@130"};
    QTest::newRow("the busy rule is per cue: paste plays over start")
        << QStringList{"start@0", "pasteFinal@20", "start@40"} << QStringList{"start@0", "pasteFinal@20"};
    QTest::newRow("a dropped play does not extend the busy time")
        << QStringList{"stopError@0", "stopError@200", "stopError@260"}
        << QStringList{"stopError@0", "stopError@260"};
}

void SoundEffectTest::playsFollowTheBusyRule()
{
    QFETCH(QStringList, requests);
    QFETCH(QStringList, expected);
    SoundEffect::preloadAll();
    for (const QString& request : requests) {
        const QStringList parts = request.split(u'@');
        // Request times are absolute; the clock moves forward by the gap between now and that
        // time.
        const Duration at(parts.at(1).toLongLong());
        fake->clock().advance(at - fake->clock().now());
        // A time is recorded only when the engine's play count grew, which keeps playTimes aligned
        // with plays.
        const qsizetype before = engine->plays.size();
        SoundEffect::play(effectNamed(parts.at(0)));
        if (engine->plays.size() > before)
            playTimes << at;
    }
    QCOMPARE(playsSoFar(), expected);
}

void SoundEffectTest::mutedCuesNeitherSoundNorBecomeBusy()
{
    SoundEffect::preloadAll();
    fake->preferences().setBool(SoundEffect::mutedKey, true);
    for (SoundEffect::Value effect : SoundEffect::allCases)
        SoundEffect::play(effect);
    QVERIFY(engine->plays.isEmpty());

    // Unmuted a moment later, the cue plays at once: the muted play left no busy time behind.
    fake->clock().advance(10ms);
    fake->preferences().setBool(SoundEffect::mutedKey, false);
    SoundEffect::play(SoundEffect::start);
    QCOMPARE(engine->plays, QList<int>{SoundEffect::start});
}

void SoundEffectTest::missingCueIsReportedAndSilent()
{
    // Copies two of the three cue files into a new folder, so stopError's file is absent.
    QTemporaryDir folder;
    for (const char* name : {"tevu_start.wav", "tevu_paste_final.wav"})
        QVERIFY(QFile::copy(QStringLiteral(":/sounds/") + QLatin1String(name), folder.filePath(QLatin1String(name))));
    test::LogCapture logs;
    SoundEffect::setResourceFolder(folder.path());
    SoundEffect::preloadAll();
    QCOMPARE(logs.lines(), QStringList{"🔇 missing sound effect: tevu_stop_error.wav"});

    SoundEffect::play(SoundEffect::stopError);
    SoundEffect::play(SoundEffect::start);
    SoundEffect::play(SoundEffect::pasteFinal);
    // No player was attached for the missing cue, and its play reached nothing.
    QCOMPARE(engine->players.size(), 2);
    QCOMPARE(engine->plays.size(), 2);

    // A file that is there but is no audio counts as missing too.
    QFile junk(folder.filePath(QStringLiteral("tevu_stop_error.wav")));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("not audio");
    junk.close();
    logs.clear();
    // Preloading the single cue reads its file again and logs the same message when the content is
    // not audio.
    SoundEffect::preload(SoundEffect::stopError);
    QCOMPARE(logs.lines(), QStringList{"🔇 missing sound effect: tevu_stop_error.wav"});
}

void SoundEffectTest::engineThatWillNotStartIsRetriedAtThePlay()
{
    test::LogCapture logs;
    // Every engine start fails with this text until it is cleared.
    engine->startError = QStringLiteral("Connection refused");
    SoundEffect::preloadAll();
    QCOMPARE(logs.lines(), QStringList{"🔇 sound engine failed to start: Connection refused"});

    SoundEffect::play(SoundEffect::start);
    // The play retried the start: one attempt came from preloadAll and one from this play, and
    // each failure was logged.
    QCOMPARE(engine->startAttempts, 2);
    QCOMPARE(logs.count(QStringLiteral("🔇 sound engine failed to start: Connection refused")), 2);
    QVERIFY(engine->plays.isEmpty());
    // The play was held back rather than sent to a stopped engine.
    QCOMPARE(engine->playsWhileStopped, 0);

    // The server is back: the next play starts the engine and sounds, with no busy time left from before.
    engine->startError.clear();
    SoundEffect::play(SoundEffect::start);
    QCOMPARE(engine->plays, QList<int>{SoundEffect::start});
    QCOMPARE(engine->players.at(SoundEffect::start).connections, 4);  // attached, then three starts
}

void SoundEffectTest::configurationChangeReconnectsAndRestarts()
{
    SoundEffect::preloadAll();
    SoundEffect::play(SoundEffect::start);
    // After the change the engine has been started a second time and each player holds one more
    // connection.
    engine->simulateConfigurationChange();
    QVERIFY(engine->running);
    QCOMPARE(engine->startAttempts, 2);
    for (const auto& player : engine->players)
        QCOMPARE(player.connections, 3);  // attached, preloadAll's start, the change

    // 200 ms is past start's 130 ms length, so this play sounds; the restart left nothing blocking
    // it.
    fake->clock().advance(200ms);
    SoundEffect::play(SoundEffect::start);
    QCOMPARE(engine->plays.size(), 2);
}

TEVU_TEST(SoundEffectTest)
#include "SoundEffectTest.moc"
