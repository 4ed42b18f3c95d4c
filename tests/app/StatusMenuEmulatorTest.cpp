/*
 * Signs up a fresh account on the Authentication emulator, waits for its balance to settle at 50,
 * then builds the tray menu and changes the balance from outside the app through the Firestore
 * emulator. It checks that the "Remaining:" line catches up within one poll interval plus a
 * second. A second change is made after another observer has subscribed, to show that the menu's
 * line still follows. init skips the test unless both emulator host variables are set.
 */
#include "app/StatusMenu.h"
#include "cloud/Firestore.h"
#include "services/AuthService.h"
#include "services/CreditsService.h"
#include "support/CloudTestSupport.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QElapsedTimer>
#include <QTest>

using namespace tevu;
using namespace tevu::test;

namespace {

// Upper bound in milliseconds for waits on the emulators; a passing run returns as soon as the
// condition holds.
constexpr int wait = 30000;

}  // namespace

// The tray menu's "Remaining:" line against the real Authentication and Firestore emulators.
class StatusMenuEmulatorTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        TEVU_REQUIRE_HARNESS("FIRESTORE_EMULATOR_HOST", "the Firestore emulator");
        TEVU_REQUIRE_HARNESS("FIREBASE_AUTH_EMULATOR_HOST", "the Authentication emulator");
    }
    void remainingLineFollowsTheCloudBalance();
};

void StatusMenuEmulatorTest::remainingLineFollowsTheCloudBalance()
{
    EmulatorEnvironment environment;
    std::optional<AuthResult> signedUp;
    AuthService::shared().signUp(emulator::uniqueEmail(QStringLiteral("menu")), QStringLiteral("secret-pass"), std::nullopt,
                                 [&](const AuthResult& result) { signedUp = result; });
    QTRY_VERIFY_WITH_TIMEOUT(signedUp.has_value(), wait);
    QVERIFY(signedUp->user);
    const QString uid = signedUp->user->uid;
    // The menu is built only after the new account's balance has reached 50, so its first text is
    // known.
    QTRY_COMPARE_WITH_TIMEOUT(CreditsService::shared().credits(), 50.0, wait);

    StatusMenu statusMenu({});
    statusMenu.setupStatusBar();
    QAction& line = *statusMenu.requestCountMenuItem;
    QCOMPARE(line.text(), QStringLiteral("    Remaining: 50"));

    // The poll interval in milliseconds. The retry window allows two extra seconds, but the
    // elapsed check below allows only one, so a change picked up later than one poll interval plus
    // a second fails.
    const int interval = int(Firestore::shared().pollInterval().count());
    QElapsedTimer sinceChange;
    // 200 is the HTTP status of the write made outside the app; the timer starts only once that
    // write has returned.
    QCOMPARE(emulator::setCreditsElsewhere(uid, 12.5), 200);
    sinceChange.start();
    QTRY_COMPARE_WITH_TIMEOUT(line.text(), QStringLiteral("    Remaining: 12.50"), interval + 2000);
    QVERIFY2(sinceChange.elapsed() <= interval + 1000, qPrintable(QString::number(sinceChange.elapsed())));

    // The settings window starts watching the balance too: the menu's line keeps following it.
    QObject settingsWindow;
    QList<double> seen;
    CreditsService::shared().onCreditsChanged(&settingsWindow, [&seen](double credits) { seen << credits; });
    QCOMPARE(emulator::setCreditsElsewhere(uid, 0.75), 200);
    sinceChange.restart();
    QTRY_COMPARE_WITH_TIMEOUT(line.text(), QStringLiteral("    Remaining: 0.750"), interval + 2000);
    QVERIFY2(sinceChange.elapsed() <= interval + 1000, qPrintable(QString::number(sinceChange.elapsed())));
    // The new observer must also get 0.75, so the menu and the settings window both receive the
    // same change.
    QTRY_VERIFY_WITH_TIMEOUT(seen.contains(0.75), wait);
}

TEVU_TEST(StatusMenuEmulatorTest)
#include "StatusMenuEmulatorTest.moc"
