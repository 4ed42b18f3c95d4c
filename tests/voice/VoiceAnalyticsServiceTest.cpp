/*
 * Checks the dictation statistics service against a fixture that holds fake preferences, a fake
 * clock and a scripted Firestore peer. The areas covered are word counting, recording a dictation
 * into the local totals and the stored list, mirroring the totals to the cloud as commit writes,
 * taking in snapshots, the words-per-minute pace, the one-time repair of overlong durations, and
 * recovery from an unreadable stored list. Each test builds a VoiceDataFixture and drives
 * VoiceAnalyticsService::shared() with recordSession or startListening. It then runs the clock or
 * waits with settle until the peer has seen the expected requests. The helpers seed cloud
 * documents and read back numbers and commit contents.
 */
#include "VoiceDataFixture.h"

#include "support/TestRegistry.h"
#include "voice/VoiceAnalyticsService.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTest>

using namespace tevu;
using namespace tevu::test;

namespace {
using Dictations = QList<QPair<qint64, double>>;  // words, seconds

// Preference keys the service keeps its local totals, its dictation list and its repair flag
// under; the tests seed and read them directly.
const QString totalWords = QStringLiteral("voiceAnalytics_totalWords");
const QString totalSessions = QStringLiteral("voiceAnalytics_totalSessions");
const QString totalTime = QStringLiteral("voiceAnalytics_totalRecordingTime");
const QString longest = QStringLiteral("voiceAnalytics_longestSession");
const QString sessionsKey = QStringLiteral("voiceAnalytics_sessions");
const QString repairedKey = QStringLiteral("voiceAnalytics_repairedImplausibleSessions");

// Builds a user document whose voiceAnalytics map holds the four totals, each encoded as a double
// value, to seed the peer's cloud state.
QJsonObject statisticsDocument(double words, double sessions, double time, double longestSession)
{
    return {{QStringLiteral("voiceAnalytics"),
             QJsonObject{{QStringLiteral("mapValue"),
                          QJsonObject{{QStringLiteral("fields"),
                                       QJsonObject{{QStringLiteral("totalWords"), FirestorePeer::doubleValue(words)},
                                                   {QStringLiteral("totalSessions"), FirestorePeer::doubleValue(sessions)},
                                                   {QStringLiteral("totalRecordingTime"), FirestorePeer::doubleValue(time)},
                                                   {QStringLiteral("longestSession"), FirestorePeer::doubleValue(longestSession)}}}}}}}};
}

// The cloud statistics as numbers, whichever kind the database keeps them as.
double cloud(const QJsonObject& fields, const QString& name)
{
    // Indexing missing keys yields undefined values, so an absent field gives an empty object and
    // the result falls through to 0.
    const QJsonObject value = fields[QStringLiteral("voiceAnalytics")][QStringLiteral("mapValue")][QStringLiteral("fields")][name].toObject();
    // Firestore's JSON form carries integerValue as a string, so {"integerValue":"14"} has to go
    // through toString() to become 14.0.
    return value.contains(QStringLiteral("integerValue")) ? value[QStringLiteral("integerValue")].toString().toDouble()
                                                          : value[QStringLiteral("doubleValue")].toDouble();
}

// The field paths and transforms of the one write in a commit body.
struct Write {
    // Paths in the write's updateMask, that is values written outright; in these tests only
    // longestSession appears here.
    QStringList plainFields;
    // Server-side transforms such as increment, keyed by their fieldPath so that keys() comes back
    // sorted.
    QMap<QString, QJsonObject> transforms;
};
Write writeOf(const QJsonObject& commitBody)
{
    Write result;
    // Only the first write of the commit is examined; the tests expect each commit to carry
    // exactly one.
    const QJsonObject write = commitBody[QStringLiteral("writes")].toArray().first().toObject();
    for (const QJsonValue& path : write[QStringLiteral("updateMask")][QStringLiteral("fieldPaths")].toArray())
        result.plainFields << path.toString();
    for (const QJsonValue& transform : write[QStringLiteral("updateTransforms")].toArray())
        result.transforms.insert(transform[QStringLiteral("fieldPath")].toString(), transform.toObject());
    return result;
}

// A dictation timestamped minutesAgo minutes before the fixture's wall clock, with a fresh UUID
// and a one-letter transcription; distinct offsets give distinct times for the pace tests.
VoiceSession session(qint64 words, double duration, int minutesAgo = 0)
{
    return {QUuid::createUuid(), env().scheduler->wallClock().addSecs(-60 * minutesAgo), QStringLiteral("w"), duration, words};
}
}  // namespace

