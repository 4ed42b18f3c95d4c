/*
 * Implements the download panel's model. The constructor restores quality and folder from
 * preferences. prepareTool brings the downloader to ready, and urlDidChange debounces metadata
 * lookups through the environment's scheduler. start runs its checks, charges credits and hands
 * over to runDownload, whose callbacks feed setPhase and finishDownload. Every state change ends
 * in notify, which emits changed so the views re-read the properties. Callbacks that only report
 * hold the model weakly and drop late answers; the credit and download callbacks hold it strongly,
 * and lastDownloading lets forPanel give a running download to a new panel.
 */
#include "DownloadViewModel.h"

#include "core/Environment.h"
#include "core/Log.h"
#include "platform/ChildProcess.h"
#include "platform/FolderChooser.h"
#include "platform/Notifications.h"
#include "platform/Platform.h"
#include "platform/Workspace.h"
#include "services/AuthService.h"
#include "services/CreditsService.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

namespace tevu {

namespace {

// Joins the non-empty title, duration and uploader in metadataLine.
const QString separator = QStringLiteral(" · ");

// The model whose download started last; it counts while its phase is downloading.
std::weak_ptr<DownloadViewModel>& lastDownloading()
{
    // One pointer shared by every model. It is weak, so it never keeps a model alive, and it is
    // not cleared when a download ends, which is why forPanel also checks the phase.
    static std::weak_ptr<DownloadViewModel> model;
    return model;
}

}  // namespace

std::shared_ptr<DownloadViewModel> DownloadViewModel::create()
{
    // Released from inside its own callbacks at times: deleted once they have returned.
    return std::shared_ptr<DownloadViewModel>(new DownloadViewModel(), [](DownloadViewModel* model) {
        // Deletion therefore waits until control returns to the Qt event loop, after the model's
        // own code has left the stack.
        model->deleteLater();
    });
}

// downloader is a reference to the shared VideoDownloader; homeFolder is read once here and used
// by displayedDestination.
DownloadViewModel::DownloadViewModel() : downloader(VideoDownloader::shared()), homeFolder(QDir::homePath())
{
    Preferences& preferences = *env().preferences;
    // A missing or unknown stored value makes quality() return nullopt, so the model falls back to
    // best.
    chosenQuality = VideoDownloader::quality(preferences.stringValue(qualityKey).value_or(QString())).value_or(Quality::best);
    const std::optional<QString> stored = preferences.stringValue(folderKey);
    // Folder order: the stored path if it is non-empty and still exists, else the platform's
    // downloads directory if it is a directory, else home. A stored folder on an unplugged drive
    // fails exists() and falls through.
    if (stored && !stored->isEmpty() && QFileInfo::exists(*stored))
        folder = *stored;
    else if (const QString downloads = env().paths->downloadsDir(); !downloads.isEmpty() && QFileInfo(downloads).isDir())
        folder = downloads;
    else
        folder = homeFolder;
    // Probed once here; refreshFfmpeg probes again when the panel is shown and after a Homebrew
    // install ends.
    ffmpegAvailable = downloader.ffmpegPath().has_value();
}

std::shared_ptr<DownloadViewModel> DownloadViewModel::forPanel()
{
    // A model that is still alive but done, failed or back to ready after a cancel is not reused,
    // so the new panel starts with fresh state.
    if (std::shared_ptr<DownloadViewModel> running = lastDownloading().lock();
        running && running->phase().kind == Phase::Case::downloading)
        return running;
    return create();
}

// The lookup timer goes with the model (it is scheduled with the model as its context).
DownloadViewModel::~DownloadViewModel() = default;

QString DownloadViewModel::qualityLabel(Quality quality)
{
    switch (quality) {
    case Quality::best:
        return QStringLiteral("Best");
    case Quality::p1080:
        return QStringLiteral("1080p");
    case Quality::p720:
        return QStringLiteral("720p");
    case Quality::p480:
        return QStringLiteral("480p");
    case Quality::audioM4A:
        return QStringLiteral("M4A");
    case Quality::audioMP3:
        return QStringLiteral("MP3");
    }
    // Reached only for a value outside the enum's cases.
    return {};
}

// --- published state ---

void DownloadViewModel::setUrl(const QString& value)
{
    // Returning early on an equal value also keeps a pending lookup's 600 ms wait from restarting.
    if (value == link)
        return;
    link = value;
    notify();
    // notify comes first so the view shows the new text before urlDidChange touches the lookup
    // state.
    urlDidChange();
}

void DownloadViewModel::setQuality(Quality value)
{
    // Unlike setUrl, there is no equality check: every call writes the preference and redraws.
    chosenQuality = value;
    env().preferences->setString(qualityKey, VideoDownloader::rawValue(value));
    notify();
}

void DownloadViewModel::setQualityRawValue(const QString& raw)
{
    // A raw value the downloader does not know is ignored and the quality stays as it was.
    if (const std::optional<Quality> value = VideoDownloader::quality(raw))
        setQuality(*value);
}

void DownloadViewModel::setDestination(const QString& value)
{
    folder = value;
    // The path is saved without checking it; the constructor checks that it exists on the next
    // load.
    env().preferences->setString(folderKey, value);
    notify();
}

void DownloadViewModel::setPhase(const Phase& value)
{
    currentPhase = value;
    notify();
}

void DownloadViewModel::clearMetadata()
{
    lookedUp.reset();
    notify();
}

void DownloadViewModel::refreshFfmpeg()
{
    ffmpegAvailable = downloader.ffmpegPath().has_value();
    notify();
}

// --- operations ---

bool DownloadViewModel::isWebLink(const QString& text)
{
    const QString trimmed = text.trimmed();
    return trimmed.startsWith(QLatin1String("http://")) || trimmed.startsWith(QLatin1String("https://"));
}

bool DownloadViewModel::isValidLink() const
{
    return isWebLink(link);
}

bool DownloadViewModel::canStart() const
{
    const Phase::Case kind = currentPhase.kind;
    // settingUp, setupFailed and downloading all block a start, whatever the link.
    return (kind == Phase::Case::ready || kind == Phase::Case::done || kind == Phase::Case::failed) && isValidLink();
}

QString DownloadViewModel::candidateLink(const std::optional<QString>& pasteboardText)
{
    const QString text = pasteboardText.value_or(QString()).trimmed();
    if (!text.startsWith(QLatin1String("http")))
        return {};
    for (const QChar c : text) {
        if (c.isSpace())
            return {};
    }
    return text;
}

void DownloadViewModel::prepareTool()
{
    const std::weak_ptr<DownloadViewModel> weak = weak_from_this();
    // An installed tool only needs ensureReady. Otherwise it is installed, and an install error
    // becomes setupFailed with the error's text after the prefix.
    if (downloader.isInstalled()) {
        downloader.ensureReady([weak] {
            if (const auto self = weak.lock())
                self->toolDidBecomeReady();
        });
        return;
    }
    downloader.installTool([weak](const std::optional<Error>& error) {
        const auto self = weak.lock();
        if (!self)
            return;
        if (error)
            self->setPhase(Phase::setupFailed(settingUpFailurePrefix + error->description()));
        else
            self->toolDidBecomeReady();
    });
}

void DownloadViewModel::toolDidBecomeReady()
{
    // ready must be set before urlDidChange, whose settingUp guard would otherwise skip the lookup
    // of a link pasted during setup.
    setPhase(Phase::ready());
    refreshVersion();
    urlDidChange();
}

void DownloadViewModel::retrySetup()
{
    setPhase(Phase::settingUp());
    prepareTool();
}

void DownloadViewModel::refreshVersion()
{
    const std::weak_ptr<DownloadViewModel> weak = weak_from_this();
    downloader.fetchVersion([weak](const std::optional<QString>& result) {
        const auto self = weak.lock();
        if (!self)
            return;
        // A nullopt result leaves version empty, so hasToolVersion turns false and the title is
        // empty.
        self->version = result;
        self->versionIsSystem = self->downloader.usesSystemTool();
        self->versionPath = self->downloader.toolPath();
        self->notify();
    });
}

void DownloadViewModel::checkForUpdates()
{
    // The version is cleared first so the title disappears while the update runs. Any install
    // error is ignored, and the version is fetched again either way.
    version.reset();
    notify();
    const std::weak_ptr<DownloadViewModel> weak = weak_from_this();
    downloader.installOrUpdate([weak](const std::optional<Error>&) {
        if (const auto self = weak.lock())
            self->refreshVersion();
    });
}

void DownloadViewModel::urlDidChange()
{
    // Each edit cancels the pending lookup, so only a link left unchanged for metadataDelay (600
    // ms) is looked up. Typing "h", "ht", "htt" restarts the wait each time.
    metadataTimer.cancel();
    const QString trimmed = link.trimmed();
    // A lookup is scheduled only for a valid link that differs from the last one looked up, and
    // not during setup. Passing the model as context ties the timer to the model's lifetime.
    if (isValidLink() && trimmed != lookupLink && currentPhase.kind != Phase::Case::settingUp) {
        metadataTimer = env().scheduler->after(metadataDelay, this, [this, trimmed] { lookUpMetadata(trimmed); });
        return;
    }
    // A valid link equal to lookupLink, or one typed during setup, keeps whatever result is shown
    // now.
    if (!isValidLink()) {
        lookedUp.reset();
        lookupLink.clear();
        // The running lookup's answer will be dropped: its spinner goes now.
        isFetchingMetadata = false;
        notify();
    }
}

void DownloadViewModel::lookUpMetadata(const QString& target)
{
    // Set before the request so the callback can tell whether its answer is still the latest, and
    // so urlDidChange skips this link from now on.
    lookupLink = target;
    isFetchingMetadata = true;
    notify();
    const std::weak_ptr<DownloadViewModel> weak = weak_from_this();
    downloader.fetchMetadata(target, [weak, target](const std::optional<Metadata>& result) {
        const auto self = weak.lock();
        // A stale answer is dropped without touching isFetchingMetadata. That can happen after the
        // link was cleared or changed, or after a newer lookup took over. A nullopt result clears
        // the shown line.
        if (!self || self->lookupLink != target)
            return;
        self->isFetchingMetadata = false;
        self->lookedUp = result;
        self->notify();
    });
}

void DownloadViewModel::start(bool inBackground)
{
    const QString target = link.trimmed();
    // Checks run in order: link, credits, sign-in, then ffmpeg for MP3. The first one that fails
    // sets failed with its message, and nothing is charged.
    if (!isWebLink(target)) {
        setPhase(Phase::failed(invalidLinkMessage));
        return;
    }
    // Only a balance above zero is required, not downloadCost: 0.005 credits passes this check.
    if (!(CreditsService::shared().credits() > 0)) {
        setPhase(Phase::failed(noCreditsMessage));
        return;
    }
    const std::optional<AppUser> user = AuthService::shared().currentUser;
    if (!user) {
        setPhase(Phase::failed(signInMessage));
        return;
    }
    if (chosenQuality == Quality::audioMP3 && !ffmpegAvailable) {
        setPhase(Phase::failed(VideoDownloader::Failure::ffmpegRequired().description()));
        return;
    }
    // The phase becomes downloading before the charge, so canStart turns false and forPanel
    // already treats this model as running.
    setPhase(Phase::downloading(std::nullopt, startingDetail));
    lastDownloading() = weak_from_this();
    // Quality and folder are copied now, so changes made while the charge is pending do not affect
    // this download.
    const Quality kept = chosenQuality;
    const QString keptFolder = folder;
    // The charge comes first and is not given back when the download fails or is cancelled.
    const std::shared_ptr<DownloadViewModel> self = shared_from_this();
    CreditsService::shared().deductCredits(
        user->uid, downloadCost,
        [self, target, kept, keptFolder, inBackground](bool success, const std::optional<Error>& error) {
            if (!success) {
                self->setPhase(Phase::failed(creditFailurePrefix
                                             + (error ? error->description() : QStringLiteral("unknown error"))));
                return;
            }
            // In the background the panel is asked to close right away; self keeps the model alive
            // for the download.
            if (inBackground) {
                self->postLocalNotification(QStringLiteral("Download started"),
                                            QStringLiteral("Downloading in the background — you'll be told when it's done."));
                if (self->onRequestClose)
                    self->onRequestClose();
            }
            self->runDownload(target, kept, keptFolder, inBackground);
        });
}

void DownloadViewModel::runDownload(const QString& target, Quality kept, const QString& keptFolder, bool inBackground)
{
    // Both callbacks hold the model: a download whose panel is gone still reports and opens its folder.
    const std::shared_ptr<DownloadViewModel> self = shared_from_this();
    downloader.download(
        target, kept, keptFolder,
        [self](const VideoDownloader::Progress& progress) {
            // Every progress report replaces the phase and redraws, keeping downloading with the
            // latest fraction and status.
            self->setPhase(Phase::downloading(progress.fraction, progress.status));
        },
        [self, keptFolder, inBackground](const std::optional<VideoDownloader::Failure>& failure) {
            self->finishDownload(failure, inBackground, keptFolder);
        });
}

void DownloadViewModel::finishDownload(const std::optional<VideoDownloader::Failure>& result, bool inBackground,
                                       const QString& savedTo)
{
    // A cancel returns to ready silently, with no message and no notification even in the
    // background.
    if (result && result->kind == VideoDownloader::Failure::Kind::cancelled) {
        setPhase(Phase::ready());
        return;
    }
    if (result) {
        const QString message = result->description();
        setPhase(Phase::failed(message));
        if (inBackground)
            postLocalNotification(QStringLiteral("Download failed"), message);
        return;
    }
    setPhase(Phase::done());
    // A missing workspace or a failed open is only logged; the phase stays done.
    if (Workspace* workspace = env().platform->workspace.get(); !workspace || !workspace->openURL(QUrl::fromLocalFile(savedTo)))
        log(QStringLiteral("⚠️ No file manager opened the download folder: ") + savedTo);
    if (inBackground) {
        // Only the folder's last component is named: "/home/u/Videos/" cleans to "/home/u/Videos",
        // which gives "Saved to Videos.".
        postLocalNotification(QStringLiteral("Download complete"),
                              QStringLiteral("Saved to ") + QFileInfo(QDir::cleanPath(savedTo)).fileName() + u'.');
    }
}

void DownloadViewModel::cancel()
{
    // The outcome comes back through finishDownload as a cancelled failure.
    downloader.cancel();
}

void DownloadViewModel::chooseFolder()
{
    FolderChooser* chooser = env().platform->folderChooser.get();
    // Without a chooser nothing happens. A dismissed dialog (nullopt) keeps the current folder.
    if (!chooser)
        return;
    const std::weak_ptr<DownloadViewModel> weak = weak_from_this();
    chooser->chooseFolder({QStringLiteral("Select"), QStringLiteral("Choose where downloads are saved"), folder, panelWindow},
                          [weak](const std::optional<QString>& chosen) {
                              const auto self = weak.lock();
                              if (self && chosen)
                                  self->setDestination(*chosen);
                          });
}

void DownloadViewModel::installFFmpeg()
{
    // Guards against a second install while one is running.
    if (isInstallingFFmpeg)
        return;
    const std::optional<QString> brew = downloader.homebrewPath();
    // Without Homebrew only the download page opens; isInstallingFFmpeg is never set.
    if (!brew) {
        env().platform->workspace->openURL(QUrl(VideoDownloader::ffmpegDownloadPage));
        return;
    }
    isInstallingFFmpeg = true;
    notify();
    brewRun = env().platform->childProcesses->create();
    // Runs from inside a signal of brewRun, so the process is released and deleted later rather
    // than destroyed during its own emission. The null check lets a second signal after the first
    // one pass harmlessly.
    const auto ended = [this] {
        isInstallingFFmpeg = false;
        if (brewRun)
            brewRun.release()->deleteLater();
        refreshFfmpeg();
    };
    connect(brewRun.get(), &ChildProcess::finished, this, ended);
    connect(brewRun.get(), &ChildProcess::failedToStart, this, ended);
    brewRun->start(ChildLaunch{*brew, {QStringLiteral("install"), QStringLiteral("ffmpeg")},
                               VideoDownloader::ownEnvironment(), {}});
}

void DownloadViewModel::postLocalNotification(const QString& title, const QString& body)
{
    Notifications* center = env().platform->notifications.get();
    if (!center)
        return;
    NotificationRequest request;
    // A fresh UUID gives every request its own identifier.
    request.identifier = QUuid::createUuid().toString(QUuid::WithoutBraces);
    request.title = title;
    request.body = body;
    center->add(request);
}

// --- what the view shows ---

QString DownloadViewModel::phaseName(Phase::Case kind)
{
    // These strings are the values of the published phase property.
    switch (kind) {
    case Phase::Case::settingUp:
        return QStringLiteral("settingUp");
    case Phase::Case::setupFailed:
        return QStringLiteral("setupFailed");
    case Phase::Case::ready:
        return QStringLiteral("ready");
    case Phase::Case::downloading:
        return QStringLiteral("downloading");
    case Phase::Case::done:
        return QStringLiteral("done");
    case Phase::Case::failed:
        return QStringLiteral("failed");
    }
    return {};
}

QString DownloadViewModel::metadataLine(const Metadata& metadata)
{
    QStringList parts;
    // Empty parts are skipped, so no separator is doubled: title "Clip", duration "" and uploader
    // "Studio" give "Clip · Studio".
    for (const QString& part : {metadata.title, metadata.duration, metadata.uploader}) {
        if (!part.isEmpty())
            parts << part;
    }
    return parts.join(separator);
}

QString DownloadViewModel::metadataLine() const
{
    return lookedUp ? metadataLine(*lookedUp) : QString();
}

QString DownloadViewModel::toolVersionTitle() const
{
    if (!version)
        return {};
    // For example, version "1.2" from the system tool gives "yt-dlp 1.2 (system)".
    return QStringLiteral("yt-dlp ") + *version + (versionIsSystem ? QStringLiteral(" (system)") : QString());
}

QString DownloadViewModel::toolVersionHelp() const
{
    if (versionIsSystem)
        return QStringLiteral("Runs the system's yt-dlp (%1). Check for updates to install tevu's own copy.").arg(versionPath);
    return QStringLiteral("Check for updates");
}

QString DownloadViewModel::installFFmpegHelp() const
{
    // Homebrew wins; otherwise the platform's install command is shown, and failing that the
    // download page is mentioned.
    if (downloader.homebrewPath())
        return QStringLiteral("Needed for 1080p+ merging and MP3. Uses Homebrew.");
    const QString command = VideoDownloader::ffmpegInstallCommand();
    if (command.isEmpty())
        return QStringLiteral("Needed for 1080p+ merging and MP3. Opens ffmpeg's download page.");
    return QStringLiteral("Needed for 1080p+ merging and MP3. Install it with: %1").arg(command);
}

QString DownloadViewModel::qualityHint(Quality quality, bool ffmpeg)
{
    switch (quality) {
    case Quality::best:
        return ffmpeg ? QStringLiteral("Highest resolution available, merged into an MP4 (H.264 preferred).")
                      : QStringLiteral("Best single-file MP4 — install ffmpeg for 1080p and above.");
    case Quality::p1080:
    case Quality::p720:
    case Quality::p480:
        // The three capped qualities share one text that names their label, e.g. "MP4 capped at
        // 720p, …".
        return QStringLiteral("MP4 capped at ") + qualityLabel(quality) + QStringLiteral(", H.264 preferred so it plays everywhere.");
    case Quality::audioM4A:
        return QStringLiteral("Audio only, original quality, no conversion.");
    case Quality::audioMP3:
        return ffmpeg ? QStringLiteral("Audio only, converted to MP3 at the best bitrate.")
                      : QStringLiteral("Needs ffmpeg — install it below.");
    }
    return {};
}

QString DownloadViewModel::displayedPath(const QString& path, const QString& home)
{
    // Only the home folder itself, or a folder inside it, starts with "~": a path that merely contains the
    // home folder's text (/home/ann in /home/anna or /mnt/home/ann) is shown as it is.
    if (home.isEmpty() || home == QLatin1String("/"))
        return path;
    if (path == home)
        return QStringLiteral("~");
    // With home "/home/u", "/home/u/Videos".mid(7) is "/Videos", which gives "~/Videos".
    if (path.startsWith(home + u'/'))
        return u'~' + path.mid(home.size());
    return path;
}

QString DownloadViewModel::doneMessage() const
{
    // From the current folder: "/home/u/Downloads" gives "Done — saved to Downloads.".
    return QStringLiteral("Done — saved to ") + QFileInfo(QDir::cleanPath(folder)).fileName() + u'.';
}

}  // namespace tevu
