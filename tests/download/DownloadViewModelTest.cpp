/*
 * Tests for the download panel's model and window, driven entirely through fakes: a virtual clock,
 * scripted child processes standing in for the tool, a release server, preferences, notifications
 * and a folder chooser. Most tests build a ModelFixture, bring the tool to the ready phase, set a
 * link and start, then drive the fake child by printing lines and exiting it. They then check the
 * model's phase, how often the tool was launched, what was charged and stored, and what the panel
 * shows. Time moves only when a test advances the environment's clock, and asynchronous outcomes
 * are awaited through settle with a condition.
 */
#include "DownloadFixture.h"

#include "download/DownloadViewModel.h"
#include "download/DownloadWindow.h"
#include "support/TestRegistry.h"
#include "support/WindowControls.h"

#include <QQuickItem>

#include <QTest>

#include <functional>

using namespace tevu;
using namespace tevu::test;
using namespace std::chrono_literals;

using Phase = DownloadViewModel::Phase;
using Quality = VideoDownloader::Quality;

// Lets std::optional<QString> be used as a QTest data column type, which the clipboard rows need.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// The one link most tests download or look up. Launches are found by this text in their arguments,
// and the non-ASCII path shows that the link reaches the tool's arguments as typed.
const QString pageLink = QStringLiteral("https://example.com/watch/東京");

// The model over the fixture's downloader, with a tool in place that answers lookups and its version.
struct ModelFixture : DownloadFixture {
    // Shared, so a test can drop the fixture's reference and check through a weak pointer that a
    // running download keeps the model alive.
    std::shared_ptr<DownloadViewModel> model;
    // The default destination. Tests expect the model to fall back to it when no stored folder
    // exists.
    QString downloads;

    // Passing false leaves the tool uninstalled, so the test itself must publish a release and
    // route its checksum list before prepareTool can finish.
    explicit ModelFixture(bool tool = true)
    {
        // The Downloads folder must exist before the model is created, because creation picks the
        // destination and the tests compare it with this path.
        downloads = environment.root() + QStringLiteral("/Downloads");
        QDir().mkpath(downloads);
        if (tool)
            installOwnTool();
        answerLookups();
        // Created last, so the model sees the tool and the lookup answers that were just put in
        // place.
        model = DownloadViewModel::create();
    }

    ~ModelFixture()
    {
        // The model goes first, and then posted deferred deletions are delivered, so objects
        // released with deleteLater are gone before the base fixture's destructor runs.
        model.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void ready()
    {
        // Installs or checks the tool. The wait requires both the ready phase and a known version,
        // because the version is filled in after the phase changes.
        model->prepareTool();
        QVERIFY(settle([&] { return model->phase() == Phase::ready() && model->toolVersion(); }));
    }
    // The panel shown and ready, holding a link to download; none when it did not get there.
    QQuickWindow* shown(DownloadWindow& panel, const QString& link)
    {
        // Returns nullptr if the window never appears or the model never becomes ready. Callers
        // check for that before using the window.
        panel.show();
        QQuickWindow* window = panel.window();
        if (!window || !QTest::qWaitForWindowExposed(window)
            || !settle([&] { return panel.viewModel().phase() == Phase::ready(); }))
            return nullptr;
        // The link is set only after ready, so that any lookup it schedules runs against the
        // installed tool.
        panel.viewModel().setUrl(link);
        return window;
    }
    // What the panel's user asked the desktop to show, in order.
    QStringList notificationTitles()
    {
        QStringList titles;
        for (const FakeNotifications::Delivery& delivery : environment.platform().notifications->delivered)
            titles << delivery.request.title + QStringLiteral(": ") + delivery.request.body;
        return titles;
    }
};

}  // namespace

// The download panel's model: the start checks and the charge, the lookup's pause, the phases of a
// download in the panel and in the background, the stored choices, the panel's Escape; and where the panel
// opens.
class DownloadViewModelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each _data slot supplies the rows for the test slot of the same name, which QTest runs once
    // per row.
    void thePanelOpensInsideTheWorkArea_data();
    void thePanelOpensInsideTheWorkArea();
    void startChecksComeFirst_data();
    void startChecksComeFirst();
    void theCreditIsChargedBeforeTheToolRuns();
    void aFailedChargeStopsTheDownload();
    void downloadsEndInTheirPhase_data();
    void downloadsEndInTheirPhase();
    void theLookupWaitsForTheTypingToStop();
    void aLinkTypedWhileSettingUpIsLookedUpWhenReady();
    void aStaleLookupIsDropped();
    void setupFailureAndRetry();
    void showTakesTheLinkFromTheClipboard_data();
    void showTakesTheLinkFromTheClipboard();
    void escapeCancelsADownloadElseHides();
    void theKeyboardStartsAndCancelsADownload();
    void theKeyboardPicksTheQuality_data();
    void theKeyboardPicksTheQuality();
    void aPanelOpenedDuringADownloadShowsIt_data();
    void aPanelOpenedDuringADownloadShowsIt();
    void aPanelOpenedDuringTheInstallWaitsForIt();
    void storedChoices_data();
    void storedChoices();
    void chosenFolderIsStored();
    void installFFmpeg();
    void checkForUpdatesRefreshesTheVersion();
};

