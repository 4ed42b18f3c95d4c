/*
 * Unit tests of each onboarding page's own rules, most of them run on an OnboardingFixture with
 * its fake platform, virtual clock and recorded hub notifications. A typical test walks the view
 * model to a page with goTo, fetches that page's model by type, changes the fake platform's
 * permissions, the preferences or the incoming transcriptions, then advances the virtual clock to
 * exact millisecond edges to show when a poll, a re-check or a wait fires. One test drives the
 * real OnboardingWindow with software rendering and key clicks, and the pill tests call the
 * animation's tick function with a supplied random source. Each data-driven test reads the columns
 * its _data method declares through QFETCH.
 */
#include "OnboardingFixture.h"
#include "onboarding/DictationPageModel.h"
#include "onboarding/HeroPillAnimation.h"
#include "onboarding/MessageStylePageModel.h"
#include "onboarding/OnboardingWindow.h"
#include "onboarding/PermissionsPageModel.h"
#include "onboarding/SpotlightPageModel.h"
#include "onboarding/TextSelectionPageModel.h"
#include "SceneItems.h"
#include "support/TestRegistry.h"
#include "voice/VoiceModeManager.h"

#include <QQuickItem>
#include <QTest>

#include <random>

using namespace tevu;
using namespace tevu::test;

// The pages' own rules: permissions, message style, dictation tabs, the welcome pill, the selection
// exercise and the command bar's clips.
class OnboardingPagesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void permissionsGateContinue();
    void aWithdrawnPermissionTurnsBackWithinOneTick();
    void requestsCheckAgainTwoSecondsLater_data();
    void requestsCheckAgainTwoSecondsLater();
    void permissionPollStopsWhenTheUserLeaves();
    void allowFromTheKeyboardLeavesReturnToContinue();
    void microphoneRequestFollowsTheEngine_data();
    void microphoneRequestFollowsTheEngine();
    void messageStyleLoadAndSave_data();
    void messageStyleLoadAndSave();
    void messageStyleBackStoresNothing();
    void mergeTranscription_data();
    void mergeTranscription();
    void dictationTabsUnlockInTurn();
    void dictationResultsGoToTheTabSelectedWhenTheyArrive();
    void welcomePillStaysInBoundsOverAMillionTicks();
    void welcomePillChangesMoodAfterEightTicks();
    void onlyTheFirstSelectionCounts();
    void backToTheSelectionPageStartsAgain();
    void nextWaitsThreeSecondsAfterEachClip();
    void clipsStepForwardAndBack();
};

// --- permissions ---

void OnboardingPagesTest::permissionsGateContinue()
{
    OnboardingFixture f;
    // Only accessibility is withheld, so the microphone and the screen keep the fake platform's
    // defaults, which the checks below expect to be granted.
    f.env.platform().accessibility->trusted = false;
    f.goTo(OnboardingViewModel::permissions);
    auto* page = f.page<PermissionsPageModel>();
    QVERIFY(page);
    QVERIFY(!page->allPermissionsGranted());  // nothing is read before the page is on screen
    page->startPermissionPolling();
    QVERIFY(page->microphoneGranted());
    QVERIFY(page->screenRecordingGranted());
    QVERIFY(!page->accessibilityGranted());
    // Continue with one permission missing is ignored and the page stays on screen.
    page->continueClicked();
    QCOMPARE(f.model->currentPage(), int(OnboardingViewModel::permissions));

    f.env.platform().accessibility->trusted = true;
    // Advancing 999 ms and then 1 ms pins the poll interval at one second: the grant made above is
    // only read on the tick at 1000 ms.
    f.advance(999);
    QVERIFY(!page->allPermissionsGranted());
    f.advance(1);
    QVERIFY(page->allPermissionsGranted());
    QVERIFY(!page->isPolling());  // the tick that found all three ends the poll
    page->continueClicked();
    QCOMPARE(f.model->currentPage(), int(OnboardingViewModel::keyboardTest));
}

