/*
 * Tests the voice settings sheets (learned terms, dictionary, new voice mode, language choices)
 * against the shared learner and dictionary manager, inside a fake environment whose clock the
 * tests advance by hand. Learned-term tests set the learner's terms first and only then build a
 * sheet, which reads them. Dictionary tests use the DictionaryCloud fixture, which points the
 * services at a Firestore peer, stores a user document, waits until the manager has read it, and
 * stops listening on teardown. Because the learner and manager are process-wide singletons, each
 * test detaches their callbacks by destroying its sheet before it ends.
 */
#include "support/CloudTestSupport.h"
#include "support/TestRegistry.h"
#include "voice/DictationCorrectionLearner.h"
#include "voice/VoiceDictionaryManager.h"
#include "voice_ui/CreateModeSheet.h"
#include "voice_ui/DictionarySheet.h"
#include "voice_ui/LanguageChoices.h"
#include "voice_ui/LearnedTermsSheet.h"

#include <QFile>
#include <QJsonArray>
#include <QTest>

using namespace tevu;
using namespace tevu::test;

namespace {

// Builds a learned term whose last-seen time is minutesAgo minutes before a fixed UTC instant, so
// a smaller minutesAgo means a newer term: 2 sorts before 5.
LearnedTerm term(const QString& heard, const QString& meant, qint64 seen, int minutesAgo)
{
    // For minutesAgo 30 this subtracts 1800 seconds, giving 08:30 UTC.
    return {heard, meant, seen, QDateTime(QDate(2025, 5, 1), QTime(9, 0), Qt::UTC).addSecs(-60 * minutesAgo)};
}

// Collects the corrected spelling of each term in list order, so comparisons check order as well
// as membership.
QStringList terms(const QList<LearnedTerm>& list)
{
    QStringList ids;
    for (const LearnedTerm& t : list)
        ids << t.term;
    return ids;
}

// Wraps the words in Firestore's REST shape, dictionaryWords → arrayValue → values, one
// stringValue per word; an empty list gives an empty values array.
QJsonObject wordsField(const QStringList& words)
{
    QJsonArray values;
    for (const QString& word : words)
        values.append(FirestorePeer::stringValue(word));
    return {{QStringLiteral("dictionaryWords"),
             QJsonObject{{QStringLiteral("arrayValue"), QJsonObject{{QStringLiteral("values"), values}}}}}};
}

// A user's document in the Firestore peer, with the dictionary listening to it.
struct DictionaryCloud {
    FakeEnvironment env;
    FirestorePeer firestore;
    // A reference to the process-wide manager, so its listener must be stopped before the next
    // test builds a fixture.
    VoiceDictionaryManager& dictionary = VoiceDictionaryManager::shared();

    // Sends every Firestore request the code under test makes to the in-process peer.
    DictionaryCloud() { env.services().firestoreBaseURL = firestore.baseUrl(); }
    ~DictionaryCloud() { dictionary.stopListening(); }

    // Stores `words` in the user's document and waits until the dictionary has read them.
    bool listen(const QStringList& words)
    {
        // The document is stored before listening starts, so the first read already sees the
        // words.
        firestore.putDocument(QStringLiteral("users/u1"), wordsField(words));
        dictionary.startListening(QStringLiteral("u1"));
        // Returns settle's result so callers can wrap it in QVERIFY.
        return settle(env, [&] { return dictionary.words == words; });
    }
};

}  // namespace

// The voice sheets of the settings window: learned words, the dictionary, a new voice mode, and the two
// language choices.
class VoiceSheetsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void learnedSections_data();
    void learnedSections();
    void learnedDeleteAndClearAll();
    void learnedFollowsTheLearnerWhileShown();
    void dictionaryAdd_data();
    void dictionaryAdd();
    void dictionaryListChangesOnlyWithTheCloud();
    void dictionaryWithoutUserChangesNothing();
    void newModeSubtitle_data();
    void newModeSubtitle();
    void newModeSaveAndExamples();
    void languages_data();
    void languages();
};

