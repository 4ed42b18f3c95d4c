// The tool panels from the keyboard alone: Tab and Shift+Tab walk their controls in reading order, each
// one reached wearing its focus ring; Space and Return press the focused button; the translation panel's
// language menu opens and is chosen from with the arrow keys; a button that goes from under the focus
// hands it on to a control that is shown.
#include "commandbar/providers/NoteFiles.h"
#include "panels/DeepLTranslator.h"
#include "panels/PanelFixtures.h"
#include "panels/PanelKeys.h"
#include "panels/ScreenshotWindow.h"
#include "panels/TranslateView.h"
#include "panels/TranslateViewModel.h"
#include "panels/TranslateWindow.h"
#include "panels/XReplyWindow.h"
#include "services/CreditsService.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace tevu;
using namespace tevu::test;

namespace {

const QString typed = QStringLiteral("Grüße 東京 🎉");

bool shown(QQuickWindow* window)
{
    window->requestActivate();
    return QTest::qWaitForWindowActive(window);
}

// The panel opened for a text as its opener opens it, in front with the keyboard; none when it did not show.
QQuickWindow* opened(TranslateWindow& panel, const QString& text)
{
    panel.show(text);
    panel.orderFront();
    QQuickWindow* window = panel.hostingView;
    return window && shown(window) ? window : nullptr;
}

// The reply composer or the screenshot panel, shown: in front with the keyboard.
template <typename Panel>
QQuickWindow* opened(Panel& panel)
{
    panel.show();
    QQuickWindow* window = panel.window();
    return window && shown(window) ? window : nullptr;
}

QQuickItem* part(QQuickWindow* window, const char* name)
{
    return window->findChild<QQuickItem*>(QLatin1String(name));
}

}  // namespace

class PanelKeyboardTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void translationPanelTabStops_data();
    void translationPanelTabStops();
    void translateAndCopyFromTheKeyboard_data();
    void translateAndCopyFromTheKeyboard();
    void theLanguageMenuFromTheKeyboard_data();
    void theLanguageMenuFromTheKeyboard();
    void aClickLeavesNoRing();
    void replyComposerFromTheKeyboard_data();
    void replyComposerFromTheKeyboard();
    void screenshotPanelFromTheKeyboard_data();
    void screenshotPanelFromTheKeyboard();
    void aFollowUpSentFromTheKeyboardLeavesTheFocusOnView();
};

void PanelKeyboardTest::translationPanelTabStops_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("translated");
    QTest::addColumn<QStringList>("forwards");
    QTest::addColumn<QStringList>("backwards");
    // Translate is off while there is nothing to translate: no stop for Tab then.
    QTest::newRow("opened empty: from the editor round to it")
        << QString() << QString() << false << QStringList{"closeButton", "languageArea", "editor"}
        << QStringList{"languageArea", "closeButton", "editor"};
    QTest::newRow("opened empty, a text typed: Translate joins in")
        << QString() << typed << false << QStringList{"closeButton", "languageArea", "translateArea", "editor"}
        << QStringList{"translateArea", "languageArea", "closeButton", "editor"};
    QTest::newRow("opened with a text and translated: Copy comes last")
        << typed << QString() << true
        << QStringList{"closeButton", "languageArea", "translateArea", "copyButton", "closeButton"}
        << QStringList{"copyButton", "translateArea", "languageArea", "closeButton"};
    // Copy lies below the end of the body's view: Tab scrolls it into sight.
    QTest::newRow("opened with a long text and translated: Copy is scrolled to")
        << QStringLiteral("Grüße aus Zürich, 東京 🎉\n").repeated(30) << QString() << true
        << QStringList{"closeButton", "languageArea", "translateArea", "copyButton"}
        << QStringList{"translateArea"};
}

