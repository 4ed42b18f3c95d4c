/*
 * Drives the app delegate through its launch branches (onboarding, sign-in, running) and its
 * running behaviour on the fake platform and virtual clock, checking windows, monitors, the key
 * grab, log lines and preferences. Each test builds a Launch, seeds preferences, the signed-in
 * user, the keyring or the services config, and then calls start. start runs didFinishLaunching
 * and moves the virtual clock so the delayed key monitors and grab are in place. Later steps
 * advance the clock to fire the delegate's timers, and flush deferred deletions so a QPointer
 * shows whether a window is really gone. Each data-driven slot is paired with a _data slot that
 * fills its rows.
 */
#include "app/AppDelegate.h"
#include "commandbar/providers/SnippetManager.h"
#include "app/FeedbackPanel.h"
#include "app/ShortcutManager.h"
#include "app/StatusMenu.h"
#include "cloud/Firestore.h"
#include "commandbar/SpotlightWindow.h"
#include "core/Shared.h"
#include "download/DownloadWindow.h"
#include "download/VideoDownloader.h"
#include "onboarding/OnboardingWindow.h"
#include "panels/ScreenshotWindow.h"
#include "panels/TranslateViewModel.h"
#include "panels/TranslateWindow.h"
#include "panels/XReplyWindow.h"
#include "selection/BubbleWindow.h"
#include "selection/SelectionEngine.h"
#include "services/AuthService.h"
#include "services/AuthWindow.h"
#include "services/CreditsService.h"
#include "services/OpenAIService.h"
#include "services/StreamingSession.h"
#include "settings/AccountSettingsView.h"
#include "settings/SettingsWindow.h"
#include "settings/ShortcutsSettingsView.h"
#include "settings/SnippetEditorWindowController.h"
#include "platform/fake/FakePlatform.h"
#include "support/AnswerRecorder.h"
#include "support/CloudTestSupport.h"
#include "support/FakeEnvironment.h"
#include "support/KeyEvents.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"
#include "support/VisibleAlert.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QNetworkAccessManager>
#include <QGuiApplication>
#include <QMenu>
#include <QWindow>
#include <QSystemTrayIcon>
#include <QTest>

using namespace tevu;
using namespace tevu::test;

namespace {
// Preference that marks onboarding as done. Launch::onboarded sets it, and the first launch must
// leave it false until Get Started.
const QString onboardedKey = QStringLiteral("tevu_has_completed_onboarding");
// The exact log line the delegate writes when the key grab cannot be installed. It is compared
// verbatim, so any change to the wording must be made in both places.
const QString grabFailed =
    QStringLiteral("Failed to create CGEvent tap for Cmd+Space. Make sure accessibility is enabled.");

// True when a visible feedback panel shows exactly `text`. The panel is found by its object name
// among the top-level windows, and its text is read through the "viewModel" dynamic property's
// "text" property.
bool feedbackShown(const QString& text)
{
    // Flushing deferred deletions first drops a panel that was hidden and scheduled with
    // deleteLater. Without it, a panel that already went away could still be listed among the
    // top-level windows.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        // A window without a "viewModel" property yields null here and is skipped by the check
        // below.
        const auto* model = window->property("viewModel").value<QObject*>();
        if (window->objectName() == FeedbackPanel::objectName && window->isVisible() && model
            && model->property("text").toString() == text)
            return true;
    }
    return false;
}

// Creates the parent folders, then writes `bytes` over any existing file. Returns true only when
// the file opened and every byte was written, so an empty array gives true and an empty file.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    // The result of mkpath is not checked: a folder that could not be made shows up as the open
    // failure below.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Preference key holding the saved user record. A refused session must remove it, and a launch
// where it is set but the session is unusable must still sign out.
const QString savedUserKey = QStringLiteral("tevu_current_user");
// Keyring entry for the refresh token. Its suffix is the same project id as the one in the default
// session file that signedInEarlier writes.
const QString refreshTokenKey = QStringLiteral("firebase-refresh-token/demo-tevu");

// One launch of the hub on a fresh fake environment. The delegate is made when Launch is
// constructed, after env and logs, but does nothing until start runs didFinishLaunching.
struct Launch {
    FakeEnvironment env;
    LogCapture logs;
    std::unique_ptr<AppDelegate> delegate = std::make_unique<AppDelegate>();

    // The delegate goes first, while the environment it uses still exists. Flushing deferred
    // deletions then removes the windows it scheduled for deletion before env and logs are
    // destroyed.
    ~Launch()
    {
        delegate.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Must come before start. It marks onboarding as done and, with signedIn, puts a user in the
    // shared auth service, so the launch takes the running branch. With signedIn false the launch
    // shows sign-in instead.
    void onboarded(bool signedIn)
    {
        env.preferences().setBool(onboardedKey, true);
        if (signedIn)
            AuthService::shared().currentUser = AppUser{QStringLiteral("uid-1"), QStringLiteral("ada@example.com"), {}};
    }
    // Session file of the hosted sign-in client, under the environment's data folder.
    QString sessionFile() { return env.environment().paths->dataDir() + QStringLiteral("/firebase-session.json"); }
    // A user who signed in on an earlier run: the hosted client's session file and its token in the keyring.
    bool signedInEarlier(const QByteArray& session = R"({"projectId":"demo-tevu","uid":"uid-1","email":"ada@example.com","isAnonymous":false})")
    {
        // The refresh token goes into the fake keyring unconditionally. The result reports only
        // the session file write, so a false return means the file could not be written.
        env.platform().secretStore->entries.insert(refreshTokenKey, "refresh-uid-1");
        return writeFile(sessionFile(), session);
    }
    // Runs the launch, then moves the virtual clock 150 ms. That is past the 0.1 s delay, so when
    // start returns, the branch that installs key monitors and the grab has done so.
    void start()
    {
        delegate->didFinishLaunching();
        env.clock().advance(Duration(150));  // the key monitors and the grab come 0.1 s later
    }
    // The fake that stands in for the global Ctrl+Space grab. Tests press chords, type keys and
    // read its handover record through it.
    FakeKeyGrab& grab() { return *env.platform().keyGrab; }
    // The delegate's own monitors: the mouse, two key-down and two modifier monitors.
    int monitors()
    {
        // Each of the five optional monitor tokens counts one when present. A result of 5 means
        // all are in; 1 means only the mouse monitor, as while accessibility is still missing.
        int count = 0;
        for (const auto* token : {&delegate->mouseDownMonitor, &delegate->hotkeyMonitor, &delegate->localHotkeyMonitor,
                                  &delegate->fnKeyMonitor, &delegate->localFnKeyMonitor})
            count += token->has_value() ? 1 : 0;
        return count;
    }
};
}  // namespace

// The launch's three roads, the running branch's listeners and the Ctrl+Space grab, the shortcuts, the
// routes other parts of tevu reach the hub by, sign-out and quit; on the fake platform.
class HubLaunchTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void firstLaunchGoesThroughOnboardingToSignIn();
    void signingInStartsTheRunningApp();
    void laterLaunchWithASavedUserRunsAtOnce();
    // Each _data slot fills the rows of the slot of the same name without the suffix; QTest runs
    // that slot once per row, and QFETCH reads the row's columns.
    void theSnippetExpansionStartsWithTheRunningApp_data();
    void theSnippetExpansionStartsWithTheRunningApp();
    void aDamagedPreferencesFileKeepsTheSignIn();
    void aSavedUserWithoutASessionSignsInAgain_data();
    void aSavedUserWithoutASessionSignsInAgain();
    void aSessionTheServiceRefusesReturnsToSignIn_data();
    void aSessionTheServiceRefusesReturnsToSignIn();
    void aServicesFileWithAWrongMemberIsShownAndNotWorkedAround();
    void ctrlSpaceOpensTheCommandBarOnlyWithCtrlAlone_data();
    void ctrlSpaceOpensTheCommandBarOnlyWithCtrlAlone();
    void aGrabAnotherProgramHoldsIsReportedAndTheRestRuns();
    void tevuIsRunningOnceCtrlSpaceIsItsOwn_data();
    void tevuIsRunningOnceCtrlSpaceIsItsOwn();
    void theKeysTypedAfterCtrlSpaceGoToTheBar_data();
    void theKeysTypedAfterCtrlSpaceGoToTheBar();
    void theKeysWaitForAccessibility();
    void shortcutsAreDispatchedAndKeptFromOurWindows_data();
    void shortcutsAreDispatchedAndKeptFromOurWindows();
    void everyEndOfARecordingGivesTheShortcutsBack_data();
    void everyEndOfARecordingGivesTheShortcutsBack();
    void notificationRoutes_data();
    void notificationRoutes();
    void signOutReturnsToSignInAndStopsWatching();
    void theDownloadPanelIsNewEachTime();
    void quitTearsEverythingDown();
    void quitEndsARunningDownload();
    void aSelectionShowsTheBubbleWiredToTheActions();
    void closeAllStopsTheAnswerAndClosesTransientPanels();
    void screenshotShortcutHandsThePictureToThePanel();
    void bubbleActions_data();
    void bubbleActions();
    void bubbleActionsOutliveTheDelegate();
    void webSearchEncodesTheWholeSelection_data();
    void webSearchEncodesTheWholeSelection();
    void howToUseOpensTheWebsitesDocs_data();
    void howToUseOpensTheWebsitesDocs();
};

