/*
 * Renders the settings window with Qt Quick's software renderer and checks sampled pixel colours
 * and item geometry on every tab, sheet and confirmation. Each test fills the shared singletons
 * with a signed-in user and sample data through furnish, opens the window on a tab and grabs
 * images with grab. It optionally saves them through keep and compares colours at points with
 * near, where points are scaled to pixels by the image's device pixel ratio. Page switches and
 * sheet openings are followed by the fixture's turn, so deferred deletions, queued events and due
 * virtual timers run before a grab. scrollTo and scrollToEnd move the page's scroller by its
 * contentY property before a picture of content below the fold is taken.
 */
#include "SettingsFixture.h"

#include "core/Preferences.h"
#include "platform/fake/FakeAudioDevices.h"
#include "cloud/FirebaseAuth.h"
#include "services/AuthService.h"
#include "services/CreditsService.h"
#include "commandbar/providers/ClipboardHistoryService.h"
#include "commandbar/providers/SnippetManager.h"
#include "commandbar/providers/SystemCommandKeywordStore.h"
#include "settings/AccountSettingsView.h"
#include "settings/SnippetEditorWindowController.h"
#include "settings/SpotlightSettingsView.h"
#include "settings/SystemCommandsSettingsSection.h"
#include "settings/WebSearchRows.h"
#include "settings/VoiceSettingsView.h"
#include "support/TestRegistry.h"
#include "support/WindowControls.h"
#include "voice/DictationCorrectionLearner.h"
#include "voice/VoiceAnalyticsService.h"
#include "voice/VoiceDictionaryManager.h"
#include "voice/VoiceModeManager.h"
#include "voice_ui/CreateModeSheet.h"

#include <QDir>
#include <QLocale>
#include <QTest>

using namespace tevu;
using namespace tevu::test;

namespace {

// What the window looks like now, and the colour at a point of it (in points).
struct Shot {
    QImage image;
    // Reads the pixel under a point by scaling with the image's device pixel ratio: at ratio 2,
    // the point (10, 5) reads pixel (20, 10).
    QColor at(double x, double y) const
    {
        const double scale = image.devicePixelRatio();
        return image.pixelColor(int(x * scale), int(y * scale));
    }
};

Shot grab(SettingsWindow& window)
{
    // Waits longer than the highlight animation, so the grab shows its final position.
    QTest::qWait(250);  // the sidebar's highlight moves in 0.15 s
    QImage image = window.window()->grabWindow();
    // grabWindow gives device pixels; setting the ratio makes sizes and at() work in points.
    image.setDevicePixelRatio(window.window()->effectiveDevicePixelRatio());
    return {image};
}

void keep(const Shot& shot, const QString& name)
{
    // Pictures are written only when the variable names a folder; otherwise keep does nothing. A
    // save that fails in a named folder fails the test.
    const QString folder = qEnvironmentVariable("TEVU_SETTINGS_PICTURES");
    if (!folder.isEmpty())
        QVERIFY(shot.image.save(QDir(folder).filePath(name)));
}

// Compares red, green and blue each within the tolerance and ignores alpha.
bool near(const QColor& a, const QColor& b, int tolerance = 6)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
           && qAbs(a.blue() - b.blue()) <= tolerance;
}

