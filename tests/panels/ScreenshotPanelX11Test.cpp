// The screenshot question panel on the real desktop: it takes the keyboard, a question typed on it goes to
// the backend on loopback, the answer renders in the real web engine and the panel grows with it, the
// suggestions show under it, Tab walks its controls (past the answer, which is read), and Escape typed on
// the keyboard closes it. Makes the README's picture of the panel (TEVU_PICTURES_DIR).
#include "panels/PanelFixtures.h"
#include "panels/PanelKeys.h"
#include "panels/ScreenshotWindow.h"
#include "support/DesktopEnvironment.h"
#include "support/EventLoopWait.h"
#include "support/TabWalk.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"
#include "support/XTestKeys.h"
#include "web/MathWebView.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QQuickWindow>
#include <QTest>

using namespace tevu;
using namespace tevu::test;

namespace {

constexpr int desktopWait = 30000;

const QString answer = QStringLiteral(
    "This is a **bar chart** of monthly sales. February is the best month with 19 orders, "
    "about 58 % more than January.\n\n| Month | Orders |\n|---|---|\n| January | 12 |\n| February | 19 |\n| March | 15 |\n"
    "<!--FOLLOWUP-->\n- Which month grew the most?\n- What is the total for the quarter?\n<!--/FOLLOWUP-->");

// A small bar chart, as the user might have captured it.
void drawChart(const QString& path)
{
    QImage chart(560, 300, QImage::Format_RGB32);
    chart.fill(Qt::white);
    QPainter painter(&chart);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(120, 120, 120));
    painter.drawLine(60, 260, 520, 260);
    painter.drawLine(60, 40, 60, 260);
    const QList<QPair<QString, int>> bars{{QStringLiteral("Jan"), 12}, {QStringLiteral("Feb"), 19}, {QStringLiteral("Mar"), 15}};
    for (int i = 0; i < bars.size(); ++i) {
        const int height = bars[i].second * 10;
        painter.fillRect(QRect(110 + i * 140, 260 - height, 80, height), QColor(10, 132, 255));
        painter.drawText(QRect(110 + i * 140, 266, 80, 20), Qt::AlignCenter, bars[i].first);
    }
    painter.drawText(QRect(60, 8, 460, 24), Qt::AlignCenter, QStringLiteral("Orders per month"));
    painter.end();
    chart.save(path, "PNG");
}

}  // namespace

class ScreenshotPanelX11Test : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { TEVU_REQUIRE_HARNESS("TEVU_HARNESS", "the desktop harness"); }
    void aQuestionTypedOnThePanelIsAnsweredThere();
};

void ScreenshotPanelX11Test::aQuestionTypedOnThePanelIsAnsweredThere()
{
    ScreenshotFixture f;
    QVERIFY(f.signedInUser);
    useDesktopPlatform(f.environment.environment());
    drawChart(f.picture);
    auto wait = [&](const std::function<bool()>& done) { return settleOnDesktop(f, done, desktopWait); };

    ScreenshotWindow panel(f.picture);
    int closed = 0;
    panel.onClose = [&] { ++closed; };
    panel.show();
    QTRY_VERIFY_WITH_TIMEOUT(panel.window()->isActive(), desktopWait);

    // Typed on the keyboard into the panel's field, Return asks.
    f.backend.streamVision({answer.left(60), answer.mid(60)});
    QVERIFY(typeWithXTest({"tap:w", "tap:h", "tap:a", "tap:t", "tap:space", "tap:i", "tap:s", "tap:space", "tap:i",
                           "tap:t"}));
    QVERIFY(wait([&] { return panel.inputText() == QStringLiteral("what is it"); }));
    QVERIFY(typeWithXTest({"tap:Return"}));
    QVERIFY(wait([&] { return panel.conversationHistory.size() == 2; }));
    QCOMPARE(panel.followUpSuggestions.size(), 2);
    TEVU_TRY_VERIFY(pageText(*panel.mathWebView(), desktopWait).startsWith(QStringLiteral("This is a **bar chart**")),
                    desktopWait);
    // The page's height (the answer, its table and the suggestions) grows the panel to its limit, its top edge
    // staying where it was.
    const qreal top = panel.frame().y() + panel.frame().height();
    QVERIFY(wait([&] { return panel.frame().height() == ScreenshotWindow::maxExpandedHeight; }));
    QCOMPARE(panel.frame().y() + panel.frame().height(), top);
    QVERIFY(panel.followUpBarVisible());

    if (const QString folder = qEnvironmentVariable("TEVU_PICTURES_DIR"); !folder.isEmpty()) {
        QElapsedTimer settled;  // the suggestions fade in
        settled.start();
        wait([&] { return settled.elapsed() > 1500; });
        QVERIFY(panel.window()->grabWindow().save(QDir(folder).filePath(QStringLiteral("screenshot-panel.png"))));
    }

    // From the follow-up field, which has the keyboard after the answer, Tab goes round the panel in reading
    // order; the answer is no stop.
    QCOMPARE(namesOf(walkWithTab(*panel.window())),
             (QStringList{"followUpSendButton", "notesButton", "copyButton", "inputField", "sendButton", "followUpField"}));

    QVERIFY(typeWithXTest({"tap:Escape"}));
    QVERIFY(wait([&] { return closed == 1; }));
    QVERIFY(!panel.isVisible());
}

TEVU_TEST(ScreenshotPanelX11Test)
#include "ScreenshotPanelX11Test.moc"
