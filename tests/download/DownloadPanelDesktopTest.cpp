#include "DownloadFixture.h"

#include "download/DownloadViewModel.h"
#include "download/DownloadWindow.h"
#include "download/VideoDownloader.h"
#include "support/DesktopEnvironment.h"
#include "support/FakeEnvironment.h"
#include "support/TabWalk.h"
#include "support/TestRegistry.h"
#include "support/TestSupport.h"
#include "support/VisibleAlert.h"
#include "support/XTestKeys.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <optional>

using namespace tevu;
using namespace tevu::test;

namespace {

constexpr int windowTimeout = 20000;

QFileDialog* visibleFolderDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Whether the window manager stacks `upper` above `lower` (both managed).
bool stacksAbove(quint64 upper, quint64 lower)
{
    const QList<quint64> order = stackingOrder();
    const qsizetype low = order.indexOf(lower);
    return low >= 0 && order.indexOf(upper) > low;
}

// Clicks the middle of a control of a window, through XTest, as a mouse would.
bool click(const QRectF& globalRect, qreal devicePixelRatio)
{
    const QPoint pixel = (globalRect.center() * devicePixelRatio).toPoint();
    return pointerWithXTest({QStringLiteral("move:%1,%2").arg(pixel.x()).arg(pixel.y()), QStringLiteral("wait:50"),
                             QStringLiteral("down:1"), QStringLiteral("up:1")});
}

}  // namespace

// The download panel on the desktop's window manager (openbox): it stays above all windows, and the dialogs
// it opens stay above it, so that their buttons can be reached.
class DownloadPanelDesktopTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { TEVU_REQUIRE_HARNESS("TEVU_HARNESS", "the desktop harness"); }
    // A failing row leaves no dialog behind to keep the next row's panel from becoming active.
    void cleanup()
    {
        closeAlerts();
        while (QFileDialog* dialog = visibleFolderDialog())
            dialog->reject();
    }
    void theFolderDialogAndItsAlertSitAboveThePanel();
    void theQualityIsPickedFromTheKeyboard_data();
    void theQualityIsPickedFromTheKeyboard();
};

void DownloadPanelDesktopTest::theFolderDialogAndItsAlertSitAboveThePanel()
{
    DesktopEnvironment desktop;
    QTemporaryDir folders;
    const QString start = folders.filePath(QStringLiteral("Vidéos 東京"));
    QVERIFY(QDir().mkpath(start));
    desktop.preferences().setString(DownloadViewModel::folderKey, start);
    DownloadWindow panel;
    panel.show();
    QQuickWindow* window = panel.window();
    QVERIFY(window && QTest::qWaitForWindowExposed(window));
    const quint64 panelId = window->winId();
    QTRY_VERIFY_WITH_TIMEOUT(stackingOrder().contains(panelId), windowTimeout);

    // "Browse…", clicked as the user clicks it.
    QQuickItem* browse = window->findChild<QQuickItem*>(QStringLiteral("browseButton"));
    QVERIFY(browse);
    QVERIFY(click(QRectF(browse->mapToGlobal(QPointF(0, 0)), browse->size()), window->devicePixelRatio()));
    QTRY_VERIFY_WITH_TIMEOUT(visibleFolderDialog(), windowTimeout);
    QFileDialog* dialog = visibleFolderDialog();
    const quint64 dialogId = dialog->winId();
    QCOMPARE(dialog->directory().absolutePath(), start);
    QTRY_VERIFY_WITH_TIMEOUT(stacksAbove(dialogId, panelId), windowTimeout);

    // A folder that does not exist, typed into the dialog: its "Directory not found" alert stands above both,
    // and its OK answers a click. The alert runs its own event loop until it is closed, so the test watches
    // it from a timer.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    name->setText(folders.filePath(QStringLiteral("nowhere")));
    name->setFocus();
    // Return goes where the server sends keys: on a busy machine the window manager gives the dialog the
    // keyboard well after it stacked it.
    QTRY_VERIFY_WITH_TIMEOUT(dialog->isActiveWindow() && inputFocusWindow() == dialogId && name->hasFocus(),
                             windowTimeout);
    std::optional<QString> alertAbove;  // the alert's text, once it stood above the dialog and the panel
    bool gaveUp = false;
    QElapsedTimer since;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        QMessageBox* alert = visibleAlert();
        if (!alert)
            return;
        if (since.elapsed() > windowTimeout) {
            gaveUp = true;
            alert->close();
        } else if (!alertAbove && stacksAbove(alert->winId(), dialogId) && stacksAbove(alert->winId(), panelId)) {
            alertAbove = alert->text();
            QAbstractButton* ok = alert->buttons().value(0);
            if (ok)
                click(QRectF(ok->mapToGlobal(QPoint(0, 0)), ok->size()), alert->devicePixelRatio());
        }
    });
    since.start();
    watch.start(50);
    QVERIFY(typeWithXTest({QStringLiteral("tap:Return")}));
    QTRY_VERIFY2_WITH_TIMEOUT((alertAbove || gaveUp) && !visibleAlert(),
                              qPrintable(QStringLiteral("alert shown: %1, keys to the dialog: %2")
                                             .arg(visibleAlert() != nullptr)
                                             .arg(inputFocusWindow() == dialogId)),
                              2 * windowTimeout);
    watch.stop();
    QVERIFY2(alertAbove && !gaveUp, "the alert did not stand above the dialog and the panel, or its OK took no click");
    QVERIFY2(alertAbove->contains(QStringLiteral("Directory not found")), qPrintable(*alertAbove));

    // The dialog's Select answers a click where the user sees it.
    name->setText(start);
    QPushButton* select = nullptr;
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (button->text() == QLatin1String("Select"))
            select = button;
    }
    QVERIFY(select);
    QVERIFY(click(QRectF(select->mapToGlobal(QPoint(0, 0)), select->size()), dialog->devicePixelRatio()));
    QTRY_VERIFY_WITH_TIMEOUT(!visibleFolderDialog(), windowTimeout);
    QCOMPARE(panel.viewModel().destination(), start);
}

