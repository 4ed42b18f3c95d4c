// The command bar drawn by Qt Quick's software renderer, light and dark: its size, its list's size, the
// palette's colours where they belong, and the README's pictures. TEVU_COMMANDBAR_PICTURES names a folder for
// the pictures (docs/).
#include "app/QmlViews.h"
#include "commandbar/SpotlightWindow.h"
#include "commandbar/SuggestionIconView.h"
#include "core/Environment.h"
#include "platform/fake/FakePlatform.h"
#include "support/FakeEnvironment.h"
#include "support/PictureChecks.h"
#include "support/QuickGrab.h"
#include "support/TestRegistry.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickImageProvider>
#include <QQuickWindow>
#include <QTest>

using namespace tevu;

namespace {

// Fills the 48-pixel margin around the saved pictures, the desktop the bar is composed onto.
const QColor desktop(86, 104, 128);

// Five rows of five kinds for the size checks and pictures. The clipboard entry is dated 300 s
// before the environment scheduler's wall clock, so it is built when the search completes, inside
// barWithRows while its fake environment is installed.
QList<SpotlightResultItem> pictureRows()
{
    const WebSearchEngine google{QUuid::createUuid(), QStringLiteral("g"), QStringLiteral("Google"),
                                 QStringLiteral("https://www.google.com/search?q=%s"), QStringLiteral("magnifyingglass")};
    return {SpotlightResultItem(SystemCommand(SystemCommand::lock)),
            SpotlightResultItem(Snippet{QUuid::createUuid(), QStringLiteral(";lock"), QStringLiteral("Locker 4-8-15"),
                                        QStringLiteral("Locker code")}),
            SpotlightResultItem(ClipboardItem{QUuid::createUuid(), QStringLiteral("Schlüsseldienst Köln 🙂"),
                                              env().scheduler->wallClock().addSecs(-300), std::nullopt}),
            SpotlightResultItem(SpotlightResultItem::WebSearchHint{google}),
            SpotlightResultItem(SpotlightResultItem::AiQuery{QStringLiteral("lock")})};
}

}  // namespace

// Lets QTest::addColumn and QFETCH carry a SpotlightResultItem in rowsShowTheirOwnIcons.
Q_DECLARE_METATYPE(tevu::SpotlightResultItem)

class SpotlightRenderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt reads the graphics API when the first Quick window is made, so it is set here, before any
    // test builds a SpotlightWindow.
    void initTestCase() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }
    void barWithRows_data();
    void barWithRows();
    void rowsShowTheirOwnIcons_data();
    void rowsShowTheirOwnIcons();
};

void SpotlightRenderTest::barWithRows_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("picture");
    QTest::newRow("light") << false << "command-bar-light.png";
    QTest::newRow("dark") << true << "command-bar-dark.png";
}

// The fake platform gets one 1920x1080 screen, and the scheme is set before the bar exists; the
// search is answered at once with pictureRows. Advancing the fake clock 200 ms lets what waits on
// it after the text change run, after which the suggestions window must exist. Index 1 selects the
// second row, the one the highlight probe looks at.
void SpotlightRenderTest::barWithRows()
{
    QFETCH(bool, dark);
    QFETCH(QString, picture);
    test::FakeEnvironment fake;
    fake.platform().screens->setScreens({ScreenInfo{QStringLiteral("main"), QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1080)}});
    fake.platform().appearance->setDark(dark);
    SpotlightWindow bar;
    bar.routeSearch = [](const QString&, const SpotlightCommandRouter::Completion& done) { done(pictureRows()); };
    bar.show();
    bar.barViewModel->setSearchText(QStringLiteral("lock"));
    fake.clock().advance(Duration(200));
    bar.barViewModel->setSelectedIndex(1);
    QVERIFY(bar.suggestionsWindow);

    const QImage top = test::grab(bar.searchBarHostingView);
    const QImage list = test::grab(bar.suggestionsWindow);
    // Sizes are compared in logical pixels: at ratio 2, a 1360x108 grab reads as 680x54.
    const double scale = top.devicePixelRatio();
    QCOMPARE(QSizeF(top.size()) / scale, QSizeF(680, 54));
    QCOMPARE(QSizeF(list.size()) / scale, QSizeF(680, SpotlightWindow::listHeight(5)));
    const SpotlightPalette palette = SpotlightPalette::forColorScheme(dark ? ColorScheme::dark : ColorScheme::light);
    // Turns a logical rectangle into the grab's device pixels; at ratio 2, area(400, 20, 100, 14)
    // is QRect(800, 40, 200, 28).
    auto area = [scale](qreal x, qreal y, qreal w, qreal h) {
        return QRect(int(x * scale), int(y * scale), int(w * scale), int(h * scale));
    };
    // The card behind the empty part of the field, and the highlight behind the second row only.
    QVERIFY(test::showsColour(top, area(400, 20, 100, 14), palette.card, 3));
    if (!dark) {
        // The probes take rows to begin 8 below the list's top and to be 44 apart, so y = 82 lies
        // 30 into the second row and y = 38 lies 30 into the first; only the light scheme is
        // probed.
        QVERIFY(test::showsColour(list, area(300, 8 + 44 + 30, 60, 4), palette.selectedBg, 2));
        QVERIFY(!test::showsColour(list, area(300, 8 + 30, 60, 4), palette.selectedBg, 1));
    }
    // The bar's bottom corners are square while the list hangs below it, its top ones round; the list's the
    // other way round.
    QVERIFY(test::showsColour(top, area(2, 50, 2, 2), palette.card, 3));
    // (1, 1) lies in the rounded top-left corner, outside the card, while (2, 50) near the
    // bottom-left edge is card.
    QVERIFY(!test::showsColour(top, area(1, 1, 2, 2), palette.card, 3));
    QVERIFY(test::showsColour(list, area(2, 2, 2, 2), palette.card, 3));
    // Three logical pixels above its bottom, the list's bottom-left corner is cut, while its
    // top-left corner at (2, 2) is card.
    QVERIFY(!test::showsColour(list, area(1, list.height() / scale - 3, 2, 2), palette.card, 3));

    // Without the variable the test ends after its checks; with it, a failed save fails the row.
    const QString folder = qEnvironmentVariable("TEVU_COMMANDBAR_PICTURES");
    if (folder.isEmpty())
        return;
    // Bar and list with 48 pixels on each side: for a list of height h, 776 by 54 + h + 96 logical
    // pixels.
    const QSizeF size(680 + 96, 54 + list.height() / scale + 96);
    QImage out((size * scale).toSize(), QImage::Format_ARGB32);
    out.setDevicePixelRatio(scale);
    out.fill(desktop);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    // The grab has no transparency: the corners are cut as a compositor shows them.
    QPainterPath shape;
    // Radius 24 on the outer corners of bar and list together; the clip is set before either grab
    // is drawn.
    shape.addRoundedRect(QRectF(48, 48, 680, 54 + list.height() / scale), 24, 24);
    painter.setClipPath(shape);
    painter.drawImage(QPointF(48, 48), top);
    painter.drawImage(QPointF(48, 48 + 54), list);
    painter.end();
    QVERIFY(out.save(folder + u'/' + picture));
}

