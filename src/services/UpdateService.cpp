/*
 * Checks the backend's version endpoint for a newer release and downloads and opens the package
 * the user asks for. checkForUpdates sends a GET request, and handleVersionAnswer decodes version,
 * downloadURL and optional releaseNotes, then compares numeric version pieces with the running
 * version. The present methods queue their alerts onto the service's thread.
 * downloadUpdateWithAlerts wraps downloadUpdate in a progress alert and a result alert.
 * downloadUpdate streams the body into a hidden temporary file in the downloads folder, renames it
 * to a free name, and asks the platform workspace to open it.
 */
#include "UpdateService.h"

#include "cloud/HttpClient.h"
#include "core/Environment.h"
#include "core/Log.h"
#include "core/Shared.h"
#include "platform/Platform.h"
#include "platform/Workspace.h"
#include "services/Alerts.h"
#include "services/OpenAIError.h"
#include "services/ReplyTimeout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QPushButton>
#include <QStringDecoder>
#include <QTemporaryFile>

#include <algorithm>
#include <memory>

namespace tevu {

namespace {

// Used when the address yields no file name, or nothing is left of it after cleaning.
const QString defaultDownloadName = QStringLiteral("tevu-update.dmg");

// The version answer is not an announcement.
Error decoderError(const QString& why)
{
    // Error code 0 under its own domain, carrying the decoder's explanation as the description.
    return {QStringLiteral("JSONDecoder"), 0, why};
}

Error fileSystemError(const QString& why)
{
    return {QStringLiteral("FileSystem"), 0, why};
}

bool isUsableAddress(const QUrl& url)
{
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")) && !url.host().isEmpty();
}

// When no platform workspace exists or opening fails, the problem is only logged, so the caller
// still reports the download as complete.
void openDownloadedFile(const QString& path)
{
    Workspace* workspace = env().platform ? env().platform->workspace.get() : nullptr;
    if (!workspace || !workspace->openURL(QUrl::fromLocalFile(path)))
        log(QStringLiteral("⚠️ No application opened the downloaded update: ") + path);
}

}  // namespace

const QString UpdateError::domain = QStringLiteral("UpdateError");

Error UpdateError::invalidURL()
{
    return {domain, invalidURLCode, QStringLiteral("Invalid update URL")};
}

Error UpdateError::noData()
{
    return {domain, noDataCode, QStringLiteral("No data received from server")};
}

Error UpdateError::downloadFailed()
{
    return {domain, downloadFailedCode, QStringLiteral("Failed to download update")};
}

// error must point to a string, because every failure writes to it. version and downloadURL must
// both be strings. releaseNotes may be missing or null, but any other non-string value fails. For
// {"version":"1.2","downloadURL":3} the error reads: The answer's "downloadURL" is not a text.
std::optional<UpdateService::UpdateInfo> UpdateService::UpdateInfo::decode(const QByteArray& json, QString* error)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = QStringLiteral("The answer is not valid JSON (%1 at offset %2).")
                     .arg(parseError.errorString())
                     .arg(parseError.offset);
        return std::nullopt;
    }
    if (!document.isObject()) {
        *error = QStringLiteral("The answer is not a JSON object.");
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    UpdateInfo info;
    // Each pair binds a key to the field it fills, so both required fields share the same checks
    // and messages.
    for (const auto& [key, field] : {std::pair{"version", &info.version}, std::pair{"downloadURL", &info.downloadURL}}) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (!value.isString()) {
            *error = value.isUndefined() ? QStringLiteral("The answer has no \"%1\".").arg(QLatin1String(key))
                                         : QStringLiteral("The answer's \"%1\" is not a text.").arg(QLatin1String(key));
            return std::nullopt;
        }
        *field = value.toString();
    }
    const QJsonValue notes = object.value(QLatin1String("releaseNotes"));
    if (notes.isString()) {
        info.releaseNotes = notes.toString();
    } else if (!notes.isUndefined() && !notes.isNull()) {
        *error = QStringLiteral("The answer's \"releaseNotes\" is not a text.");
        return std::nullopt;
    }
    return info;
}

UpdateService& UpdateService::shared()
{
    return sharedInstance<UpdateService>();
}

