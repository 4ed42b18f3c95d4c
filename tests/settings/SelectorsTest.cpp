/*
 * Exercises the Home page's microphone and pill-position cards against a fake environment, and the
 * flow layout's measure and place functions and its QML item. Each test builds its own
 * SettingsFixture, so preferences, fake audio devices and notifications start empty. Sources are
 * added to the fake before a card reads them, and a card fills its rows only on refreshDevices or
 * on a device event. Card actions are checked through the preferences they write, the rows they
 * expose and the fake devices' recording state. The layout cases share one set of three chips, so
 * the same numbers can be traced through measure, place and the rendered item.
 */
#include "SettingsFixture.h"

#include "app/QmlViews.h"
#include "core/NotificationCenter.h"
#include "core/Preferences.h"
#include "platform/fake/FakeAudioDevices.h"
#include "settings/FlowLayout.h"
#include "settings/MicrophoneSelectorView.h"
#include "settings/PillPositionSelectorView.h"
#include "support/TestRegistry.h"

#include <QQmlComponent>
#include <QTest>

using namespace tevu;
using namespace tevu::test;

namespace {

// Preference keys the microphone card writes: the kind of choice ("specific" or "built_in") and,
// only for a specific choice, the pinned device id.
const QString micPreference = QStringLiteral("tevu_microphone_preference");
const QString micDevice = QStringLiteral("tevu_selected_device_id");

// The machine's inputs in the sound server's order: a USB microphone, the built-in one, a headset.
void plugInThree(FakeAudioDevices& devices)
{
    // The built-in source is deliberately not first here, so the tests can show that the card
    // reorders the rows rather than keeping this order.
    devices.addSource(QStringLiteral("usb"), QStringLiteral("Blue Yeti — USB"), {48000, 1}, AudioTransport::Usb);
    devices.addSource(QStringLiteral("builtin"), QStringLiteral("Built-in Audio Analog Stereo"), {48000, 2},
                      AudioTransport::BuiltIn);
    devices.addSource(QStringLiteral("headset"), QStringLiteral("Jabra Évolve 65 🎧"), {16000, 1},
                      AudioTransport::Bluetooth);
}

// Pulls one key out of every row map as a string, so whole columns compare in one line. Booleans
// come back as "true" or "false" through QVariant::toString, and a row without the key gives an
// empty string.
QStringList column(const QVariantList& rows, const char* key)
{
    QStringList values;
    for (const QVariant& row : rows)
        values << row.toMap()[QString::fromLatin1(key)].toString();
    return values;
}

// Turns a brace list of sizes into a QList, so nested size literals can be written inline in data
// rows and calls.
QList<QSizeF> sizes(std::initializer_list<QSizeF> list)
{
    return QList<QSizeF>(list);
}

}  // namespace

// The microphone and pill-position cards of Home, and the wrapping layout of the chips.
class SelectorsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void devicesBuiltInFirstWithTheirHints();
    void choosingADevicePinsIt();
    void pluggingInWhileShownAddsTheRow();
    void noInputAtAll();
    void alwaysReadyOpensAndClosesTheMicrophone();
    void pillPositionIsStoredAndAnnounced();
    void flowMeasure_data();
    void flowMeasure();
    void flowPlacesRowsLeftToRight();
    void flowLayoutItemWraps();
};

