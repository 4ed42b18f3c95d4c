/*
 * Records the onboarding clips by driving a running tevu on the harness's X display with XTest
 * keys and pointer moves while ffmpeg captures a region of the screen. Each test builds a
 * DesktopEnvironment, a gradient backdrop and a RunningTevu whose Groq base URL is a FakeGroq's,
 * waits until tevu's key hook exists, starts the recording, plays its input and stops ffmpeg with
 * "q" so the file is finished. With TEVU_CLIPS_ONLY_MISSING set, clips whose files exist are
 * skipped. init needs the desktop harness and a clips folder and turns desktop accessibility on;
 * cleanup turns it off.
 */
#include "app/AppDelegate.h"
#include "selection/BubbleWindow.h"
#include "services/AuthService.h"
#include "services/CreditsService.h"
#include "services/OpenAIService.h"
#include "support/DesktopEnvironment.h"
#include "support/FakeGroq.h"
#include "support/LogCapture.h"
#include "support/SpokenAudio.h"
#include "support/TargetApp.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"
#include "support/XTestKeys.h"
#include "voice/VoiceInputService.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

using namespace tevu;
using namespace tevu::test;

namespace {

// Limit in milliseconds of each QTRY wait below.
constexpr int wait = 20000;

// ffmpeg recording a region of the harness's screen into an H.264 file without sound, until stopped.
class ScreenRecording {
public:
    // Grabs region from the display in DISPLAY at 20 frames a second and scales it to scaled; for
    // example the intro grabs 820x522 at 560,0 and scales it to 880x560. +faststart puts the
    // file's index at its start.
    ScreenRecording(const QString& path, const QRect& region, const QSize& scaled)
    {
        const QString display = qEnvironmentVariable("DISPLAY");
        // ffmpeg's error output reaches the test's output, while its standard input stays writable
        // for stop().
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral("ffmpeg"),
                      {"-hide_banner", "-loglevel", "error", "-y", "-f", "x11grab", "-draw_mouse", "1", "-framerate", "20",
                       "-video_size", QStringLiteral("%1x%2").arg(region.width()).arg(region.height()), "-i",
                       QStringLiteral("%1+%2,%3").arg(display).arg(region.x()).arg(region.y()), "-vf",
                       QStringLiteral("scale=%1:%2:flags=lanczos").arg(scaled.width()).arg(scaled.height()), "-an", "-c:v",
                       "libx264", "-preset", "veryslow", "-crf", "31", "-pix_fmt", "yuv420p", "-movflags", "+faststart", path});
    }
    bool started() { return process.waitForStarted(10000); }
    // Ends the file cleanly ("q" on ffmpeg's input).
    bool stop()
    {
        // "q" makes ffmpeg finish and write the end of the file; 60 s allows the veryslow preset
        // to encode what it still holds. True only for exit code 0 within that time.
        process.write("q");
        process.closeWriteChannel();
        return process.waitForFinished(60000) && process.exitCode() == 0;
    }

private:
    QProcess process;
};

// A desktop picture behind the windows, so that the clips show a desktop rather than black.
std::unique_ptr<QWidget> backdrop()
{
    auto widget = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint);
    widget->setStyleSheet(QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #dfe6f2, stop:1 #b9c6da)"));
    // Covers 1920x1080 from the origin, which holds both recorded regions: x 560 to 1380 and y 0
    // to 522 for the intro, x 410 to 1510 and y 150 to 862 for the command bar.
    widget->setGeometry(0, 0, 1920, 1080);
    widget->show();
    return widget;
}

bool wanted(const QString& path)
{
    // False only when TEVU_CLIPS_ONLY_MISSING is set and the file already exists.
    return !(qEnvironmentVariableIsSet("TEVU_CLIPS_ONLY_MISSING") && QFileInfo::exists(path));
}

