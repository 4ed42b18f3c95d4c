/*
 * Drives OnboardingViewModel through an OnboardingFixture whose clock is virtual. f.advance moves
 * that clock, f.key injects dictation-key presses, f.posted records the voice-input commands sent,
 * and f.monitors counts installed key monitors. The tests cover the dictation demo's
 * hold-versus-tap rule at 300 ms and the 300 ms delay before a page arms its monitors. They also
 * check that next, back and hiding the window tear monitors and observers down, that only text
 * transcriptions are taken and that finish completes once. Further cases cover the intro video's
 * fallbacks and how key symbols are labelled.
 */
#include "OnboardingFixture.h"
#include "core/DictationKey.h"
#include "onboarding/DictationPageModel.h"
#include "onboarding/PermissionsPageModel.h"
#include "onboarding/SpotlightPageModel.h"
#include "onboarding/TextSelectionPageModel.h"
#include "support/TestRegistry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tevu;
using namespace tevu::test;

namespace {
// A step of the user at the dictation key: at `at` ms after the demo was armed, down or up.
struct KeyStep {
    // An absolute time since arming; the test turns successive values into deltas for the clock.
    int at;
    bool down;
};
}  // namespace
// Needed so QList<KeyStep> can be a QTest data column.
Q_DECLARE_METATYPE(QList<KeyStep>)

// The view model: the dictation demo's key handling, the page sequence and its monitors, the hand-over.
class OnboardingViewModelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void dictationKeyGestures_data();
    void dictationKeyGestures();
    void keysBeforeTheSetUpDelayAreNotSeen();
    void nextPageStopsMonitorsFirstAndSetsUpLater();
    void leavingDuringHandsFreeEndsTheRecording_data();
    void leavingDuringHandsFreeEndsTheRecording();
    void keyboardTestLightsWithTheDictationKeyInOurWindowOnly();
    void backSetsThePageUpAgainAndItCanBeCompleted();
    void fiftyBackAndNextCyclesLeaveNothingBehind();
    void transcriptionsOnlyAsText();
    void finishCallsTheCompletionOnce();
    void closedWindowListensToNothing();
    void missingIntroShowsTheFirstPageAfterAPause();
    void anIntroThatCannotPlayShowsTheFirstPage();
    void dictationKeyLabels_data();
    void dictationKeyLabels();
};

void OnboardingViewModelTest::dictationKeyGestures_data()
{
    QTest::addColumn<QList<KeyStep>>("steps");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("handsFreeAfter");
    const QString start = OnboardingViewModel::startVoiceInput;
    const QString stop = OnboardingViewModel::stopVoiceInput;
    // A release at or after 300 ms ends a hold and posts stop; one at 299 ms leaves recording
    // running hands-free.
    QTest::newRow("held 0.5 s records while held") << QList<KeyStep>{{0, true}, {500, false}} << QStringList{start, stop} << false;
    QTest::newRow("held exactly 0.3 s counts as a hold") << QList<KeyStep>{{0, true}, {300, false}} << QStringList{start, stop} << false;
    QTest::newRow("a tap of 0.299 s goes hands-free") << QList<KeyStep>{{0, true}, {299, false}} << QStringList{start} << true;
    // The tap at 0–100 ms starts hands-free, the press at 2000 stops it, and the release at 2100
    // adds nothing.
    QTest::newRow("tap, then the next press stops once")
        << QList<KeyStep>{{0, true}, {100, false}, {2000, true}, {2100, false}} << QStringList{start, stop} << false;
    // The second down at 50 ms is ignored; the release at 600 ms is past 300, so it is a hold and
    // stops.
    QTest::newRow("a repeated down is one press") << QList<KeyStep>{{0, true}, {50, true}, {600, false}} << QStringList{start, stop} << false;
    QTest::newRow("an up without a down does nothing") << QList<KeyStep>{{0, false}} << QStringList{} << false;
    QTest::newRow("two holds are two recordings")
        << QList<KeyStep>{{0, true}, {400, false}, {1000, true}, {1500, false}} << QStringList{start, stop, start, stop} << false;
}

