/*
 * Tests the learner that, after a dictation is pasted, watches the focused accessibility field for
 * a while and records word corrections as learned terms. LearnerFixture puts a fake editor in
 * front, counts onTermsChanged calls, and reads the stored file back. Each table row is a Step run
 * against the fixture; watches() then advances 30 s of virtual clock and checks that the terms,
 * the change count and the file agree. The learner is always the instance returned by shared().
 */
#include "support/FakeEnvironment.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"
#include "voice/DictationCorrectionLearner.h"

#include <QFile>
#include <QTest>

using namespace tevu;
using namespace tevu::test;
using namespace std::chrono_literals;

namespace {

// Process IDs of the two fake apps; paste() and field() default to the editor's field.
constexpr qint64 editor = 42;
constexpr qint64 otherApp = 77;

// The learner with an editor in front whose focused field the test types into.
struct LearnerFixture {
    FakeEnvironment env;
    LogCapture logs;
    FakeAccessibility& accessibility = *env.platform().accessibility;
    DictationCorrectionLearner& learner = DictationCorrectionLearner::shared();
    // Counts onTermsChanged calls; watches() expects one call for each observation.
    int changes = 0;

    LearnerFixture()
    {
        env.platform().workspace->frontmost =
            FakeWorkspace::application(editor, QStringLiteral("Editor"), QStringLiteral("/usr/bin/editor"));
        learner.onTermsChanged = [this] { ++changes; };
    }

    // Returns a reference to the focused field's value, so assigning to it changes what the
    // learner reads from that app.
    QString& field(qint64 pid = editor) { return accessibility.focus(pid).value; }

    // A dictation pasted into the field, as the app does it: the text lands, then the learner hears of it.
    void paste(const QString& before, const QString& text, const QString& after = {})
    {
        field() = before + text + after;
        learner.notePaste(text);
    }

    // "Kubernets→Kubernetes×2", in list order.
    QStringList terms() const
    {
        QStringList described;
        for (const LearnedTerm& term : learner.terms)
            described << QStringLiteral("%1×%2").arg(term.id()).arg(term.observations);
        return described;
    }

    QList<LearnedTerm> stored() const
    {
        // A missing file and a file that fails to decode both come back as an empty list.
        QFile file(learner.fileURL());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return learnedterms::decode(file.readAll()).value_or(QList<LearnedTerm>{});
    }
};

using Step = std::function<void(LearnerFixture&)>;

}  // namespace

// The 20-second watch of a pasted dictation on virtual time, against a scripted accessibility field.
class DictationCorrectionLearnerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void watches_data();
    void watches();
    void aCorrectionSeenTwiceIsConfirmed();
    void theWatchEndsAfterTwentySeconds();
    void keepsTheTwoHundredMostRecent();
    void removingAndClearing();
    void damagedFileIsMovedAsideAndTheNextPairWritesANewOne();
};