void HubLaunchTest::firstLaunchGoesThroughOnboardingToSignIn()
{
    Launch launch;
    // A user left over from before the first launch. The onboarding branch must sign it out.
    AuthService::shared().currentUser = AppUser{QStringLiteral("uid-0"), QStringLiteral("old@example.com"), {}};
    launch.start();
    // The onboarding first: any saved user is signed out, the credit balance is the demo's.
    QVERIFY(!AuthService::shared().currentUser);
    QVERIFY(launch.delegate->onboardingWindow);
    QVERIFY(launch.delegate->onboardingWindow->isVisible());
    // The demo balance of 10 is shown only while onboarding is up. After Get Started the balance
    // reads 0, so the demo figure does not carry into the signed-out state.
    QCOMPARE(CreditsService::shared().credits(), 10.0);
    QVERIFY(!launch.delegate->authWindow);
    QVERIFY(!launch.env.preferences().boolValue(onboardedKey));

    // Closing it keeps it unfinished; a second start of tevu shows it again, on the same page.
    OnboardingWindow& window = *launch.delegate->onboardingWindow;
    // endIntro and then one nextPage leave the window on page 1. Hiding it with orderOut and
    // reopening must keep that page rather than start over.
    window.viewModel().endIntro();
    window.viewModel().nextPage();
    window.orderOut();
    launch.delegate->reopen();
    QVERIFY(window.isVisible());
    QCOMPARE(window.viewModel().currentPage(), 1);
    QVERIFY(!launch.delegate->authWindow);

    // Get Started hands over to sign-in.
    window.viewModel().finish();
    // The delegate lets go of its pointer as soon as finish runs. The flush that follows deletes
    // the window itself.
    QVERIFY(!launch.delegate->onboardingWindow);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(launch.env.preferences().boolValue(onboardedKey));
    QCOMPARE(CreditsService::shared().credits(), 0.0);
    // Sign-in is up while the running parts stay off: no status menu, none of the five monitors,
    // no grab.
    QVERIFY(launch.delegate->authWindow);
    QVERIFY(!launch.delegate->statusMenu);
    QCOMPARE(launch.monitors(), 0);
    QVERIFY(!launch.grab().isGrabbed());
    // The delegate has registered itself as the shared instance that the rest of the app reaches
    // it through.
    QCOMPARE(AppDelegate::shared(), launch.delegate.get());
}

void HubLaunchTest::signingInStartsTheRunningApp()
{
    Launch launch;
    // Onboarding is done but no user is set, so the launch stops at the sign-in window.
    launch.onboarded(false);
    launch.start();
    QVERIFY(launch.delegate->authWindow);
    QVERIFY(!launch.delegate->statusMenu);

    // The user is put in place before the success callback, as a finished sign-in would leave it.
    AuthService::shared().currentUser = AppUser{QStringLiteral("uid-1"), QStringLiteral("ada@example.com"), {}};
    launch.delegate->authWindow->onAuthSuccess();
    // The running branch starts from the callback, so its key monitors need the same 0.1 s delay
    // to pass again.
    launch.env.clock().advance(Duration(150));
    QVERIFY(launch.delegate->statusMenu);
    QVERIFY(launch.delegate->selectionEngine);
    QVERIFY(launch.grab().isGrabbed());
    QCOMPARE(launch.monitors(), 5);
}

void HubLaunchTest::laterLaunchWithASavedUserRunsAtOnce()
{
    Launch launch;
    launch.onboarded(true);
    launch.start();
    QVERIFY(!launch.delegate->authWindow);
    QVERIFY(launch.delegate->statusMenu);
    // The tray item exists and carries its tooltip text.
    QCOMPARE(launch.delegate->statusMenu->statusItem->toolTip(), QStringLiteral("tevu"));
    QVERIFY(launch.delegate->voiceInputWindow);
    QCOMPARE(launch.monitors(), 5);
    // The grab holds the space key with exactly the command modifier flag and no other flag.
    QCOMPARE(launch.grab().grabbed->keyCode, KeyCode::space);
    QCOMPARE(launch.grab().grabbed->modifiers, ModifierFlags(ModifierFlag::command));
    QVERIFY(launch.logs.contains(QStringLiteral("Cmd+Space event tap installed successfully")));
}

void HubLaunchTest::theSnippetExpansionStartsWithTheRunningApp_data()
{
    QTest::addColumn<QString>("stored");  // the switch's stored value: none, "on" or "off"
    QTest::newRow("switch never touched") << QString();
    QTest::newRow("switch on") << QStringLiteral("on");
    QTest::newRow("switch off") << QStringLiteral("off");
}

void HubLaunchTest::theSnippetExpansionStartsWithTheRunningApp()
{
    QFETCH(QString, stored);
    Launch launch;
    // The row with an empty string writes nothing, leaving the switch unset. That case must behave
    // as on, because `on` below is true for anything but "off".
    if (!stored.isEmpty())
        launch.env.preferences().setBool(SnippetManager::expansionEnabledKey, stored == u"on");
    launch.onboarded(true);
    launch.start();
    const bool on = stored != u"off";
    QCOMPARE(SnippetManager::shared().isMonitoring(), on);
    // Monitoring starts exactly once when on, and its start line is never written when off.
    QCOMPARE(launch.logs.count(QStringLiteral("SnippetManager: Global snippet monitoring started")), on ? 1 : 0);
    // The placeholder line must never appear in any row.
    QVERIFY(!launch.logs.contains(QStringLiteral("SnippetManager.startGlobalMonitoring is not available yet")));
}

void HubLaunchTest::aDamagedPreferencesFileKeepsTheSignIn()
{
    Launch launch;
    QVERIFY(launch.signedInEarlier());
    // The preferences file, onboarding flag and all, is damaged: it goes aside and tevu starts without it.
    const QString ini = launch.env.root() + QStringLiteral("/tevu.ini");
    // The file's contents do not parse as a preferences file, so opening it loses the stored
    // values, including the onboarding flag.
    QVERIFY(writeFile(ini, QByteArray("tevu_has_completed_onboarding=\xff\xfe\x01\n[[[broken")));
    // The environment's preferences are replaced before start, so the launch reads the damaged
    // file.
    launch.env.environment().preferences = Preferences::openFile(ini);
    // The preferences noticed the damage before the launch began.
    QVERIFY(launch.env.preferences().lostStoredValues());
    launch.start();

    // Not a first start: the user is still signed in and tevu runs.
    QCOMPARE(AuthService::shared().currentUser.value_or(AppUser{}).uid, QStringLiteral("uid-1"));
    QVERIFY(!launch.delegate->authWindow);
    QVERIFY(launch.delegate->statusMenu);
    launch.env.clock().advance(Duration(1000));  // the keyring's answers come on later turns
    // Neither the session file nor the refresh token was thrown away along with the damaged
    // preferences.
    QVERIFY(QFile::exists(launch.sessionFile()));
    QVERIFY(launch.env.platform().secretStore->entries.contains(refreshTokenKey));
    // Nor is the next start a first one.
    QVERIFY(launch.env.preferences().boolValue(onboardedKey));
    // The damaged file itself is kept at the moved-aside path.
    QVERIFY(QFile::exists(launch.env.preferences().movedAsidePath()));
}

