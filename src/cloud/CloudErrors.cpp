/*
 * Turns the document database's failures into Error values in the "Firestore" domain. The statuses
 * table pairs each status name with its number and a fallback text, and byName and byCode search
 * it one entry at a time. firestoreErrorFrom maps a time-out or transport failure straight to a
 * code; otherwise it reads the status name in the body's JSON error object, falling back to the
 * HTTP status. firestoreError fills an empty message from the table. parseJsonBody reports an
 * unreadable body through the malformed-error function the caller passes.
 */
#include "CloudErrors.h"

#include <QJsonObject>

namespace tevu::cloud {

const QString firestoreDomain = QStringLiteral("Firestore");

namespace {
struct StatusName {
    const char* name;
    qint64 code;
    const char* text;  // what the user reads when the server gives no better words
};

const StatusName statuses[] = {
    {"CANCELLED", firestoreCode::cancelled, "The operation was cancelled."},
    {"UNKNOWN", firestoreCode::unknown, "An unknown error occurred in the cloud database."},
    {"INVALID_ARGUMENT", firestoreCode::invalidArgument, "The cloud database refused a malformed request."},
    {"DEADLINE_EXCEEDED", firestoreCode::deadlineExceeded, "The cloud database did not answer in time."},
    {"NOT_FOUND", firestoreCode::notFound, "The document does not exist."},
    {"ALREADY_EXISTS", firestoreCode::alreadyExists, "The document already exists."},
    {"PERMISSION_DENIED", firestoreCode::permissionDenied, "Missing or insufficient permissions."},
    {"RESOURCE_EXHAUSTED", firestoreCode::resourceExhausted, "The cloud database's quota is exhausted."},
    {"FAILED_PRECONDITION", firestoreCode::failedPrecondition, "The operation's precondition failed."},
    {"ABORTED", firestoreCode::aborted, "The operation was aborted by a concurrent change."},
    {"OUT_OF_RANGE", firestoreCode::outOfRange, "A value is out of range."},
    {"UNIMPLEMENTED", firestoreCode::unimplemented, "The cloud database does not support this operation."},
    {"INTERNAL", firestoreCode::internal, "The cloud database had an internal error."},
    {"UNAVAILABLE", firestoreCode::unavailable, "The cloud database is unavailable. Check the connection."},
    {"DATA_LOSS", firestoreCode::dataLoss, "The cloud database lost data."},
    {"UNAUTHENTICATED", firestoreCode::unauthenticated, "The request is not signed in."},
};

const StatusName* byName(const QString& name)
{
    for (const StatusName& status : statuses) {
        // Exact, case-sensitive match; a missing or empty status finds nothing.
        if (name == QLatin1String(status.name))
            return &status;
    }
    return nullptr;
}

const StatusName* byCode(qint64 code)
{
    for (const StatusName& status : statuses) {
        if (status.code == code)
            return &status;
    }
    return nullptr;
}

qint64 codeForHttpStatus(int status)
{
    switch (status) {
    case 400: return firestoreCode::invalidArgument;
    case 401: return firestoreCode::unauthenticated;
    case 403: return firestoreCode::permissionDenied;
    case 404: return firestoreCode::notFound;
    case 409: return firestoreCode::aborted;
    case 429: return firestoreCode::resourceExhausted;
    case 499: return firestoreCode::cancelled;
    case 501: return firestoreCode::unimplemented;
    case 503: return firestoreCode::unavailable;
    case 504: return firestoreCode::deadlineExceeded;
    // Other 5xx statuses become internal and all else, 2xx and 0 included, unknown: 502 gives
    // internal, 418 gives unknown.
    default: return status >= 500 ? firestoreCode::internal : firestoreCode::unknown;
    }
}
}  // namespace

Error firestoreError(qint64 code, const QString& message)
{
    const StatusName* status = byCode(code);
    QString text = message;
    // A non-empty message always wins; a code outside the table gets the generic sentence.
    if (text.isEmpty())
        text = status ? QString::fromUtf8(status->text) : QStringLiteral("The cloud database failed.");
    return {firestoreDomain, code, text};
}

Error firestoreErrorFrom(const HttpResponse& response)
{
    // Checked before the body, which is not read for these two failures.
    if (response.failure == HttpResponse::Failure::timeout)
        return firestoreError(firestoreCode::deadlineExceeded);
    if (response.failure == HttpResponse::Failure::transport)
        return firestoreError(firestoreCode::unavailable);
    // {"error": {"code": 403, "message": "...", "status": "PERMISSION_DENIED"}}
    const QJsonObject error = QJsonDocument::fromJson(response.body).object().value(QStringLiteral("error")).toObject();
    const StatusName* status = byName(error.value(QStringLiteral("status")).toString());
    // The status name beats the HTTP code: HTTP 400 with status FAILED_PRECONDITION gives 9, not
    // 3.
    const qint64 code = status ? status->code : codeForHttpStatus(response.status);
    if (code == firestoreCode::permissionDenied)
        return firestoreError(code);  // the rules engine's own text is an evaluation trace, not a sentence
    QString message = error.value(QStringLiteral("message")).toString().trimmed();
    // With a known status an empty message stays empty so firestoreError uses the table's text;
    // without one, HTTP 502 reads "answered with HTTP 502." under code internal.
    if (message.isEmpty() && !status)
        message = QStringLiteral("The cloud database answered with HTTP %1.").arg(response.status);
    return firestoreError(code, message);
}

Error firestoreMalformed(const QString& what)
{
    // Always the dataLoss code, with `what` inside the sentence.
    return firestoreError(firestoreCode::dataLoss,
                          QStringLiteral("The cloud database's answer could not be read (%1).").arg(what));
}

std::optional<QJsonDocument> parseJsonBody(const QByteArray& body, Error* error, Error (*malformed)(const QString&))
{
    QJsonParseError parseError{};
    QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    // `error` is written only on failure; on success it is left as it was.
    if (parseError.error != QJsonParseError::NoError) {
        *error = malformed(QStringLiteral("not JSON: %1").arg(parseError.errorString()));
        return std::nullopt;
    }
    return document;
}

}  // namespace tevu::cloud
