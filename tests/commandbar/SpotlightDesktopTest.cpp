/*
 * Drives the command bar on the harness's real desktop through synthetic X input and checks the
 * bar's window geometry, keyboard focus, rows, what gets pasted into the target and what the
 * answer panel shows. The fake completion server supplies the answers. Each test first brings the
 * target text application to the front and opens the bar with Ctrl+Space. initTestCase builds one
 * desktop, fake server, target and delegate for the whole class, so the tests share state: the
 * snippet added there is the one later tests find, and the target's text grows as tests paste and
 * type into it. A test may also find the bar still open from the test before it.
 */
#include "app/AppDelegate.h"
#include "commandbar/SpotlightWindow.h"
#include "commandbar/providers/SnippetManager.h"
#include "platform/Platform.h"
#include "platform/Screens.h"
#include "selection/AssistantViewModel.h"
#include "selection/AssistantWindow.h"
#include "services/AuthService.h"
#include "services/CreditsService.h"
#include "services/OpenAIService.h"
#include "support/ChatStream.h"
#include "support/DesktopEnvironment.h"
#include "support/FakeGroq.h"
#include "support/TargetApp.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"
#include "support/XTestKeys.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QSemaphore>
#include <QTest>

using namespace tevu;
using namespace tevu::test;

namespace {

// Timeout in milliseconds for every QTRY_ wait in this file.
constexpr int wait = 15000;

// QVERIFY inside openBar only returns from openBar, so the macro checks currentTestFailed and
// returns from the calling test too, instead of typing keys into whatever window has the keyboard.
#define OPEN_BAR()                       \
    do {                                 \
        openBar();                       \
        if (QTest::currentTestFailed())  \
            return;                      \
    } while (false)
// Umlauts, CJK and an emoji outside the Basic Multilingual Plane, so pasting is checked with
// multi-byte UTF-8 and surrogate pairs.
const QString greeting = QStringLiteral("Grüße aus 東京 🙂");

}  // namespace

// The command bar on the harness's desktop, opened with Ctrl+Space over another application's field: its
// place and the keyboard, the rows, a snippet picked with the pointer, Escape, a question for the answer
// panel, and an answer that keeps streaming while the bar opens and closes. One tevu and one target for the
// whole class.
class SpotlightDesktopTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void ctrlSpaceOpensTheBarUnderThePointerWithTheKeyboard();
    void typingShowsTheRankedRows();
    void aSnippetRowPickedWithThePointerIsPastedIntoTheTarget();
    void escapeClosesTheBarAndTheTargetHasTheKeyboardAgain();
    void returnOnUnmatchedTextAsksTheAnswerPanel();
    void anAnswerStreamingInThePanelSurvivesTheBar();

private:
    // The target in front with the keyboard, then Ctrl+Space: the bar is open and has the keyboard.
    void openBar();
    // Null when there is no delegate or no spotlight window; the tests wait for !bar() as the sign
    // the bar has closed.
    SpotlightWindow* bar() const { return delegate ? delegate->spotlightWindow.data() : nullptr; }
    // Empty when the bar is gone, so QTRY polling never dereferences a null bar.
    QString barText() const { return bar() ? bar()->barViewModel->searchText() : QString(); }
    // Titles of the bar's current suggestions in shown order; empty while no bar exists.
    QStringList shownTitles() const
    {
        QStringList titles;
        if (bar()) {
            for (const SpotlightResultItem& row : bar()->barViewModel->suggestions())
                titles << row.title();
        }
        return titles;
    }

    std::unique_ptr<DesktopEnvironment> desktop;
    std::unique_ptr<FakeGroq> groq;
    std::unique_ptr<TargetApp> target;
    std::unique_ptr<AppDelegate> delegate;
    // Starts with no permits: the streaming test's chunk callback blocks on acquire until the test
    // releases one.
    QSemaphore heldChunk;
};