void OnboardingViewModelTest::dictationKeyGestures()
{
    QFETCH(QList<KeyStep>, steps);
    QFETCH(QStringList, expected);
    QFETCH(bool, handsFreeAfter);
    OnboardingFixture f;
    // goTo leaves the page already armed, which is why a press at time 0 is seen.
    f.goTo(OnboardingViewModel::dictation);
    int now = 0;
    for (const KeyStep& step : steps) {
        // For {0, down}, {300, up}: advance 0, press; advance 300, release, which gives start then
        // stop.
        f.advance(step.at - now);
        now = step.at;
        f.key(step.down);
    }
    QCOMPARE(f.posted, expected);
    QCOMPARE(f.model->isHandsFree(), handsFreeAfter);
}

void OnboardingViewModelTest::keysBeforeTheSetUpDelayAreNotSeen()
{
    OnboardingFixture f;
    f.goTo(OnboardingViewModel::messageStyle);
    f.model->nextPage();
    // nextPage onto the dictation page arms its key handling only 300 ms later; at 299 ms a press
    // and release are still unseen.
    f.advance(299);
    f.key(true);
    f.key(false);
    QVERIFY(f.posted.isEmpty());
    f.advance(1);
    f.key(true);
    QCOMPARE(f.posted, QStringList{OnboardingViewModel::startVoiceInput});
}

void OnboardingViewModelTest::nextPageStopsMonitorsFirstAndSetsUpLater()
{
    OnboardingFixture f;
    f.goTo(OnboardingViewModel::keyboardTest);
    // Leaving the keyboard test removes its monitor at once, before the next page sets anything
    // up.
    QCOMPARE(f.monitors(), 1);  // the keyboard test's local monitor
    f.model->nextPage();
    QCOMPARE(f.monitors(), 0);
    QCOMPARE(f.model->currentPage(), int(OnboardingViewModel::messageStyle));
    f.model->nextPage();
    QCOMPARE(f.model->currentPage(), int(OnboardingViewModel::dictation));
    QCOMPARE(f.monitors(), 0);
    QVERIFY(!f.model->isMonitoring());
    f.advance(299);
    QCOMPARE(f.monitors(), 0);
    f.advance(1);
    // Arming happens exactly at 300 ms: both monitors and one transcription observer appear
    // together.
    QCOMPARE(f.monitors(), 2);  // local and global
    QCOMPARE(f.env.notifications().observerCount(OnboardingViewModel::voiceTranscription), 1);
    QVERIFY(f.logs.contains(OnboardingViewModel::speechStatusLine + QStringLiteral("3")));

    // Next resets the per-page state.
    f.model->setTranscriptionText(QStringLiteral("hello"));
    f.model->setTextSelectionCompleted(true);
    f.model->setSpotlightVideoTab(2);
    f.model->setSpotlightNextEnabled(true);
    f.model->nextPage();
    QCOMPARE(f.model->transcriptionText(), QString());
    QVERIFY(!f.model->textSelectionCompleted());
    QCOMPARE(f.model->spotlightVideoTab(), 0);
    QVERIFY(!f.model->spotlightNextEnabled());
    QCOMPARE(f.monitors(), 0);
    QCOMPARE(f.env.notifications().observerCount(OnboardingViewModel::voiceTranscription), 0);
}

void OnboardingViewModelTest::leavingDuringHandsFreeEndsTheRecording_data()
{
    QTest::addColumn<bool>("held");
    QTest::newRow("hands-free after a tap") << false;
    QTest::newRow("the key still held") << true;
}

void OnboardingViewModelTest::leavingDuringHandsFreeEndsTheRecording()
{
    QFETCH(bool, held);
    OnboardingFixture f;
    f.goTo(OnboardingViewModel::dictation);
    f.key(true);
    if (!held) {
        f.advance(100);
        f.key(false);
        QVERIFY(f.model->isHandsFree());
    }
    // Leaving ends the recording whether the key is held or hands-free: stop is posted once and
    // hands-free is cleared.
    f.model->nextPage();
    QCOMPARE(f.posted, QStringList({OnboardingViewModel::startVoiceInput, OnboardingViewModel::stopVoiceInput}));
    QVERIFY(!f.model->isHandsFree());
    // The key's later release on another page does nothing.
    f.advance(400);
    f.key(false);
    QCOMPARE(f.posted.size(), 2);
}