void OnboardingPagesTest::aWithdrawnPermissionTurnsBackWithinOneTick()
{
    OnboardingFixture f;
    // Screen capture stays denied, so the three permissions are never all granted and the poll
    // keeps running; a poll that had ended would not notice the withdrawals below.
    f.env.platform().screenCapture->screenCaptureAllowed = false;
    f.goTo(OnboardingViewModel::permissions);
    auto* page = f.page<PermissionsPageModel>();
    page->startPermissionPolling();
    QVERIFY(page->accessibilityGranted());
    f.env.platform().accessibility->trusted = false;
    // Each withdrawal is seen on the next one-second tick, not only a grant.
    f.advance(1000);
    QVERIFY(!page->accessibilityGranted());
    f.env.platform().audioDevices->setAuthorization(MicrophoneAuthorization::Denied);
    f.advance(1000);
    QVERIFY(!page->microphoneGranted());
}

void OnboardingPagesTest::requestsCheckAgainTwoSecondsLater_data()
{
    // The single column names which request the test makes; the test branches on this string.
    QTest::addColumn<QString>("permission");
    QTest::newRow("accessibility, switched on in the desktop settings") << "accessibility";
    QTest::newRow("screen capture, allowed afterwards") << "screen";
}

void OnboardingPagesTest::requestsCheckAgainTwoSecondsLater()
{
    QFETCH(QString, permission);
    OnboardingFixture f;
    FakeAccessibility& ax = *f.env.platform().accessibility;
    ax.trusted = false;
    // With grantOnPrompt off, the prompt itself grants nothing, so the test switches the
    // permission on afterwards, as a user would in the desktop settings.
    ax.grantOnPrompt = false;
    f.env.platform().screenCapture->screenCaptureAllowed = false;
    f.goTo(OnboardingViewModel::permissions);
    auto* page = f.page<PermissionsPageModel>();
    int explanations = 0;
    // explainAccessibility is a replaceable hook; counting its calls shows the accessibility
    // request calls it once and the screen request never does.
    page->explainAccessibility = [&] { ++explanations; };
    // Without the poll, only the re-check can notice.
    if (permission == "accessibility") {
        page->requestAccessibilityPermission();
        QCOMPARE(ax.prompts, 1);
        QCOMPARE(explanations, 1);
        QVERIFY(f.logs.contains(QStringLiteral("Accessibility prompt shown, enabled: false")));
        ax.trusted = true;
    } else {
        page->requestScreenRecordingPermission();
        QVERIFY(f.logs.contains(QStringLiteral("Screen recording prompt shown, result: false")));
        f.env.platform().screenCapture->screenCaptureAllowed = true;
    }
    // 1999 ms and then 1 ms: the re-check runs exactly 2000 ms after the request, and polling was
    // never started here.
    f.advance(1999);
    QVERIFY(!(permission == "accessibility" ? page->accessibilityGranted() : page->screenRecordingGranted()));
    f.advance(1);
    QVERIFY(permission == "accessibility" ? page->accessibilityGranted() : page->screenRecordingGranted());
    QCOMPARE(explanations, permission == "accessibility" ? 1 : 0);
}

void OnboardingPagesTest::permissionPollStopsWhenTheUserLeaves()
{
    OnboardingFixture f;
    f.env.platform().accessibility->trusted = false;
    // The clock's pending timers are counted before the page exists, so the final compare shows
    // that leaving removed both the poll and the request's two-second re-check.
    const int atRest = f.env.clock().pendingCount();
    f.goTo(OnboardingViewModel::permissions);
    auto* page = f.page<PermissionsPageModel>();
    page->startPermissionPolling();
    // The request schedules its re-check on top of the running poll, so two timers are pending
    // when Back is pressed.
    page->requestAccessibilityPermission();
    QVERIFY(page->isPolling());
    page->back();
    QCOMPARE(f.model->currentPage(), int(OnboardingViewModel::welcome));
    // The same 300 ms that goTo waits lets the page change finish before the pending timers are
    // counted.
    f.advance(300);
    QCOMPARE(f.env.clock().pendingCount(), atRest);
}