void HubLaunchTest::aSavedUserWithoutASessionSignsInAgain_data()
{
    // Rows cover a missing session file, one that does not parse, and one whose project id differs
    // from the keyring entry's project.
    QTest::addColumn<QByteArray>("session");  // empty: no session file
    QTest::newRow("the session file is gone") << QByteArray();
    QTest::newRow("the session file is unreadable (moved aside)") << QByteArray("{\"uid\": 12, broken");
    QTest::newRow("the session belongs to another project (the services file changed)")
        << QByteArray(R"({"projectId":"another-project","uid":"uid-1","isAnonymous":false})");
}

void HubLaunchTest::aSavedUserWithoutASessionSignsInAgain()
{
    QFETCH(QByteArray, session);
    Launch launch;
    launch.onboarded(false);
    // A user record is saved in the preferences, but onboarded(false) leaves no current user. The
    // launch has only the record and the session to go on.
    launch.env.preferences().setData(savedUserKey, R"({"uid":"uid-1","email":"ada@example.com"})");
    // In the empty-session row, signedInEarlier is skipped, so there is neither a keyring token
    // nor a session file.
    if (!session.isEmpty())
        QVERIFY(launch.signedInEarlier(session));
    launch.start();

    // Signed out, with the sign-in window, rather than an app whose every cloud call fails.
    QVERIFY(!AuthService::shared().currentUser);
    QVERIFY(launch.delegate->authWindow);
    QVERIFY(!launch.delegate->statusMenu);
    // The credits listener never started, so there is no cloud listener with a user that cannot
    // authenticate.
    QVERIFY(!CreditsService::shared().isListening);
    // The launch logs why it signed out.
    QVERIFY(launch.logs.contains(AuthService::noSessionLine));
}

void HubLaunchTest::aSessionTheServiceRefusesReturnsToSignIn_data()
{
    // Each row gives the token service's answer and whether that answer must end the session.
    QTest::addColumn<PeerReply>("answer");  // the sign-in service's answer when the saved session's token is renewed
    QTest::addColumn<bool>("refused");
    // Builds a 400 JSON error whose message is the given code, which is how these rows express a
    // refusal.
    const auto refusal = [](const QByteArray& code) {
        return PeerReply::json(R"({"error":{"code":400,"message":")" + code + R"("}})", 400);
    };
    QTest::newRow("the token was revoked") << refusal("INVALID_REFRESH_TOKEN") << true;
    QTest::newRow("the account was deleted") << refusal("USER_NOT_FOUND") << true;
    QTest::newRow("the account was disabled") << refusal("USER_DISABLED") << true;
    // A 503 with a plain-text body is a failing service, not a refusal: the session must survive
    // it.
    QTest::newRow("the service fails") << PeerReply::text("busy", 503) << false;
    // A 4000-byte body cut after 10 bytes makes the connection break partway through the answer.
    // It must count as unreachable, not refused.
    PeerReply cut = PeerReply::json(QByteArray(4000, ' '));
    cut.cutAfterBytes = 10;
    QTest::newRow("the connection breaks") << cut << false;
}

void HubLaunchTest::aSessionTheServiceRefusesReturnsToSignIn()
{
    QFETCH(PeerReply, answer);
    QFETCH(bool, refused);
    Launch launch;
    // A local HTTP peer answers the token renewal with the row's reply. Pointing the token base
    // URL at it makes the launch's first token request land there.
    HttpPeer identity;
    identity.route("POST", "/v1/token", answer);
    launch.env.services().firebaseTokenBaseURL = identity.baseUrl();
    QVERIFY(launch.signedInEarlier());
    launch.env.preferences().setBool(onboardedKey, true);
    launch.start();
    QVERIFY(launch.delegate->statusMenu);  // signed in from the saved session
    if (refused)
        CreditsService::shared().setCredits(49.99);  // a balance read before the session ended
    QAction& line = *launch.delegate->statusMenu->requestCountMenuItem;
    QStringList lines{line.text()};
    connect(&line, &QAction::changed, &line, [&] { lines << line.text(); });

    // The credit ledger's first look needs a token: the sign-in service answers.
    QVERIFY(settle(launch.env, [&] {
        return AuthService::shared().hasSessionEnded() || CreditsService::shared().isAccountUnreachable();
    }));
    launch.env.clock().advance(Duration(150));  // the way to the sign-in window takes 0.1 s
    // A question asked once the outcome is known must fail at once with the error for that
    // outcome. Its text mixes scripts and an emoji.
    AnswerRecorder question;
    OpenAIService::shared().processText(AIAction::ask, QStringLiteral("Grüße aus 東京 🌍"), QStringLiteral("what is this?"), {},
                                        question.chunk(), question.complete(), question.error());
    QVERIFY(settle(launch.env, [&] { return question.ended(); }));
    if (refused) {
        QVERIFY(launch.delegate->authWindow && launch.delegate->authWindow->isVisible());
        QCOMPARE(launch.delegate->authWindow->viewModel().errorText(), AuthError::sessionEndedText);
        QVERIFY(launch.delegate->authWindow->viewModel().errorVisible());
        QVERIFY(!launch.delegate->selectionEngine);
        QCOMPARE(line.text(), StatusMenu::sessionEndedCreditsTitle);
        // Exactly one event is recorded, the session-ended error, with no chunks and no completion
        // before it.
        QCOMPARE(question.events, QStringList{QStringLiteral("error:") + AuthError::sessionEndedText});
        for (const QString& text : std::as_const(lines))
            QVERIFY2(!text.contains(QLatin1String("cannot reach")), qPrintable(text));
        QVERIFY(!AuthService::shared().currentUser);
        // The saved user record is gone, so the next launch does not sign in from it again.
        QVERIFY(!launch.env.preferences().contains(savedUserKey));

        // The settings, opened from the tray after the sign-in window was closed, agree with the tray: no
        // balance as if it held, and the Account tab's button signs in, as its line asks.
        launch.delegate->authWindow->hide();
        // Settings are opened on the Account tab while the sign-in window is hidden, as the tray
        // would open them.
        launch.delegate->openSettingsWithTab(SettingsTab::account);
        launch.env.clock().advance(Duration(10));
        QPointer<SettingsWindow> settings = launch.delegate->settingsWindow;
        QVERIFY(settings && settings->isVisible());
        auto* account = qobject_cast<AccountSettingsView*>(settings->content().pageObject());
        QVERIFY(account);
        QCOMPARE(account->subtitle(), AuthError::sessionEndedText);
        // Both the Account page and the window's own header show the unknown-balance text, not the
        // 49.99 read before the session ended.
        QCOMPARE(account->creditsText(), AccountSettingsView::unknownBalanceText);
        QCOMPARE(settings->content().creditsText(), AccountSettingsView::unknownBalanceText);
        QVERIFY(account->hasSessionEnded());
        // Signing in from the Account page closes the settings and brings back the sign-in window,
        // still with the session-ended error.
        account->signIn();
        QVERIFY(!launch.delegate->settingsWindow);
        QVERIFY(launch.delegate->authWindow && launch.delegate->authWindow->isVisible());
        QCOMPARE(launch.delegate->authWindow->viewModel().errorText(), AuthError::sessionEndedText);
    } else {
        // Still a connection problem: signed in, no sign-in window, tried again later.
        QVERIFY(!launch.delegate->authWindow);
        // The credits line says unreachable, and the question's error says the same.
        QCOMPARE(line.text(), StatusMenu::unreachableCreditsTitle);
        QCOMPARE(question.events, QStringList{QStringLiteral("error:") + CreditsService::accountUnreachableText});
        QCOMPARE(AuthService::shared().currentUser.value_or(AppUser{}).uid, QStringLiteral("uid-1"));
        // The session file stays, so the next attempt can still renew the token.
        QVERIFY(QFile::exists(launch.sessionFile()));
    }
}

