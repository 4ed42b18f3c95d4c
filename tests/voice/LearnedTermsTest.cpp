/*
 * Checks the learned-terms store at two levels: learnedterms::encode and decode on byte arrays,
 * and LearnedTermsFile, which loads and saves one JSON file inside a folder. The decode cases are
 * table-driven, and a terms value of -1 means the bytes must be rejected with a problem message.
 * The file tests write or damage the file through the local read and write helpers. They then
 * check what load leaves on disk and in the captured log, and that a later save starts a fresh
 * file.
 */
#include "support/LogCapture.h"
#include "support/TestRegistry.h"
#include "voice/LearnedTerms.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tevu;
using namespace tevu::test;

namespace {

// Returns an empty array when the file cannot be opened, so a comparison against a path that no
// longer exists fails instead of stopping the test.
QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write(const QString& path, const QByteArray& data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// A fixed UTC instant, so every encoded lastSeen value is the same on each run.
const QDateTime monday(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC);

}  // namespace

// The learned-terms file: its JSON form, what counts as damaged, and that damage is moved aside and
// reported rather than written over.
class LearnedTermsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void encodesCompactlyWithReferenceDates();
    void decoding_data();
    void decoding();
    void missingFileIsAnEmptyList();
    void damagedFileIsMovedAsideAndReported_data();
    void damagedFileIsMovedAsideAndReported();
    void savingReplacesTheFileWhole();
};

void LearnedTermsTest::encodesCompactlyWithReferenceDates()
{
    // The 250 ms offset puts a fraction into lastSeen, which the expected JSON shows as .25
    // seconds.
    const QList<LearnedTerm> terms{{"Kubernets", "Kubernetes", 2, monday.addMSecs(250)}};
    const QByteArray json = learnedterms::encode(terms);
    // 2026-01-05 09:00:00.25 UTC is 789,296,400.25 s after 2001-01-01 (9,135 days and 9 hours).
    QCOMPARE(json, QByteArray(R"([{"lastSeen":789296400.25,"misheardAs":"Kubernets","observations":2,"term":"Kubernetes"}])"));
    // The decoded list must equal the original, so the quarter second has to survive the round
    // trip.
    QCOMPARE(learnedterms::decode(json), std::optional(terms));
    QCOMPARE(terms.first().id(), QString::fromUtf8("Kubernets→Kubernetes"));
}

void LearnedTermsTest::decoding_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("terms");  // -1: damaged

    // The second element has a negative lastSeen, an instant before the reference date, and it is
    // still accepted.
    QTest::newRow("two terms") << QByteArray(R"([{"misheardAs":"a1","term":"b1","observations":1,"lastSeen":1.5},
        {"misheardAs":"a2","term":"b2","observations":3,"lastSeen":-20}])") << 2;
    QTest::newRow("an empty list") << QByteArray("[]") << 0;
    QTest::newRow("extra keys are ignored") << QByteArray(R"([{"misheardAs":"a","term":"b","observations":1,"lastSeen":0,"x":1}])") << 1;
    // observations must be a whole number: 2.0 is accepted, while 1.5 and the text "1" in the rows
    // below are rejected.
    QTest::newRow("a whole number written with a fraction") << QByteArray(R"([{"misheardAs":"a","term":"b","observations":2.0,"lastSeen":0}])") << 1;
    QTest::newRow("an element without lastSeen") << QByteArray(R"([{"misheardAs":"a","term":"b","observations":1}])") << -1;
    QTest::newRow("observations as text") << QByteArray(R"([{"misheardAs":"a","term":"b","observations":"1","lastSeen":0}])") << -1;
    QTest::newRow("observations with a fraction") << QByteArray(R"([{"misheardAs":"a","term":"b","observations":1.5,"lastSeen":0}])") << -1;
    QTest::newRow("a term that is a number") << QByteArray(R"([{"misheardAs":"a","term":7,"observations":1,"lastSeen":0}])") << -1;
    // A single bad element rejects the whole list rather than being dropped from it.
    QTest::newRow("one bad element spoils the list") << QByteArray(R"([{"misheardAs":"a","term":"b","observations":1,"lastSeen":0}, 5])") << -1;
    QTest::newRow("an object instead of a list") << QByteArray(R"({"misheardAs":"a"})") << -1;
    QTest::newRow("not JSON") << QByteArray("[{") << -1;
    // Empty input counts as damaged, unlike the empty list "[]" above.
    QTest::newRow("nothing") << QByteArray() << -1;
}

