/*
 * Draws the voice views with Qt Quick's software renderer and checks what the grabbed pictures
 * show: each pill state, the no-audio notice and the notch bars, plus the notice's wording,
 * placement and lifetime. `pillStates` pairs a caption with a lambda that drives a fresh
 * `PillFixture` into that state. `render` loads a view's QML from resources into its own window on
 * a chosen background and grabs it into a `Picture`, whose `at` and `shows` turn points into
 * pixels through the image's device pixel ratio. `pictures` lays the grabs out with `sheet` and
 * writes them only when `TEVU_VOICE_UI_PICTURES` names a folder. `initTestCase` must pick the
 * software API before any window exists.
 */
#include "PillFixture.h"
#include "app/QmlViews.h"
#include "support/PictureChecks.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"
#include "voice_ui/NoAudioNoticeWindow.h"
#include "voice_ui/NotchOverlayWindow.h"

#include <QPainter>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace tevu;
using namespace tevu::test;
using namespace std::chrono_literals;

namespace {

// A desktop behind the pill, as the pictures show it.
const QColor desktop(86, 104, 128);

// A view of the module drawn alone on the desktop colour, and what it looked like.
struct Picture {
    // Declared before `item`, so members are destroyed in reverse order: the item goes first, then
    // the window that was its visual parent.
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickItem> item;
    // Stays null when the component fails or the window is never exposed; every caller checks
    // `isNull()` before reading it.
    QImage image;

    // The colour at a point of the view, in points.
    QColor at(double x, double y) const
    {
        // Points become device pixels by the image's ratio, truncated toward zero: at ratio 2,
        // point (2, 17) reads pixel (4, 34).
        const double scale = image.devicePixelRatio();
        return image.pixelColor(int(x * scale), int(y * scale));
    }
    // Whether a pixel inside area (points) is close to colour.
    bool shows(const QColor& colour, QRectF area, int tolerance = 40) const;
};

// Scales the area's corner and size separately, then `toRect()` rounds to whole pixels before
// `showsColour` searches it for any pixel within `tolerance` of `colour`.
bool Picture::shows(const QColor& colour, QRectF area, int tolerance) const
{
    const double scale = image.devicePixelRatio();
    return test::showsColour(image, QRectF(area.topLeft() * scale, area.size() * scale).toRect(), colour, tolerance);
}

// Creates the view at `qrc:/qt/qml/Tevu/VoiceUi/<view>.qml` with its initial properties, so a
// `viewModel` or `manager` is in place before the view's bindings first run. An empty `size` means
// the item's implicit size; the window is cleared to `background`, which defaults to the desktop
// colour.
Picture render(const QString& view, const QVariantMap& properties, QSizeF size, const QColor& background = desktop)
{
    Picture picture;
    QQmlComponent component(&qmlEngine(), QUrl(QStringLiteral("qrc:/qt/qml/Tevu/VoiceUi/%1.qml").arg(view)));
    // A root that is not a `QQuickItem`, or a failed create, leaves `item` null.
    picture.item.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(properties)));
    if (!picture.item) {
        // The component's errors go to the log and the returned `Picture` has no window and a null
        // image.
        qWarning() << component.errors();
        return picture;
    }
    // `isEmpty()` holds when either side is zero or less; callers pass `{}` to ask for the
    // implicit size.
    if (size.isEmpty())
        size = QSizeF(picture.item->implicitWidth(), picture.item->implicitHeight());
    picture.window = std::make_unique<QQuickWindow>();
    picture.window->setColor(background);
    picture.item->setParentItem(picture.window->contentItem());
    picture.item->setSize(size);
    // Rounded up so a fractional item size still fits: an item 100.5 points wide gets a 101-point
    // window.
    picture.window->resize(qCeil(size.width()), qCeil(size.height()));
    picture.window->show();
    // Grabbing before the window is exposed would capture nothing; if the wait times out the image
    // stays null.
    if (QTest::qWaitForWindowExposed(picture.window.get())) {
        picture.image = picture.window->grabWindow();
        // `grabWindow` returns device pixels; giving the image the window's ratio lets callers
        // divide its size by that ratio to compare in points, as the Idle and notch size checks
        // do.
        picture.image.setDevicePixelRatio(picture.window->effectiveDevicePixelRatio());
    }
    return picture;
}

// Sizes the pill view to the pill's current frame and hands it the pill itself as `viewModel`.
Picture renderPill(VoiceInputWindow& pill)
{
    return render(QStringLiteral("PillView"), {{QStringLiteral("viewModel"), QVariant::fromValue<QObject*>(&pill)}},
                  pill.frame().size());
}

