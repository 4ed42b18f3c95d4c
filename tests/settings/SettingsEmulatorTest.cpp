/*
 * Runs the settings window of a signed-up user end to end against the Firestore and Authentication
 * emulators on the harness's display. The test opens the window through the app delegate's tray
 * menu and checks that the sidebar shows the cloud balance. It then changes the credits behind the
 * app's back and times how soon the new figure appears. Last, it adds a dictionary word and reads
 * it from the user's document and back in the sheet. Shared singletons (AuthService,
 * CreditsService, Firestore) carry state between steps, so the test ends by tearing down the
 * delegate and signing out.
 */
#include "SettingsFixture.h"

#include "app/AppDelegate.h"
#include "app/StatusMenu.h"
#include "cloud/Firestore.h"
#include "services/AuthService.h"
#include "services/CreditsService.h"
#include "settings/VoiceSettingsView.h"
#include "support/CloudTestSupport.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"
#include "voice_ui/DictionarySheet.h"

#include <QAction>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QMenu>
#include <QTest>

using namespace tevu;
using namespace tevu::test;

namespace {

// Timeout in milliseconds for each cloud round trip against the emulators.
constexpr int wait = 30000;

// Reads the user's document over the Firestore emulator's REST interface and collects the string
// values of its dictionaryWords array. A document or field that is missing yields an empty list.
QStringList cloudWords(const QString& uid)
{
    const auto answer = emulator::firestore("GET", QStringLiteral("users/%1").arg(uid));
    QStringList words;
    const QJsonArray values = answer.json.object()[QStringLiteral("fields")][QStringLiteral("dictionaryWords")]
                                  [QStringLiteral("arrayValue")][QStringLiteral("values")].toArray();
    for (const QJsonValue& value : values)
        words << value[QStringLiteral("stringValue")].toString();
    return words;
}

// The text property of the first item with that objectName, or an empty string when none is on
// screen.
QString shown(SettingsWindow& window, const QString& name)
{
    QQuickItem* found = item(window.window(), name);
    return found ? found->property("text").toString() : QString();
}

}  // namespace

// The settings window of a signed-in user against the real Authentication and Firestore emulators, on the
// harness's X server: opened from the tray menu, its balance follows the cloud, and a word added in the
// dictionary sheet lands in the user's document.
class SettingsEmulatorTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test and requires the two emulator hosts and the desktop harness variable
    // to be set.
    void init()
    {
        TEVU_REQUIRE_HARNESS("FIRESTORE_EMULATOR_HOST", "the Firestore emulator");
        TEVU_REQUIRE_HARNESS("FIREBASE_AUTH_EMULATOR_HOST", "the Authentication emulator");
        TEVU_REQUIRE_HARNESS("TEVU_HARNESS", "the desktop harness");
    }
    void settingsFollowTheCloud();
};

void SettingsEmulatorTest::settingsFollowTheCloud()
{
    EmulatorEnvironment environment;
    environment.preferences().setBool(QStringLiteral("tevu_has_completed_onboarding"), true);
    // signUp answers through a callback, so the result is captured here and polled for.
    std::optional<AuthResult> signedUp;
    AuthService::shared().signUp(emulator::uniqueEmail(QStringLiteral("settings")), QStringLiteral("secret-pass"),
                                 QStringLiteral("Zoë Ångström"), [&](const AuthResult& result) { signedUp = result; });
    QTRY_VERIFY_WITH_TIMEOUT(signedUp.has_value(), wait);
    QVERIFY(signedUp->user);
    const QString uid = signedUp->user->uid;
    // The balance shown later is checked against this starting figure of 50 once the credits
    // service has read it.
    QTRY_COMPARE_WITH_TIMEOUT(CreditsService::shared().credits(), 50.0, wait);

    auto delegate = std::make_unique<AppDelegate>();
    delegate->didFinishLaunching();
    QTRY_VERIFY_WITH_TIMEOUT(delegate->statusMenu && delegate->statusMenu->menu, wait);
    QAction* settings = nullptr;
    // Finds the tray menu's Settings entry by its visible text.
    for (QAction* entry : delegate->statusMenu->menu->actions()) {
        if (entry->text() == QStringLiteral("Settings..."))
            settings = entry;
    }
    QVERIFY(settings);
    settings->trigger();  // the tray menu's entry
    QTRY_VERIFY_WITH_TIMEOUT(delegate->settingsWindow && delegate->settingsWindow->isVisible(), wait);
    SettingsWindow& window = *delegate->settingsWindow;
    QVERIFY(QTest::qWaitForWindowExposed(window.window(), wait));
    QCOMPARE(window.settingsViewModel->selectedTab(), SettingsTab::general);
    QCOMPARE(window.content().pageViewName(), QStringLiteral("HomeDashboardView"));
    QCOMPARE(shown(window, QStringLiteral("userName")), QStringLiteral("Zoë"));
    QCOMPARE(shown(window, QStringLiteral("balance")), QStringLiteral("50.00"));

    // A balance changed in the cloud reaches the sidebar within one poll of the document.
    const int interval = int(Firestore::shared().pollInterval().count());
    QElapsedTimer sinceChange;
    // Writes the credits straight to the emulator and expects HTTP 200. The timer starts only
    // after the write returns, so the measured delay covers the app's side alone.
    QCOMPARE(emulator::setCreditsElsewhere(uid, 12.5), 200);
    sinceChange.start();
    QTRY_COMPARE_WITH_TIMEOUT(shown(window, QStringLiteral("balance")), QStringLiteral("12.50"), interval + 2000);
    // The change must be seen within one poll plus a second of slack; the failure message gives
    // the elapsed milliseconds.
    QVERIFY2(sinceChange.elapsed() <= interval + 1000, qPrintable(QString::number(sinceChange.elapsed())));

    // A word added in the dictionary sheet is in the user's document, and comes back into the sheet.
    window.settingsViewModel->setSelectedTab(SettingsTab::voice);
    auto* voice = qobject_cast<VoiceSettingsView*>(window.content().pageObject());
    QVERIFY(voice);
    voice->openDictionary();
    auto* sheet = qobject_cast<DictionarySheet*>(voice->dictionarySheetObject());
    QVERIFY(sheet);
    // The surrounding spaces are there to show that the word is trimmed before it is stored.
    sheet->setNewWord(QStringLiteral(" Kraków "));
    sheet->addWord();
    QTRY_COMPARE_WITH_TIMEOUT(cloudWords(uid), QStringList{"Kraków"}, wait);
    // The sheet learns the word from the cloud listener, so this waits up to one poll plus 5
    // seconds.
    QTRY_COMPARE_WITH_TIMEOUT(sheet->words, QStringList{"Kraków"}, interval + 5000);

    voice->closeSheet();
    // The delegate is destroyed and deferred deletions flushed before sign-out, so no window of
    // this test outlives it.
    delegate.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    AuthService::shared().signOut();
}

TEVU_TEST(SettingsEmulatorTest)
#include "SettingsEmulatorTest.moc"