// The dictation statistics: local totals and recent dictations, their cloud mirror, the pace and the
// one-time repair of open-mic time.
class VoiceAnalyticsServiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void wordCount_data();
    void wordCount();
    void recordSession_data();
    void recordSession();
    void keepsTheNewestHundredDictations();
    void sessionsAreStoredInTheirJsonForm();
    void withoutAUserNothingGoesToTheCloud();
    void signedInDictationsIncrementTheCloudTotals_data();
    void signedInDictationsIncrementTheCloudTotals();
    void failedCloudWriteIsLogged();
    void quickDictationsReachTheCloudInTheirOrder();
    void snapshotsReplaceTheLocalTotals();
    void wordsPerMinute_data();
    void wordsPerMinute();
    void repairCapsOldDictations();
    void failedRepairIsSentAgainAtTheNextSignIn();
    void repairRunsOncePerInstallation_data();
    void repairRunsOncePerInstallation();
    void unreadableSessionsAreMovedAside_data();
    void unreadableSessionsAreMovedAside();
};

void VoiceAnalyticsServiceTest::wordCount_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("empty") << "" << qint64(0);
    QTest::newRow("only white space") << " \t\n\r " << qint64(0);
    QTest::newRow("two words with spaces around") << "  hello   world " << qint64(2);
    // Vertical tab and form feed separate words too, so the six letters count as six words.
    QTest::newRow("tabs and line breaks split") << "a\tb\nc\rd\u000be\u000cf" << qint64(6);
    // Unicode white space (no-break space, line and paragraph separators, ideographic space)
    // splits words just as ASCII spaces do.
    QTest::newRow("no-break space, line and paragraph separators split")
        << QString::fromUtf16(u"a\u00a0b\u2028c\u2029d\u3000e") << qint64(5);
    QTest::newRow("next line splits") << QString::fromUtf16(u"one\u0085two") << qint64(2);
    // Splitting is by white space alone, so the dash and the full stop each stand as a word:
    // "well", "—", "yes", "." make four.
    QTest::newRow("punctuation is a word") << "well — yes ." << qint64(4);
    QTest::newRow("apostrophes stay inside a word") << "don't stop" << qint64(2);
}

void VoiceAnalyticsServiceTest::wordCount()
{
    QFETCH(QString, text);
    QFETCH(qint64, expected);
    QCOMPARE(VoiceAnalyticsService::wordCount(text), expected);
}

// words, time and dictations are the expected totals after the call; listed is the size of the
// stored list, and notified is whether onAnalyticsChanged fired.
void VoiceAnalyticsServiceTest::recordSession_data()
{
    QTest::addColumn<QString>("transcription");
    QTest::addColumn<double>("duration");
    QTest::addColumn<qint64>("words");
    QTest::addColumn<double>("time");
    QTest::addColumn<qint64>("dictations");
    QTest::addColumn<int>("listed");
    QTest::addColumn<bool>("notified");

    // A non-positive duration leaves every total, the list and the preferences untouched, and
    // sends no notification.
    QTest::newRow("no duration changes nothing") << "hello there" << 0.0 << qint64(0) << 0.0 << qint64(0) << 0 << false;
    QTest::newRow("a negative duration changes nothing") << "hello" << -3.0 << qint64(0) << 0.0 << qint64(0) << 0 << false;
    // Time is capped at six seconds a word: one word over 10 s counts min(10, 6) = 6.
    QTest::newRow("one word counts at most six seconds") << "hello" << 10.0 << qint64(1) << 6.0 << qint64(1) << 1 << true;
    // Even zero words allow six seconds, so 10 s counts 6 and the dictation is counted, but
    // nothing is added to the list.
    QTest::newRow("an empty transcript counts six seconds and no list entry") << "" << 10.0 << qint64(0) << 6.0 << qint64(1) << 0 << true;
    QTest::newRow("white space only is not listed") << " \n" << 2.0 << qint64(0) << 2.0 << qint64(1) << 0 << true;
    // Three words allow up to 18 s, so the 4 s stand in full.
    QTest::newRow("three words in four seconds count four") << "one two three" << 4.0 << qint64(3) << 4.0 << qint64(1) << 1 << true;
}

