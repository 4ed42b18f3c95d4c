/*
 * Qt Quick tests for the download panel's QML view, drawn offscreen with the software renderer.
 * Each test builds a ViewFixture, which fakes the environment through DownloadFixture, readies the
 * tool and looks up the link with prepared(), may force a phase onto the model, and then calls
 * show() and inspects the view's items by objectName. The model is handed to the view as an
 * initial property, so prepared() and any forced phase come before show(). The tests check what
 * each phase shows and enables, that the layout stays inside the padding, that the lookup line
 * keeps its height, the Return and Escape keys, scrolling on Tab, and a rendered picture whose
 * progress colour is checked and optionally saved.
 */
#include "DownloadFixture.h"

#include "app/QmlViews.h"
#include "download/DownloadViewModel.h"
#include "support/TestRegistry.h"
#include "support/WindowControls.h"

#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace tevu;
using namespace tevu::test;
using namespace std::chrono_literals;

using Phase = DownloadViewModel::Phase;

// Registers Phase as a metatype so that it can be a QTest data column and be read back with
// QFETCH.
Q_DECLARE_METATYPE(tevu::DownloadViewModel::Phase)

namespace {

// A web link, so prepared() waits for its metadata.
const QString pageLink = QStringLiteral("https://videos.example.com/watch/tokyo-walk");

// The panel's view over a model in a chosen state, drawn offscreen as the panel shows it.
struct ViewFixture : DownloadFixture {
    // The view gets only a raw QObject pointer to this model, so the model must outlive the view;
    // the destructor's order keeps that.
    std::shared_ptr<DownloadViewModel> model;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickItem> view;

    // Sets up the Downloads folder, tevu's own tool and canned lookup answers: one tab-separated
    // title, duration and uploader line with non-ASCII text, and one version line. It then creates
    // the model rooted at the fake home folder.
    ViewFixture()
    {
        QDir().mkpath(environment.root() + QStringLiteral("/Downloads"));
        installOwnTool();
        answerLookups(QStringLiteral("Tokyo walk at night 東京 🎬\t12:04\tAnnä Travels\n").toUtf8(), "2025.06.30\n");
        model = DownloadViewModel::create();
        model->homeFolder = environment.root();
    }

    ~ViewFixture()
    {
        // The view goes first because it refers to both the window's content item and the model.
        // The window goes next, then the model. Deferred deletes are then flushed so that nothing
        // queued with deleteLater outlives the fixture.
        view.reset();
        window.reset();
        model.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The tool ready, ffmpeg there, the link looked up.
    void prepared(const QString& url = pageLink)
    {
        installSystemProgram(QStringLiteral("ffmpeg"));
        model->refreshFfmpeg();
        model->prepareTool();
        // Waits until setup has reached ready and the tool's version is known, before any link is
        // set.
        QVERIFY(settle([&] { return model->phase() == Phase::ready() && model->toolVersion(); }));
        model->setUrl(url);
        // In these tests a lookup for a new link starts only once the fixture's clock has moved on
        // 600 ms after setUrl.
        environment.clock().advance(600ms);
        // Only web links are looked up, so an ftp row skips the wait for metadata.
        if (DownloadViewModel::isWebLink(url))
            QVERIFY(settle([&] { return model->metadata().has_value(); }));
    }

    bool show()
    {
        // The model goes in as an initial property, so the QML bindings see it from their first
        // evaluation. If creation fails, the errors are logged and show() returns false.
        QQmlComponent component(&qmlEngine(), QUrl(QStringLiteral("qrc:/qt/qml/Tevu/Download/DownloadView.qml")));
        view.reset(qobject_cast<QQuickItem*>(
            component.createWithInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue<QObject*>(model.get())}})));
        if (!view) {
            qWarning() << component.errors();
            return false;
        }
        window = std::make_unique<QQuickWindow>();
        window->setColor(QColor(86, 104, 128));  // a desktop behind the panel's rounded corners
        view->setParentItem(window->contentItem());
        // 520 by 400 is the size that everyControlLiesInsideThePanel measures its inner rectangle
        // against.
        window->resize(520, 400);
        window->show();
        window->requestActivate();
        view->forceActiveFocus();
        return QTest::qWaitForWindowExposed(window.get());
    }

    // Searches the whole item tree by objectName. A missing part gives null, so shows() and
    // enabled() report false for it rather than crashing.
    QQuickItem* part(const QString& name) const { return view->findChild<QQuickItem*>(name); }
    bool shows(const QString& name) const { return part(name) && part(name)->isVisible(); }
    bool enabled(const QString& name) const { return part(name) && part(name)->isEnabled(); }
    QImage picture() const
    {
        QImage image = window->grabWindow();
        // With the ratio set, a scene point multiplied by devicePixelRatio lands on the matching
        // pixel, which picture() relies on.
        image.setDevicePixelRatio(window->effectiveDevicePixelRatio());
        return image;
    }
};

}  // namespace