// The card starts with no rows and fills them only on refreshDevices. It puts the built-in source
// first and keeps the others in the sound server's order, giving builtin, usb, headset.
void SelectorsTest::devicesBuiltInFirstWithTheirHints()
{
    SettingsFixture f;
    plugInThree(*f.env.platform().audioDevices);
    MicrophoneSelectorView card;
    QVERIFY(card.deviceRows().isEmpty());  // filled when it comes on screen
    card.refreshDevices();
    const QVariantList rows = card.deviceRows();
    QCOMPARE(column(rows, "id"), (QStringList{"builtin", "usb", "headset"}));
    // isBuiltIn and isBluetooth come from each source's transport, not from its name.
    QCOMPARE(column(rows, "isBuiltIn"), (QStringList{"true", "false", "false"}));
    QCOMPARE(column(rows, "isBluetooth"), (QStringList{"false", "false", "true"}));
    // The built-in row has no hint. The USB row gets the external-microphone hint and the
    // Bluetooth row gets the slower wake-up hint.
    QCOMPARE(column(rows, "hint")[0], QString());
    QVERIFY(column(rows, "hint")[1].startsWith(QStringLiteral("External mics can take a moment to wake up. Hold Right Ctrl")));
    QVERIFY(column(rows, "hint")[2].startsWith(QStringLiteral("Bluetooth mics take a few moments to wake up")));
    // Nothing pinned: the built-in microphone records.
    QCOMPARE(column(rows, "isSelected"), (QStringList{"true", "false", "false"}));
}

// Picking a non-built-in device stores "specific" plus its id. Picking the built-in one stores
// "built_in" and removes the id key altogether, so no stale pin is left behind.
void SelectorsTest::choosingADevicePinsIt()
{
    SettingsFixture f;
    plugInThree(*f.env.platform().audioDevices);
    MicrophoneSelectorView card;
    card.refreshDevices();
    card.selectDevice(QStringLiteral("headset"));
    QCOMPARE(f.env.preferences().stringValue(micPreference), QStringLiteral("specific"));
    QCOMPARE(f.env.preferences().stringValue(micDevice), QStringLiteral("headset"));
    QCOMPARE(column(card.deviceRows(), "isSelected"), (QStringList{"false", "false", "true"}));

    card.selectDevice(QStringLiteral("builtin"));
    QCOMPARE(f.env.preferences().stringValue(micPreference), QStringLiteral("built_in"));
    QVERIFY(!f.env.preferences().contains(micDevice));
    QCOMPARE(column(card.deviceRows(), "isSelected"), (QStringList{"true", "false", "false"}));
}

// A shown card reacts to the fake's connect and disconnect events without another refreshDevices
// call.
void SelectorsTest::pluggingInWhileShownAddsTheRow()
{
    SettingsFixture f;
    FakeAudioDevices& devices = *f.env.platform().audioDevices;
    devices.addSource(QStringLiteral("builtin"), QStringLiteral("Built-in"), {48000, 2}, AudioTransport::BuiltIn);
    MicrophoneSelectorView card;
    card.refreshDevices();
    QCOMPARE(card.deviceRows().size(), 1);
    devices.addSource(QStringLiteral("usb"), QStringLiteral("USB"), {48000, 1}, AudioTransport::Usb);
    // Only the emitted event makes the card reread the sources; adding a source on its own changes
    // nothing the card shows.
    devices.emitEvent(AudioDevices::Event::DeviceConnected);
    QCOMPARE(column(card.deviceRows(), "id"), (QStringList{"builtin", "usb"}));

    // The pinned device goes: the mark moves to what records instead.
    card.selectDevice(QStringLiteral("usb"));
    devices.removeSource(QStringLiteral("usb"));
    devices.emitEvent(AudioDevices::Event::DeviceDisconnected);
    // With the pinned USB source gone, the only row is built-in, and it is marked selected even
    // though the stored choice was USB.
    QCOMPARE(column(card.deviceRows(), "id"), QStringList{"builtin"});
    QCOMPARE(column(card.deviceRows(), "isSelected"), QStringList{"true"});
}

// No sources at all: the list holds only its repeater, and the always-ready switch is still shown.
void SelectorsTest::noInputAtAll()
{
    SettingsFixture f;
    auto window = f.open();
    auto* card = item(window->window(), QStringLiteral("deviceList"));
    QVERIFY(card);
    // A Repeater is itself a child item, so an empty device list still counts one child.
    QCOMPARE(card->childItems().size(), 1);  // the repeater alone: no rows
    QVERIFY(item(window->window(), QStringLiteral("alwaysReadySwitch"))->isVisible());
}