// A signed-in user with some history: a balance, dictations, custom modes, a dictionary, learned words and
// three microphones.
void furnish(SettingsFixture& f)
{
    // The user, credits, statistics, modes, dictionary, learned terms, clipboard, snippets and
    // keywords all live in shared singletons, so furnish sets them directly rather than going
    // through their services.
    AuthService::shared().currentUser =
        AppUser{QStringLiteral("u1"), QStringLiteral("ada@example.com"), QStringLiteral("Ada Lovelace")};
    CreditsService::shared().setCredits(42.5);
    QCoreApplication::setApplicationVersion(QStringLiteral("0.9.0"));
    // Fixes the number format to US English so figures render the same on any machine;
    // cleanupTestCase resets it.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Preferences& prefs = f.env.preferences();
    VoiceAnalyticsService& statistics = VoiceAnalyticsService::shared();
    prefs.setInt(statistics.totalWordsKey, 12840);
    prefs.setDouble(statistics.totalRecordingTimeKey, 5400);
    const QDateTime now = f.env.clock().wallClock();
    const QStringList texts{
        QStringLiteral("Let's move the design review to Thursday at 3 pm and invite the whole platform team."),
        QStringLiteral("Remind me to send Zoë the café photos — she asked twice already 🙈"),
        QStringLiteral("The deployment to the staging cluster finished without errors; production follows tomorrow."),
        QStringLiteral("Señor García confirmed the Zürich offsite for Monday."),
        QStringLiteral("Buy oat milk, coffee beans and a birthday card for Marc."),
        QStringLiteral("An older note that the list no longer shows."),
    };
    QList<VoiceSession> sessions;
    // Each session is 30 minutes older than the one before, 1800 s for the first to 10800 s for
    // the sixth, and lasts 4, 6, 8 … 14 seconds. The sixth text says the list no longer shows it.
    for (int i = 0; i < texts.size(); ++i)
        sessions << VoiceSession{QUuid::createUuid(), now.addSecs(-1800 * (i + 1)), texts[i], 4.0 + 2 * i,
                                 VoiceSession::countWords(texts[i])};
    statistics.sessions = sessions;
    VoiceModeManager::shared().setCustomModes(
        {CreateModeSheet::makeMode(QStringLiteral("Meeting Notes"), CreateModeSheet::examples()[0].prompt)});
    VoiceDictionaryManager::shared().words = {QStringLiteral("Kubernetes"), QStringLiteral("Zoë Brontë"),
                                              QStringLiteral("tevu"), QStringLiteral("Kraków")};
    // Each learned term pairs a heard phrase with its correction, a count and the time it was last
    // seen.
    DictationCorrectionLearner::shared().terms = {
        {QStringLiteral("cube control"), QStringLiteral("kubectl"), 3, now.addSecs(-60)},
        {QStringLiteral("post gress"), QStringLiteral("Postgres"), 2, now.addSecs(-600)},
        {QStringLiteral("jason"), QStringLiteral("JSON"), 1, now.addSecs(-120)},
    };
    FakeAudioDevices& devices = *f.env.platform().audioDevices;
    devices.addSource(QStringLiteral("usb"), QStringLiteral("Blue Yeti"), {48000, 1}, AudioTransport::Usb);
    devices.addSource(QStringLiteral("builtin"), QStringLiteral("Built-in Audio Analog Stereo"), {48000, 2},
                      AudioTransport::BuiltIn);
    devices.addSource(QStringLiteral("headset"), QStringLiteral("Jabra Evolve 65"), {16000, 1}, AudioTransport::Bluetooth);
    // The command bar's stores: the launcher switch on, copies, a snippet and keywords of the user's own.
    prefs.setBool(QStringLiteral("tevu_cmd_space_enabled"), true);
    ClipboardHistoryService::shared().setItems({
        {QUuid::createUuid(), QStringLiteral("Señor García confirmed the Zürich offsite 🎉"), now, QStringLiteral("Thunderbird")},
        {QUuid::createUuid(), QStringLiteral("kubectl rollout restart deployment/api\n--namespace staging"), now.addSecs(-60),
         QStringLiteral("Terminal")},
        {QUuid::createUuid(), QStringLiteral("Καλημέρα από την Αθήνα, see you at 9:30"), now.addSecs(-600), std::nullopt},
    });
    SnippetManager::shared().addSnippet(QStringLiteral(";addr"), QStringLiteral("Zoë Brontë\nHauptstraße 5\n8001 Zürich"),
                                        QStringLiteral("Home address"));
    SystemCommandKeywordStore::shared().setKeywords({QStringLiteral("zzz"), QStringLiteral("bedtime")}, SystemCommand::sleep);
}

// Scrolls the page so that the named item is at the top of the window's page area.
void scrollTo(SettingsWindow& window, const QString& name)
{
    // Maps the target's top into the scroller's content, keeps 40 points above it and clamps to
    // [0, contentHeight − height]. For example, a target at 900 in a 1500-high content seen
    // through a 600-high view gives 860.
    QQuickItem* scroller = item(window.window(), QStringLiteral("pageScroller"));
    QQuickItem* target = item(window.window(), name);
    QVERIFY(target);
    const double y = target->mapToItem(scroller->property("contentItem").value<QQuickItem*>(), QPointF(0, 0)).y() - 40;
    const double most = scroller->property("contentHeight").toDouble() - scroller->height();
    scroller->setProperty("contentY", qBound(0.0, y, most));
}

