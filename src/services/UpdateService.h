#pragma once

#include "core/Error.h"
#include "core/Scheduler.h"
#include "services/ReplyTimeout.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace tevu {

class HttpClient;
struct HttpResponse;

// The update check's own errors. The domain is "UpdateError"; the codes follow the order of the cases.
namespace UpdateError {
extern const QString domain;
enum Code : qint64 {
    invalidURLCode = 0,
    noDataCode = 1,
    downloadFailedCode = 2,
};
Error invalidURL();      // "Invalid update URL"
Error noData();          // "No data received from server"
Error downloadFailed();  // "Failed to download update"
}  // namespace UpdateError

// Tells whether a newer tevu exists (the backend's version endpoint) and helps the user get it: the alerts
// around an update and the download of the new package into the Downloads folder.
class UpdateService : public QObject {
    Q_OBJECT

public:
    struct UpdateInfo {
        QString version;
        QString downloadURL;
        std::optional<QString> releaseNotes;

        // Reads the version endpoint's JSON object; other members are ignored.
        static std::optional<UpdateInfo> decode(const QByteArray& json, QString* error);
    };

    using CheckCompletion = std::function<void(const std::optional<UpdateInfo>& update, const std::optional<Error>& error)>;
    using DownloadCompletion = std::function<void(const std::optional<Error>& error)>;

    static constexpr Duration requestTimeout = ReplyTimeout::requestLimit;

    static UpdateService& shared();

    UpdateService();
    ~UpdateService() override;

    QString versionURL() const;

    // One version check: `update` is set only when the announced version is newer than the running one.
    void checkForUpdates(CheckCompletion completion);

    void presentUpdateAvailable(const UpdateInfo& info);
    void presentUpToDate();

    // Saves the package at the address into the Downloads folder under a name of its own (never replacing a
    // file that is there) and opens it. Only https addresses, or the configured backend's own, are fetched.
    void downloadUpdate(const QString& urlString, DownloadCompletion completion);
    // The download started from the "Update Available" alert: a progress alert, then a result alert.
    void downloadUpdateWithAlerts(const QString& urlString);

    // True when `server` is newer than `current`, compared number by number ("1.2.10" > "1.2.9").
    static bool isNewerVersion(const QString& server, const QString& current);
    // The version of the running tevu, "1.0.0" when the application has none.
    static QString runningVersion();
    // The file name the package is saved under in Downloads: the address's last path component made safe,
    // or "tevu-update.dmg".
    static QString downloadFileName(const QUrl& url);
    // folder/name, or "name (1).ext", "name (2).ext", ... when that exists.
    static QString freeDestination(const QString& folder, const QString& fileName);

private:
    static void handleVersionAnswer(const HttpResponse& response, const CheckCompletion& completion);
    bool isAllowedDownload(const QUrl& url) const;

    QNetworkAccessManager* network;  // the download, streamed to its file
    HttpClient* http;                // the version check
};

}  // namespace tevu