// Each row holds one item. The file rows have no icon name, type or size, so their icon can come
// only from the name; the last row checks a system command.
void SpotlightRenderTest::rowsShowTheirOwnIcons_data()
{
    QTest::addColumn<SpotlightResultItem>("row");
    const auto file = [](const QString& name) {
        return SpotlightResultItem(FileSearchResult{QUuid::createUuid(), name, QStringLiteral("/home/ada/Dokumente/") + name,
                                                    QString(), std::nullopt, std::nullopt});
    };
    QTest::newRow("plain text") << file(QStringLiteral("Einkaufsliste für Zoë.txt"));
    QTest::newRow("Markdown, drawn like the text it is") << file(QStringLiteral("東京 notes 🙂.md"));
    QTest::newRow("PDF") << file(QStringLiteral("Bericht.pdf"));
    QTest::newRow("a type nobody knows") << file(QStringLiteral("data.tevu-unknown"));
    QTest::newRow("Toggle Dark Mode: the settings' icon") << SpotlightResultItem(SystemCommand(SystemCommand::toggleDarkMode));
}

// The row's title is the search text, and the search answers with that row alone, so it is the
// view model's first row. Its image URL must point at SuggestionIconView's provider, which is then
// asked directly, by the part after the prefix, for a 40x40 image.
void SpotlightRenderTest::rowsShowTheirOwnIcons()
{
    QFETCH(SpotlightResultItem, row);
    test::FakeEnvironment fake;
    fake.platform().screens->setScreens({ScreenInfo{QStringLiteral("main"), QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1080)}});
    SpotlightWindow bar;
    bar.routeSearch = [&row](const QString&, const SpotlightCommandRouter::Completion& done) { done({row}); };
    bar.show();
    bar.barViewModel->setSearchText(row.title());
    fake.clock().advance(Duration(200));
    QVERIFY(bar.suggestionsWindow);

    // The row names its own icon (not only a symbol), and the desktop's icons have it.
    const QString source = bar.barViewModel->rows().value(0).toMap().value(QStringLiteral("image")).toUrl().toString();
    const QString prefix = QStringLiteral("image://") + SuggestionIconView::providerName + u'/';
    QVERIFY2(source.startsWith(prefix), qPrintable(source));
    auto* provider = static_cast<QQuickImageProvider*>(qmlEngine().imageProvider(SuggestionIconView::providerName));
    QSize size;
    const QImage icon = provider->requestImage(source.mid(prefix.size()), &size, QSize(40, 40));
    QVERIFY2(!icon.isNull(), qPrintable(source));

    // Drawn in the row's icon place: many pixels that are not the card behind it.
    const QImage list = test::grab(bar.suggestionsWindow);
    const double scale = list.devicePixelRatio();
    const QColor card = SpotlightPalette::forColorScheme(ColorScheme::light).card;
    int drawn = 0;
    // Counts pixels in the logical square from (16, 20) to (36, 40) whose summed channel
    // difference from the card exceeds 24; at ratio 1 that square has 400 pixels, and more than
    // 40, a tenth, must differ.
    for (int y = int(20 * scale); y < int(40 * scale); ++y) {
        for (int x = int(16 * scale); x < int(36 * scale); ++x) {
            const QColor pixel = list.pixelColor(x, y);
            drawn += qAbs(pixel.red() - card.red()) + qAbs(pixel.green() - card.green()) + qAbs(pixel.blue() - card.blue()) > 24;
        }
    }
    QVERIFY2(drawn > int(40 * scale * scale), qPrintable(QString::number(drawn)));
}

TEVU_TEST(SpotlightRenderTest)
#include "SpotlightRenderTest.moc"
