#include "app/KeyboardFocusKeeper.h"
#include "app/QmlViews.h"
#include "support/TestRegistry.h"

#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

using namespace tevu;

namespace {

// Ends only a wait that failed: room for a loaded machine.
constexpr int wait = 30000;

// A view with three controls (the middle one a press area over a view of its own, as the onboarding's
// buttons are made), a sheet with two, and a default control it may name.
const char* const scene = R"(
import QtQuick
import QtQuick.Templates as T
import Pellora

Rectangle {
    id: home
    objectName: "home"
    width: 400
    height: 400
    focus: true
    property string pressed: ""
    property Item preferred: null
    function defaultControl() { return preferred }

    Column {
        objectName: "controls"
        PelloraGhostButtonStyle { objectName: "first"; text: "First"; onClicked: home.pressed = objectName }
        Item {
            objectName: "wrapper"
            width: 100
            height: 30
            Rectangle {
                anchors.fill: parent
                PelloraPressArea { objectName: "second"; anchors.fill: parent; onActivated: home.pressed = objectName }
            }
        }
        PelloraGhostButtonStyle { objectName: "third"; text: "Third"; onClicked: home.pressed = objectName }
    }
    T.Popup {
        objectName: "sheet"
        x: 200
        width: 150
        height: 120
        modal: true
        focus: true
        contentItem: Column {
            PelloraGhostButtonStyle { objectName: "sheetFirst"; text: "One"; onClicked: home.pressed = objectName }
            PelloraGhostButtonStyle { objectName: "sheetSecond"; text: "Two"; onClicked: home.pressed = objectName }
        }
    }
}
)";

struct Scene {
    QQuickWindow window;
    std::unique_ptr<QQuickItem> home;

    Scene()
    {
        QQmlComponent component(&qmlEngine());
        component.setData(scene, QUrl());
        home.reset(qobject_cast<QQuickItem*>(component.create()));
        if (!home) {
            qWarning() << component.errors();
            return;
        }
        home->setParentItem(window.contentItem());
        window.resize(400, 400);
        new KeyboardFocusKeeper(window, *home);
        window.show();
        window.requestActivate();
    }
    ~Scene() { home.reset(); }

    QObject* named(const QString& name) const
    {
        if (name == QLatin1String("home"))
            return home.get();
        if (name == QLatin1String("sheet"))
            return home->findChild<QObject*>(name);
        return home->findChild<QQuickItem*>(name);
    }
    QQuickItem* item(const QString& name) const { return qobject_cast<QQuickItem*>(named(name)); }
    QString focusedName() const
    {
        return window.activeFocusItem() ? window.activeFocusItem()->objectName() : QStringLiteral("<none>");
    }
};

}  // namespace

// The keyboard focus in tevu's own windows when the control that has it hides or is switched off: it goes
// on to the next control that can take it (inside a sheet, of the sheet), or to a default control the view
// names, or to the view itself when none is left; keys then act on the control that shows the focus.
class KeyboardFocusKeeperTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }
    void aControlThatGoesHandsTheFocusOn_data();
    void aControlThatGoesHandsTheFocusOn();
    void aClickAwayIsNotUndone();
};

void KeyboardFocusKeeperTest::aControlThatGoesHandsTheFocusOn_data()
{
    QTest::addColumn<bool>("sheetOpen");
    QTest::addColumn<QString>("focused");
    QTest::addColumn<QString>("changed");
    QTest::addColumn<bool>("hidden");  // else switched off
    QTest::addColumn<QString>("preferred");
    QTest::addColumn<QString>("expected");
    QTest::newRow("hidden with the view it lies on: the next control")
        << false << "second" << "wrapper" << true << "" << "third";
    QTest::newRow("a press area switched off: the next control") << false << "second" << "second" << false << ""
                                                                 << "third";
    QTest::newRow("a button switched off") << false << "first" << "first" << false << "" << "second";
    QTest::newRow("the last control hidden: round to the first") << false << "third" << "third" << true << ""
                                                                 << "first";
    QTest::newRow("a default control the view names comes first")
        << false << "first" << "first" << true << "third" << "third";
    QTest::newRow("a default control that cannot be used is passed over")
        << false << "first" << "first" << true << "wrapper" << "second";
    QTest::newRow("in a sheet: the sheet's next control") << true << "sheetFirst" << "sheetFirst" << true << ""
                                                          << "sheetSecond";
    QTest::newRow("in a sheet, round within it") << true << "sheetSecond" << "sheetSecond" << false << ""
                                                 << "sheetFirst";
    QTest::newRow("nothing left: the view has the keys") << false << "first" << "controls" << true << "" << "home";
}

void KeyboardFocusKeeperTest::aControlThatGoesHandsTheFocusOn()
{
    QFETCH(bool, sheetOpen);
    QFETCH(QString, focused);
    QFETCH(QString, changed);
    QFETCH(bool, hidden);
    QFETCH(QString, preferred);
    QFETCH(QString, expected);
    Scene s;
    QVERIFY(s.home);
    QVERIFY(QTest::qWaitForWindowActive(&s.window, wait));
    if (sheetOpen) {
        QVERIFY(QMetaObject::invokeMethod(s.named(QStringLiteral("sheet")), "open"));
        QTRY_VERIFY_WITH_TIMEOUT(s.named(QStringLiteral("sheet"))->property("opened").toBool(), wait);
    }
    if (!preferred.isEmpty())
        s.home->setProperty("preferred", QVariant::fromValue(s.item(preferred)));
    s.item(focused)->forceActiveFocus(Qt::TabFocusReason);
    QCOMPARE(s.focusedName(), focused);

    if (hidden)
        s.item(changed)->setVisible(false);
    else
        s.item(changed)->setProperty("enabled", false);
    QTRY_COMPARE_WITH_TIMEOUT(s.focusedName(), expected, wait);

    // The keys act on the control that has the focus now, and on nothing where none has it.
    QTest::keyClick(&s.window, Qt::Key_Space);
    QCOMPARE(s.home->property("pressed").toString(), expected == QLatin1String("home") ? QString() : expected);
}

void KeyboardFocusKeeperTest::aClickAwayIsNotUndone()
{
    Scene s;
    QVERIFY(s.home);
    QVERIFY(QTest::qWaitForWindowActive(&s.window, wait));
    s.item(QStringLiteral("second"))->forceActiveFocus(Qt::TabFocusReason);
    // A click beside the controls takes the focus from the control; the control hiding afterwards gives it
    // to no other.
    QTest::mouseClick(&s.window, Qt::LeftButton, {}, QPoint(380, 380));
    QTRY_COMPARE_WITH_TIMEOUT(s.focusedName(), QStringLiteral("home"), wait);
    s.item(QStringLiteral("wrapper"))->setVisible(false);
    QCoreApplication::processEvents();
    QCOMPARE(s.focusedName(), QStringLiteral("home"));
    QTest::keyClick(&s.window, Qt::Key_Space);
    QCOMPARE(s.home->property("pressed").toString(), QString());
}

TEVU_TEST(KeyboardFocusKeeperTest)
#include "KeyboardFocusKeeperTest.moc"
