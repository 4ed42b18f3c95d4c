// The tool panels on the real desktop from the keyboard alone, keys typed through XTest: the translation
// panel opened on an empty clipboard is typed into, translated, copied, given another language from its
// menu and closed without the mouse; the reply composer and the screenshot panel are walked with Tab, each
// stop wearing its ring in the picture the X server shows, and closed with Escape.
#include "panels/PanelFixtures.h"
#include "panels/PanelKeys.h"
#include "panels/ScreenshotWindow.h"
#include "panels/TranslateViewModel.h"
#include "panels/TranslateWindow.h"
#include "panels/XReplyWindow.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "services/CreditsService.h"
#include "support/DesktopEnvironment.h"
#include "support/TabWalk.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"
#include "support/XTestKeys.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace tevu;
using namespace tevu::test;

namespace {

const QString typed = QStringLiteral("Grüße 東京 🎉");

// Whether the server sends the keys to the window, as it does once the window took the focus.
bool takesTheKeys(QQuickWindow& window)
{
    return window.isActive() && inputFocusWindow() == window.winId();
}

}  // namespace

class PanelKeyboardX11Test : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { TEVU_REQUIRE_HARNESS("TEVU_HARNESS", "the desktop harness"); }
    void theTranslationPanelFromTheKeyboardAlone();
    void theOtherPanelsAreWalkedWithTab_data();
    void theOtherPanelsAreWalkedWithTab();
};

void PanelKeyboardX11Test::theTranslationPanelFromTheKeyboardAlone()
{
    TranslateFixture f;
    QVERIFY(f.signedInUser);
    useDesktopPlatform(f.environment.environment());
    const auto settle = [&](const std::function<bool()>& done) { return settleOnDesktop(f, done); };

    // The clipboard held nothing: the panel opens with the keyboard in its editor.
    TranslateWindow panel;
    int closed = 0;
    panel.onClose = [&] { ++closed; };
    panel.show(QString());
    panel.orderFront();
    QQuickWindow& window = *panel.hostingView;
    QVERIFY(settle([&] { return takesTheKeys(window); }));
    QVERIFY(typeWithXTest({QStringLiteral("text:") + typed}));
    QVERIFY2(settle([&] { return panel.viewModel()->inputText() == typed; }), qPrintable(panel.viewModel()->inputText()));

    // Tab walks Close, the language menu, Translate and the editor, each in its ring, and types no tab.
    QCOMPARE(namesOf(walkWithTab(window)), (QStringList{"closeButton", "languageArea", "translateArea", "editor"}));
    QCOMPARE(panel.viewModel()->inputText(), typed);

    // Back to Translate, and Space: the text goes to DeepL; the keyboard waits in the editor meanwhile.
    QVERIFY(shiftTab() && shiftTab());
    QTRY_COMPARE_WITH_TIMEOUT(focusedName(&window), QStringLiteral("translateArea"), keyWait);
    QVERIFY(press(QStringLiteral("space")));
    QVERIFY(settle([&] { return !panel.viewModel()->translatedText().isEmpty(); }));
    QCOMPARE(f.deepl.translateRequests().size(), 1);
    QCOMPARE(panel.viewModel()->translatedText(), QStringLiteral("[EN-US] ") + typed);
    QTRY_COMPARE_WITH_TIMEOUT(focusedName(&window), QStringLiteral("editor"), keyWait);
    QTRY_VERIFY_WITH_TIMEOUT(showsFocusRing(picture(window), window.activeFocusItem()), keyWait);

    // Copy, next after the editor, takes Return.
    QVERIFY(press(QStringLiteral("Tab")));
    QTRY_COMPARE_WITH_TIMEOUT(focusedName(&window), QStringLiteral("copyButton"), keyWait);
    QVERIFY(press(QStringLiteral("Return")));
    QVERIFY(settle([&] { return env().platform->pasteboard->string() == QStringLiteral("[EN-US] ") + typed; }));

    // The language menu: Return opens it on the language chosen, Down and Return pick the next one.
    QVERIFY(tabTo(window, [](QQuickItem* item) { return nameOf(item) == QLatin1String("languageArea"); }));
    QObject* menu = window.findChild<QObject*>(QStringLiteral("languageMenuPopup"));
    QVERIFY(press(QStringLiteral("Return")));
    QTRY_VERIFY_WITH_TIMEOUT(menu->property("opened").toBool(), keyWait);
    QVERIFY(press(QStringLiteral("Down")) && press(QStringLiteral("Return")));
    QVERIFY(settle([&] { return panel.viewModel()->selectedLanguageIndex() == 1; }));
    QTRY_VERIFY_WITH_TIMEOUT(!menu->property("visible").toBool(), keyWait);
    QTRY_COMPARE_WITH_TIMEOUT(focusedName(&window), QStringLiteral("languageArea"), keyWait);

    // Escape in the open menu closes the menu; the next one closes the panel.
    QVERIFY(press(QStringLiteral("space")));
    QTRY_VERIFY_WITH_TIMEOUT(menu->property("opened").toBool(), keyWait);
    QVERIFY(press(QStringLiteral("Escape")));
    QTRY_VERIFY_WITH_TIMEOUT(!menu->property("visible").toBool(), keyWait);
    QVERIFY(panel.isVisible());
    QCOMPARE(closed, 0);
    QCOMPARE(panel.viewModel()->selectedLanguageIndex(), 1);
    QVERIFY(press(QStringLiteral("Escape")));
    QVERIFY(settle([&] { return closed == 1; }));
    QVERIFY(!panel.isVisible());
}

void PanelKeyboardX11Test::theOtherPanelsAreWalkedWithTab_data()
{
    QTest::addColumn<bool>("reply");
    QTest::addColumn<QStringList>("stops");
    QTest::newRow("reply composer with its reply") << true << QStringList{"closeButton", "copyArea"};
    // From the question field, where the keyboard is when it opens.
    QTest::newRow("screenshot panel") << false << QStringList{"sendButton", "inputField"};
}

void PanelKeyboardX11Test::theOtherPanelsAreWalkedWithTab()
{
    QFETCH(bool, reply);
    QFETCH(QStringList, stops);
    ScreenshotFixture f;
    useDesktopPlatform(f.environment.environment());
    const auto settle = [&](const std::function<bool()>& done) { return settleOnDesktop(f, done); };
    std::unique_ptr<XReplyWindow> composer;
    std::unique_ptr<ScreenshotWindow> screenshot;
    QQuickWindow* window = nullptr;
    int closed = 0;
    if (reply) {
        f.backend.streamChat({QStringLiteral("Félicitations ! 東京 🎉")});
        composer = std::make_unique<XReplyWindow>(QStringLiteral("Just shipped our café app 🚀"));
        composer->onClose = [&] { ++closed; };
        composer->show();
        window = composer->window();
        QVERIFY(settle([&] { return composer->generatedReply.size() > 0 && composer->resultAreaShown(); }));
    } else {
        screenshot = std::make_unique<ScreenshotWindow>(f.picture);
        screenshot->onClose = [&] { ++closed; };
        screenshot->show();
        window = screenshot->window();
    }
    QVERIFY(settle([&] { return takesTheKeys(*window); }));
    QCOMPARE(namesOf(walkWithTab(*window)), stops);

    // Escape closes the panel from whichever control has the keyboard.
    QVERIFY(press(QStringLiteral("Escape")));
    QVERIFY(settle([&] { return closed == 1; }));
    QVERIFY(reply ? !composer->isVisible() : !screenshot->isVisible());
}

TEVU_TEST(PanelKeyboardX11Test)
#include "PanelKeyboardX11Test.moc"