// Turning the keep-ready setting on writes the preference and makes the engine open the built-in
// source. Turning it off closes the source again.
void SelectorsTest::alwaysReadyOpensAndClosesTheMicrophone()
{
    SettingsFixture f;
    FakeAudioDevices& devices = *f.env.platform().audioDevices;
    devices.addSource(QStringLiteral("builtin"), QStringLiteral("Built-in"), {48000, 1}, AudioTransport::BuiltIn);
    MicrophoneSelectorView card;
    QVERIFY(!card.alwaysReady);
    // Setting the value the card already holds writes nothing, as the next check shows by finding
    // no key at all.
    card.setAlwaysReady(false);  // the value it has: nothing reaches the engine
    QVERIFY(!f.env.preferences().contains(QStringLiteral("tevu_keep_mic_ready")));
    card.setAlwaysReady(true);
    QCOMPARE(f.env.preferences().value(QStringLiteral("tevu_keep_mic_ready")), PreferenceValue(true));
    // The engine opens the device asynchronously, hence the polled wait of up to 5 seconds rather
    // than an immediate check.
    QTRY_VERIFY_WITH_TIMEOUT(devices.isRecording(QStringLiteral("builtin")), 5000);
    card.setAlwaysReady(false);
    QTRY_VERIFY_WITH_TIMEOUT(!devices.isRecording(QStringLiteral("builtin")), 5000);
    // Read again by a new card.
    MicrophoneSelectorView again;
    QVERIFY(!again.alwaysReady);
}

// The observer counts every tevu.pillPositionChanged post, so the test can check that each select
// both stores the choice and announces it.
void SelectorsTest::pillPositionIsStoredAndAnnounced()
{
    SettingsFixture f;
    int announced = 0;
    // The observer is tied to this context object, so it is dropped when the test returns.
    QObject context;
    f.env.notifications().addObserver(QStringLiteral("tevu.pillPositionChanged"), &context, [&](const auto&) { ++announced; });
    f.env.preferences().setString(QStringLiteral("tevu_pill_position"), QStringLiteral("sideways"));
    PillPositionSelectorView card;
    // The stored value "sideways" is neither known position, so the card falls back to index 0.
    QCOMPARE(card.selectedIndex(), 0);  // an unknown value reads as the top
    card.select(1);
    QCOMPARE(f.env.preferences().stringValue(QStringLiteral("tevu_pill_position")), QStringLiteral("bottom_center"));
    QCOMPARE(announced, 1);
    card.select(1);  // again: stored and announced again
    QCOMPARE(announced, 2);
    card.select(0);
    QCOMPARE(f.env.preferences().stringValue(QStringLiteral("tevu_pill_position")), QStringLiteral("top_center"));
    // A new card reads "top_center" from preferences as index 0.
    QCOMPARE(PillPositionSelectorView().selectedIndex(), 0);
}

void SelectorsTest::flowMeasure_data()
{
    QTest::addColumn<QList<QSizeF>>("children");
    QTest::addColumn<double>("width");  // negative: no proposal
    QTest::addColumn<QSizeF>("measured");
    const QList<QSizeF> three = sizes({{40, 20}, {40, 30}, {40, 20}});
    // Width 100, spacing 8: 40+8+40 = 88 fits, adding 8+40 gives 136 and wraps. The rows are 30
    // and 20 high, so the height is 30+8+20 = 58, and the width reported is the proposal.
    QTest::newRow("100 wide: two rows") << three << 100.0 << QSizeF(100, 58);
    // With no proposal everything sits on one row. The width counts a spacing after each chip,
    // 3×40 + 3×8 = 144, and the height is the tallest chip, 30.
    QTest::newRow("no width: one row, with a trailing spacing") << three << -1.0 << QSizeF(144, 30);
    QTest::newRow("no children, 100 wide") << QList<QSizeF>{} << 100.0 << QSizeF(100, 0);
    QTest::newRow("no children, no width") << QList<QSizeF>{} << -1.0 << QSizeF(0, 0);
    // The 150-wide chip takes a row by itself even though it overflows 100. The 20-wide chip goes
    // below it, giving a height of 10+8+10 = 28.
    QTest::newRow("a child wider than the row stands alone")
        << sizes({{150, 10}, {20, 10}}) << 100.0 << QSizeF(100, 28);
}