void HubLaunchTest::aServicesFileWithAWrongMemberIsShownAndNotWorkedAround()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("services.json"));
    // firestoreBaseURL is written as the number 8080, not a string. The other members are valid.
    QVERIFY(writeFile(path, "{\"firebaseProjectId\": \"demo-tevu\", \"firebaseApiKey\": \"key\", "
                            "\"firebaseAuthBaseURL\": \"http://127.0.0.1:9\", \"firestoreBaseURL\": 8080}"));
    // TEVU_SERVICES points at the temporary file only while the config loads, and is then
    // restored. isNull tells an unset variable from one set to empty, so an unset variable becomes
    // unset again.
    const QByteArray named = qgetenv("TEVU_SERVICES");
    qputenv("TEVU_SERVICES", path.toUtf8());
    // The load returns both the config it could read and the error describing the bad member.
    const ServicesConfig::LoadResult loaded = ServicesConfig::load(folder.path());
    if (named.isNull())
        qunsetenv("TEVU_SERVICES");
    else
        qputenv("TEVU_SERVICES", named);

    Launch launch;
    // The loaded config and its error are installed in the environment before the launch, as the
    // app would receive them.
    launch.env.services() = loaded.config;
    launch.env.environment().servicesError = loaded.error;
    launch.onboarded(true);
    launch.start();

    // The user hears which file and which member...
    QMessageBox* alert = visibleAlert();
    QVERIFY(alert);
    QCOMPARE(alert->text(), AppDelegate::servicesAlertTitle);
    QVERIFY2(alert->informativeText().contains(path), qPrintable(alert->informativeText()));
    QVERIFY(alert->informativeText().contains(QStringLiteral("member \"firestoreBaseURL\" is not a string")));
    // ... and the database client has no host to talk to: the public one does not stand in for theirs.
    QVERIFY(Firestore::shared().endpoint(QStringLiteral(":batchGet")).host().isEmpty());
    QCOMPARE(launch.env.services().firebaseAuthBaseURL, QStringLiteral("http://127.0.0.1:9"));  // the rest is theirs
    // The alert is closed so it does not stay up into the next test.
    closeAlerts();
}

void HubLaunchTest::ctrlSpaceOpensTheCommandBarOnlyWithCtrlAlone_data()
{
    // Rows with the command flag alone, or with Caps Lock and the dictation flag added, open the
    // bar. Adding shift, option or control keeps it closed.
    QTest::addColumn<ModifierFlags>("flags");
    QTest::addColumn<bool>("opens");
    QTest::newRow("Ctrl") << ModifierFlags(ModifierFlag::command) << true;
    QTest::newRow("Ctrl with Caps Lock and the dictation key") << (ModifierFlag::command | ModifierFlag::capsLock | ModifierFlag::function) << true;
    QTest::newRow("Ctrl+Shift") << (ModifierFlag::command | ModifierFlag::shift) << false;
    QTest::newRow("Ctrl+Alt") << (ModifierFlag::command | ModifierFlag::option) << false;
    QTest::newRow("Ctrl+Super") << (ModifierFlag::command | ModifierFlag::control) << false;
}

void HubLaunchTest::ctrlSpaceOpensTheCommandBarOnlyWithCtrlAlone()
{
    QFETCH(ModifierFlags, flags);
    QFETCH(bool, opens);
    Launch launch;
    launch.onboarded(true);
    launch.start();
    QVERIFY(launch.grab().press(flags));
    // The 10 ms let the delegate's queued reaction to the chord run before the bar is checked.
    launch.env.clock().advance(Duration(10));
    QCOMPARE(launch.delegate->spotlightWindow && launch.delegate->spotlightWindow->isVisible(), opens);
}

void HubLaunchTest::aGrabAnotherProgramHoldsIsReportedAndTheRestRuns()
{
    Launch launch;
    launch.onboarded(true);
    // The fake grab is set to fail as if another program held the chord, before the launch tries
    // to take it.
    launch.grab().heldByAnotherProgram = true;
    launch.start();
    QVERIFY(launch.logs.contains(grabFailed));
    // No tap is kept, but all five key and mouse monitors still went in.
    QVERIFY(!launch.delegate->cmdSpaceEventTap);
    QCOMPARE(launch.monitors(), 5);

    // Turned off in the settings, then on again once the other program let go.
    launch.env.preferences().setBool(AppDelegate::cmdSpaceEnabledKey, false);
    launch.env.notifications().post(QStringLiteral("tevu_cmd_space_toggle"));
    QVERIFY(!launch.grab().isGrabbed());
    // Once the other program lets go, switching back on takes the grab, and the chord opens the
    // bar.
    launch.grab().heldByAnotherProgram = false;
    launch.env.preferences().setBool(AppDelegate::cmdSpaceEnabledKey, true);
    launch.env.notifications().post(QStringLiteral("tevu_cmd_space_toggle"));
    QVERIFY(launch.grab().isGrabbed());
    QVERIFY(launch.grab().press(ModifierFlag::command));
    launch.env.clock().advance(Duration(10));
    QVERIFY(launch.delegate->spotlightWindow && launch.delegate->spotlightWindow->isVisible());
}

void HubLaunchTest::tevuIsRunningOnceCtrlSpaceIsItsOwn_data()
{
    QTest::addColumn<bool>("onboarded");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<bool>("grantedOnPrompt");  // the alert's prompt switches the desktop's accessibility on
    QTest::addColumn<bool>("atOnce");  // said by the launch itself, before the key monitors are in
    // With a user and accessibility, the running line waits for the grab. Every row with a window
    // up instead (onboarding, sign-in, accessibility alert) logs it during the launch itself.
    QTest::newRow("a saved user: once the grab is in") << true << true << true << true << false;
    QTest::newRow("first start: the onboarding is up") << false << false << true << true << true;
    QTest::newRow("no saved user: the sign-in is up") << true << false << true << true << true;
    QTest::newRow("no accessibility yet: the alert is up") << true << true << false << false << true;
    QTest::newRow("accessibility switched on at the start: once the grab is in")
        << true << true << false << true << false;
}

void HubLaunchTest::tevuIsRunningOnceCtrlSpaceIsItsOwn()
{
    QFETCH(bool, onboarded);
    QFETCH(bool, signedIn);
    QFETCH(bool, trusted);
    QFETCH(bool, grantedOnPrompt);
    QFETCH(bool, atOnce);
    Launch launch;
    if (onboarded)
        launch.onboarded(signedIn);
    launch.env.platform().accessibility->trusted = trusted;
    launch.env.platform().accessibility->grantOnPrompt = grantedOnPrompt;
    // didFinishLaunching is called directly instead of start, so the log can be checked before the
    // virtual clock moves.
    launch.delegate->didFinishLaunching();
    QCOMPARE(launch.logs.contains(AppDelegate::runningLogLine), atOnce);
    // The accessibility poll's next tick, then the key monitors' delay.
    if (!trusted)
        launch.env.clock().advance(Duration(1000));
    launch.env.clock().advance(AppDelegate::keyMonitorDelay);
    QVERIFY(launch.logs.contains(AppDelegate::runningLogLine));
    // Whatever the branch, the running line is logged exactly once, not once at launch and again
    // after the grab.
    QCOMPARE(launch.logs.count(AppDelegate::runningLogLine), 1);
    if (!atOnce) {
        QVERIFY(launch.grab().isGrabbed());
        const QStringList lines = launch.logs.lines();
        // In the grab rows, the grab's success line comes earlier in the log than the running
        // line.
        QVERIFY(lines.indexOf(QStringLiteral("Cmd+Space event tap installed successfully"))
                < lines.indexOf(AppDelegate::runningLogLine));
    }
}

void HubLaunchTest::theKeysTypedAfterCtrlSpaceGoToTheBar_data()
{
    QTest::addColumn<bool>("keyboardTaken");  // another program holds the keyboard
    QTest::addColumn<bool>("barOpen");        // the bar is open already
    QTest::newRow("the bar opens with them") << false << false;
    QTest::newRow("an open bar takes them") << false << true;
    QTest::newRow("another program holds the keyboard: the bar opens all the same") << true << false;
}