void SpotlightDesktopTest::initTestCase()
{
    // Skips the class unless the harness variable is set.
    TEVU_REQUIRE_HARNESS("TEVU_HARNESS", "the desktop harness");
    desktop = std::make_unique<DesktopEnvironment>();
    groq = std::make_unique<FakeGroq>();
    // The base URL must point at the fake server before the delegate launches, so completion
    // requests reach it.
    desktop->environment().services.groqBaseURL = groq->baseUrl();

    target = std::make_unique<TargetApp>();
    // The field starts with "Dear Anna, ", which later assertions expect as the prefix of the
    // pasted text.
    QVERIFY(target->startTextTarget(TargetApp::Options{QStringLiteral("Dear Anna, ")}));
    // A non-empty field geometry means the target's window is mapped and can be activated.
    QTRY_VERIFY_WITH_TIMEOUT(!target->fieldGeometry().isEmpty(), wait);

    // A later launch: onboarding done, a saved user with credits.
    desktop->preferences().setBool(QStringLiteral("tevu_has_completed_onboarding"), true);
    // The user and cached key are set before didFinishLaunching, so launch proceeds as a returning
    // user would.
    AuthService::shared().currentUser = AppUser{QStringLiteral("uid-1"), QStringLiteral("ada@example.com"), {}};
    OpenAIService::shared().cachedGroqKey = groq->apiKey();
    delegate = std::make_unique<AppDelegate>();
    delegate->didFinishLaunching();
    CreditsService::shared().setCredits(5.0);
    // Without the Ctrl+Space tap in place, the first openBar's keys would reach the target
    // instead.
    QTRY_VERIFY_WITH_TIMEOUT(delegate->cmdSpaceEventTap, wait);
    // Typing ";tev" ranks this snippet, titled Greeting, first in later tests.
    SnippetManager::shared().addSnippet(QStringLiteral(";tevu"), greeting, QStringLiteral("Greeting"));
}

void SpotlightDesktopTest::cleanupTestCase()
{
    // Ten permits unblock any reply still waiting in onChunkSent before the delegate and server
    // are destroyed; the teardown then runs in reverse order of creation.
    heldChunk.release(10);
    delegate.reset();
    target.reset();
    groq.reset();
    desktop.reset();
}

void SpotlightDesktopTest::openBar()
{
    // Putting the target in front first makes Escape and pastes return to its field.
    QVERIFY(activateWindowOf(target->pid()));
    QTRY_COMPARE_WITH_TIMEOUT(activeWindowPid(), target->pid(), wait);
    // Control is held down across the space tap, giving one Ctrl+Space chord.
    QVERIFY(typeWithXTest({"down:Control_L", "tap:space", "up:Control_L"}));
    QTRY_VERIFY_WITH_TIMEOUT(bar() && bar()->isVisible() && bar()->searchBarHostingView->isActive(), wait);
    // The bar's window is a spare one used again: Qt may still call it active from its last showing, so the
    // keys go where the server says.
    QTRY_COMPARE_WITH_TIMEOUT(inputFocusWindow(), quint64(bar()->searchBarHostingView->winId()), wait);
}

void SpotlightDesktopTest::ctrlSpaceOpensTheBarUnderThePointerWithTheKeyboard()
{
    // The pointer is placed before opening, because the bar's screen is chosen from where the
    // pointer is.
    QVERIFY(pointerWithXTest({"move:1500,700"}));
    OPEN_BAR();
    const Screens& screens = *desktop->platform().screens;
    const QRectF screen = SpotlightWindow::screenForBar(screens)->frame;
    // On 1920 × 1080: (1920 − 680) / 2 = 620 from the left; the lower edge is 184 + 54 = 238 from
    // the top, which is 842 from the bottom, and 842 / 1080 ≈ 78 %.
    const QRect expected = screens.toQt(SpotlightWindow::barFrame(screen)).toRect();
    QTRY_COMPARE_WITH_TIMEOUT(bar()->searchBarHostingView->geometry(), expected, wait);
    // On the harness's 1920 × 1080 screen: centred, its lower edge at 78 % of the height from the bottom.
    QCOMPARE(expected, QRect(620, 184, 680, 54));
    // Qt's own focus window agrees with the X server's input focus.
    QCOMPARE(QGuiApplication::focusWindow(), bar()->searchBarHostingView.data());
    // Nothing has been typed yet, so no suggestions window exists.
    QVERIFY(!bar()->suggestionsWindow);

    QVERIFY(typeWithXTest({"tap:h", "tap:i"}));
    QTRY_COMPARE_WITH_TIMEOUT(barText(), QStringLiteral("hi"), wait);  // typing goes to the bar's field
    QVERIFY(typeWithXTest({"tap:Escape"}));
    // Escape destroys the bar rather than just hiding it, so bar() becomes null.
    QTRY_VERIFY_WITH_TIMEOUT(!bar(), wait);
}

