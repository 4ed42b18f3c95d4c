#include "SceneItems.h"
#include "app/AppDelegate.h"
#include "onboarding/DictationPageModel.h"
#include "onboarding/MessageStylePageModel.h"
#include "onboarding/OnboardingWindow.h"
#include "onboarding/PermissionsPageModel.h"
#include "selection/BubbleWindow.h"
#include "services/AuthService.h"
#include "services/AuthWindow.h"
#include "services/OpenAIService.h"
#include "support/DesktopEnvironment.h"
#include "support/FakeGroq.h"
#include "support/LogCapture.h"
#include "support/SpokenAudio.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"
#include "support/XTestKeys.h"
#include "voice/VoiceInputService.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

using namespace tevu;
using namespace tevu::test;

namespace {

constexpr int wait = 20000;
const QString spoken = QStringLiteral("Are you free this weekend");
const QString cleaned = QStringLiteral("Are you free this weekend?");

// The item of the page on screen with this object name.
QQuickItem* itemOf(OnboardingWindow& window, const QString& name)
{
    return findItem(window.window()->contentItem(), name);
}

// Whether the page on screen has faded in: laid out and drawn, its items where the user sees them.
bool pageSettled(OnboardingWindow& window)
{
    QQuickItem* loader = findItem(window.window()->contentItem(), QStringLiteral("pageLoader"));
    const auto* page = loader ? loader->property("item").value<QQuickItem*>() : nullptr;
    return page && page->opacity() == 1.0;
}

// A click through XTest at a point of an item (its centre by default), in root coordinates, once the page
// has settled.
bool click(OnboardingWindow& window, QQuickItem* item, std::optional<QPointF> at = std::nullopt)
{
    if (!item || !QTest::qWaitFor([&] { return pageSettled(window); }, wait))
        return false;
    const QPointF local = at.value_or(QPointF(item->width() / 2, item->height() / 2));
    const QPoint root = window.window()->mapToGlobal(item->mapToScene(local).toPoint());
    return pointerWithXTest({QStringLiteral("move:%1,%2").arg(root.x()).arg(root.y()), "wait:30", "down:1", "up:1"});
}

}  // namespace

// A first start of tevu on the harness's desktop with a fresh profile: the onboarding window, walked page
// by page with the pointer and keyboard through XTest, the dictation page filled through the real
// dictation path (the pipe microphone, Groq as a loopback peer), the selection page's real bubble, and the
// hand-over to sign-in; the next start goes to sign-in at once.
class OnboardingDesktopTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        TEVU_REQUIRE_HARNESS("TEVU_HARNESS", "the desktop harness");
        QVERIFY(setDesktopAccessibility(true));
    }
    void cleanup() { setDesktopAccessibility(false); }
    void firstStartWalksEveryPageToSignIn();
};