void PanelKeyboardTest::translationPanelTabStops()
{
    QFETCH(QString, text);
    QFETCH(QString, typed);
    QFETCH(bool, translated);
    QFETCH(QStringList, forwards);
    QFETCH(QStringList, backwards);
    TranslateFixture f;
    TranslateWindow panel;
    QQuickWindow* window = opened(panel, text);
    QVERIFY(window);
    if (translated) {
        f.environment.clock().advance(TranslateView::autoTranslateDelay);
        QVERIFY(f.settle([&] { return !panel.viewModel()->translatedText().isEmpty(); }));
    }
    // An empty panel opens with the keyboard in its editor, its look unchanged: the caret shows it.
    QCOMPARE(focusedName(window), text.isEmpty() ? QStringLiteral("editor without its ring") : QStringLiteral("no control"));
    typeText(window, typed);
    QCOMPARE(panel.viewModel()->inputText(), text.isEmpty() ? typed : text);

    QCOMPARE(walk(window, forwards.size()), forwards);
    QCOMPARE(walk(window, backwards.size(), true), backwards);
    // Tab typed nothing into the editor.
    QCOMPARE(panel.viewModel()->inputText(), text.isEmpty() ? typed : text);
}

void PanelKeyboardTest::translateAndCopyFromTheKeyboard_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Space") << int(Qt::Key_Space);
    QTest::newRow("Return") << int(Qt::Key_Return);
}

// The panel opened on an empty clipboard: the text typed, Translate reached from the editor and pressed;
// the focus waits in the editor meanwhile, and Copy, reached next, copies the translation.
void PanelKeyboardTest::translateAndCopyFromTheKeyboard()
{
    QFETCH(int, key);
    TranslateFixture f;
    TranslateWindow panel;
    QQuickWindow* window = opened(panel, QString());
    QVERIFY(window);
    typeText(window, typed);

    QCOMPARE(walk(window, 1, true), QStringList{"translateArea"});
    QTest::keyClick(window, Qt::Key(key));
    QVERIFY(panel.viewModel()->isTranslating());
    QVERIFY(!part(window, "translateButton")->isVisible());
    QTRY_COMPARE(focusedName(window), QStringLiteral("editor"));
    QVERIFY(f.settle([&] { return !panel.viewModel()->isTranslating(); }));
    const QList<PeerRequest> requests = f.deepl.translateRequests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].body, DeepLTranslator::formBody(typed, QStringLiteral("EN-US")));
    QCOMPARE(panel.viewModel()->translatedText(), QStringLiteral("[EN-US] ") + typed);
    QCOMPARE(panel.viewModel()->inputText(), typed);  // the key typed nothing

    QCOMPARE(walk(window, 1), QStringList{"copyButton"});
    QTest::keyClick(window, Qt::Key(key));
    QCOMPARE(f.environment.platform().pasteboard->string(), QStringLiteral("[EN-US] ") + typed);
    QVERIFY(panel.viewModel()->copiedState());
    QVERIFY(panel.isVisible());
}

void PanelKeyboardTest::theLanguageMenuFromTheKeyboard_data()
{
    QTest::addColumn<int>("opening");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("chosen");
    // The panel starts on language 3 (the last one picked).
    QTest::newRow("Space opens it, Down twice and Return pick two further on")
        << int(Qt::Key_Space) << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Return} << 5;
    QTest::newRow("Return opens it, Up and Space pick the one before")
        << int(Qt::Key_Return) << QList<int>{Qt::Key_Up, Qt::Key_Space} << 2;
    QTest::newRow("Escape closes it: the choice and the panel stay")
        << int(Qt::Key_Space) << QList<int>{Qt::Key_Down, Qt::Key_Escape} << 3;
}

void PanelKeyboardTest::theLanguageMenuFromTheKeyboard()
{
    QFETCH(int, opening);
    QFETCH(QList<int>, keys);
    QFETCH(int, chosen);
    TranslateFixture f;
    f.environment.preferences().setInt(TranslateViewModel::defaultLanguageKey, 3);
    TranslateWindow panel;
    QQuickWindow* window = opened(panel, typed);
    QVERIFY(window);
    QObject* menu = window->findChild<QObject*>(QStringLiteral("languageMenuPopup"));
    QVERIFY(menu);

    QCOMPARE(walk(window, 2), (QStringList{"closeButton", "languageArea"}));
    QTest::keyClick(window, Qt::Key(opening));
    QTRY_VERIFY(menu->property("opened").toBool());
    QCOMPARE(menu->property("currentIndex").toInt(), 3);  // on the language chosen now
    for (int key : keys)
        QTest::keyClick(window, Qt::Key(key));
    QTRY_VERIFY(!menu->property("visible").toBool());
    QCOMPARE(panel.viewModel()->selectedLanguageIndex(), chosen);
    QCOMPARE(f.environment.preferences().intValue(TranslateViewModel::defaultLanguageKey), chosen);
    QVERIFY(panel.isVisible());
    QTRY_COMPARE(focusedName(window), QStringLiteral("languageArea"));
    QVERIFY(!panel.viewModel()->isTranslating());  // a language chosen translates nothing by itself
}

