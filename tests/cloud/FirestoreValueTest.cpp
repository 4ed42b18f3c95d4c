/*
 * Tests the conversion between QVariant values and the typed JSON of the document database's REST
 * API in both directions, along with document decoding, write building, document path checks and
 * numeric coercion. Each data-driven slot is fed row by row from its matching _data function, so
 * one table entry is one case. The round-trip table is used for both directions: every row is
 * encoded and compared byte for byte, then decoded and compared by value and by type. In
 * buildWrite, the tests show that a third argument of true gives a full replacement with no mask,
 * and a fourth argument of true adds an exists precondition.
 */
#include "cloud/Firestore.h"
#include "cloud/FirestoreValue.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace tevu;

namespace {
// Yields an empty object when the text is not valid JSON or is not an object, so a typo in a
// literal surfaces as a failed decode rather than a crash.
QJsonObject parse(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}
}  // namespace

// The typed JSON of the database's REST API, both ways, and the writes built from field maps.
class FirestoreValueTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void valuesSurviveTheRoundTrip_data();
    void valuesSurviveTheRoundTrip();
    void malformedValuesAreRefused_data();
    void malformedValuesAreRefused();
    void documentsDecode();
    void updatesBecomeMasksAndTransforms();
    void setReplacesTheWholeDocument();
    void invalidFieldPathsAreRefused();
    void documentPaths_data();
    void documentPaths();
    void ledgerNumbers_data();
    void ledgerNumbers();
};

void FirestoreValueTest::valuesSurviveTheRoundTrip_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("a double") << QVariant(49.99) << QByteArray(R"({"doubleValue":49.99})");
    // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly, so as a JSON number it
    // would lose its last digit; the text form keeps all 64 bits.
    QTest::newRow("a 64-bit integer travels as text")
        << QVariant::fromValue(qint64(9007199254740993)) << QByteArray(R"({"integerValue":"9007199254740993"})");
    QTest::newRow("text") << QVariant(QStringLiteral("free")) << QByteArray(R"({"stringValue":"free"})");
    QTest::newRow("a boolean") << QVariant(true) << QByteArray(R"({"booleanValue":true})");
    QTest::newRow("null") << QVariant() << QByteArray(R"({"nullValue":null})");
    // The empty list encodes to an arrayValue with no "values" member, and decoding that bare
    // object must still give an empty list.
    QTest::newRow("an empty array has no values member") << QVariant(QVariantList()) << QByteArray(R"({"arrayValue":{}})");
    QTest::newRow("an array of words")
        << QVariant(QVariantList{QStringLiteral("Kubernetes"), QStringLiteral("tevu")})
        << QByteArray(R"({"arrayValue":{"values":[{"stringValue":"Kubernetes"},{"stringValue":"tevu"}]}})");
    // Compact JSON prints the whole double 0.0 as 0, so decoding has to trust "doubleValue" for
    // the type rather than the digits.
    QTest::newRow("a map of doubles")
        << QVariant(QVariantMap{{QStringLiteral("totalWords"), 0.0}})
        << QByteArray(R"({"mapValue":{"fields":{"totalWords":{"doubleValue":0}}}})");
    // JSON has no number for infinity, so it travels as a string under the double kind.
    QTest::newRow("infinity is spelled out") << QVariant(qInf()) << QByteArray(R"({"doubleValue":"Infinity"})");
    // The timestamp keeps its milliseconds as three digits and its UTC zone as the Z suffix.
    QTest::newRow("a timestamp in UTC")
        << QVariant(QDateTime(QDate(2026, 1, 5), QTime(9, 0, 1, 250), Qt::UTC))
        << QByteArray(R"({"timestampValue":"2026-01-05T09:00:01.250Z"})");
}

void FirestoreValueTest::valuesSurviveTheRoundTrip()
{
    QFETCH(QVariant, value);
    QFETCH(QByteArray, json);
    // Compact output makes the byte comparison exact; QJsonObject writes keys sorted, so nested
    // key order is predictable.
    QCOMPARE(QJsonDocument(firestore::encodeValue(value)).toJson(QJsonDocument::Compact), json);
    const auto decoded = firestore::decodeValue(QJsonDocument::fromJson(json).object());
    QVERIFY(decoded);
    QCOMPARE(*decoded, value);
    // QVariant equality can match values across numeric types, so the typeId check catches a
    // double coming back as an integer or the reverse.
    QCOMPARE(decoded->typeId(), value.typeId());
}