// The panel's view: what each phase shows and allows, the keys, and the README's picture.
class DownloadViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The software renderer lets the tests run without a GPU and makes grabWindow give the same
    // pixels on every machine.
    void initTestCase() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }
    void eachPhaseShowsItsControls_data();
    void eachPhaseShowsItsControls();
    void theLookupLineKeepsItsHeight();
    void everyControlLiesInsideThePanel_data();
    void everyControlLiesInsideThePanel();
    void returnAndEscape();
    void aPanelSmallerThanItsViewScrollsToEachControl();
    void picture();
};

// Each row gives a phase, a link, the parts that must be visible and hidden, and whether the two
// download buttons and the input controls are enabled.
void DownloadViewTest::eachPhaseShowsItsControls_data()
{
    QTest::addColumn<Phase>("phase");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("hidden");
    QTest::addColumn<bool>("canDownload");
    QTest::addColumn<bool>("editable");
    QTest::newRow("ready with a link") << Phase::ready() << pageLink << QStringList{"downloadButton", "backgroundButton", "versionButton"}
                                       << QStringList{"retryButton", "cancelButton", "statusArea"} << true << true;
    // Still ready, but an ftp link is not a web link, so both download buttons are disabled while
    // the inputs stay editable.
    QTest::newRow("ready with an ftp link") << Phase::ready() << "ftp://example.com/v" << QStringList{"downloadButton"}
                                            << QStringList{"retryButton"} << false << true;
    QTest::newRow("setup failed") << Phase::setupFailed(QStringLiteral("Couldn't download the downloader: Could not download yt-dlp."))
                                  << pageLink << QStringList{"retryButton", "statusArea", "statusMessage"}
                                  << QStringList{"downloadButton", "backgroundButton", "cancelButton"} << false << true;
    // While downloading, the link field, quality picker and browse button are all disabled.
    QTest::newRow("downloading") << Phase::downloading(0.5, QStringLiteral("50.0%")) << pageLink
                                 << QStringList{"cancelButton", "statusArea", "progressDetail"}
                                 << QStringList{"downloadButton", "retryButton"} << false << false;
    QTest::newRow("done") << Phase::done() << pageLink << QStringList{"downloadButton", "statusMessage"}
                          << QStringList{"cancelButton"} << true << true;
    QTest::newRow("failed") << Phase::failed(QStringLiteral("This video is private.")) << pageLink
                            << QStringList{"downloadButton", "statusMessage"} << QStringList{"cancelButton"} << true << true;
}