void VoiceSheetsTest::learnedSections_data()
{
    QTest::addColumn<QList<LearnedTerm>>("learned");
    QTest::addColumn<QStringList>("inUse");
    QTest::addColumn<QStringList>("watching");
    QTest::newRow("none") << QList<LearnedTerm>{} << QStringList{} << QStringList{};
    // Both terms were seen once, so both are watched, and nginx (2 minutes ago) comes before JSON
    // (5 minutes ago).
    QTest::newRow("only seen once: watching alone")
        << QList<LearnedTerm>{term("jason", "JSON", 1, 5), term("nginks", "nginx", 1, 2)} << QStringList{}
        << QStringList{"nginx", "JSON"};
    // A seen count of 2 or more puts a term in use: kubectl (1 minute ago) precedes Postgres (30
    // minutes ago), while JSON stays watched.
    QTest::newRow("seen twice is in use; newest first")
        << QList<LearnedTerm>{term("post gress", "Postgres", 2, 30), term("cube control", "kubectl", 5, 1),
                              term("jason", "JSON", 1, 2)}
        << QStringList{"kubectl", "Postgres"} << QStringList{"JSON"};
    QTest::newRow("never seen (a hand-edited file) is watched") << QList<LearnedTerm>{term("zero", "Zero", 0, 1)}
                                                               << QStringList{} << QStringList{"Zero"};
    // All three have the same time and count, so the expected order is the input order, not an
    // alphabetical one.
    QTest::newRow("equal dates keep the learner's order")
        << QList<LearnedTerm>{term("a", "Ärger", 2, 3), term("b", "Bœuf", 2, 3), term("c", "東京", 2, 3)}
        << QStringList{"Ärger", "Bœuf", "東京"} << QStringList{};
}

void VoiceSheetsTest::learnedSections()
{
    QFETCH(QList<LearnedTerm>, learned);
    QFETCH(QStringList, inUse);
    QFETCH(QStringList, watching);
    // The two static filters are checked on the raw list first, with no sheet or environment
    // involved.
    QCOMPARE(terms(LearnedTermsSheet::inUseTerms(learned)), inUse);
    QCOMPARE(terms(LearnedTermsSheet::watchingTerms(learned)), watching);

    FakeEnvironment env;
    // The sheet reads the learner's terms when it is constructed, so they are set before the sheet
    // exists.
    DictationCorrectionLearner::shared().terms = learned;
    LearnedTermsSheet sheet;
    QCOMPARE(sheet.isEmpty(), learned.isEmpty());
    const QVariantList sections = sheet.sections();
    QStringList titles;
    for (const QVariant& section : sections)
        titles << section.toMap()[QStringLiteral("title")].toString() + u':'
                      + section.toMap()[QStringLiteral("count")].toString();
    QStringList expected;
    // Empty sections are left out, so the "none" row expects no titles and the "seen twice" row
    // expects In use:2 then Watching:1.
    if (!inUse.isEmpty())
        expected << QStringLiteral("In use:%1").arg(inUse.size());
    if (!watching.isEmpty())
        expected << QStringLiteral("Watching:%1").arg(watching.size());
    QCOMPARE(titles, expected);
}

void VoiceSheetsTest::learnedDeleteAndClearAll()
{
    FakeEnvironment env;
    DictationCorrectionLearner& learner = DictationCorrectionLearner::shared();
    // kubectl has count 3, so it is the only term in use and becomes the first row of the first
    // section.
    learner.terms = {term("cube control", "kubectl", 3, 1), term("jason", "JSON", 1, 2)};
    LearnedTermsSheet sheet;
    sheet.appear();
    const QVariantMap row = sheet.sections().first().toMap()[QStringLiteral("rows")].toList().first().toMap();
    // The row's count text is the seen count followed by a multiplication sign.
    QCOMPARE(row[QStringLiteral("countText")].toString(), QStringLiteral("3×"));
    // Deleting by the row's id removes the term from both the learner and the sheet.
    sheet.deleteTerm(row[QStringLiteral("id")].toString());
    QCOMPARE(terms(learner.terms), QStringList{"JSON"});
    QCOMPARE(terms(sheet.terms), QStringList{"JSON"});

    sheet.clearAll();  // no question asked
    QVERIFY(sheet.isEmpty());
    QVERIFY(learner.terms.isEmpty());
    // Clearing is also written to the learner's file, which then holds an empty JSON array.
    QFile file(learner.fileURL());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("[]"));
}