void LearnedTermsTest::decoding()
{
    QFETCH(QByteArray, json);
    QFETCH(int, terms);
    QString problem;
    const auto decoded = learnedterms::decode(json, &problem);
    QCOMPARE(decoded.has_value(), terms >= 0);
    if (decoded)
        QCOMPARE(decoded->size(), terms);
    else
        QVERIFY(!problem.isEmpty());
}

void LearnedTermsTest::missingFileIsAnEmptyList()
{
    QTemporaryDir folder;
    LogCapture logs;
    // The folder passed here does not exist yet, and load creates it even though there is no file
    // to read.
    LearnedTermsFile file(folder.path() + "/tevu");
    QVERIFY(file.load().isEmpty());
    // A missing file is not damage, so nothing is logged.
    QVERIFY(logs.lines().isEmpty());
    QVERIFY(QDir(folder.path() + "/tevu").exists());
}

void LearnedTermsTest::damagedFileIsMovedAsideAndReported_data()
{
    QTest::addColumn<QByteArray>("damaged");
    QTest::addColumn<QString>("reported");
    QTest::newRow("a term without its date") << QByteArray(R"([{"misheardAs":"Kubernets","term":"Kubernetes","observations":4}])")
                                             << QStringLiteral("could not be read (");
    // maxFileSize spaces inside brackets make a file two bytes over the limit, which must be
    // refused by size alone and reported with the too-large reason.
    QTest::newRow("far larger than the terms kept: not read at all")
        << "[" + QByteArray(LearnedTermsFile::maxFileSize, ' ') + "]" << QStringLiteral("could not be read (it is too large: ");
}

void LearnedTermsTest::damagedFileIsMovedAsideAndReported()
{
    QFETCH(QByteArray, damaged);
    QFETCH(QString, reported);
    QTemporaryDir folder;
    LogCapture logs;
    LearnedTermsFile file(folder.path());
    write(file.path(), damaged);

    QVERIFY(file.load().isEmpty());
    // load moves the damaged file away instead of leaving it to be overwritten. Its bytes must
    // reach the .corrupt- path unchanged, and the single log line must name both that path and the
    // reason.
    QVERIFY(!QFile::exists(file.path()));
    QVERIFY(file.movedAsidePath().startsWith(file.path() + ".corrupt-"));
    QCOMPARE(read(file.movedAsidePath()), damaged);
    QCOMPARE(logs.lines().size(), 1);
    QVERIFY(logs.lines().first().contains(file.movedAsidePath()));
    QVERIFY(logs.lines().first().contains(reported));

    // The next save starts a new file; the damaged one stays where it was moved.
    QVERIFY(file.save({{"Dokcer", "Docker", 1, monday}}));
    QCOMPARE(learnedterms::decode(read(file.path()))->size(), 1);
    QCOMPARE(read(file.movedAsidePath()), damaged);
}

void LearnedTermsTest::savingReplacesTheFileWhole()
{
    QTemporaryDir folder;
    LearnedTermsFile file(folder.path());
    QVERIFY(file.save({{"a1", "b1", 1, monday}, {"a2", "b2", 2, monday}}));
    // Saving an empty list replaces the two earlier terms entirely, leaving only "[]".
    QVERIFY(file.save({}));
    QCOMPARE(read(file.path()), QByteArray("[]"));
    // No temporary file is left beside it.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{LearnedTermsFile::fileName});
}

TEVU_TEST(LearnedTermsTest)
#include "LearnedTermsTest.moc"