void OnboardingViewModelTest::keyboardTestLightsWithTheDictationKeyInOurWindowOnly()
{
    OnboardingFixture f;
    f.goTo(OnboardingViewModel::keyboardTest);
    f.key(true);  // in another application: not seen by the test
    f.advance(0);
    QVERIFY(!f.model->fnKeyPressed());
    f.key(true, true);
    f.advance(0);
    QVERIFY(f.model->fnKeyPressed());
    f.key(false, true);
    f.advance(0);
    QVERIFY(!f.model->fnKeyPressed());
    // The keyboard test only lights the key; it never posts voice-input commands.
    QVERIFY(f.posted.isEmpty());
}

void OnboardingViewModelTest::backSetsThePageUpAgainAndItCanBeCompleted()
{
    OnboardingFixture f;
    f.goTo(OnboardingViewModel::textSelection);
    // Back sets the page up again with the same 300 ms delay, and the dictation tab starts from 0.
    f.model->previousPage();
    QCOMPARE(f.model->currentPage(), int(OnboardingViewModel::dictation));
    QCOMPARE(f.monitors(), 0);
    f.advance(300);
    QCOMPARE(f.monitors(), 2);
    auto* dictation = f.page<DictationPageModel>();
    QVERIFY(dictation);
    QCOMPARE(dictation->selectedTab(), 0);
    f.transcribed(QStringLiteral("Hello there"));
    QVERIFY(dictation->continueEnabled());

    // Back again: the message style page arms nothing and the demo's monitors are gone.
    f.model->previousPage();
    f.advance(300);
    QCOMPARE(f.model->currentPage(), int(OnboardingViewModel::messageStyle));
    QCOMPARE(f.monitors(), 0);
    f.model->previousPage();
    f.advance(300);
    QCOMPARE(f.monitors(), 1);  // the keyboard test again
    // Calls past the first page clamp at 0 instead of going negative.
    for (int i = 0; i < 5; ++i)
        f.model->previousPage();
    QCOMPARE(f.model->currentPage(), 0);
}

void OnboardingViewModelTest::fiftyBackAndNextCyclesLeaveNothingBehind()
{
    OnboardingFixture f;
    // Timers pending before any navigation are the baseline the loop must return to.
    const int timersAtRest = f.env.clock().pendingCount();
    for (int cycle = 0; cycle < 50; ++cycle) {
        for (int page = 0; page < OnboardingViewModel::pageCount - 1; ++page) {
            f.model->nextPage();
            // Odd cycles arm each page going forward and leave each one before it arms going back;
            // even cycles do the reverse, so both tear-down paths run 50 times.
            f.advance(cycle % 2 ? 300 : 10);  // set up, or left before its set-up
        }
        for (int page = OnboardingViewModel::pageCount - 1; page > 0; --page) {
            f.model->previousPage();
            f.advance(cycle % 2 ? 10 : 300);
        }
    }
    QCOMPARE(f.model->currentPage(), 0);
    f.advance(300);
    // Page models deleted with deleteLater only go once deferred deletes are processed; without
    // this the child count below would include them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(f.monitors(), 0);
    QCOMPARE(f.env.notifications().observerCount(OnboardingViewModel::voiceTranscription), 0);
    // Only the welcome page's pill may tick (the view starts it; nothing started it here).
    QCOMPARE(f.env.clock().pendingCount(), timersAtRest);
    // Only the current page's model may remain as a child.
    QCOMPARE(f.model->findChildren<OnboardingPageModel*>().size(), 1);
}

void OnboardingViewModelTest::transcriptionsOnlyAsText()
{
    OnboardingFixture f;
    f.goTo(OnboardingViewModel::dictation);
    // A non-string payload is ignored and the text stays empty; a string is kept exactly, with its
    // spaces and non-ASCII characters.
    f.transcribed(42);
    QCOMPARE(f.model->transcriptionText(), QString());
    f.transcribed(QStringLiteral("  Grüße aus Köln 🎉  "));
    QCOMPARE(f.model->transcriptionText(), QStringLiteral("  Grüße aus Köln 🎉  "));
}