// One pill state for the pictures: a caption and how to get there.
struct PillState {
    QString caption;
    std::function<void(PillFixture&)> reach;
};

QList<PillState> pillStates()
{
    // Shared by the three recording states: fronts an editor, starts a take, shows recording and
    // lets 300 ms pass.
    const auto recording = [](PillFixture& f) {
        f.frontEditor();
        QVERIFY(f.start());
        f.pill->showRecording(true);
        f.advance(300ms);
    };
    return {
        {QStringLiteral("Idle"), [](PillFixture&) {}},
        {QStringLiteral("Pointer on the idle pill"),
         [](PillFixture& f) {
             f.advance(350ms);
             f.pill->mouseEntered();
             f.advance(500ms);
         }},
        {QStringLiteral("Recording: the microphone warms up"), recording},
        {QStringLiteral("Recording: no voice yet"),
         [=](PillFixture& f) {
             recording(f);
             // Set after `recording(f)` so the feed that follows marks the capture ready on the
             // pill; captures the fixture by reference, which outlives the call.
             f.service->onCaptureReady = [&f] { f.pill->markCaptureReady(); };
             // Feeds silence here and a level of -10 in the speaking state, which is what tells
             // the red bars from the white ones.
             f.feed(0.3, silence());
         }},
        {QStringLiteral("Recording: speaking"),
         [=](PillFixture& f) {
             recording(f);
             f.service->onCaptureReady = [&f] { f.pill->markCaptureReady(); };
             f.feed(0.6, level(-10));
         }},
        {QStringLiteral("Asking the assistant"),
         [](PillFixture& f) {
             f.pill->showAssistantMode();
             f.advance(300ms);
         }},
        {QStringLiteral("Translating"),
         [](PillFixture& f) {
             f.pill->showTranslationMode();
             f.advance(300ms);
         }},
        {QStringLiteral("Hands-free standby"),
         [](PillFixture& f) {
             f.pill->showStandbyMode();
             f.advance(300ms);
         }},
        {QStringLiteral("Transcribing"),
         [](PillFixture& f) {
             // Reaches transcribing through a recording that has settled, then gives the change
             // 600 ms.
             f.frontEditor();
             f.pill->showRecording(true);
             f.settle();
             f.pill->showTranscribing();
             f.advance(600ms);
         }},
        {QStringLiteral("Error"),
         [](PillFixture& f) {
             f.pill->showError(QStringLiteral("Hold the dictation key while you speak, then let go to paste."));
         }},
        {QStringLiteral("Microphone changed"),
         [](PillFixture& f) {
             // The device change is shown over a settled recording, not over the idle pill.
             f.frontEditor();
             f.pill->showRecording(true);
             f.settle();
             f.pill->showDeviceChange(QStringLiteral("USB Microphone"));
         }},
    };
}

// Pictures side by side under their captions, on the desktop colour.
QImage sheet(const QList<QPair<QString, QImage>>& pictures, int columns, int cellWidth)
{
    // Assumes every picture shares the first one's ratio; an empty list falls back to 1.
    const double scale = pictures.isEmpty() ? 1 : pictures.first().second.devicePixelRatio();
    // Each cell is a 24-point caption band, the tallest picture in points, then a 20-point gap.
    const int cellHeight = 0 + 24 + [&] {
        int tallest = 0;
        for (const auto& [caption, image] : pictures)
            tallest = std::max(tallest, int(image.height() / scale));
        return tallest;
    }() + 20;
    // Rounds up: the 11 pill states in 3 columns give (11 + 2) / 3 = 4 rows.
    const int rows = int((pictures.size() + columns - 1) / columns);
    // Sized in device pixels with the ratio set on it, so the painter below works in points; 3
    // columns of 380 give 1140 points across.
    QImage result(QSize(columns * cellWidth, rows * cellHeight) * scale, QImage::Format_ARGB32);
    result.setDevicePixelRatio(scale);
    result.fill(desktop);
    QPainter painter(&result);
    QFont font = painter.font();
    font.setPixelSize(12);
    painter.setFont(font);
    painter.setPen(Qt::white);
    for (int i = 0; i < pictures.size(); ++i) {
        // Fills row by row: picture 4 with 3 columns lands in column 1, row 1, at (380,
        // cellHeight).
        const QPoint cell((i % columns) * cellWidth, (i / columns) * cellHeight);
        painter.drawText(QRect(cell + QPoint(0, 4), QSize(cellWidth, 18)), Qt::AlignCenter, pictures[i].first);
        const QImage& image = pictures[i].second;
        const QSizeF size = QSizeF(image.size()) / scale;
        // Centred across the cell and placed 24 points down, under the 18-point caption drawn 4
        // points from the top.
        painter.drawImage(QPointF(cell.x() + (cellWidth - size.width()) / 2, cell.y() + 24), image);
    }
    return result;
}

