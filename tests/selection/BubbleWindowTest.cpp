// The selection bubble: where it goes, what it shows, what a click reports, and when it goes away.

#include "selection/BubbleMenuOrderManager.h"
#include "selection/BubbleWindow.h"
#include "support/FakeEnvironment.h"
#include "support/TestRegistry.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPalette>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

using namespace tevu;
using namespace tevu::test;
using namespace std::chrono_literals;

namespace {

// A visible frame as wide as a 1440-point screen but only 875 tall. The placement rows clamp
// against this frame.
const QRectF visibleFrame(0, 0, 1440, 875);

// Every item of the scene under root, through the visual tree (delegates are not QObject children).
QList<QQuickItem*> allItems(QQuickItem* root)
{
    QList<QQuickItem*> items;
    for (QQuickItem* child : root->childItems())
        items << child << allItems(child);
    return items;
}

QQuickItem* part(const BubbleWindow& bubble, const QString& name)
{
    for (QQuickItem* item : allItems(bubble.window()->contentItem())) {
        if (item->objectName() == name)
            return item;
    }
    return nullptr;
}

QQuickItem* childNamed(QQuickItem* parent, const QString& name)
{
    for (QQuickItem* item : allItems(parent)) {
        if (item->objectName() == name)
            return item;
    }
    return nullptr;
}

// The buttons of the bubble's row from left to right, by name ("action-Copy", "separator").
QStringList rowContents(const BubbleWindow& bubble)
{
    QList<QQuickItem*> shown;
    for (QQuickItem* item : allItems(bubble.window()->contentItem())) {
        const QString name = item->objectName();
        if ((name.startsWith(QLatin1String("action-")) || name == QLatin1String("separator")) && item->isVisible())
            shown << item;
    }
    // Visual-tree order need not follow the layout, so the buttons are ordered by their scene x
    // position instead.
    std::sort(shown.begin(), shown.end(), [](QQuickItem* a, QQuickItem* b) {
        return a->mapToScene(QPointF()).x() < b->mapToScene(QPointF()).x();
    });
    QStringList names;
    for (QQuickItem* item : shown)
        names << item->objectName();
    return names;
}

// Keeps the default order and switches on exactly the listed ids. Ids that match no default are
// ignored, and an empty list switches everything off.
void saveEnabled(const QStringList& ids)
{
    QList<BubbleMenuItem> items = BubbleMenuOrderManager::defaultItems();
    for (BubbleMenuItem& item : items)
        item.isEnabled = ids.contains(item.id);
    BubbleMenuOrderManager::shared().saveItems(items);
}

// Appearance is changed only through the palette's Window colour. cleanup resets it to light so
// that every test starts in the light appearance.
void setDarkAppearance(bool dark)
{
    QPalette palette = QGuiApplication::palette();
    palette.setColor(QPalette::Window, dark ? QColor(30, 30, 30) : QColor(239, 239, 239));
    QGuiApplication::setPalette(palette);
}

}  // namespace

class BubbleWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The software backend lets windows render and be grabbed on machines without a GPU.
    void initTestCase() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }
    void cleanup() { setDarkAppearance(false); }
    void placement_data();
    void placement();
    void visibleFrameIsReadAtMostEveryTwoSeconds();
    void content_data();
    void content();
    void themeFollowsTheAppearance_data();
    void themeFollowsTheAppearance();
    void hoverChangesTheCircle();
    void actionsReachTheirCallbackAndCloseTheBubble_data();
    void actionsReachTheirCallbackAndCloseTheBubble();
    void clickingAButtonReportsItsAction();
    void hidesItselfAfterFiveSeconds();
    void presentedBesideThePointer();
    void theNextBubbleFillsTheSamePanel();
    void theAppIconIsDrawnWithRoundedCorners();
    void autoHideCountsFromTheFirstFrameOnScreen();
};

