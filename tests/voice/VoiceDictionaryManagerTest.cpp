/*
 * Tests the shared dictionary manager against a scripted cloud database on virtual time. Each test
 * seeds the users/u1 document, starts listening for that user and waits with settle until the
 * mirrored words arrive, then makes an edit or a refresh and checks both the stored document and
 * the mirrored list. Edits go out as commit requests and come back only through the listener's
 * batchGet polls, so checks on words wait instead of comparing at once. The fixture's destructor
 * calls resetSharedInstances, so each test gets a fresh manager even though all of them use
 * shared(). quietMoment is used where a test asserts that nothing more arrives.
 */
#include "VoiceDataFixture.h"

#include "support/TestRegistry.h"
#include "voice/VoiceDictionaryManager.h"

#include <QTest>

using namespace tevu;
using namespace tevu::test;

// The personal dictionary mirrored from the user's cloud document, and its field updates.
class VoiceDictionaryManagerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void mirrorsTheWordsUntilStopped();
    void takesOnlyAnArrayOfText_data();
    void takesOnlyAnArrayOfText();
    void listenerErrorKeepsTheWords();
    void addWord_data();
    void addWord();
    void removeWordIsExact();
    void clearAllEmptiesTheList();
    void nobodySignedInChangesNothing();
    void updateErrorsAreLogged();
    void refreshTellsTheObserverEvenWithoutAChange();
    void refreshAnswerAfterSignOutIsDropped();
};

// Checks three things: the first poll delivers the words once, a write that touches only another
// field still calls onWordsChanged, and after stopListening a later document change reaches
// neither words nor the observer.
void VoiceDictionaryManagerTest::mirrorsTheWordsUntilStopped()
{
    VoiceDataFixture f;
    f.firestore.putDocument(QStringLiteral("users/u1"), VoiceDataFixture::words({"Kubernetes", "tevu"}));
    VoiceDictionaryManager& dictionary = VoiceDictionaryManager::shared();
    QList<QStringList> heard;
    dictionary.onWordsChanged = [&](const QStringList& list) { heard.append(list); };
    dictionary.startListening(QStringLiteral("u1"));
    // The first listener delivery; heard.first() must equal the mirrored list.
    QVERIFY(f.settle([&] { return heard.size() == 1; }));
    QCOMPARE(dictionary.words, (QStringList{"Kubernetes", "tevu"}));
    QCOMPARE(heard.first(), dictionary.words);

    // A change of another field re-delivers the words.
    QJsonObject fields = VoiceDataFixture::words({"Kubernetes", "tevu"});
    // credits changes the document but not the words, so the second delivery shows the observer is
    // called for each snapshot that arrives, even when the list is the same.
    fields.insert(QStringLiteral("credits"), FirestorePeer::doubleValue(3));
    f.firestore.putDocument(QStringLiteral("users/u1"), fields);
    f.nextRound();
    QVERIFY(f.settle([&] { return heard.size() == 2; }));

    // stopListening clears words and the user id at once, not on a later poll.
    dictionary.stopListening();
    QVERIFY(dictionary.words.isEmpty());
    QVERIFY(!dictionary.currentUserId);
    // The listener would see this document on its next poll, one interval later; quietMoment gives
    // any stray answer time to land before heard is checked to still be 2.
    f.firestore.putDocument(QStringLiteral("users/u1"), VoiceDataFixture::words({"late"}));
    f.nextRound();
    f.quietMoment();
    QVERIFY(dictionary.words.isEmpty());
    QCOMPARE(heard.size(), 2);
}

// Each row replaces a valid list with a field that is not an array of text: a plain number, an
// array with a string and a number, or no field at all.
void VoiceDictionaryManagerTest::takesOnlyAnArrayOfText_data()
{
    QTest::addColumn<QJsonObject>("fields");
    QTest::newRow("a number") << QJsonObject{{QStringLiteral("dictionaryWords"), FirestorePeer::integerValue(3)}};
    QTest::newRow("a mixed array")
        << QJsonObject{{QStringLiteral("dictionaryWords"),
                        VoiceDataFixture::arrayValue({FirestorePeer::stringValue(QStringLiteral("a")), FirestorePeer::integerValue(1)})}};
    QTest::newRow("no such field") << QJsonObject{};
}

void VoiceDictionaryManagerTest::takesOnlyAnArrayOfText()
{
    QFETCH(QJsonObject, fields);
    VoiceDataFixture f;
    f.firestore.putDocument(QStringLiteral("users/u1"), VoiceDataFixture::words({"before"}));
    VoiceDictionaryManager& dictionary = VoiceDictionaryManager::shared();
    dictionary.startListening(QStringLiteral("u1"));
    QVERIFY(f.settle([&] { return dictionary.words == QStringList{"before"}; }));
    f.firestore.putDocument(QStringLiteral("users/u1"), fields);
    f.nextRound();
    // In every row the mirrored list becomes empty. It does not keep "before", and it does not
    // keep the string "a" from the mixed array.
    QVERIFY(f.settle([&] { return dictionary.words.isEmpty(); }));
}