// Each row breaks exactly one start check. An ftp link is refused with the same message as a link
// without a scheme, and MP3 fails because this fixture installs no ffmpeg.
void DownloadViewModelTest::startChecksComeFirst_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<double>("credits");
    QTest::addColumn<QString>("quality");
    QTest::addColumn<QString>("message");
    QTest::newRow("a link without a scheme") << "example.com/v" << true << 5.0 << "best"
                                             << "Paste a link that starts with http:// or https://";
    QTest::newRow("an ftp link") << "ftp://example.com/v" << true << 5.0 << "best"
                                 << "Paste a link that starts with http:// or https://";
    QTest::newRow("no credit left") << pageLink << true << 0.0 << "best" << "Not enough credits.";
    QTest::newRow("signed out") << pageLink << false << 5.0 << "best" << "Sign in to download videos.";
    QTest::newRow("MP3 without ffmpeg") << pageLink << true << 5.0 << "audioMP3"
                                        << VideoDownloader::Failure::ffmpegRequired().description();
}

// Every row fails at once inside start, with no settle in between. After a pause, neither a credit
// commit nor a tool launch with the link has happened.
void DownloadViewModelTest::startChecksComeFirst()
{
    QFETCH(QString, url);
    QFETCH(bool, signedIn);
    QFETCH(double, credits);
    QFETCH(QString, quality);
    QFETCH(QString, message);
    ModelFixture f;
    // When signed out, the credits are still set, so the sign-in check rather than the balance is
    // what fails.
    if (signedIn)
        f.signIn(credits);
    else
        CreditsService::shared().setCredits(credits);
    f.ready();
    f.model->setUrl(url);
    f.model->setQualityRawValue(quality);
    f.model->start(false);
    QCOMPARE(f.model->phase(), Phase::failed(message));
    // The condition is never true, so this simply lets pending work run until its limit of 100. A
    // late charge or launch would then show up below.
    f.settle([] { return false; }, 100);
    QCOMPARE(f.firestore.count(QStringLiteral("commit")), 0);
    QCOMPARE(f.launchesWith(url), 0);
}

void DownloadViewModelTest::theCreditIsChargedBeforeTheToolRuns()
{
    ModelFixture f;
    f.signIn(5.0);
    f.ready();
    std::optional<double> balanceAtLaunch;
    // The hook runs at the moment the tool starts with the link, so it records the balance as it
    // was at launch.
    f.children.onStart = [&](FakeChildProcess& c) {
        if (c.launch.arguments.contains(pageLink))
            balanceAtLaunch = f.storedCredits();
    };
    // Surrounding blanks and a newline are trimmed: canStart is true, and the launch is later
    // found by the bare link.
    f.model->setUrl(QStringLiteral("  ") + pageLink + QStringLiteral("\n"));
    QVERIFY(f.model->canStart());
    f.model->start(false);
    // The phase changes within start, before any charge completes. canStart turning false keeps a
    // second press from starting a second run.
    QCOMPARE(f.model->phase(), Phase::downloading(std::nullopt, QStringLiteral("Starting…")));
    QVERIFY(!f.model->canStart());
    // Nothing has launched yet because the charge is awaited first. The launch comes only after
    // the balance is written.
    QCOMPARE(f.launchesWith(pageLink), 0);  // not before the charge
    QVERIFY(f.settle([&] { return balanceAtLaunch.has_value(); }));
    // 5.0 minus the 0.01 charge gives 4.99, already stored when the tool starts.
    QVERIFY(qAbs(*balanceAtLaunch - 4.99) < 1e-9);

    FakeChildProcess& run = *f.child(pageLink);
    // absolutePath gives the parent of the working directory. The tool therefore runs in a folder
    // directly inside Downloads, not in Downloads itself.
    QCOMPARE(QFileInfo(run.launch.workingDirectory).absolutePath(), f.downloads);
    // Tab-separated percent, speed and time left. " 45.3%" becomes the fraction 0.453, and the
    // detail re-joins the three parts with " · " and adds " left".
    run.print("PROGRESS\t 45.3%\t2.50MiB/s\t00:12\n");
    QCOMPARE(f.model->phase().kind, Phase::Case::downloading);
    QVERIFY(qAbs(f.model->phase().fraction.value_or(-1) - 0.453) < 1e-9);
    QCOMPARE(f.model->phase().detail, QStringLiteral("45.3% · 2.50MiB/s · 00:12 left"));
    // Exit code 0 moves the model to done synchronously. The message names the destination folder,
    // and the folder is opened once.
    run.exit(0);
    QCOMPARE(f.model->phase(), Phase::done());
    QCOMPARE(f.model->doneMessage(), QStringLiteral("Done — saved to Downloads."));
    QCOMPARE(f.environment.platform().workspace->openedURLs, QList<QUrl>{QUrl::fromLocalFile(f.downloads)});
}

