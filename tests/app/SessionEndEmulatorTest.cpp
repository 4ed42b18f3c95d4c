#include "app/AppDelegate.h"
#include "app/StatusMenu.h"
#include "core/Shared.h"
#include "platform/fake/FakeSecretStore.h"
#include "selection/AssistantViewModel.h"
#include "services/AuthService.h"
#include "services/AuthWindow.h"
#include "services/CreditsService.h"
#include "settings/AccountSettingsView.h"
#include "settings/SettingsWindow.h"
#include "support/CloudTestSupport.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QCoreApplication>
#include <QTest>

using namespace tevu;
using namespace tevu::test;

namespace {

constexpr int wait = 30000;
const QString onboardedKey = QStringLiteral("tevu_has_completed_onboarding");
const QString connectionWords = QStringLiteral("cannot reach your account");

// A user who signed up on an earlier run: the session file, the refresh token in the keyring, the document
// with 50 credits.
QString signUpEarlier(EmulatorEnvironment& environment)
{
    std::optional<AuthResult> signedUp;
    AuthService::shared().signUp(emulator::uniqueEmail(QStringLiteral("ended")), QStringLiteral("secret-pass"), std::nullopt,
                                 [&](const AuthResult& result) { signedUp = result; });
    if (!QTest::qWaitFor([&] { return signedUp.has_value(); }, wait) || !signedUp->user)
        return {};
    if (!QTest::qWaitFor([&] { return CreditsService::shared().credits() == 50.0; }, wait)
        || !QTest::qWaitFor([&] { return !environment.platform().secretStore->entries.isEmpty(); }, wait))
        return {};
    return signedUp->user->uid;
}

// tevu started again with that user: every shared instance anew, the files and the keyring kept.
struct Restarted {
    std::unique_ptr<AppDelegate> delegate;
    QStringList creditLines;  // every text the tray's credit line took

    explicit Restarted(EmulatorEnvironment& environment)
    {
        resetSharedInstances();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        environment.preferences().setBool(onboardedKey, true);
        delegate = std::make_unique<AppDelegate>();
        delegate->didFinishLaunching();
        if (!delegate->statusMenu)
            return;
        QAction* line = delegate->statusMenu->requestCountMenuItem;
        creditLines << line->text();
        QObject::connect(line, &QAction::changed, line, [this, line] {
            if (creditLines.last() != line->text())
                creditLines << line->text();
        });
    }
    ~Restarted()
    {
        delegate.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QString creditLine() const { return delegate->statusMenu->requestCountMenuItem->text(); }
};

// A question asked in the answer panel; its error line once it has one.
struct Question {
    AssistantViewModel panel;
    explicit Question(const QString& text) : panel(text) { panel.start(); }
    QString errorLine()
    {
        if (!QTest::qWaitFor([&] { return panel.errorMessage().has_value(); }, wait))
            return QStringLiteral("(no error within %1 ms)").arg(wait);
        return *panel.errorMessage();
    }
};

}  // namespace

// What the user sees when the sign-in service refuses the saved session, and when it cannot be reached:
// tevu against the real Authentication and Firestore emulators.
class SessionEndEmulatorTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        TEVU_REQUIRE_HARNESS("FIRESTORE_EMULATOR_HOST", "the Firestore emulator");
        TEVU_REQUIRE_HARNESS("FIREBASE_AUTH_EMULATOR_HOST", "the Authentication emulator");
    }
    void aRefusedSessionTakesTheUserToSignIn_data();
    void aRefusedSessionTakesTheUserToSignIn();
    void anUnreachableSignInServiceKeepsTheSession_data();
    void anUnreachableSignInServiceKeepsTheSession();
};

void SessionEndEmulatorTest::aRefusedSessionTakesTheUserToSignIn_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("the account was deleted") << QStringLiteral("delete");
    QTest::newRow("the account was disabled") << QStringLiteral("disable");
    QTest::newRow("the refresh token was revoked") << QStringLiteral("revoke");
}

