#pragma once

#include "core/Error.h"
#include "core/Scheduler.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tevu {

class ChildProcess;
class StagingFolder;
class ToolRelease;

// The owner of the download program yt-dlp. It keeps tevu's own copy of the program's release file in
// $XDG_DATA_HOME/tevu/bin, installs it when missing and updates it at most once a day (both only after the
// file's SHA-256 matched the release's published checksum list, one install at a time), falls back to the
// distribution's yt-dlp when there is no own copy, finds ffmpeg, and runs the program as a child process
// whose merged output it hands over line by line: the metadata lookup and the download itself, with its
// progress, its one retry after an update and its readable errors. A download writes into a folder of its
// own inside the destination (StagingFolder): only a finished one's files reach the destination, and a
// cancelled or failed one leaves nothing. The download panel's view model is its only caller.
//
// Everything runs on the main thread: the children are watched by the event loop, so nothing blocks.
class VideoDownloader : public QObject {
    Q_OBJECT

public:
    // The download qualities, in the order the panel offers them.
    enum class Quality { best, p1080, p720, p480, audioM4A, audioMP3 };
    static const QList<Quality> allQualities;
    static QString rawValue(Quality quality);
    static std::optional<Quality> quality(const QString& rawValue);

    // A looked-up video: duration and uploader are empty when the program does not know them.
    struct Metadata {
        QString title;
        QString duration;
        QString uploader;
        bool operator==(const Metadata& other) const = default;
    };

    // Why a download did not happen; description() is the text the panel shows.
    struct Failure {
        enum class Kind { tool, notInstalled, cancelled, ffmpegRequired };
        Kind kind = Kind::tool;
        QString message;  // tool: the message itself

        static Failure tool(const QString& message) { return {Kind::tool, message}; }
        static Failure notInstalled() { return {Kind::notInstalled, {}}; }
        static Failure cancelled() { return {Kind::cancelled, {}}; }
        static Failure ffmpegRequired() { return {Kind::ffmpegRequired, {}}; }
        QString description() const;
        Error error() const;
        bool operator==(const Failure& other) const = default;
    };

    // A stage of a download: the fraction done (none while it cannot be measured) and a short status.
    struct Progress {
        std::optional<double> fraction;
        QString status;
        bool operator==(const Progress& other) const = default;
    };

    using Completion = std::function<void(const std::optional<Error>& error)>;
    using LineCallback = std::function<void(const QString& line)>;
    using ExitCallback = std::function<void(int status, bool killed)>;
    using ProgressCallback = std::function<void(const Progress& progress)>;
    // Success (no failure) or why not.
    using DownloadCompletion = std::function<void(const std::optional<Failure>& failure)>;
    using MetadataCompletion = std::function<void(const std::optional<Metadata>& metadata)>;

    static VideoDownloader& shared();
    VideoDownloader();
    ~VideoDownloader() override;

    // --- fields ---
    const QString binDirectory;        // $XDG_DATA_HOME/tevu/bin
    const QString toolFileName = QStringLiteral("yt-dlp");
    // The release's folder (the services file's ytDlpReleaseBaseURL): the file and its checksum list.
    const QUrl releaseBaseURL;
    const QString checksumListName = QStringLiteral("SHA2-256SUMS");
    static inline const QString lastUpdateCheckKey = QStringLiteral("videoDownloader_lastUpdateCheck");
    static constexpr Duration updateCheckInterval{86400 * 1000};
    // Where programs are looked for after binDirectory, in this order, then the folders of inheritedPath.
    QStringList toolFolders;
    QString inheritedPath;
    // Where Homebrew may live (Homebrew on Linux), in the order tried.
    QStringList homebrewPrograms;
    // The tool run most recently started; none when it has ended.
    QPointer<ChildProcess> runningProcess;

    static inline const QString activityNotification = QStringLiteral("tevu.videoDownloader.activity");
    static inline const QString ffmpegDownloadPage = QStringLiteral("https://ffmpeg.org/download.html#build-linux");

    // --- the tool ---
    QString ownToolPath() const;
    // The program that runs: the own copy, else the first yt-dlp on the search path; empty when neither.
    QString toolPath() const;
    bool isInstalled() const { return !toolPath().isEmpty(); }
    // True when no own copy exists and the distribution's yt-dlp runs instead.
    bool usesSystemTool() const;

