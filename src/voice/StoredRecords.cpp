/*
 * Helpers that read the voice stores' JSON strictly. array parses the bytes and requires a
 * top-level array. check tests one element for its keys and types. records runs check over every
 * element and stops at the first bad one. The date helpers count milliseconds from 2001-01-01 UTC.
 */
#include "StoredRecords.h"

#include <cmath>

namespace tevu::storedRecords {

namespace {
const QDateTime referenceDate(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
constexpr double farthestSeconds = 1.0e11;
}  // namespace

double referenceSeconds(const QDateTime& date)
{
    // Example: 2001-01-01 00:00:02.250 UTC is 2250 ms after the reference, so 2.25 seconds;
    // earlier dates give negative seconds.
    return double(referenceDate.msecsTo(date)) / 1000.0;
}

QDateTime dateFromReferenceSeconds(double seconds)
{
    return referenceDate.addMSecs(qint64(std::llround(seconds * 1000.0)));
}

bool isDateSeconds(double seconds)
{
    // The bound is exclusive: exactly 1e11 is rejected.
    return std::abs(seconds) < farthestSeconds;
}

QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QJsonArray> array(const QByteArray& data, QString* error)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    // error must not be null, since every failure writes to it.
    if (parseError.error != QJsonParseError::NoError) {
        *error = QStringLiteral("not JSON (%1 at offset %2)").arg(parseError.errorString()).arg(parseError.offset);
        return std::nullopt;
    }
    if (!document.isArray()) {
        *error = QStringLiteral("not a list");
        return std::nullopt;
    }
    return document.array();
}

std::optional<QString> check(const QJsonValue& element, qsizetype index, std::initializer_list<Field> fields)
{
    if (!element.isObject())
        return QStringLiteral("element %1 is not a record").arg(index);
    const QJsonObject record = element.toObject();
    for (const auto& [key, type] : fields) {
        const QJsonValue value = record.value(QLatin1String(key));
        if (value.isUndefined())
            return QStringLiteral("element %1 has no \"%2\"").arg(index).arg(QLatin1String(key));
        // A key present with a JSON null has type Null, so it fails as the wrong type rather than
        // as missing.
        if (value.type() != type)
            return QStringLiteral("\"%2\" of element %1 has the wrong type").arg(index).arg(QLatin1String(key));
    }
    return std::nullopt;
}

std::variant<QList<QJsonObject>, QString> records(const QByteArray& data, std::initializer_list<Field> fields)
{
    QString error;
    const std::optional<QJsonArray> list = array(data, &error);
    if (!list)
        return error;
    QList<QJsonObject> result;
    result.reserve(list->size());
    for (qsizetype i = 0; i < list->size(); ++i) {
        // Element order is kept; one failing element makes the whole list fail with that element's
        // sentence.
        if (std::optional<QString> wrong = check(list->at(i), i, fields))
            return *wrong;
        result.append(list->at(i).toObject());
    }
    return result;
}

QString notData(const Preferences& defaults, const QString& key)
{
    return defaults.isUnreadable(key) ? QStringLiteral("the stored value cannot be decoded")
                                      : QStringLiteral("the stored value is not data");
}

std::optional<QUuid> uuid(const QJsonObject& record, qsizetype index, QString* error)
{
    // A missing or non-string "id" reads as empty text, which parses to the null UUID and fails
    // like any other text that is not a UUID.
    const QUuid id = QUuid::fromString(record.value(QStringLiteral("id")).toString());
    if (id.isNull()) {
        *error = QStringLiteral("\"id\" of element %1 is not a UUID").arg(index);
        return std::nullopt;
    }
    return id;
}

}  // namespace tevu::storedRecords
