#include "core/Environment.h"
#include "platform/Platform.h"
#include "support/DesktopEnvironment.h"
#include "support/TargetApp.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"
#include "support/XTestKeys.h"
#include "voice/VoiceInputService.h"
#include "voice_ui/VoiceInputWindow.h"
#include "voice_ui/NotchManager.h"
#include "voice_ui/NotchOverlayWindow.h"

#include <QFile>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>

using namespace tevu;
using namespace tevu::test;

namespace {

// The keys that type a lowercase word and spaces.
QStringList keysFor(const QString& text)
{
    QStringList keys;
    for (QChar c : text)
        keys << (c == u' ' ? QStringLiteral("tap:space") : QStringLiteral("tap:") + c);
    return keys;
}

// What the screen shows at rect (Qt coordinates): the X server's own pixels, our panel among them.
QImage onScreen(const QRect& rect)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height()).toImage();
}

// A tone fed in real time to the harness's pipe microphone (s16le, 16 kHz, mono), 20 ms every 20 ms.
class Tone : public QObject {
public:
    Tone(double seconds, double dbfs) : remaining(int(seconds * 50))
    {
        fifo = ::open(qgetenv("TEVU_MIC_FIFO").constData(), O_WRONLY | O_NONBLOCK);
        const double amplitude = std::sqrt(2.0) * std::pow(10.0, dbfs / 20.0) * 32767;
        connect(&timer, &QTimer::timeout, this, [this, amplitude] {
            if (remaining-- <= 0 || fifo < 0) {
                timer.stop();
                return;
            }
            QByteArray chunk(320 * 2, Qt::Uninitialized);
            auto* samples = reinterpret_cast<qint16*>(chunk.data());
            for (int i = 0; i < 320; ++i, ++frame)
                samples[i] = qint16(amplitude * std::sin(2 * M_PI * 440 * frame / 16000.0));
            if (::write(fifo, chunk.constData(), size_t(chunk.size())) != chunk.size())
                remaining = 0;
        });
        timer.start(20);
    }
    ~Tone() override
    {
        if (fifo >= 0)
            ::close(fifo);
    }
    bool isOpen() const { return fifo >= 0; }

private:
    QTimer timer;
    int fifo = -1;
    int remaining;
    qint64 frame = 0;
};

}  // namespace

// The recording pill on a real X server beside another application: where it appears, that it never
// takes the keyboard, how it follows the capture engine and the pointer.
// The pill and the notch panel as the application delegate sets them up at start, following the engine.
class VoiceIndicators {
public:
    explicit VoiceIndicators(VoiceInputService& engine) : engine(engine)
    {
        NotchManager& notch = NotchManager::shared();
        overlay = std::make_unique<NotchOverlayWindow>(notch);
        notch.notchPanel = overlay.get();
        notch.bind(engine.audioMeter());
        recordingPill = std::make_unique<VoiceInputWindow>();
        recordingPill->audioMeter = &engine.audioMeter();
        VoiceInputWindow* shown = recordingPill.get();
        engine.onCaptureReady = [shown] { shown->markCaptureReady(); };
    }
    ~VoiceIndicators()
    {
        engine.onCaptureReady = nullptr;
        NotchManager::shared().notchPanel = nullptr;
    }

    VoiceInputWindow& pill() { return *recordingPill; }

private:
    VoiceInputService& engine;
    std::unique_ptr<NotchOverlayWindow> overlay;
    std::unique_ptr<VoiceInputWindow> recordingPill;
};

class RecordingPillX11Test : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void sitsOnTheChosenEdge_data();
    void sitsOnTheChosenEdge();
    void neverTakesTheKeyboard();
    void followsTheCaptureEngine();
    void hoverHintFollowsThePointer();

private:
    // Starts the text target and waits until it has the keyboard.
    void startTarget();
    QRect panelGeometry() const { return voice->pill().panel()->geometry(); }

    std::unique_ptr<DesktopEnvironment> desktop;
    std::unique_ptr<TargetApp> target;
    std::unique_ptr<VoiceIndicators> voice;
};