// The running tevu of a signed-in user with credit, its keys watched.
struct RunningTevu {
    // Declared before delegate, so it is built before tevu and destroyed after it.
    FakeGroq groq;
    std::unique_ptr<AppDelegate> delegate;

    explicit RunningTevu(DesktopEnvironment& desktop)
    {
        // Set before AppDelegate is created, so tevu is given the FakeGroq's base URL.
        desktop.environment().services.groqBaseURL = groq.baseUrl();
        desktop.preferences().setBool(QStringLiteral("tevu_has_completed_onboarding"), true);
        // A signed-in user is in place before launch.
        AuthService::shared().currentUser = AppUser{QStringLiteral("uid-1"), QStringLiteral("ada@example.com"), {}};
        delegate = std::make_unique<AppDelegate>();
        delegate->didFinishLaunching();
        // Set only after didFinishLaunching.
        OpenAIService::shared().cachedGroqKey = groq.apiKey();
        CreditsService::shared().setCredits(5.0);
    }
};

}  // namespace

// Records the onboarding's clips from tevu itself on the harness's desktop (run by
// src/onboarding/assets/make-clips, which sets TEVU_CLIPS_DIR): the intro shows a dictation with the
// recording pill and then the selection bubble; the command bar's three clips show the bar itself and are
// recorded only once tevu has one.
class OnboardingClipRecorder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        TEVU_REQUIRE_HARNESS("TEVU_HARNESS", "the desktop harness");
        if (qEnvironmentVariableIsEmpty("TEVU_CLIPS_DIR"))
            QSKIP("TEVU_CLIPS_DIR names no folder: src/onboarding/assets/make-clips runs this");
        QVERIFY(setDesktopAccessibility(true));
    }
    void cleanup() { setDesktopAccessibility(false); }
    void intro();
    void commandBar_data();
    void commandBar();
};

void OnboardingClipRecorder::intro()
{
    const QString path = QDir(qEnvironmentVariable("TEVU_CLIPS_DIR")).filePath(QStringLiteral("starto.mov"));
    if (!wanted(path))
        QSKIP("the intro clip exists");
    QTemporaryDir folder;
    const QString sentence = QStringLiteral("Thanks for the report, see you tomorrow");
    // An empty result means the sentence could not be turned into samples.
    const QByteArray words = pcmOf(speakToWav(folder.path(), sentence));
    QVERIFY(!words.isEmpty());

    DesktopEnvironment desktop;
    const auto desk = backdrop();
    RunningTevu tevu(desktop);
    tevu.groq.hears(QStringLiteral(" thanks for the report see you tomorrow"), QStringLiteral("Thanks for the report, see you tomorrow."));
    QTRY_VERIFY_WITH_TIMEOUT(tevu.delegate->fnKeyMonitor.has_value(), wait);

    TargetApp target;
    QVERIFY(target.startTextTarget({QStringLiteral("Hi Sam, ")}));
    QTRY_VERIFY_WITH_TIMEOUT(!target.fieldGeometry().isEmpty(), wait);
    // Keys typed later go to the active window, so it must be the target's.
    QTRY_COMPARE_WITH_TIMEOUT(activeWindowPid(), target.pid(), wait);
    // The window under the pill, in the middle of the picture.
    const QRect placed = windowGeometryOf(target.pid());
    // Moves the target into the recorded region, which starts at x 560.
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {"getactivewindow", "windowmove", "800", "120"}), 0);
    // The moved window may sit a few pixels off 800, so any left edge past 790 counts.
    QTRY_VERIFY_WITH_TIMEOUT(windowGeometryOf(target.pid()).left() > 790, wait);
    // The field is shifted by as much as the window moved: a move from 0,0 to 800,120 shifts it by
    // 800 across and 120 down.
    const QRect field = target.fieldGeometry().translated(windowGeometryOf(target.pid()).topLeft() - placed.topLeft());
    // The pointer rests inside the field, 60 px from its left edge.
    QVERIFY(pointerWithXTest({QStringLiteral("move:%1,%2").arg(field.left() + 60).arg(field.center().y() + 6)}));
    QTest::qWait(1500);  // the glow of the start fades

    ScreenRecording recording(path, QRect(560, 0, 820, 522), QSize(880, 560));
    QVERIFY(recording.started());
    QTest::qWait(800);
    // A dictation: held while speaking, pasted at the cursor.
    QVERIFY(typeWithXTest({"down:Control_R"}));
    QTRY_VERIFY_WITH_TIMEOUT(VoiceInputService::shared().isRecording(), wait);
    PipeSpeech speech(words, 300);
    QTRY_VERIFY_WITH_TIMEOUT(speech.done(), wait);
    QVERIFY(typeWithXTest({"up:Control_R"}));
    // The pasted text ends with "tomorrow.", as FakeGroq was told to answer above.
    QTRY_VERIFY_WITH_TIMEOUT(target.text().endsWith(QStringLiteral("tomorrow.")), wait);
    QTest::qWait(900);
    // A selection (Shift+Home selects the line): the bubble of actions beside the pointer.
    QVERIFY(typeWithXTest({"down:Shift_L", "wait:120", "tap:Home", "wait:120", "up:Shift_L"}));
    // bubbleWindow is checked for null before it is asked whether it is visible.
    QTRY_VERIFY_WITH_TIMEOUT(tevu.delegate->bubbleWindow && tevu.delegate->bubbleWindow->isVisible(), wait);
    QTest::qWait(2200);
    QVERIFY(recording.stop());
    // stop() succeeding is not enough; the file must also hold data.
    QVERIFY(QFileInfo(path).size() > 0);
}