void BubbleWindowTest::placement_data()
{
    QTest::addColumn<QPointF>("mouse");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<std::optional<QRectF>>("frame");
    QTest::addColumn<QPointF>("origin");
    const QSizeF bubble(221, 44);
    // Origins use y upward. Here y = 500 − 10 − 44 = 446, so the bubble's top sits 10 points under
    // the pointer and x stays at the pointer.
    QTest::newRow("below and right of the pointer") << QPointF(500, 500) << bubble
                                                    << std::optional<QRectF>(visibleFrame) << QPointF(500, 446);
    // 50 − 54 = −4 falls below the frame's bottom at 0, so the bubble flips above the pointer: 50
    // + 20 = 70.
    QTest::newRow("no room below: 20 points above the pointer")
        << QPointF(500, 50) << bubble << std::optional<QRectF>(visibleFrame) << QPointF(500, 70);
    // 1435 + 221 would pass the right edge, so x becomes 1440 − 20 − 221 = 1199.
    QTest::newRow("near the right edge: 20 points inside") << QPointF(1435, 500) << bubble
                                                           << std::optional<QRectF>(visibleFrame) << QPointF(1199, 446);
    QTest::newRow("near the left edge: 20 points inside") << QPointF(5, 500) << bubble
                                                          << std::optional<QRectF>(visibleFrame) << QPointF(20, 446);
    // 860 − 54 = 806 would put the top at 850. The top is capped at 875 − 40 = 835, so the origin
    // becomes 835 − 44 = 791.
    QTest::newRow("near the top: capped 40 points below it, over the pointer")
        << QPointF(500, 860) << bubble << std::optional<QRectF>(visibleFrame) << QPointF(500, 791);
    // First the flip gives 30 + 20 = 50. Then the cap gives 100 − 40 − 44 = 16, which wins.
    QTest::newRow("flipped and then capped on a low frame")
        << QPointF(500, 30) << bubble << std::optional<QRectF>(QRectF(0, 0, 1440, 100)) << QPointF(500, 16);
    // 3000 + 221 stays within 1440 + 1920 − 20 = 3340, so x is kept unchanged.
    QTest::newRow("a screen to the right of the primary one")
        << QPointF(3000, 500) << bubble << std::optional<QRectF>(QRectF(1440, 0, 1920, 1050)) << QPointF(3000, 446);
    // With no frame there is neither flip nor clamp, so −4 stands.
    QTest::newRow("no screen at all") << QPointF(500, 50) << bubble << std::optional<QRectF>() << QPointF(500, -4);
}

void BubbleWindowTest::placement()
{
    QFETCH(QPointF, mouse);
    QFETCH(QSizeF, size);
    QFETCH(std::optional<QRectF>, frame);
    QFETCH(QPointF, origin);
    QCOMPARE(BubbleWindow::originNearMouse(mouse, size, frame), origin);
}

void BubbleWindowTest::visibleFrameIsReadAtMostEveryTwoSeconds()
{
    FakeEnvironment environment;
    FakeScreens& screens = *environment.platform().screens;
    // The left screen's visible frame is 25 points shorter than the screen, while the right
    // screen's visible frame is the whole screen.
    screens.setScreens({ScreenInfo{"left", QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 875), 1},
                        ScreenInfo{"right", QRectF(1440, 0, 1000, 900), QRectF(1440, 0, 1000, 900), 1}});
    const QSizeF size(100, 44);
    // The main screen's frame is used even though the pointer is over the right screen: 1440 − 20
    // − 100 = 1320.
    QCOMPARE(BubbleWindow::originNearMouse(QPointF(2400, 500), size), QPointF(1320, 446));
    // The main screen changes, but a second bubble within 2 s still uses the first frame.
    screens.setMainScreenIndex(1);
    environment.clock().advance(1999ms);
    QCOMPARE(BubbleWindow::originNearMouse(QPointF(2400, 500), size), QPointF(1320, 446));
    // At exactly 2000 ms the cache expires and the right screen's frame is read: 2440 − 20 − 100 =
    // 2320.
    environment.clock().advance(1ms);
    QCOMPARE(BubbleWindow::originNearMouse(QPointF(2400, 500), size), QPointF(2320, 446));
    // Without any screen, the frame read earlier still serves until it is 2 s old.
    screens.setScreens({});
    QCOMPARE(BubbleWindow::originNearMouse(QPointF(2400, 500), size), QPointF(2320, 446));
    environment.clock().advance(2s);
    // Once the cache expires with no screens at all, there is no frame, so x stays at 2400.
    QCOMPARE(BubbleWindow::originNearMouse(QPointF(2400, 500), size), QPointF(2400, 446));
}