void DownloadViewModelTest::aFailedChargeStopsTheDownload()
{
    ModelFixture f;
    // 0.005 passes the check inside start, since the phase does not fail at once as the 0.0 row
    // does, but it is below the 0.01 charge. The failure therefore comes from the credit service,
    // asynchronously.
    f.signIn(0.005);
    f.ready();
    f.model->setUrl(pageLink);
    f.model->start(false);
    QVERIFY(f.settle([&] { return f.model->phase().kind == Phase::Case::failed; }));
    // The service's reason follows a "Couldn't use credits: " prefix, and the tool never launches.
    QCOMPARE(f.model->phase(), Phase::failed(QStringLiteral("Couldn't use credits: Not enough credits remaining")));
    QCOMPARE(f.launchesWith(pageLink), 0);
}

// Only background runs notify: a "started" notice at start, then one for the outcome. A cancelled
// background run goes back to ready and adds nothing after its start notice. The folder opens only
// on success, in either mode.
void DownloadViewModelTest::downloadsEndInTheirPhase_data()
{
    QTest::addColumn<bool>("inBackground");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("phase");
    QTest::addColumn<QStringList>("notifications");
    QTest::addColumn<bool>("opensFolder");
    const QString started = QStringLiteral("Download started: Downloading in the background — you'll be told when it's done.");
    QTest::newRow("done in the panel") << false << "exit 0" << "done" << QStringList{} << true;
    QTest::newRow("done in the background") << true << "exit 0" << "done"
                                            << QStringList{started, "Download complete: Saved to Downloads."} << true;
    QTest::newRow("failed in the panel") << false << "private" << "failed" << QStringList{} << false;
    QTest::newRow("failed in the background") << true << "private" << "failed"
                                              << QStringList{started, "Download failed: This video is private."} << false;
    QTest::newRow("cancelled in the background tells nothing more") << true << "cancel" << "ready" << QStringList{started} << false;
}

void DownloadViewModelTest::downloadsEndInTheirPhase()
{
    QFETCH(bool, inBackground);
    QFETCH(QString, outcome);
    QFETCH(QString, phase);
    QFETCH(QStringList, notifications);
    QFETCH(bool, opensFolder);
    ModelFixture f;
    f.signIn(5.0);
    f.ready();
    int closeRequests = 0;
    // start(true) asks the panel to close exactly once. In the panel it asks nothing.
    f.model->onRequestClose = [&] { ++closeRequests; };
    f.model->setUrl(pageLink);
    f.model->start(inBackground);
    QVERIFY(f.settle([&] { return f.child(pageLink) != nullptr; }));
    QCOMPARE(closeRequests, inBackground ? 1 : 0);

    // The panel lets go of its model in the background: the download keeps it, and it still reports.
    QString lastPhase;
    DownloadViewModel* model = f.model.get();
    // The model is also the connection's context, so the connection ends with the model and the
    // raw pointer is never used after it is gone.
    QObject::connect(model, &DownloadViewModel::changed, model, [&lastPhase, model] { lastPhase = model->phaseName(); });
    std::weak_ptr<DownloadViewModel> weak = f.model;
    // In background rows this drops the fixture's only visible reference. The lock below still
    // succeeds, so the running download holds the model.
    if (inBackground)
        f.model.reset();
    QVERIFY(weak.lock());
    FakeChildProcess& run = *f.child(pageLink);
    if (outcome == QLatin1String("exit 0")) {
        run.exit(0);
    } else if (outcome == QLatin1String("private")) {
        // The tool's "Private video" error line becomes the notice "This video is private.", and
        // the non-zero exit ends the run as failed.
        run.print("ERROR: [site] abcdef123: Private video\n");
        run.exit(1);
    } else {
        // Cancelled through the shared downloader rather than the model, as a background run has
        // no panel to cancel from.
        VideoDownloader::shared().cancel();
    }
    QVERIFY(f.settle([&] { return lastPhase == phase; }));
    QCOMPARE(f.notificationTitles(), notifications);
    QCOMPARE(f.environment.platform().workspace->openedURLs.size(), opensFolder ? 1 : 0);
}

void DownloadViewModelTest::theLookupWaitsForTheTypingToStop()
{
    ModelFixture f;
    f.ready();
    // Types the link one character at a time, 100 ms apart. Each keystroke restarts the pause, so
    // no prefix is looked up.
    for (int typed = 1; typed <= pageLink.size(); ++typed) {
        f.model->setUrl(pageLink.left(typed));
        f.environment.clock().advance(100ms);
    }
    // Lookup launches are told apart from downloads by their --skip-download argument.
    QCOMPARE(f.launchesWith(QStringLiteral("--skip-download")), 0);
    // 100 ms after the last keystroke plus 499 gives 599, still short. The next 1 ms reaches 600
    // ms and the single lookup launches.
    f.environment.clock().advance(499ms);
    QCOMPARE(f.launchesWith(QStringLiteral("--skip-download")), 0);
    f.environment.clock().advance(1ms);
    QCOMPARE(f.launchesWith(QStringLiteral("--skip-download")), 1);
    QCOMPARE(f.children.launches().last().arguments.last(), pageLink);
    QVERIFY(f.settle([&] { return f.model->metadata().has_value(); }));
    // The lookup's tab-separated title, duration and uploader are joined with " · ". Once the
    // answer is in, fetchingMetadata is false again.
    QCOMPARE(f.model->metadataLine(), QStringLiteral("Clip · 1:00 · Ann"));
    QVERIFY(!f.model->fetchingMetadata());

    // The same link again is not looked up again; clearing the link clears the title at once.
    f.model->setUrl(pageLink + QStringLiteral(" "));
    f.environment.clock().advance(1s);
    QCOMPARE(f.launchesWith(QStringLiteral("--skip-download")), 1);
    // Clearing the link skips the pause: the metadata and the link it belongs to are cleared at
    // once.
    f.model->setUrl(QString());
    QVERIFY(!f.model->metadata());
    QCOMPARE(f.model->metadataURL(), QString());
}

