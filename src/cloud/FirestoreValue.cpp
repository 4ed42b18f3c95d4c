/*
 * Converts between the app's QVariant field values and the Firestore REST API's typed JSON, where
 * each value is an object with one member naming its kind, such as {"integerValue": "42"}.
 * encodeValue and decodeValue recurse through arrays and maps by way of encodeFields and
 * decodeFields. decodeDocument builds a DocumentSnapshot from a document resource on top of them.
 * Decoding stops at the first bad value and passes the innermost error text up unchanged. The
 * FieldValue factories wrap write transforms in QVariants, and the path checks and number readers
 * serve callers that build writes or read decoded numbers.
 */
#include "FirestoreValue.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace tevu {

namespace {
// The FieldValue travels inside a QVariant so it can sit in a write's QVariantMap next to plain
// values; the header's Q_DECLARE_METATYPE makes it storable.
QVariant wrap(FieldValue value)
{
    return QVariant::fromValue(std::move(value));
}

// A null pointer means the caller does not want the reason, so every failure path can report
// without checking it first.
void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}
}  // namespace

QVariant FieldValue::serverTimestamp()
{
    return wrap({Kind::serverTimestamp, {}, {}});
}

// The operand keeps its C++ type, qint64 here and double in the overload below, so an integer
// increment stays distinguishable from a floating one.
QVariant FieldValue::increment(qint64 by)
{
    return wrap({Kind::increment, QVariant::fromValue(by), {}});
}

QVariant FieldValue::increment(double by)
{
    return wrap({Kind::increment, QVariant::fromValue(by), {}});
}

// The list is kept as given; duplicates within it are not removed here.
QVariant FieldValue::arrayUnion(const QVariantList& values)
{
    return wrap({Kind::arrayUnion, {}, values});
}

QVariant FieldValue::arrayRemove(const QVariantList& values)
{
    return wrap({Kind::arrayRemove, {}, values});
}

