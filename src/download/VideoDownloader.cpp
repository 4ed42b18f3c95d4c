#include "VideoDownloader.h"

#include "core/Environment.h"
#include "core/Log.h"
#include "core/Shared.h"
#include "download/FfmpegReport.h"
#include "download/StagingFolder.h"
#include "download/ToolOutputLines.h"
#include "download/ToolRelease.h"
#include "platform/ChildProcess.h"
#include "platform/Platform.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>

namespace tevu {

namespace {

QStringList defaultToolFolders()
{
    const QString home = QDir::homePath();
    return {QStringLiteral("/home/linuxbrew/.linuxbrew/bin"), QStringLiteral("/usr/local/bin"),
            home + QStringLiteral("/.deno/bin"), home + QStringLiteral("/.local/bin"), QStringLiteral("/usr/bin"),
            QStringLiteral("/bin")};
}

QStringList defaultHomebrewPrograms()
{
    return {QStringLiteral("/home/linuxbrew/.linuxbrew/bin/brew"), QDir::homePath() + QStringLiteral("/.linuxbrew/bin/brew")};
}

Error fileSystemError(const QString& why)
{
    return {QStringLiteral("FileSystem"), 0, why};
}

}  // namespace

// One download, over its first run and its retry: whether the user cancelled it, which child runs it, the
// folder that run writes into and the report of the ffmpeg runs it starts.
struct VideoDownloader::Run {
    bool cancelled = false;
    QPointer<ChildProcess> process;
    std::shared_ptr<StagingFolder> staging;
    std::unique_ptr<FfmpegReport> report;
};

VideoDownloader& VideoDownloader::shared()
{
    return sharedInstance<VideoDownloader>();
}

VideoDownloader::VideoDownloader()
    : binDirectory(env().paths->dataDir() + QStringLiteral("/bin")),
      releaseBaseURL(QUrl(env().services.ytDlpReleaseBaseURL)),
      toolFolders(defaultToolFolders()),
      inheritedPath(qEnvironmentVariable("PATH")),
      homebrewPrograms(defaultHomebrewPrograms()),
      release(new ToolRelease(releaseBaseURL, toolFileName, checksumListName, this))
{
}

// tevu is quitting: the runs end with it and leave nothing behind.
VideoDownloader::~VideoDownloader()
{
    stopAndCleanUp();
}

QString VideoDownloader::ownToolPath() const
{
    return binDirectory + u'/' + toolFileName;
}

QString VideoDownloader::toolPath() const
{
    const QString own = ownToolPath();
    if (isExecutableFile(own))
        return own;
    return findProgram(toolFileName, false).value_or(QString());
}

bool VideoDownloader::usesSystemTool() const
{
    return !isExecutableFile(ownToolPath()) && findProgram(toolFileName, false).has_value();
}

bool VideoDownloader::isExecutableFile(const QString& path) const
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

QStringList VideoDownloader::searchFolders() const
{
    // No empty element: it would stand for the working folder, which is the download folder.
    QStringList folders{binDirectory};
    folders << toolFolders << inheritedPath.split(u':', Qt::SkipEmptyParts);
    folders.removeAll(QString());
    return folders;
}

std::optional<QString> VideoDownloader::findProgram(const QString& name, bool includeBinDirectory) const
{
    const QString own = QDir::cleanPath(binDirectory);
    for (const QString& folder : searchFolders()) {
        if (!includeBinDirectory && QDir::cleanPath(folder) == own)
            continue;
        const QString path = QDir(folder).filePath(name);
        if (isExecutableFile(path))
            return path;
    }
    return std::nullopt;
}

std::optional<QString> VideoDownloader::ffmpegPath() const
{
    const std::optional<QString> program = findProgram(QStringLiteral("ffmpeg"), true);
    if (!program)
        return std::nullopt;
    return program->left(program->lastIndexOf(u'/'));
}

std::optional<QString> VideoDownloader::homebrewPath() const
{
    for (const QString& program : homebrewPrograms) {
        if (isExecutableFile(program))
            return program;
    }
    return std::nullopt;
}

QMap<QString, QString> VideoDownloader::ownEnvironment()
{
    QMap<QString, QString> environment;
    const QProcessEnvironment own = QProcessEnvironment::systemEnvironment();
    for (const QString& key : own.keys())
        environment.insert(key, own.value(key));
    return environment;
}

QMap<QString, QString> VideoDownloader::processEnvironment() const
{
    QMap<QString, QString> environment = ownEnvironment();
    environment.insert(QStringLiteral("PATH"), searchFolders().join(u':'));
    return environment;
}

void VideoDownloader::storeCheckDate()
{
    env().preferences->setDate(lastUpdateCheckKey, env().scheduler->wallClock());
}

void VideoDownloader::ensureReady(std::function<void()> completion)
{
    const QDateTime last = env().preferences->dateValue(lastUpdateCheckKey).value_or(QDateTime());
    const QDateTime now = env().scheduler->wallClock();
    const bool due = !last.isValid() || last.msecsTo(now) > updateCheckInterval.count();
    // Only tevu's own copy is updated here: the distribution updates its own.
    if (isExecutableFile(ownToolPath()) && due) {
        installOrUpdate([completion = std::move(completion)](const std::optional<Error>&) { completion(); });
        return;
    }
    completion();
}

void VideoDownloader::installOrUpdate(Completion completion)
{
    if (!isExecutableFile(ownToolPath())) {
        installTool(std::move(completion));
        return;
    }
    installRelease(true, std::move(completion));
}

void VideoDownloader::installTool(Completion completion)
{
    installRelease(false, std::move(completion));
}

void VideoDownloader::installRelease(bool onlyWhenDifferent, Completion completion)
{
    // One install at a time: whoever asks meanwhile (a second panel, the retry of a download) waits for the
    // running one and gets its result, instead of fetching the file a second time.
    installWaiters.push_back(std::move(completion));
    if (installWaiters.size() > 1)
        return;
    const QString own = ownToolPath();
    QPointer<VideoDownloader> self(this);
    release->fetchChecksum([self, own, onlyWhenDifferent](const std::optional<QByteArray>& sha256,
                                                          const std::optional<Error>& error) {
        if (!self)
            return;
        if (!sha256) {
            self->finishInstall(error);
            return;
        }
        // The release's file is the installed one: nothing to fetch.
        if (onlyWhenDifferent && ToolRelease::sha256OfFile(own) == *sha256) {
            self->finishInstall(std::nullopt);
            return;
        }
        log((onlyWhenDifferent ? QStringLiteral("Updating yt-dlp from ") : QStringLiteral("Installing yt-dlp from "))
            + excerpt(self->release->fileURL().toString()));
        self->release->install(own, *sha256, [self](const std::optional<Error>& installError) {
            if (self)
                self->finishInstall(installError);
        });
    });
}

void VideoDownloader::finishInstall(const std::optional<Error>& error)
{
    std::optional<Error> result;
    if (!error) {
        storeCheckDate();
    } else {
        // The old tool, if any, stays where it was.
        log(QStringLiteral("yt-dlp was not installed: ") + excerpt(error->message));
        result = error->is(ToolRelease::domain, ToolRelease::fileSystem) ? fileSystemError(error->message)
                                                                         : Failure::tool(couldNotDownload).error();
    }
    // A completion may ask for the next install: that one starts afresh.
    const std::vector<Completion> waiting = std::move(installWaiters);
    installWaiters.clear();
    for (const Completion& completion : waiting)
        completion(result);
}

void VideoDownloader::fetchVersion(std::function<void(const std::optional<QString>&)> completion)
{
    if (!isInstalled()) {
        completion(std::nullopt);
        return;
    }
    auto last = std::make_shared<std::optional<QString>>();
    runTool({QStringLiteral("--version")}, {}, [last](const QString& line) { *last = line; },
            [last, completion = std::move(completion)](int, bool) { completion(*last); });
}

ChildProcess* VideoDownloader::runTool(const QStringList& arguments, const QString& workingFolder, LineCallback onLine,
                                       ExitCallback onExit)
{
    return startTool(arguments, workingFolder, processEnvironment(), std::move(onLine), std::move(onExit));
}

ChildProcess* VideoDownloader::startTool(const QStringList& arguments, const QString& workingFolder,
                                         const QMap<QString, QString>& environment, LineCallback onLine,
                                         ExitCallback onExit)
{
    const QString program = toolPath();
    children.push_back(env().platform->childProcesses->create());
    ChildProcess* child = children.back().get();
    auto lines = std::make_shared<ToolOutputLines>();
    connect(child, &ChildProcess::output, this, [lines, onLine](const QByteArray& bytes) {
        for (const QString& line : lines->feed(bytes))
            onLine(line);
    });
    connect(child, &ChildProcess::finished, this, [this, child, lines, onLine, onExit](int status, bool killed) {
        const QString rest = lines->finish();
        if (!rest.isEmpty())
            onLine(rest);
        toolRunEnded(child);
        onExit(status, killed);
    });
    connect(child, &ChildProcess::failedToStart, this, [this, child, onLine, onExit](const QString& why) {
        onLine(QStringLiteral("ERROR: ") + why);
        toolRunEnded(child);
        onExit(-1, false);
    });
    runningProcess = child;
    // A tool gone since it was looked for fails to start, and says so.
    child->start(ChildLaunch{program.isEmpty() ? ownToolPath() : program, arguments, environment, workingFolder});
    return child;
}

void VideoDownloader::toolRunEnded(ChildProcess* child)
{
    if (runningProcess == child)
        runningProcess = nullptr;
    for (auto it = children.begin(); it != children.end(); ++it) {
        if (it->get() == child) {
            // Deleted once its signal has returned.
            it->release()->deleteLater();
            children.erase(it);
            break;
        }
    }
}

void VideoDownloader::cancel()
{
    if (const std::shared_ptr<Run> run = currentDownload.lock()) {
        run->cancelled = true;
        if (run->process && run->process->isRunning())
            run->process->terminate();
        return;
    }
    if (runningProcess && runningProcess->isRunning())
        runningProcess->terminate();
}

void VideoDownloader::postActivity(const QVariantMap& userInfo)
{
    env().notificationCenter->post(activityNotification, userInfo);
}

void VideoDownloader::fetchMetadata(const QString& link, MetadataCompletion completion)
{
    if (!isInstalled()) {
        completion(std::nullopt);
        return;
    }
    auto last = std::make_shared<QString>();
    runTool({QStringLiteral("--no-playlist"), QStringLiteral("--skip-download"), QStringLiteral("--no-warnings"),
             QStringLiteral("-O"), QStringLiteral("%(title)s\t%(duration_string)s\t%(uploader)s"), link},
            {}, [last](const QString& line) { *last = line; },
            [last, completion = std::move(completion)](int status, bool killed) {
                if (status != 0 || killed || last->isEmpty()) {
                    completion(std::nullopt);
                    return;
                }
                completion(parseMetadataLine(*last));
            });
}

void VideoDownloader::download(const QString& link, Quality quality, const QString& folder, ProgressCallback progress,
                               DownloadCompletion completion)
{
    if (!isInstalled()) {
        completion(Failure::notInstalled());
        return;
    }
    const std::optional<QString> ffmpeg = ffmpegPath();
    if (quality == Quality::audioMP3 && !ffmpeg) {
        completion(Failure::ffmpegRequired());
        return;
    }
    ProgressCallback reported = [progress = std::move(progress)](const Progress& update) {
        postActivity(update.fraction ? QVariantMap{{QStringLiteral("fraction"), *update.fraction}} : QVariantMap());
        progress(update);
    };
    DownloadCompletion finished = [completion = std::move(completion)](const std::optional<Failure>& failure) {
        postActivity({{QStringLiteral("success"), !failure.has_value()}});
        completion(failure);
    };
    auto run = std::make_shared<Run>();
    currentDownload = run;
    startRun(run, link, quality, folder, ffmpeg, true, std::move(reported), std::move(finished));
}

void VideoDownloader::runDownload(const QString& link, Quality quality, const QString& folder,
                                  const std::optional<QString>& ffmpegFolder, bool retryAllowed,
                                  ProgressCallback progress, DownloadCompletion completion)
{
    auto run = std::make_shared<Run>();
    currentDownload = run;
    startRun(run, link, quality, folder, ffmpegFolder, retryAllowed, std::move(progress), std::move(completion));
}

void VideoDownloader::startRun(const std::shared_ptr<Run>& run, const QString& link, Quality quality,
                               const QString& folder, const std::optional<QString>& ffmpegFolder, bool retryAllowed,
                               ProgressCallback progress, DownloadCompletion completion)
{
    QString why;
    std::unique_ptr<StagingFolder> made = StagingFolder::create(folder, &why);
    if (!made) {
        completion(Failure::tool(cannotSave.arg(folder, why)));
        return;
    }
    run->staging = std::move(made);
    std::erase_if(stagings, [](const std::weak_ptr<StagingFolder>& weak) { return weak.expired(); });
    stagings.push_back(run->staging);
    QMap<QString, QString> environment = processEnvironment();
    run->report = FfmpegReport::open();
    if (run->report)
        environment.insert(FfmpegReport::environmentKey, run->report->environmentValue());
    auto errorLines = std::make_shared<QStringList>();
    QPointer<VideoDownloader> self(this);
    // The tool writes into the run's own folder: its relative output template puts the file there.
    run->process = startTool(
        downloadArguments(link, quality, ffmpegFolder), run->staging->path(), environment,
        [errorLines, progress](const QString& line) {
            if (line.startsWith(QLatin1String("ERROR")))
                errorLines->append(line);
            if (const std::optional<Progress> update = parseOutputLine(line))
                progress(*update);
        },
        [self, run, errorLines, link, quality, folder, ffmpegFolder, retryAllowed, progress,
         completion](int status, bool killed) {
            if (!self)
                return;
            // A child that handles SIGTERM itself ends with a status: the user's cancel still decides.
            if (killed || (run->cancelled && status != 0)) {
                self->dropStaging(*run);
                completion(Failure::cancelled());
                return;
            }
            if (status == 0) {
                // ffmpeg ends with 0 when its last writes (the file's end) failed, and yt-dlp then takes it
                // for done: what it left is cut short, so the file goes. ffmpeg's report says so; a disk
                // without room at the end says so where its report could not be read.
                if (run->report)
                    run->report->drain();
                if (const std::optional<QString> cut = run->report ? run->report->writeFailure() : std::nullopt) {
                    self->dropStaging(*run);
                    completion(Failure::tool(cannotSave.arg(folder, *cut)));
                    return;
                }
                if (const std::optional<QString> noRoom = run->staging->lackOfRoom()) {
                    self->dropStaging(*run);
                    completion(Failure::tool(cannotSave.arg(folder, *noRoom)));
                    return;
                }
                const StagingFolder::Published published = run->staging->publish();
                self->dropStaging(*run);
                if (published.failure)
                    completion(Failure::tool(cannotSave.arg(folder, *published.failure)));
                else
                    completion(std::nullopt);
                return;
            }
            const QString line = errorLines->isEmpty() ? downloadFailed : errorLines->last();
            if (retryAllowed && shouldUpdateAndRetry(line)) {
                self->dropStaging(*run);
                progress(Progress{std::nullopt, retryingStatus});
                self->installOrUpdate([self, run, link, quality, folder, ffmpegFolder, progress,
                                       completion](const std::optional<Error>&) {
                    if (!self)
                        return;
                    // Cancelled while the tool was being updated: the second run never starts.
                    if (run->cancelled) {
                        completion(Failure::cancelled());
                        return;
                    }
                    self->startRun(run, link, quality, folder, ffmpegFolder, false, progress, completion);
                });
                return;
            }
            // Asked while the run's files still take the space they took.
            const std::optional<QString> noRoom = run->staging ? run->staging->lackOfRoom() : std::nullopt;
            self->dropStaging(*run);
            completion(Failure::tool(failureMessage(line, noRoom)));
        });
}

void VideoDownloader::dropStaging(Run& run)
{
    const std::shared_ptr<StagingFolder> staging = std::move(run.staging);
    if (!staging || staging->discard())
        return;
    // The tool has ended, but a program it started (ffmpeg) was still writing: once the process group has
    // surely ended (it is killed after the grace), once more.
    env().scheduler->after(ChildProcess::terminateGrace + Duration(1000), this, [staging] { staging->discard(); });
}

void VideoDownloader::stopAndCleanUp()
{
    // Each child ends with its whole process group (ffmpeg too) before the folders go, so that nothing writes
    // there any more. A quit has given them their grace already: asked to end, each is killed as it goes.
    // Their exit callbacks do not run: nobody is left to hear them.
    std::vector<std::unique_ptr<ChildProcess>> ending = std::move(children);
    children.clear();
    runningProcess = nullptr;
    for (const std::unique_ptr<ChildProcess>& child : ending) {
        QObject::disconnect(child.get(), nullptr, this, nullptr);
        child->terminate();
    }
    ending.clear();
    for (const std::weak_ptr<StagingFolder>& weak : stagings) {
        if (const std::shared_ptr<StagingFolder> staging = weak.lock())
            staging->discard();
    }
    stagings.clear();
}

}  // namespace tevu