void DownloadViewTest::eachPhaseShowsItsControls()
{
    QFETCH(Phase, phase);
    QFETCH(QString, url);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, hidden);
    QFETCH(bool, canDownload);
    QFETCH(bool, editable);
    ViewFixture f;
    f.prepared(url);
    f.model->setPhase(phase);
    QVERIFY(f.show());
    for (const QString& name : shown)
        QVERIFY2(f.shows(name), qPrintable(name));
    for (const QString& name : hidden)
        QVERIFY2(!f.shows(name), qPrintable(name));
    // The download buttons' enabled state is checked only where they are shown; the setup-failed
    // and downloading rows hide them.
    if (f.shows(QStringLiteral("downloadButton"))) {
        QCOMPARE(f.enabled(QStringLiteral("downloadButton")), canDownload);
        QCOMPARE(f.enabled(QStringLiteral("backgroundButton")), canDownload);
    }
    QCOMPARE(f.enabled(QStringLiteral("linkField")), editable);
    QCOMPARE(f.enabled(QStringLiteral("qualityPicker")), editable);
    QCOMPARE(f.enabled(QStringLiteral("browseButton")), editable);
    // The done phase carries no message of its own, so its status text is the model's doneMessage;
    // the other phases show their own message.
    if (f.shows(QStringLiteral("statusMessage")))
        QCOMPARE(f.part(QStringLiteral("statusMessage"))->property("text").toString(),
                 phase.kind == Phase::Case::done ? f.model->doneMessage() : phase.message);
}

// The lookup line holds the height it has with a title when it is empty and while a lookup runs,
// so nothing below it moves.
void DownloadViewTest::theLookupLineKeepsItsHeight()
{
    ViewFixture f;
    f.prepared();
    QVERIFY(f.show());
    QQuickItem* line = f.part(QStringLiteral("lookupLine"));
    QVERIFY(line);
    const qreal withTitle = line->height();
    QVERIFY(withTitle > 0);
    QCOMPARE(f.part(QStringLiteral("lookupText"))->property("text").toString(),
             QStringLiteral("Tokyo walk at night 東京 🎬 · 12:04 · Annä Travels"));
    f.model->setUrl(QString());  // no title, no lookup
    QVERIFY(!f.shows(QStringLiteral("lookupText")));
    QCOMPARE(line->height(), withTitle);
    // With no start handler the next lookup never answers, so fetchingMetadata stays true and the
    // placeholder text can be read.
    f.children.onStart = nullptr;  // the next lookup stays open
    // The query makes this a different link from the one already looked up, so a new lookup
    // starts.
    f.model->setUrl(pageLink + QStringLiteral("?t=1"));
    f.environment.clock().advance(600ms);
    QVERIFY(f.model->fetchingMetadata());
    QCOMPARE(f.part(QStringLiteral("lookupText"))->property("text").toString(), QStringLiteral("Looking up the video…"));
    QCOMPARE(line->height(), withTitle);
}

void DownloadViewTest::everyControlLiesInsideThePanel_data()
{
    QTest::addColumn<bool>("systemTool");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("versionWhole");  // the footer's version is shown uncut
    // An empty folder keeps the model's default destination under the home folder.
    QTest::newRow("tevu's own yt-dlp, the Downloads folder") << false << QString() << true;
    QTest::newRow("the system's yt-dlp, a long folder outside the home folder")
        << true << QStringLiteral("/media/ann/Disque externe 東京 🎬/Vidéos de vacances/2025/Été à Kyōto et Ōsaka") << false;
}