// A click presses a button without giving it the focus: no ring, and a key pressed next does not press it.
void PanelKeyboardTest::aClickLeavesNoRing()
{
    TranslateFixture f;
    TranslateWindow panel;
    QQuickWindow* window = opened(panel, typed);
    QVERIFY(window);
    QCOMPARE(walk(window, 2), (QStringList{"closeButton", "languageArea"}));

    QQuickItem* translate = part(window, "translateArea");
    QTest::mouseClick(window, Qt::LeftButton, {}, translate->mapToScene(translate->boundingRect().center()).toPoint());
    QVERIFY(panel.viewModel()->isTranslating());
    QVERIFY(f.settle([&] { return !panel.viewModel()->isTranslating(); }));
    QCOMPARE(focusedName(window), QStringLiteral("no control"));
    QTest::keyClick(window, Qt::Key_Space);
    QCOMPARE(f.deepl.translateRequests().size(), 1);
    QObject* menu = window->findChild<QObject*>(QStringLiteral("languageMenuPopup"));
    QVERIFY(!menu->property("visible").toBool());
}

void PanelKeyboardTest::replyComposerFromTheKeyboard_data()
{
    QTest::addColumn<double>("credits");
    QTest::addColumn<QStringList>("stops");
    QTest::addColumn<int>("key");
    QTest::newRow("refused before it grew: Close alone") << 0.0 << QStringList{"closeButton", "closeButton"}
                                                         << int(Qt::Key_Space);
    QTest::newRow("grown with its reply: Close, then Copy, which Space presses")
        << 5.0 << QStringList{"closeButton", "copyArea", "closeButton", "copyArea"} << int(Qt::Key_Space);
    QTest::newRow("grown with its reply: Return presses Copy") << 5.0 << QStringList{"closeButton", "copyArea"}
                                                               << int(Qt::Key_Return);
}

void PanelKeyboardTest::replyComposerFromTheKeyboard()
{
    QFETCH(double, credits);
    QFETCH(QStringList, stops);
    QFETCH(int, key);
    AnswerFixture f;
    CreditsService::shared().setCredits(credits);
    const QString reply = QStringLiteral("Félicitations ! 東京 next week 🎉");
    f.backend.streamChat({reply});
    XReplyWindow panel(QStringLiteral("Just shipped our café app 🚀"));
    int closed = 0;
    panel.onClose = [&] { ++closed; };
    QQuickWindow* window = opened(panel);
    QVERIFY(window);
    f.environment.clock().advance(XReplyWindow::generateDelay + XReplyWindow::expandDuration);
    if (credits > 0) {
        QVERIFY(f.settle([&] { return !panel.isGenerating && panel.generatedReply == reply; }));
        f.environment.clock().advance(XReplyWindow::autoCopyConfirmation);
        f.environment.platform().pasteboard->setString(QStringLiteral("something else"));
    }

    QCOMPARE(walk(window, stops.size()), stops);
    QTest::keyClick(window, Qt::Key(key));
    if (stops.last() == QLatin1String("copyArea")) {
        QCOMPARE(f.environment.platform().pasteboard->string(), reply);
        QCOMPARE(panel.copyTitle(), QStringLiteral("Copied!"));
        QVERIFY(panel.isVisible());
    } else {
        QCOMPARE(closed, 1);
        QVERIFY(!panel.isVisible());
    }
}

void PanelKeyboardTest::screenshotPanelFromTheKeyboard_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::newRow("Space on Copy copies the answer") << QStringLiteral("copyButton") << int(Qt::Key_Space);
    QTest::newRow("Return on Save to Notes saves it") << QStringLiteral("notesButton") << int(Qt::Key_Return);
}

