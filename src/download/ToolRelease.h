#pragma once

#include "core/Error.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace tevu {

// One file of a published program release and its checksum list, fetched from the release's folder and
// installed only once the file's SHA-256 matches its line in the list. Both are fetched only from https
// addresses or from the folder's own origin (every redirect is checked too), and only a 200 answer counts.
// A file that fails any check never replaces the installed one.
class ToolRelease : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 maxFileBytes = 128 * 1024 * 1024;
    static constexpr qint64 maxListBytes = 1024 * 1024;

    ToolRelease(QUrl baseURL, QString fileName, QString checksumListName, QObject* parent = nullptr);

    QUrl fileURL() const;
    QUrl checksumListURL() const;

    // The published SHA-256 (lower-case hex) of the file, or the error that prevents knowing it.
    using ChecksumDone = std::function<void(const std::optional<QByteArray>& sha256, const std::optional<Error>& error)>;
    void fetchChecksum(ChecksumDone done);
    // Downloads the file next to destination, checks its SHA-256 against sha256 and moves it into place with
    // mode 0755.
    using InstallDone = std::function<void(const std::optional<Error>& error)>;
    void install(const QString& destination, const QByteArray& sha256, InstallDone done);

    // The hash of `fileName` in a checksum list ("<hex>  <name>" lines, "*<name>" for binary mode).
    static std::optional<QByteArray> checksumFor(const QByteArray& list, const QString& fileName);
    // Whether content may be taken from url: an https address, or one on the base's own origin.
    static bool isAllowedSource(const QUrl& url, const QUrl& base);
    // The lower-case hex SHA-256 of a file; empty when it cannot be read.
    static QByteArray sha256OfFile(const QString& path);

    static inline const QString domain = QStringLiteral("ToolRelease");
    enum Code : qint64 { refusedSource = 1, badStatus = 2, transport = 3, tooLarge = 4, noChecksum = 5, mismatch = 6, fileSystem = 7 };

private:
    // GETs url, checking every address on the way; the body goes to `sink` as it arrives (false stops it).
    using Sink = std::function<bool(const QByteArray& block)>;
    void fetch(const QUrl& url, qint64 limit, Sink sink, std::function<void(const std::optional<Error>&)> done);

    QUrl base;
    QString fileName;
    QString listName;
    QNetworkAccessManager* network;
};

}  // namespace tevu