void VoiceAnalyticsServiceTest::recordSession()
{
    QFETCH(QString, transcription);
    QFETCH(double, duration);
    QFETCH(qint64, words);
    QFETCH(double, time);
    QFETCH(qint64, dictations);
    QFETCH(int, listed);
    QFETCH(bool, notified);
    VoiceDataFixture f;
    VoiceAnalyticsService& statistics = VoiceAnalyticsService::shared();
    int changes = 0;
    // onAnalyticsChanged is a plain callback; the counter shows how often it fires.
    statistics.onAnalyticsChanged = [&] { ++changes; };
    statistics.recordSession(transcription, duration);
    QCOMPARE(changes, 0);  // never from inside the call
    // The notification is queued on the fixture clock and is delivered only here.
    f.environment.clock().runDue();
    QCOMPARE(changes, notified ? 1 : 0);

    const VoiceAnalyticsData totals = statistics.analytics();
    QCOMPARE(totals.totalWords, words);
    QCOMPARE(totals.totalSessions, dictations);
    QCOMPARE(totals.totalRecordingTime, time);
    // With a single dictation, the longest session equals the total time.
    QCOMPARE(totals.longestSession, time);
    QCOMPARE(statistics.sessions.size(), listed);
    if (listed) {
        // The entry keeps the transcription exactly as given, while its duration and word count
        // are the capped, counted values.
        QCOMPARE(statistics.sessions.first().transcription, transcription);  // untrimmed
        QCOMPARE(statistics.sessions.first().duration, time);
        QCOMPARE(statistics.sessions.first().wordCount, words);
    }
    // The list is written to preferences only when an entry was added.
    QCOMPARE(f.environment.preferences().contains(sessionsKey), listed > 0);
}

// Each "dictation N" has two words, so its 30 s are capped to 12 s; 101 of them total 1212 s.
void VoiceAnalyticsServiceTest::keepsTheNewestHundredDictations()
{
    VoiceDataFixture f;
    VoiceAnalyticsService& statistics = VoiceAnalyticsService::shared();
    for (int i = 1; i <= 101; ++i) {
        statistics.recordSession(QStringLiteral("dictation %1").arg(i), 30.0);
        // Moves the fake clock on between dictations.
        f.environment.clock().advance(Duration(1000));
    }
    QCOMPARE(statistics.analytics().totalSessions, qint64(101));
    QCOMPARE(statistics.analytics().totalRecordingTime, 101 * 12.0);
    QCOMPARE(statistics.analytics().longestSession, 12.0);
    // The stored list runs newest first and holds at most 100 entries, so dictation 1 is dropped
    // and dictation 2 ends the list.
    const QJsonArray stored = QJsonDocument::fromJson(*f.environment.preferences().dataValue(sessionsKey)).array();
    QCOMPARE(stored.size(), 100);
    QCOMPARE(stored.first()[QStringLiteral("transcription")].toString(), QStringLiteral("dictation 101"));
    QCOMPARE(stored.last()[QStringLiteral("transcription")].toString(), QStringLiteral("dictation 2"));
}

void VoiceAnalyticsServiceTest::sessionsAreStoredInTheirJsonForm()
{
    VoiceDataFixture f;
    // The clock is set 100.25 s after the start of its day, and the timestamp below reads 100.25,
    // so timestamps count seconds from that moment.
    f.environment.clock().setWallClock(QDateTime(QDate(2001, 1, 1), QTime(0, 1, 40, 250), Qt::UTC));
    VoiceAnalyticsService::shared().recordSession(QStringLiteral("  Ship it  "), 2.5);
    const QByteArray data = *f.environment.preferences().dataValue(sessionsKey);
    const QJsonObject record = QJsonDocument::fromJson(data).array().first().toObject();
    // QJsonObject::keys() is sorted, so this asserts exactly these five keys and no others.
    QCOMPARE(record.keys(), (QStringList{"duration", "id", "timestamp", "transcription", "wordCount"}));
    QCOMPARE(record[QStringLiteral("timestamp")].toDouble(), 100.25);
    QCOMPARE(record[QStringLiteral("duration")].toDouble(), 2.5);
    // The surrounding spaces do not count: "  Ship it  " has two words.
    QCOMPARE(record[QStringLiteral("wordCount")].toInteger(), 2);
    const QString id = record[QStringLiteral("id")].toString();
    // 36 characters is a hyphenated UUID without braces, and it is stored in upper case.
    QCOMPARE(id.size(), 36);
    QCOMPARE(id, id.toUpper());
    // The list is stored as compact JSON, with no line breaks.
    QVERIFY(!data.contains('\n'));

    // A restart reads the same list back.
    const QList<VoiceSession> before = VoiceAnalyticsService::shared().sessions;
    // Recreating the shared instances makes the service reload its list from preferences.
    resetSharedInstances();
    QCOMPARE(VoiceAnalyticsService::shared().sessions, before);
}