void DictationCorrectionLearnerTest::watches_data()
{
    QTest::addColumn<Step>("steps");
    QTest::addColumn<QStringList>("expected");

    // Most rows correct the single misspelling in this text.
    const QString pasted = QStringLiteral("deploy on Kubernets today");
    QTest::newRow("a correction within 20 s") << Step([=](LearnerFixture& f) {
        f.paste("We ", pasted, " and more.");
        f.env.clock().advance(5s);
        f.field().replace("Kubernets", "Kubernetes");
    }) << QStringList{"Kubernets→Kubernetes×1"};
    // The snapshot is taken 1.3 s after the paste, so a correction at 1 s counts as part of the
    // paste and nothing is learned.
    QTest::newRow("a correction typed before the snapshot is part of the paste") << Step([=](LearnerFixture& f) {
        f.paste("We ", pasted);
        f.env.clock().advance(1s);
        f.field().replace("Kubernets", "Kubernetes");
    }) << QStringList{};
    // Two occurrences fixed in one edit count as two observations, which also means two change
    // calls.
    QTest::newRow("the same correction twice in one edit") << Step([](LearnerFixture& f) {
        f.paste("", "Kubernets or Kubernets");
        f.env.clock().advance(2s);
        f.field() = "Kubernetes or Kubernetes";
    }) << QStringList{"Kubernets→Kubernetes×2"};
    QTest::newRow("a text of two characters") << Step([](LearnerFixture& f) {
        f.paste("We ", "ok");
        f.env.clock().advance(2s);
        f.field() = "We oh";
    }) << QStringList{};
    QTest::newRow("without accessibility trust") << Step([=](LearnerFixture& f) {
        f.accessibility.trusted = false;
        f.paste("We ", pasted);
        f.env.clock().advance(2s);
        f.field().replace("Kubernets", "Kubernetes");
    }) << QStringList{};
    // When the field holds the pasted text twice, nothing is learned.
    QTest::newRow("the field holds the paste twice") << Step([=](LearnerFixture& f) {
        f.paste(pasted + " ", pasted);
        f.env.clock().advance(2s);
        f.field().replace("Kubernets", "Kubernetes");
    }) << QStringList{};
    // The paste is noted without the field holding it, so the later edit is not learned.
    QTest::newRow("the focused field holds other text") << Step([=](LearnerFixture& f) {
        f.learner.notePaste(pasted);
        f.field() = "Kubernets is somewhere else";
        f.env.clock().advance(2s);
        f.field() = "Kubernetes is somewhere else";
    }) << QStringList{};
    QTest::newRow("the focused field is empty") << Step([=](LearnerFixture& f) {
        f.learner.notePaste(pasted);
        f.env.clock().advance(2s);
        f.field() = "deploy on Kubernetes today";
    }) << QStringList{};
    // The field changed before the snapshot, so the pasted text no longer appears as it was and
    // the edit is ignored.
    QTest::newRow("the application reformatted the paste") << Step([=](LearnerFixture& f) {
        f.paste("", pasted);
        f.field() = "Deploy on Kubernets today.";
        f.env.clock().advance(2s);
        f.field() = "Deploy on Kubernetes today.";
    }) << QStringList{};
    QTest::newRow("a correction after the next recording started") << Step([=](LearnerFixture& f) {
        f.paste("We ", pasted);
        f.env.clock().advance(2s);
        f.learner.evaluatePending();  // the capture engine's start callback
        f.field().replace("Kubernets", "Kubernetes");
    }) << QStringList{};
    // The correction made in the editor is learned, although by the end another app's field is
    // focused and holds a different misspelling.
    QTest::newRow("the field that got the paste, not the one focused now") << Step([=](LearnerFixture& f) {
        f.paste("We ", pasted);
        f.env.clock().advance(2s);
        f.field().replace("Kubernets", "Kubernetes");
        f.env.platform().workspace->frontmost =
            FakeWorkspace::application(otherApp, QStringLiteral("Other"), QStringLiteral("/usr/bin/other"));
        f.field(otherApp) = "We deploy on Kubernetis today";
    }) << QStringList{"Kubernets→Kubernetes×1"};
    QTest::newRow("the field is gone by the end") << Step([=](LearnerFixture& f) {
        f.paste("We ", pasted);
        f.env.clock().advance(2s);
        f.field().replace("Kubernets", "Kubernetes");
        // Reading the field fails at the end of the watch, and the correction seen earlier is
        // dropped.
        f.accessibility.focus(editor).valueError = AXError::invalidUIElement;
    }) << QStringList{};
    // The second paste comes at 1 s, before the first watch's snapshot, so only Dokcer→Dockerr is
    // learned and Kubernets is left alone.
    QTest::newRow("a second paste within 1.3 s replaces the first watch") << Step([=](LearnerFixture& f) {
        f.paste("We ", pasted);
        f.env.clock().advance(1s);
        f.field() = "We " + pasted + " with Dokcer";
        f.learner.notePaste("with Dokcer");
        f.env.clock().advance(2s);
        f.field() = "We deploy on Kubernets today with Dockerr";
    }) << QStringList{"Dokcer→Dockerr×1"};
    QTest::newRow("the next paste ends the watch") << Step([=](LearnerFixture& f) {
        f.paste("We ", pasted);
        f.env.clock().advance(2s);
        f.field().replace("Kubernets", "Kubernetes");
        // A new paste ends the watch but keeps the correction already seen.
        f.learner.notePaste("More text somewhere else");
    }) << QStringList{"Kubernets→Kubernetes×1"};
}

void DictationCorrectionLearnerTest::watches()
{
    QFETCH(Step, steps);
    QFETCH(QStringList, expected);

    LearnerFixture f;
    steps(f);
    // 30 s is past the end of any watch (1.3 s + 20 s).
    f.env.clock().advance(30s);
    QVERIFY(!f.learner.isWatching());
    QCOMPARE(f.terms(), expected);
    // "×2" gives 2 expected changes; a row with no expected terms gives 0.
    QCOMPARE(f.changes, expected.isEmpty() ? 0 : int(expected.first().section(u'×', 1).toInt()));
    // The file mirrors the in-memory list after every row.
    QCOMPARE(f.stored(), f.learner.terms);
}

void DictationCorrectionLearnerTest::aCorrectionSeenTwiceIsConfirmed()
{
    LearnerFixture f;
    for (int take = 0; take < 2; ++take) {
        f.paste("Note: ", "we ship Kubernets", ".");
        f.env.clock().advance(3s);
        f.field().replace("Kubernets", "Kubernetes");
        f.env.clock().advance(20s);
        // After one take a single observation does not confirm the term.
        if (take == 0)
            QCOMPARE(f.learner.confirmedTerms(), QStringList{});
    }
    QCOMPARE(f.terms(), QStringList{"Kubernets→Kubernetes×2"});
    // The second observation confirms the corrected word, which is listed once.
    QCOMPARE(f.learner.confirmedTerms(), QStringList{"Kubernetes"});
    QVERIFY(f.logs.contains("📝 Correction noticed: Kubernets → Kubernetes"));
    QVERIFY(f.logs.contains("📝 Correction seen again: Kubernets → Kubernetes (2x)"));
}