void HubLaunchTest::theKeysTypedAfterCtrlSpaceGoToTheBar()
{
    QFETCH(bool, keyboardTaken);
    QFETCH(bool, barOpen);
    Launch launch;
    launch.onboarded(true);
    launch.start();
    FakeKeyGrab& grab = launch.grab();
    // For the open-bar row, a first press opens the bar before the press under test.
    if (barOpen) {
        QVERIFY(grab.press(ModifierFlag::command));
        launch.env.clock().advance(Duration(10));
    }
    // The handover record is cleared so only the keys typed after the next press are checked.
    grab.keyboardHeldByAnotherProgram = keyboardTaken;
    grab.handedTo.clear();
    QVERIFY(grab.press(ModifierFlag::command));
    // The press takes the keyboard only when no other program holds it.
    QCOMPARE(grab.isHoldingKeyboard(), !keyboardTaken);
    grab.type(QStringLiteral("zoë"));
    launch.env.clock().advance(Duration(10));

    SpotlightWindow* bar = launch.delegate->spotlightWindow;
    QVERIFY(bar && bar->isVisible());
    // The window id of the bar's search view is where the typed keys must be handed.
    const quint64 window = quint64(bar->searchBarHostingView->winId());
    using Handed = QList<std::pair<quint64, QStringList>>;
    // Expected: one handover of the typed text to that window, or no handover at all when the
    // keyboard could not be taken.
    const Handed expected = keyboardTaken ? Handed() : Handed{{window, {QStringLiteral("zoë")}}};
    QCOMPARE(grab.handedTo, expected);
    // After handing the keys over, the grab no longer holds the keyboard.
    QVERIFY(!grab.isHoldingKeyboard());

    // Closed before it took the keys typed for it: the keyboard goes back, and the keys are dropped.
    QVERIFY(grab.press(ModifierFlag::command));
    grab.type(QStringLiteral("vi"));
    // Closing the bar with keys still waiting drops them once and gives the keyboard back. When
    // the keyboard was never held, nothing is dropped.
    const int drops = grab.drops;
    bar->closeWindow();
    QCOMPARE(grab.drops, drops + (keyboardTaken ? 0 : 1));
    QVERIFY(!grab.isHoldingKeyboard());
}

void HubLaunchTest::theKeysWaitForAccessibility()
{
    Launch launch;
    launch.onboarded(true);
    // Accessibility is missing, and the prompt does not grant it.
    launch.env.platform().accessibility->trusted = false;
    launch.env.platform().accessibility->grantOnPrompt = false;
    launch.start();
    QCOMPARE(launch.monitors(), 1);  // the mouse only
    QVERIFY(!launch.grab().isGrabbed());

    // Three seconds of polling while still untrusted install nothing more.
    launch.env.clock().advance(Duration(3000));
    QCOMPARE(launch.monitors(), 1);
    // Once trusted, the next poll tick and then the 0.1 s monitor delay install the four key
    // monitors and the grab.
    launch.env.platform().accessibility->trusted = true;
    launch.env.clock().advance(Duration(1000));  // the next poll
    launch.env.clock().advance(Duration(100));   // then the monitors' delay
    QCOMPARE(launch.monitors(), 5);
    QVERIFY(launch.grab().isGrabbed());
    QVERIFY(launch.logs.contains(QStringLiteral("Accessibility granted, setting up global hotkey...")));
    // The poll stopped: more time installs nothing twice.
    launch.env.clock().advance(Duration(5000));
    QCOMPARE(launch.monitors(), 5);
}

void HubLaunchTest::shortcutsAreDispatchedAndKeptFromOurWindows_data()
{
    QTest::addColumn<KeyEvent>("key");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("translationPanel");
    // Every shortcut row uses the option and shift flags together.
    const ModifierFlags altShift = ModifierFlag::option | ModifierFlag::shift;
    QTest::newRow("Alt+Shift+V: the voice dashboard")
        << keyDown(KeyCode::v, "V", altShift)
        << QStringList{"Option+Shift+V detected - opening Voice Dashboard", "openSettingsWithTab called with tab: voice",
                       "Settings window should be visible now"}
        << false;
    QTest::newRow("Alt+Shift+S: the screenshot question")
        << keyDown(KeyCode::s, "S", altShift)
        << QStringList{"Screenshot hotkey detected!", "captureScreenshotAndAsk called"} << false;
    QTest::newRow("Alt+Shift+D: the download panel")
        << keyDown(KeyCode::d, "D", altShift)
        << QStringList{"Download hotkey detected!", "openDownloadWindow called", "Showing download window..."}
        << false;
    QTest::newRow("Alt+Shift+T: the translation panel")
        << keyDown(KeyCode::t, "T", altShift) << QStringList{"Translate hotkey detected!"} << true;
    // Adding the command flag makes the chord none of the shortcuts, so nothing is logged.
    QTest::newRow("Ctrl+Alt+Shift+V is not the dashboard")
        << keyDown(KeyCode::v, "V", altShift | ModifierFlag::command) << QStringList{} << false;
    // With option alone the key is plain typing: no line at all.
    QTest::newRow("Alt+V alone is typing") << keyDown(KeyCode::v, "v", ModifierFlag::option) << QStringList{} << false;
}

void HubLaunchTest::shortcutsAreDispatchedAndKeptFromOurWindows()
{
    QFETCH(KeyEvent, key);
    QFETCH(QStringList, lines);
    QFETCH(bool, translationPanel);
    Launch launch;
    launch.onboarded(true);
    launch.start();
    // Launch lines are cleared so only the key's own lines count.
    launch.logs.clear();

    launch.env.platform().inputMonitor->simulate(inputOf(key));
    launch.env.clock().advance(Duration(10));
    for (const QString& line : lines)
        QVERIFY2(launch.logs.contains(line), qPrintable(line));
    // For a key that is no shortcut, the log must stay completely empty.
    if (lines.isEmpty())
        QVERIFY2(launch.logs.lines().isEmpty(), qPrintable(launch.logs.lines().join('\n')));
    QCOMPARE(launch.delegate->translateWindow && launch.delegate->translateWindow->isVisible(), translationPanel);

    // In one of tevu's own windows a shortcut is taken from the window; other keys go on to it.
    QCOMPARE(launch.env.platform().inputMonitor->simulateLocal(inputOf(key)), lines.isEmpty());

    // While a pill of the settings waits for a new chord, the chords typed in its window are its own:
    // nothing is dispatched or taken there.
    constexpr quint64 settingsWindow = 42, commandBar = 43;
    launch.env.clock().advance(Duration(10));
    launch.logs.clear();
    // Naming a recording window makes that window's chords the recorder's.
    ShortcutManager::shared().recordingWindow = settingsWindow;
    // In the recording window the key goes on untouched, and nothing is logged.
    QVERIFY(launch.env.platform().inputMonitor->simulateLocal(inputOf(key, settingsWindow)));
    launch.env.clock().advance(Duration(10));
    QVERIFY2(launch.logs.lines().isEmpty(), qPrintable(launch.logs.lines().join('\n')));
    // Everywhere else the shortcuts work: in another window of tevu's (the command bar) and in other
    // applications.
    QCOMPARE(launch.env.platform().inputMonitor->simulateLocal(inputOf(key, commandBar)), lines.isEmpty());
    launch.env.clock().advance(Duration(10));
    launch.logs.clear();
    launch.env.platform().inputMonitor->simulate(inputOf(key));
    launch.env.clock().advance(Duration(10));
    if (!lines.isEmpty())  // dispatched again (a window already open only comes to the front)
        QVERIFY2(launch.logs.contains(lines.first()), qPrintable(lines.first()));
    // ShortcutManager is shared across tests, so the recording window is reset here.
    ShortcutManager::shared().recordingWindow = 0;
}