void DownloadViewModelTest::aLinkTypedWhileSettingUpIsLookedUpWhenReady()
{
    ModelFixture f(false);
    f.publish("#!/bin/sh\nexit 0\n");
    // The checksum list reply, the file's sha256 followed by two spaces and the name, is held back
    // so that the install stays in progress.
    PeerReply held = PeerReply::text(DownloadFixture::sha256("#!/bin/sh\nexit 0\n") + "  yt-dlp\n");
    held.stall = true;
    f.releases.route("GET", DownloadFixture::releasePath + "/SHA2-256SUMS", held);
    f.model->prepareTool();
    // Waits until the checksum request is really pending, so the link is typed while the model is
    // still setting up.
    QVERIFY(f.settle([&] { return f.releases.stalledCount() == 1; }));
    f.model->setUrl(pageLink);
    // Two seconds pass during setup without a lookup. The lookup waits for the tool.
    f.environment.clock().advance(2s);
    QCOMPARE(f.launchesWith(QStringLiteral("--skip-download")), 0);
    f.releases.releaseStalled();
    QVERIFY(f.settle([&] { return f.model->phase() == Phase::ready(); }));
    // After ready, the usual 600 ms pause leads to exactly one lookup of the link typed earlier.
    f.environment.clock().advance(600ms);
    QCOMPARE(f.launchesWith(QStringLiteral("--skip-download")), 1);
}

void DownloadViewModelTest::aStaleLookupIsDropped()
{
    ModelFixture f;
    f.ready();
    f.children.onStart = nullptr;  // lookups stay open until the test answers them
    const QString second = QStringLiteral("https://example.com/second");
    f.model->setUrl(pageLink);
    f.environment.clock().advance(600ms);
    f.model->setUrl(second);
    // Both lookups are launched and both stay open, because nothing answers them automatically.
    f.environment.clock().advance(600ms);
    FakeChildProcess* first = f.child(pageLink);
    FakeChildProcess* latest = f.child(second);
    QVERIFY(first && latest && first != latest);
    // The newer lookup answers first and the older one last. Only the answer for the current link
    // is kept, whatever the order of arrival.
    latest->print("Second\t2:00\tBo\n");
    latest->exit(0);
    first->print("First\t1:00\tAl\n");
    first->exit(0);
    QCOMPARE(f.model->metadata(), (VideoDownloader::Metadata{"Second", "2:00", "Bo"}));
}

void DownloadViewModelTest::setupFailureAndRetry()
{
    ModelFixture f(false);
    // A 404 on the checksum list makes the install fail.
    f.releases.route("GET", DownloadFixture::releasePath + "/SHA2-256SUMS", PeerReply::error(404, "Not Found"));
    f.model->prepareTool();
    QVERIFY(f.settle([&] { return f.model->phase().kind == Phase::Case::setupFailed; }));
    // The setup failure is its own phase, carrying the reason, and it forbids starting.
    QCOMPARE(f.model->phase(), Phase::setupFailed(QStringLiteral("Couldn't download the downloader: Could not download yt-dlp.")));
    QVERIFY(!f.model->canStart());

    f.publish("#!/bin/sh\nexit 0\n");
    // Once a release is published, retrying moves back to settingUp synchronously and then reaches
    // ready. The version title prefixes the tool's name.
    f.model->retrySetup();
    QCOMPARE(f.model->phase(), Phase::settingUp());
    QVERIFY(f.settle([&] { return f.model->phase() == Phase::ready() && f.model->toolVersion(); }));
    QCOMPARE(f.model->toolVersionTitle(), QStringLiteral("yt-dlp 2025.01.01"));
}

// A trailing line break is trimmed. Text that starts with "http" but is not a link is ignored, as
// is an empty clipboard.
void DownloadViewModelTest::showTakesTheLinkFromTheClipboard_data()
{
    QTest::addColumn<std::optional<QString>>("clipboard");
    QTest::addColumn<QString>("url");
    QTest::newRow("a web link") << std::optional<QString>(pageLink) << pageLink;
    QTest::newRow("a link with a line break") << std::optional<QString>(pageLink + "\n") << pageLink;
    QTest::newRow("words") << std::optional<QString>(QStringLiteral("http is a protocol")) << QString();
    QTest::newRow("nothing") << std::optional<QString>() << QString();
}