void VoiceDictionaryManagerTest::listenerErrorKeepsTheWords()
{
    VoiceDataFixture f;
    f.firestore.putDocument(QStringLiteral("users/u1"), VoiceDataFixture::words({"kept"}));
    VoiceDictionaryManager& dictionary = VoiceDictionaryManager::shared();
    dictionary.startListening(QStringLiteral("u1"));
    QVERIFY(f.settle([&] { return dictionary.words == QStringList{"kept"}; }));
    // Only the next batchGet fails, with 503. The listener logs under its own prefix and leaves
    // the last words in place, and words are compared only after that log line has appeared.
    f.firestore.failNext(QStringLiteral("batchGet"), PeerReply::error(503, R"({"error":{"code":503,"status":"UNAVAILABLE","message":"down"}})"));
    f.nextRound();
    QVERIFY(f.settle([&] { return !f.logsStartingWith(QStringLiteral("Error listening to dictionary: ")).isEmpty(); }));
    QCOMPARE(dictionary.words, QStringList{"kept"});
}

void VoiceDictionaryManagerTest::addWord_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QStringList>("expected");

    // Each row gives the input and the stored list expected from ["OpenAI"]. Surrounding spaces,
    // tabs and line breaks are trimmed, and an existing word in any letter case counts as a
    // duplicate.
    QTest::newRow("spaces and a trailing line break are trimmed") << "  Anna Lindqvist \n" << QStringList{"OpenAI", "Anna Lindqvist"};
    QTest::newRow("another letter case of a mirrored word does nothing") << "openai" << QStringList{"OpenAI"};
    QTest::newRow("only white space does nothing") << " \t\n " << QStringList{"OpenAI"};
    QTest::newRow("the same word twice is stored once") << "OpenAI " << QStringList{"OpenAI"};
}

void VoiceDictionaryManagerTest::addWord()
{
    QFETCH(QString, word);
    QFETCH(QStringList, expected);
    VoiceDataFixture f;
    f.firestore.putDocument(QStringLiteral("users/u1"), VoiceDataFixture::words({"OpenAI"}));
    VoiceDictionaryManager& dictionary = VoiceDictionaryManager::shared();
    dictionary.startListening(QStringLiteral("u1"));
    QVERIFY(f.settle([&] { return dictionary.words == QStringList{"OpenAI"}; }));

    dictionary.addWord(word);
    QCOMPARE(dictionary.words, QStringList{"OpenAI"});  // the listener brings the change, not the call
    // Only rows whose expected list grows send a commit. For example, "openai" expects ["OpenAI"]
    // of size 1, so sends is false and zero commits are required.
    const bool sends = expected.size() > 1;
    f.quietMoment();
    QCOMPARE(f.firestore.count(QStringLiteral("commit")), sends ? 1 : 0);
    // After quietMoment the stored document already holds the expected list, while words catch up
    // only on a later poll, which is why settle is used next.
    QCOMPARE(VoiceDataFixture::wordsOf(f.document()), expected);
    QVERIFY(f.settle([&] { return dictionary.words == expected; }));
}

void VoiceDictionaryManagerTest::removeWordIsExact()
{
    VoiceDataFixture f;
    f.firestore.putDocument(QStringLiteral("users/u1"), VoiceDataFixture::words({"Kubernetes", "Zed"}));
    VoiceDictionaryManager& dictionary = VoiceDictionaryManager::shared();
    dictionary.startListening(QStringLiteral("u1"));
    QVERIFY(f.settle([&] { return dictionary.words.size() == 2; }));

    // Removal is case-sensitive: "kubernetes" still sends one commit, but the document keeps both
    // words. Only the exact "Kubernetes" removes it.
    dictionary.removeWord(QStringLiteral("kubernetes"));
    QVERIFY(f.settle([&] { return f.firestore.count(QStringLiteral("commit")) == 1; }));
    QCOMPARE(VoiceDataFixture::wordsOf(f.document()), (QStringList{"Kubernetes", "Zed"}));
    dictionary.removeWord(QStringLiteral("Kubernetes"));
    QVERIFY(f.settle([&] { return dictionary.words == QStringList{"Zed"}; }));
}

void VoiceDictionaryManagerTest::clearAllEmptiesTheList()
{
    VoiceDataFixture f;
    f.firestore.putDocument(QStringLiteral("users/u1"), VoiceDataFixture::words({"a", "b"}));
    VoiceDictionaryManager& dictionary = VoiceDictionaryManager::shared();
    dictionary.startListening(QStringLiteral("u1"));
    QVERIFY(f.settle([&] { return dictionary.words.size() == 2; }));
    dictionary.clearAll();
    QVERIFY(f.settle([&] { return dictionary.words.isEmpty(); }));
    // The field stays in the document; the fixture's arrayValue writes an empty object when the
    // list is empty.
    QVERIFY(f.document().contains(QStringLiteral("dictionaryWords")));  // an empty array, not a removed field
}

