#pragma once

#include "core/Scheduler.h"
#include "download/VideoDownloader.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWindow>

#include <functional>
#include <memory>
#include <optional>

namespace tevu {

class ChildProcess;

// Everything the download panel shows and does: the link, the quality, the folder, the phase (preparing the
// tool, ready, downloading, done, failed), the looked-up title, the tool's version and whether ffmpeg is
// there, and the operations behind every control. It prepares yt-dlp when the panel is shown, looks a link
// up 0.6 s after the typing stops, checks and charges credits before a download, runs it, reports it in the
// panel or (in the background) through desktop notifications, and opens the folder when it is done.
// Main thread only. The views read the published properties below; `changed` redraws them.
class DownloadViewModel : public QObject, public std::enable_shared_from_this<DownloadViewModel> {
    Q_OBJECT
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY changed)
    Q_PROPERTY(QString quality READ qualityRawValue WRITE setQualityRawValue NOTIFY changed)
    Q_PROPERTY(QString destination READ destination NOTIFY changed)
    Q_PROPERTY(QString displayedDestination READ displayedDestination NOTIFY changed)
    Q_PROPERTY(QString phase READ phaseName NOTIFY changed)
    Q_PROPERTY(QString phaseMessage READ phaseMessage NOTIFY changed)
    Q_PROPERTY(bool hasFraction READ hasFraction NOTIFY changed)
    Q_PROPERTY(double fraction READ fractionValue NOTIFY changed)
    Q_PROPERTY(QString detail READ detail NOTIFY changed)
    Q_PROPERTY(bool hasMetadata READ hasMetadata NOTIFY changed)
    Q_PROPERTY(QString metadataLine READ metadataLine NOTIFY changed)
    Q_PROPERTY(bool isFetchingMetadata READ fetchingMetadata NOTIFY changed)
    Q_PROPERTY(bool hasToolVersion READ hasToolVersion NOTIFY changed)
    Q_PROPERTY(QString toolVersionTitle READ toolVersionTitle NOTIFY changed)
    Q_PROPERTY(QString toolVersionHelp READ toolVersionHelp NOTIFY changed)
    Q_PROPERTY(bool ffmpegAvailable READ isFfmpegAvailable NOTIFY changed)
    Q_PROPERTY(bool isInstallingFFmpeg READ installingFFmpeg NOTIFY changed)
    Q_PROPERTY(QString installFFmpegHelp READ installFFmpegHelp NOTIFY changed)
    Q_PROPERTY(QString qualityHint READ qualityHint NOTIFY changed)
    Q_PROPERTY(QString doneMessage READ doneMessage NOTIFY changed)
    Q_PROPERTY(bool canStart READ canStart NOTIFY changed)

public:
    // Where the panel stands; compared by value (case and payload).
    struct Phase {
        enum class Case { settingUp, setupFailed, ready, downloading, done, failed };
        Case kind = Case::settingUp;
        QString message;                // setupFailed, failed
        std::optional<double> fraction;  // downloading
        QString detail;                 // downloading

        static Phase settingUp() { return {}; }
        static Phase setupFailed(const QString& message) { return {Case::setupFailed, message, {}, {}}; }
        static Phase ready() { return {Case::ready, {}, {}, {}}; }
        static Phase downloading(std::optional<double> fraction, const QString& detail)
        {
            return {Case::downloading, {}, fraction, detail};
        }
        static Phase done() { return {Case::done, {}, {}, {}}; }
        static Phase failed(const QString& message) { return {Case::failed, message, {}, {}}; }
        bool operator==(const Phase& other) const = default;
    };
    using Quality = VideoDownloader::Quality;
    using Metadata = VideoDownloader::Metadata;

    // Made through this only: a running download keeps its model alive after the panel let it go.
    static std::shared_ptr<DownloadViewModel> create();
    // The model of a new panel: the one whose download runs (started in the background, or in a panel that
    // was replaced), so that the panel shows that download with its progress and Cancel; else a new one.
    static std::shared_ptr<DownloadViewModel> forPanel();
    ~DownloadViewModel() override;

    static inline const QString qualityKey = QStringLiteral("videoDownloader_quality");
    static inline const QString folderKey = QStringLiteral("videoDownloader_folder");
    static constexpr Duration metadataDelay{600};
    static constexpr double downloadCost = 0.01;
    // The panel's labels of the qualities, in the picker's order.
    static QString qualityLabel(Quality quality);