void OnboardingPagesTest::allowFromTheKeyboardLeavesReturnToContinue()
{
    // Software rendering lets the QML window be shown and focused without a GPU.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    FakeEnvironment env;
    LogCapture logs;
    env.platform().accessibility->trusted = false;
    env.platform().accessibility->grantOnPrompt = true;
    OnboardingWindow onboarding;
    OnboardingViewModel& model = onboarding.viewModel();
    // Ending the intro first means nextPage moves straight from the welcome page to permissions.
    model.endIntro();
    onboarding.show();
    QQuickWindow* window = onboarding.window();
    QVERIFY(QTest::qWaitForWindowActive(window));
    model.nextPage();
    QCOMPARE(model.currentPage(), int(OnboardingViewModel::permissions));
    // Walks up the parent chain, so focus on any descendant of the named item counts; a null item
    // gives false.
    const auto within = [](const QQuickItem* item, const char* name) {
        for (; item; item = item->parentItem()) {
            if (item->objectName() == QLatin1String(name))
                return true;
        }
        return false;
    };
    // Focus is read from the window's active focus item, which is what Tab and Space act on.
    const auto focusedWithin = [&](const char* name) { return within(window->activeFocusItem(), name); };

    // Tab to the accessibility tile's Allow, Space: the permission is asked for and, granted, the button
    // goes. The focus goes with it to Continue, which can be used now, and Return is Continue.
    for (int presses = 0; presses < 10 && !focusedWithin("accessibilityTile"); ++presses)
        QTest::keyClick(window, Qt::Key_Tab);
    // The focused item must be the Allow button inside the accessibility tile, not some other
    // button there.
    QVERIFY(focusedWithin("allowButton") && focusedWithin("accessibilityTile"));
    QTest::keyClick(window, Qt::Key_Space);
    QCOMPARE(env.platform().accessibility->prompts, 1);
    env.clock().advance(Duration(1000));  // the next check finds it granted
    QVERIFY(!findItem(window->contentItem(), QStringLiteral("allowButton")));
    // QTRY_VERIFY, because focus only moves to Continue after the Allow button has been removed.
    QTRY_VERIFY(focusedWithin("continueButton"));
    // The focus must rest on a visible item, so that Return below reaches a button the user can
    // see.
    QVERIFY(window->activeFocusItem()->isVisible());
    QTest::keyClick(window, Qt::Key_Return);
    QCOMPARE(model.currentPage(), int(OnboardingViewModel::keyboardTest));
}

void OnboardingPagesTest::microphoneRequestFollowsTheEngine_data()
{
    // Each row gives the starting microphone authorization, whether the page then reports it
    // granted, the log line expected and whether the microphone settings pane is opened.
    QTest::addColumn<MicrophoneAuthorization>("status");
    QTest::addColumn<bool>("granted");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("opensSettings");
    QTest::newRow("granted") << MicrophoneAuthorization::Authorized << true << "Microphone already authorized" << false;
    QTest::newRow("denied") << MicrophoneAuthorization::Denied << false << "Opening System Preferences for microphone" << true;
    QTest::newRow("not asked yet") << MicrophoneAuthorization::NotDetermined << true << "Microphone permission granted: true" << false;
}

void OnboardingPagesTest::microphoneRequestFollowsTheEngine()
{
    QFETCH(MicrophoneAuthorization, status);
    QFETCH(bool, granted);
    QFETCH(QString, line);
    QFETCH(bool, opensSettings);
    OnboardingFixture f;
    f.env.platform().audioDevices->setAuthorization(status);
    f.goTo(OnboardingViewModel::permissions);
    auto* page = f.page<PermissionsPageModel>();
    page->requestMicrophonePermission();
    // Advancing by zero runs what is scheduled without delay, so an asynchronous answer to the
    // request arrives before the checks.
    f.advance(0);
    QCOMPARE(page->microphoneGranted(), granted);
    // On failure the message prints every captured log line.
    QVERIFY2(f.logs.contains(line), qPrintable(f.logs.lines().join(u'\n')));
    QCOMPARE(f.env.platform().workspace->openedSettings.contains(SettingsPane::microphone), opensSettings);
}

// --- message style ---

void OnboardingPagesTest::messageStyleLoadAndSave_data()
{
    // Each row gives the stored preference (absent, a string or an integer), the style shown on
    // arrival, the style chosen before Continue (empty for none) and the voice mode id expected
    // after it; casual and extremelyCasual both give informal.
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("voiceMode");
    QTest::newRow("nothing stored: Casual, informal") << QVariant() << "casual" << "" << "informal";
    QTest::newRow("formal stored and kept") << QVariant("formal") << "formal" << "" << "formal";
    QTest::newRow("an unknown value shows Casual and is overwritten") << QVariant("loud") << "casual" << "formal" << "formal";
    QTest::newRow("extremely casual selects informal") << QVariant("casual") << "casual" << "extremelyCasual" << "informal";
    QTest::newRow("a value of another type reads as absent") << QVariant(qint64(2)) << "casual" << "" << "informal";
}

