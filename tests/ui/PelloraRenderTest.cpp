/*
 * Draws Pellora kit components with Qt Quick's software renderer and checks their sizes, colours
 * and keyboard behaviour down to single pixels. render() puts the imports in front of a QML body,
 * sizes the root item to its implicit size or to a given width, shows it alone in a window of that
 * size on a background colour and grabs the window into a Rendered. near() and shows() compare
 * colours per channel within a tolerance, because text and symbols are antialiased. The colour
 * constants are the token values the tests expect, and overWhite() works out how a translucent
 * colour looks over white. initTestCase() selects the software backend before any window is made.
 */
#include "app/QmlViews.h"
#include "ui/PelloraSymbols.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"

#include <QImageReader>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

using namespace tevu;

namespace {

// A kit component drawn alone in a window of its own, and what it looked like.
struct Rendered {
    // Declared before item, so members are destroyed in reverse order: the item goes first, while
    // the window whose content item is its parent still exists.
    std::unique_ptr<QQuickWindow> window;
    // Holds whatever component.create() returned; it is null when the QML failed to compile or its
    // root is not a QQuickItem.
    std::unique_ptr<QQuickItem> item;
    // Stays null when creation failed or the window was never exposed.
    QImage image;

    QColor at(int x, int y) const { return image.pixelColor(x, y); }
    // findChild() searches all descendants recursively by objectName; it returns null when no
    // descendant has that name.
    QQuickItem* part(const char* name) const { return item->findChild<QQuickItem*>(QLatin1String(name)); }
    // Whether any pixel in the area is close to colour: text and symbols are antialiased.
    bool shows(const QColor& colour, QRect area = {}) const;
};

// Compares red, green and blue only and ignores alpha; the tolerance is inclusive per channel, so
// (100, 100, 100) is near (102, 98, 100) at the default of 2.
bool near(const QColor& a, const QColor& b, int tolerance = 2)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
           && qAbs(a.blue() - b.blue()) <= tolerance;
}

bool Rendered::shows(const QColor& colour, QRect area) const
{
    // A null area means the whole image; any other area is clipped to the image, so QRect(-5, 0,
    // 10, 10) on an 8 by 8 image becomes columns 0 to 4, rows 0 to 7. A rectangle wholly outside
    // the image leaves nothing to scan.
    area = area.isNull() ? image.rect() : area.intersected(image.rect());
    // Bounds are inclusive because QRect's bottom() and right() are the last pixels inside it.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            // The tolerance here is 12 rather than 2: glyph edges are blended with the background,
            // so a match is needed only on some pixel near the full colour.
            if (near(image.pixelColor(x, y), colour, 12))
                return true;
        }
    }
    return false;
}

// Renders `qml` (the body of a file that imports QtQuick, QtQuick.Layouts and Pellora) at its implicit
// size, or at width when given, on a background of its own colour.
Rendered render(const QString& qml, int width = 0, const QColor& background = QColor(255, 0, 255))
{
    Rendered result;
    QQmlComponent component(&qmlEngine());
    // The body gets the three imports in front of it. The URL is empty, so the component has no
    // base location to resolve relative paths against.
    component.setData(("import QtQuick\nimport QtQuick.Layouts\nimport Pellora\n" + qml).toUtf8(), QUrl());
    // qobject_cast gives null both when creation failed and when the root object is not a
    // QQuickItem; either case takes the branch below.
    result.item.reset(qobject_cast<QQuickItem*>(component.create()));
    if (!result.item) {
        qWarning() << component.errors();
        // Returned with no window and a null image, so each test checks item before it looks at
        // pixels.
        return result;
    }
    result.window = std::make_unique<QQuickWindow>();
    // The default magenta is a colour no token has, so a pixel the item leaves uncovered, such as
    // a rounded corner, can be told apart.
    result.window->setColor(background);
    result.item->setParentItem(result.window->contentItem());
    if (width > 0)
        result.item->setWidth(width);
    else
        result.item->setWidth(std::ceil(result.item->implicitWidth()));
    result.item->setHeight(std::ceil(result.item->implicitHeight()));
    // The window is exactly the item's size, so with the item at the origin, image pixels and
    // scene coordinates coincide.
    result.window->resize(int(result.item->width()), int(result.item->height()));
    result.window->show();
    // Only an exposed window is grabbed; otherwise image stays null and the pixel checks fail.
    if (QTest::qWaitForWindowExposed(result.window.get()))
        result.image = result.window->grabWindow();
    return result;
}