void SpotlightDesktopTest::typingShowsTheRankedRows()
{
    // The router's rows for the text, in its order.
    QStringList ranked;
    // The expected list comes from the router itself; ranked is read right after search returns,
    // so the callback must already have run.
    SpotlightCommandRouter::shared().search(QStringLiteral(";tev"), [&ranked](const QList<SpotlightResultItem>& rows) {
        for (const SpotlightResultItem& row : rows)
            ranked << row.title();
    });
    // Greeting comes from the snippet added in initTestCase; the last row is the ask-AI fallback
    // for the raw text.
    QCOMPARE(ranked.value(0), QStringLiteral("Greeting"));
    QCOMPARE(ranked.constLast(), QStringLiteral("Ask AI: ;tev"));

    OPEN_BAR();
    QVERIFY(typeWithXTest({"tap:semicolon", "tap:t", "tap:e", "tap:v"}));
    // The whole list is compared, so both the rows and their order must match the router.
    QTRY_COMPARE_WITH_TIMEOUT(shownTitles(), ranked, wait);
    QCOMPARE(barText(), QStringLiteral(";tev"));
    // Below the bar, as wide, without the keyboard.
    QTRY_VERIFY_WITH_TIMEOUT(bar()->suggestionsWindow && bar()->suggestionsWindow->isVisible(), wait);
    const QRect list = bar()->suggestionsWindow->geometry();
    const QRect barRect = bar()->searchBarHostingView->geometry();
    // QRect::bottom() is top + height − 1, so on the harness screen a bar bottom of 184 + 54 − 1 =
    // 237 puts the list top at 238, touching the bar with no gap.
    QCOMPARE(list.top(), barRect.bottom() + 1);
    QCOMPARE(list.left(), barRect.left());
    QCOMPARE(list.width(), 680);
    QCOMPARE(list.height(), int(SpotlightWindow::listHeight(ranked.size())));
    // Showing the list does not take the keyboard from the bar's field.
    QCOMPARE(QGuiApplication::focusWindow(), bar()->searchBarHostingView.data());
}

void SpotlightDesktopTest::aSnippetRowPickedWithThePointerIsPastedIntoTheTarget()
{
    // After typingShowsTheRankedRows the bar is usually still open with ";tev"; it is reopened
    // only when that is not the case, for example when this test runs alone.
    if (!bar() || !bar()->suggestionsWindow) {
        OPEN_BAR();
        QVERIFY(typeWithXTest({"tap:semicolon", "tap:t", "tap:e", "tap:v"}));
    }
    QTRY_COMPARE_WITH_TIMEOUT(shownTitles().value(0), QStringLiteral("Greeting"), wait);
    // The list must be exposed before the click, or the button press would reach whatever window
    // lies beneath it.
    QTRY_VERIFY_WITH_TIMEOUT(bar()->suggestionsWindow && bar()->suggestionsWindow->isExposed(), wait);
    const QRect list = bar()->suggestionsWindow->geometry();
    // A point inside the list, offset from its top-left corner, meant to fall on the first row.
    const QPoint firstRow(list.left() + 200, list.top() + 8 + 22);
    QVERIFY(pointerWithXTest({QStringLiteral("move:%1,%2").arg(firstRow.x()).arg(firstRow.y()), "down:1", "up:1"}));
    QTRY_VERIFY_WITH_TIMEOUT(!bar(), wait);
    // The expansion is appended after whatever text the field already holds.
    QTRY_COMPARE_WITH_TIMEOUT(target->text(), QStringLiteral("Dear Anna, ") + greeting, wait);
    QCOMPARE(activeWindowPid(), target->pid());
}

