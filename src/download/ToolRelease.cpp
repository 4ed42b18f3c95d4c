/*
 * Fetches a release's checksum list and file through one QNetworkAccessManager, both by way of
 * fetch, which checks the address and every redirect with isAllowedSource, takes only a 200 body
 * and stops at a byte limit. fetchChecksum gathers the list in memory and picks the file's line
 * with checksumFor. install streams the file into a PartFile while hashing it, and renames it over
 * the destination only when the hash matches the given one. Each step reports to its done callback
 * with an Error of the ToolRelease domain, or none. The part file and the hash are shared by the
 * sink and done callbacks, so they last until the reply has finished.
 */
#include "ToolRelease.h"

#include "services/ReplyTimeout.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace tevu {

namespace {

Error releaseError(ToolRelease::Code code, const QString& why)
{
    return {ToolRelease::domain, code, why};
}

// Lets an address with its port written out match one without: https with no port and https with
// 443 both give 443.
int defaultPort(const QUrl& url)
{
    return url.scheme() == QLatin1String("https") ? 443 : 80;
}

// True for an empty text; checksumFor passes it only the 64 characters before the gap.
bool isHex(const QByteArray& text)
{
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

// The file being downloaded, beside its destination; removed unless it was moved into place.
class PartFile {
public:
    // Up to eight tries, each with a fresh 12-character random suffix, so name "tool" gives
    // ".tool-1a2b3c4d5e6f.part"; when all fail, isOpen is false and errorString holds the last
    // reason.
    PartFile(const QString& folder, const QString& name)
    {
        for (int attempt = 0; attempt < 8 && !file.isOpen(); ++attempt) {
            file.setFileName(QDir(folder).filePath(
                QStringLiteral(".%1-%2.part").arg(name, QUuid::createUuid().toString(QUuid::Id128).left(12))));
            // Never an existing file (or a link someone placed there): only a new one.
            if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                why = file.errorString();
        }
    }
    // Runs when the last shared holder lets go, after the fetch has reported; the part file is
    // removed unless moveTo succeeded.
    ~PartFile()
    {
        if (!moved) {
            file.close();
            file.remove();
        }
    }
    bool isOpen() const { return file.isOpen(); }
    QString errorString() const { return why; }
    // A short write counts as a failure, which makes the sink stop the fetch with fileSystem.
    bool write(const QByteArray& block) { return file.write(block) == block.size(); }

    // Mode 0755, closed, then renamed over destination; the reason when that failed.
    std::optional<QString> moveTo(const QString& destination)
    {
        const QFileDevice::Permissions mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
            | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
        // Flushing first makes write errors of buffered data show here, before the file is closed
        // and renamed.
        if (!file.flush() || !file.setPermissions(mode))
            return file.errorString();
        file.close();
        // rename(2) replaces the old tool in one step: a run never sees half a file.
        if (std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(destination).constData()) != 0)
            return QString::fromLocal8Bit(std::strerror(errno));
        // Set only after the rename succeeded, so the destructor leaves the file under its final
        // name alone.
        moved = true;
        return std::nullopt;
    }

private:
    QFile file;
    QString why;
    bool moved = false;
};

}  // namespace

ToolRelease::ToolRelease(QUrl baseURL, QString fileName, QString checksumListName, QObject* parent)
    : QObject(parent),
      base(std::move(baseURL)),
      fileName(std::move(fileName)),
      listName(std::move(checksumListName)),
      network(new QNetworkAccessManager(this))
{
}

QUrl ToolRelease::fileURL() const
{
    QUrl url = base;
    // Joins with exactly one slash: base path "/dl" or "/dl/" with "tool" both give "/dl/tool";
    // the base's scheme, host, port and query stay.
    url.setPath(base.path().endsWith(u'/') ? base.path() + fileName : base.path() + u'/' + fileName);
    return url;
}

QUrl ToolRelease::checksumListURL() const
{
    QUrl url = base;
    url.setPath(base.path().endsWith(u'/') ? base.path() + listName : base.path() + u'/' + listName);
    return url;
}

// A line counts only when its first space is at position 64; the name after the gap is trimmed, so
// one or two spaces both work, and a leading '*' is dropped. The first line whose name matches and
// whose hash is hex wins, lowered so that it compares with toHex output.
std::optional<QByteArray> ToolRelease::checksumFor(const QByteArray& list, const QString& name)
{
    const QByteArray wanted = name.toUtf8();
    for (QByteArray line : list.split('\n')) {
        line = line.trimmed();
        const qsizetype gap = line.indexOf(' ');
        if (gap != 64)
            continue;
        const QByteArray hash = line.left(64);
        QByteArray file = line.mid(gap).trimmed();
        if (file.startsWith('*'))
            file.remove(0, 1);
        if (file == wanted && isHex(hash))
            return hash.toLower();
    }
    return std::nullopt;
}

// Any https host passes; any other scheme only with the base's scheme, host (case ignored) and
// port, so with a plain-http base on port 80 the same host written with :80 passes and with :8080
// does not.
bool ToolRelease::isAllowedSource(const QUrl& url, const QUrl& base)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    // A mirror of the release on a plain-http origin is trusted only because it was configured as the base.
    return url.scheme() == base.scheme() && url.host().compare(base.host(), Qt::CaseInsensitive) == 0
        && url.port(defaultPort(url)) == base.port(defaultPort(base));
}

// Empty when the file cannot be opened or read, which never equals a 64-character published hash.
QByteArray ToolRelease::sha256OfFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    return hash.result().toHex();
}