UpdateService::UpdateService() : network(new QNetworkAccessManager(this)), http(new HttpClient(this)) {}

UpdateService::~UpdateService() = default;

QString UpdateService::versionURL() const
{
    return env().services.backendBaseURL + QStringLiteral("/api/version");
}

// Falls back to "1.0.0" when the application has no version set.
QString UpdateService::runningVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("1.0.0") : version;
}

// Compares number by number, reading missing pieces as 0. "1.10" against "1.9" is [1,10] against
// [1,9], so it returns true. "1.2" against "1.2.0" is equal, so it returns false. "1.0-beta.3"
// reads as [1,3].
bool UpdateService::isNewerVersion(const QString& server, const QString& current)
{
    auto numbers = [](const QString& version) {
        QList<qlonglong> result;
        for (const QString& piece : version.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
            // Whole decimal numbers only (an optional sign, then digits): "0-beta" or "3b" are dropped, and
            // the later pieces move up.
            const qsizetype digitsFrom = piece.startsWith(u'+') || piece.startsWith(u'-') ? 1 : 0;
            const bool digits = piece.size() > digitsFrom
                && std::all_of(piece.begin() + digitsFrom, piece.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
            bool ok = false;
            // A piece too large for qlonglong leaves ok false and is dropped like a non-number.
            const qlonglong n = digits ? piece.toLongLong(&ok) : 0;
            if (ok)
                result << n;
        }
        return result;
    };
    const QList<qlonglong> a = numbers(server);
    const QList<qlonglong> b = numbers(current);
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const qlonglong x = a.value(i, 0);
        const qlonglong y = b.value(i, 0);
        if (x != y)
            return x > y;
    }
    return false;
}