    // Updates the own copy when an update is due, then calls the completion (at once when nothing is due).
    void ensureReady(std::function<void()> completion);
    // Installs the own copy when it is missing, otherwise installs the release's file when it differs.
    void installOrUpdate(Completion completion);
    // Downloads the release's file, checks it against the published checksum and installs it.
    void installTool(Completion completion);
    // The tool's version line (its last line of output), none when no tool is there.
    void fetchVersion(std::function<void(const std::optional<QString>& version)> completion);
    // The folder that holds the first executable ffmpeg, or none.
    std::optional<QString> ffmpegPath() const;
    // The first executable Homebrew program (Homebrew on Linux), or none.
    std::optional<QString> homebrewPath() const;
    // How to install ffmpeg with this system's package manager ("sudo apt install ffmpeg"), empty when unknown.
    static QString ffmpegInstallCommand();
    // The environment of a child: tevu's own, with a PATH that reaches the usual tool folders.
    QMap<QString, QString> processEnvironment() const;
    // tevu's own environment, as it is.
    static QMap<QString, QString> ownEnvironment();
    // The search path of the children, as a list of folders.
    QStringList searchFolders() const;

    // Runs the tool with the arguments (in workingFolder when one is given). Lines arrive as the tool prints
    // them; the exit callback runs once at the end. A tool that cannot be started gives the line
    // "ERROR: <why>" and the status -1. Returns the child.
    ChildProcess* runTool(const QStringList& arguments, const QString& workingFolder, LineCallback onLine,
                          ExitCallback onExit);
    // Ends the running download (or, when none runs, the run started last); nothing when no run is there.
    // The download then completes as cancelled, once its folder of partial files is gone.
    void cancel();
    // Ends every run of the tool now (a download, a lookup) with the programs it started, and removes what the
    // running downloads wrote. Blocks until the children have ended (at most a second: a child asked to end
    // is killed when it goes, and a quit gives them their grace before); their callbacks never run. For
    // quitting: the destructor does the same.
    void stopAndCleanUp();

    // --- the runs ---
    void fetchMetadata(const QString& link, MetadataCompletion completion);
    void download(const QString& link, Quality quality, const QString& folder, ProgressCallback progress,
                  DownloadCompletion completion);
    static QStringList formatArguments(bool ffmpegPresent, Quality quality);
    static QStringList downloadArguments(const QString& link, Quality quality, const std::optional<QString>& ffmpegFolder);
    void runDownload(const QString& link, Quality quality, const QString& folder,
                     const std::optional<QString>& ffmpegFolder, bool retryAllowed, ProgressCallback progress,
                     DownloadCompletion completion);
    static std::optional<Progress> parseOutputLine(const QString& line);
    static bool shouldUpdateAndRetry(const QString& errorLine);
    static QString friendlyError(const QString& errorLine);
    // The message of a run that failed with the error line, knowing why its folder takes no more data (none
    // when it does): a conversion that failed there says so, since the tool passes on only ffmpeg's last
    // words ("Conversion failed!"), which never give the cause.
    static QString failureMessage(const QString& errorLine, const std::optional<QString>& noRoom);
    // The lookup's one line "title<TAB>duration<TAB>uploader"; none when it is not that.
    static std::optional<Metadata> parseMetadataLine(const QString& line);
    static void postActivity(const QVariantMap& userInfo);

    // Texts of the runs.
    static inline const QString couldNotDownload = QStringLiteral("Could not download yt-dlp.");
    static inline const QString downloadFailed = QStringLiteral("Download failed.");
    static inline const QString retryingStatus = QStringLiteral("Updating the downloader and retrying…");
    // The download folder cannot take the file: its path and why.
    static inline const QString cannotSave = QStringLiteral("Couldn't save into %1: %2");

private:
    struct Run;
    void startRun(const std::shared_ptr<Run>& run, const QString& link, Quality quality, const QString& folder,
                  const std::optional<QString>& ffmpegFolder, bool retryAllowed, ProgressCallback progress,
                  DownloadCompletion completion);
    // runTool with the environment given.
    ChildProcess* startTool(const QStringList& arguments, const QString& workingFolder,
                            const QMap<QString, QString>& environment, LineCallback onLine, ExitCallback onExit);
    void toolRunEnded(ChildProcess* child);
    bool isExecutableFile(const QString& path) const;
    std::optional<QString> findProgram(const QString& name, bool includeBinDirectory) const;
    void storeCheckDate();
    // Installs the release's file after the checksum check; with onlyWhenDifferent, not when the installed
    // file already is the release's.
    void installRelease(bool onlyWhenDifferent, Completion completion);
    // Hands the install's result to everyone who asked for it.
    void finishInstall(const std::optional<Error>& error);
    // Removes the folder of the run's partial files (once more later when a program was still writing there).
    void dropStaging(Run& run);

    std::vector<std::unique_ptr<ChildProcess>> children;
    // Those waiting for the install that runs; the first one started it.
    std::vector<Completion> installWaiters;
    // The folders of the downloads that run, for stopAndCleanUp.
    std::vector<std::weak_ptr<StagingFolder>> stagings;
    // The download started last, while it is not complete.
    std::weak_ptr<Run> currentDownload;
    ToolRelease* release;
};

}  // namespace tevu