// The question typed, Send reached with Tab and pressed; once answered, the answer's buttons above the field
// and the follow-up bar below it join the walk, in reading order.
void PanelKeyboardTest::screenshotPanelFromTheKeyboard()
{
    QFETCH(QString, button);
    QFETCH(int, key);
    ScreenshotFixture f;
    QVERIFY(f.signedInUser);
    ScreenshotWindow panel(f.picture);
    QQuickWindow* window = opened(panel);
    QVERIFY(window);
    QCOMPARE(focusedName(window), QStringLiteral("inputField without its ring"));
    typeText(window, QStringLiteral("Was zeigt das? 東京 🎉"));
    QCOMPARE(panel.inputText(), QStringLiteral("Was zeigt das? 東京 🎉"));
    QCOMPARE(walk(window, 3), (QStringList{"sendButton", "inputField", "sendButton"}));

    f.backend.streamVision({QStringLiteral("Ein **Diagramm** — 東京 🎉")});
    QTest::keyClick(window, Qt::Key_Space);
    QVERIFY(panel.isExpanded);
    f.environment.clock().advance(ScreenshotWindow::expandDuration);
    QVERIFY(f.settle([&] { return panel.conversationHistory.size() == 2; }));
    QCOMPARE(f.visionMessages(0).last().toObject().value(QStringLiteral("content")).toArray()[0].toObject()
                 .value(QStringLiteral("text")).toString(),
             QStringLiteral("Was zeigt das? 東京 🎉"));
    QVERIFY(panel.hasAnswerButtons() && panel.followUpBarVisible());
    // The page the engine made for the answer is in the panel by now.
    TEVU_TRY_COMPARE(pageText(*panel.mathWebView()), QStringLiteral("Ein **Diagramm** — 東京 🎉"), 30000);

    window->findChild<QQuickItem*>(QStringLiteral("inputField"))->forceActiveFocus(Qt::TabFocusReason);
    QCOMPARE(walk(window, 6), (QStringList{"sendButton", "followUpField", "followUpSendButton", "notesButton",
                                           "copyButton", "inputField"}));
    QCOMPARE(walk(window, 3, true), (QStringList{"copyButton", "notesButton", "followUpSendButton"}));

    QStringList stops;
    while (focusedName(window) != button && stops.size() < 8)
        stops += walk(window, 1);
    QCOMPARE(focusedName(window), button);
    QTest::keyClick(window, Qt::Key(key));
    if (button == QLatin1String("copyButton")) {
        QCOMPARE(f.environment.platform().pasteboard->string(), QStringLiteral("Ein **Diagramm** — 東京 🎉"));
        QVERIFY(panel.copyConfirmed());
    } else {
        QTRY_VERIFY(panel.notesConfirmed());
        QCOMPARE(QDir(notes::notesFolder()).entryList({QStringLiteral("*.md")}, QDir::Files).size(), 1);
    }
    QVERIFY(panel.isVisible());
}

// Send of the follow-up bar goes with the bar while the answer comes: the focus waits on a control that is
// shown, and the field has it again for the next question once the answer is there.
void PanelKeyboardTest::aFollowUpSentFromTheKeyboardLeavesTheFocusOnView()
{
    ScreenshotFixture f;
    QVERIFY(f.signedInUser);
    ScreenshotWindow panel(f.picture);
    QQuickWindow* window = opened(panel);
    QVERIFY(window);
    QVERIFY(f.askInTopField(panel, QStringLiteral("Was zeigt das?"), {QStringLiteral("Ein Diagramm.")}));
    QCOMPARE(focusedName(window), QStringLiteral("followUpField without its ring"));

    typeText(window, QStringLiteral("Und 東京? 🎉"));
    QCOMPARE(walk(window, 1), QStringList{"followUpSendButton"});
    f.backend.streamVision({QStringLiteral("Auch ein Diagramm.")});
    QTest::keyClick(window, Qt::Key_Space);
    QVERIFY(!panel.followUpBarVisible());
    const auto onAShownControl = [&] {
        QQuickItem* item = window->activeFocusItem();
        return item && item->activeFocusOnTab() && item->isVisible() && shownFocusRing(item);
    };
    QTRY_VERIFY2(onAShownControl(), qPrintable(focusedName(window)));
    QVERIFY(f.settle([&] { return panel.conversationHistory.size() == 4; }));
    QCOMPARE(panel.conversationHistory[2].value(QStringLiteral("content")), QStringLiteral("Und 東京? 🎉"));
    QTRY_COMPARE(nameOf(window->activeFocusItem()), QStringLiteral("followUpField"));
}

TEVU_TEST(PanelKeyboardTest)
#include "PanelKeyboardTest.moc"