// Writes nothing unless the variable names a folder; a failed write then fails the test.
void save(const QImage& image, const QString& name)
{
    const QString folder = qEnvironmentVariable("TEVU_VOICE_UI_PICTURES");
    if (!folder.isEmpty())
        QVERIFY(image.save(folder + u'/' + name));
}

}  // namespace

// The voice views drawn by Qt Quick's software renderer: what each pill state, the notice and the notch
// show. TEVU_VOICE_UI_PICTURES names a folder for the pictures of the README (docs/).
class VoiceUiRenderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The graphics API can only be chosen before the first `QQuickWindow` is created, so it is set
    // once for the whole case.
    void initTestCase() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }
    void pillPanelNeverTakesFocus();
    void pillStatesShowTheirParts();
    void pictures();
    void noticeWording_data();
    void noticeWording();
    void noticePlacement_data();
    void noticePlacement();
    void noticeLifetime();
    void notchViews();
};

// The pill's panel must stay frameless, on top, outside the window manager and unable to take
// focus, while its geometry tracks the pill's frame through `screens.toQt` both idle and while
// recording.
void VoiceUiRenderTest::pillPanelNeverTakesFocus()
{
    PillFixture f;
    VoiceInputWindow& pill = f.makePill(true);
    QQuickWindow* panel = pill.panel();
    QVERIFY(panel);
    const Qt::WindowFlags flags = panel->flags();
    QVERIFY(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
    QVERIFY(flags.testFlag(Qt::X11BypassWindowManagerHint));
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->geometry(), f.screens.toQt(pill.frame()).toRect());

    pill.showRecording(true);
    f.settle();
    QCOMPARE(panel->geometry(), f.screens.toQt(pill.frame()).toRect());
    // While recording the panel is 100 × 34 points.
    QCOMPARE(panel->geometry().size(), QSize(100, 34));
}

void VoiceUiRenderTest::pillStatesShowTheirParts()
{
    // Each state is reached on its own fixture, then checked for the capsule and, by caption, for
    // the part that state draws; areas are in points of the pill view.
    const QColor amber = bars::amber;
    const QColor red = bars::red;
    const QColor noticeGreen = QColor::fromRgbF(0.2f, 0.8f, 0.4f);
    const QColor errorBlue = QColor::fromRgbF(0.5f, 0.5f, 1.0f);
    const QColor stopRed = QColor::fromRgbF(0.95f, 0.3f, 0.3f);
    const QList<PillState> states = pillStates();
    for (const PillState& state : states) {
        PillFixture f;
        f.makePill();
        state.reach(f);
        const Picture picture = renderPill(*f.pill);
        QVERIFY2(!picture.image.isNull(), qPrintable(state.caption));
        // The dark capsule: black at 0.9 or 0.95 over the desktop.
        const QColor middleLeft = picture.at(2, f.pill->frame().height() / 2);
        // The desktop colour has red 86 and blue 128, so both channels under 20 show the capsule
        // is drawn there.
        QVERIFY2(middleLeft.red() < 20 && middleLeft.blue() < 20, qPrintable(state.caption));
        const QRectF bars(38, 0, 52, 34);
        const QRectF standbyBars(29, 0, 52, 36);
        // The three recording captions are matched by suffix, the rest whole; states with no
        // branch here are checked only for the capsule.
        if (state.caption.endsWith(QStringLiteral("warms up"))) {
            // The amber of the warming microphone gets a wider tolerance of 60.
            QVERIFY(picture.shows(amber, bars, 60));
        } else if (state.caption.endsWith(QStringLiteral("no voice yet"))) {
            QVERIFY(picture.shows(red, bars));
        } else if (state.caption.endsWith(QStringLiteral("speaking"))) {
            QVERIFY(picture.shows(Qt::white, bars));
            // A white pixel this high in the middle of the bars shows the speaking level moved
            // them.
            QVERIFY2(picture.shows(Qt::white, QRectF(62, 3, 4, 4)), "the middle bar rises high");
        } else if (state.caption == QStringLiteral("Hands-free standby")) {
            QVERIFY(picture.shows(stopRed, QRectF(80, 6, 24, 24)));
            QVERIFY(picture.shows(Qt::white, standbyBars, 60));
        } else if (state.caption == QStringLiteral("Error")) {
            QVERIFY(picture.shows(errorBlue, QRectF(16, 15, 20, 20)));
            QVERIFY(picture.shows(Qt::white, QRectF(44, 7, 260, 36)));
        } else if (state.caption == QStringLiteral("Microphone changed")) {
            QVERIFY(picture.shows(noticeGreen, QRectF(0, 0, 220, 34)));
        } else if (state.caption == QStringLiteral("Pointer on the idle pill")) {
            QVERIFY(picture.shows(Qt::white, QRectF(22, 10, 116, 18)));
        } else if (state.caption == QStringLiteral("Idle")) {
            // The idle pill draws nothing beyond a 48 × 6 point view.
            QCOMPARE(picture.image.size() / picture.image.devicePixelRatio(), QSize(48, 6));
        }
    }
}