void HubLaunchTest::everyEndOfARecordingGivesTheShortcutsBack_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("stillRunning");
    // stillRunning is false for sign-out and quit, where the download chord is not checked
    // afterwards.
    QTest::newRow("the window's close button") << "close button" << true;
    QTest::newRow("Ctrl+W") << "Ctrl+W" << true;
    QTest::newRow("another pill clicked, then Escape there") << "another pill" << true;
    QTest::newRow("another tab") << "tab" << true;
    QTest::newRow("the window minimized") << "minimize" << true;
    QTest::newRow("another window activated") << "activate another" << true;
    QTest::newRow("a sign-out closes the window") << "sign-out" << false;
    QTest::newRow("quit") << "quit" << false;
}

void HubLaunchTest::everyEndOfARecordingGivesTheShortcutsBack()
{
    QFETCH(QString, end);
    QFETCH(bool, stillRunning);
    Launch launch;
    launch.onboarded(true);
    launch.start();
    FakeInputMonitor& input = *launch.env.platform().inputMonitor;
    const KeyEvent downloadChord = keyDown(KeyCode::d, "D", ModifierFlag::option | ModifierFlag::shift);
    // Clears the log, sends the chord globally and runs 10 ms. Returns true only when the hotkey
    // line was logged and a download window exists.
    const auto pressDownloadChord = [&] {
        launch.logs.clear();
        input.simulate(inputOf(downloadChord));
        launch.env.clock().advance(Duration(10));
        return launch.logs.contains(QStringLiteral("Download hotkey detected!")) && launch.delegate->downloadWindow;
    };

    // The Download pill waits for keys: the chords are the recorder's.
    launch.delegate->openSettingsWithTab(SettingsTab::shortcuts);
    launch.env.clock().advance(Duration(10));
    QPointer<SettingsWindow> settings = launch.delegate->settingsWindow;
    QVERIFY(settings && settings->isVisible());
    auto* page = qobject_cast<ShortcutsSettingsView*>(settings->content().pageObject());
    QVERIFY(page);
    QQuickWindow* view = settings->window();
    // The window must be active before recording starts, as a user's click would leave it.
    QVERIFY(QTest::qWaitForWindowActive(view));
    const quint64 viewId = quint64(view->winId());
    // Row 1 is the Download pill, and it starts recording in this window.
    page->toggleRecording(1, view);
    QCOMPARE(page->shortcutRows().at(1).toMap()["isRecording"].toBool(), true);
    // While recording, the keyboard is captured.
    QVERIFY(input.keyboardCaptured);
    // Typed in the settings, the Translate chord is the pill's (tevu's already), not the action's.
    launch.logs.clear();
    // The Translate chord, typed in the settings window, is taken by the recorder (false) and does
    // not reach the translate action.
    QVERIFY(!input.simulateLocal(inputOf(keyDown(KeyCode::t, "T", ModifierFlag::option | ModifierFlag::shift), viewId)));
    launch.env.clock().advance(Duration(10));
    QVERIFY(!launch.logs.contains(QStringLiteral("Translate hotkey detected!")));
    QCOMPARE(page->recordingMessage(), QStringLiteral("Alt+Shift+T is already tevu's shortcut for Translate."));

    // Kept until the end of the test so the activation stays with this other window.
    std::unique_ptr<QWindow> other;
    if (end == QLatin1String("close button")) {
        view->close();
    } else if (end == QLatin1String("Ctrl+W")) {
        view->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(view, 30000));
        // Ctrl+W is sent through Qt to the active settings window and must hide it.
        QTest::keyClick(view, Qt::Key_W, Qt::ControlModifier);
        QVERIFY(!settings->isVisible());
    } else if (end == QLatin1String("another pill")) {
        // Row 2, the Translate pill, starts recording in the same window. Escape then cancels it
        // there.
        page->toggleRecording(2, view);
        QCOMPARE(ShortcutManager::shared().recordingWindow, viewId);  // the Translate pill waits now
        input.simulateLocal(inputOf(keyDown(KeyCode::escape, QString(QChar(0x1b)), {}), viewId));
    } else if (end == QLatin1String("tab")) {
        settings->settingsViewModel->setSelectedTab(SettingsTab::voice);
    } else if (end == QLatin1String("minimize")) {
        // QTRY waits because minimizing is done asynchronously by the window system.
        view->showMinimized();
        QTRY_COMPARE(view->visibility(), QWindow::Minimized);
    } else if (end == QLatin1String("activate another")) {
        other = std::make_unique<QWindow>();
        other->show();
        other->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(other.get()));
    } else if (end == QLatin1String("sign-out")) {
        settings->content().onSignOut();
        QVERIFY(!settings->isVisible());
    } else {
        launch.delegate->quit();
    }
    // Every way of ending leaves no recording window and no captured keyboard.
    QCOMPARE(ShortcutManager::shared().recordingWindow, 0u);
    QVERIFY(!input.keyboardCaptured);
    // The command flag with K now passes on to the former recording window, since no recorder is
    // left to take it.
    QVERIFY(input.simulateLocal(inputOf(keyDown(KeyCode::k, "k", ModifierFlag::command), viewId)));  // no recorder left
    if (stillRunning)
        QVERIFY(pressDownloadChord());
}

void HubLaunchTest::notificationRoutes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("line");
    // Each route names the log line that proves it ran, or, for the dashboard dictation, a
    // preference key.
    QTest::newRow("OpenShortcutsConfig") << "OpenShortcutsConfig" << "openSettingsWithTab called with tab: shortcuts";
    QTest::newRow("OpenSettings") << "OpenSettings" << "openSettingsWithTab called with tab: general";
    QTest::newRow("OpenShortcutsFromDashboard") << "OpenShortcutsFromDashboard" << "openSettingsWithTab called with tab: shortcuts";
    QTest::newRow("StartVoiceFromDashboard") << "StartVoiceFromDashboard" << "tevu_last_usage_date";
}

void HubLaunchTest::notificationRoutes()
{
    QFETCH(QString, name);
    QFETCH(QString, line);
    Launch launch;
    launch.onboarded(true);
    launch.start();
    launch.logs.clear();
    launch.env.notifications().post(name);
    launch.env.clock().advance(Duration(10));
    // A dictation from the dashboard counts as a use of tevu.
    if (line.startsWith("tevu_"))
        QVERIFY(launch.env.preferences().contains(line));
    else
        QVERIFY2(launch.logs.contains(line), qPrintable(launch.logs.lines().join('\n')));
    // Only the routes that open settings check the window and its tab.
    if (line.startsWith("openSettings")) {
        // The window is up on the tab the route names.
        QVERIFY(launch.delegate->settingsWindow && launch.delegate->settingsWindow->isVisible());
        // The tab's case name must equal the text after ": " in the line; for example, "shortcuts"
        // in "openSettingsWithTab called with tab: shortcuts".
        QCOMPARE(settingstab::caseName(launch.delegate->settingsWindow->settingsViewModel->selectedTab()),
                 line.section(QStringLiteral(": "), 1));
    }
}

void HubLaunchTest::signOutReturnsToSignInAndStopsWatching()
{
    Launch launch;
    launch.onboarded(true);
    launch.start();
    QVERIFY(launch.delegate->selectionEngine);
    // The user is cleared first, as the settings' sign-out would leave the auth service.
    AuthService::shared().currentUser.reset();
    launch.delegate->handleSettingsSignOut();
    // Watching selections stops at once.
    QVERIFY(!launch.delegate->selectionEngine);
    // The sign-in window is not shown in the same turn; it appears once 100 ms have passed.
    QVERIFY(!launch.delegate->authWindow);
    launch.env.clock().advance(Duration(100));
    QVERIFY(launch.delegate->authWindow);
}

void HubLaunchTest::theDownloadPanelIsNewEachTime()
{
    Launch launch;
    launch.onboarded(true);
    launch.start();
    launch.delegate->openDownloadWindow();
    // A QPointer becomes null when its window is deleted, which is how each deletion is seen
    // below.
    QPointer<DownloadWindow> first = launch.delegate->downloadWindow;
    QVERIFY(first && first->isVisible());

    // A second opening replaces the first panel; Escape hides the new one and the hub lets it go.
    launch.delegate->openDownloadWindow();
    QPointer<DownloadWindow> second = launch.delegate->downloadWindow;
    QVERIFY(second && second != first && second->isVisible());
    // The replaced panel is deleted once deferred deletions run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!first);
    second->escapePressed();
    // Escape makes the hub drop its pointer at once; the window itself goes at the next flush.
    QVERIFY(!launch.delegate->downloadWindow);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!second);

    // Closing all passing panels (a new bubble, a sign-out) drops it too.
    launch.delegate->openDownloadWindow();
    QPointer<DownloadWindow> third = launch.delegate->downloadWindow;
    // closeAllPanels also releases the download panel, which is deleted after the flush.
    launch.delegate->closeAllPanels();
    QVERIFY(!launch.delegate->downloadWindow);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!third);
}