void OnboardingClipRecorder::commandBar_data()
{
    QTest::addColumn<QString>("clip");
    QTest::addColumn<QStringList>("typing");
    // Each entry is an X key name tapped in order: the utilities row types 128*4.5.
    QTest::newRow("web search") << "websearch" << QStringList{"g", "space", "w", "e", "a", "t", "h", "e", "r", "Return"};
    QTest::newRow("snippets") << "snippets" << QStringList{"s", "i", "g", "n"};
    QTest::newRow("utilities") << "utilities" << QStringList{"1", "2", "8", "asterisk", "4", "period", "5"};
}

void OnboardingClipRecorder::commandBar()
{
    QFETCH(QString, clip);
    QFETCH(QStringList, typing);
    const QString path = QDir(qEnvironmentVariable("TEVU_CLIPS_DIR")).filePath(clip + QStringLiteral(".mp4"));
    if (!wanted(path))
        QSKIP("the clip exists");
    DesktopEnvironment desktop;
    LogCapture logs;
    const auto desk = backdrop();
    RunningTevu tevu(desktop);
    // Waits until tevu has set its Control+Space hook.
    QTRY_VERIFY_WITH_TIMEOUT(tevu.delegate->cmdSpaceEventTap, wait);
    QTest::qWait(1500);

    // 1100x712 at 410,150, scaled down to 834x540.
    ScreenRecording recording(path, QRect(410, 150, 1100, 712), QSize(834, 540));
    QVERIFY(recording.started());
    QTest::qWait(600);
    QVERIFY(typeWithXTest({"down:Control_L", "tap:space", "up:Control_L"}));
    QTest::qWait(500);
    for (const QString& key : typing) {
        // 160 ms before each tap and 180 ms after it, so each key takes about a third of a second
        // in the clip.
        QVERIFY(typeWithXTest({QStringLiteral("wait:160"), QStringLiteral("tap:") + key}));
        QTest::qWait(180);
    }
    QTest::qWait(2500);
    // Escape closes the bar before the recording ends.
    QVERIFY(typeWithXTest({"tap:Escape"}));
    QTest::qWait(400);
    QVERIFY(recording.stop());
}

TEVU_TEST(OnboardingClipRecorder)
#include "OnboardingClipRecorder.moc"