void DownloadViewModelTest::showTakesTheLinkFromTheClipboard()
{
    QFETCH(std::optional<QString>, clipboard);
    QFETCH(QString, url);
    ModelFixture f;
    // Puts the text on the fake clipboard as a single string item.
    if (clipboard)
        f.environment.platform().pasteboard->takeOver({PasteboardItem{{PasteboardType::string, clipboard->toUtf8()}}}, 3);
    DownloadWindow panel;
    panel.show();
    // The link is taken during show, before the model is ready.
    QCOMPARE(panel.viewModel().url(), url);
    QVERIFY(panel.isVisible());
    QVERIFY(f.settle([&] { return panel.viewModel().phase() == Phase::ready(); }));
    f.environment.clock().advance(600ms);
    // With no link, the condition holds at once and no lookup is expected.
    QVERIFY(f.settle([&] { return panel.viewModel().metadata().has_value() || url.isEmpty(); }));
    QCOMPARE(f.launchesWith(QStringLiteral("--skip-download")), url.isEmpty() ? 0 : 1);
}

// The first Escape cancels the running download, with one terminate request, and keeps the panel
// open. Only the next Escape hides the panel and reports the close once.
void DownloadViewModelTest::escapeCancelsADownloadElseHides()
{
    ModelFixture f;
    f.signIn(5.0);
    DownloadWindow panel;
    int closed = 0;
    panel.onClose = [&] { ++closed; };
    panel.show();
    QVERIFY(f.settle([&] { return panel.viewModel().phase() == Phase::ready(); }));
    panel.viewModel().setUrl(pageLink);
    panel.viewModel().start(false);
    QVERIFY(f.settle([&] { return f.child(pageLink) != nullptr; }));
    panel.escapePressed();
    QVERIFY(f.settle([&] { return panel.viewModel().phase() == Phase::ready(); }));
    QCOMPARE(f.child(pageLink)->terminateRequests, 1);
    QVERIFY(panel.isVisible());
    QCOMPARE(closed, 0);
    panel.escapePressed();
    QVERIFY(!panel.isVisible());
    QCOMPARE(closed, 1);
}

// Download and Cancel go away once pressed: from the keyboard alone, the focus goes on to a control that is
// there, so that the next key acts on what the user sees.
void DownloadViewModelTest::theKeyboardStartsAndCancelsADownload()
{
    ModelFixture f;
    f.signIn(5.0);
    DownloadWindow panel;
    QQuickWindow* window = f.shown(panel, pageLink);
    QVERIFY(window);
    const auto control = [&](const char* name) { return window->findChild<QQuickItem*>(QLatin1String(name)); };
    // Requires the focused item to be visible, enabled and reachable by Tab. Focus left on a
    // hidden button fails this check.
    const auto focusIsOnAShownControl = [&] {
        QQuickItem* item = window->activeFocusItem();
        return item && item->isVisible() && item->isEnabled() && item->activeFocusOnTab();
    };

    // Focused as if by Tab, so that Space presses the Download button.
    control("downloadButton")->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window, Qt::Key_Space);
    QVERIFY(f.settle([&] { return f.child(pageLink) != nullptr; }));
    QVERIFY(!control("downloadButton")->isVisible());
    // Retries until the focus has moved to a shown control. On failure, the message describes the
    // item that holds the focus.
    QTRY_VERIFY2(focusIsOnAShownControl(), qPrintable(describe(window->activeFocusItem())));

    // Tab reaches Cancel, whose Space ends the download and goes with it.
    for (int presses = 0; presses < 20 && window->activeFocusItem() != control("cancelButton"); ++presses)
        QTest::keyClick(window, Qt::Key_Tab);
    QCOMPARE(window->activeFocusItem(), control("cancelButton"));
    QTest::keyClick(window, Qt::Key_Space);
    QVERIFY(f.settle([&] { return panel.viewModel().phase() == Phase::ready(); }));
    QCOMPARE(f.child(pageLink)->terminateRequests, 1);
    QVERIFY(!control("cancelButton")->isVisible());
    QTRY_VERIFY2(focusIsOnAShownControl(), qPrintable(describe(window->activeFocusItem())));
}

void DownloadViewModelTest::theKeyboardPicksTheQuality_data()
{
    // Both keys must pick the outlined segment.
    QTest::addColumn<int>("key");
    QTest::newRow("Space") << int(Qt::Key_Space);
    QTest::newRow("Return") << int(Qt::Key_Return);
}