void VoiceAnalyticsServiceTest::withoutAUserNothingGoesToTheCloud()
{
    VoiceDataFixture f;
    VoiceAnalyticsService& statistics = VoiceAnalyticsService::shared();
    bool notified = false;
    statistics.onAnalyticsChanged = [&] { notified = true; };
    statistics.recordSession(QStringLiteral("hello world"), 3.0);
    // No startListening means no user: the local totals change and listeners are told, but no HTTP
    // request is made.
    f.quietMoment();
    QVERIFY(notified);
    QCOMPARE(f.firestore.http().requests().size(), 0);
}

void VoiceAnalyticsServiceTest::signedInDictationsIncrementTheCloudTotals_data()
{
    QTest::addColumn<double>("cloudLongest");
    QTest::addColumn<bool>("sendsLongest");
    // Four words allow 24 s, so all 8 s count; 8 beats the cloud's 5, so longestSession is
    // written.
    QTest::newRow("a longer recording than the cloud's is sent") << 5.0 << true;
    QTest::newRow("the cloud's equal longest is left alone") << 8.0 << false;
    QTest::newRow("the cloud's greater longest is left alone") << 40.0 << false;
}

void VoiceAnalyticsServiceTest::signedInDictationsIncrementTheCloudTotals()
{
    QFETCH(double, cloudLongest);
    QFETCH(bool, sendsLongest);
    VoiceDataFixture f;
    // Marking the repair as done keeps its commit out of the way, so the only commit is the
    // dictation's.
    f.environment.preferences().setBool(repairedKey, true);
    f.firestore.putDocument(QStringLiteral("users/u1"), statisticsDocument(10, 2, 30, cloudLongest));
    VoiceAnalyticsService& statistics = VoiceAnalyticsService::shared();
    statistics.startListening(QStringLiteral("u1"));
    // Waits until the first snapshot has replaced the local totals with the cloud's 10 words.
    QVERIFY(f.settle([&] { return statistics.analytics().totalWords == 10; }));

    statistics.recordSession(QStringLiteral("four words right here"), 8.0);
    QVERIFY(f.settle([&] { return f.firestore.count(QStringLiteral("commit")) == 1; }));
    const Write write = writeOf(f.firestore.bodies(QStringLiteral("commit")).first());
    // The totals travel as increments, so writes from several machines add up; longestSession,
    // when sent, is a plain field in the update mask.
    QCOMPARE(write.transforms.keys(), (QStringList{"voiceAnalytics.totalRecordingTime", "voiceAnalytics.totalSessions",
                                                   "voiceAnalytics.totalWords"}));
    // Integer increments are encoded as strings, as Firestore's JSON form requires.
    QCOMPARE(write.transforms["voiceAnalytics.totalWords"][QStringLiteral("increment")][QStringLiteral("integerValue")].toString(), QStringLiteral("4"));
    QCOMPARE(write.transforms["voiceAnalytics.totalSessions"][QStringLiteral("increment")][QStringLiteral("integerValue")].toString(), QStringLiteral("1"));
    QCOMPARE(write.transforms["voiceAnalytics.totalRecordingTime"][QStringLiteral("increment")][QStringLiteral("doubleValue")].toDouble(), 8.0);
    // Only a strictly longer recording is sent; an equal one is left out.
    QCOMPARE(write.plainFields, sendsLongest ? QStringList{"voiceAnalytics.longestSession"} : QStringList{});

    // The snapshot after the write brings the cloud's figures back into the local ones.
    QVERIFY(f.settle([&] { return statistics.analytics().totalWords == 14; }));
    QCOMPARE(statistics.analytics().totalSessions, qint64(3));
    QCOMPARE(statistics.analytics().totalRecordingTime, 38.0);
    QCOMPARE(statistics.analytics().longestSession, std::max(8.0, cloudLongest));
}