void RecordingPillX11Test::init()
{
    TEVU_REQUIRE_HARNESS("TEVU_HARNESS", "the desktop harness");
    desktop = std::make_unique<DesktopEnvironment>();
    target = std::make_unique<TargetApp>();
    pointerWithXTest({"move:5,600"});
}

void RecordingPillX11Test::cleanup()
{
    voice.reset();
    target.reset();
    desktop.reset();
}

void RecordingPillX11Test::startTarget()
{
    QVERIFY(target->startTextTarget({QString(), false}));
    QTRY_VERIFY_WITH_TIMEOUT(!target->fieldGeometry().isEmpty(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(activeWindowPid(), target->pid(), 10000);
}

void RecordingPillX11Test::sitsOnTheChosenEdge_data()
{
    QTest::addColumn<QString>("position");
    QTest::addColumn<QRect>("idle");
    QTest::addColumn<QRect>("recording");

    // The harness's screen is 1920 × 1080 without panels.
    QTest::newRow("top") << "top_center" << QRect(936, 44, 48, 6) << QRect(910, 44, 100, 34);
    QTest::newRow("bottom") << "bottom_center" << QRect(936, 1054, 48, 6) << QRect(910, 1026, 100, 34);
}

void RecordingPillX11Test::sitsOnTheChosenEdge()
{
    QFETCH(QString, position);
    QFETCH(QRect, idle);
    QFETCH(QRect, recording);

    desktop->preferences().setString(VoiceInputWindow::pillPositionKey, position);
    voice = std::make_unique<VoiceIndicators>(VoiceInputService::shared());
    QQuickWindow* panel = voice->pill().panel();
    QVERIFY(panel);
    QTRY_VERIFY_WITH_TIMEOUT(panel->isExposed(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(panelGeometry(), idle, 10000);
    // The capsule is drawn there: a dark strip, whatever the desktop behind it shows.
    QTRY_VERIFY_WITH_TIMEOUT(onScreen(idle).pixelColor(24, 3).lightness() < 40, 10000);

    voice->pill().showRecording(true);
    QTRY_COMPARE_WITH_TIMEOUT(panelGeometry(), recording, 10000);

    // Moving the setting moves the pill at once.
    VoiceInputWindow::setPillPosition(position == "top_center" ? PillPosition::bottomCenter : PillPosition::topCenter);
    QTRY_VERIFY_WITH_TIMEOUT(panelGeometry().y() != recording.y(), 10000);
}

void RecordingPillX11Test::neverTakesTheKeyboard()
{
    startTarget();
    voice = std::make_unique<VoiceIndicators>(VoiceInputService::shared());
    VoiceInputWindow& pill = voice->pill();
    QTRY_VERIFY_WITH_TIMEOUT(pill.panel()->isExposed(), 10000);

    // The user types on while the pill changes under their eyes.
    QString expected;
    const QList<std::pair<QString, std::function<void()>>> steps{
        {"one ", [&] { pill.showRecording(true); }},
        {"two ", [&] { pill.showStandbyMode(); }},
        {"three ", [&] { pill.showError(QStringLiteral("Something went wrong")); }},
        {"four ", [&] { pill.showDeviceChange(QStringLiteral("USB Microphone")); }},
        {"five", [&] { pill.showDormant(); }},
    };
    for (const auto& [word, change] : steps) {
        change();
        QVERIFY(typeWithXTest(keysFor(word)));
        expected += word;
        QTRY_COMPARE_WITH_TIMEOUT(target->text(), expected, 10000);
        QCOMPARE(activeWindowPid(), target->pid());
    }

    // A click on the pill's close button dismisses the error; the keyboard stays with the target.
    pill.showError(QStringLiteral("Something went wrong"));
    QTRY_COMPARE_WITH_TIMEOUT(panelGeometry().size(), QSize(340, 50), 10000);
    const QPoint close = panelGeometry().topLeft() + QPoint(304 + 10, 50 - 15 - 10);
    QVERIFY(pointerWithXTest({QStringLiteral("move:%1,%2").arg(close.x()).arg(close.y()), "down:1", "up:1"}));
    QTRY_COMPARE_WITH_TIMEOUT(int(pill.recordingState()), int(RecordingState::dormant), 10000);
    QVERIFY(typeWithXTest(keysFor(" six")));
    QTRY_COMPARE_WITH_TIMEOUT(target->text(), expected + " six", 10000);
    QCOMPARE(activeWindowPid(), target->pid());
    QVERIFY(!pill.panel()->isActive());
}

void RecordingPillX11Test::followsTheCaptureEngine()
{
    VoiceInputService& engine = VoiceInputService::shared();
    voice = std::make_unique<VoiceIndicators>(engine);
    VoiceInputWindow& pill = voice->pill();
    QTRY_VERIFY_WITH_TIMEOUT(pill.panel()->isExposed(), 10000);

    // A take starts on the harness's pipe microphone, which sends nothing yet: the microphone warms up.
    QVERIFY(!engine.startRecording());
    pill.showRecording(true);
    QTRY_COMPARE_WITH_TIMEOUT(int(pill.recordingState()), int(RecordingState::recording), 10000);
    QVERIFY(pill.isWarmingUp());

    // Sound arrives: the first buffer ends the warm-up, voice turns the bars white, and they rise.
    Tone tone(3.0, -8);
    QVERIFY(tone.isOpen());
    QTRY_VERIFY_WITH_TIMEOUT(!pill.isWarmingUp(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(engine.mainHasVoice(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(pill.barFrame(2).height() > 16, 10000);
    QVERIFY(pill.barColour(2).lightness() > 200);

    // On the screen: a lit bar in the middle slot of the dark pill.
    const QRect geometry = panelGeometry();
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const QImage shown = onScreen(geometry);
            return shown.pixelColor(38 + 22 + 4, 17).lightness() > 180 && shown.pixelColor(5, 17).lightness() < 40;
        }(),
        10000);

    engine.stopRecording();
    pill.showDormant();
    QTRY_COMPARE_WITH_TIMEOUT(panelGeometry().size(), QSize(48, 6), 10000);
}

void RecordingPillX11Test::hoverHintFollowsThePointer()
{
    startTarget();
    voice = std::make_unique<VoiceIndicators>(VoiceInputService::shared());
    VoiceInputWindow& pill = voice->pill();
    int clicks = 0;
    pill.onHoverClick = [&clicks] { ++clicks; };
    // The hint names the dictation key; the capsule grows around it, centred under the screen's top edge.
    const int hintWidth = int(pill.hintWidth());
    const QRect hintFrame(960 - hintWidth / 2, 44, hintWidth, 38);
    QTRY_VERIFY_WITH_TIMEOUT(pill.panel()->isExposed(), 10000);
    // The capsule starts tracking the pointer a moment after its idle layout.
    QTRY_VERIFY_WITH_TIMEOUT(pill.isTrackingPointer(), 10000);

    QVERIFY(pointerWithXTest({"move:960,47"}));
    QTRY_VERIFY_WITH_TIMEOUT(pill.isExpanded(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(panelGeometry(), hintFrame, 10000);

    // A click asks for hands-free recording and leaves the keyboard where it was.
    QVERIFY(pointerWithXTest({"move:960,60", "down:1", "up:1"}));
    QTRY_COMPARE_WITH_TIMEOUT(clicks, 1, 10000);
    QVERIFY(!pill.isExpanded());
    QVERIFY(typeWithXTest(keysFor("typed")));
    QTRY_COMPARE_WITH_TIMEOUT(target->text(), QStringLiteral("typed"), 10000);

    // Onto it again and away: it folds back 0.8 s later.
    QVERIFY(pointerWithXTest({"move:5,600", "move:960,47"}));
    QTRY_VERIFY_WITH_TIMEOUT(pill.isExpanded(), 10000);
    // Open on the screen first: until the window has grown, its old frame is the folded one.
    QTRY_COMPARE_WITH_TIMEOUT(panelGeometry(), hintFrame, 10000);
    QVERIFY(pointerWithXTest({"move:400,600"}));
    QTRY_VERIFY_WITH_TIMEOUT(!pill.isExpanded(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(panelGeometry(), QRect(936, 44, 48, 6), 10000);
}

TEVU_TEST(RecordingPillX11Test)
#include "RecordingPillX11Test.moc"