namespace firestore {

QJsonObject encodeValue(const QVariant& value)
{
    // Dispatches on the QVariant's exact type id; any type not listed, including an invalid
    // QVariant, falls to the default and is encoded as nullValue.
    switch (value.typeId()) {
    case QMetaType::Bool:
        return {{QStringLiteral("booleanValue"), value.toBool()}};
    // Every listed integer type is widened through toLongLong, so 7 held as an int or as a short
    // both become {"integerValue": "7"}.
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        // The API carries 64-bit integers as text so that JSON readers keep every digit.
        return {{QStringLiteral("integerValue"), QString::number(value.toLongLong())}};
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        // JSON has no infinity or NaN: the API spells them out.
        if (std::isnan(number))
            return {{QStringLiteral("doubleValue"), QStringLiteral("NaN")}};
        // The sign picks the spelling: -1.0 / 0.0 gives "-Infinity".
        if (std::isinf(number))
            return {{QStringLiteral("doubleValue"), number > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity")}};
        return {{QStringLiteral("doubleValue"), number}};
    }
    case QMetaType::QString:
        return {{QStringLiteral("stringValue"), value.toString()}};
    case QMetaType::QDateTime:
        return {{QStringLiteral("timestampValue"),
                 value.toDateTime().toUTC().toString(Qt::ISODateWithMs)}};
    case QMetaType::QByteArray:
        // Standard Base64 with padding, which is plain ASCII, so fromLatin1 loses nothing; the
        // bytes "hi" become "aGk=".
        return {{QStringLiteral("bytesValue"), QString::fromLatin1(value.toByteArray().toBase64())}};
    case QMetaType::QVariantList:
    // A QStringList converts element by element through toList, so each element encodes as a
    // stringValue.
    case QMetaType::QStringList: {
        QJsonArray values;
        for (const QVariant& element : value.toList())
            values.append(encodeValue(element));
        QJsonObject array;
        // An empty list is sent as {"arrayValue": {}} with no "values" member, the same form
        // decodeValue accepts for an empty array.
        if (!values.isEmpty())
            array.insert(QStringLiteral("values"), values);
        return {{QStringLiteral("arrayValue"), array}};
    }
    case QMetaType::QVariantMap: {
        QJsonObject map;
        const QVariantMap fields = value.toMap();
        // Likewise an empty map becomes {"mapValue": {}}.
        if (!fields.isEmpty())
            map.insert(QStringLiteral("fields"), encodeFields(fields));
        return {{QStringLiteral("mapValue"), map}};
    }
    default:
        return {{QStringLiteral("nullValue"), QJsonValue::Null}};
    }
}

// Each key becomes the JSON member name unchanged; it is not checked as a field path here.
QJsonObject encodeFields(const QVariantMap& fields)
{
    QJsonObject json;
    for (auto it = fields.begin(); it != fields.end(); ++it)
        json.insert(it.key(), encodeValue(it.value()));
    return json;
}

std::optional<QVariant> decodeValue(const QJsonValue& json, QString* error)
{
    // Exactly one member is required, so {} or an object with both "stringValue" and
    // "integerValue" fails before any kind is looked at.
    if (!json.isObject() || json.toObject().size() != 1) {
        setError(error, QStringLiteral("a value is not an object with one member"));
        return std::nullopt;
    }
    const QJsonObject object = json.toObject();
    const QString kind = object.begin().key();
    const QJsonValue inner = object.begin().value();
    // The inner value of nullValue is not checked.
    if (kind == QLatin1String("nullValue"))
        return QVariant();
    if (kind == QLatin1String("booleanValue") && inner.isBool())
        return QVariant(inner.toBool());
    // The integer must come as a decimal string in qint64 range: "42" gives 42, while the JSON
    // number 42 or "9223372036854775808" leave ok false and fall through to the final error.
    if (kind == QLatin1String("integerValue")) {
        bool ok = false;
        const qint64 number = inner.isString() ? inner.toString().toLongLong(&ok) : 0;
        if (ok)
            return QVariant::fromValue(number);
    }
    // Any other text or type for a double also falls through to the final error.
    if (kind == QLatin1String("doubleValue")) {
        if (inner.isDouble())
            return QVariant(inner.toDouble());
        // Infinity and NaN travel as text.
        if (inner.toString() == QLatin1String("Infinity"))
            return QVariant(std::numeric_limits<double>::infinity());
        if (inner.toString() == QLatin1String("-Infinity"))
            return QVariant(-std::numeric_limits<double>::infinity());
        if (inner.toString() == QLatin1String("NaN"))
            return QVariant(std::numeric_limits<double>::quiet_NaN());
    }
    if (kind == QLatin1String("stringValue") && inner.isString())
        return QVariant(inner.toString());
    if (kind == QLatin1String("timestampValue") && inner.isString()) {
        // Converted to UTC so decoded timestamps match the form encodeValue writes.
        const QDateTime time = QDateTime::fromString(inner.toString(), Qt::ISODateWithMs).toUTC();
        // The database's timestamps lie in the years 1 to 9999.
        if (time.isValid() && time.date().year() >= 1 && time.date().year() <= 9999)
            return QVariant(time);
    }
    if (kind == QLatin1String("bytesValue") && inner.isString()) {
        // With AbortOnBase64DecodingErrors any character outside the alphabet yields an empty
        // optional, so bad text fails instead of decoding partially.
        auto decoded = QByteArray::fromBase64Encoding(inner.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (decoded)
            return QVariant(*decoded);
    }
    // A reference decodes to a plain QString and cannot be told from a stringValue afterwards.
    if (kind == QLatin1String("referenceValue") && inner.isString())
        return QVariant(inner.toString());
    // A geo point becomes a QVariantMap of its JSON members as they are, without checking them.
    if (kind == QLatin1String("geoPointValue") && inner.isObject())
        return QVariant(inner.toObject().toVariantMap());
    if (kind == QLatin1String("arrayValue") && inner.isObject()) {
        const QJsonValue values = inner.toObject().value(QStringLiteral("values"));
        // A missing "values" means an empty array; present but not an array, it falls through to
        // the final error.
        if (values.isUndefined())
            return QVariant(QVariantList());
        if (values.isArray()) {
            QVariantList list;
            for (const QJsonValue& element : values.toArray()) {
                auto decoded = decodeValue(element, error);
                // The element's own call already set the error text, so it is passed up untouched.
                if (!decoded)
                    return std::nullopt;
                list.append(*decoded);
            }
            return QVariant(list);
        }
    }
    if (kind == QLatin1String("mapValue") && inner.isObject()) {
        const QJsonValue fields = inner.toObject().value(QStringLiteral("fields"));
        // Same rule as arrays; a "fields" that is present but not an object fails inside
        // decodeFields.
        if (fields.isUndefined())
            return QVariant(QVariantMap());
        auto decoded = decodeFields(fields, error);
        if (decoded)
            return QVariant(*decoded);
        return std::nullopt;
    }
    // Reached by an unknown kind and by every known kind whose inner value had the wrong shape.
    setError(error, QStringLiteral("a value of kind \"%1\" is malformed").arg(kind));
    return std::nullopt;
}

// The first member that fails discards the whole map; no partial result is returned.
std::optional<QVariantMap> decodeFields(const QJsonValue& json, QString* error)
{
    if (!json.isObject()) {
        setError(error, QStringLiteral("\"fields\" is not an object"));
        return std::nullopt;
    }
    QVariantMap fields;
    const QJsonObject object = json.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        auto value = decodeValue(it.value(), error);
        if (!value)
            return std::nullopt;
        fields.insert(it.key(), *value);
    }
    return fields;
}

std::optional<DocumentSnapshot> decodeDocument(const QJsonObject& json, const QString& documentsRoot, QString* error)
{
    const QString name = json.value(QStringLiteral("name")).toString();
    // The slash keeps a name under a longer root that only begins with the same text from
    // matching. With root "projects/p/databases/(default)/documents" and name
    // ".../documents/users/abc", path becomes "users/abc".
    const QString prefix = documentsRoot + QLatin1Char('/');
    if (!name.startsWith(prefix)) {
        setError(error, QStringLiteral("a document has no name under this database"));
        return std::nullopt;
    }
    DocumentSnapshot snapshot;
    snapshot.path = name.mid(prefix.size());
    // Only a received resource is decoded here, so the snapshot always exists; createTime is not
    // read.
    snapshot.exists = true;
    snapshot.updateTime = json.value(QStringLiteral("updateTime")).toString();
    // A missing or non-string updateTime reads as empty text and rejects the document.
    if (snapshot.updateTime.isEmpty()) {
        setError(error, QStringLiteral("a document has no update time"));
        return std::nullopt;
    }
    // A document without fields has no "fields" member at all.
    const QJsonValue fields = json.value(QStringLiteral("fields"));
    if (!fields.isUndefined()) {
        auto decoded = decodeFields(fields, error);
        if (!decoded)
            return std::nullopt;
        snapshot.data = *decoded;
    }
    return snapshot;
}

bool isValidFieldPath(const QString& path)
{
    // Each segment is an ASCII letter or underscore followed by letters, digits or underscores:
    // "voiceAnalytics.totalWords" matches, while "", "1a", "a..b" and "a.b." do not. Names that
    // would need backquotes are refused.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)*$"));
    return plain.match(path).hasMatch();
}

bool isValidDocumentPath(const QString& path)
{
    const QStringList segments = path.split(QLatin1Char('/'));
    // An even count of at least two means the path ends on a document id: "users/abc" passes,
    // "users" and "users/abc/notes" fail. The empty string splits into one empty segment and
    // fails, and a leading or trailing slash adds an empty segment.
    if (segments.size() < 2 || segments.size() % 2 != 0)
        return false;
    for (const QString& segment : segments) {
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")
            || segment.startsWith(QLatin1String("__")) || segment.size() > 1500)
            return false;
    }
    return true;
}

// Only the Double and LongLong type ids count, which are what decodeValue produces; a QVariant
// holding an int gives nothing.
std::optional<double> asDouble(const QVariant& value)
{
    if (value.typeId() == QMetaType::Double)
        return value.toDouble();
    if (value.typeId() == QMetaType::LongLong)
        return double(value.toLongLong());
    return std::nullopt;
}

std::optional<qint64> asInteger(const QVariant& value)
{
    if (value.typeId() == QMetaType::LongLong)
        return value.toLongLong();
    // A whole number stored as a double still counts (increments of an integer into a double field make one).
    if (value.typeId() == QMetaType::Double) {
        const double number = value.toDouble();
        // The bound stays under 2^53, where every whole double is exact, so 42.0 gives 42 while
        // 42.5, 1e16 and infinities give nothing.
        if (std::isfinite(number) && number == std::trunc(number) && std::abs(number) < 9.0e15)
            return qint64(number);
    }
    return std::nullopt;
}

}  // namespace firestore
}  // namespace tevu