// Expected token values; content is the colour of the filler rectangle, '#123456', that the card
// and row tests put inside components.
const QColor hairline(229, 231, 235);
const QColor white(255, 255, 255);
const QColor canvas(247, 248, 250);
const QColor ink(13, 17, 23);
const QColor inkSecondary(55, 65, 81);
const QColor inkMuted(107, 114, 128);
const QColor accent(10, 132, 255);
const QColor danger(220, 38, 38);
const QColor content(0x12, 0x34, 0x56);

// colour at opacity over white, as the window shows it.
QColor overWhite(const QColor& colour, double opacity)
{
    // Each channel is c × opacity + 255 × (1 − opacity), rounded: accent (10, 132, 255) at 0.6
    // gives 6 + 102 = 108, 79.2 + 102 = 181.2 → 181, and 255, so (108, 181, 255).
    auto mix = [&](int c) { return int(std::lround(c * opacity + 255 * (1 - opacity))); };
    return QColor(mix(colour.red()), mix(colour.green()), mix(colour.blue()));
}

}  // namespace

// The Pellora design kit drawn by Qt Quick's software renderer: sizes, fills, borders and text colours.
class PelloraRenderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The graphics API has to be chosen before the first window is created, and each slot here
    // creates its own windows.
    void initTestCase() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }
    void tokensHaveTheirValues_data();
    void tokensHaveTheirValues();
    void labelsShowCapitals_data();
    void labelsShowCapitals();
    void chipsAreTheirTextPlusPadding_data();
    void chipsAreTheirTextPlusPadding();
    void aTagsColourTintsOnlyItsText();
    void cardsInsetTheirContentByThePadding_data();
    void cardsInsetTheirContentByThePadding();
    void settingsRows_data();
    void settingsRows();
    void emptyStateIsCentredInTheWidthOffered();
    void buttonStyles_data();
    void buttonStyles();
    void dividerIsOneHairlineHigh();
    void controlsShowTheKeyboardFocus_data();
    void controlsShowTheKeyboardFocus();
    void textAreasLetTheKeyboardGoOn_data();
    void textAreasLetTheKeyboardGoOn();
    void fieldsOfTheirOwnLookShowTheRingOnlyFromTheKeyboard_data();
    void fieldsOfTheirOwnLookShowTheRingOnlyFromTheKeyboard();
    void gallery();
    void everySymbolDrawsAShape_data();
    void everySymbolDrawsAShape();
};

void PelloraRenderTest::tokensHaveTheirValues_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QColor>("value");

    QTest::newRow("surface") << "surface" << white;
    // surfaceAlt is expected to be the same white as surface.
    QTest::newRow("surfaceAlt is a white of its own") << "surfaceAlt" << white;
    QTest::newRow("canvas") << "canvas" << canvas;
    QTest::newRow("ink") << "ink" << ink;
    QTest::newRow("inkSecondary") << "inkSecondary" << inkSecondary;
    QTest::newRow("inkMuted") << "inkMuted" << inkMuted;
    QTest::newRow("hairline") << "hairline" << hairline;
    QTest::newRow("accent") << "accent" << accent;
    QTest::newRow("accentSoft") << "accentSoft" << QColor(219, 234, 254);
    QTest::newRow("accentStrong") << "accentStrong" << QColor(29, 78, 216);
    QTest::newRow("danger") << "danger" << danger;
}

void PelloraRenderTest::tokensHaveTheirValues()
{
    QFETCH(QString, token);
    QFETCH(QColor, value);
    // A 4 by 4 swatch; pixel (2, 2) lies inside it, away from any edge.
    const Rendered swatch = render(QStringLiteral("Rectangle { implicitWidth: 4; implicitHeight: 4; color: PelloraColor.%1 }").arg(token));
    QVERIFY(swatch.item);
    // The property and the drawn pixel are both checked, so the token value and how it is drawn
    // must agree.
    QCOMPARE(swatch.item->property("color").value<QColor>(), value);
    QCOMPARE(swatch.at(2, 2), value);
}