void VoiceSheetsTest::learnedFollowsTheLearnerWhileShown()
{
    FakeEnvironment env;
    DictationCorrectionLearner& learner = DictationCorrectionLearner::shared();
    {
        LearnedTermsSheet sheet;
        sheet.appear();
        learner.record(QStringLiteral("jason"), QStringLiteral("JSON"));  // learned from a dictation meanwhile
        // The sheet has picked up the new term through the learner's change callback, without
        // being reopened.
        QCOMPARE(terms(sheet.terms), QStringList{"JSON"});
    }
    QVERIFY(!learner.onTermsChanged);  // gone from the screen: the slot is empty
}

void VoiceSheetsTest::dictionaryAdd_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("canAdd");
    QTest::addColumn<QString>("fieldAfter");
    QTest::addColumn<QStringList>("cloudAfter");
    // Columns: the typed text, whether Add is enabled, what the field holds afterwards, and the
    // cloud list after one poll.
    QTest::newRow("surrounding spaces are dropped") << "  Zoë Brontë \n" << true << "" << QStringList{"tevu", "Zoë Brontë"};
    // Whitespace alone enables Add, but adding keeps the field as typed and sends nothing.
    QTest::newRow("spaces only: enabled, but nothing happens") << "   " << true << "   " << QStringList{"tevu"};
    QTest::newRow("empty: disabled") << "" << false << "" << QStringList{"tevu"};
    // A case-insensitive match of an existing word is not added, yet the field is still cleared.
    QTest::newRow("already there in another case: unchanged, field emptied") << "TEVU" << true << ""
                                                                              << QStringList{"tevu"};
    QTest::newRow("CJK and emoji") << "東京 🗼" << true << "" << QStringList{"tevu", "東京 🗼"};
}

void VoiceSheetsTest::dictionaryAdd()
{
    QFETCH(QString, typed);
    QFETCH(bool, canAdd);
    QFETCH(QString, fieldAfter);
    QFETCH(QStringList, cloudAfter);
    DictionaryCloud cloud;
    QVERIFY(cloud.listen({"tevu"}));

    DictionarySheet sheet;
    sheet.appear();
    sheet.setNewWord(typed);
    QCOMPARE(sheet.canAdd(), canAdd);
    // addWord is called even when canAdd is false, so it must do nothing in that case.
    sheet.addWord();
    QCOMPARE(sheet.newWord, fieldAfter);
    // Advancing by one poll interval makes the listener read the document again, which is how the
    // sheet sees the committed change.
    cloud.env.clock().advance(Firestore::activePollInterval);
    QVERIFY(settle(cloud.env, [&] { return sheet.words == cloudAfter; }));
    // For two words this expects "2 words".
    QCOMPARE(sheet.countText(), QStringLiteral("%1 words").arg(cloudAfter.size()));
}