// An unusable address is reported at once, before any request. completion receives the info for a
// newer version, two nullopts when already up to date, or an error.
void UpdateService::checkForUpdates(CheckCompletion completion)
{
    const QString address = versionURL();
    const QUrl url(address, QUrl::StrictMode);
    if (!isUsableAddress(url)) {
        completion(std::nullopt, UpdateError::invalidURL());
        return;
    }
    log(QStringLiteral("🔄 Checking for updates at: ") + excerpt(address));
    log(QStringLiteral("📱 Current app version: ") + runningVersion());

    // The answer must come from the server itself: nothing cached on the way.
    http->send("GET", url, {{QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-cache")}}, {}, requestTimeout,
               this, [completion = std::move(completion)](const HttpResponse& response) {
                   handleVersionAnswer(response, completion);
               });
}

// A response the server never answered becomes a network error. The body is logged only when it is
// valid UTF-8, but decoding always uses the raw bytes.
void UpdateService::handleVersionAnswer(const HttpResponse& response, const CheckCompletion& completion)
{
    // Any status goes on to decoding (an error page fails there).
    if (!response.answered()) {
        completion(std::nullopt, NetworkError::fromResponse(response));
        return;
    }
    const QByteArray& body = response.body;
    if (body.isEmpty()) {
        completion(std::nullopt, UpdateError::noData());
        return;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(body);
    if (!utf8.hasError())
        log(QStringLiteral("Update check response: ") + excerpt(text));
    QString why;
    const std::optional<UpdateInfo> info = UpdateInfo::decode(body, &why);
    if (!info) {
        log(QStringLiteral("Update JSON decode error: ") + excerpt(why));
        completion(std::nullopt, decoderError(why));
        return;
    }
    const QString running = runningVersion();
    log(QStringLiteral("🌐 Server version: ") + excerpt(info->version));
    log(QStringLiteral("📱 App version: ") + running);
    if (isNewerVersion(info->version, running)) {
        log(QStringLiteral("✅ Update available!"));
        completion(info, std::nullopt);
    } else {
        log(QStringLiteral("ℹ️ No update available (already latest)"));
        completion(std::nullopt, std::nullopt);
    }
}

// Queued, so the alert is built later on the service's thread even when called from inside a
// network callback. info is captured by value. Without release notes the text ends after the
// version sentence, and trimmed drops the trailing blank lines.
void UpdateService::presentUpdateAvailable(const UpdateInfo& info)
{
    QMetaObject::invokeMethod(this, [this, info] {
        const QString text = (QStringLiteral("A new version (") + info.version
                              + QStringLiteral(") is available. You are currently on version ") + runningVersion()
                              + QStringLiteral(".\n\n") + info.releaseNotes.value_or(QString()))
                                 .trimmed();
        QMessageBox* box = makeAlert(QMessageBox::Information, QStringLiteral("Update Available"), text);
        QPushButton* download = box->addButton(QStringLiteral("Download Update"), QMessageBox::AcceptRole);
        box->addButton(QStringLiteral("Later"), QMessageBox::RejectRole);
        box->setDefaultButton(download);
        const QString downloadURL = info.downloadURL;
        // Only the "Download Update" button starts the download. The address is captured by value
        // for when the click comes.
        connect(box, &QMessageBox::buttonClicked, this, [this, download, downloadURL](QAbstractButton* clicked) {
            if (clicked == download)
                downloadUpdateWithAlerts(downloadURL);
        });
        box->show();
    }, Qt::QueuedConnection);
}

void UpdateService::presentUpToDate()
{
    QMetaObject::invokeMethod(this, [] {
        showOkAlert(QMessageBox::Information, QStringLiteral("You're Up to Date"),
                    QStringLiteral("tevu ") + runningVersion() + QStringLiteral(" is the latest version."));
    }, Qt::QueuedConnection);
}

// A QPointer, because the alert may already be gone when the download ends. The result alert is
// shown either way.
void UpdateService::downloadUpdateWithAlerts(const QString& urlString)
{
    QPointer<QMessageBox> progress = makeAlert(QMessageBox::Information, QStringLiteral("Downloading Update..."),
                                               QStringLiteral("Please wait while the update is being downloaded."));
    // "Cancel" only closes this alert: the download goes on and its result is still shown.
    progress->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    progress->show();
    downloadUpdate(urlString, [progress](const std::optional<Error>& error) {
        if (progress)
            progress->close();
        if (!error) {
            showOkAlert(QMessageBox::Information, QStringLiteral("Download Complete"),
                        QStringLiteral("The update has been downloaded and opened. Please drag tevu to your "
                                       "Applications folder to complete the update."));
        } else {
            showOkAlert(QMessageBox::Critical, QStringLiteral("Download Failed"),
                        QStringLiteral("Failed to download update: ") + error->description());
        }
    });
}

bool UpdateService::isAllowedDownload(const QUrl& url) const
{
    if (url.scheme() == QLatin1String("https"))
        return true;
    // The configured backend may serve its own packages over plain http (a local or test backend).
    const QUrl backend(env().services.backendBaseURL);
    return isUsableAddress(backend) && url.scheme() == backend.scheme() && url.host() == backend.host()
        && url.port(url.scheme() == QLatin1String("https") ? 443 : 80)
               == backend.port(backend.scheme() == QLatin1String("https") ? 443 : 80);
}

// "..hidden.dmg" becomes "hidden.dmg", and "..." becomes empty, so the default name is used.
QString UpdateService::downloadFileName(const QUrl& url)
{
    QString name = url.fileName(QUrl::FullyDecoded);
    for (QChar& c : name) {
        // A decoded name may hold separators or control characters: none of them may reach the file system.
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = u'_';
    }
    // Leading dots would hide the file (or name the folder itself or its parent).
    while (name.startsWith(u'.'))
        name.remove(0, 1);
    // A name longer than 200 UTF-8 bytes is cut to its last 100 characters, which keeps the
    // extension.
    if (name.toUtf8().size() > 200)
        name = name.right(100);
    if (name.isEmpty())
        return defaultDownloadName;
    return name;
}

// When "tevu.dmg" is taken, this tries "tevu (1).dmg", then "tevu (2).dmg", and so on. A name with
// no dot, or only a leading dot, gets the number at its end. A broken symlink counts as taken even
// though exists() is false for it.
QString UpdateService::freeDestination(const QString& folder, const QString& fileName)
{
    const QDir dir(folder);
    QString candidate = dir.filePath(fileName);
    if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink())
        return candidate;
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const QString stem = dot > 0 ? fileName.left(dot) : fileName;
    const QString suffix = dot > 0 ? fileName.mid(dot) : QString();
    for (int n = 1;; ++n) {
        candidate = dir.filePath(QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(suffix));
        if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink())
            return candidate;
    }
}

// An unusable or disallowed address calls completion at once. A file that cannot be created
// reports its failure through the event queue.
void UpdateService::downloadUpdate(const QString& urlString, DownloadCompletion completion)
{
    const QUrl url(urlString, QUrl::StrictMode);
    if (!isUsableAddress(url) || !isAllowedDownload(url)) {
        completion(UpdateError::invalidURL());
        return;
    }
    const QString downloads = env().paths->downloadsDir();
    const QString fileName = downloadFileName(url);

    // The body goes straight to a file beside its destination, so that the final move is a rename.
    QDir().mkpath(downloads);
    // Shared by both reply handlers so the file lives until the last one finishes. QTemporaryFile
    // replaces the XXXXXX, and the leading dot keeps the partial file hidden.
    auto file = std::make_shared<QTemporaryFile>(QDir(downloads).filePath(QStringLiteral(".tevu-update-XXXXXX.part")));
    if (!file->open()) {
        const QString why = file->errorString();
        QMetaObject::invokeMethod(this, [completion, why] { completion(fileSystemError(why)); },
                                  Qt::QueuedConnection);
        return;
    }

    QNetworkRequest request(url);
    // Over https, redirects may not drop to a less safe scheme. Over http, they must stay on the
    // same origin.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         url.scheme() == QLatin1String("https") ? QNetworkRequest::NoLessSafeRedirectPolicy
                                                                : QNetworkRequest::SameOriginRedirectPolicy);
    QNetworkReply* reply = network->get(request);
    ReplyTimeout::attach(reply);
    // Holds the first write error. Once it is set, later blocks are not written.
    auto writeFailed = std::make_shared<QString>();
    connect(reply, &QNetworkReply::readyRead, this, [reply, file, writeFailed] {
        const QByteArray block = reply->readAll();
        if (writeFailed->isEmpty() && file->write(block) != block.size())
            *writeFailed = file->errorString();
    });
    // The status is checked before the network error, so an answered request with a status other
    // than 200 reports downloadFailed instead of the transport error.
    connect(reply, &QNetworkReply::finished, this, [reply, file, writeFailed, downloads, fileName, completion] {
        reply->deleteLater();
        // An error page or an empty answer is not the package: never save or open it as one.
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (ReplyTimeout::answered(reply) && status.toInt() != 200) {
            completion(UpdateError::downloadFailed());
            return;
        }
        if (reply->error() != QNetworkReply::NoError) {
            completion(NetworkError::fromReply(reply));
            return;
        }
        // Picks up bytes that arrived after the last readyRead signal.
        const QByteArray rest = reply->readAll();
        if (writeFailed->isEmpty() && file->write(rest) != rest.size())
            *writeFailed = file->errorString();
        if (!writeFailed->isEmpty()) {
            completion(fileSystemError(*writeFailed));
            return;
        }
        // A 200 answer with no body is not a package.
        if (file->size() == 0) {
            completion(UpdateError::downloadFailed());
            return;
        }
        // Pending bytes must be on disk before the file is renamed and handed to another
        // application.
        if (!file->flush()) {
            completion(fileSystemError(file->errorString()));
            return;
        }
        // rename() never replaces an existing file: a name taken in the meantime gets the next number.
        QString destination;
        bool moved = false;
        // At most three tries. Each picks a fresh free name, in case another file took the last
        // one between the check and the rename.
        for (int attempt = 0; attempt < 3 && !moved; ++attempt) {
            destination = freeDestination(downloads, fileName);
            moved = file->rename(destination);
        }
        if (!moved) {
            completion(fileSystemError(file->errorString()));
            return;
        }
        // Without this, destroying the QTemporaryFile would delete the renamed package.
        file->setAutoRemove(false);
        file->close();
        openDownloadedFile(destination);
        completion(std::nullopt);
    });
}

}  // namespace tevu