void SpotlightDesktopTest::escapeClosesTheBarAndTheTargetHasTheKeyboardAgain()
{
    // Earlier tests have already changed the target's text, so the expectation is taken from its
    // current value.
    const QString before = target->text();
    OPEN_BAR();
    QVERIFY(typeWithXTest({"tap:x"}));
    QTRY_COMPARE_WITH_TIMEOUT(barText(), QStringLiteral("x"), wait);
    QVERIFY(typeWithXTest({"tap:Escape"}));
    QTRY_VERIFY_WITH_TIMEOUT(!bar(), wait);
    QTRY_COMPARE_WITH_TIMEOUT(activeWindowPid(), target->pid(), wait);
    // A key typed after the bar closes landing in the target shows that the keyboard has returned
    // there.
    QVERIFY(typeWithXTest({"tap:z"}));
    QTRY_COMPARE_WITH_TIMEOUT(target->text(), before + u'z', wait);
}

void SpotlightDesktopTest::returnOnUnmatchedTextAsksTheAnswerPanel()
{
    // The fake server streams the answer in two pieces.
    groq->replyToCompletions(PeerReply::stream(streamChunks({QStringLiteral("Blue light "), QStringLiteral("scatters most.")})));
    OPEN_BAR();
    QVERIFY(typeWithXTest({"tap:w", "tap:h", "tap:y", "tap:space", "tap:s", "tap:k", "tap:y", "tap:space"}));
    QTRY_COMPARE_WITH_TIMEOUT(barText(), QStringLiteral("why sky "), wait);
    QVERIFY(typeWithXTest({"tap:Return"}));
    QTRY_VERIFY_WITH_TIMEOUT(!bar(), wait);
    QTRY_VERIFY_WITH_TIMEOUT(delegate->assistantWindow, wait);
    AssistantViewModel& answer = delegate->assistantWindow->viewModel();
    // The typed trailing space is gone from the question.
    QCOMPARE(answer.question(), QStringLiteral("why sky"));
    QTRY_COMPARE_WITH_TIMEOUT(answer.response(), QStringLiteral("Blue light scatters most."), wait);
    // The request actually sent to the server carries the question text.
    QVERIFY(QString::fromUtf8(groq->completionRequests().constLast().body).contains(QStringLiteral("why sky")));
}

void SpotlightDesktopTest::anAnswerStreamingInThePanelSurvivesTheBar()
{
    // The answer's second piece waits until the bar has opened and closed.
    PeerReply held = PeerReply::stream(streamChunks({QStringLiteral("Erste Zeile, "), QStringLiteral("zweite Zeile.")}));
    // The blocking acquire holds back the rest of the stream until the test releases a permit.
    held.onChunkSent = [this](int index) {
        if (index == 2)  // after the role and the first piece
            heldChunk.acquire();
    };
    groq->replyToCompletions(held);
    // The panel is opened directly through the delegate rather than from the bar.
    delegate->openAssistantWindow(QStringLiteral("tell me two lines"));
    QTRY_VERIFY_WITH_TIMEOUT(delegate->assistantWindow, wait);
    AssistantViewModel& answer = delegate->assistantWindow->viewModel();
    QTRY_COMPARE_WITH_TIMEOUT(answer.response(), QStringLiteral("Erste Zeile, "), wait);

    OPEN_BAR();
    QVERIFY(typeWithXTest({"tap:Escape"}));
    QTRY_VERIFY_WITH_TIMEOUT(!bar(), wait);
    // Opening and closing the bar neither ended nor restarted the stream.
    QVERIFY(answer.isStreaming());
    // One permit lets the held second piece through.
    heldChunk.release();
    QTRY_COMPARE_WITH_TIMEOUT(answer.response(), QStringLiteral("Erste Zeile, zweite Zeile."), wait);
    QVERIFY(!answer.property("hasError").toBool());
}

TEVU_TEST(SpotlightDesktopTest)
#include "SpotlightDesktopTest.moc"