void VoiceSheetsTest::dictionaryListChangesOnlyWithTheCloud()
{
    DictionaryCloud cloud;
    FakeEnvironment& env = cloud.env;
    FirestorePeer& firestore = cloud.firestore;
    QVERIFY(cloud.listen({"tevu"}));
    // Held in a unique_ptr so the sheet can be destroyed partway through the test.
    auto sheet = std::make_unique<DictionarySheet>();
    sheet->appear();
    QCOMPARE(sheet->countText(), QStringLiteral("1 words"));  // always the plural, as the product has it

    // Clear all empties the list only once the cloud says so.
    sheet->clearAll();
    // clearAll only sends a commit; the local list keeps its word until the cloud reports the
    // change.
    QCOMPARE(sheet->words, QStringList{"tevu"});
    QVERIFY(settle(env, [&] { return firestore.count(QStringLiteral("commit")) == 1; }));
    env.clock().advance(Firestore::activePollInterval);
    QVERIFY(settle(env, [&] { return sheet->words.isEmpty(); }));
    QCOMPARE(sheet->countText(), QStringLiteral("0 words"));

    // Sync reads the document again; a document without the field empties the list.
    firestore.putDocument(QStringLiteral("users/u1"), wordsField({"Kraków"}));
    sheet->syncFromCloud();
    QVERIFY(settle(env, [&] { return sheet->words == QStringList{"Kraków"}; }));
    // The replacement document lacks dictionaryWords, so a sync yields an empty list.
    firestore.putDocument(QStringLiteral("users/u1"), {{QStringLiteral("credits"), FirestorePeer::doubleValue(1)}});
    sheet->syncFromCloud();
    QVERIFY(settle(env, [&] { return sheet->words.isEmpty(); }));

    // A closed sheet hears nothing more.
    sheet.reset();
    // Destroying the sheet clears the manager's callback, so later changes reach no dead object.
    QVERIFY(!cloud.dictionary.onWordsChanged);
}

void VoiceSheetsTest::dictionaryWithoutUserChangesNothing()
{
    // listen is never called, so there is no signed-in user.
    DictionaryCloud cloud;
    DictionarySheet sheet;
    sheet.appear();
    sheet.setNewWord(QStringLiteral("word"));
    sheet.addWord();
    QCOMPARE(sheet.newWord, QString());  // the field empties all the same
    sheet.clearAll();
    sheet.syncFromCloud();
    sheet.removeWord(QStringLiteral("word"));
    // The real wait plus running due timers gives any deferred request a chance to go out before
    // the peer's counts are checked.
    QTest::qWait(50);
    cloud.env.clock().runDue();
    QCOMPARE(cloud.firestore.count(QStringLiteral("commit")) + cloud.firestore.count(QStringLiteral("batchGet")), 0);
}

void VoiceSheetsTest::newModeSubtitle_data()
{
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QString>("subtitle");
    const QString fifty = QString(50, u'a');
    QTest::newRow("exactly 50 characters: all of it") << fifty << fifty;
    // 51 ASCII characters become the first 50 followed by three dots.
    QTest::newRow("51 characters: 50 and three dots") << fifty + u'b' << fifty + QStringLiteral("...");
    // Flags and accents written with combining marks are one character each.
    QString flags;
    // Each flag is two regional-indicator code points (four UTF-16 units), so the limit is counted
    // in user-perceived characters, not in code units.
    for (int i = 0; i < 51; ++i)
        flags += QStringLiteral("\U0001F1EB\U0001F1F7");
    QString fiftyFlags;
    for (int i = 0; i < 50; ++i)
        fiftyFlags += QStringLiteral("\U0001F1EB\U0001F1F7");
    QTest::newRow("51 flags: 50 flags and three dots") << flags << fiftyFlags + QStringLiteral("...");
    // 49 letters plus e with a combining accent make 50 characters but 51 code points, so nothing
    // is cut.
    const QString combined = QString(49, u'x') + QStringLiteral("e\u0301");
    QTest::newRow("a combining accent at the 50th place stays whole") << combined << combined;
    QTest::newRow("empty") << QString() << QString();
}

void VoiceSheetsTest::newModeSubtitle()
{
    QFETCH(QString, prompt);
    QFETCH(QString, subtitle);
    QCOMPARE(CreateModeSheet::subtitleFor(prompt), subtitle);
}