// Renders every pill state and three notices, one per transport, into two sheets; saving is
// skipped unless the folder variable is set, but the grabs are still checked.
void VoiceUiRenderTest::pictures()
{
    QList<QPair<QString, QImage>> pills;
    for (const PillState& state : pillStates()) {
        PillFixture f;
        f.makePill();
        state.reach(f);
        const Picture picture = renderPill(*f.pill);
        QVERIFY2(!picture.image.isNull(), qPrintable(state.caption));
        pills << qMakePair(state.caption, picture.image);
    }
    const QImage pillSheet = sheet(pills, 3, 380);
    QVERIFY(!pillSheet.isNull());
    save(pillSheet, QStringLiteral("voice-pill-states.png"));

    QList<QPair<QString, QImage>> notices;
    const QList<std::tuple<QString, QString, AudioTransport>> devices{
        {QStringLiteral("Built-in microphone"), QStringLiteral("Built-in Microphone"), AudioTransport::BuiltIn},
        {QStringLiteral("USB microphone"), QStringLiteral("Blue Yeti"), AudioTransport::Usb},
        {QStringLiteral("Bluetooth headset"), QStringLiteral("WH-1000XM4"), AudioTransport::Bluetooth}};
    for (const auto& [caption, name, transport] : devices) {
        // The second flag is set for any transport but built-in, the third only for Bluetooth.
        NoAudioNoticeView view(name, transport != AudioTransport::BuiltIn, transport == AudioTransport::Bluetooth);
        const Picture picture = render(QStringLiteral("NoAudioNoticeView"),
                                       {{QStringLiteral("viewModel"), QVariant::fromValue<QObject*>(&view)}}, {});
        QVERIFY(!picture.image.isNull());
        notices << qMakePair(caption, picture.image);
    }
    save(sheet(notices, 3, 380), QStringLiteral("no-audio-notice.png"));
}

void VoiceUiRenderTest::noticeWording_data()
{
    // The transport column is an `int` holding an `AudioTransport` value; `noticeWording` casts it
    // back.
    QTest::addColumn<QString>("device");  // "": no input device at all
    QTest::addColumn<int>("transport");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("hint");

    QTest::newRow("built-in") << "Built-in Microphone" << int(AudioTransport::BuiltIn)
                              << "Nothing came through from Built-in Microphone. Is it muted?" << "";
    QTest::newRow("USB") << "Blue Yeti" << int(AudioTransport::Usb)
                         << "Nothing came through from Blue Yeti. Is it muted?"
                         << "External mics can take a moment to wake up — hold Right Ctrl while the bars pulse amber, and "
                            "speak once they turn white.";
    QTest::newRow("Bluetooth") << "WH-1000XM4" << int(AudioTransport::Bluetooth)
                               << "Nothing came through from WH-1000XM4. Is it muted?"
                               << "Bluetooth mics take a few moments to wake up — hold Right Ctrl while the bars pulse amber, "
                                  "and speak once they turn white.";
    // An empty device adds no source at all, and the message falls back to "your microphone".
    QTest::newRow("no device") << "" << 0 << "Nothing came through from your microphone. Is it muted?" << "";
}