void OnboardingPagesTest::messageStyleLoadAndSave()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, shown);
    QFETCH(QString, chosen);
    QFETCH(QString, voiceMode);
    OnboardingFixture f;
    const QString key = MessageStylePageModel::styleDefaultsKey;
    // A string is stored as a string and any other valid value as an integer; an invalid QVariant
    // leaves the key unset.
    if (stored.typeId() == QMetaType::QString)
        f.env.preferences().setString(key, stored.toString());
    else if (stored.isValid())
        f.env.preferences().setInt(key, stored.toLongLong());
    f.goTo(OnboardingViewModel::messageStyle);
    auto* page = f.page<MessageStylePageModel>();
    QCOMPARE(page->selectedStyleRaw(), shown);
    if (!chosen.isEmpty())
        page->select(chosen);
    page->continueClicked();
    QCOMPARE(f.model->currentPage(), int(OnboardingViewModel::dictation));
    // With no choice, Continue writes the shown style, so the integer 2 stored under the key
    // becomes the string casual.
    QCOMPARE(f.env.preferences().stringValue(key), chosen.isEmpty() ? shown : chosen);
    QCOMPARE(f.env.preferences().stringValue(QStringLiteral("voiceMode_selectedId")), voiceMode);
    // The live mode of the VoiceModeManager singleton must match the stored id, so Continue also
    // switches the current mode.
    QCOMPARE(VoiceModeManager::shared().currentMode().id, voiceMode);
}

void OnboardingPagesTest::messageStyleBackStoresNothing()
{
    OnboardingFixture f;
    f.goTo(OnboardingViewModel::messageStyle);
    f.page<MessageStylePageModel>()->select(QStringLiteral("formal"));
    f.page<MessageStylePageModel>()->back();
    QCOMPARE(f.model->currentPage(), int(OnboardingViewModel::keyboardTest));
    // Back after a selection leaves both keys absent: only Continue stores the style and the voice
    // mode.
    QVERIFY(!f.env.preferences().contains(MessageStylePageModel::styleDefaultsKey));
    QVERIFY(!f.env.preferences().contains(QStringLiteral("voiceMode_selectedId")));
}

// --- dictation ---

void OnboardingPagesTest::mergeTranscription_data()
{
    // Each row gives the text already in the tab, the new result, the tab index (0 Messages, 1
    // Email, 2 Notes) and the expected merge: results are trimmed, a case-insensitive repeat or
    // ending adds nothing, a longer version replaces, and Email joins with a blank line where the
    // others use a space.
    QTest::addColumn<QString>("existing");
    QTest::addColumn<QString>("incoming");
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("merged");
    QTest::newRow("first result") << "" << " Hello there \n" << 0 << "Hello there";
    QTest::newRow("white space only adds nothing") << "Hi" << "  \n " << 0 << "Hi";
    QTest::newRow("a repeat in another case") << "Hello there" << "hello THERE" << 0 << "Hello there";
    QTest::newRow("the end of what is there") << "Hi. See you soon" << "see you soon" << 2 << "Hi. See you soon";
    QTest::newRow("a longer version replaces") << "Buy eggs" << "buy eggs and milk" << 2 << "buy eggs and milk";
    QTest::newRow("messages join with a space") << "Hi Anna" << "See you at 7" << 0 << "Hi Anna See you at 7";
    QTest::newRow("email joins with a blank line") << "Hey Bob," << "Are you free?" << 1 << "Hey Bob,\n\nAre you free?";
    QTest::newRow("notes join with a space") << "Eggs" << "Milk" << 2 << "Eggs Milk";
    QTest::newRow("accents, CJK and an emoji") << "Grüße" << "東京で会おう 🎉" << 0 << "Grüße 東京で会おう 🎉";
}

void OnboardingPagesTest::mergeTranscription()
{
    QFETCH(QString, existing);
    QFETCH(QString, incoming);
    QFETCH(int, tab);
    QFETCH(QString, merged);
    // A static function, so no fixture or page is needed.
    QCOMPARE(DictationPageModel::mergeTranscription(existing, incoming, tab), merged);
}