void SelectorsTest::flowMeasure()
{
    QFETCH(QList<QSizeF>, children);
    QFETCH(double, width);
    QFETCH(QSizeF, measured);
    // Maps the data row's negative width to "no proposal", since a QTest column cannot hold an
    // optional directly.
    const std::optional<qreal> proposal = width < 0 ? std::nullopt : std::optional<qreal>(width);
    QCOMPARE(flowlayout::measure(children, proposal, 8, 8), measured);
}

void SelectorsTest::flowPlacesRowsLeftToRight()
{
    const QList<QSizeF> three = sizes({{40, 20}, {40, 30}, {40, 20}});
    // Positions follow the measured case: the second chip starts at 40+8 = 48. The third row
    // starts at the first row's height plus line spacing, 30+8 = 38.
    QCOMPARE(flowlayout::place(three, QRectF(0, 0, 100, 58), 8, 8),
             (QList<QPointF>{{0, 0}, {48, 0}, {0, 38}}));
    // Every position is offset by the rect's origin, so (0,0), (48,0), (0,38) become (10,5),
    // (58,5), (10,43).
    QCOMPARE(flowlayout::place(three, QRectF(10, 5, 100, 58), 8, 8),
             (QList<QPointF>{{10, 5}, {58, 5}, {10, 43}}));
    // The oversized chip stays at x 0 on its own row, and the next starts at 10+8 = 18.
    QCOMPARE(flowlayout::place(sizes({{150, 10}, {20, 10}}), QRectF(0, 0, 100, 28), 8, 8),
             (QList<QPointF>{{0, 0}, {0, 18}}));
}

// The same three chips as the measure cases, built as a QML FlowLayout item. Its children must end
// up where place puts them, and its implicit size must follow measure.
void SelectorsTest::flowLayoutItemWraps()
{
    SettingsFixture f;
    QQmlComponent component(&qmlEngine());
    component.setData(R"(
        import QtQuick
        import Tevu.Settings
        FlowLayout {
            width: 100
            spacing: 8
            lineSpacing: 8
            Rectangle { implicitWidth: 40; implicitHeight: 20 }
            Rectangle { implicitWidth: 40; implicitHeight: 30 }
            Rectangle { implicitWidth: 40; implicitHeight: 20 }
        })", QUrl());
    // create returns an owned object, or null with errors recorded, which the next check reports.
    std::unique_ptr<QObject> created(component.create());
    QVERIFY2(created, qPrintable(component.errorString()));
    auto* layout = qobject_cast<QQuickItem*>(created.get());
    QQuickWindow window;
    // Parenting to a shown window's content item puts the layout into a scene, so its layout pass
    // runs.
    layout->setParentItem(window.contentItem());
    window.resize(200, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Polled, because the layout lays out its children after the window is exposed rather than on
    // creation.
    QTRY_COMPARE(layout->implicitHeight(), 58.0);
    const QList<QQuickItem*> children = layout->childItems();
    QCOMPARE(children[0]->position(), QPointF(0, 0));
    QCOMPARE(children[1]->position(), QPointF(48, 0));
    QCOMPARE(children[2]->position(), QPointF(0, 38));
    // The implicit width is the one-row width: 40+8+40+8+40 = 136.
    QCOMPARE(layout->implicitWidth(), 136.0);  // one row
}

TEVU_TEST(SelectorsTest)
#include "SelectorsTest.moc"