void BubbleWindowTest::content_data()
{
    QTest::addColumn<std::optional<QStringList>>("enabled");
    QTest::addColumn<bool>("xReply");
    QTest::addColumn<QStringList>("row");
    QTest::addColumn<int>("width");
    // The width adds two 8-point margins, 28 points per button, a 1-point separator and 6 points
    // between neighbours. Seven elements have six gaps: 8 + 168 + 1 + 36 + 8 = 221, the bubble
    // size used in the placement rows.
    QTest::newRow("the defaults: Ask, Rewrite, separator, four more")
        << std::optional<QStringList>() << false
        << QStringList{"action-Ask", "action-Rewrite", "separator", "action-Copy", "action-Translate",
                       "action-Dictionary", "action-Search"}
        << 8 + 6 * 28 + 1 + 6 * 6 + 8;
    // A separator appears only between the Ask/Rewrite group and the other actions, so two buttons
    // with no separator need a single gap.
    QTest::newRow("only Copy and Search: no separator")
        << std::optional<QStringList>(QStringList{"Copy", "Search"}) << false << QStringList{"action-Copy", "action-Search"}
        << 8 + 28 + 6 + 28 + 8;
    QTest::newRow("only Ask: no separator") << std::optional<QStringList>(QStringList{"Ask"}) << false
                                            << QStringList{"action-Ask"} << 8 + 28 + 8;
    QTest::newRow("nothing enabled: an empty pill of the two margins") << std::optional<QStringList>(QStringList())
                                                                      << false << QStringList{} << 16;
    // The reply button is added after the saved actions when its preference is on. Four elements
    // give three gaps: 8 + 84 + 1 + 18 + 8 = 119.
    QTest::newRow("the reply button ends the row")
        << std::optional<QStringList>(QStringList{"Rewrite", "Snippet"}) << true
        << QStringList{"action-Rewrite", "separator", "action-Snippet", "action-XReply"} << 8 + 3 * 28 + 1 + 3 * 6 + 8;
}

void BubbleWindowTest::content()
{
    QFETCH(std::optional<QStringList>, enabled);
    QFETCH(bool, xReply);
    QFETCH(QStringList, row);
    QFETCH(int, width);
    FakeEnvironment environment;
    if (enabled)
        saveEnabled(*enabled);
    // The preference is written in every row, so a false value is tested explicitly rather than
    // left absent.
    environment.preferences().setBool(BubbleWindow::xReplyEnabledKey, xReply);
    BubbleWindow bubble;
    QVERIFY(bubble.window());
    QCOMPARE(bubble.fittingSize(), BubbleWindow::defaultSize);  // nothing shown yet
    bubble.show(QStringLiteral("selected"));
    QCOMPARE(bubble.fittingSize(), QSizeF(width, 44));
    QCOMPARE(rowContents(bubble), row);
    QVERIFY(!bubble.isVisible());  // show builds the content only
}

void BubbleWindowTest::themeFollowsTheAppearance_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("idle");
    // Circle colours are compared as packed 8-bit RGBA, so float components that round to the same
    // bytes count as equal.
    QTest::newRow("light") << false << QColor(Qt::white) << QColor::fromRgbF(0, 0, 0, 0.06);
    QTest::newRow("dark") << true << QColor(Qt::black) << QColor::fromRgbF(1, 1, 1, 0.1);
}