void VoiceSheetsTest::newModeSaveAndExamples()
{
    QList<VoiceMode> saved;
    int dismissed = 0;
    // The save callback collects each mode, and dismiss counts how often the sheet closes itself.
    CreateModeSheet sheet([&](const VoiceMode& mode) { saved << mode; });
    sheet.dismiss = [&] { ++dismissed; };
    QVERIFY(!sheet.canSave());
    sheet.setModePrompt(QStringLiteral("my own text"));
    // Choosing an example overwrites the prompt that was typed.
    sheet.useExample(2);  // "Social Media" replaces what was typed
    QCOMPARE(sheet.modePrompt, CreateModeSheet::examples()[2].prompt);
    QVERIFY(!sheet.canSave());  // the name is still empty
    sheet.setModeName(QStringLiteral("   "));
    // A name made only of spaces allows saving and is stored untrimmed.
    QVERIFY(sheet.canSave());  // spaces count
    sheet.save();
    QCOMPARE(saved.size(), 1);
    QCOMPARE(dismissed, 1);
    QCOMPARE(saved[0].name, QStringLiteral("   "));
    // New modes get the sparkles icon and are never built-in.
    QCOMPARE(saved[0].icon, QStringLiteral("sparkles"));
    QVERIFY(!saved[0].isBuiltIn);
    QCOMPARE(saved[0].prompt, CreateModeSheet::examples()[2].prompt);
    // The id must parse as a UUID and be written in upper case.
    QVERIFY(QUuid::fromString(saved[0].id).isNull() == false);
    QCOMPARE(saved[0].id, saved[0].id.toUpper());

    // Two modes of the same name are two modes.
    const VoiceMode again = CreateModeSheet::makeMode(saved[0].name, saved[0].prompt);
    // makeMode generates a fresh id on each call, so two modes with the same name stay distinct.
    QVERIFY(again.id != saved[0].id);
}

void VoiceSheetsTest::languages_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("transcription");  // display name, or empty for none
    QTest::addColumn<QString>("translation");
    // Each code maps to an optional value in each of the two enums; a missing value is compared as
    // an empty display name.
    QTest::newRow("en: transcription only") << "en" << "English" << "";
    QTest::newRow("es: both") << "es" << "Spanish" << "Spanish";
    QTest::newRow("pt: translation only") << "pt" << "" << "Portuguese";
    QTest::newRow("zh") << "zh" << "" << "Chinese";
    // The empty code is the translation enum's "None" case and is no transcription language.
    QTest::newRow("empty: None") << "" << "" << "None";
    // Lookup is exact: neither upper case nor a leading space matches.
    QTest::newRow("EN: case-sensitive") << "EN" << "" << "";
    QTest::newRow(" en: untrimmed") << " en" << "" << "";
}

void VoiceSheetsTest::languages()
{
    QFETCH(QString, code);
    QFETCH(QString, transcription);
    QFETCH(QString, translation);
    const auto spoken = transcriptionlanguage::fromRawValue(code);
    QCOMPARE(spoken ? transcriptionlanguage::displayName(*spoken) : QString(), transcription);
    const auto target = translationmodelanguage::fromRawValue(code);
    QCOMPARE(target ? translationmodelanguage::displayName(*target) : QString(), translation);
    // Known codes round-trip through rawValue to the same string.
    if (spoken)
        QCOMPARE(transcriptionlanguage::rawValue(*spoken), code);
    if (target)
        QCOMPARE(translationmodelanguage::rawValue(*target), code);
    // The enums have exactly 5 and 12 cases.
    QCOMPARE(transcriptionlanguage::allCases.size(), size_t(5));
    QCOMPARE(translationmodelanguage::allCases.size(), size_t(12));
    QCOMPARE(transcriptionlanguage::flag(TranscriptionLanguage::english), QStringLiteral("🇺🇸"));
    QCOMPARE(translationmodelanguage::flag(TranslationModeLanguage::none), QStringLiteral("🚫"));
    QCOMPARE(translationmodelanguage::flag(TranslationModeLanguage::arabic), QStringLiteral("🇸🇦"));
}

TEVU_TEST(VoiceSheetsTest)
#include "VoiceSheetsTest.moc"
