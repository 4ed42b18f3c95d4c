// The translation's charge on the real ledger: a user signed up in the Authentication emulator, the
// document in the Firestore emulator under the project's security rules, DeepL on loopback.
#include "panels/TranslateViewModel.h"
#include "services/AuthService.h"
#include "services/CreditsService.h"
#include "support/CloudTestSupport.h"
#include "support/FakeDeepL.h"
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

class TranslateEmulatorTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        TEVU_REQUIRE_HARNESS("FIRESTORE_EMULATOR_HOST", "the Firestore emulator");
        TEVU_REQUIRE_HARNESS("FIREBASE_AUTH_EMULATOR_HOST", "the Authentication emulator");
    }
    void eachTranslationIsChargedOnceBeforeItShows();
};

void TranslateEmulatorTest::eachTranslationIsChargedOnceBeforeItShows()
{
    FakeDeepL deepl;
    EmulatorEnvironment environment;
    LogCapture logs;
    environment.services().deeplBaseURL = deepl.baseUrl();
    environment.services().deeplAuthKey = QStringLiteral("test-deepl-key");

    std::optional<AuthResult> signedUp;
    AuthService::shared().signUp(emulator::uniqueEmail(QStringLiteral("translator")), QStringLiteral("secret-pass"),
                                 std::nullopt, [&](const AuthResult& result) { signedUp = result; });
    QTRY_VERIFY_WITH_TIMEOUT(signedUp.has_value(), wait);
    QVERIFY(signedUp->user);
    const QString uid = signedUp->user->uid;
    QTRY_COMPARE_WITH_TIMEOUT(CreditsService::shared().credits(), 50.0, wait);

    TranslateViewModel model(QStringLiteral("Où est la gare ? 🚉"), false);
    model.translate();
    QTRY_VERIFY_WITH_TIMEOUT(!model.isTranslating(), wait);
    QCOMPARE(model.translatedText(), QStringLiteral("[EN-US] Où est la gare ? 🚉"));
    // Charged before it showed, and only once.
    const emulator::Ledger charged = emulator::storedLedger(uid);
    QVERIFY2(qAbs(charged.credits - 49.97) < 1e-9, qPrintable(QString::number(charged.credits)));
    QCOMPARE(charged.totalRequests, 1);
    QCOMPARE(deepl.translateRequests().size(), 1);

    // A second translation is a second request and a second charge, and nothing more was charged meanwhile.
    model.selectLanguage(3);
    model.translate();
    QTRY_VERIFY_WITH_TIMEOUT(!model.isTranslating(), wait);
    QCOMPARE(model.translatedText(), QStringLiteral("[DE] Où est la gare ? 🚉"));
    QVERIFY(qAbs(emulator::storedLedger(uid).credits - 49.94) < 1e-9);
    QCOMPARE(emulator::storedLedger(uid).totalRequests, 2);
    QCOMPARE(deepl.translateRequests().size(), 2);
}

TEVU_TEST(TranslateEmulatorTest)
#include "TranslateEmulatorTest.moc"