void VoiceUiRenderTest::noticeWording()
{
    QFETCH(QString, device);
    QFETCH(int, transport);
    QFETCH(QString, message);
    QFETCH(QString, hint);

    PillFixture f;
    if (!device.isEmpty()) {
        // The source is made the default input and the microphone preference is set to
        // `system_default`, so the notice reads its name from the system default.
        f.devices.addSource("mic", device, {48000, 1}, AudioTransport(transport));
        f.devices.setDefaultInput(QStringLiteral("mic"));
        f.env.preferences().setString(VoiceInputService::micPreferenceKey, QStringLiteral("system_default"));
    }
    // No anchor and a callback that does nothing; `currentView` and `currentPanel` then reach the
    // notice just shown.
    NoAudioNoticeWindow::show(std::nullopt, [] {});
    NoAudioNoticeView* view = NoAudioNoticeWindow::currentView();
    QVERIFY(view);
    QCOMPARE(view->message(), message);
    QCOMPARE(view->hint(), hint);

    // The hint card is found by its object name and must be visible exactly when the hint is not
    // empty.
    auto* card = NoAudioNoticeWindow::currentPanel()->findChild<QQuickItem*>("hint");
    QVERIFY(card);
    QCOMPARE(card->isVisible(), !hint.isEmpty());
    // Dismissed so the next row starts with no notice open.
    NoAudioNoticeWindow::dismiss();
}

void VoiceUiRenderTest::noticePlacement_data()
{
    QTest::addColumn<QRectF>("anchor");  // null: none
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("y");

    // A 340-wide card on the 1440 × 900 screen, work area 25…875 (y up); anchors centred at x 720.
    QTest::newRow("below a pill at the top") << QRectF(670, 850, 100, 34) << 120.0 << 850.0 - 4 - 120;
    // Above a pill whose top is at 45 + 34: 79 + 4 = 83.
    QTest::newRow("above a pill at the bottom") << QRectF(670, 45, 100, 34) << 120.0 << 45.0 + 34 + 4;
    // Neither side fits 500 points: below would start at 456 - 500, so the card's bottom is held
    // at 25 + 8.
    QTest::newRow("held 8 inside the bottom of the work area") << QRectF(670, 460, 100, 10) << 500.0 << 25.0 + 8;
    QTest::newRow("held 8 inside the top of the work area") << QRectF(670, 300, 100, 34) << 600.0 << 875.0 - 600 - 8;
    // `QRectF(670, 850, 0, 34)` is not null, since `isNull` needs both sides zero, so it is passed
    // as an anchor yet lands where no anchor does.
    QTest::newRow("an anchor without width") << QRectF(670, 850, 0, 34) << 120.0 << 25.0 + 60;
    QTest::newRow("no anchor") << QRectF() << 120.0 << 25.0 + 60;
}

// Each row also fixes x: a 340-wide card centred on 720 starts at 550.
void VoiceUiRenderTest::noticePlacement()
{
    QFETCH(QRectF, anchor);
    QFETCH(double, height);
    QFETCH(double, y);

    const QList<ScreenInfo> screens{screen("main", QRectF(0, 0, 1440, 900))};
    // `QRectF()` is null and becomes `std::nullopt`; any other rectangle, even one without width,
    // is passed on.
    const auto anchorOrNone = anchor.isNull() ? std::nullopt : std::optional<QRectF>(anchor);
    QCOMPARE(NoAudioNoticeWindow::origin(anchorOrNone, QSizeF(340, height), screens, screens.first()), QPointF(550, y));

    // An anchor low in a work area too short for the card: the upper limit wins over the lower one.
    const QList<ScreenInfo> tiny{screen("tiny", QRectF(0, 0, 400, 150))};
    const QPointF squeezed = NoAudioNoticeWindow::origin(QRectF(30, 30, 100, 20), QSizeF(340, 120), tiny, tiny.first());
    // Keeping the bottom 8 above 25 would need y 33; the expected y of 125 - 120 - 8 = -3 keeps
    // the top 8 under 125 instead.
    QCOMPARE(squeezed.y(), 125.0 - 120 - 8);

    // A pill near a side of its screen: the card stays 8 points inside the work area.
    const auto besideAPillAt = [&](double x) {
        return NoAudioNoticeWindow::origin(QRectF(x, 850, 100, 34), QSizeF(340, 120), screens, screens.first());
    };
    // Centred on 50 the card would start at -120, so it is held at 8.
    QCOMPARE(besideAPillAt(0), QPointF(8, 850 - 4 - 120));
    // Centred on 1390 it would start at 1220 and end past 1440, so it is held at 1440 - 340 - 8 =
    // 1092.
    QCOMPARE(besideAPillAt(1340), QPointF(1440 - 340 - 8, 850 - 4 - 120));
}