void FirestoreValueTest::malformedValuesAreRefused_data()
{
    QTest::addColumn<QByteArray>("json");
    // Integers must arrive as strings; a bare JSON number is refused even though it would be
    // representable.
    QTest::newRow("an integer as a JSON number") << QByteArray(R"({"integerValue":12})");
    QTest::newRow("an integer that is not a number") << QByteArray(R"({"integerValue":"12abc"})");
    QTest::newRow("an unknown kind") << QByteArray(R"({"fancyValue":"x"})");
    // A value object must carry exactly one kind member.
    QTest::newRow("two kinds at once") << QByteArray(R"({"stringValue":"a","doubleValue":1})");
    // An error in a nested element must make the whole value fail, not just drop that element.
    QTest::newRow("a bad element deep in a map")
        << QByteArray(R"({"mapValue":{"fields":{"a":{"arrayValue":{"values":[{"stringValue":1}]}}}}})");
    QTest::newRow("a timestamp that is no date") << QByteArray(R"({"timestampValue":"yesterday"})");
    // A five-digit year is refused even though the text is otherwise well formed.
    QTest::newRow("a timestamp past the year 9999") << QByteArray(R"({"timestampValue":"10000-01-01T00:00:00Z"})");
}

void FirestoreValueTest::malformedValuesAreRefused()
{
    QFETCH(QByteArray, json);
    QString error;
    // On refusal decodeValue returns an empty result and writes a message through the optional
    // error pointer; both are checked.
    QVERIFY(!firestore::decodeValue(QJsonDocument::fromJson(json).object(), &error));
    QVERIFY(!error.isEmpty());
}

void FirestoreValueTest::documentsDecode()
{
    // decodeDocument strips this prefix from the document name to give the relative path checked
    // below.
    const QString root = QStringLiteral("projects/demo-tevu/databases/(default)/documents");
    const auto snapshot = firestore::decodeDocument(
        parse(R"({"name":"projects/demo-tevu/databases/(default)/documents/users/u1",
                  "fields":{"credits":{"integerValue":"12"}},"updateTime":"2026-01-05T09:00:00.447546Z"})"),
        root);
    QVERIFY(snapshot);
    QCOMPARE(snapshot->path, QStringLiteral("users/u1"));
    QVERIFY(snapshot->exists);
    QCOMPARE(snapshot->data.value(QStringLiteral("credits")), QVariant::fromValue(qint64(12)));
    // updateTime stays as its original text, keeping all six fractional digits that a millisecond
    // QDateTime would drop.
    QCOMPARE(snapshot->updateTime, QStringLiteral("2026-01-05T09:00:00.447546Z"));

    // A document without fields has no "fields" member at all; it still exists.
    const auto empty = firestore::decodeDocument(
        parse(R"({"name":"projects/demo-tevu/databases/(default)/documents/users/u2","updateTime":"t"})"), root);
    QVERIFY(empty && empty->exists && empty->data.isEmpty());

    // A name under a different project's root is refused rather than given a wrong relative path.
    QVERIFY(!firestore::decodeDocument(parse(R"({"name":"projects/other/databases/(default)/documents/users/u1",
                                                 "updateTime":"t"})"), root));
    // A document without updateTime is refused.
    QVERIFY(!firestore::decodeDocument(parse(R"({"name":"projects/demo-tevu/databases/(default)/documents/users/u1"})"), root));
}

void FirestoreValueTest::updatesBecomeMasksAndTransforms()
{
    // Dotted keys are nested field paths. Plain values go into the update fields as nested maps
    // and into the mask. The FieldValue sentinels become transforms instead, and appear in neither
    // the fields nor the mask.
    const auto write = firestore::buildWrite(
        QStringLiteral("doc"),
        {{QStringLiteral("voiceAnalytics.longestSession"), 30.0},
         {QStringLiteral("voiceAnalytics.totalWords"), FieldValue::increment(qint64(3))},
         {QStringLiteral("voiceAnalytics.totalRecordingTime"), FieldValue::increment(-48.0)},
         {QStringLiteral("dictionaryWords"), FieldValue::arrayUnion({QStringLiteral("tevu")})},
         {QStringLiteral("createdAt"), FieldValue::serverTimestamp()}},
        false, true);
    QVERIFY(write);
    // Transforms are listed sorted by field path. The integer increment keeps the integer kind as
    // text, the double increment stays a double, arrayUnion becomes appendMissingElements and
    // serverTimestamp becomes REQUEST_TIME.
    QCOMPARE(QJsonDocument(*write).toJson(QJsonDocument::Compact),
             QByteArray(R"({"currentDocument":{"exists":true},)"
                        R"("update":{"fields":{"voiceAnalytics":{"mapValue":{"fields":{"longestSession":{"doubleValue":30}}}}},"name":"doc"},)"
                        R"("updateMask":{"fieldPaths":["voiceAnalytics.longestSession"]},)"
                        R"("updateTransforms":[{"fieldPath":"createdAt","setToServerValue":"REQUEST_TIME"},)"
                        R"({"appendMissingElements":{"values":[{"stringValue":"tevu"}]},"fieldPath":"dictionaryWords"},)"
                        R"({"fieldPath":"voiceAnalytics.totalRecordingTime","increment":{"doubleValue":-48}},)"
                        R"({"fieldPath":"voiceAnalytics.totalWords","increment":{"integerValue":"3"}}]})"));
}