void HubLaunchTest::quitTearsEverythingDown()
{
    Launch launch;
    launch.onboarded(true);
    launch.start();
    QCOMPARE(launch.monitors(), 5);
    // Counts every monitor installed in the fake, so the check below sees exactly the delegate's
    // five removed.
    const int installed = launch.env.platform().inputMonitor->monitorCount();
    launch.delegate->quit();
    QCOMPARE(launch.monitors(), 0);
    // Quitting did not create the video downloader's shared instance.
    QVERIFY(!madeSharedInstance<VideoDownloader>());  // nothing ran: quitting starts nothing
    QCOMPARE(launch.env.platform().inputMonitor->monitorCount(), installed - 5);
    QVERIFY(!launch.grab().isGrabbed());
    QVERIFY(launch.logs.contains(QStringLiteral("Cmd+Space event tap removed")));
    // The dictation key does nothing any more.
    launch.logs.clear();
    // A dictation-key change built the same way as the hub fixture's, sent after quit.
    InputEvent fn;
    fn.type = InputEvent::Type::flagsChanged;
    fn.key.type = KeyEvent::Type::flagsChanged;
    fn.key.keyCode = KeyCode::function;
    fn.key.modifierFlags = fn.modifierFlags = ModifierFlag::function;
    launch.env.platform().inputMonitor->simulate(fn);
    // Half a second of virtual time passes without a single log line.
    launch.env.clock().advance(Duration(500));
    QVERIFY(launch.logs.lines().isEmpty());
}

void HubLaunchTest::quitEndsARunningDownload()
{
    Launch launch;
    launch.onboarded(true);
    launch.start();
    // An empty file named yt-dlp, readable and executable by the owner, stands for the download
    // tool in a temporary folder.
    QTemporaryDir programs;
    QFile tool(programs.filePath(QStringLiteral("yt-dlp")));
    QVERIFY(tool.open(QIODevice::WriteOnly));
    tool.close();
    QVERIFY(tool.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    VideoDownloader& downloader = VideoDownloader::shared();
    // The downloader searches only that folder, with the inherited path cleared.
    downloader.toolFolders = {programs.path()};
    downloader.inheritedPath.clear();
    // The outer optional records that completion ran; the inner one holds the failure, if any.
    std::optional<std::optional<VideoDownloader::Failure>> ended;
    downloader.download(QStringLiteral("https://example.org/clip"), VideoDownloader::Quality::best, programs.path(),
                        [](const VideoDownloader::Progress&) {},
                        [&](const std::optional<VideoDownloader::Failure>& failure) { ended = failure; });
    // The child process the download started is the last one the fake launched.
    FakeChildProcess* program = launch.env.platform().childProcesses->launched.last();
    QVERIFY(program && program->isRunning());

    launch.delegate->quit();
    // A second request (another signal) while the first one waits changes nothing.
    launch.delegate->quit();
    // Two quits send only one terminate request.
    QCOMPARE(program->terminateRequests, 1);
    // 20 ms let the terminated program's completion arrive, which must report cancelled.
    launch.env.clock().advance(Duration(20));
    QVERIFY(ended.has_value());
    QCOMPARE(**ended, VideoDownloader::Failure::cancelled());
}

void HubLaunchTest::aSelectionShowsTheBubbleWiredToTheActions()
{
    Launch launch;
    launch.onboarded(true);
    launch.start();
    // The bubble shows the selection it was given.
    launch.delegate->showBubble(QStringLiteral("C++ templates"));
    QPointer<BubbleWindow> bubble = launch.delegate->bubbleWindow;
    QVERIFY(bubble);
    QVERIFY(bubble->isVisible());
    QCOMPARE(bubble->selectedText(), QStringLiteral("C++ templates"));

    // Its Search goes through the hub, and the bubble is gone.
    bubble->handleAction(QStringLiteral("Search"), bubble->selectedText());
    // Searching opens one address, with the plus signs and the space percent-encoded.
    QCOMPARE(launch.env.platform().workspace->openedURLs,
             QList<QUrl>{QUrl::fromEncoded("https://www.google.com/search?q=C%2B%2B%20templates")});
    QVERIFY(!launch.delegate->bubbleWindow);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!bubble);

    // A new selection replaces the bubble; a click in another application takes it away.
    launch.delegate->showBubble(QStringLiteral("first"));
    bubble = launch.delegate->bubbleWindow;
    launch.delegate->showBubble(QStringLiteral("second"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!bubble);
    QCOMPARE(launch.delegate->bubbleWindow->selectedText(), QStringLiteral("second"));
    // A left mouse-down seen by the global monitor takes the bubble away at once.
    InputEvent click;
    click.type = InputEvent::Type::leftMouseDown;
    launch.env.platform().inputMonitor->simulate(click);
    QVERIFY(!launch.delegate->bubbleWindow);
}

void HubLaunchTest::closeAllStopsTheAnswerAndClosesTransientPanels()
{
    Launch launch;
    launch.onboarded(true);
    launch.start();
    launch.delegate->showBubble(QStringLiteral("first"));
    QPointer<BubbleWindow> bubble = launch.delegate->bubbleWindow;
    // A streaming session on a local network manager is installed as the current answer.
    QNetworkAccessManager network;
    QPointer<StreamingSession> answer = new StreamingSession(network);
    OpenAIService::shared().currentSession = answer;

    launch.delegate->closeAllPanels();
    QVERIFY(!launch.delegate->bubbleWindow);
    // Closing all panels clears the current session, and the flush deletes it.
    QVERIFY(!OpenAIService::shared().currentSession);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!bubble);
    QVERIFY(!answer);  // cancelled and gone
}

void HubLaunchTest::screenshotShortcutHandsThePictureToThePanel()
{
    Launch launch;
    launch.onboarded(true);
    launch.start();
    launch.logs.clear();
    // One capture request is made, and it counts as a use of tevu.
    launch.delegate->captureScreenshotAndAsk();
    FakeScreenCapture& screen = *launch.env.platform().screenCapture;
    QCOMPARE(screen.requests.size(), 1);
    QVERIFY(launch.env.preferences().contains(QStringLiteral("tevu_last_usage_date")));
    // Selecting an area completes the request with its path. The panel then opens on that picture.
    screen.select();
    const QString path = screen.requests.first();
    // The log holds exactly these two lines, in this order.
    QCOMPARE(launch.logs.lines(), (QStringList{"captureScreenshotAndAsk called", "Screenshot saved to: " + path}));
    QVERIFY(launch.delegate->screenshotWindow && launch.delegate->screenshotWindow->isVisible());
    QCOMPARE(launch.delegate->screenshotWindow->imagePath, path);
    // Escape: nothing is shown.
    launch.logs.clear();
    launch.delegate->captureScreenshotAndAsk();
    // A cancelled capture logs the cancel and shows no panel.
    screen.cancel();
    QCOMPARE(launch.logs.lines(), (QStringList{"captureScreenshotAndAsk called", "Screenshot cancelled by user"}));
}

void HubLaunchTest::bubbleActions_data()
{
    using Action = AppDelegate::BubbleAction;
    // The action is stored as an int and cast back to BubbleAction in the test.
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("line");
    QTest::newRow("Translate") << int(Action::translate) << QString();
    QTest::newRow("Reply") << int(Action::xReply) << QString();
    QTest::newRow("Snippet") << int(Action::snippet) << QString();
    // Ask and Rewrite log the mode with the selection quoted.
    QTest::newRow("Ask") << int(Action::ask)
                         << "🎙️ Voice action recording started, mode: ask(selectedText: \"AT&T earnings\")";
    QTest::newRow("Rewrite") << int(Action::rewrite)
                             << "🎙️ Voice action recording started, mode: rewrite(selectedText: \"AT&T earnings\")";
    QTest::newRow("Copy") << int(Action::copy) << QString();
    QTest::newRow("Dictionary") << int(Action::addToDictionary) << QString();
    QTest::newRow("Search") << int(Action::search) << QString();
}

