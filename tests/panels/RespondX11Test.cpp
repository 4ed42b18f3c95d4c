// Respond end to end on the harness's desktop: the dictation key and Alt pressed through XTest reach the hub
// through the XInput 2 monitors, the window in front is pictured from the X server, a spoken instruction
// reaches the capture engine through PulseAudio, Groq (a loopback peer) transcribes it, the backend (a
// loopback peer) answers the vision request, and the answer lands in the window's field.
#include "app/AppDelegate.h"
#include "cloud/FirebaseAuth.h"
#include "panels/RespondController.h"
#include "platform/Accessibility.h"
#include "platform/Platform.h"
#include "services/AuthService.h"
#include "services/CreditsService.h"
#include "services/OpenAIService.h"
#include "services/ServicesFixture.h"
#include "support/ChatStream.h"
#include "support/DesktopEnvironment.h"
#include "support/FakeBackend.h"
#include "support/FakeGroq.h"
#include "support/LogCapture.h"
#include "support/SpokenAudio.h"
#include "support/TargetApp.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"
#include "support/XTestKeys.h"
#include "voice/VoiceInputService.h"

#include <QImage>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

using namespace tevu;
using namespace tevu::test;

namespace {
constexpr int wait = 20000;
const QString answer = QStringLiteral("Merci, Anna — à demain au café « 東京 ».");
}  // namespace

class RespondX11Test : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        TEVU_REQUIRE_HARNESS("TEVU_HARNESS", "the desktop harness");
        QVERIFY(setDesktopAccessibility(true));
    }
    void cleanup() { setDesktopAccessibility(false); }
    void aSpokenInstructionIsAnsweredInTheWindowInFront();
};

void RespondX11Test::aSpokenInstructionIsAnsweredInTheWindowInFront()
{
    QTemporaryDir folder;
    const QByteArray words = pcmOf(speakToWav(folder.path(), QStringLiteral("Write a polite reply")));
    QVERIFY(!words.isEmpty());

    DesktopEnvironment desktop;
    LogCapture logs;
    FakeGroq groq;
    FakeBackend backend;
    HttpPeer identity;
    ServicesConfig& services = desktop.environment().services;
    services.groqBaseURL = groq.baseUrl();
    services.backendBaseURL = backend.baseUrl();
    services.firebaseAuthBaseURL = identity.baseUrl();
    services.firebaseTokenBaseURL = identity.baseUrl();
    identity.route("POST", "/v1/accounts:signInWithPassword", PeerReply::json(ServicesFixture::signedIn()));
    identity.route("POST", "/v1/token", PeerReply::json(ServicesFixture::refreshedToken()));
    groq.replyToTranscriptions(PeerReply::json(QByteArrayLiteral(
        R"({"text":" write a polite reply","segments":[{"text":" write a polite reply","no_speech_prob":0.01,"avg_logprob":-0.2}]})")));
    backend.streamVision({QStringLiteral("  Merci, Anna — à demain "), QStringLiteral("au café « 東京 ».\n")});

    TargetApp target;
    QVERIFY(target.startTextTarget({QStringLiteral("Dear Anna, ")}));
    QTRY_VERIFY_WITH_TIMEOUT(!target.fieldGeometry().isEmpty(), wait);
    QTRY_COMPARE_WITH_TIMEOUT(activeWindowPid(), target.pid(), wait);
    Accessibility& accessibility = *desktop.platform().accessibility;
    QTRY_VERIFY_WITH_TIMEOUT(accessibility.focusedElement(target.pid(), Duration(350)).value.has_value(), wait);
    const QRect window = windowGeometryOf(target.pid());
    QVERIFY(!window.isEmpty());

    // A later launch with a signed-in user whose ID token the backend takes.
    bool signedIn = false;
    FirebaseAuth::shared().signIn(QStringLiteral("ada@example.com"), QStringLiteral("secret1"),
                                  [&](const auto& user, const auto&) { signedIn = user.has_value(); });
    QTRY_VERIFY_WITH_TIMEOUT(signedIn, wait);
    desktop.preferences().setBool(QStringLiteral("tevu_has_completed_onboarding"), true);
    AuthService::shared().currentUser = AppUser{QStringLiteral("uid-1"), QStringLiteral("ada@example.com"), {}};
    OpenAIService::shared().cachedGroqKey = groq.apiKey();
    AppDelegate delegate;
    delegate.didFinishLaunching();
    CreditsService::shared().setCredits(5.0);
    QTRY_VERIFY_WITH_TIMEOUT(delegate.fnKeyMonitor.has_value(), wait);

    // Alt and Right Ctrl held while the instruction is spoken; Right Ctrl let go first finishes it.
    QVERIFY(typeWithXTest({"down:Alt_L", "down:Control_R"}));
    PipeSpeech speech(words, 400);
    QVERIFY(speech.isOpen());
    QTRY_VERIFY_WITH_TIMEOUT(VoiceInputService::shared().isRecording(), wait);
    QCOMPARE(RespondController::shared().currentState, RespondController::State::recording);
    QTRY_VERIFY_WITH_TIMEOUT(speech.done(), wait);
    QVERIFY(typeWithXTest({"up:Control_R", "up:Alt_L"}));

    QTRY_COMPARE_WITH_TIMEOUT(target.text(), QStringLiteral("Dear Anna, ") + answer, wait);
    QCOMPARE(groq.transcriptionRequests().size(), 1);
    QCOMPARE(backend.visionRequests().size(), 1);
    // The request carried a picture of exactly the window in front.
    const QJsonArray messages =
        backend.visionRequests().first().json().object().value(QStringLiteral("messages")).toArray();
    QCOMPARE(messages.first().toObject().value(QStringLiteral("content")).toString(), RespondController::respondPrompt);
    const QJsonArray content = messages.last().toObject().value(QStringLiteral("content")).toArray();
    QCOMPARE(content[0].toObject().value(QStringLiteral("text")).toString(), QStringLiteral("write a polite reply"));
    const QString url =
        content[1].toObject().value(QStringLiteral("image_url")).toObject().value(QStringLiteral("url")).toString();
    QVERIFY(url.startsWith(QStringLiteral("data:image/png;base64,")));
    QImage picture;
    QVERIFY(picture.loadFromData(QByteArray::fromBase64(url.section(u',', 1).toLatin1()), "PNG"));
    QCOMPARE(picture.size(), window.size());
    QTRY_COMPARE_WITH_TIMEOUT(RespondController::shared().currentState, RespondController::State::idle, wait);
}

TEVU_TEST(RespondX11Test)
#include "RespondX11Test.moc"