void VoiceAnalyticsServiceTest::failedCloudWriteIsLogged()
{
    VoiceDataFixture f;  // the user's document does not exist yet
    f.environment.preferences().setBool(repairedKey, true);
    VoiceAnalyticsService& statistics = VoiceAnalyticsService::shared();
    statistics.startListening(QStringLiteral("u1"));
    statistics.recordSession(QStringLiteral("hello"), 1.0);
    // The commit against the missing document fails, and its error is logged under this prefix.
    QVERIFY(f.settle([&] { return !f.logsStartingWith(QStringLiteral("VoiceAnalytics: Firestore write error ")).isEmpty(); }));
    // The local totals are not rolled back after the failure.
    QCOMPARE(statistics.analytics().totalWords, qint64(1));  // the local totals stay
}

void VoiceAnalyticsServiceTest::quickDictationsReachTheCloudInTheirOrder()
{
    VoiceDataFixture f;
    f.environment.preferences().setBool(repairedKey, true);
    f.firestore.putDocument(QStringLiteral("users/u1"), statisticsDocument(0, 0, 0, 0));
    VoiceAnalyticsService& statistics = VoiceAnalyticsService::shared();
    statistics.startListening(QStringLiteral("u1"));
    // The single batchGet shows that the service has read the user document once after signing in.
    QVERIFY(f.settle([&] { return f.firestore.count(QStringLiteral("batchGet")) == 1; }));

    // Each dictation reads the longest recording and writes only after the one before it was written, so
    // the shorter, earlier one can never land last.
    statistics.recordSession(QStringLiteral("one two three"), 4.5);
    // One word caps these 20 s to 6 s; the first dictation counts 4.5 s and the third 3 s.
    statistics.recordSession(QStringLiteral("one"), 20.0);
    statistics.recordSession(QStringLiteral("a b c d"), 3.0);
    QVERIFY(f.settle([&] { return f.firestore.count(QStringLiteral("commit")) == 3; }));
    // The third dictation's read came after the second's write: it finds 6 s in the cloud and sends no longest.
    const QList<QJsonObject> commits = f.firestore.bodies(QStringLiteral("commit"));
    // The first commit is compared with the cloud's 0, so 4.5 s is sent; the second, 6 s, beats
    // 4.5 and is sent as well.
    QCOMPARE(writeOf(commits[0]).plainFields, QStringList{"voiceAnalytics.longestSession"});
    QCOMPARE(writeOf(commits[1]).plainFields, QStringList{"voiceAnalytics.longestSession"});
    QCOMPARE(writeOf(commits[2]).plainFields, QStringList{});
    QVERIFY(f.settle([&] { return cloud(f.document(), QStringLiteral("longestSession")) == 6.0; }));
    // Three commits, each incrementing totalSessions by one.
    QCOMPARE(cloud(f.document(), QStringLiteral("totalSessions")), 3.0);
}

void VoiceAnalyticsServiceTest::snapshotsReplaceTheLocalTotals()
{
    VoiceDataFixture f;
    Preferences& defaults = f.environment.preferences();
    defaults.setBool(repairedKey, true);
    // A local figure that the snapshots below must either leave alone or replace.
    defaults.setInt(totalWords, 999);
    // An empty document: it has no voiceAnalytics map.
    f.firestore.putDocument(QStringLiteral("users/u1"), {});
    VoiceAnalyticsService& statistics = VoiceAnalyticsService::shared();
    int changes = 0;
    statistics.onAnalyticsChanged = [&] { ++changes; };
    statistics.startListening(QStringLiteral("u1"));
    // A document without the map writes nothing and tells nobody.
    QVERIFY(f.settle([&] { return f.firestore.count(QStringLiteral("batchGet")) == 1; }));
    f.quietMoment();
    // The 999 stays and no notification fires, because there was no map to apply.
    QCOMPARE(defaults.intValue(totalWords), 999);
    QCOMPARE(changes, 0);

    // Whole numbers as doubles count as integers; a fraction in an integer field, or a field that is
    // missing, reads as 0.
    f.firestore.putDocument(QStringLiteral("users/u1"),
                            {{QStringLiteral("voiceAnalytics"),
                              QJsonObject{{QStringLiteral("mapValue"),
                                           QJsonObject{{QStringLiteral("fields"),
                                                        QJsonObject{{QStringLiteral("totalWords"), FirestorePeer::doubleValue(120)},
                                                                    {QStringLiteral("totalSessions"), FirestorePeer::doubleValue(2.5)},
                                                                    {QStringLiteral("totalRecordingTime"), FirestorePeer::integerValue(61)}}}}}}}});
    // Delivers the replaced document as a new snapshot.
    f.nextRound();
    QVERIFY(f.settle([&] { return changes == 1; }));
    // 120 as a whole double reads as 120; the 2.5 in totalSessions reads as 0; the integer 61
    // reads as 61.0 s; the missing longestSession reads as 0.
    QCOMPARE(defaults.intValue(totalWords), 120);
    QCOMPARE(defaults.intValue(totalSessions), 0);
    QCOMPARE(defaults.doubleValue(totalTime), 61.0);
    QCOMPARE(defaults.doubleValue(longest), 0.0);

    // After sign-out a late snapshot is ignored and the local figures stay.
    statistics.stopListening();
    // stopListening clears the current user.
    QVERIFY(!statistics.currentUserId);
    f.firestore.putDocument(QStringLiteral("users/u1"), statisticsDocument(1, 1, 1, 1));
    f.nextRound();
    f.quietMoment();
    QCOMPARE(defaults.intValue(totalWords), 120);
    // The late snapshot brought no second notification.
    QCOMPARE(changes, 1);
}