void scrollToEnd(SettingsWindow& window)
{
    QQuickItem* scroller = item(window.window(), QStringLiteral("pageScroller"));
    // The bottom of the content, or 0 when the content is shorter than the view.
    scroller->setProperty("contentY", qMax(0.0, scroller->property("contentHeight").toDouble() - scroller->height()));
}

}  // namespace

// The settings window drawn by Qt Quick's software renderer: what each tab and sheet shows.
// TEVU_SETTINGS_PICTURES names a folder for the pictures of the README (docs/).
class SettingsRenderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The software renderer lets grabWindow read back the pixels these checks sample.
    void initTestCase() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }
    void everyTab();
    void everySheetAndConfirmation();
    void spotlightEditorsAndSnippetEditor();
    void onASmallScreen();
    // furnish changed the process-wide default locale; this restores it for tests that run after.
    void cleanupTestCase() { QLocale::setDefault(QLocale::c()); }
};

void SettingsRenderTest::everyTab()
{
    SettingsFixture f;
    furnish(f);
    auto window = f.open(SettingsTab::general);
    QVERIFY(QTest::qWaitForWindowExposed(window->window()));

    Shot home = grab(*window);
    keep(home, QStringLiteral("settings-home.png"));
    // The selected item's faint fill against the sidebar, the white main column, the figures card's blue.
    QQuickItem* selected = item(window->window(), QStringLiteral("tab0"));
    const QPointF inside = selected->mapToScene(QPointF(selected->width() - 8, selected->height() / 2));
    // The selected tab's fill must differ, within 3 per channel, from the sidebar 60 points below
    // it.
    QVERIFY(!near(home.at(inside.x(), inside.y()), home.at(inside.x(), inside.y() + 60), 3));
    QVERIFY(near(home.at(1070, 40), Qt::white));
    const QColor hero = home.at(232 + 28 + 40, 54 + 22 + 150);
    QVERIFY2(hero.blue() > hero.red() + 40, qPrintable(hero.name()));
    scrollToEnd(*window);
    keep(grab(*window), QStringLiteral("settings-home-below.png"));

    const QList<QPair<SettingsTab, QString>> tabs{{SettingsTab::spotlight, "settings-spotlight.png"},
                                                  {SettingsTab::voice, "settings-voice.png"},
                                                  {SettingsTab::shortcuts, "settings-shortcuts.png"},
                                                  {SettingsTab::notifications, "settings-notifications.png"},
                                                  {SettingsTab::account, "settings-account.png"}};
    for (const auto& [tab, name] : tabs) {
        window->settingsViewModel->setSelectedTab(tab);
        // turn runs the deferred deletion of the old page and the due timers, so the new page is
        // on screen when grabbed.
        f.turn();
        const Shot shot = grab(*window);
        keep(shot, name);
        // No page overflows into the sidebar, and the top bar stays white.
        QVERIFY(near(shot.at(1000, 27), Qt::white));
        if (tab == SettingsTab::voice) {
            scrollToEnd(*window);
            keep(grab(*window), QStringLiteral("settings-voice-below.png"));
        }
        if (tab == SettingsTab::shortcuts) {
            // The first pill shows the chord as this desktop names it; below, the bubble menu's editor.
            QQuickItem* pill = item(window->window(), QStringLiteral("pillText"));
            QVERIFY(pill);
            // The shortcut pill must show the chord text "Alt+Shift+S".
            QCOMPARE(pill->property("text").toString(), QStringLiteral("Alt+Shift+S"));
            scrollToEnd(*window);
            const Shot below = grab(*window);
            keep(below, QStringLiteral("settings-shortcuts-below.png"));
            // The bubble preview is drawn in ink.
            QQuickItem* preview = item(window->window(), QStringLiteral("bubblePreview"));
            QVERIFY(preview);
            // Samples 3 points below the top edge at the preview's horizontal centre, which must
            // be the ink colour within 10 per channel.
            const QPointF corner = preview->mapToScene(QPointF(preview->width() / 2, 3));
            QVERIFY2(near(below.at(corner.x(), corner.y()), QColor("#0D1117"), 10),
                     qPrintable(below.at(corner.x(), corner.y()).name()));
        }
    }
}