void PelloraRenderTest::labelsShowCapitals_data()
{
    QTest::addColumn<QString>("component");
    QTest::addColumn<bool>("capitalised");

    QTest::newRow("a section label") << "PelloraSectionLabel { text: '%1' }" << true;
    QTest::newRow("a tag") << "PelloraTag { text: '%1'; color: PelloraColor.accentStrong }" << true;
    QTest::newRow("a key pill keeps its key as given") << "PelloraKeyPill { key: '%1' }" << false;
}

void PelloraRenderTest::labelsShowCapitals()
{
    QFETCH(QString, component);
    QFETCH(bool, capitalised);
    // %1 takes the text; a component that capitalises its text draws both spellings to identical
    // images, while the key pill must draw them differently.
    const Rendered mixed = render(component.arg("General cmd"));
    const Rendered upper = render(component.arg("GENERAL CMD"));
    QVERIFY(!mixed.image.isNull());
    QCOMPARE(mixed.image == upper.image, capitalised);
}

void PelloraRenderTest::chipsAreTheirTextPlusPadding_data()
{
    QTest::addColumn<QString>("component");
    QTest::addColumn<QSizeF>("padding");
    QTest::addColumn<QColor>("text");

    // The size is total padding, twice the per-side figure in the row name: 7 by 3 per side gives
    // 14 by 6.
    QTest::newRow("tag: 7 by 3, the given colour")
        << "PelloraTag { text: 'beta'; color: PelloraColor.danger }" << QSizeF(14, 6) << danger;
    QTest::newRow("key pill: 6 by 2.5, secondary ink") << "PelloraKeyPill { key: '⌥⇧T' }" << QSizeF(12, 5) << inkSecondary;
}

void PelloraRenderTest::chipsAreTheirTextPlusPadding()
{
    QFETCH(QString, component);
    QFETCH(QSizeF, padding);
    QFETCH(QColor, text);
    const Rendered chip = render(component);
    QVERIFY(chip.item);
    const QQuickItem* label = chip.part("label");
    // Exact equality: the chip's implicit size must be the label's plus the padding, with no
    // rounding in between.
    QCOMPARE(chip.item->implicitWidth(), label->implicitWidth() + padding.width());
    QCOMPARE(chip.item->implicitHeight(), label->implicitHeight() + padding.height());
    const int middle = chip.image.height() / 2;
    QCOMPARE(chip.at(0, middle), hairline);  // the border
    QCOMPARE(chip.at(1, middle), white);     // the fill
    // Tolerance 80 because the antialiased corner pixel is partly blended with the border.
    QVERIFY(near(chip.at(0, 0), QColor(255, 0, 255), 80));  // a rounded corner lets the window show
    // The text colour is looked for only inside the label's scene rectangle; toAlignedRect()
    // rounds outward to whole pixels.
    QVERIFY(chip.shows(text, label->mapRectToScene(label->boundingRect()).toAlignedRect()));
}

void PelloraRenderTest::aTagsColourTintsOnlyItsText()
{
    const Rendered red = render("PelloraTag { text: 'new'; color: PelloraColor.danger }");
    const Rendered blue = render("PelloraTag { text: 'new'; color: PelloraColor.accentStrong }");
    // Equal sizes keep the two images aligned pixel for pixel in the loop below.
    QCOMPARE(red.image.size(), blue.image.size());
    const QRect text = red.part("label")->mapRectToScene(red.part("label")->boundingRect()).toAlignedRect();
    int differing = 0;
    for (int y = 0; y < red.image.height(); ++y) {
        for (int x = 0; x < red.image.width(); ++x) {
            if (red.at(x, y) != blue.at(x, y)) {
                ++differing;
                // Any changed pixel outside the label fails the test, so the border and fill must
                // not depend on color.
                QVERIFY2(text.contains(x, y), qPrintable(QStringLiteral("(%1, %2) changed").arg(x).arg(y)));
            }
        }
    }
    // Without this, two identical renders would also pass.
    QVERIFY(differing > 0);
}

void PelloraRenderTest::cardsInsetTheirContentByThePadding_data()
{
    QTest::addColumn<QString>("padding");
    QTest::addColumn<int>("inset");

    // An empty string leaves the padding property unset.
    QTest::newRow("no padding: edge to edge") << "" << 0;
    QTest::newRow("padding 0 looks the same") << "padding: 0" << 0;
    QTest::newRow("padding 12") << "padding: 12" << 12;
}