void VoiceAnalyticsServiceTest::wordsPerMinute_data()
{
    QTest::addColumn<Dictations>("dictations");  // newest first: words, seconds
    QTest::addColumn<double>("expected");

    // 10 words in 6 s is 100 per minute, in 5 s 120; 14 in 6 s 140; 16 in 6 s 160.
    QTest::newRow("the upper middle of an even count") << Dictations{{10, 6}, {10, 5}, {14, 6}, {16, 6}} << 140.0;
    // The paces 160, 100 and 120 sort to 100, 120, 160, and the middle one is 120.
    QTest::newRow("the middle of an odd count") << Dictations{{16, 6}, {10, 6}, {10, 5}} << 120.0;
    // Neither dictation reaches three words, so none counts and the pace is 0.
    QTest::newRow("no dictation of three words") << Dictations{{2, 1}, {1, 10}} << 0.0;
    QTest::newRow("nothing recorded") << Dictations{} << 0.0;
    // The 0 s dictation is skipped, leaving only the 100 per minute.
    QTest::newRow("a dictation without duration does not count") << Dictations{{10, 0}, {10, 6}} << 100.0;
    // Three words allow 18 s, so 600 s count as 18: 3 / 18 × 60 = 10.
    QTest::newRow("open-mic time is capped at six seconds a word") << Dictations{{3, 600}} << 10.0;
    Dictations many;
    for (int i = 0; i < 20; ++i)
        many.append({10, 6});  // the newest twenty: 100 per minute
    for (int i = 0; i < 5; ++i)
        many.append({16, 6});  // older ones are not looked at
    // Rows 20 to 24 are the oldest by timestamp, so the 16-word dictations fall outside the newest
    // twenty.
    QTest::newRow("only the newest twenty count") << many << 100.0;
}

void VoiceAnalyticsServiceTest::wordsPerMinute()
{
    QFETCH(Dictations, dictations);
    QFETCH(double, expected);
    VoiceDataFixture f;
    VoiceAnalyticsService& statistics = VoiceAnalyticsService::shared();
    // Stored out of order: the pace sorts by time itself.
    for (int i = 0; i < dictations.size(); ++i)
        statistics.sessions.append(session(dictations[i].first, dictations[i].second, i));
    // After reversing, the oldest dictation comes first, so the order the rows were stored in
    // cannot decide the result.
    std::reverse(statistics.sessions.begin(), statistics.sessions.end());
    QCOMPARE(statistics.wordsPerMinute(), expected);
}