// The quality choice is one Tab stop after the link, in its focus ring: the arrow keys walk its segments
// (chosen one first, outlined), and Space or Return picks the outlined one; Return there starts nothing.
// A click picks a segment and leaves no ring.
void DownloadViewModelTest::theKeyboardPicksTheQuality()
{
    QFETCH(int, key);
    ModelFixture f;
    // ffmpeg is present, as an MP3 start requires it.
    QVERIFY(f.installSystemProgram(QStringLiteral("ffmpeg")));
    f.signIn(5.0);
    // The stored choice makes p720 the chosen segment, which is where the outline starts.
    f.environment.preferences().setString(DownloadViewModel::qualityKey, QStringLiteral("p720"));
    DownloadWindow panel;
    QQuickWindow* window = f.shown(panel, pageLink);
    QVERIFY(window);
    const auto control = [&](const char* name) { return window->findChild<QQuickItem*>(QLatin1String(name)); };
    QQuickItem* choice = control("qualityChoice");
    QVERIFY(choice);
    // The segments (a repeater's, so found through the item tree) and which one the arrow keys are on: the
    // one outlined.
    QList<QQuickItem*> segments;
    // A std::function rather than a plain lambda, so the walk over the item tree can call itself.
    const std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
        if (item->objectName().startsWith(QLatin1String("segment_")))
            segments << item;
        for (QQuickItem* child : item->childItems())
            collect(child);
    };
    collect(window->contentItem());
    // Six segments in tree order. The click below relies on M4A being at index 4.
    QCOMPARE(segments.size(), 6);
    // Lists every segment whose keyboardMark child is visible, comma-joined. An empty string means
    // none, and a single name means exactly one.
    const auto outlined = [&] {
        QStringList marked;
        for (QQuickItem* segment : segments) {
            for (QQuickItem* part : segment->childItems()) {
                if (part->objectName() == QLatin1String("keyboardMark") && part->isVisible())
                    marked << segment->objectName();
            }
        }
        return marked.join(u',');
    };
    // Nothing is outlined before the choice has keyboard focus.
    QCOMPARE(outlined(), QString());

    control("linkField")->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window, Qt::Key_Tab);
    QCOMPARE(window->activeFocusItem(), choice);
    QVERIFY(shownFocusRing(choice));
    QCOMPARE(outlined(), QStringLiteral("segment_p720"));
    // Walking picks nothing yet, and stops at the ends.
    for (int presses = 0; presses < 4; ++presses)
        QTest::keyClick(window, Qt::Key_Right);
    // Four Rights from p720 reach MP3, the last segment. Seven Lefts from there end on best, so
    // the walk stops at the first segment instead of wrapping.
    QCOMPARE(outlined(), QStringLiteral("segment_audioMP3"));
    // Walking only moves the outline. The quality stays p720 until a key picks a segment.
    QCOMPARE(panel.viewModel().quality(), Quality::p720);
    QTest::keyClick(window, Qt::Key(key));
    // The pick is stored at once as the raw value, the hint follows it, focus stays on the choice,
    // and no download starts.
    QCOMPARE(panel.viewModel().quality(), Quality::audioMP3);
    QCOMPARE(f.environment.preferences().stringValue(DownloadViewModel::qualityKey), QStringLiteral("audioMP3"));
    QCOMPARE(panel.viewModel().qualityHint(), QStringLiteral("Audio only, converted to MP3 at the best bitrate."));
    QCOMPARE(window->activeFocusItem(), choice);
    QCOMPARE(f.launchesWith(pageLink), 0);
    for (int presses = 0; presses < 7; ++presses)
        QTest::keyClick(window, Qt::Key_Left);
    QCOMPARE(outlined(), QStringLiteral("segment_best"));
    QCOMPARE(panel.viewModel().quality(), Quality::audioMP3);

    // On to Browse… and back: the outline starts on the chosen segment again.
    QTest::keyClick(window, Qt::Key_Tab);
    QCOMPARE(window->activeFocusItem(), control("browseButton"));
    QCOMPARE(outlined(), QString());
    QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(window->activeFocusItem(), choice);
    QCOMPARE(outlined(), QStringLiteral("segment_audioMP3"));

    // A click on M4A picks it; the focus and the outline go.
    QQuickItem* m4a = segments.at(4);
    // Clicks the centre of the M4A segment, mapped into scene coordinates for the window.
    QTest::mouseClick(window, Qt::LeftButton, {}, m4a->mapToScene(m4a->boundingRect().center()).toPoint());
    QCOMPARE(panel.viewModel().quality(), Quality::audioM4A);
    // Retried, as the focus may leave the choice only after the click has been handled.
    QTRY_VERIFY(window->activeFocusItem() != choice);
    QCOMPARE(outlined(), QString());
    QVERIFY(!shownFocusRing(choice));
}

// In both rows the first panel is destroyed while its download runs.
void DownloadViewModelTest::aPanelOpenedDuringADownloadShowsIt_data()
{
    QTest::addColumn<bool>("inBackground");
    QTest::newRow("started in the background") << true;
    QTest::newRow("started in a panel that was replaced") << false;
}

void DownloadViewModelTest::aPanelOpenedDuringADownloadShowsIt()
{
    QFETCH(bool, inBackground);
    ModelFixture f;
    f.signIn(5.0);
    auto first = std::make_unique<DownloadWindow>();
    first->show();
    QVERIFY(f.settle([&] { return first->viewModel().phase() == Phase::ready(); }));
    first->viewModel().setUrl(pageLink);
    first->viewModel().start(inBackground);
    QVERIFY(f.settle([&] { return f.child(pageLink) != nullptr; }));
    // A background start hides its panel, while a panel start leaves it shown.
    QCOMPARE(first->isVisible(), !inBackground);
    f.child(pageLink)->print("PROGRESS\t 45.3%\t2.50MiB/s\t00:12\n");
    // The opener lets the first panel go (it hid itself, or the shortcut replaces it) and opens a new one.
    first.reset();
    // Counts the launches so far, so the new panel can be shown to start no install and no lookup.
    const int launches = f.children.launches().size();
    DownloadWindow second;
    int closed = 0;
    second.onClose = [&] { ++closed; };
    second.show();
    QVERIFY(second.isVisible());
    // The new panel picks up the running download's progress and link at once, with no settle in
    // between.
    const Phase shown = second.viewModel().phase();
    QCOMPARE(shown.kind, Phase::Case::downloading);
    QVERIFY(qAbs(shown.fraction.value_or(-1) - 0.453) < 1e-9);
    QCOMPARE(shown.detail, QStringLiteral("45.3% · 2.50MiB/s · 00:12 left"));
    QCOMPARE(second.viewModel().url(), pageLink);
    f.settle([] { return false; }, 100);
    QCOMPARE(f.children.launches().size(), launches);  // nothing set up again, nothing looked up again

    // Escape there cancels that download and leaves the panel open.
    second.escapePressed();
    QCOMPARE(f.child(pageLink)->terminateRequests, 1);
    QVERIFY(f.settle([&] { return second.viewModel().phase() == Phase::ready(); }));
    QVERIFY(second.isVisible());
    QCOMPARE(closed, 0);
    // Once it has ended, the next panel starts afresh.
    DownloadWindow third;
    // Once the download has ended, a new panel gets a model of its own instead of the one shared
    // during the download.
    QVERIFY(&third.viewModel() != &second.viewModel());
}