void PelloraRenderTest::cardsInsetTheirContentByThePadding()
{
    QFETCH(QString, padding);
    QFETCH(int, inset);
    const Rendered card = render(QStringLiteral("PelloraCard { fill: PelloraColor.canvas; radius: 10; %1\n"
                                                "Rectangle { implicitWidth: 60; implicitHeight: 30; color: '#123456' } }")
                                     .arg(padding));
    QVERIFY(card.item);
    // The card is the 60 by 30 content plus the inset on each side: padding 12 gives 84 by 54.
    QCOMPARE(card.image.size(), QSize(60 + 2 * inset, 30 + 2 * inset));
    const int middle = card.image.height() / 2;
    QCOMPARE(card.at(0, middle), hairline);  // the border is drawn over the content
    // With no padding the content reaches column 1, just inside the border; with padding, the
    // card's canvas fill shows there.
    QCOMPARE(card.at(1, middle), inset ? canvas : content);
    QCOMPARE(card.at(inset + 1, middle), content);
    // inset + 58, not + 59, because with no padding column 59 is the right border.
    QCOMPARE(card.at(inset + 58, middle), content);
    QCOMPARE(card.at(card.image.width() - 1, middle), hairline);
}

void PelloraRenderTest::settingsRows_data()
{
    QTest::addColumn<QString>("inputs");
    QTest::addColumn<bool>("divider");
    QTest::addColumn<bool>("subtitle");

    QTest::newRow("a row with a subtitle ends in a hairline")
        << "title: 'Sound effects'; subtitle: 'Cues when dictation starts'; isLast: false" << true << true;
    QTest::newRow("the last row ends without a hairline")
        << "title: 'Sound effects'; subtitle: 'Cues when dictation starts'; isLast: true" << false << true;
    QTest::newRow("a row without subtitle centres its title on the control")
        << "title: 'Sound effects'; isLast: false" << true << false;
}

void PelloraRenderTest::settingsRows()
{
    QFETCH(QString, inputs);
    QFETCH(bool, divider);
    QFETCH(bool, subtitle);
    // A fixed width of 420 on white, so both edges and the bottom row can be checked at known
    // places.
    const Rendered row = render(QStringLiteral("PelloraSettingsRow { %1\n"
                                               "Rectangle { width: 44; height: 24; color: '#123456' } }")
                                    .arg(inputs),
                                420, white);
    QVERIFY(row.item);
    const QQuickItem* title = row.part("title");
    const QQuickItem* sub = row.part("subtitle");
    QCOMPARE(sub->isVisible(), subtitle);
    // Height of the text block: the title, plus 3 and the subtitle when there is one.
    const qreal text = title->implicitHeight() + (subtitle ? 3 + sub->implicitHeight() : 0);
    // The taller of the text and the 24-high control, plus 28, plus one pixel for the hairline; a
    // 17 title and a 15 subtitle give 35 + 28 + 1 = 64.
    QCOMPARE(row.item->implicitHeight(), std::max(text, 24.0) + 28 + (divider ? 1 : 0));

    // The control sits 18 from the right edge; the text 18 from the left.
    const QRectF control = row.part("control")->mapRectToScene(row.part("control")->boundingRect());
    // The control ends at 402, 18 from the right edge.
    QCOMPARE(control.right(), 420.0 - 18);
    QCOMPARE(title->mapToScene(QPointF(0, 0)).x(), 18.0);
    if (!subtitle)
        QVERIFY(qAbs(title->mapRectToScene(title->boundingRect()).center().y() - control.center().y()) <= 0.5);
    QVERIFY(row.shows(ink, title->mapRectToScene(title->boundingRect()).toAlignedRect()));

    const int last = row.image.height() - 1;
    // The hairline is the last row only, across the full width; the row above it is the white
    // background.
    QCOMPARE(row.at(0, last), divider ? hairline : white);
    QCOMPARE(row.at(419, last), divider ? hairline : white);
    QCOMPARE(row.at(0, last - 1), white);
}