void SettingsRenderTest::everySheetAndConfirmation()
{
    SettingsFixture f;
    furnish(f);
    auto window = f.open(SettingsTab::voice);
    QVERIFY(QTest::qWaitForWindowExposed(window->window()));
    auto* voice = qobject_cast<VoiceSettingsView*>(window->content().pageObject());
    QVERIFY(voice);
    // A picture before any sheet opens, used as the reference brightness for the dimming check.
    const Shot plain = grab(*window);

    struct Step {
        std::function<void()> open;
        QString picture;
        // Each step opens one sheet or confirmation through the voice page and names its picture
        // and a blank point inside it.
        QPointF inside;  // a point of the sheet without text on it
    };
    const QList<Step> steps{
        {[voice] { voice->newMode(); }, QStringLiteral("settings-sheet-new-mode.png"), {540, 420}},
        {[voice] { voice->openDictionary(); }, QStringLiteral("settings-sheet-dictionary.png"), {540, 560}},
        {[voice] { voice->openLearnedTerms(); }, QStringLiteral("settings-sheet-learned-words.png"), {540, 560}},
        {[voice] { voice->requestDeleteMode(VoiceModeManager::shared().customModes().first().id); },
         QStringLiteral("settings-confirm-delete-mode.png"), {400, 400}},
    };
    for (const Step& step : steps) {
        step.open();
        f.turn();
        const Shot shot = grab(*window);
        const QString& name = step.picture;
        keep(shot, name);
        // The window is dimmed around the sheet, which is white.
        QVERIFY2(shot.at(1070, 40).lightness() < plain.at(1070, 40).lightness(), qPrintable(name));
        QVERIFY2(near(shot.at(step.inside.x(), step.inside.y()), Qt::white), qPrintable(name));
        // Both dismissals are called after every step, so whichever kind of overlay the step
        // opened is gone before the next one.
        voice->closeSheet();
        voice->cancelDelete();
        f.turn();
    }

    window->settingsViewModel->setSelectedTab(SettingsTab::account);
    f.turn();
    auto* account = qobject_cast<AccountSettingsView*>(window->content().pageObject());
    account->requestSignOut();
    f.turn();
    keep(grab(*window), QStringLiteral("settings-confirm-sign-out.png"));
    account->cancelSignOut();

    // The sign-in service ended the session: no balance, and the button signs in again.
    Q_EMIT FirebaseAuth::shared().sessionEnded();
    f.turn();
    const Shot ended = grab(*window);
    keep(ended, QStringLiteral("settings-account-session-ended.png"));
    QQuickItem* signIn = item(window->window(), QStringLiteral("signInButton"));
    QVERIFY(signIn);
    const QPointF tinted = signIn->mapToScene(QPointF(4, signIn->height() / 2));
    const QColor fill = ended.at(tinted.x(), tinted.y());
    // The sign-in button's tint is sampled 4 points from its left edge and must be clearly bluer
    // than red.
    QVERIFY2(fill.blue() > fill.red() + 4, qPrintable(fill.name()));
}