void ToolRelease::fetch(const QUrl& url, qint64 limit, Sink sink, std::function<void(const std::optional<Error>&)> done)
{
    // A refused address calls done at once, before any request is made.
    if (!isAllowedSource(url, base)) {
        done(releaseError(refusedSource, QStringLiteral("not an https address: ") + url.toString()));
        return;
    }
    QNetworkRequest request(url);
    // This policy holds each redirect until redirectAllowed is emitted, which the redirected
    // handler below does only for an allowed target.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply* reply = network->get(request);
    ReplyTimeout::attach(reply);

    // Shared by the handlers: the first failure recorded wins and later blocks are ignored;
    // received counts every body byte against limit.
    struct State {
        std::optional<Error> failure;
        qint64 received = 0;
    };
    auto state = std::make_shared<State>();
    const QUrl origin = base;
    connect(reply, &QNetworkReply::redirected, reply, [reply, state, origin](const QUrl& target) {
        if (isAllowedSource(target, origin)) {
            Q_EMIT reply->redirectAllowed();
            return;
        }
        state->failure = releaseError(refusedSource, QStringLiteral("redirected to ") + target.toString());
        reply->abort();
    });
    // Reads all that is available; run on readyRead and once more at finished, for bytes that came
    // without a further readyRead.
    const auto take = [reply, state, limit, sink] {
        if (state->failure)
            return;
        // A redirect's own body is not the file.
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
            return;
        const QByteArray block = reply->readAll();
        state->received += block.size();
        // Checked before the block reaches sink, so nothing beyond limit is written: a block
        // bringing the total to limit + 1 stops the fetch and sink never sees it.
        if (state->received > limit) {
            state->failure = releaseError(tooLarge, QStringLiteral("the answer is larger than expected"));
            reply->abort();
            return;
        }
        if (!sink(block)) {
            state->failure = releaseError(fileSystem, QStringLiteral("the download could not be written"));
            reply->abort();
        }
    };
    connect(reply, &QNetworkReply::readyRead, reply, take);
    // The order decides the error reported: a failure recorded by a handler first (the abort's own
    // transport error is then hidden), then an answer other than 200, then any transport error.
    connect(reply, &QNetworkReply::finished, this, [reply, state, take, done = std::move(done)] {
        // deleteLater keeps the reply usable for the rest of this handler.
        reply->deleteLater();
        if (!state->failure && reply->error() == QNetworkReply::NoError)
            take();
        if (state->failure) {
            done(state->failure);
            return;
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (ReplyTimeout::answered(reply) && status != 200) {
            done(releaseError(badStatus, QStringLiteral("the server answered %1").arg(status)));
            return;
        }
        if (reply->error() != QNetworkReply::NoError) {
            done(releaseError(transport, ReplyTimeout::hasTimedOut(reply) ? QStringLiteral("no answer in time")
                                                                          : reply->errorString()));
            return;
        }
        done(std::nullopt);
    });
}

void ToolRelease::fetchChecksum(ChecksumDone done)
{
    auto list = std::make_shared<QByteArray>();
    const QString name = fileName;
    const QString listFile = listName;
    // The list is collected in memory up to maxListBytes; name and listName are copied so the
    // callback needs nothing from this object.
    fetch(checksumListURL(), maxListBytes,
          [list](const QByteArray& block) {
              list->append(block);
              return true;
          },
          [list, name, listFile, done = std::move(done)](const std::optional<Error>& error) {
              if (error) {
                  done(std::nullopt, error);
                  return;
              }
              const std::optional<QByteArray> hash = checksumFor(*list, name);
              // A list without the file's line is its own error, noChecksum, apart from a failed
              // fetch.
              if (!hash) {
                  done(std::nullopt, releaseError(noChecksum, listFile + QStringLiteral(" has no line for ") + name));
                  return;
              }
              done(hash, std::nullopt);
          });
}

void ToolRelease::install(const QString& destination, const QByteArray& sha256, InstallDone done)
{
    const QString folder = QFileInfo(destination).absolutePath();
    // Fails before any network use when the folder cannot be made or no part file opens.
    if (!QDir().mkpath(folder)) {
        done(releaseError(fileSystem, QStringLiteral("Couldn't create the folder ") + folder));
        return;
    }
    // Written beside the tool under a name of its own, so that the final step is a rename that replaces the
    // old file at once. A plain file, closed before it is renamed: a program that is still open for writing
    // anywhere cannot be run ("text file busy").
    auto file = std::make_shared<PartFile>(folder, fileName);
    if (!file->isOpen()) {
        done(releaseError(fileSystem, file->errorString()));
        return;
    }
    // Hashes the bytes as they go to the part file, so the file is never read back.
    auto hash = std::make_shared<QCryptographicHash>(QCryptographicHash::Sha256);
    fetch(fileURL(), maxFileBytes,
          [file, hash](const QByteArray& block) {
              hash->addData(block);
              return file->write(block);
          },
          [file, hash, sha256, destination, done = std::move(done)](const std::optional<Error>& error) {
              if (error) {
                  done(error);
                  return;
              }
              const QByteArray actual = hash->result().toHex();
              // sha256 is lowered here, so an upper-case published hash matches too; on a mismatch
              // the part file goes with its last holder.
              if (actual != sha256.toLower()) {
                  done(releaseError(mismatch, QStringLiteral("the file's SHA-256 %1 is not the published %2")
                                                  .arg(QString::fromLatin1(actual), QString::fromLatin1(sha256))));
                  return;
              }
              // Only now does the old tool get replaced; any failure before leaves it untouched.
              if (const std::optional<QString> why = file->moveTo(destination)) {
                  done(releaseError(fileSystem, *why));
                  return;
              }
              done(std::nullopt);
          });
}

}  // namespace tevu