void VoiceDictionaryManagerTest::nobodySignedInChangesNothing()
{
    // startListening is never called, so there is no user id. Every edit and refresh returns
    // without a request, a log line or an observer call.
    VoiceDataFixture f;
    VoiceDictionaryManager& dictionary = VoiceDictionaryManager::shared();
    bool heard = false;
    dictionary.onWordsChanged = [&](const QStringList&) { heard = true; };
    dictionary.addWord(QStringLiteral("word"));
    dictionary.removeWord(QStringLiteral("word"));
    dictionary.clearAll();
    dictionary.refresh();
    f.quietMoment();
    QCOMPARE(f.firestore.http().requests().size(), 0);
    QVERIFY(f.logs.lines().isEmpty());
    QVERIFY(!heard);
}

void VoiceDictionaryManagerTest::updateErrorsAreLogged()
{
    VoiceDataFixture f;  // no user document yet: every update fails
    VoiceDictionaryManager& dictionary = VoiceDictionaryManager::shared();
    dictionary.startListening(QStringLiteral("u1"));
    // Waits for the first poll so the edits are made while the listener is running.
    QVERIFY(f.settle([&] { return f.firestore.count(QStringLiteral("batchGet")) == 1; }));
    dictionary.addWord(QStringLiteral("one"));
    dictionary.removeWord(QStringLiteral("two"));
    dictionary.clearAll();
    // Three edits give three commits, and each failure is logged once under its own prefix. words
    // stay empty because nothing reached the document.
    QVERIFY(f.settle([&] { return f.firestore.count(QStringLiteral("commit")) == 3; }));
    QVERIFY(f.settle([&] {
        return f.logsStartingWith(QStringLiteral("Error adding dictionary word: ")).size() == 1
            && f.logsStartingWith(QStringLiteral("Error removing dictionary word: ")).size() == 1
            && f.logsStartingWith(QStringLiteral("Error clearing dictionary: ")).size() == 1;
    }));
    QVERIFY(dictionary.words.isEmpty());
}

// refresh calls the observer even when the words are unchanged, while a failed refresh logs the
// error and leaves both the count and the list alone.
void VoiceDictionaryManagerTest::refreshTellsTheObserverEvenWithoutAChange()
{
    VoiceDataFixture f;
    f.firestore.putDocument(QStringLiteral("users/u1"), VoiceDataFixture::words({"same"}));
    VoiceDictionaryManager& dictionary = VoiceDictionaryManager::shared();
    int heard = 0;
    dictionary.onWordsChanged = [&](const QStringList&) { ++heard; };
    dictionary.startListening(QStringLiteral("u1"));
    QVERIFY(f.settle([&] { return heard == 1; }));
    dictionary.refresh();
    QVERIFY(f.settle([&] { return heard == 2; }));
    QCOMPARE(dictionary.words, QStringList{"same"});

    // A failed read changes nothing and tells nobody.
    f.firestore.failNext(QStringLiteral("batchGet"), PeerReply::error(500, R"({"error":{"code":500,"status":"INTERNAL","message":"boom"}})"));
    dictionary.refresh();
    QVERIFY(f.settle([&] { return !f.logsStartingWith(QStringLiteral("Error refreshing dictionary: ")).isEmpty(); }));
    // Gives a late observer call time to show before heard is checked.
    f.quietMoment();
    QCOMPARE(heard, 2);
    QCOMPARE(dictionary.words, QStringList{"same"});
}

// refresh is followed by stopListening before its answer can arrive. The read still goes out, but
// the words it brings are not applied after sign-out.
void VoiceDictionaryManagerTest::refreshAnswerAfterSignOutIsDropped()
{
    VoiceDataFixture f;
    f.firestore.putDocument(QStringLiteral("users/u1"), VoiceDataFixture::words({"private"}));
    VoiceDictionaryManager& dictionary = VoiceDictionaryManager::shared();
    dictionary.startListening(QStringLiteral("u1"));
    QVERIFY(f.settle([&] { return !dictionary.words.isEmpty(); }));
    // Counts the listener's polls so far, so the wait below counts only the read made by refresh.
    const int reads = f.firestore.count(QStringLiteral("batchGet"));
    dictionary.refresh();
    dictionary.stopListening();
    QVERIFY(f.settle([&] { return f.firestore.count(QStringLiteral("batchGet")) == reads + 1; }));
    f.quietMoment();
    QVERIFY(dictionary.words.isEmpty());
}

TEVU_TEST(VoiceDictionaryManagerTest)
#include "VoiceDictionaryManagerTest.moc"