void DownloadPanelDesktopTest::theQualityIsPickedFromTheKeyboard_data()
{
    QTest::addColumn<bool>("ffmpeg");
    QTest::addColumn<QStringList>("stops");
    QTest::newRow("with ffmpeg") << true
                                 << QStringList{"qualityChoice", "browseButton", "versionButton", "backgroundButton",
                                                "downloadButton", "linkField"};
    QTest::newRow("without ffmpeg: its install button too")
        << false
        << QStringList{"qualityChoice", "browseButton", "versionButton", "ffmpegPart", "backgroundButton",
                       "downloadButton", "linkField"};
}

// The panel from the keyboard alone, keys typed through XTest: Tab walks the link, the quality choice,
// Browse…, the footer's buttons and the two Download buttons, each in its ring in the picture the X server
// shows; the arrow keys walk the qualities and Space picks MP3.
void DownloadPanelDesktopTest::theQualityIsPickedFromTheKeyboard()
{
    QFETCH(bool, ffmpeg);
    QFETCH(QStringList, stops);
    DesktopEnvironment desktop;
    desktop.environment().services = FakeEnvironment::closedServices();
    // Stand-ins for yt-dlp (its version) and ffmpeg, in the downloader's own folders only.
    QTemporaryDir programs;
    VideoDownloader& downloader = VideoDownloader::shared();
    QVERIFY(DownloadFixture::writeExecutable(downloader.ownToolPath(), "#!/bin/sh\necho 2025.06.30\n"));
    if (ffmpeg)
        QVERIFY(DownloadFixture::writeExecutable(programs.filePath(QStringLiteral("ffmpeg"))));
    downloader.toolFolders = {programs.path()};
    downloader.inheritedPath.clear();
    desktop.preferences().setString(DownloadViewModel::qualityKey, QStringLiteral("best"));
    DownloadWindow panel;
    panel.show();
    QQuickWindow& window = *panel.window();
    QVERIFY(QTest::qWaitForWindowActive(&window, windowTimeout));
    DownloadViewModel& model = panel.viewModel();
    QTRY_VERIFY_WITH_TIMEOUT(model.phase() == DownloadViewModel::Phase::ready() && model.toolVersion(), windowTimeout);
    QCOMPARE(model.isFfmpegAvailable(), ffmpeg);
    model.setUrl(QStringLiteral("https://example.com/watch/東京"));
    QTRY_VERIFY_WITH_TIMEOUT(window.findChild<QQuickItem*>(QStringLiteral("downloadButton"))->isEnabled(), windowTimeout);

    QStringList reached;
    for (QQuickItem* stop : walkWithTab(window, FieldFocus::caret))
        reached << (stop->objectName().isEmpty() ? stop->parentItem()->objectName() : stop->objectName());
    QCOMPARE(reached, stops);

    // Round once, the walk is back at the quality choice.
    QQuickItem* choice = window.findChild<QQuickItem*>(QStringLiteral("qualityChoice"));
    QCOMPARE(window.activeFocusItem(), choice);
    for (int presses = 0; presses < 5; ++presses)
        QVERIFY(press(QStringLiteral("Right")));
    QVERIFY(press(QStringLiteral("space")));
    QTRY_COMPARE_WITH_TIMEOUT(model.quality(), VideoDownloader::Quality::audioMP3, keyWait);
    QCOMPARE(desktop.preferences().stringValue(DownloadViewModel::qualityKey), QStringLiteral("audioMP3"));
    QCOMPARE(window.activeFocusItem(), choice);
    QVERIFY(showsFocusRing(picture(window), choice));
}

TEVU_TEST(DownloadPanelDesktopTest)
#include "DownloadPanelDesktopTest.moc"