void VoiceAnalyticsServiceTest::repairCapsOldDictations()
{
    VoiceDataFixture f;
    Preferences& defaults = f.environment.preferences();
    // Two words allow 12 s, so 48 of the 60 s are open-mic time; ten words allow 60 s, so the 30 s
    // stay.
    defaults.setData(sessionsKey, VoiceSession::encodeList({session(2, 60.0), session(10, 30.0)}));
    defaults.setDouble(totalTime, 100.0);
    defaults.setDouble(longest, 60.0);
    f.firestore.putDocument(QStringLiteral("users/u1"), statisticsDocument(12, 2, 100, 60));
    VoiceAnalyticsService& statistics = VoiceAnalyticsService::shared();
    statistics.startListening(QStringLiteral("u1"));

    // The repair runs inside startListening, so its log line is already there when the call
    // returns.
    QVERIFY(f.logs.contains(QStringLiteral("VoiceAnalytics: repairing totals, removing 48s of open-mic time")));
    QCOMPARE(statistics.sessions[0].duration, 12.0);
    QCOMPARE(statistics.sessions[1].duration, 30.0);
    // Variant index 0 is a successfully decoded list, so the repaired durations have been stored
    // back.
    QCOMPARE(VoiceSession::decodeList(*defaults.dataValue(sessionsKey)).index(), size_t(0));
    QCOMPARE(std::get<0>(VoiceSession::decodeList(*defaults.dataValue(sessionsKey)))[0].duration, 12.0);
    // 100 − 48 = 52 s in total; the longest becomes the largest repaired duration, 30 s.
    QCOMPARE(defaults.doubleValue(totalTime), 52.0);
    QCOMPARE(defaults.doubleValue(longest), 30.0);
    QVERIFY(!defaults.boolValue(repairedKey));  // not before the cloud has it

    QVERIFY(f.settle([&] { return defaults.boolValue(repairedKey); }));
    const Write write = writeOf(f.firestore.bodies(QStringLiteral("commit")).first());
    // The cloud gets a −48 s increment, plus longestSession as a plain field.
    QCOMPARE(write.transforms["voiceAnalytics.totalRecordingTime"][QStringLiteral("increment")][QStringLiteral("doubleValue")].toDouble(), -48.0);
    QCOMPARE(write.plainFields, QStringList{"voiceAnalytics.longestSession"});
    // The cloud's 100 s drop to 52.
    QVERIFY(f.settle([&] { return cloud(f.document(), QStringLiteral("totalRecordingTime")) == 52.0; }));
    QCOMPARE(cloud(f.document(), QStringLiteral("longestSession")), 30.0);
}

void VoiceAnalyticsServiceTest::failedRepairIsSentAgainAtTheNextSignIn()
{
    VoiceDataFixture f;
    Preferences& defaults = f.environment.preferences();
    defaults.setData(sessionsKey, VoiceSession::encodeList({session(2, 60.0), session(10, 30.0)}));
    // The local 30 s minus the 48 s removed would fall below zero.
    defaults.setDouble(totalTime, 30.0);
    f.firestore.putDocument(QStringLiteral("users/u1"), statisticsDocument(12, 2, 100, 60));
    // Makes the next commit answer 503, so the repair write fails.
    f.firestore.failNext(QStringLiteral("commit"), PeerReply::error(503, R"({"error":{"code":503,"status":"UNAVAILABLE","message":"down"}})"));
    VoiceAnalyticsService& statistics = VoiceAnalyticsService::shared();
    statistics.startListening(QStringLiteral("u1"));
    QCOMPARE(defaults.doubleValue(totalTime), 0.0);  // never below zero
    QVERIFY(f.settle([&] { return !f.logsStartingWith(QStringLiteral("VoiceAnalytics: repair write failed ")).isEmpty(); }));
    QVERIFY(!defaults.boolValue(repairedKey));
    // The cloud still holds its 100 s after the failed write.
    QCOMPARE(cloud(f.document(), QStringLiteral("totalRecordingTime")), 100.0);

    // The dictations are within the cap now, but the cloud still owes the 48 s.
    f.logs.clear();
    statistics.stopListening();
    // Signing in again resends the 48 s even though the dictations themselves now need no capping.
    statistics.startListening(QStringLiteral("u1"));
    QVERIFY(f.logs.contains(QStringLiteral("VoiceAnalytics: repairing totals, removing 48s of open-mic time")));
    QVERIFY(f.settle([&] { return defaults.boolValue(repairedKey); }));
    QCOMPARE(cloud(f.document(), QStringLiteral("totalRecordingTime")), 52.0);
    // Once the cloud has the correction, no pending amount is left in preferences.
    QVERIFY(!defaults.contains(QStringLiteral("voiceAnalytics_pendingRepairSeconds")));
}

void VoiceAnalyticsServiceTest::repairRunsOncePerInstallation_data()
{
    QTest::addColumn<bool>("alreadyRepaired");
    QTest::addColumn<Dictations>("dictations");
    QTest::addColumn<bool>("repairedAfter");
    QTest::newRow("already repaired: nothing is touched") << true << Dictations{{1, 60}} << true;
    // With nothing to repair, the flag is set at once and no commit is sent.
    QTest::newRow("no dictations: done at once") << false << Dictations{} << true;
    // Two words allow 12 s and one word 6 s, so 12 s and 3 s are already within the cap.
    QTest::newRow("dictations within the cap: done at once") << false << Dictations{{2, 12}, {1, 3}} << true;
}

