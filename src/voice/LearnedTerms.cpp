/*
 * Converts the learned-terms list to the JSON array the header describes and back, and keeps the
 * list in its file. Loading reads the file under a size limit, restricts its permissions, then
 * decodes it. A file that fails any of these steps is moved aside. If that move fails, the object
 * stops saving for the rest of the run, so the damaged file is never replaced.
 */
#include "LearnedTerms.h"

#include "core/BoundedFile.h"
#include "core/FileAside.h"
#include "core/Log.h"
#include "core/PrivateFiles.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cmath>

namespace tevu {

namespace learnedterms {

namespace {
// 2001-01-01 00:00:00 UTC in seconds since the Unix epoch.
constexpr double referenceEpoch = 978307200.0;
constexpr double largestExactInteger = 9007199254740992.0;  // 2^53: JSON numbers are doubles
}  // namespace

// Example: a date 1.5 s after 2001-01-01 00:00:00 UTC is 978307201500 ms after the Unix epoch,
// which gives 978307201.5 − 978307200 = 1.5.
double referenceSeconds(const QDateTime& date)
{
    return double(date.toMSecsSinceEpoch()) / 1000.0 - referenceEpoch;
}

QDateTime fromReferenceSeconds(double seconds)
{
    // Rounds to whole milliseconds, so 1.5 goes back to 978307201500 ms, the same date as above;
    // the result is always in UTC.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround((seconds + referenceEpoch) * 1000.0)), Qt::UTC);
}

QByteArray encode(const QList<LearnedTerm>& terms)
{
    QJsonArray array;
    for (const LearnedTerm& term : terms) {
        array.append(QJsonObject{{QStringLiteral("misheardAs"), term.misheardAs},
                                 {QStringLiteral("term"), term.term},
                                 {QStringLiteral("observations"), term.observations},
                                 {QStringLiteral("lastSeen"), referenceSeconds(term.lastSeen)}});
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<LearnedTerm>> decode(const QByteArray& data, QString* problem)
{
    auto fail = [&](const QString& why) -> std::optional<QList<LearnedTerm>> {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError)
        return fail(QStringLiteral("not JSON: ") + error.errorString());
    if (!document.isArray())
        return fail(QStringLiteral("not a JSON array"));
    QList<LearnedTerm> terms;
    const QJsonArray array = document.array();
    for (qsizetype i = 0; i < array.size(); ++i) {
        // An element that is not an object reads as an empty object whose values are all
        // undefined; the isObject test below rejects it.
        const QJsonObject object = array.at(i).toObject();
        const QJsonValue misheardAs = object.value(QStringLiteral("misheardAs"));
        const QJsonValue term = object.value(QStringLiteral("term"));
        const QJsonValue observations = object.value(QStringLiteral("observations"));
        const QJsonValue lastSeen = object.value(QStringLiteral("lastSeen"));
        const double count = observations.toDouble();
        const double seen = lastSeen.toDouble();
        // One bad element rejects the whole file instead of being skipped: a count such as 2.5, a
        // count beyond 2^53, or a lastSeen that is not finite or exceeds 1e11 in size all fail.
        if (!array.at(i).isObject() || !misheardAs.isString() || !term.isString() || !observations.isDouble()
            || !lastSeen.isDouble() || count != std::trunc(count) || std::abs(count) > largestExactInteger
            || !std::isfinite(seen) || std::abs(seen) > 1e11)
            return fail(QStringLiteral("element %1 is not a learned term").arg(i));
        terms.append({misheardAs.toString(), term.toString(), qint64(count), fromReferenceSeconds(seen)});
    }
    return terms;
}

}  // namespace learnedterms

LearnedTermsFile::LearnedTermsFile(QString folder) : folder(std::move(folder)) {}

QString LearnedTermsFile::path() const
{
    privatefiles::makeFolder(folder);  // a folder that cannot be made shows up as a failed read or write
    return folder + u'/' + fileName;
}

QList<LearnedTerm> LearnedTermsFile::load()
{
    const QString file = path();
    const BoundedFile input = BoundedFile::read(file, maxFileSize);
    // Only a missing file gives an empty list with nothing more done; a status other than read
    // leaves terms empty and carries the reader's problem into the log line.
    if (input.status == BoundedFile::Status::missing)
        return {};
    // What dictation learned from the user's words is the user's alone, also in a file of an earlier version.
    privatefiles::restrict(file);
    QString problem = input.problem;
    std::optional<QList<LearnedTerm>> terms;
    if (input.status == BoundedFile::Status::read)
        terms = learnedterms::decode(input.bytes, &problem);
    if (terms)
        return *terms;

    // Moving the file keeps the damaged data for the user and lets the next save start a fresh
    // file.
    movedAside = moveFileAside(file, QDateTime::currentDateTimeUtc());
    if (!movedAside.isEmpty()) {
        log(QStringLiteral("⚠️ Learned terms file ") + file + QStringLiteral(" could not be read (") + problem
            + QStringLiteral("); it was moved to ") + movedAside + QStringLiteral(" and learning starts afresh"));
    } else {
        keepOffDisk = true;
        log(QStringLiteral("❌ Learned terms file ") + file + QStringLiteral(" could not be read (") + problem
            + QStringLiteral(") nor moved aside; learned terms stay in memory for this run"));
    }
    return {};
}

bool LearnedTermsFile::save(const QList<LearnedTerm>& terms)
{
    if (keepOffDisk)
        return false;
    QSaveFile output(path());
    if (!output.open(QIODevice::WriteOnly))
        return false;
    // Permissions are set before any bytes are written; commit then puts the temporary file in
    // place of the old one, and returns false if a step failed.
    output.setPermissions(privatefiles::fileMode);
    output.write(learnedterms::encode(terms));
    return output.commit();
}

}  // namespace tevu