void PelloraRenderTest::emptyStateIsCentredInTheWidthOffered()
{
    const QString emptyState = "PelloraEmptyState { icon: 'waveform'; title: 'No dictations yet';"
                               " subtitle: 'Tap Fn and start talking. Your dictations appear here.' }";
    const Rendered wide = render(emptyState, 520, white);
    QVERIFY(wide.item);
    const QQuickItem* symbol = wide.part("symbol");
    const QRectF symbolArea = symbol->mapRectToScene(symbol->boundingRect());
    // At width 520 the symbol's centre is expected at exactly 260.
    QCOMPARE(symbolArea.center().x(), 260.0);
    QCOMPARE(symbolArea.top(), 36.0);
    // The symbol is drawn (Adwaita's), muted at 60 %.
    QVERIFY(wide.shows(overWhite(inkMuted, 0.6), symbolArea.toAlignedRect()));
    const QQuickItem* title = wide.part("title");
    QVERIFY(qAbs(title->mapRectToScene(title->boundingRect()).center().x() - 260.0) <= 0.5);
    QVERIFY(wide.shows(inkSecondary, title->mapRectToScene(title->boundingRect()).toAlignedRect()));
    const QQuickItem* subtitle = wide.part("subtitle");
    // The sum spells out the vertical layout: 36 above and below, 28, and 10 between each of the
    // parts.
    QCOMPARE(wide.item->implicitHeight(),
             36 + 28 + 10 + title->implicitHeight() + 10 + subtitle->implicitHeight() + 36);

    // Offered less width, the subtitle wraps onto centred lines.
    const Rendered narrow = render(emptyState, 180, white);
    const QQuickItem* wrapped = narrow.part("subtitle");
    // More than one and a half times the single-line height means the subtitle has wrapped onto
    // more than one line.
    QVERIFY(wrapped->height() > 1.5 * subtitle->height());
    // At width 180 the subtitle may be at most 132 wide.
    QVERIFY(wrapped->width() <= 180 - 48);
}

void PelloraRenderTest::buttonStyles_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QColor>("rest");
    QTest::addColumn<QColor>("pressed");
    QTest::addColumn<QColor>("label");
    QTest::addColumn<QSizeF>("padding");
    QTest::addColumn<bool>("border");

    QTest::newRow("primary: white on ink, 82 % while pressed")
        << "PelloraPrimaryButtonStyle" << ink << overWhite(ink, 0.82) << white << QSizeF(14, 8) << false;
    QTest::newRow("amber: ink on the accent blue, 82 % while pressed")
        << "PelloraAmberButtonStyle" << accent << overWhite(accent, 0.82) << ink << QSizeF(14, 8) << false;
    QTest::newRow("ghost: ink on white with a hairline, canvas while pressed")
        << "PelloraGhostButtonStyle" << white << canvas << ink << QSizeF(12, 6) << true;
}

void PelloraRenderTest::buttonStyles()
{
    QFETCH(QString, style);
    QFETCH(QColor, rest);
    QFETCH(QColor, pressed);
    QFETCH(QColor, label);
    QFETCH(QSizeF, padding);
    QFETCH(bool, border);
    // Each style is drawn twice through the down property, once at rest and once pressed.
    for (const bool down : {false, true}) {
        const Rendered button = render(QStringLiteral("%1 { text: 'Save'; down: %2 }").arg(style, down ? "true" : "false"), 0, white);
        QVERIFY(button.item);
        const QQuickItem* text = button.part("label");
        // Here the padding is per side and doubled, unlike the chips' totals.
        QCOMPARE(button.item->implicitWidth(), text->implicitWidth() + 2 * padding.width());
        QCOMPARE(button.item->implicitHeight(), text->implicitHeight() + 2 * padding.height());
        const int middle = button.image.height() / 2;
        // Column 0 is the hairline for the ghost style; the other styles have no border, so their
        // fill reaches it.
        QCOMPARE(button.at(0, middle), border ? hairline : (down ? pressed : rest));
        QCOMPARE(button.at(2, middle), down ? pressed : rest);
        QVERIFY(button.shows(label, text->mapRectToScene(text->boundingRect()).toAlignedRect()));
    }
}