void BubbleWindowTest::themeFollowsTheAppearance()
{
    QFETCH(bool, dark);
    QFETCH(QColor, background);
    QFETCH(QColor, idle);
    FakeEnvironment environment;
    setDarkAppearance(dark);
    BubbleWindow bubble;
    bubble.show(QStringLiteral("text"));
    QCOMPARE(part(bubble, "bubbleBackground")->property("color").value<QColor>(), background);
    const QColor circle = childNamed(part(bubble, "action-Copy"), "circle")->property("color").value<QColor>();
    QCOMPARE(circle.rgba(), idle.rgba());

    bubble.setFrame(QRectF(QPointF(100, 100), bubble.fittingSize()));
    bubble.orderFront();
    QVERIFY(QTest::qWaitForWindowExposed(bubble.window()));
    const QImage image = bubble.window()->grabWindow();
    // Between Ask and Rewrite the pill's own colour shows.
    QCOMPARE(image.pixelColor(8 + 28 + 3, 22).rgb(), background.rgb());
}

void BubbleWindowTest::hoverChangesTheCircle()
{
    FakeEnvironment environment;
    BubbleWindow bubble;
    bubble.show(QStringLiteral("text"));
    bubble.setFrame(QRectF(QPointF(100, 100), bubble.fittingSize()));
    bubble.orderFront();
    QVERIFY(QTest::qWaitForWindowExposed(bubble.window()));
    QQuickItem* copy = part(bubble, "action-Copy");
    QQuickItem* circle = childNamed(copy, "circle");
    const QColor idle = circle->property("color").value<QColor>();
    // (14, 14) is the centre of the 28-point button.
    QTest::mouseMove(bubble.window(), copy->mapToScene(QPointF(14, 14)).toPoint());
    // Hover reaches the item through event delivery, so the check polls instead of reading the
    // property once.
    QTRY_VERIFY(copy->property("isHovered").toBool());
    // The hover colour is the light variant because cleanup left the appearance light.
    QCOMPARE(circle->property("color").value<QColor>().rgba(), QColor::fromRgbF(0, 0, 0, 0.12).rgba());
    QVERIFY(circle->property("color").value<QColor>() != idle);
    // The application-icon button has no circle.
    QVERIFY(!childNamed(part(bubble, "action-Ask"), "circle"));
}

void BubbleWindowTest::actionsReachTheirCallbackAndCloseTheBubble_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("callback");
    // Each known id should reach the callback of the same name.
    for (const char* id : {"Copy", "Translate", "XReply", "Dictionary", "Search", "Snippet", "Ask", "Rewrite"})
        QTest::newRow(id) << id << id;
    // Unknown ids and ids in a different case reach no callback, yet the bubble still closes.
    QTest::newRow("an unknown action closes only") << "Summarise" << "";
    QTest::newRow("actions are told apart by case") << "copy" << "";
}

void BubbleWindowTest::actionsReachTheirCallbackAndCloseTheBubble()
{
    QFETCH(QString, action);
    QFETCH(QString, callback);
    FakeEnvironment environment;
    BubbleWindow bubble;
    QStringList calls;
    // Returns a callback that records "name:text". name points to a string literal, so capturing
    // the pointer by value stays valid.
    auto record = [&](const char* name) { return [&calls, name](const QString& text) { calls << name + (":" + text); }; };
    bubble.onCopySelected = record("Copy");
    bubble.onTranslateSelected = record("Translate");
    bubble.onXReplySelected = record("XReply");
    bubble.onAddToDictionarySelected = record("Dictionary");
    bubble.onSearchSelected = record("Search");
    bubble.onSnippetSelected = record("Snippet");
    bubble.onAskSelected = record("Ask");
    bubble.onRewriteSelected = record("Rewrite");
    bubble.show(QStringLiteral("the selection"));
    bubble.orderFront();
    bubble.handleAction(action, QStringLiteral("the selection"));
    QCOMPARE(calls, callback.isEmpty() ? QStringList() : QStringList{callback + ":the selection"});
    QVERIFY(!bubble.isVisible());
}