void OnboardingPagesTest::dictationTabsUnlockInTurn()
{
    OnboardingFixture f;
    const QString tabKey = DictationPageModel::onboardingDictationTabKey;
    // A tab left at 2 by an earlier run; arriving on the page resets the stored tab to 0.
    f.env.preferences().setInt(tabKey, 2);
    f.goTo(OnboardingViewModel::dictation);
    auto* page = f.page<DictationPageModel>();
    QCOMPARE(f.env.preferences().intValue(tabKey), 0);
    QVERIFY(!page->continueEnabled());
    // Later tabs are locked until the ones before are done, so both selects are ignored, and
    // Continue without a result stays on Messages.
    page->selectTab(1);
    page->selectTab(2);
    QCOMPARE(page->selectedTab(), 0);
    page->continueClicked();
    QCOMPARE(page->selectedTab(), 0);

    // transcribed posts the voiceTranscription notification with the text under transcription, as
    // the dictation path does.
    f.transcribed(QStringLiteral("Hey, free this weekend?"));
    QVERIFY(page->hasCompletedMessagesTab());
    QVERIFY(page->continueEnabled());
    page->selectTab(2);
    QCOMPARE(page->selectedTab(), 0);  // Notes waits for Email
    page->continueClicked();
    // Continue after a Messages result moves to Email, stores 1, clears the view model's
    // transcription text and shows an empty tab with the sample.
    QCOMPARE(page->selectedTab(), 1);
    QCOMPARE(f.model->transcriptionText(), QString());
    QCOMPARE(f.env.preferences().intValue(tabKey), 1);
    QCOMPARE(page->currentText(), QString());
    QCOMPARE(page->currentSample(), DictationPageModel::sampleMessage);
    QVERIFY(!page->continueEnabled());

    f.transcribed(QStringLiteral("Hey Bob,"));
    f.transcribed(QStringLiteral("Can we talk tomorrow?"));
    // Two results on Email are merged with a blank line between them.
    QCOMPARE(page->currentText(), QStringLiteral("Hey Bob,\n\nCan we talk tomorrow?"));
    page->selectTab(0);
    // Messages still holds its own text: each tab keeps what was dictated into it.
    QCOMPARE(page->currentText(), QStringLiteral("Hey, free this weekend?"));
    page->selectTab(2);
    QCOMPARE(f.env.preferences().intValue(tabKey), 2);
    f.transcribed(QStringLiteral("   "));  // white space only: done, text unchanged
    QVERIFY(page->hasCompletedNotesTab());
    QCOMPARE(page->currentText(), QString());
    page->continueClicked();
    QCOMPARE(f.model->currentPage(), int(OnboardingViewModel::textSelection));
    QCOMPARE(f.env.preferences().intValue(tabKey), 2);  // the last tab stays stored
}

void OnboardingPagesTest::dictationResultsGoToTheTabSelectedWhenTheyArrive()
{
    OnboardingFixture f;
    f.goTo(OnboardingViewModel::dictation);
    auto* page = f.page<DictationPageModel>();
    f.transcribed(QStringLiteral("One"));
    // Email is open now, because Messages already has a result.
    page->selectTab(1);
    f.transcribed(QStringLiteral("Two"));
    // One went to Messages and Two to Email, the tab selected when each arrived.
    QCOMPARE(page->text(DictationPageModel::messages), QStringLiteral("One"));
    QCOMPARE(page->text(DictationPageModel::email), QStringLiteral("Two"));
    // Skip always leaves; a result after that reaches no page.
    page->skip();
    f.transcribed(QStringLiteral("Three"));
    // Three arrived after Skip, and the view model stays on the text selection page.
    QCOMPARE(f.model->currentPage(), int(OnboardingViewModel::textSelection));
}

// --- the welcome pill ---