void OnboardingDesktopTest::firstStartWalksEveryPageToSignIn()
{
    QTemporaryDir folder;
    const QByteArray words = pcmOf(speakToWav(folder.path(), spoken));
    QVERIFY(!words.isEmpty());

    DesktopEnvironment desktop;
    LogCapture logs;
    FakeGroq groq;
    desktop.environment().services.groqBaseURL = groq.baseUrl();
    groq.hears(QStringLiteral(" are you free this weekend"), cleaned);

    auto delegate = std::make_unique<AppDelegate>();
    delegate->didFinishLaunching();
    OpenAIService::shared().cachedGroqKey = groq.apiKey();
    QVERIFY(delegate->onboardingWindow);
    OnboardingWindow& window = *delegate->onboardingWindow;
    OnboardingViewModel& model = window.viewModel();
    QVERIFY(QTest::qWaitForWindowExposed(window.window()));
    QVERIFY(!delegate->authWindow);

    // The intro plays to its end, then the welcome page.
    QTRY_VERIFY_WITH_TIMEOUT(!model.showingIntroVideo(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(itemOf(window, "continueButton"), wait);
    QVERIFY(click(window, itemOf(window, "continueButton")));
    QTRY_COMPARE_WITH_TIMEOUT(model.currentPage(), 1, wait);

    // Permissions: the microphone, accessibility (switched on above) and the screen are granted.
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<PermissionsPageModel*>(model.page())->allPermissionsGranted(), wait);
    QVERIFY(click(window, itemOf(window, "continueButton")));
    QTRY_COMPARE_WITH_TIMEOUT(model.currentPage(), 2, wait);

    // The keyboard test: Right Ctrl lights the key while it is held in the onboarding window.
    QTRY_VERIFY_WITH_TIMEOUT(model.isMonitoring(), wait);
    QTRY_VERIFY_WITH_TIMEOUT(window.window()->isActive(), wait);
    QVERIFY(typeWithXTest({"down:Control_R"}));
    QTRY_VERIFY_WITH_TIMEOUT(model.fnKeyPressed(), wait);
    QVERIFY(typeWithXTest({"up:Control_R"}));
    QTRY_VERIFY_WITH_TIMEOUT(!model.fnKeyPressed(), wait);
    QVERIFY(click(window, itemOf(window, "continueButton")));
    QTRY_COMPARE_WITH_TIMEOUT(model.currentPage(), 3, wait);

    // The message style: Formal.
    QTRY_VERIFY_WITH_TIMEOUT(itemOf(window, "styleCard_formal"), wait);
    QVERIFY(click(window, itemOf(window, "styleCard_formal")));
    QTRY_COMPARE_WITH_TIMEOUT(qobject_cast<MessageStylePageModel*>(model.page())->selectedStyleRaw(), QStringLiteral("formal"), wait);
    QVERIFY(click(window, itemOf(window, "continueButton")));
    QTRY_COMPARE_WITH_TIMEOUT(model.currentPage(), 4, wait);
    QCOMPARE(desktop.preferences().stringValue(QStringLiteral("voiceMode_selectedId")), QStringLiteral("formal"));

    // Dictation: held while speaking, through the hub's real dictation path; the text lands in Messages.
    QTRY_VERIFY_WITH_TIMEOUT(model.isWaitingForFnKey(), wait);
    QVERIFY(typeWithXTest({"down:Control_R"}));
    QTRY_VERIFY_WITH_TIMEOUT(VoiceInputService::shared().isRecording(), wait);
    QVERIFY(delegate->isOnboardingVoiceTest);
    PipeSpeech speech(words, 400);
    QVERIFY(speech.isOpen());
    QTRY_VERIFY_WITH_TIMEOUT(speech.done(), wait);
    QVERIFY(typeWithXTest({"up:Control_R"}));
    auto* dictation = qobject_cast<DictationPageModel*>(model.page());
    QTRY_COMPARE_WITH_TIMEOUT(dictation->text(DictationPageModel::messages), cleaned, wait);
    QVERIFY(dictation->continueEnabled());
    QCOMPARE(groq.transcriptionRequests().size(), 1);
    QVERIFY(logs.contains(QStringLiteral("✅ Onboarding transcription cycle completed; onboarding mode reset")));
    QVERIFY(click(window, itemOf(window, "skipButton")));
    QTRY_COMPARE_WITH_TIMEOUT(model.currentPage(), 5, wait);

    // Text selection: a drag over the sample shows the real bubble beside the window.
    QTRY_VERIFY_WITH_TIMEOUT(itemOf(window, "sampleDocument") && pageSettled(window), wait);
    QQuickItem* document = itemOf(window, "sampleDocument");
    const QPoint from = window.window()->mapToGlobal(document->mapToScene(QPointF(20, 60)).toPoint());
    const QPoint to = window.window()->mapToGlobal(document->mapToScene(QPointF(260, 60)).toPoint());
    QVERIFY(pointerWithXTest({QStringLiteral("move:%1,%2").arg(from.x()).arg(from.y()), "wait:30", "down:1", "wait:30",
                              QStringLiteral("move:%1,%2").arg(to.x()).arg(to.y()), "wait:30", "up:1"}));
    QTRY_VERIFY_WITH_TIMEOUT(model.textSelectionCompleted(), wait);
    QTRY_VERIFY_WITH_TIMEOUT(delegate->bubbleWindow && delegate->bubbleWindow->isVisible(), wait);
    const QRectF bubble = delegate->bubbleWindow->frame();
    const QRectF frame = window.frame();
    QVERIFY2(bubble.left() >= frame.right() - 200 - bubble.width() && bubble.left() <= frame.right() - 200 + 20,
             qPrintable(QStringLiteral("bubble at %1, window right edge %2").arg(bubble.left()).arg(frame.right())));
    QVERIFY(logs.contains(QStringLiteral("Received ShowTevuMenuFromOnboarding notification")));
    QVERIFY(click(window, itemOf(window, "continueButton")));
    QTRY_COMPARE_WITH_TIMEOUT(model.currentPage(), 6, wait);

    // The command bar's clips: Next, Next, Finish, each after its wait.
    for (int clip = 0; clip < 3; ++clip) {
        QTRY_VERIFY_WITH_TIMEOUT(model.spotlightNextEnabled(), wait);
        QVERIFY(click(window, itemOf(window, "nextButton")));
        QTRY_VERIFY_WITH_TIMEOUT(clip == 2 ? model.currentPage() == 7 : model.spotlightVideoTab() == clip + 1, wait);
    }

    // Get Started: the flag, then sign-in.
    QTRY_VERIFY_WITH_TIMEOUT(itemOf(window, "getStartedButton"), wait);
    QVERIFY(click(window, itemOf(window, "getStartedButton")));
    QTRY_VERIFY_WITH_TIMEOUT(delegate->authWindow && delegate->authWindow->isVisible(), wait);
    QVERIFY(desktop.preferences().boolValue(QStringLiteral("tevu_has_completed_onboarding")));
    QVERIFY(!delegate->onboardingWindow);
    QCOMPARE(desktop.preferences().intValue(DictationPageModel::onboardingDictationTabKey), 0);

    // The next start goes to sign-in directly.
    delegate.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    AppDelegate later;
    later.didFinishLaunching();
    QVERIFY(!later.onboardingWindow);
    QVERIFY(later.authWindow);
    QVERIFY(!AuthService::shared().currentUser);
}

TEVU_TEST(OnboardingDesktopTest)
#include "OnboardingDesktopTest.moc"