// The fixture is created first so its clock drives the notice's timer through `advance`.
void VoiceUiRenderTest::noticeLifetime()
{
    PillFixture f;
    int selections = 0;
    NoAudioNoticeWindow::show(QRectF(670, 850, 100, 34), [&] { ++selections; });
    QQuickWindow* first = NoAudioNoticeWindow::currentPanel();
    QVERIFY(first);
    QVERIFY(first->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    QCOMPARE(first->width(), 340);
    QVERIFY(first->isVisible());
    // In y-up terms the card's top is 846; Qt's y-down screen puts it at 900 - 846 = 54.
    QCOMPARE(first->geometry().topLeft(), QPoint(550, 900 - 850 + 4));

    // A second notice replaces the first; its seven seconds start now.
    f.advance(5s);
    NoAudioNoticeWindow::show(QRectF(670, 850, 100, 34), [&] { ++selections; });
    QVERIFY(NoAudioNoticeWindow::currentPanel());
    f.advance(6s);
    QVERIFY(NoAudioNoticeWindow::currentPanel());
    f.advance(1s);
    // Seven seconds after the second `show` the notice is gone; after five plus six it would
    // already have closed, had the first timer still run.
    QVERIFY(!NoAudioNoticeWindow::currentPanel());

    // "Select microphone" closes the card, then runs the caller's callback.
    bool closedFirst = false;
    NoAudioNoticeWindow::show(std::nullopt, [&] {
        closedFirst = !NoAudioNoticeWindow::currentPanel();
        ++selections;
    });
    NoAudioNoticeWindow::currentView()->selectMicrophone();
    // The two earlier callbacks never ran, so `selectMicrophone` is the only selection counted.
    QCOMPARE(selections, 1);
    QVERIFY(closedFirst);

    NoAudioNoticeWindow::show(std::nullopt, [&] { ++selections; });
    // Closing the card does not run the callback: `selections` stays 1.
    NoAudioNoticeWindow::currentView()->close();
    QVERIFY(!NoAudioNoticeWindow::currentPanel());
    QCOMPARE(selections, 1);
}

// On a notched screen the overlay window, once attached to the fixture's notch manager, must show
// the assistant icon framed around the notch, then hide with the manager; its two views are drawn
// on black.
void VoiceUiRenderTest::notchViews()
{
    PillFixture f;
    const ScreenInfo notched = screen("notched", QRectF(0, 0, 1512, 982), true);
    f.screens.setScreens({notched});
    f.makePill();
    NotchOverlayWindow overlay(*f.notch);
    // The overlay lives on this stack frame, declared after the fixture, so it is destroyed before
    // the fixture.
    f.notch->notchPanel = &overlay;
    f.notch->showAssistantIcon();
    f.settle();
    QQuickWindow* panel = overlay.window();
    QVERIFY(panel);
    QVERIFY(panel->isVisible());
    QVERIFY(panel->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    // The panel sits on `frameAround(notched)` converted to Qt coordinates.
    QCOMPARE(panel->geometry(), f.screens.toQt(NotchOverlayWindow::frameAround(notched)).toRect());

    // Idle bars of the notch are five dots; the red of a take that has heard nothing yet.
    const Picture bars = render(QStringLiteral("NotchBarsView"),
                                {{QStringLiteral("manager"), QVariant::fromValue<QObject*>(f.notch.get())}}, {},
                                Qt::black);
    QVERIFY(!bars.image.isNull());
    // The bars view is 52 × 30 points at its implicit size.
    QCOMPARE(bars.image.size() / bars.image.devicePixelRatio(), QSize(52, 30));
    QVERIFY(bars.shows(bars::red, QRectF(22, 11, 8, 8)));

    const Picture expanded = render(QStringLiteral("NotchExpandedView"),
                                    {{QStringLiteral("manager"), QVariant::fromValue<QObject*>(f.notch.get())}}, {},
                                    Qt::black);
    QVERIFY(!expanded.image.isNull());
    // The expanded view's implicit height is checked on the item, not read from the picture.
    QCOMPARE(expanded.item->implicitHeight(), 36.0);

    f.notch->hide();
    f.settle();
    QVERIFY(!panel->isVisible());
}

// Registers the class with the test runner; the `.moc` include is needed because the `Q_OBJECT`
// class lives in this `.cpp`.
TEVU_TEST(VoiceUiRenderTest)
#include "VoiceUiRenderTest.moc"
