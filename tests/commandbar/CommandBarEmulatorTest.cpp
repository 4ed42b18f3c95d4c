// A picked command-bar row's charge on the real ledger: a user signed up in the Authentication emulator,
// the document in the Firestore emulator under the project's security rules.
#include "commandbar/SpotlightCommandRouter.h"
#include "services/AuthService.h"
#include "services/CreditsService.h"
#include "services/UsageTracker.h"
#include "support/CloudTestSupport.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"

#include <QJsonObject>
#include <QTest>

using namespace tevu;
using namespace tevu::test;

namespace {

constexpr int wait = 30000;

}  // namespace

class CommandBarEmulatorTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        TEVU_REQUIRE_HARNESS("FIRESTORE_EMULATOR_HOST", "the Firestore emulator");
        TEVU_REQUIRE_HARNESS("FIREBASE_AUTH_EMULATOR_HOST", "the Authentication emulator");
    }
    void aPickedRowCostsOneThousandthOfACreditAndOneRequest();
};

void CommandBarEmulatorTest::aPickedRowCostsOneThousandthOfACreditAndOneRequest()
{
    EmulatorEnvironment environment;
    LogCapture logs;
    std::optional<AuthResult> signedUp;
    AuthService::shared().signUp(emulator::uniqueEmail(QStringLiteral("commandbar")), QStringLiteral("secret-pass"),
                                 std::nullopt, [&](const AuthResult& result) { signedUp = result; });
    QTRY_VERIFY_WITH_TIMEOUT(signedUp.has_value(), wait);
    QVERIFY(signedUp->user);
    const QString uid = signedUp->user->uid;
    QTRY_COMPARE_WITH_TIMEOUT(CreditsService::shared().credits(), 50.0, wait);

    SpotlightCommandRouter& router = SpotlightCommandRouter::shared();
    QList<SpotlightResultItem> rows;
    router.search(QStringLiteral("=6*7"), [&](const QList<SpotlightResultItem>& delivered) { rows = delivered; });
    QVERIFY(!rows.isEmpty());
    QCOMPARE(rows.first().kind(), SpotlightResultItem::Kind::calculatorResult);
    const qint64 requestsBefore = UsageTracker::shared().totalRequestCount;
    QVERIFY(router.execute(rows.first()));
    // The AI row is free: the question goes to the answer panel, which charges for itself.
    QVERIFY(!router.execute(rows.last()));
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(emulator::storedLedger(uid).credits - 49.999) < 1e-9, wait);
    QCOMPARE(emulator::storedLedger(uid).totalRequests, 1);
    QCOMPARE(UsageTracker::shared().totalRequestCount, requestsBefore + 1);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(CreditsService::shared().credits() - 49.999) < 1e-9, wait);
}

TEVU_TEST(CommandBarEmulatorTest)
#include "CommandBarEmulatorTest.moc"