void SettingsRenderTest::spotlightEditorsAndSnippetEditor()
{
    SettingsFixture f;
    furnish(f);
    auto window = f.open(SettingsTab::spotlight);
    QVERIFY(QTest::qWaitForWindowExposed(window->window()));
    auto* page = qobject_cast<SpotlightSettingsView*>(window->content().pageObject());
    QVERIFY(page);
    // The five newest copies and the page's own cards.
    QCOMPARE(items(window->window(), QStringLiteral("clipboardRow")).size(), 3);

    // Snippets and web searches, with the add row open and one engine being edited.
    page->showAddRow();
    page->webSearchAddRow()->keyword = QStringLiteral("mdn");
    // Opens the inline editor for the ninth entry of the page's web searches, by its id without
    // braces.
    page->startEditingWebSearch(page->webSearches[8].id.toString(QUuid::WithoutBraces));
    f.turn();
    scrollTo(*window, QStringLiteral("addRowLoader"));
    const Shot searches = grab(*window);
    keep(searches, QStringLiteral("settings-spotlight-searches.png"));
    QVERIFY(item(window->window(), QStringLiteral("addRowLoader"))->isVisible());

    // The quick actions and the commands, one of them in its keyword editor.
    page->systemCommandsSection().startEditing(QStringLiteral("lock"));
    f.turn();
    scrollTo(*window, QStringLiteral("quickActionsCard"));
    keep(grab(*window), QStringLiteral("settings-spotlight-quick-actions.png"));
    scrollTo(*window, QStringLiteral("systemCommands"));
    keep(grab(*window), QStringLiteral("settings-spotlight-commands.png"));
    // The quick-actions card is expected to show 21 actions.
    QCOMPARE(items(window->window(), QStringLiteral("quickAction")).size(), 21);
    QVERIFY(item(window->window(), QStringLiteral("keywordEditor")));

    // The snippet editor for one of the user's snippets, over the settings window.
    window->window()->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(window->window()));
    page->editSnippet(page->snippets.last().id.toString(QUuid::WithoutBraces));
    QQuickWindow* editor = SnippetEditorWindowController::shared().window;
    QVERIFY(editor);
    QVERIFY(QTest::qWaitForWindowExposed(editor));
    // A short wait after exposure, before the editor is grabbed.
    QTest::qWait(100);
    QImage picture = editor->grabWindow();
    picture.setDevicePixelRatio(editor->effectiveDevicePixelRatio());
    const Shot shot{picture};
    keep(shot, QStringLiteral("snippet-editor.png"));
    // The editor must measure 540 × 560 points, whatever the device pixel ratio.
    QCOMPARE(picture.size() / picture.devicePixelRatio(), QSize(540, 560));
    QVERIFY(near(shot.at(270, 240), Qt::white));               // the form
    QVERIFY(near(shot.at(5, 5), QColor(0xF7, 0xF8, 0xFA)));   // the header
    // The editor belongs to a shared controller, so it is closed here rather than left to the next
    // test.
    SnippetEditorWindowController::shared().close();
}

void SettingsRenderTest::onASmallScreen()
{
    // A 1024×640 screen with a 40-point panel along its bottom edge: the window takes the work area.
    SettingsFixture f;
    furnish(f);
    // One screen whose work area starts 40 points down and is 600 points high, with the mouse at
    // its centre.
    f.env.platform().screens->setScreens(
        {ScreenInfo{QStringLiteral("small"), QRectF(0, 0, 1024, 640), QRectF(0, 40, 1024, 600), 1.0}});
    f.env.platform().screens->setMouseLocation(QPointF(512, 320));
    auto window = f.open(SettingsTab::general);
    QVERIFY(QTest::qWaitForWindowExposed(window->window()));
    // The window must end up exactly as tall as the work area. This is polled because the window
    // may be resized after it is first shown.
    QTRY_VERIFY(window->window()->frameGeometry().height() == 600);
    const Shot home = grab(*window);
    keep(home, QStringLiteral("settings-small-screen.png"));
    QCOMPARE(home.image.size() / home.image.devicePixelRatio(), window->window()->size());
    // The update row, at the foot of the sidebar, is in the window.
    QQuickItem* update = item(window->window(), QStringLiteral("updateRow"));
    QVERIFY(update);
    // The bottom edge of the update row, in window coordinates, must not pass the window's height.
    QVERIFY(update->mapToScene(QPointF(0, update->height())).y() <= window->window()->height());

    // The Voice tab, reached from the keyboard: the focus ring on a voice mode, scrolled into sight.
    window->settingsViewModel->setSelectedTab(SettingsTab::voice);
    f.turn();
    QQuickItem* mode = item(window->window(), QStringLiteral("mode_formal"));
    QVERIFY(mode);
    QQuickItem* area = nullptr;
    // The mode card's keyboard target is the child that takes focus on Tab; if several do, the
    // last one found is used.
    for (QQuickItem* child : mode->childItems()) {
        if (child->activeFocusOnTab())
            area = child;
    }
    QVERIFY(area);
    window->window()->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(window->window()));
    // Focus is forced with the Tab reason, as if a keyboard user had moved there, before the
    // picture is grabbed.
    area->forceActiveFocus(Qt::TabFocusReason);
    const Shot voice = grab(*window);
    keep(voice, QStringLiteral("settings-small-screen-keyboard.png"));
    QVERIFY(wholeOnView(area));
    QVERIFY(showsFocusRing(voice.image, area));
}

TEVU_TEST(SettingsRenderTest)
#include "SettingsRenderTest.moc"