void SessionEndEmulatorTest::aRefusedSessionTakesTheUserToSignIn()
{
    QFETCH(QString, how);
    EmulatorEnvironment environment;
    LogCapture logs;
    const QString uid = signUpEarlier(environment);
    QVERIFY(!uid.isEmpty());
    const QString accounts =
        QStringLiteral("identitytoolkit.googleapis.com/v1/projects/%1/accounts:").arg(EmulatorEnvironment::projectId());
    if (how == QLatin1String("delete")) {
        QCOMPARE(emulator::auth("POST", accounts + QStringLiteral("delete"), {{QStringLiteral("localId"), uid}},
                                QStringLiteral("owner")).status, 200);
    } else if (how == QLatin1String("disable")) {
        QCOMPARE(emulator::auth("POST", accounts + QStringLiteral("update"),
                                {{QStringLiteral("localId"), uid}, {QStringLiteral("disableUser"), true}},
                                QStringLiteral("owner")).status, 200);
    } else {
        // What a password change elsewhere or a revocation leaves: a token the service no longer knows.
        for (QByteArray& token : environment.platform().secretStore->entries)
            token = "a-refresh-token-the-service-no-longer-knows";
    }

    Restarted tevu(environment);
    QVERIFY(tevu.delegate->statusMenu);  // started signed in, as with any saved session
    Question early(QStringLiteral("¿Qué hora es en 東京? 🕐"));  // asked while the sign-in is being renewed

    // The sign-in window opens and says why; the tray and the answer panel say the same.
    QTRY_VERIFY_WITH_TIMEOUT(tevu.delegate->authWindow && tevu.delegate->authWindow->isVisible(), wait);
    AuthViewModel& form = tevu.delegate->authWindow->viewModel();
    QVERIFY(form.errorVisible());
    QCOMPARE(form.errorText(), QStringLiteral("Your session ended. Sign in again."));
    QCOMPARE(tevu.creditLine(), StatusMenu::sessionEndedCreditsTitle);
    QCOMPARE(early.errorLine(), QStringLiteral("Your session ended. Sign in again."));
    Question later(QStringLiteral("Zweite Frage: wie spät ist es?"));
    QCOMPARE(later.errorLine(), QStringLiteral("Your session ended. Sign in again."));
    QCOMPARE(AccountSettingsView({}).subtitle(), QStringLiteral("Your session ended. Sign in again."));
    // The settings, opened from the tray meanwhile, show no balance as if it held, and their Account tab
    // signs in again as its line asks.
    tevu.delegate->authWindow->hide();
    tevu.delegate->openSettingsWithTab(SettingsTab::account);
    QTRY_VERIFY_WITH_TIMEOUT(tevu.delegate->settingsWindow && tevu.delegate->settingsWindow->isVisible(), wait);
    SettingsView& settings = tevu.delegate->settingsWindow->content();
    auto* account = qobject_cast<AccountSettingsView*>(settings.pageObject());
    QVERIFY(account);
    QCOMPARE(account->creditsText(), AccountSettingsView::unknownBalanceText);
    QCOMPARE(settings.creditsText(), AccountSettingsView::unknownBalanceText);
    account->signIn();
    QVERIFY(tevu.delegate->authWindow->isVisible());
    QVERIFY(!tevu.delegate->settingsWindow);
    for (const QString& line : std::as_const(tevu.creditLines))
        QVERIFY2(!line.contains(connectionWords), qPrintable(line));
    QVERIFY(!AuthService::shared().currentUser);
    QVERIFY(logs.contains(QStringLiteral("🔐 The saved sign-in ended: the service no longer accepts it")));

    // Starting tevu again brings the sign-in window back, not the settings.
    tevu.delegate->authWindow->hide();
    tevu.delegate->reopen();
    QVERIFY(tevu.delegate->authWindow->isVisible());
    QVERIFY(!tevu.delegate->settingsWindow);
    QCOMPARE(tevu.delegate->authWindow->viewModel().errorText(), QStringLiteral("Your session ended. Sign in again."));
}

void SessionEndEmulatorTest::anUnreachableSignInServiceKeepsTheSession_data()
{
    QTest::addColumn<PeerReply>("reply");  // what the sign-in service's token endpoint answers
    PeerReply cut = PeerReply::json(QByteArray(4000, ' '));
    cut.cutAfterBytes = 10;
    QTest::newRow("the connection breaks") << cut;
    QTest::newRow("the service fails (HTTP 503)") << PeerReply::text("unavailable", 503);
}

void SessionEndEmulatorTest::anUnreachableSignInServiceKeepsTheSession()
{
    QFETCH(PeerReply, reply);
    EmulatorEnvironment environment;
    const QString uid = signUpEarlier(environment);
    QVERIFY(!uid.isEmpty());
    HttpPeer tokens;
    tokens.route("POST", "/v1/token", reply);
    environment.services().firebaseTokenBaseURL = tokens.baseUrl();

    Restarted tevu(environment);
    QVERIFY(tevu.delegate->statusMenu);
    Question early(QStringLiteral("¿Qué hora es en 東京? 🕐"));

    // Still "check your connection": the user stays signed in and no sign-in window opens.
    QTRY_COMPARE_WITH_TIMEOUT(tevu.creditLine(), StatusMenu::unreachableCreditsTitle, wait);
    QCOMPARE(early.errorLine(), CreditsService::accountUnreachableText);
    Question later(QStringLiteral("Zweite Frage: wie spät ist es?"));
    QCOMPARE(later.errorLine(), CreditsService::accountUnreachableText);
    QVERIFY(!tevu.delegate->authWindow);
    QCOMPARE(AuthService::shared().currentUser.value_or(AppUser{}).uid, uid);
    QVERIFY(!AuthService::shared().hasSessionEnded());
    // And tried again.
    const qsizetype asked = tokens.requests("POST", "/v1/token").size();
    QTRY_VERIFY_WITH_TIMEOUT(tokens.requests("POST", "/v1/token").size() > asked, 2 * wait);
    QVERIFY(!environment.platform().secretStore->entries.isEmpty());
}

TEVU_TEST(SessionEndEmulatorTest)
#include "SessionEndEmulatorTest.moc"