void PelloraRenderTest::dividerIsOneHairlineHigh()
{
    // A ColumnLayout of width 200 with spacing 0 around the divider, so the image should be
    // exactly 200 by 1.
    const Rendered divider = render("ColumnLayout { width: 200; spacing: 0\n PelloraDivider {} }", 200, white);
    QVERIFY(divider.item);
    QCOMPARE(divider.image.size(), QSize(200, 1));
    QCOMPARE(divider.at(0, 0), hairline);
    QCOMPARE(divider.at(199, 0), hairline);
}

void PelloraRenderTest::controlsShowTheKeyboardFocus_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("usable");
    QTest::newRow("a button style")
        << "PelloraGhostButtonStyle { objectName: 'control'; x: 20; y: 20; text: 'Save'; onClicked: parent.presses++ }"
        << true;
    QTest::newRow("a view made a control by a press area")
        << "Rectangle { objectName: 'control'; x: 20; y: 20; width: 80; height: 28; radius: 6; color: PelloraColor.canvas\n"
           "PelloraPressArea { anchors.fill: parent; radius: 6; onActivated: parent.parent.presses++ } }"
        << true;
    QTest::newRow("a press area that is off: no stop for Tab, no key presses it")
        << "Rectangle { objectName: 'control'; x: 20; y: 20; width: 80; height: 28; radius: 6; color: PelloraColor.canvas\n"
           "PelloraPressArea { anchors.fill: parent; radius: 6; enabled: false; onActivated: parent.parent.presses++ } }"
        << false;
}

void PelloraRenderTest::controlsShowTheKeyboardFocus()
{
    QFETCH(QString, control);
    QFETCH(bool, usable);
    Rendered view = render(QStringLiteral("Item { property int presses: 0; implicitWidth: 140; implicitHeight: 68\n%1 }").arg(control),
                           0, white);
    QVERIFY(view.item);
    QQuickWindow* window = view.window.get();
    window->requestActivate();
    // Key clicks reach only an active window.
    QVERIFY(QTest::qWaitForWindowActive(window));
    const QQuickItem* shape = view.part("control");
    const QRectF edge = shape->mapRectToScene(shape->boundingRect());
    // The sampling point is 1.5 left of the control's edge, truncated: an edge at 20 gives column
    // 18.
    const QPoint onRing(int(edge.left() - 1.5), int(edge.center().y()));
    const QColor ring = overWhite(accent, 0.6);
    // The window is grabbed afresh on each call, so the ring is checked as it looks at that
    // moment.
    const auto ringShown = [&] { return near(window->grabWindow().pixelColor(onRing), ring, 3); };

    // A click presses it without giving it the focus: no ring, and Space afterwards does nothing.
    QTest::mouseClick(window, Qt::LeftButton, {}, edge.center().toPoint());
    // A disabled press area must not count the click either.
    QCOMPARE(view.item->property("presses").toInt(), usable ? 1 : 0);
    QVERIFY(!ringShown());
    QTest::keyClick(window, Qt::Key_Space);
    QCOMPARE(view.item->property("presses").toInt(), usable ? 1 : 0);
    if (!usable) {
        QTest::keyClick(window, Qt::Key_Tab);
        // Tab must not land on a stop; either nothing has the focus or the focused item does not
        // take Tab focus.
        QVERIFY(!window->activeFocusItem() || !window->activeFocusItem()->activeFocusOnTab());
        QTest::keyClick(window, Qt::Key_Return);
        QCOMPARE(view.item->property("presses").toInt(), 0);
        return;
    }

    // Tab brings the focus, and the ring a point and a half outside its edge; Space and Return press it.
    QTest::keyClick(window, Qt::Key_Tab);
    QVERIFY(window->activeFocusItem() && window->activeFocusItem()->activeFocusOnTab());
    QVERIFY(ringShown());
    QTest::keyClick(window, Qt::Key_Space);
    // The click already counted one, so Space makes two and Return three.
    QCOMPARE(view.item->property("presses").toInt(), 2);
    QTest::keyClick(window, Qt::Key_Return);
    QCOMPARE(view.item->property("presses").toInt(), 3);
}