void DownloadViewModelTest::aPanelOpenedDuringTheInstallWaitsForIt()
{
    ModelFixture f(false);
    const QByteArray release = "#!/bin/sh\nexit 0\n";
    f.publish(release);
    PeerReply held = PeerReply::text(DownloadFixture::sha256(release) + "  yt-dlp\n");
    held.stall = true;
    f.releases.route("GET", DownloadFixture::releasePath + "/SHA2-256SUMS", held);
    auto first = std::make_unique<DownloadWindow>();
    first->show();
    // The first panel has started the install and is waiting on the held checksum list when it is
    // destroyed.
    QVERIFY(f.settle([&] { return f.releases.stalledCount() == 1; }));
    first.reset();
    DownloadWindow second;
    second.show();
    // The second panel joins the install in progress instead of starting another.
    QCOMPARE(second.viewModel().phase(), Phase::settingUp());
    f.releases.releaseStalled();
    // The second panel is ready as soon as the one install is done.
    QVERIFY(f.settle([&] { return second.viewModel().phase() == Phase::ready(); }));
    // One list request and one file request, with only yt-dlp left in the bin directory, hidden
    // files included, show that the install ran once and left nothing behind.
    QCOMPARE(f.listRequests(), 1);
    QCOMPARE(f.fileRequests(), 1);
    QCOMPARE(QDir(f.downloader->binDirectory).entryList(QDir::Files | QDir::Hidden), QStringList{"yt-dlp"});
}

void DownloadViewModelTest::storedChoices_data()
{
    QTest::addColumn<QString>("storedQuality");
    QTest::addColumn<bool>("folderExists");
    QTest::addColumn<QString>("quality");
    QTest::newRow("stored values") << "p480" << true << "p480";
    // An unknown quality falls back to best, and a missing folder falls back to Downloads.
    QTest::newRow("a quality no longer known and a folder gone") << "4k" << false << "best";
}

void DownloadViewModelTest::storedChoices()
{
    QFETCH(QString, storedQuality);
    QFETCH(bool, folderExists);
    QFETCH(QString, quality);
    ModelFixture f;
    const QString chosen = f.environment.root() + QStringLiteral("/Vidéos 東京");
    if (folderExists)
        QDir().mkpath(chosen);
    f.environment.preferences().setString(DownloadViewModel::qualityKey, storedQuality);
    f.environment.preferences().setString(DownloadViewModel::folderKey, chosen);
    // A new model is created after the preferences are written, so it reads them; the fixture's
    // model was created before.
    const auto model = DownloadViewModel::create();
    QCOMPARE(model->qualityRawValue(), quality);
    QCOMPARE(model->destination(), folderExists ? chosen : f.downloads);
    // Nothing is written back at creation.
    QCOMPARE(f.environment.preferences().stringValue(DownloadViewModel::qualityKey), storedQuality);
    model->setQuality(Quality::audioM4A);
    QCOMPARE(f.environment.preferences().stringValue(DownloadViewModel::qualityKey), QStringLiteral("audioM4A"));
}

void DownloadViewModelTest::chosenFolderIsStored()
{
    ModelFixture f;
    FakeFolderChooser& chooser = *f.environment.platform().folderChooser;
    f.model->chooseFolder();
    // The chooser opens at the current destination, with a "Select" button and a message.
    QCOMPARE(chooser.requests.last(), (FolderRequest{"Select", "Choose where downloads are saved", f.downloads, nullptr}));
    // Cancelling leaves the destination as it was. Choosing both sets the destination and stores
    // it.
    chooser.cancel();
    QCOMPARE(f.model->destination(), f.downloads);
    f.model->chooseFolder();
    chooser.choose(QStringLiteral("/media/usb/Vidéos"));
    QCOMPARE(f.model->destination(), QStringLiteral("/media/usb/Vidéos"));
    QCOMPARE(f.environment.preferences().stringValue(DownloadViewModel::folderKey), QStringLiteral("/media/usb/Vidéos"));
}