    // --- published state ---
    QString url() const { return link; }
    void setUrl(const QString& value);
    Quality quality() const { return chosenQuality; }
    void setQuality(Quality value);
    QString destination() const { return folder; }
    void setDestination(const QString& value);
    const Phase& phase() const { return currentPhase; }
    void setPhase(const Phase& value);
    const std::optional<Metadata>& metadata() const { return lookedUp; }
    bool fetchingMetadata() const { return isFetchingMetadata; }
    const std::optional<QString>& toolVersion() const { return version; }
    bool isFfmpegAvailable() const { return ffmpegAvailable; }
    bool installingFFmpeg() const { return isInstallingFFmpeg; }
    QString metadataURL() const { return lookupLink; }

    std::function<void()> onRequestClose;
    // The panel that shows the model: the dialogs it opens stay above it.
    QPointer<QWindow> panelWindow;
    VideoDownloader& downloader;

    // --- operations of the view (canStart is read as a property) ---
    bool canStart() const;
    Q_INVOKABLE void start(bool inBackground);
    Q_INVOKABLE void chooseFolder();
    Q_INVOKABLE void retrySetup();
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void checkForUpdates();
    Q_INVOKABLE void installFFmpeg();

    // --- the panel's and the model's own ---
    bool isValidLink() const;
    void prepareTool();
    void toolDidBecomeReady();
    void refreshVersion();
    void urlDidChange();
    void lookUpMetadata(const QString& link);
    // savedTo: the folder the download was started for.
    void finishDownload(const std::optional<VideoDownloader::Failure>& result, bool inBackground, const QString& savedTo);
    void postLocalNotification(const QString& title, const QString& body);
    // The pasteboard's text when it is a web link without blanks; empty otherwise.
    static QString candidateLink(const std::optional<QString>& pasteboardText);
    void refreshFfmpeg();
    void clearMetadata();

    // --- what the view shows, derived from the state ---
    static QString phaseName(Phase::Case kind);
    QString phaseName() const { return phaseName(currentPhase.kind); }
    QString phaseMessage() const { return currentPhase.message; }
    bool hasFraction() const { return currentPhase.fraction.has_value(); }
    double fractionValue() const { return currentPhase.fraction.value_or(0); }
    QString detail() const { return currentPhase.detail; }
    bool hasMetadata() const { return lookedUp.has_value(); }
    QString metadataLine() const;
    bool hasToolVersion() const { return version.has_value(); }
    QString toolVersionTitle() const;
    QString toolVersionHelp() const;
    QString installFFmpegHelp() const;
    QString qualityRawValue() const { return VideoDownloader::rawValue(chosenQuality); }
    void setQualityRawValue(const QString& raw);
    QString qualityHint() const { return qualityHint(chosenQuality, ffmpegAvailable); }
    QString displayedDestination() const { return displayedPath(folder, homeFolder); }
    QString doneMessage() const;

    // The pure rules behind them, for the table tests.
    static QString metadataLine(const Metadata& metadata);
    static QString qualityHint(Quality quality, bool ffmpegAvailable);
    static QString displayedPath(const QString& path, const QString& home);
    static bool isWebLink(const QString& text);

    // Texts.
    static inline const QString settingUpFailurePrefix = QStringLiteral("Couldn't download the downloader: ");
    static inline const QString invalidLinkMessage = QStringLiteral("Paste a link that starts with http:// or https://");
    static inline const QString noCreditsMessage = QStringLiteral("Not enough credits.");
    static inline const QString signInMessage = QStringLiteral("Sign in to download videos.");
    static inline const QString creditFailurePrefix = QStringLiteral("Couldn't use credits: ");
    static inline const QString startingDetail = QStringLiteral("Starting…");

    QString homeFolder;

Q_SIGNALS:
    void changed();

private:
    DownloadViewModel();
    void notify() { Q_EMIT changed(); }
    void runDownload(const QString& link, Quality quality, const QString& folder, bool inBackground);

    QString link;
    Quality chosenQuality = Quality::best;
    QString folder;
    Phase currentPhase;
    std::optional<Metadata> lookedUp;
    bool isFetchingMetadata = false;
    std::optional<QString> version;
    bool versionIsSystem = false;  // the version is the distribution's yt-dlp's
    QString versionPath;
    bool ffmpegAvailable = false;
    bool isInstallingFFmpeg = false;
    TimerHandle metadataTimer;
    QString lookupLink;
    std::unique_ptr<ChildProcess> brewRun;
};

}  // namespace tevu
