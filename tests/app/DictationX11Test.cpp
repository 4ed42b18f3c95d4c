#include "app/AppDelegate.h"
#include "platform/Accessibility.h"
#include "platform/Platform.h"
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
#include "support/Xclip.h"
#include "voice/VoiceAnalyticsService.h"
#include "voice/VoiceInputService.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>

using namespace tevu;
using namespace tevu::test;

namespace {

const QString sentence = QStringLiteral("Send the cafe creme recipe to Zoe, then we are done");
// What Whisper and the clean-up make of it: accents, CJK and an emoji, whose lengths differ in code points,
// UTF-16 units and UTF-8 bytes.
const QString heard = QStringLiteral("send the café crème recipe to zoë — fin 日本語 🎉");
const QString cleaned = QStringLiteral("Send the café crème recipe to Zoë — fin 日本語 🎉");

// The samples of a 16-bit mono WAV file (its "data" chunk).
QByteArray pcmOf(const QString& wavPath)
{
    QFile file(wavPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray wav = file.readAll();
    const qsizetype data = wav.indexOf("data");
    return data < 0 ? QByteArray() : wav.mid(data + 8);
}

// Speech fed in real time to the harness's pipe microphone (s16le, 16 kHz, mono), 20 ms every 20 ms, with a
// quiet hum under it so that the microphone never sends the digital silence of a dead device; `padMs` of
// hum before and after the words.
class PipeSpeech : public QObject {
public:
    PipeSpeech(QByteArray words, int padMs)
    {
        const QByteArray pad(qsizetype(padMs) * 16 * 2, '\0');
        pcm = pad + words + pad;
        fifo = ::open(qgetenv("TEVU_MIC_FIFO").constData(), O_WRONLY | O_NONBLOCK);
        connect(&timer, &QTimer::timeout, this, [this] { sendChunk(); });
        timer.start(20);
    }
    ~PipeSpeech() override
    {
        if (fifo >= 0)
            ::close(fifo);
    }
    bool isOpen() const { return fifo >= 0; }
    bool done() const { return sent >= pcm.size(); }

private:
    void sendChunk()
    {
        if (done() || fifo < 0) {
            timer.stop();
            return;
        }
        QByteArray chunk = pcm.mid(sent, 320 * 2);
        chunk.resize(320 * 2, '\0');
        auto* samples = reinterpret_cast<qint16*>(chunk.data());
        for (int i = 0; i < 320; ++i, ++frame)
            samples[i] = qint16(std::clamp(int(samples[i]) + int(12 * std::sin(2 * M_PI * 50 * frame / 16000.0)),
                                           -32768, 32767));
        if (::write(fifo, chunk.constData(), size_t(chunk.size())) != chunk.size()) {
            sent = pcm.size();
            return;
        }
        sent += 320 * 2;
    }

    QByteArray pcm;
    QTimer timer;
    int fifo = -1;
    qsizetype sent = 0;
    qint64 frame = 0;
};

}  // namespace

// Dictation end to end on the harness's desktop: the dictation key pressed through XTest reaches the hub
// through the XInput 2 monitors, a spoken sentence reaches the capture engine through PulseAudio, Groq
// (a loopback peer) transcribes and cleans it up, and the text lands in another application's field over
// AT-SPI while the user's clipboard stays theirs.
class DictationX11Test : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        TEVU_REQUIRE_HARNESS("TEVU_HARNESS", "the desktop harness");
        QVERIFY(setDesktopAccessibility(true));
    }
    void cleanup() { setDesktopAccessibility(false); }
    void theDictationKeyTypesTheSentenceIntoAnotherApplication_data();
    void theDictationKeyTypesTheSentenceIntoAnotherApplication();
};

void DictationX11Test::theDictationKeyTypesTheSentenceIntoAnotherApplication_data()
{
    using Toolkit = TargetApp::Toolkit;
    QTest::addColumn<bool>("handsFree");
    QTest::addColumn<bool>("terminal");
    QTest::addColumn<Toolkit>("toolkit");
    QTest::newRow("held while speaking, into a Qt field") << false << false << Toolkit::qt;
    QTest::newRow("tapped, then pressed again after speaking, into a Qt field") << true << false << Toolkit::qt;
    QTest::newRow("held, into a GTK entry") << false << false << Toolkit::gtkEntry;
    QTest::newRow("held, into a GTK text view") << false << false << Toolkit::gtkTextView;
    QTest::newRow("held, into xterm (no accessibility: the paste)") << false << true << Toolkit::qt;
}