void PelloraRenderTest::textAreasLetTheKeyboardGoOn_data()
{
    QTest::addColumn<bool>("keepsTabs");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("focused");
    QTest::addColumn<QString>("added");
    // The columns are plain ints, cast back to Qt::Key and Qt::KeyboardModifiers when the key is
    // sent.
    const int tab = Qt::Key_Tab;
    const int backtab = Qt::Key_Backtab;
    const int shift = Qt::ShiftModifier;
    const int ctrl = Qt::ControlModifier;
    QTest::newRow("Tab goes on to the next control") << false << tab << 0 << "after" << "";
    QTest::newRow("Shift+Tab goes back") << false << backtab << shift << "before" << "";
    QTest::newRow("Ctrl+Tab goes on too") << false << tab << ctrl << "after" << "";
    // Only a text area that keeps tabs, given Tab without modifiers, types the character; every
    // other combination moves the focus.
    QTest::newRow("keeping tabs: Tab types one") << true << tab << 0 << "area" << "\t";
    QTest::newRow("keeping tabs: Shift+Tab goes back") << true << backtab << shift << "before" << "";
    QTest::newRow("keeping tabs: Ctrl+Tab goes on") << true << tab << ctrl << "after" << "";
    QTest::newRow("keeping tabs: Ctrl+Shift+Tab goes back") << true << backtab << (ctrl | shift) << "before" << "";
}

void PelloraRenderTest::textAreasLetTheKeyboardGoOn()
{
    QFETCH(bool, keepsTabs);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, focused);
    QFETCH(QString, added);
    // Accented, CJK and emoji characters check that text outside ASCII survives the key press
    // unchanged.
    const QString typed = QStringLiteral("Café, 東京 🌸");
    Rendered view = render(QStringLiteral("Column { width: 240\n"
                                          "PelloraGhostButtonStyle { objectName: 'before'; text: 'Before' }\n"
                                          "PelloraTextArea { objectName: 'area'; width: 240; height: 80; keepsTabs: %1 }\n"
                                          "PelloraGhostButtonStyle { objectName: 'after'; text: 'After' } }")
                               .arg(keepsTabs ? "true" : "false"));
    QVERIFY(view.item);
    QQuickWindow* window = view.window.get();
    window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QQuickItem* area = view.part("area");
    area->setProperty("text", typed);
    // size() counts UTF-16 code units, as cursorPosition does, so the cursor sits at the very end,
    // past the emoji's surrogate pair.
    area->setProperty("cursorPosition", typed.size());
    // The tab reason gives the area the focus as keyboard navigation would.
    area->forceActiveFocus(Qt::TabFocusReason);

    QTest::keyClick(window, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // An empty name when nothing has the focus, so that case fails the comparison rather than
    // dereferencing null.
    QCOMPARE(window->activeFocusItem() ? window->activeFocusItem()->objectName() : QString(), focused);
    // A typed tab is appended at the end because the cursor was placed there.
    QCOMPARE(area->property("text").toString(), typed + added);
}

void PelloraRenderTest::fieldsOfTheirOwnLookShowTheRingOnlyFromTheKeyboard_data()
{
    QTest::addColumn<QString>("field");
    // The frame is what the ring goes round: a scrolling box, or a frame as large as the field.
    QTest::newRow("a text area scrolling in a frame")
        << "Rectangle { id: frame; objectName: 'frame'; x: 20; y: 40; width: 200; height: 60; radius: 8; color: 'black'\n"
           "Flickable { anchors.fill: parent; anchors.margins: 6; clip: true; contentHeight: area.height\n"
           "PelloraTextArea { id: area; objectName: 'field'; width: parent.width; height: contentHeight; padding: 0;"
           " background: null; color: 'white'; focusRing.parent: frame; focusRing.onlyFromKeyboard: true } } }";
    QTest::newRow("a single-line field that clips its text")
        << "Item { objectName: 'frame'; x: 20; y: 40; width: 200; height: 24\n"
           "T.TextField { id: field; objectName: 'field'; anchors.fill: parent; clip: true }\n"
           "PelloraFocusRing { control: field; controlRadius: 4; onlyFromKeyboard: true } }";
}

