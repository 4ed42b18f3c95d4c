#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace tevu {

// A change the database applies to a field's current value when it writes: put it in a write's data in place
// of a plain value (as the document database's own field values work).
struct FieldValue {
    enum class Kind { serverTimestamp, increment, arrayUnion, arrayRemove };
    Kind kind = Kind::serverTimestamp;
    QVariant operand;     // increment: a qint64 or a double
    QVariantList values;  // arrayUnion / arrayRemove

    static QVariant serverTimestamp();
    static QVariant increment(qint64 by);
    static QVariant increment(double by);
    static QVariant arrayUnion(const QVariantList& values);
    static QVariant arrayRemove(const QVariantList& values);

    bool operator==(const FieldValue& other) const = default;
};

// One document as the database holds it. Field values are QVariants: bool, qint64, double, QString,
// QDateTime (UTC), QByteArray, QVariantList, QVariantMap, or a null QVariant.
struct DocumentSnapshot {
    QString path;  // "users/<uid>"
    bool exists = false;
    QVariantMap data;
    QString updateTime;  // the server's text, compared as such: a change is a different text
};

namespace firestore {

// The REST API's typed JSON ("integerValue", "mapValue", ...) in both directions. Decoding is strict:
// anything that is not a well-formed value fails, and the caller discards the whole answer.
QJsonObject encodeValue(const QVariant& value);
std::optional<QVariant> decodeValue(const QJsonValue& json, QString* error = nullptr);
QJsonObject encodeFields(const QVariantMap& fields);
std::optional<QVariantMap> decodeFields(const QJsonValue& json, QString* error = nullptr);

// A document resource ({"name", "fields", "createTime", "updateTime"}) under `documentsRoot`
// ("projects/<p>/databases/(default)/documents").
std::optional<DocumentSnapshot> decodeDocument(const QJsonObject& json, const QString& documentsRoot,
                                               QString* error = nullptr);

// A field path of dotted, plain names ("voiceAnalytics.totalWords"); false for anything else.
bool isValidFieldPath(const QString& path);
// A document path "collection/id[/collection/id...]" whose ids cannot leave their place ("/" or "..").
bool isValidDocumentPath(const QString& path);

// Numbers as the ledger reads them: a double, or an integer turned into one; an integer, or a whole double.
std::optional<double> asDouble(const QVariant& value);
std::optional<qint64> asInteger(const QVariant& value);

}  // namespace firestore
}  // namespace tevu

Q_DECLARE_METATYPE(tevu::FieldValue)