void OnboardingPagesTest::welcomePillStaysInBoundsOverAMillionTicks()
{
    // A fixed seed makes the million-tick run the same on every start.
    std::mt19937 generator(20260105);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    // The tick function draws its randomness from this callback, which returns values in [0, 1).
    const HeroPillAnimation::Random random = [&] { return uniform(generator); };
    HeroPillAnimation::State state;
    // Counts of ticks spent in each of the three moods, indexed by the mood's value.
    std::array<int, 3> modes{};
    double lowest = 100, highest = 0;
    for (int tick = 0; tick < 1'000'000; ++tick) {
        state = HeroPillAnimation::tick(state, random);
        for (double h : state.barHeights) {
            lowest = std::min(lowest, h);
            highest = std::max(highest, h);
        }
        ++modes[size_t(state.mode)];
        // ticksLeft, the ticks until the next mood draw, stays between 1 and 11 after every tick.
        QVERIFY(state.ticksLeft >= 1 && state.ticksLeft <= 11);
    }
    // The bar heights never leave 8 to 46, yet reach below 10 and above 40, so the range is both
    // bounded and used.
    QVERIFY2(lowest >= 8 && highest <= 46, qPrintable(QStringLiteral("%1 … %2").arg(lowest).arg(highest)));
    QVERIFY2(lowest < 10 && highest > 40, qPrintable(QStringLiteral("%1 … %2").arg(lowest).arg(highest)));
    // Every mood gets more than 50,000 of the million ticks.
    for (int count : modes)
        QVERIFY(count > 50'000);
    // Opacity is 0.66 plus 0.34 times height over 52: 46 gives about 0.961, while 60 would give
    // about 1.052 and is capped at 1.0.
    QCOMPARE(HeroPillAnimation::barOpacity(46), 0.66 + 0.34 * 46 / 52);
    QCOMPARE(HeroPillAnimation::barOpacity(60), 1.0);
}

void OnboardingPagesTest::welcomePillChangesMoodAfterEightTicks()
{
    int draws = 0;
    const HeroPillAnimation::Random random = [&] {
        ++draws;
        return 0.9;  // a burst whenever a mood is drawn
    };
    HeroPillAnimation::State state;
    // The starting state keeps the talk mood for seven ticks; the eighth draws a mood, and 0.9
    // picks burst with five ticks left.
    for (int tick = 1; tick <= 7; ++tick) {
        state = HeroPillAnimation::tick(state, random);
        QCOMPARE(state.mode, HeroPillAnimation::PillMode::talk);
    }
    state = HeroPillAnimation::tick(state, random);
    QCOMPARE(state.mode, HeroPillAnimation::PillMode::burst);
    QCOMPARE(state.ticksLeft, 5);

    // The FakeEnvironment's clock drives the pill's timer; one 110 ms advance is enough for the
    // heights to change.
    FakeEnvironment env;
    HeroPillAnimation pill;
    pill.start();
    const auto first = pill.state().barHeights;
    env.clock().advance(Duration(110));
    QVERIFY(pill.state().barHeights != first);
    pill.stop();
    // Stop leaves no timer pending on the clock.
    QCOMPARE(env.clock().pendingCount(), 0);
}

// --- text selection ---

void OnboardingPagesTest::onlyTheFirstSelectionCounts()
{
    OnboardingFixture f;
    f.goTo(OnboardingViewModel::textSelection);
    auto* page = f.page<TextSelectionPageModel>();
    // The sample to select from is 1040 characters long.
    QCOMPARE(page->sampleText().size(), 1040);
    f.advance(1000);
    // A second without a selection posts nothing, and Continue is ignored.
    QVERIFY2(f.posted.isEmpty(), qPrintable(f.posted.join(u'|')));
    page->continueClicked();
    QCOMPARE(f.model->currentPage(), int(OnboardingViewModel::textSelection));

    // The next look at the selection, at most 0.2 s later, reports it.
    page->setSelection(QStringLiteral("machine learning"));
    // Steps of 10 ms up to a second; waited records when the first notification arrives and must
    // be 200 ms or less.
    int waited = 0;
    while (f.posted.isEmpty() && waited < 1000) {
        f.advance(10);
        waited += 10;
    }
    QVERIFY2(waited <= 200, qPrintable(QString::number(waited)));
    // The fixture writes the notification's name followed by the selectedText from its user info.
    QCOMPARE(f.posted, QStringList{QStringLiteral("ShowTevuMenuFromOnboarding machine learning")});
    QVERIFY(f.model->textSelectionCompleted());
    // The top pill is not shown at the moment of the report, only after 60 ms more.
    QVERIFY(!page->showTopPill());
    f.advance(60);
    QVERIFY(page->showTopPill());
    // The poll ends after the first selection, so the later selection of ethics posts nothing.
    QVERIFY(!page->isPolling());

    page->setSelection(QStringLiteral("ethics"));
    f.advance(1000);
    QCOMPARE(f.posted.size(), 1);
}

void OnboardingPagesTest::backToTheSelectionPageStartsAgain()
{
    OnboardingFixture f;
    f.goTo(OnboardingViewModel::textSelection);
    f.page<TextSelectionPageModel>()->setSelection(QStringLiteral("ethics"));
    // 200 ms is the longest delay before the report that onlyTheFirstSelectionCounts allows.
    f.advance(200);
    f.page<TextSelectionPageModel>()->continueClicked();
    // Continue leaves only once a selection has been reported.
    QCOMPARE(f.model->currentPage(), int(OnboardingViewModel::spotlight));
    // Next cleared the step; the page reached by Back is a fresh one that can be completed again.
    f.page<SpotlightPageModel>()->back();
    auto* page = f.page<TextSelectionPageModel>();
    QVERIFY(page);
    QVERIFY(!f.model->textSelectionCompleted());
    QVERIFY(!page->showTopPill());
    page->setSelection(QStringLiteral("privacy"));
    f.advance(200);
    // The fresh page reports its own selection, after the first visit's one.
    QCOMPARE(f.posted, QStringList({QStringLiteral("ShowTevuMenuFromOnboarding ethics"),
                                    QStringLiteral("ShowTevuMenuFromOnboarding privacy")}));
    QVERIFY(f.model->textSelectionCompleted());
    f.advance(60);
    QVERIFY(page->showTopPill());
}

// --- the command bar's clips ---

void OnboardingPagesTest::nextWaitsThreeSecondsAfterEachClip()
{
    OnboardingFixture f;
    f.goTo(OnboardingViewModel::spotlight);
    auto* page = f.page<SpotlightPageModel>();
    // Next is off on arrival, and pressing it then keeps clip 0; goTo has already waited 300 ms,
    // so 2700 ms more makes 3000.
    QVERIFY(!f.model->spotlightNextEnabled());
    page->next();
    QCOMPARE(f.model->spotlightVideoTab(), 0);
    f.advance(2700);  // 3 s after the arrival
    QVERIFY(f.model->spotlightNextEnabled());
    page->next();
    QCOMPARE(f.model->spotlightVideoTab(), 1);
    QVERIFY(!f.model->spotlightNextEnabled());
    f.advance(2000);
    page->selectClip(2);  // a second change within 3 s starts the wait again
    // 2999 ms and then 1 ms pins the restarted wait at exactly 3000 ms after selectClip.
    f.advance(2999);
    QVERIFY(!f.model->spotlightNextEnabled());
    f.advance(1);
    QVERIFY(f.model->spotlightNextEnabled());
    page->selectClip(2);  // the dot of the clip shown restarts it too
    QVERIFY(!f.model->spotlightNextEnabled());

    // Leaving the page cancels the wait.
    page->back();
    // From clip 2, Back steps to clip 1 and then clip 0, and the third Back leaves for the text
    // selection page.
    QCOMPARE(f.model->spotlightVideoTab(), 1);
    page->back();
    page->back();
    QCOMPARE(f.model->currentPage(), int(OnboardingViewModel::textSelection));
    // Five seconds later Next is still off, so no wait left running turned it on.
    f.advance(5000);
    QVERIFY(!f.model->spotlightNextEnabled());
}

void OnboardingPagesTest::clipsStepForwardAndBack()
{
    OnboardingFixture f;
    f.goTo(OnboardingViewModel::spotlight);
    auto* page = f.page<SpotlightPageModel>();
    // Three clips, so two Next presses reach the last and a third finishes.
    QCOMPARE(page->clips().size(), 3);
    for (int clip = 0; clip < 2; ++clip) {
        // Every Next needs its 3000 ms wait first, or it would be ignored.
        f.advance(3000);
        page->next();
    }
    QCOMPARE(f.model->spotlightVideoTab(), 2);
    f.advance(3000);
    page->next();  // Finish
    QCOMPARE(f.model->currentPage(), int(OnboardingViewModel::final));
    // Finishing resets the clip index to 0 as the final page is shown.
    QCOMPARE(f.model->spotlightVideoTab(), 0);
}

TEVU_TEST(OnboardingPagesTest)
#include "OnboardingPagesTest.moc"
