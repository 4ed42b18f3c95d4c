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

#include <QTemporaryDir>
#include <QTest>

using namespace tevu;
using namespace tevu::test;

namespace {

const QString sentence = QStringLiteral("Send the cafe creme recipe to Zoe, then we are done");
// What Whisper and the clean-up make of it: accents, CJK and an emoji, whose lengths differ in code points,
// UTF-16 units and UTF-8 bytes.
const QString heard = QStringLiteral("send the café crème recipe to zoë — fin 日本語 🎉");
const QString cleaned = QStringLiteral("Send the café crème recipe to Zoë — fin 日本語 🎉");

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
    groq.hears(u' ' + heard, cleaned);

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