void OnboardingViewModelTest::finishCallsTheCompletionOnce()
{
    OnboardingFixture f;
    int completions = 0;
    f.model->onComplete = [&] { ++completions; };
    f.goTo(OnboardingViewModel::final);
    // On the final page nextPage changes nothing and does not complete; only finish does.
    f.model->nextPage();  // the last page never goes further
    QCOMPARE(f.model->currentPage(), int(OnboardingViewModel::final));
    f.model->finish();
    QCOMPARE(completions, 1);
    QCOMPARE(f.model->currentPage(), int(OnboardingViewModel::final));
    QCOMPARE(f.monitors(), 0);
}

void OnboardingViewModelTest::closedWindowListensToNothing()
{
    OnboardingFixture f;
    f.goTo(OnboardingViewModel::dictation);
    f.key(true);
    f.advance(100);
    f.key(false);  // hands-free
    // Hiding the window ends the hands-free recording and removes every monitor, so the press
    // below posts nothing.
    f.model->windowHidden();
    QCOMPARE(f.posted.last(), OnboardingViewModel::stopVoiceInput);
    QCOMPARE(f.monitors(), 0);
    f.key(true);
    QCOMPARE(f.posted.size(), 2);
    // Showing the window again re-arms at once, without the 300 ms delay, and stays on the same
    // page.
    f.model->windowShown();
    QCOMPARE(f.model->currentPage(), int(OnboardingViewModel::dictation));
    QCOMPARE(f.monitors(), 2);
    // The press made while hidden was never seen, so this release does nothing and the next press
    // starts a new recording.
    f.key(false);
    f.key(true);
    QCOMPARE(f.posted.last(), OnboardingViewModel::startVoiceInput);
}

void OnboardingViewModelTest::missingIntroShowsTheFirstPageAfterAPause()
{
    FakeEnvironment env;
    OnboardingViewModel model;
    QVERIFY(model.showingIntroVideo());
    // With an empty URL the intro is left after a 500 ms pause: still showing at 499 ms, gone at
    // 500.
    model.startIntro(QUrl());
    env.clock().advance(Duration(499));
    QVERIFY(model.showingIntroVideo());
    env.clock().advance(Duration(1));
    QVERIFY(!model.showingIntroVideo());
    QCOMPARE(model.currentPage(), 0);
}

void OnboardingViewModelTest::anIntroThatCannotPlayShowsTheFirstPage()
{
    FakeEnvironment env;
    LogCapture logs;
    QTemporaryDir folder;
    // A file with a movie's name but not a movie's content, so the failure only shows up while
    // loading or playing it.
    QFile broken(folder.filePath(QStringLiteral("starto.mov")));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("not a movie at all");
    broken.close();
    OnboardingViewModel model;
    model.startIntro(QUrl::fromLocalFile(broken.fileName()));
    QVERIFY(model.introClip());
    // This waits in real time, up to 10 s, because the playback failure is reported
    // asynchronously; the clip is released once the intro is left.
    QTRY_VERIFY_WITH_TIMEOUT(!model.showingIntroVideo(), 10000);
    QVERIFY(!model.introClip());
}

void OnboardingViewModelTest::dictationKeyLabels_data()
{
    QTest::addColumn<QString>("keysym");
    QTest::addColumn<QString>("label");
    // An empty or blank key symbol means the default key; known symbols get their label, and
    // others are shown with underscores turned into spaces.
    QTest::newRow("the default") << "" << "Right Ctrl";
    QTest::newRow("Right Ctrl") << "Control_R" << "Right Ctrl";
    QTest::newRow("AltGr") << "ISO_Level3_Shift" << "AltGr";
    QTest::newRow("a key without a known label") << "F13" << "F13";
    QTest::newRow("underscores become spaces") << "KP_Enter" << "KP Enter";
    QTest::newRow("blanks name the default") << "  " << "Right Ctrl";
}

void OnboardingViewModelTest::dictationKeyLabels()
{
    QFETCH(QString, keysym);
    QFETCH(QString, label);
    QCOMPARE(dictationkey::displayName(keysym), label);
}

TEVU_TEST(OnboardingViewModelTest)
#include "OnboardingViewModelTest.moc"