void DownloadViewTest::everyControlLiesInsideThePanel()
{
    QFETCH(bool, systemTool);
    QFETCH(QString, folder);
    QFETCH(bool, versionWhole);
    ViewFixture f;
    if (systemTool) {
        // With the own tool removed and yt-dlp installed as a system program, the version title
        // must end in " (system)", as checked below.
        QVERIFY(QFile::remove(f.downloader->ownToolPath()));
        QVERIFY(f.installSystemProgram(QStringLiteral("yt-dlp")));
    }
    f.prepared();
    if (!folder.isEmpty())
        f.model->setDestination(folder);
    QVERIFY(f.show());
    QVERIFY(f.model->toolVersionTitle().endsWith(QStringLiteral(" (system)")) == systemTool);
    // Within the panel's padding of 24 on every side.
    const QRectF inside = QRectF(0, 0, 520, 400).adjusted(24, 24, -24, -24).adjusted(-0.5, -0.5, 0.5, 0.5);
    for (const QString& name : {QStringLiteral("linkField"), QStringLiteral("qualityPicker"), QStringLiteral("destination"),
                                QStringLiteral("browseButton"), QStringLiteral("toolFooter"), QStringLiteral("backgroundButton"),
                                QStringLiteral("downloadButton")}) {
        QQuickItem* item = f.part(name);
        QVERIFY2(item && item->isVisible(), qPrintable(name));
        // The view sits at the window's origin, so scene coordinates are window coordinates here.
        const QRectF placed = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        QVERIFY2(inside.contains(placed), qPrintable(name + QStringLiteral(" at ") + QString::number(placed.x()) + u','
                                                     + QString::number(placed.y()) + u' ' + QString::number(placed.width())
                                                     + u'x' + QString::number(placed.height())));
    }
    // With the long system title the version button must report itself truncated; with tevu's own
    // tool it must not.
    QCOMPARE(!f.part(QStringLiteral("versionButton"))->property("truncated").toBool(), versionWhole);
}

void DownloadViewTest::returnAndEscape()
{
    ViewFixture f;  // no credit: a started download fails at once with the credit message
    // An ftp link first, so that Return in the field can be seen to start nothing.
    f.prepared(QStringLiteral("ftp://example.com/v"));
    QVERIFY(f.show());
    QSignalSpy escapes(f.view.get(), SIGNAL(escapePressed()));
    QQuickItem* field = f.part(QStringLiteral("linkField"));
    field->forceActiveFocus();
    QTest::keyClick(f.window.get(), Qt::Key_Return);
    QCOMPARE(f.model->phase(), Phase::ready());  // an ftp link: Return in the field does nothing

    f.model->setUrl(pageLink);
    QTest::keyClick(f.window.get(), Qt::Key_Return);
    // With a web link, Return in the field starts a download, which fails at once for lack of
    // credit.
    QCOMPARE(f.model->phase(), Phase::failed(DownloadViewModel::noCreditsMessage));

    // Outside the field Return is the default button: Retry after a failed setup.
    f.model->setPhase(Phase::setupFailed(QStringLiteral("x")));
    QTest::keyClick(f.window.get(), Qt::Key_Return);
    QCOMPARE(f.model->phase(), Phase::setupFailed(QStringLiteral("x")));  // in the field: nothing
    field->setFocus(false);
    QVERIFY(!field->hasActiveFocus());
    // The set-up the retry starts may already have ended when the key press returns: what counts is that it
    // started.
    QList<Phase> phases;
    // The view is the connection's context, so the lambda is dropped when the view is destroyed,
    // before the local list goes away.
    connect(f.model.get(), &DownloadViewModel::changed, f.view.get(), [&] { phases << f.model->phase(); });
    QTest::keyClick(f.window.get(), Qt::Key_Return);
    QVERIFY(phases.contains(Phase::settingUp()));

    QTest::keyClick(f.window.get(), Qt::Key_Escape);
    // Escape is passed out as the view's escapePressed signal, exactly once per press.
    QCOMPARE(escapes.count(), 1);
}