void HubLaunchTest::bubbleActions()
{
    QFETCH(int, action);
    QFETCH(QString, line);
    const QString text = QStringLiteral("AT&T earnings");
    Launch launch;
    launch.onboarded(true);
    launch.start();
    // A microphone, for the voice actions Ask and Rewrite.
    launch.env.platform().audioDevices->addSource(QStringLiteral("builtin"), QStringLiteral("Built-in Microphone"),
                                                  {48000, 1});
    // The clipboard holds "before", so the rows can check whether it changed.
    launch.env.platform().pasteboard->takeOver({PasteboardItem{{PasteboardType::string, "before"}}}, 7);

    // The static entry takes the delegate pointer, as the bubble hands it over.
    AppDelegate::bubbleActionChosen(launch.delegate.get(), AppDelegate::BubbleAction(action), text);
    launch.env.clock().advance(Duration(10));
    if (!line.isEmpty())
        QVERIFY2(launch.logs.contains(line), qPrintable(launch.logs.lines().join('\n')));

    switch (AppDelegate::BubbleAction(action)) {
    case AppDelegate::BubbleAction::ask:
    case AppDelegate::BubbleAction::rewrite:
        // The instruction waits for the take to end; the selection stays with it.
        QVERIFY(launch.delegate->voiceMode);
        QCOMPARE(launch.delegate->voiceMode->selectedText, text);
        break;
    case AppDelegate::BubbleAction::copy:
        // Copy leaves exactly one clipboard item, holding the selection.
        QCOMPARE(launch.env.platform().pasteboard->string(), std::optional<QString>(text));
        QCOMPARE(launch.env.platform().pasteboard->snapshot().size(), 1);
        QVERIFY(feedbackShown(QStringLiteral("✓ Copied")));
        // The feedback panel is gone once its visible time has passed.
        launch.env.clock().advance(FeedbackPanel::visibleFor);
        QVERIFY(!feedbackShown(QStringLiteral("✓ Copied")));
        break;
    case AppDelegate::BubbleAction::addToDictionary:
        QVERIFY(feedbackShown(QStringLiteral("Added to dictionary")));
        break;
    case AppDelegate::BubbleAction::search:
        QCOMPARE(launch.env.platform().workspace->openedURLs,
                 QList<QUrl>{QUrl::fromEncoded("https://www.google.com/search?q=AT%26T%20earnings")});
        break;
    case AppDelegate::BubbleAction::translate:
        QVERIFY(launch.delegate->translateWindow && launch.delegate->translateWindow->isVisible());
        QCOMPARE(launch.delegate->translateWindow->viewModel()->inputText(), text);
        break;
    case AppDelegate::BubbleAction::xReply:
        QVERIFY(launch.delegate->xReplyWindow && launch.delegate->xReplyWindow->isVisible());
        QCOMPARE(launch.delegate->xReplyWindow->originalText, text);
        break;
    case AppDelegate::BubbleAction::snippet: {
        // The editor, titled for a selection, with the text as the expansion; Save adds it and closes.
        SnippetEditorWindowController& editor = SnippetEditorWindowController::shared();
        QVERIFY(editor.window && editor.window->isVisible());
        QCOMPARE(editor.editor()->title(), QStringLiteral("Add to snippets"));
        QCOMPARE(editor.editor()->expansion, text);
        // Only the keyword is set; the snippet's name is taken from the keyword.
        editor.editor()->setKeyword(QStringLiteral(";att"));
        editor.editor()->save();
        QVERIFY(!editor.window);
        const Snippet added = SnippetManager::shared().snippets().last();
        QCOMPARE((QStringList{added.keyword, added.name, added.expansion}), (QStringList{";att", ";att", text}));
        break;
    }
    default:
        QVERIFY(!launch.delegate->voiceMode);
        QCOMPARE(launch.env.platform().pasteboard->string(), std::optional<QString>(QStringLiteral("before")));
    }
}

void HubLaunchTest::bubbleActionsOutliveTheDelegate()
{
    Launch launch;
    // A null QPointer stands for a delegate that is already gone.
    QPointer<AppDelegate> gone;
    AppDelegate::bubbleActionChosen(gone, AppDelegate::BubbleAction::copy, QStringLiteral("kept"));
    AppDelegate::bubbleActionChosen(gone, AppDelegate::BubbleAction::search, QStringLiteral("kept"));
    AppDelegate::bubbleActionChosen(gone, AppDelegate::BubbleAction::ask, QStringLiteral("dropped"));
    AppDelegate::bubbleActionChosen(gone, AppDelegate::BubbleAction::snippet, QStringLiteral("dropped"));
    // Ask and Snippet are dropped without a delegate, so no editor opens.
    QVERIFY(!SnippetEditorWindowController::shared().window);
    // Copy and Search still act without a delegate, but Copy shows no feedback panel.
    QCOMPARE(launch.env.platform().pasteboard->string(), std::optional<QString>(QStringLiteral("kept")));
    QCOMPARE(launch.env.platform().workspace->openedURLs.size(), 1);
    QVERIFY(!feedbackShown(QStringLiteral("✓ Copied")));
}

void HubLaunchTest::webSearchEncodesTheWholeSelection_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("url");
    // Characters that would end or split the query (&, +, =, # and ?) are percent-encoded, and so
    // is the space.
    QTest::newRow("AT&T") << "AT&T" << QByteArray("https://www.google.com/search?q=AT%26T");
    QTest::newRow("C++") << "C++" << QByteArray("https://www.google.com/search?q=C%2B%2B");
    QTest::newRow("a question with # and =") << "a=b #1?" << QByteArray("https://www.google.com/search?q=a%3Db%20%231%3F");
    // Letters outside ASCII are percent-encoded as their UTF-8 bytes.
    QTest::newRow("words of other scripts") << "Grüße" << QByteArray("https://www.google.com/search?q=Gr%C3%BC%C3%9Fe");
}

void HubLaunchTest::webSearchEncodesTheWholeSelection()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, url);
    // The static helper is checked on its own, compared in encoded form.
    QCOMPARE(AppDelegate::webSearchURL(text).toEncoded(), url);
}

void HubLaunchTest::howToUseOpensTheWebsitesDocs_data()
{
    QTest::addColumn<QString>("website");
    QTest::addColumn<QList<QUrl>>("opened");
    QTest::newRow("the website's docs") << "https://tevu.example" << QList<QUrl>{QUrl("https://tevu.example/docs")};
    // An empty website opens nothing, rather than a bare /docs path.
    QTest::newRow("no website: nothing, not a bare /docs") << "" << QList<QUrl>{};
    // An address without a scheme is no web address, so nothing opens.
    QTest::newRow("an address that is no web address") << "tevu.example" << QList<QUrl>{};
}

void HubLaunchTest::howToUseOpensTheWebsitesDocs()
{
    QFETCH(QString, website);
    QFETCH(QList<QUrl>, opened);
    Launch launch;
    // The website is set before start, so the menu is built with it.
    launch.env.services().websiteBaseURL = website;
    launch.onboarded(true);
    launch.start();
    QVERIFY(launch.delegate->statusMenu);
    QAction* howToUse = nullptr;
    // The loop keeps the last action whose text matches.
    for (QAction* entry : launch.delegate->statusMenu->menu->actions())
        howToUse = entry->text() == QLatin1String("How to Use") ? entry : howToUse;
    QVERIFY(howToUse);
    howToUse->trigger();
    QCOMPARE(launch.env.platform().workspace->openedURLs, opened);
    // The "no website" line is logged exactly when nothing was opened.
    QCOMPARE(launch.logs.contains(QStringLiteral("No website is configured (websiteBaseURL): nothing to open")),
             opened.isEmpty());
}

TEVU_TEST(HubLaunchTest)
#include "HubLaunchTest.moc"