// A field whose look goes without a ring (the dark panels') takes the keyboard from a click, or as its
// window opens, without one; Tab or Shift+Tab onto it shows the ring round its frame.
void PelloraRenderTest::fieldsOfTheirOwnLookShowTheRingOnlyFromTheKeyboard()
{
    QFETCH(QString, field);
    // The Templates import is added for the row that uses T.TextField; render() supplies the other
    // imports.
    Rendered view = render(QStringLiteral("import QtQuick.Templates as T\nItem { implicitWidth: 240; implicitHeight: 120\n"
                                          "PelloraGhostButtonStyle { objectName: 'before'; x: 20; y: 4; text: 'Before' }\n"
                                          "%1 }")
                               .arg(field),
                           0, white);
    QVERIFY(view.item);
    QQuickWindow* window = view.window.get();
    window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QQuickItem* input = view.part("field");
    const QRectF frame = view.part("frame")->mapRectToScene(view.part("frame")->boundingRect());
    // The same sampling point as the controls test, taken round the frame rather than round the
    // field.
    const QPoint onRing(int(frame.left() - 1.5), int(frame.center().y()));
    const QColor ring = overWhite(accent, 0.6);
    const auto ringShown = [&] { return near(window->grabWindow().pixelColor(onRing), ring, 3); };

    // Focus given without a keyboard reason, as when the window opens.
    input->forceActiveFocus();  // as its window opens
    QVERIFY(input->hasActiveFocus());
    QVERIFY(!ringShown());
    // A click in the frame keeps the focus in the field and must still show no ring.
    QTest::mouseClick(window, Qt::LeftButton, {}, frame.center().toPoint());
    QVERIFY(input->hasActiveFocus());
    QVERIFY(!ringShown());

    // Shift+Tab leaves for the button before, so the Tab after it brings the focus back from the
    // keyboard.
    QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(window->activeFocusItem()->objectName(), QStringLiteral("before"));
    QTest::keyClick(window, Qt::Key_Tab);
    QCOMPARE(window->activeFocusItem(), input);
    QVERIFY(ringShown());
}

void PelloraRenderTest::gallery()
{
    // Every component at once; TEVU_GALLERY_PNG names where to keep the picture (docs/pellora-gallery.png).
    QFile file(test::sourceDir() + QStringLiteral("/tests/ui/PelloraGallery.qml"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file's text after its first "import Pellora" line, since render() puts its own imports
    // in front.
    const QString body = QString::fromUtf8(file.readAll()).section(QStringLiteral("import Pellora\n"), 1);
    const Rendered gallery = render(body);
    QVERIFY(gallery.item);
    // Each listed colour must appear somewhere in the whole picture, within the tolerance of 12.
    for (const QColor& colour : {ink, inkMuted, hairline, accent, danger, canvas})
        QVERIFY2(gallery.shows(colour), qPrintable(colour.name()));
    // The picture is saved only when the variable is set and not empty.
    if (const QString path = qEnvironmentVariable("TEVU_GALLERY_PNG"); !path.isEmpty())
        QVERIFY(gallery.image.save(path));
}

void PelloraRenderTest::everySymbolDrawsAShape_data()
{
    QTest::addColumn<QString>("symbol");
    // One data row per symbol, named after it.
    for (const QString& name : PelloraSymbols::symbolNames())
        QTest::newRow(qPrintable(name)) << name;
}

void PelloraRenderTest::everySymbolDrawsAShape()
{
    QFETCH(QString, symbol);
    const QUrl source = PelloraSymbols().source(symbol);
    // An empty source fails, and the message names the theme icon looked for.
    QVERIFY2(!source.isEmpty(), qPrintable(PelloraSymbols::themeIconName(symbol)));
    // Drawn as the views draw it: its opaque pixels take the colour. A shape covers part of its square; a
    // file Qt cannot draw whole (masks, filters) comes out empty or as a filled square.
    QImageReader reader(source.toLocalFile());
    reader.setScaledSize(QSize(32, 32));
    // ARGB32 makes the alpha channel readable through qAlpha(), whatever format the file had.
    const QImage image = reader.read().convertToFormat(QImage::Format_ARGB32);
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    int covered = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            covered += qAlpha(image.pixel(x, y)) > 128;
    }
    const double share = double(covered) / (32 * 32);
    // Of the 1024 pixels at least 31 and at most 819 must be covered: nearly empty or nearly full
    // squares fail.
    QVERIFY2(share > 0.03 && share < 0.8, qPrintable(QStringLiteral("%1 covers %2 of its square").arg(source.toLocalFile()).arg(share)));
}

TEVU_TEST(PelloraRenderTest)
#include "PelloraRenderTest.moc"
