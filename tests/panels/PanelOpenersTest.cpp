// How the hub opens, replaces and drops the tool panels: the screenshot shortcut's picture in a new panel,
// the reply composer from the bubble, and close-all.
#include "app/HubFixture.h"
#include "panels/ScreenshotWindow.h"
#include "panels/TranslateWindow.h"
#include "panels/XReplyWindow.h"
#include "support/TestRegistry.h"

#include <QFile>
#include <QImage>
#include <QTest>

using namespace tevu;
using namespace tevu::test;

namespace {

// Runs the deleteLater deletions queued so far, so a panel a test expects gone is destroyed now
// and any QPointer to it reads null.
void deferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The user drags out a region of a picture of that size with the screenshot shortcut.
QString captureRegion(HubFixture& hub, QSize size)
{
    // Asks the hub to capture, then plays the user's selection into the fake screen capture with a
    // picture of one colour; the returned path is where the panel's picture is expected to be
    // stored.
    hub.delegate->captureScreenshotAndAsk();
    // The path is taken from the newest capture request, so each call yields the file of its own
    // shortcut press.
    const QString path = hub.env.platform().screenCapture->requests.last();
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(QColor(200, 40, 40));
    hub.env.platform().screenCapture->select(picture);
    return path;
}

}  // namespace

class PanelOpenersTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theScreenshotShortcutOpensThePanelWithThePicture();
    void aNewScreenshotReplacesThePanelAndItsPicture();
    void theBubblesReplyOpensOneComposer();
    void closeAllDropsEveryToolPanel();
};

void PanelOpenersTest::theScreenshotShortcutOpensThePanelWithThePicture()
{
    HubFixture hub;
    const QString path = captureRegion(hub, QSize(300, 180));
    QVERIFY(hub.settle([&] { return hub.delegate->screenshotWindow; }));
    ScreenshotWindow* panel = hub.delegate->screenshotWindow;
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->imagePath, path);
    // The stored base64 decodes as PNG back to the dragged size, 300 by 180 here.
    QCOMPARE(QImage::fromData(QByteArray::fromBase64(panel->imageBase64->toLatin1()), "PNG").size(), QSize(300, 180));
    QCOMPARE(panel->frame(), QRectF(380, 423, 680, 254));

    // Escape: the panel goes, and its picture with it.
    panel->closeWindow();
    // Closing only schedules the panel's deletion; flushing it first lets the delegate's pointer
    // and the picture file be checked.
    deferredDeletes();
    QVERIFY(!hub.delegate->screenshotWindow);
    QVERIFY(!QFile::exists(path));
}

void PanelOpenersTest::aNewScreenshotReplacesThePanelAndItsPicture()
{
    HubFixture hub;
    const QString first = captureRegion(hub, QSize(300, 180));
    QVERIFY(hub.settle([&] { return hub.delegate->screenshotWindow; }));
    const QPointer<ScreenshotWindow> firstPanel = hub.delegate->screenshotWindow;
    int firstClosed = 0;
    // Counts calls while still running the handler the panel had before.
    firstPanel->onClose = [&, previous = firstPanel->onClose] { ++firstClosed; previous(); };

    const QString second = captureRegion(hub, QSize(120, 90));
    // Waits until the delegate holds a panel other than the first.
    QVERIFY(hub.settle([&] { return hub.delegate->screenshotWindow && hub.delegate->screenshotWindow != firstPanel; }));
    deferredDeletes();
    QVERIFY(!firstPanel);
    // A panel replaced by a new screenshot goes without its onClose being called.
    QCOMPARE(firstClosed, 0);
    // The first picture is removed with its panel, while the second stays for the new one.
    QVERIFY(!QFile::exists(first));
    QVERIFY(QFile::exists(second));
    QCOMPARE(hub.delegate->screenshotWindow->imagePath, second);
}

void PanelOpenersTest::theBubblesReplyOpensOneComposer()
{
    HubFixture hub;
    // Read before the two bubble actions, so the check after them is on the difference: each
    // opening adds 1, giving uses + 2.
    const qint64 uses = hub.env.preferences().intValue(QStringLiteral("tevu_total_usage_count"));
    AppDelegate::bubbleActionChosen(hub.delegate.get(), AppDelegate::BubbleAction::xReply, QStringLiteral("first post"));
    const QPointer<XReplyWindow> first = hub.delegate->xReplyWindow;
    QVERIFY(first && first->isVisible());
    AppDelegate::bubbleActionChosen(hub.delegate.get(), AppDelegate::BubbleAction::xReply, QStringLiteral("second post"));
    // The second choice replaced the first composer; after the flush only one is left.
    deferredDeletes();
    QVERIFY(!first);
    QCOMPARE(hub.delegate->xReplyWindow->originalText, QStringLiteral("second post"));
    QCOMPARE(hub.env.preferences().intValue(QStringLiteral("tevu_total_usage_count")), uses + 2);

    hub.delegate->xReplyWindow->closeWindow();
    deferredDeletes();
    QVERIFY(!hub.delegate->xReplyWindow);
}

void PanelOpenersTest::closeAllDropsEveryToolPanel()
{
    HubFixture hub;
    const QString picture = captureRegion(hub, QSize(300, 180));
    QVERIFY(hub.settle([&] { return hub.delegate->screenshotWindow; }));
    hub.delegate->openTranslateWindow(QStringLiteral("Hello"));
    hub.delegate->openXReplyWindow(QStringLiteral("A post"));
    const QPointer<ScreenshotWindow> screenshot = hub.delegate->screenshotWindow;
    const QPointer<TranslateWindow> translate = hub.delegate->translateWindow;
    const QPointer<XReplyWindow> reply = hub.delegate->xReplyWindow;

    hub.delegate->closeAllPanels();
    // The panels are hidden at once but not yet deleted, so the QPointers can still be
    // dereferenced here.
    QVERIFY(!screenshot->isVisible() && !translate->isVisible() && !reply->isVisible());
    deferredDeletes();
    // After the flush all three panels are destroyed, the delegate holds none, and the
    // screenshot's picture is gone.
    QVERIFY(!screenshot && !translate && !reply);
    QVERIFY(!hub.delegate->screenshotWindow && !hub.delegate->translateWindow && !hub.delegate->xReplyWindow);
    QVERIFY(!QFile::exists(picture));
}

TEVU_TEST(PanelOpenersTest)
#include "PanelOpenersTest.moc"