void BubbleWindowTest::clickingAButtonReportsItsAction()
{
    FakeEnvironment environment;
    environment.preferences().setBool(BubbleWindow::xReplyEnabledKey, true);
    BubbleWindow bubble;
    QString replied;
    bubble.onXReplySelected = [&](const QString& text) { replied = text; };
    bubble.show(QStringLiteral("a post"));
    bubble.setFrame(QRectF(QPointF(100, 100), bubble.fittingSize()));
    bubble.orderFront();
    QVERIFY(QTest::qWaitForWindowExposed(bubble.window()));
    QQuickItem* reply = part(bubble, "action-XReply");
    // Clicks the button's centre through real mouse events, not through handleAction.
    QTest::mouseClick(bubble.window(), Qt::LeftButton, {}, reply->mapToScene(QPointF(14, 14)).toPoint());
    QCOMPARE(replied, QStringLiteral("a post"));
    QVERIFY(!bubble.isVisible());

    // An action whose callback was never installed still closes the bubble.
    BubbleWindow second;
    second.show(QStringLiteral("text"));
    second.setFrame(QRectF(QPointF(100, 100), second.fittingSize()));
    second.orderFront();
    QVERIFY(QTest::qWaitForWindowExposed(second.window()));
    QTest::mouseClick(second.window(), Qt::LeftButton, {},
                      part(second, "action-Search")->mapToScene(QPointF(14, 14)).toPoint());
    QVERIFY(!second.isVisible());
}

void BubbleWindowTest::hidesItselfAfterFiveSeconds()
{
    FakeEnvironment environment;
    auto bubble = std::make_unique<BubbleWindow>();
    bubble->show(QStringLiteral("text"));
    bubble->orderFront();
    bubble->scheduleAutoHide();
    // The fake clock drives the timer: the bubble is still visible at 4999 ms and hidden at 5000
    // ms.
    environment.clock().advance(4999ms);
    QVERIFY(bubble->isVisible());
    environment.clock().advance(1ms);
    QVERIFY(!bubble->isVisible());

    // A bubble dropped before its time is simply gone; nothing fires into it.
    bubble = std::make_unique<BubbleWindow>();
    bubble->scheduleAutoHide();
    // Destroying the bubble before its deadline and then advancing past it must not call into the
    // freed object. The test passes by not crashing.
    bubble.reset();
    environment.clock().advance(5s);
}

void BubbleWindowTest::presentedBesideThePointer()
{
    FakeEnvironment environment;
    environment.platform().screens->setMouseLocation(QPointF(500, 500));
    BubbleWindow bubble;
    // presentNearPointer builds the content, places the bubble, shows it and starts the auto-hide
    // without a separate scheduleAutoHide call.
    bubble.presentNearPointer(QStringLiteral("text"));
    QVERIFY(bubble.isVisible());
    QCOMPARE(bubble.frame(), QRectF(500, 446, 221, 44));
    // In Qt's coordinates (y down from the top of the 900-point screen): the top edge 10 below the pointer.
    QCOMPARE(bubble.window()->geometry(), QRect(500, 410, 221, 44));
    environment.clock().advance(5s);
    QVERIFY(!bubble.isVisible());
}

