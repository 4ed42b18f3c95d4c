#pragma once

#include "HttpClient.h"

#include "core/Error.h"

#include <QJsonDocument>

namespace tevu::cloud {

// The document database's errors: its status names and their numbers (as its clients number them).
namespace firestoreCode {
constexpr qint64 cancelled = 1;
constexpr qint64 unknown = 2;
constexpr qint64 invalidArgument = 3;
constexpr qint64 deadlineExceeded = 4;
constexpr qint64 notFound = 5;
constexpr qint64 alreadyExists = 6;
constexpr qint64 permissionDenied = 7;
constexpr qint64 resourceExhausted = 8;
constexpr qint64 failedPrecondition = 9;
constexpr qint64 aborted = 10;
constexpr qint64 outOfRange = 11;
constexpr qint64 unimplemented = 12;
constexpr qint64 internal = 13;
constexpr qint64 unavailable = 14;
constexpr qint64 dataLoss = 15;
constexpr qint64 unauthenticated = 16;
}  // namespace firestoreCode

extern const QString firestoreDomain;  // "Firestore"

Error firestoreError(qint64 code, const QString& message = {});
// The error of an answer that is not a success (status, transport, time-out).
Error firestoreErrorFrom(const HttpResponse& response);
// An answer whose body could not be read as the API's JSON.
Error firestoreMalformed(const QString& what);

// Parses a success body as JSON; on failure `error` holds the malformed-answer error.
std::optional<QJsonDocument> parseJsonBody(const QByteArray& body, Error* error, Error (*malformed)(const QString&));

}  // namespace tevu::cloud