// Uses the real DownloadPanel window in a short work area and checks that keyboard focus scrolls
// each control fully into view.
void DownloadViewTest::aPanelSmallerThanItsViewScrollsToEachControl()
{
    ViewFixture f;
    f.prepared();
    QObject controller;  // Escape is not pressed here
    std::unique_ptr<QObject> created =
        createView(QStringLiteral("Tevu.Download"), QStringLiteral("DownloadPanel"),
                   {{QStringLiteral("viewModel"), QVariant::fromValue<QObject*>(f.model.get())},
                    {QStringLiteral("panelController"), QVariant::fromValue<QObject*>(&controller)}});
    // Ownership moves from created to panel. If the cast fails, panel is null, created still owns
    // the object and deletes it.
    std::unique_ptr<QQuickWindow> panel(qobject_cast<QQuickWindow*>(created.get()));
    QVERIFY(panel);
    created.release();
    // What a work area 300 points high leaves the panel.
    panel->setGeometry(0, 0, 520, 300);
    panel->show();
    panel->requestActivate();
    QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
    QQuickItem* download = panel->findChild<QQuickItem*>(QStringLiteral("downloadButton"));
    // Download must start off screen, or the Tab walk would prove nothing about scrolling.
    QVERIFY(download && !wholeOnView(download));

    // Tab from the link field: each control it reaches is scrolled whole into view, down to Download.
    QQuickItem* link = panel->findChild<QQuickItem*>(QStringLiteral("linkField"));
    link->forceActiveFocus();
    QList<QQuickItem*> reached;
    // The cap of 20 presses ends the loop if Tab never reaches Download.
    for (int presses = 0; presses < 20 && !reached.contains(download); ++presses) {
        QQuickItem* focused = panel->activeFocusItem();
        QVERIFY(focused);
        // QTRY waits, because the scroll to the focused control may land after the key event
        // returns.
        QTRY_VERIFY2(wholeOnView(focused), qPrintable(describe(focused)));
        reached << focused;
        QTest::keyClick(panel.get(), Qt::Key_Tab);
    }
    QVERIFY(reached.contains(download));
    // And back up with Shift+Tab to the link field at the top.
    while (panel->activeFocusItem() != link && reached.size() < 60) {
        QTest::keyClick(panel.get(), Qt::Key_Tab, Qt::ShiftModifier);
        QTRY_VERIFY2(wholeOnView(panel->activeFocusItem()), qPrintable(describe(panel->activeFocusItem())));
        reached << panel->activeFocusItem();
    }
    QCOMPARE(panel->activeFocusItem(), link);
}

void DownloadViewTest::picture()
{
    ViewFixture f;
    // The machines that render the README's pictures may lack CJK fonts: a Latin title here.
    f.answerLookups("Tokyo walk at night: Shibuya to Shinjuku\t12:04\tAnn\xc3\xa4 Travels\n", "2025.06.30\n");
    f.prepared();
    f.model->setPhase(Phase::downloading(0.42, QStringLiteral("42.0% · 3.10MiB/s · 00:07 left")));
    QVERIFY(f.show());
    const QImage image = f.picture();
    QVERIFY(!image.isNull());
    // The progress bar's fill: 42 % of the bar in the accent blue.
    QQuickItem* fill = f.part(QStringLiteral("progressFill"));
    QVERIFY(fill && fill->isVisible());
    // The fill's width over its parent's must be 0.42 to within 0.01.
    QVERIFY(qAbs(fill->width() / fill->parentItem()->width() - 0.42) < 0.01);
    const QPointF centre = fill->mapToScene(QPointF(fill->width() / 2, fill->height() / 2));
    // The centre is in logical scene coordinates; scaling by the image's ratio picks the device
    // pixel.
    const QColor blue = image.pixelColor((centre * image.devicePixelRatio()).toPoint());
    // Each channel may be off by up to 30 so that blending and antialiasing still pass.
    QVERIFY2(qAbs(blue.red() - 0x0A) < 30 && qAbs(blue.green() - 0x84) < 30 && qAbs(blue.blue() - 0xFF) < 30,
             qPrintable(blue.name()));
    // The image is saved only when TEVU_DOWNLOAD_PICTURES names a folder; otherwise no file is
    // written.
    const QString folder = qEnvironmentVariable("TEVU_DOWNLOAD_PICTURES");
    if (!folder.isEmpty())
        QVERIFY(image.save(QDir(folder).filePath(QStringLiteral("download-panel.png"))));
}

// The class's Q_OBJECT code comes from the moc file included after this line, since the class is
// declared in this .cpp.
TEVU_TEST(DownloadViewTest)
#include "DownloadViewTest.moc"