void VoiceAnalyticsServiceTest::repairRunsOncePerInstallation()
{
    QFETCH(bool, alreadyRepaired);
    QFETCH(Dictations, dictations);
    QFETCH(bool, repairedAfter);
    VoiceDataFixture f;
    Preferences& defaults = f.environment.preferences();
    if (alreadyRepaired)
        defaults.setBool(repairedKey, true);
    QList<VoiceSession> stored;
    for (const auto& [words, seconds] : dictations)
        stored.append(session(words, seconds));
    if (!stored.isEmpty())
        defaults.setData(sessionsKey, VoiceSession::encodeList(stored));
    f.firestore.putDocument(QStringLiteral("users/u1"), statisticsDocument(0, 0, 0, 0));
    VoiceAnalyticsService& statistics = VoiceAnalyticsService::shared();
    statistics.startListening(QStringLiteral("u1"));
    // The flag is checked straight after startListening; in every row it is set without any write.
    QCOMPARE(defaults.boolValue(repairedKey), repairedAfter);
    // The stored dictations are left exactly as they were.
    QCOMPARE(statistics.sessions, stored);
    f.quietMoment();
    QCOMPARE(f.firestore.count(QStringLiteral("commit")), 0);
    QVERIFY(f.logsStartingWith(QStringLiteral("VoiceAnalytics: repairing")).isEmpty());
}

void VoiceAnalyticsServiceTest::unreadableSessionsAreMovedAside_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("why");
    // A well-formed record, used as the valid element in the rows below.
    const QByteArray good = R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","timestamp":1,"transcription":"t","duration":1,"wordCount":1})";
    QTest::newRow("a record without its word count")
        << QByteArray("[" + good + R"(,{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","timestamp":1,"transcription":"t","duration":1}])")
        << "element 1 has no \"wordCount\"";
    QTest::newRow("an id that is not a UUID")
        << QByteArray(R"([{"id":"abc","timestamp":1,"transcription":"t","duration":1,"wordCount":1}])") << "\"id\" of element 0 is not a UUID";
    QTest::newRow("a fractional word count")
        << QByteArray(R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","timestamp":1,"transcription":"t","duration":1,"wordCount":1.5}])")
        << "\"wordCount\" of element 0 is not a whole number";
    QTest::newRow("a date as text")
        << QByteArray(R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","timestamp":"today","transcription":"t","duration":1,"wordCount":1}])")
        << "\"timestamp\" of element 0 has the wrong type";
    QTest::newRow("a date beyond any calendar")
        << QByteArray(R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","timestamp":1e300,"transcription":"t","duration":1,"wordCount":1}])")
        << "\"timestamp\" of element 0 is not a date";
    // The first 30 bytes of a record are not valid JSON.
    QTest::newRow("truncated") << good.left(30) << "not JSON";
}

void VoiceAnalyticsServiceTest::unreadableSessionsAreMovedAside()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, why);
    VoiceDataFixture f;
    f.environment.preferences().setData(sessionsKey, stored);
    VoiceAnalyticsService& statistics = VoiceAnalyticsService::shared();
    // The list is loaded when the shared instance is created; a decode failure leaves it empty and
    // logs one line giving the reason.
    QVERIFY(statistics.sessions.isEmpty());
    const QStringList failures = f.logsStartingWith(QStringLiteral("Failed to load voice sessions: "));
    QCOMPARE(failures.size(), 1);
    // Only the start is compared, so the message may add detail after the reason.
    QVERIFY2(failures.first().startsWith(QStringLiteral("Failed to load voice sessions: ") + why), qPrintable(failures.first()));

    // The next dictation starts a new list; the old bytes are kept beside the preferences.
    statistics.recordSession(QStringLiteral("fresh start"), 2.0);
    QCOMPARE(statistics.sessions.size(), 1);
    const QString folder = f.environment.environment().paths->configDir();
    // The unreadable bytes are saved as a file in the config folder, under a name that starts with
    // the list's key followed by .corrupt-.
    const QStringList aside = QDir(folder).entryList({QStringLiteral("voiceAnalytics_sessions.corrupt-*")}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QFile file(folder + u'/' + aside.first());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The saved file is a byte-for-byte copy of what was stored.
    QCOMPARE(file.readAll(), stored);
}

TEVU_TEST(VoiceAnalyticsServiceTest)
#include "VoiceAnalyticsServiceTest.moc"