void FirestoreValueTest::setReplacesTheWholeDocument()
{
    // With replacement on and no precondition, plain fields go into update while the server
    // timestamp still becomes a transform.
    const auto write = firestore::buildWrite(QStringLiteral("doc"),
                                             {{QStringLiteral("credits"), 50.0},
                                              {QStringLiteral("dictionaryWords"), QVariantList()},
                                              {QStringLiteral("createdAt"), FieldValue::serverTimestamp()}},
                                             true, std::nullopt);
    QVERIFY(write);
    QVERIFY(!write->contains(QStringLiteral("updateMask")));  // no mask: every other field goes
    QVERIFY(!write->contains(QStringLiteral("currentDocument")));
    // keys() returns sorted names. The empty list is kept as a real field, but the timestamp
    // sentinel is absent.
    QCOMPARE(write->value(QStringLiteral("update"))[QStringLiteral("fields")].toObject().keys(),
             (QStringList{QStringLiteral("credits"), QStringLiteral("dictionaryWords")}));
}

void FirestoreValueTest::invalidFieldPathsAreRefused()
{
    // An empty segment between dots is refused.
    QVERIFY(!firestore::buildWrite(QStringLiteral("doc"), {{QStringLiteral("a..b"), 1.0}}, false, true));
    // Backquoted segments are not accepted either.
    QVERIFY(!firestore::buildWrite(QStringLiteral("doc"), {{QStringLiteral("`odd name`"), 1.0}}, false, true));
    // A dotted path is refused when the whole document is replaced, even though the same path is
    // allowed for an update.
    QVERIFY(!firestore::buildWrite(QStringLiteral("doc"), {{QStringLiteral("map.inner"), 1.0}}, true, std::nullopt));
}

void FirestoreValueTest::documentPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("valid");
    // A valid path has exactly two segments: a collection and a non-empty id.
    QTest::newRow("a user's document") << QStringLiteral("users/DLeWGEJd3Vh3QijpjjRRHZdgOod3") << true;
    QTest::newRow("an empty user id") << QStringLiteral("users/") << false;
    QTest::newRow("an id that climbs out") << QStringLiteral("users/..") << false;
    QTest::newRow("an id with a slash points elsewhere") << QStringLiteral("users/a/b") << false;
    QTest::newRow("a collection, not a document") << QStringLiteral("users") << false;
    // An id wrapped in double underscores is refused as reserved.
    QTest::newRow("reserved names") << QStringLiteral("users/__x__") << false;
}

void FirestoreValueTest::documentPaths()
{
    QFETCH(QString, path);
    QFETCH(bool, valid);
    QCOMPARE(firestore::isValidDocumentPath(path), valid);
}

void FirestoreValueTest::ledgerNumbers_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<std::optional<double>>("asDouble");
    QTest::addColumn<std::optional<qint64>>("asInteger");
    // asDouble takes integers and doubles alike; asInteger takes doubles only when they are whole.
    QTest::newRow("the integer 12") << QVariant::fromValue(qint64(12)) << std::optional<double>(12.0) << std::optional<qint64>(12);
    QTest::newRow("a whole double") << QVariant(3.0) << std::optional<double>(3.0) << std::optional<qint64>(3);
    QTest::newRow("a fraction is no integer") << QVariant(3.5) << std::optional<double>(3.5) << std::optional<qint64>();
    // Numeric text is not converted, and an invalid QVariant gives empty results from both.
    QTest::newRow("text is no number") << QVariant(QStringLiteral("12")) << std::optional<double>() << std::optional<qint64>();
    QTest::newRow("missing") << QVariant() << std::optional<double>() << std::optional<qint64>();
}

void FirestoreValueTest::ledgerNumbers()
{
    QFETCH(QVariant, value);
    QFETCH(std::optional<double>, asDouble);
    QFETCH(std::optional<qint64>, asInteger);
    QCOMPARE(firestore::asDouble(value), asDouble);
    QCOMPARE(firestore::asInteger(value), asInteger);
}

TEVU_TEST(FirestoreValueTest)
#include "FirestoreValueTest.moc"