void DictationCorrectionLearnerTest::theWatchEndsAfterTwentySeconds()
{
    LearnerFixture f;
    f.paste("", "we ship Kubernets");
    // The watch runs from 1300 ms to 21300 ms after the paste; this steps 1 ms across each edge.
    f.env.clock().advance(1299ms);
    QVERIFY(!f.learner.isWatching());
    f.env.clock().advance(1ms);
    QVERIFY(f.learner.isWatching());
    f.env.clock().advance(19999ms);
    QVERIFY(f.learner.isWatching());
    f.env.clock().advance(1ms);
    QVERIFY(!f.learner.isWatching());
    // A correction later than that is not seen.
    f.field().replace("Kubernets", "Kubernetes");
    f.env.clock().advance(60s);
    QVERIFY(f.learner.terms.isEmpty());
}

void DictationCorrectionLearnerTest::keepsTheTwoHundredMostRecent()
{
    LearnerFixture f;
    for (int i = 0; i < 200; ++i) {
        // Records 200 distinct pairs, one second apart, which fills the list.
        f.learner.record(QStringLiteral("heard%1").arg(i), QStringLiteral("meant%1").arg(i));
        f.env.clock().advance(1s);
    }
    // Seeing heard0 again moves it to the front; the new Kubernets pair then pushes out the oldest
    // pair, heard1, which leaves heard2 last.
    f.learner.record("heard0", "meant0");  // the oldest is seen again: now the newest
    f.env.clock().advance(1s);
    f.learner.record("Kubernets", "Kubernetes");
    QCOMPARE(f.learner.terms.size(), 200);
    QCOMPARE(f.learner.terms.first().id(), QString::fromUtf8("Kubernets→Kubernetes"));
    QCOMPARE(f.learner.terms.at(1).id(), QString::fromUtf8("heard0→meant0"));
    QCOMPARE(f.learner.terms.last().id(), QString::fromUtf8("heard2→meant2"));
    QVERIFY(std::none_of(f.learner.terms.begin(), f.learner.terms.end(),
                         [](const LearnedTerm& t) { return t.misheardAs == "heard1"; }));
    QCOMPARE(f.stored().size(), 200);
}

void DictationCorrectionLearnerTest::removingAndClearing()
{
    LearnerFixture f;
    f.learner.record("Kubernets", "Kubernetes");
    f.learner.record("Dokcer", "Docker");
    f.changes = 0;
    // Removing a term rewrites the file and fires onTermsChanged exactly once.
    f.learner.remove(f.learner.terms.first());
    QCOMPARE(f.terms(), QStringList{"Dokcer→Docker×1"});
    QCOMPARE(f.stored(), f.learner.terms);
    QCOMPARE(f.changes, 1);

    // The sheet's clear-all.
    f.learner.terms.clear();
    f.learner.save();
    QFile file(f.learner.fileURL());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // An empty list is written as "[]", and saving fires onTermsChanged a second time.
    QCOMPARE(file.readAll(), QByteArray("[]"));
    QCOMPARE(f.changes, 2);
}

void DictationCorrectionLearnerTest::damagedFileIsMovedAsideAndTheNextPairWritesANewOne()
{
    FakeEnvironment env;
    LogCapture logs;
    const QString path = env.environment().paths->dataDir() + "/learned-terms.json";
    QDir().mkpath(env.environment().paths->dataDir());
    QFile damaged(path);
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    // The learner rejects this file's contents: it starts empty, logs one line, and moves the file
    // aside under a .corrupt- suffix.
    damaged.write(R"([{"misheardAs":"Kubernets","term":"Kubernetes","observations":3}])");
    damaged.close();

    DictationCorrectionLearner& learner = DictationCorrectionLearner::shared();
    QVERIFY(learner.terms.isEmpty());
    QCOMPARE(logs.lines().size(), 1);
    QVERIFY(logs.lines().first().contains("moved to " + path + ".corrupt-"));

    // Recording a pair writes a new file holding one term, while the moved-aside copy stays
    // alongside it.
    learner.record("Dokcer", "Docker");
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(learnedterms::decode(written.readAll())->size(), 1);
    const QStringList aside = QDir(env.environment().paths->dataDir()).entryList({"learned-terms.json.corrupt-*"});
    QCOMPARE(aside.size(), 1);
}

TEVU_TEST(DictationCorrectionLearnerTest)
#include "DictationCorrectionLearnerTest.moc"