void DownloadViewModelTest::installFFmpeg()
{
    ModelFixture f;
    // With no package manager, installing opens ffmpeg's download page and runs nothing.
    QVERIFY(!f.model->isFfmpegAvailable());
    f.model->installFFmpeg();
    QCOMPARE(f.environment.platform().workspace->openedURLs, QList<QUrl>{QUrl(VideoDownloader::ffmpegDownloadPage)});
    QVERIFY(!f.model->installingFFmpeg());

    // With Homebrew: "brew install ffmpeg", and ffmpeg's presence afterwards is the only answer.
    QVERIFY(f.installSystemProgram(QStringLiteral("brew")));
    // Nothing answers child processes on their own, so brew keeps running until the test exits it.
    f.children.onStart = nullptr;
    f.model->installFFmpeg();
    QVERIFY(f.model->installingFFmpeg());
    FakeChildProcess* brew = f.child(QStringLiteral("install"));
    QVERIFY(brew);
    QCOMPARE(brew->launch.program, f.system.filePath(QStringLiteral("brew")));
    QCOMPARE(brew->launch.arguments, (QStringList{"install", "ffmpeg"}));
    // ffmpeg is put in place before brew exits. Availability is checked again when brew ends,
    // after which installing is false.
    QVERIFY(f.installSystemProgram(QStringLiteral("ffmpeg")));
    brew->exit(0);
    QVERIFY(!f.model->installingFFmpeg());
    QVERIFY(f.model->isFfmpegAvailable());
}

void DownloadViewModelTest::checkForUpdatesRefreshesTheVersion()
{
    ModelFixture f;
    f.ready();
    f.publish("#!/bin/sh\necho newer\n");
    // New answers for lookups and for the version query, so that the refreshed version can be told
    // from the old one.
    f.answerLookups("Clip\tNA\tNA\n", "2025.02.02\n");
    f.model->checkForUpdates();
    // The version is cleared as soon as the check starts and returns with the new value. The tool
    // file then holds the newly published bytes.
    QVERIFY(!f.model->toolVersion());
    QVERIFY(f.settle([&] { return f.model->toolVersion() == QStringLiteral("2025.02.02"); }));
    QCOMPARE(f.ownTool(), QByteArray("#!/bin/sh\necho newer\n"));
}

void DownloadViewModelTest::thePanelOpensInsideTheWorkArea_data()
{
    // Each row gives a screen, or none, and the 520 × 400 frame expected for the panel.
    QTest::addColumn<std::optional<ScreenInfo>>("screen");
    QTest::addColumn<QRectF>("frame");
    // y up; the work areas leave the desktop's panels out.
    const auto screen = [](QRectF frame, QRectF area, qreal scale) {
        return std::optional(ScreenInfo{QStringLiteral("screen"), frame, area, scale});
    };
    // x = (1440 − 520) / 2 = 460, and y = (900 − 400) / 2 + 80 = 330, measured within the full
    // frame. The top edge, 730, stays below the work area's top at 875.
    QTest::newRow("1440 × 900: centred, 80 points above the middle")
        << screen(QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 875), 1) << QRectF(460, 330, 520, 400);
    QTest::newRow("1366 × 768 with a 30-point panel on top: as meant")
        << screen(QRectF(0, 0, 1366, 768), QRectF(0, 0, 1366, 738), 1) << QRectF(423, 264, 520, 400);
    // Centring gives y = (500 − 400) / 2 + 80 = 130, whose top at 530 passes the work area's top
    // at 20 + 465 = 485. The panel is moved down to y = 485 − 400 = 85. The scale does not enter
    // into the arithmetic.
    QTest::newRow("1600 × 1000 at scale 2 with panels: its top at the work area's")
        << screen(QRectF(0, 0, 800, 500), QRectF(0, 20, 800, 465), 2) << QRectF(140, 85, 520, 400);
    QTest::newRow("1920 × 1080 at scale 2 with panels: its top at the work area's")
        << screen(QRectF(0, 0, 960, 540), QRectF(0, 20, 960, 505), 2) << QRectF(220, 125, 520, 400);
    // The work area is only 349 high, so the panel takes y = 20 and height 349, and x = (683 −
    // 520) / 2 = 81.5.
    QTest::newRow("a work area lower than the panel: all of its height")
        << screen(QRectF(0, 0, 683, 384), QRectF(0, 20, 683, 349), 2) << QRectF(81.5, 20, 520, 349);
    // The offset of the screen's frame is added: x = 1440 + (1920 − 520) / 2 = 2140.
    QTest::newRow("the main screen right of the primary one")
        << screen(QRectF(1440, 0, 1920, 1080), QRectF(1440, 40, 1920, 1040), 1) << QRectF(2140, 420, 520, 400);
    // With no screen, a 1920 × 1080 frame is assumed: x = 700, and y = 340 + 80 = 420.
    QTest::newRow("no screen: 1920 × 1080") << std::optional<ScreenInfo>() << QRectF(700, 420, 520, 400);
}

void DownloadViewModelTest::thePanelOpensInsideTheWorkArea()
{
    QFETCH(std::optional<ScreenInfo>, screen);
    QFETCH(QRectF, frame);
    // frame is a pure function of the screen, so it is tested without showing a window.
    QCOMPARE(DownloadWindow::frame(screen), frame);
}

TEVU_TEST(DownloadViewModelTest)
#include "DownloadViewModelTest.moc"