void DictationX11Test::theDictationKeyTypesTheSentenceIntoAnotherApplication()
{
    QFETCH(bool, handsFree);
    QFETCH(bool, terminal);
    QFETCH(TargetApp::Toolkit, toolkit);
    QTemporaryDir folder;
    const QByteArray words = pcmOf(speakToWav(folder.path(), sentence));
    QVERIFY(!words.isEmpty());

    DesktopEnvironment desktop;
    LogCapture logs;
    FakeGroq groq;
    desktop.environment().services.groqBaseURL = groq.baseUrl();
    groq.replyToTranscriptions(PeerReply::json(QStringLiteral(R"({"text":" %1","segments":[
        {"text":" %1","no_speech_prob":0.01,"avg_logprob":-0.2}]})").arg(heard).toUtf8()));
    groq.answerCompletion(cleaned);

    TargetApp target;
    const QString keys = folder.filePath(QStringLiteral("keys"));
    if (terminal) {
        QVERIFY(target.startXterm(QStringLiteral("$ "), keys));
        QTRY_VERIFY_WITH_TIMEOUT(target.xtermReady(), 10000);
    } else {
        TargetApp::Options options{QStringLiteral("Dear Anna, ")};
        options.toolkit = toolkit;
        QVERIFY(target.startTextTarget(options));
        QTRY_VERIFY_WITH_TIMEOUT(!target.fieldGeometry().isEmpty(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(activeWindowPid(), target.pid(), 10000);
        Accessibility& accessibility = *desktop.platform().accessibility;
        QTRY_VERIFY_WITH_TIMEOUT(accessibility.focusedElement(target.pid(), Duration(350)).value.has_value(), 10000);
    }
    Xclip clipboard;
    QVERIFY(clipboard.take(QStringLiteral("clipboard"), "the user's own words"));

    // A later launch: onboarding done, a saved user.
    desktop.preferences().setBool(QStringLiteral("tevu_has_completed_onboarding"), true);
    AuthService::shared().currentUser = AppUser{QStringLiteral("uid-1"), QStringLiteral("ada@example.com"), {}};
    OpenAIService::shared().cachedGroqKey = groq.apiKey();
    const qint64 wordsBefore = desktop.preferences().intValue(VoiceAnalyticsService::shared().totalWordsKey);
    AppDelegate delegate;
    delegate.didFinishLaunching();
    CreditsService::shared().setCredits(5.0);
    QTRY_VERIFY_WITH_TIMEOUT(delegate.fnKeyMonitor.has_value(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(delegate.cmdSpaceEventTap, 10000);

    // The user holds Right Ctrl while saying the sentence, then lets go; or taps it, speaks, and presses it
    // again.
    QVERIFY(typeWithXTest(handsFree ? QStringList{"tap:Control_R"} : QStringList{"down:Control_R"}));
    PipeSpeech speech(words, 400);
    QVERIFY(speech.isOpen());
    QTRY_VERIFY_WITH_TIMEOUT(VoiceInputService::shared().isRecording(), 10000);
    QCOMPARE(delegate.isContinuousRecording, handsFree);
    QTRY_VERIFY_WITH_TIMEOUT(speech.done(), 20000);
    QVERIFY(VoiceInputService::shared().hadSpeech());
    QVERIFY(VoiceInputService::shared().isRecording());
    QVERIFY(typeWithXTest(handsFree ? QStringList{"tap:Control_R"} : QStringList{"up:Control_R"}));

    if (terminal) {
        const auto received = [&] {
            QFile file(keys);
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(received(), cleaned, 20000);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(target.text(), QStringLiteral("Dear Anna, ") + cleaned, 20000);
    }
    QCOMPARE(groq.transcriptionRequests().size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(Xclip::read(QStringLiteral("clipboard")), QByteArray("the user's own words"), 10000);
    QCOMPARE(desktop.preferences().intValue(VoiceAnalyticsService::shared().totalWordsKey), wordsBefore + 11);
    // Whole, and once.
    if (!terminal)
        QCOMPARE(target.text(), QStringLiteral("Dear Anna, ") + cleaned);
}

TEVU_TEST(DictationX11Test)
#include "DictationX11Test.moc"