// Building a panel and its view is most of what a bubble costs: the next bubble takes the last one's,
// shows only its own content and reports its own clicks.
void BubbleWindowTest::theNextBubbleFillsTheSamePanel()
{
    FakeEnvironment environment;
    environment.platform().screens->setMouseLocation(QPointF(500, 500));
    BubbleWindow::prepare();
    QPointer<QQuickWindow> panel;
    {
        BubbleWindow first;
        panel = first.window();
        // This is saved after the bubble is constructed, so the enabled set must be read when the
        // bubble is presented, not when it is built.
        saveEnabled({QStringLiteral("Copy"), QStringLiteral("Search"), QStringLiteral("Ask")});
        first.presentNearPointer(QStringLiteral("Grüße aus 東京 🙂"));
        QVERIFY(QTest::qWaitForWindowExposed(first.window()));
    }
    QVERIFY(panel);
    QVERIFY(!panel->isVisible());

    saveEnabled({QStringLiteral("Copy")});
    BubbleWindow next;
    QCOMPARE(next.window(), panel.data());
    QString copied;
    next.onCopySelected = [&](const QString& text) { copied = text; };
    next.presentNearPointer(QStringLiteral("second"));
    QVERIFY(QTest::qWaitForWindowExposed(next.window()));
    // Only Copy may be visible, so none of the first bubble's buttons can remain in the reused
    // panel.
    QCOMPARE(rowContents(next), QStringList{QStringLiteral("action-Copy")});
    QCOMPARE(next.frame().size(), next.fittingSize());
    QTest::mouseClick(next.window(), Qt::LeftButton, {},
                      part(next, "action-Copy")->mapToScene(QPointF(14, 14)).toPoint());
    QCOMPARE(copied, QStringLiteral("second"));
    QVERIFY(!next.isVisible());
}

// Drawn by Qt Quick's software renderer too (the one used where there is no GPU): the icon with its
// corners cut round, the pill's colour showing in them.
void BubbleWindowTest::theAppIconIsDrawnWithRoundedCorners()
{
    FakeEnvironment environment;
    setDarkAppearance(false);
    QPixmap red(64, 64);
    red.fill(Qt::red);
    const QIcon previous = QGuiApplication::windowIcon();
    QGuiApplication::setWindowIcon(QIcon(red));
    saveEnabled({QStringLiteral("Ask")});
    BubbleWindow bubble;
    bubble.show(QStringLiteral("text"));
    bubble.setFrame(QRectF(QPointF(100, 100), bubble.fittingSize()));
    bubble.orderFront();
    QVERIFY(QTest::qWaitForWindowExposed(bubble.window()));
    QQuickItem* icon = childNamed(part(bubble, "action-Ask"), "appIcon");
    QVERIFY(icon && icon->isVisible());
    const QRect area = icon->mapRectToScene(QRectF(0, 0, icon->width(), icon->height())).toRect();
    QImage image;
    // Polls for up to 5000 ms until the icon has actually been drawn, regrabbing the window on
    // each attempt.
    QVERIFY(QTest::qWaitFor([&] {
        image = bubble.window()->grabWindow();
        return image.pixelColor(area.center()) == QColor(Qt::red);
    }, 5000));
    // The top-left pixel falls in a cut-off corner, so it must not be the icon's red.
    QVERIFY(image.pixelColor(area.topLeft()) != QColor(Qt::red));
    QGuiApplication::setWindowIcon(previous);
}

// A show that takes long (the first window of a session, a busy machine) does not eat the user's 5 s.
void BubbleWindowTest::autoHideCountsFromTheFirstFrameOnScreen()
{
    FakeEnvironment environment;
    BubbleWindow bubble;
    bubble.show(QStringLiteral("text"));
    bubble.setFrame(QRectF(QPointF(100, 100), bubble.fittingSize()));
    // The auto-hide is scheduled before the window is shown, and 3 s of fake time pass before any
    // frame is painted.
    bubble.scheduleAutoHide();
    bubble.orderFront();
    environment.clock().advance(3s);  // the window is not painted yet
    QSignalSpy painted(bubble.window(), &QQuickWindow::frameSwapped);
    // This waits in real time for the first swapped frame, independently of the fake clock.
    QVERIFY(painted.wait(5000));
    QCoreApplication::processEvents();  // the frame's report reaches the bubble
    // By now 7999 ms of fake time have passed since scheduling, yet the bubble is still visible.
    // This proves the 5 s count starts at the first painted frame.
    environment.clock().advance(4999ms);
    QVERIFY(bubble.isVisible());
    environment.clock().advance(1ms);
    QVERIFY(!bubble.isVisible());
}

TEVU_TEST(BubbleWindowTest)
#include "BubbleWindowTest.moc"
