/*
 * Drives SpotlightCommandRouter with scripted fake providers inside a test::FakeEnvironment, whose
 * virtual clock decides when a delayed file search starts. Script hands the router closures that
 * log each query and each performed action and answer with six rows per named provider. Deliveries
 * records the labels of every row list the router hands back. The tests check which providers a
 * text reaches, with which caps and in which order, the 300 ms quiet period and superseding of
 * file searches, and how SpotlightQueryMemory's remembered picks reorder rows. They also check
 * what execute performs, returns and charges through UsageTracker, and how a snippet is pasted
 * into the window remembered before the bar took the keyboard.
 */
#include "commandbar/SpotlightCommandRouter.h"
#include "commandbar/providers/ProviderText.h"
#include "commandbar/providers/SearchText.h"
#include "core/VirtualScheduler.h"
#include "platform/fake/FakePlatform.h"
#include "platform/RunningApplications.h"
#include "selection/SyntheticChords.h"
#include "services/AuthService.h"
#include "services/UsageTracker.h"
#include "SpotlightRows.h"
#include "support/FakeEnvironment.h"
#include "support/TestRegistry.h"

#include <QRegularExpression>
#include <QTest>

using namespace tevu;

namespace {

using Item = SpotlightResultItem;
using test::label;
using test::labels;

// Builds a fixed id from n, zero-padded into the last twelve digits; uuid(7) gives
// 00000000-0000-4000-8000-000000000007. Callers use separate ranges (1 to 6, 100s, 300s, 400s,
// 900s), so ids of different kinds never collide.
QUuid uuid(int n)
{
    return QUuid(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

WebSearchEngine engine(int n, const QString& keyword, const QString& name)
{
    return {uuid(900 + n), keyword, name, QStringLiteral("https://") + name.toLower() + QStringLiteral(".example/?q=%s"),
            QStringLiteral("magnifyingglass")};
}

// Providers with scripted answers: each one named in `answering` answers every text with six rows (the
// calculator with one); what was asked and performed is noted in `log`.
struct Script {
    explicit Script(QStringList answering = {}) : answering(std::move(answering)) {}

    // Provider names that answer: "clip", "snip", "procs", "calc", "qa", "notes", "cmds" and
    // "apps". Any other provider returns nothing.
    QStringList answering;
    // Each entry is "provider:text" for a query or "verb argument" for a performed action, so
    // tests can compare the log directly.
    QStringList log;
    int fileSearches = 0;
    // The files provider never answers by itself. Its term and completion wait here, so a test
    // decides whether and when file rows arrive.
    QList<std::pair<QString, FileSearchService::Completion>> pendingFiles;
    // Four keywords begin with "g", yet routing expects only three hints for "g", so the router
    // cuts the list the fake returns in full.
    QList<WebSearchEngine> engines{engine(1, QStringLiteral("g"), QStringLiteral("Google")),
                                   engine(2, QStringLiteral("gh"), QStringLiteral("GitHub")),
                                   engine(3, QStringLiteral("gm"), QStringLiteral("Gmail")),
                                   engine(4, QStringLiteral("gi"), QStringLiteral("Giphy")),
                                   engine(5, QStringLiteral("y"), QStringLiteral("YouTube"))};

    bool on(const char* name) const { return answering.contains(QLatin1String(name)); }

    // Returns an empty list when the provider is not answering; otherwise it returns make(1) to
    // make(6).
    template <class T, class Make>
    QList<T> six(const char* name, Make make) const
    {
        QList<T> rows;
        if (on(name)) {
            for (int i = 1; i <= 6; ++i)
                rows << make(i);
        }
        return rows;
    }

    SpotlightProviders providers()
    {
        SpotlightProviders p;
        // The limit argument is ignored, so every cap seen in a delivery is applied by the router
        // itself.
        p.clipboard = [this](const QString& text, qsizetype) {
            log << QStringLiteral("clipboard:") + text;
            return six<ClipboardItem>("clip", [](int i) {
                return ClipboardItem{uuid(i), QStringLiteral("clip%1").arg(i), QDateTime::currentDateTimeUtc(), std::nullopt};
            });
        };
        p.snippets = [this](const QString& text, qsizetype) {
            log << QStringLiteral("snippets:") + text;
            return six<Snippet>("snip", [](int i) {
                return Snippet{uuid(100 + i), QStringLiteral(";s%1").arg(i), QStringLiteral("text"), QStringLiteral("snip%1").arg(i)};
            });
        };
        p.runningApps = [this](const QString& text) {
            log << QStringLiteral("running:") + text;
            return six<RunningApp>("procs", [](int i) {
                return RunningApp{200 + i, QStringLiteral("proc%1").arg(i), std::nullopt, std::nullopt, nullptr};
            });
        };
        p.files = [this](const QString& term, FileSearchService::Completion done) {
            ++fileSearches;
            pendingFiles.append({term, std::move(done)});
        };
        p.calculator = [this](const QString&) -> std::optional<CalculatorResult> {
            if (!on("calc"))
                return std::nullopt;
            return CalculatorResult{QStringLiteral("math-1"), CalculatorResultType::of(CalculatorResultType::Kind::math),
                                    QStringLiteral("calc"), QStringLiteral("2"), QStringLiteral("equal")};
        };
        p.quickActions = [this](const QString&) {
            return six<QuickAction>("qa", [](int i) {
                return QuickAction{QStringLiteral("qa%1").arg(i), {}, QStringLiteral("qa%1").arg(i), QString(), QString()};
            });
        };
        p.quickNotes = [this](const QString&, const QString&) {
            return six<QuickNoteAction>("notes", [](int i) {
                return QuickNoteAction{QStringLiteral("n%1").arg(i), QuickNoteType::ShowNotes{}, QStringLiteral("note%1").arg(i),
                                       QString(), QString()};
            });
        };
        // Only a first word that ends before a space at an index above 0 and equals a keyword,
        // ignoring case, counts. "g cats" gives Google with "cats", while "gx cats" and a bare "g"
        // give nothing.
        p.webSearch = [this](const QString& text) -> std::optional<std::pair<WebSearchEngine, QString>> {
            const qsizetype space = text.indexOf(u' ');
            for (const WebSearchEngine& e : engines) {
                if (space > 0 && text.left(space).compare(e.keyword, Qt::CaseInsensitive) == 0)
                    return std::pair{e, text.mid(space + 1).trimmed()};
            }
            return std::nullopt;
        };
        // Keyword prefix match ignoring case. The limit is ignored here as well.
        p.enginesMatchingPrefix = [this](const QString& word, qsizetype) {
            QList<WebSearchEngine> found;
            for (const WebSearchEngine& e : engines) {
                if (e.keyword.startsWith(word, Qt::CaseInsensitive))
                    found << e;
            }
            return found;
        };
        p.systemCommands = [this](const QString&) {
            return on("cmds") ? QList<SystemCommand>{SystemCommand::sleep, SystemCommand::lock, SystemCommand::emptyTrash,
                                                      SystemCommand::ejectAll}
                              : QList<SystemCommand>{};
        };
        p.applications = [this](const QString& text) {
            log << QStringLiteral("apps:") + text;
            return six<AppSearchResult>("apps", [](int i) {
                return AppSearchResult{uuid(300 + i), QStringLiteral("App%1").arg(i), std::nullopt,
                                       QStringLiteral("/usr/share/applications/app%1.desktop").arg(i), QString()};
            });
        };

        p.pasteClipboardItem = [this](const ClipboardItem& item) { log << QStringLiteral("paste ") + item.content; };
        // Returns fixed non-ASCII text so snippetIsPastedIntoThePreviousWindow can find exactly
        // this string on the pasteboards.
        p.expandSnippet = [this](const Snippet& snippet) {
            log << QStringLiteral("expand ") + snippet.keyword;
            return QStringLiteral("Grüße, 東京 🙂");
        };
        p.runSystemCommand = [this](const SystemCommand& command) { log << QStringLiteral("run ") + command.rawValue(); };
        p.openSearch = [this](const WebSearchEngine& e, const QString& term) {
            log << QStringLiteral("search ") + e.keyword + u' ' + term;
        };
        p.runQuickAction = [this](const QuickAction& action) { log << QStringLiteral("action ") + action.id; };
        p.runQuickNote = [this](const QuickNoteAction& action) { log << QStringLiteral("note ") + action.id; };
        p.showQRCode = [this](const QString& text) { log << QStringLiteral("qr ") + text; };
        p.shortenAndCopy = [this](const QString& address) { log << QStringLiteral("shorten ") + address; };
        p.launchApplication = [this](const AppSearchResult& app) { log << QStringLiteral("launch ") + app.name; };
        return p;
    }
};

// Ten results, two more than the eight the file tests expect in a delivery, so the router's cap
// shows.
QList<FileSearchResult> tenFiles()
{
    QList<FileSearchResult> files;
    for (int i = 1; i <= 10; ++i)
        files << FileSearchResult{uuid(400 + i), QStringLiteral("report%1.pdf").arg(i),
                                  QStringLiteral("/home/ada/report%1.pdf").arg(i), QString(), std::nullopt, std::nullopt};
    return files;
}

// Records every delivery of one search.
struct Deliveries {
    QList<QStringList> lists;
    SpotlightCommandRouter::Completion completion()
    {
        return [this](const QList<Item>& rows) { lists << labels(rows); };
    }
};

// Numbered labels: n("proc", 3) gives proc1, proc2 and proc3.
QStringList n(const char* stem, int count)
{
    QStringList result;
    for (int i = 1; i <= count; ++i)
        result << QString::fromLatin1(stem) + QString::number(i);
    return result;
}

using Process = test::LoggedProcess;

}  // namespace

// Registers the row type so it can serve as a QTest data column in execute_data.
Q_DECLARE_METATYPE(tevu::SpotlightResultItem)

// The router: which providers a text asks, in which order and with which caps, the ranking with the user's
// earlier picks, the file search's delay, and performing a picked row.
class SpotlightCommandRouterTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void routing_data();
    void routing();
    void emptyQueryOffersTheNewestClipboardEntriesOnly();
    void fileQueryWaitsForQuietAndDeliversTheFilesOnly();
    void fileQueriesWithinTheDelaySearchOnce();
    void aNewerQuerySupersedesALateFileDelivery();
    void rankingFollowsThePicks_data();
    void rankingFollowsThePicks();
    void searchHintPickBoostsTheEnginesRows();
    void memoryRules();
    void memoryKeepsFourKeysPerPrefixAndSixtyPrefixes();
    void execute_data();
    void execute();
    void signedOutPicksAreNeverCharged();
    void snippetIsPastedIntoThePreviousWindow();
};

void SpotlightCommandRouterTest::routing_data()
{
    QTest::addColumn<QStringList>("answering");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");

    const QStringList all{"calc", "qa", "notes", "clip", "snip", "apps", "procs", "cmds"};
    // The text is trimmed at both ends and "kill " routes to running applications, capped at five,
    // after calculator and quick actions. Applications and the clipboard are not asked, although
    // they answer.
    QTest::newRow("kill: running applications after the front rows, no applications or clipboard")
        << QStringList{"calc", "qa", "clip", "snip", "apps", "procs"} << QStringLiteral("  kill saf ")
        << QStringList{"calc:2"} + n("proc", 5) + n("qa", 3) + n("snip", 2) + QStringList{"ai:kill saf"};
    QTest::newRow("kill and a space with nothing after it: the running applications")
        << QStringList{"clip", "apps", "procs"} << QStringLiteral("Kill ") << n("proc", 5) + QStringList{"ai:Kill"};
    QTest::newRow("kill without a space: a word like any other")
        << QStringList{"apps", "procs"} << QStringLiteral("kill") << n("App", 3) + QStringList{"ai:kill"};
    // A text starting with ";" takes five snippets ahead of three quick actions and three
    // applications. The clipboard is not asked.
    QTest::newRow("sign: five snippets from the sign search and no second batch")
        << QStringList{"qa", "clip", "snip", "apps"} << QStringLiteral(";sig")
        << n("snip", 5) + n("qa", 3) + n("App", 3) + QStringList{"ai:;sig"};
    // A keyword query puts the web search row ahead of the calculator, and clipboard rows still
    // follow, capped at three.
    QTest::newRow("keyword: the web search goes ahead of the calculator")
        << QStringList{"calc", "clip"} << QStringLiteral("g cats")
        << QStringList{"web:g:cats", "calc:2"} + n("clip", 3) + QStringList{"ai:g cats"};
    QTest::newRow("one word: the engines it begins as hints")
        << QStringList{} << QStringLiteral("g") << QStringList{"hint:g", "hint:gh", "hint:gm", "ai:g"};
    QTest::newRow("two words without a keyword: no hints")
        << QStringList{} << QStringLiteral("gx cats") << QStringList{"ai:gx cats"};
    QTest::newRow("one character: no applications")
        << QStringList{"apps"} << QStringLiteral("x") << QStringList{"ai:x"};
    // Applications start at two characters, counting "é" as one.
    QTest::newRow("two characters: applications")
        << QStringList{"apps"} << QStringLiteral("xé") << n("App", 3) + QStringList{"ai:xé"};
    QTest::newRow("www: an open-address row first with https")
        << QStringList{"clip"} << QStringLiteral("www.example.org")
        << QStringList{"open:https://www.example.org"} + n("clip", 3) + QStringList{"ai:www.example.org"};
    QTest::newRow("shorten: a shortening row first and no open-address row")
        << QStringList{} << QStringLiteral("shorten https://example.org/a")
        << QStringList{"short:https://example.org/a", "ai:shorten https://example.org/a"};
    QTest::newRow("qr: the text after it, trimmed")
        << QStringList{} << QStringLiteral("qr  Grüße 東京 🙂")
        << QStringList{"qr:Grüße 東京 🙂", "ai:qr  Grüße 東京 🙂"};
    // Every provider answering overflows the twelve-row cap. The AI row is dropped first, leaving
    // calculator, three quick actions, five notes and three commands, exactly twelve.
    QTest::newRow("more than twelve rows: the AI row is cut first")
        << all << QStringLiteral("lo")
        << QStringList{"calc:2"} + n("qa", 3) + n("note", 5) + QStringList{"cmd:sleep", "cmd:lock", "cmd:emptyTrash"};
}

// Every routed text delivers exactly once and synchronously, with no file search. lastQuery keeps
// the text trimmed only at its ends.
void SpotlightCommandRouterTest::routing()
{
    test::FakeEnvironment env;
    QFETCH(QStringList, answering);
    QFETCH(QString, query);
    Script script{answering};
    SpotlightCommandRouter router(script.providers());
    Deliveries deliveries;
    router.search(query, deliveries.completion());
    QCOMPARE(deliveries.lists.size(), 1);
    QTEST(deliveries.lists.first(), "expected");
    QVERIFY(deliveries.lists.first().size() <= 12);
    QCOMPARE(router.lastQuery, searchText::trimmedHorizontally(query));
    QCOMPARE(script.fileSearches, 0);
}

// Blank text asks only the clipboard, with empty text, delivers its five newest entries and leaves
// lastQuery as it was.
void SpotlightCommandRouterTest::emptyQueryOffersTheNewestClipboardEntriesOnly()
{
    test::FakeEnvironment env;
    Script script{{"calc", "qa", "clip", "snip", "apps"}};
    SpotlightCommandRouter router(script.providers());
    router.lastQuery = QStringLiteral("before");
    Deliveries deliveries;
    router.search(QStringLiteral(" \t "), deliveries.completion());
    QCOMPARE(deliveries.lists, QList<QStringList>{n("clip", 5)});
    QCOMPARE(script.log, QStringList{"clipboard:"});
    QCOMPARE(router.lastQuery, QStringLiteral("before"));
}

void SpotlightCommandRouterTest::fileQueryWaitsForQuietAndDeliversTheFilesOnly()
{
    test::FakeEnvironment env;
    Script script{{"calc", "qa", "clip", "snip", "apps"}};
    SpotlightCommandRouter router(script.providers());
    Deliveries deliveries;
    // The "open " prefix is recognised despite the capital. The file search starts only once 300
    // ms pass with no newer search: at 299 ms none has run, at 300 ms one has.
    router.search(QStringLiteral("Open  report"), deliveries.completion());
    env.clock().advance(Duration(299));
    QCOMPARE(script.fileSearches, 0);
    env.clock().advance(Duration(1));
    QCOMPARE(script.fileSearches, 1);
    // The term keeps what follows the five characters, a second space included.
    QCOMPARE(script.pendingFiles.first().first, QStringLiteral(" report"));
    QVERIFY(deliveries.lists.isEmpty());
    script.pendingFiles.first().second(tenFiles());
    // Only the first eight files are delivered, without any rows from the answering providers. "$"
    // appends ".pdf" to each label, giving report1.pdf to report8.pdf.
    QCOMPARE(deliveries.lists, QList<QStringList>{n("report", 8).replaceInStrings(QRegularExpression("$"), ".pdf")});
    QCOMPARE(router.lastQuery, QStringLiteral("Open  report"));
}

void SpotlightCommandRouterTest::fileQueriesWithinTheDelaySearchOnce()
{
    test::FakeEnvironment env;
    Script script;
    SpotlightCommandRouter router(script.providers());
    Deliveries first, second;
    // The second search 200 ms later restarts the wait, so the file search runs at 500 ms with the
    // later term only. Its results reach the second completion alone.
    router.search(QStringLiteral("find rep"), first.completion());
    env.clock().advance(Duration(200));
    router.search(QStringLiteral("find report"), second.completion());
    env.clock().advance(Duration(299));
    QCOMPARE(script.fileSearches, 0);
    env.clock().advance(Duration(1));
    QCOMPARE(script.fileSearches, 1);
    QCOMPARE(script.pendingFiles.first().first, QStringLiteral("report"));
    script.pendingFiles.first().second(tenFiles().first(2));
    QVERIFY(first.lists.isEmpty());
    QCOMPARE(second.lists, (QList<QStringList>{{"report1.pdf", "report2.pdf"}}));
}

void SpotlightCommandRouterTest::aNewerQuerySupersedesALateFileDelivery()
{
    test::FakeEnvironment env;
    Script script{{"clip"}};
    SpotlightCommandRouter router(script.providers());
    Deliveries files, waiting, newer;
    // A search under way when the user types on: its rows would replace the newer ones.
    router.search(QStringLiteral("open report"), files.completion());
    // At 300 ms the file search has started, so the completion below arrives after a newer search
    // and must be dropped.
    env.clock().advance(Duration(300));
    router.search(QStringLiteral("notes"), newer.completion());
    script.pendingFiles.first().second(tenFiles());
    QVERIFY(files.lists.isEmpty());
    // A search still waiting for quiet never starts.
    router.search(QStringLiteral("open rep"), waiting.completion());
    // The blank query cancels the waiting "open rep" search, so even after 1000 ms only the first
    // file search ever ran. newer holds two lists, one from "notes" and one from the blank query.
    router.search(QString(), newer.completion());
    env.clock().advance(Duration(1000));
    QCOMPARE(script.fileSearches, 1);
    QVERIFY(waiting.lists.isEmpty());
    QCOMPARE(newer.lists.size(), 2);
}

void SpotlightCommandRouterTest::rankingFollowsThePicks_data()
{
    QTest::addColumn<int>("picksOfD");
    QTest::addColumn<int>("picksOfC");
    QTest::addColumn<QString>("rankedFor");
    QTest::addColumn<QStringList>("expected");

    // Rows A to D are system commands in fixed order. Picks recorded for D under "Sys" lift it one
    // place at two picks and two places at three, and more picks than three give no further lift.
    QTest::newRow("never picked") << 0 << 0 << "sys" << QStringList{"A", "B", "C", "D"};
    QTest::newRow("picked once: a tie keeps the higher row") << 1 << 0 << "sys" << QStringList{"A", "B", "C", "D"};
    QTest::newRow("picked twice: one place up") << 2 << 0 << "sys" << QStringList{"A", "B", "D", "C"};
    QTest::newRow("picked three times: two places up") << 3 << 0 << "sys" << QStringList{"A", "D", "B", "C"};
    QTest::newRow("the boost stops at three") << 7 << 0 << "sys" << QStringList{"A", "D", "B", "C"};
    // " S " trims and lower-cases to "s", a prefix recorded from "Sys". "syst" is longer than
    // anything recorded, so it finds no picks.
    QTest::newRow("a shorter beginning finds the picks") << 3 << 0 << " S " << QStringList{"A", "D", "B", "C"};
    QTest::newRow("a longer text does not") << 3 << 0 << "syst" << QStringList{"A", "B", "C", "D"};
    QTest::newRow("boosted rows overtake smaller boosts") << 3 << 1 << "sys" << QStringList{"A", "D", "B", "C"};
}

void SpotlightCommandRouterTest::rankingFollowsThePicks()
{
    test::FakeEnvironment env;
    QFETCH(int, picksOfD);
    QFETCH(int, picksOfC);
    QFETCH(QString, rankedFor);
    Script script;
    SpotlightCommandRouter router(script.providers());
    const QList<Item> rows{Item(SystemCommand(SystemCommand::sleep)), Item(SystemCommand(SystemCommand::lock)),
                           Item(SystemCommand(SystemCommand::emptyTrash)), Item(SystemCommand(SystemCommand::ejectAll))};
    const QHash<QString, QString> names{{"cmd:sleep", "A"}, {"cmd:lock", "B"}, {"cmd:emptyTrash", "C"}, {"cmd:ejectAll", "D"}};
    // Picks are recorded under "Sys" but ranked for lower case, which works because the query side
    // is normalised.
    for (int i = 0; i < picksOfD; ++i)
        router.queryMemory.record(QStringLiteral("cmd:ejectAll"), QStringLiteral("Sys"));
    for (int i = 0; i < picksOfC; ++i)
        router.queryMemory.record(QStringLiteral("cmd:emptyTrash"), QStringLiteral("sys"));
    QStringList ranked;
    for (const Item& row : router.rankWithMemory(rows, rankedFor))
        ranked << names.value(label(row));
    QTEST(ranked, "expected");
}

void SpotlightCommandRouterTest::searchHintPickBoostsTheEnginesRows()
{
    test::FakeEnvironment env;
    Script script{{"qa"}};
    SpotlightCommandRouter router(script.providers());
    Deliveries deliveries;
    router.search(QStringLiteral("gm"), deliveries.completion());
    // Before any pick, the hint row sits behind the three quick-action rows.
    QCOMPARE(deliveries.lists.last(), (QStringList{"qa1", "qa2", "qa3", "hint:gm", "ai:gm"}));
    // A hint keeps the bar open and does nothing, yet the pick counts for the engine.
    const Item hint(Item::WebSearchHint{script.engines[2]});
    // Executing a hint returns false (the bar stays) and opens no search, yet each pick is
    // remembered.
    for (int i = 0; i < 3; ++i)
        QVERIFY(!router.execute(hint));
    QVERIFY(script.log.filter(QStringLiteral("search")).isEmpty());
    router.search(QStringLiteral("GM"), deliveries.completion());
    // Three remembered picks for "gm" lift the hint two places even when "GM" is typed, because
    // queries are lower-cased before lookup.
    QCOMPARE(deliveries.lists.last(), (QStringList{"qa1", "hint:gm", "qa2", "qa3", "ai:GM"}));
    router.search(QStringLiteral("gm mail"), deliveries.completion());
    QCOMPARE(deliveries.lists.last().first(), QStringLiteral("web:gm:mail"));
}

void SpotlightCommandRouterTest::memoryRules()
{
    // step counts recorded picks. Blank text is ignored entirely.
    SpotlightQueryMemory memory;
    // Blank text: nothing stored, the step stays.
    memory.record(QStringLiteral("k"), QStringLiteral(" \n\t "));
    QVERIFY(memory.picks.isEmpty());
    QCOMPARE(memory.step, 0);

    // Twenty characters, an emoji and an accent among them: only the first 12 characters are beginnings.
    const QString typed = QStringLiteral("  Né🙂tes about 東京 tea\n");
    // Prefixes come from the trimmed, lower-cased text, one per character up to twelve characters.
    // The emoji counts as one character although it is two UTF-16 units, so the twelfth prefix
    // ends at "about".
    memory.record(QStringLiteral("k"), typed);
    const QStringList beginnings = SpotlightQueryMemory::prefixes(typed);
    QCOMPARE(beginnings.size(), 12);
    QCOMPARE(beginnings.first(), QStringLiteral("n"));
    QCOMPARE(beginnings[2], QStringLiteral("né🙂"));
    QCOMPARE(beginnings.last(), QStringLiteral("né🙂tes about"));
    QCOMPARE(memory.picks.size(), 12);
    QCOMPARE(memory.step, 1);

    // Both texts lower-case to "né🙂tes", so that prefix and "n" each reach three picks, while
    // "né🙂tes about" keeps the single pick from the first text.
    memory.record(QStringLiteral("k"), QStringLiteral("NÉ🙂TES"));
    memory.record(QStringLiteral("k"), QStringLiteral("né🙂tes"));
    QCOMPARE(memory.count(QStringLiteral("né🙂tes"), QStringLiteral("k")), 3);
    QCOMPARE(memory.count(QStringLiteral("n"), QStringLiteral("k")), 3);
    QCOMPARE(memory.count(QStringLiteral("né🙂tes about"), QStringLiteral("k")), 1);
    QCOMPARE(memory.count(QStringLiteral("né🙂tes about 東"), QStringLiteral("k")), 0);
    QCOMPARE(memory.count(QStringLiteral("né🙂tes"), QStringLiteral("other")), 0);
    // Keys keep their case: only the query side is normalised.
    QCOMPARE(memory.count(QStringLiteral("né🙂tes"), QStringLiteral("K")), 0);
    QCOMPARE(memory.step, 3);
}

void SpotlightCommandRouterTest::memoryKeepsFourKeysPerPrefixAndSixtyPrefixes()
{
    SpotlightQueryMemory memory;
    // Four keys fill "a". Re-picking k1 leaves k2 least recent, and recording k5 under "ab" also
    // records it under its prefix "a", which evicts k2.
    for (const char* key : {"k1", "k2", "k3", "k4"})
        memory.record(QString::fromLatin1(key), QStringLiteral("a"));
    memory.record(QStringLiteral("k1"), QStringLiteral("a"));
    memory.record(QStringLiteral("k5"), QStringLiteral("ab"));
    // Under "a" five keys met: k2, picked least recently, went; under "ab" only k5 ever was.
    QCOMPARE(memory.picks.value(QStringLiteral("a")).size(), 4);
    QCOMPARE(memory.count(QStringLiteral("a"), QStringLiteral("k2")), 0);
    QCOMPARE(memory.count(QStringLiteral("a"), QStringLiteral("k1")), 2);
    QCOMPARE(memory.count(QStringLiteral("a"), QStringLiteral("k5")), 1);
    QCOMPARE(memory.count(QStringLiteral("ab"), QStringLiteral("k5")), 1);

    // 61 one-character texts: the prefix picked longest ago goes first.
    SpotlightQueryMemory many;
    // 61 distinct one-character texts exceed the 60-prefix limit, so the earliest prefix is
    // dropped and the latest kept.
    for (int i = 0; i < 61; ++i)
        many.record(QStringLiteral("k"), QString(QChar(0x4E00 + i)));
    QCOMPARE(many.picks.size(), 60);
    QVERIFY(!many.picks.contains(QString(QChar(0x4E00))));
    QVERIFY(many.picks.contains(QString(QChar(0x4E00 + 60))));
    for (const auto& keys : std::as_const(many.picks))
        QVERIFY(keys.size() <= 4);
}

// "closes" is execute's return value. "charged" means exactly one usage request is counted.
// "performed" and "opened" are the provider log and the URLs handed to the workspace.
void SpotlightCommandRouterTest::execute_data()
{
    QTest::addColumn<Item>("item");
    QTest::addColumn<QStringList>("performed");
    QTest::addColumn<QList<QUrl>>("opened");
    QTest::addColumn<bool>("charged");
    QTest::addColumn<bool>("closes");

    const QList<QUrl> none;
    QTest::newRow("clipboard entry: pasted")
        << Item(ClipboardItem{uuid(1), QStringLiteral("Grüße 🙂"), QDateTime::currentDateTimeUtc(), std::nullopt})
        << QStringList{"paste Grüße 🙂"} << none << true << true;
    QTest::newRow("snippet: expanded")
        << Item(Snippet{uuid(2), QStringLiteral(";sig"), QStringLiteral("{date}"), QStringLiteral("Sig")})
        << QStringList{"expand ;sig"} << none << true << true;
    QTest::newRow("file: opened")
        << Item(FileSearchResult{uuid(3), QStringLiteral("Bericht März.pdf"), QStringLiteral("/home/ada/Bericht März.pdf"),
                                 QString(), std::nullopt, std::nullopt})
        << QStringList{} << QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/home/ada/Bericht März.pdf"))} << true << true;
    QTest::newRow("system command: run") << Item(SystemCommand(SystemCommand::lock)) << QStringList{"run lock"} << none
                                         << true << true;
    QTest::newRow("web search: opened")
        << Item(Item::WebSearch{engine(1, QStringLiteral("g"), QStringLiteral("Google")), QStringLiteral("東京")})
        << QStringList{"search g 東京"} << none << true << true;
    QTest::newRow("search hint: nothing, bar stays")
        << Item(Item::WebSearchHint{engine(1, QStringLiteral("g"), QStringLiteral("Google"))}) << QStringList{} << none
        << false << false;
    QTest::newRow("AI row: nothing, bar stays") << Item(Item::AiQuery{QStringLiteral("why")}) << QStringList{} << none
                                                << false << false;
    QTest::newRow("quick action: run")
        << Item(QuickAction{QStringLiteral("ip"), {}, QStringLiteral("IP"), QString(), QString()})
        << QStringList{"action ip"} << none << true << true;
    // The calculator row only copies its value: execute checks the pasteboard and that no key is
    // posted even after 500 ms.
    QTest::newRow("calculator: copied only")
        << Item(CalculatorResult{QStringLiteral("math-1"), CalculatorResultType::of(CalculatorResultType::Kind::math),
                                 QStringLiteral("= 24"), QStringLiteral("24"), QString()})
        << QStringList{} << none << true << true;
    QTest::newRow("note list: run, bar stays, charged")
        << Item(QuickNoteAction{QStringLiteral("notes"), QuickNoteType::ShowTodos{}, QString(), QString(), QString()})
        << QStringList{"note notes"} << none << true << false;
    QTest::newRow("new note: run")
        << Item(QuickNoteAction{QStringLiteral("new"), QuickNoteType::CreateNote{QStringLiteral("milk")}, QString(), QString(),
                                QString()})
        << QStringList{"note new"} << none << true << true;
    QTest::newRow("QR code: shown") << Item(Item::QrCode{QStringLiteral("+49 30 1234")}) << QStringList{"qr +49 30 1234"}
                                    << none << true << true;
    QTest::newRow("shortening: shortened") << Item(Item::UrlShorten{QStringLiteral("https://example.org/a")})
                                           << QStringList{"shorten https://example.org/a"} << none << true << true;
    QTest::newRow("application: launched")
        << Item(AppSearchResult{uuid(4), QStringLiteral("Text Editor"), std::nullopt, QStringLiteral("/x.desktop"), QString()})
        << QStringList{"launch Text Editor"} << none << true << true;
    QTest::newRow("address: opened, free")
        << Item(Item::OpenUrl{QStringLiteral("https://www.example.org")}) << QStringList{}
        << QList<QUrl>{QUrl(QStringLiteral("https://www.example.org"))} << false << true;
    // An address that does not parse opens nothing and is not charged, yet execute still returns
    // true.
    QTest::newRow("address that does not parse: nothing, free, bar closes")
        << Item(Item::OpenUrl{QStringLiteral("https://exa mple.org/%zz")}) << QStringList{} << none << false << true;
}

void SpotlightCommandRouterTest::execute()
{
    test::FakeEnvironment env;
    QFETCH(Item, item);
    Script script;
    SpotlightCommandRouter router(script.providers());
    // A signed-in user is needed for picks to be charged. signedOutPicksAreNeverCharged covers the
    // signed-out case.
    AuthService::shared().currentUser = AppUser{QStringLiteral("uid-1"), std::nullopt, std::nullopt};
    const qint64 requestsBefore = UsageTracker::shared().totalRequestCount;
    // The pasteboard is set to a known value first, so the calculator's copy can be seen to
    // replace it.
    env.platform().pasteboard->setString(QStringLiteral("before"));
    QTEST(router.execute(item), "closes");
    QTEST(script.log, "performed");
    QTEST(env.platform().workspace->openedURLs, "opened");
    QFETCH(bool, charged);
    QCOMPARE(UsageTracker::shared().totalRequestCount - requestsBefore, charged ? 1 : 0);
    // The calculator's value must be on the pasteboard, and no paste chord may follow, even once
    // 500 ms have passed.
    if (item.kind() == Item::Kind::calculatorResult) {
        QCOMPARE(env.platform().pasteboard->string(), QStringLiteral("24"));
        env.clock().advance(Duration(500));
        QVERIFY(env.platform().keySynth->posted.isEmpty());
    }
}

void SpotlightCommandRouterTest::signedOutPicksAreNeverCharged()
{
    test::FakeEnvironment env;
    Script script;
    SpotlightCommandRouter router(script.providers());
    // With no user signed in, every pick below still performs and closes the bar, but the request
    // count must stay at zero.
    QVERIFY(!AuthService::shared().currentUser);
    QStringList log;
    const QList<Item> items{
        Item(ClipboardItem{uuid(1), QStringLiteral("x"), QDateTime::currentDateTimeUtc(), std::nullopt}),
        Item(SystemCommand(SystemCommand::lock)),
        Item(RunningApp{7, QStringLiteral("Gedit"), std::nullopt, std::nullopt, std::make_shared<Process>(log)}),
        Item(AppSearchResult{uuid(4), QStringLiteral("Editor"), std::nullopt, QStringLiteral("/x.desktop"), QString()})};
    for (const Item& item : items)
        QVERIFY(router.execute(item));
    // Picking a running application calls terminate on its process, which the logged process
    // records.
    QCOMPARE(log, QStringList{"terminate"});
    QCOMPARE(script.log, (QStringList{"paste x", "run lock", "launch Editor"}));
    QCOMPARE(UsageTracker::shared().totalRequestCount, 0);
}

void SpotlightCommandRouterTest::snippetIsPastedIntoThePreviousWindow()
{
    test::FakeEnvironment env;
    FakePlatform& platform = env.platform();
    Script script{{"snip"}};
    SpotlightCommandRouter router(script.providers());
    // Runs once with an ordinary front application and once with a terminal, since each expects a
    // different paste chord.
    for (bool terminal : {false, true}) {
        platform.keySynth->posted.clear();
        platform.windowControl->activated.clear();
        // The bar opens over the user's window, then takes the keyboard.
        platform.windowControl->focused = 77;
        platform.workspace->frontmost = RunningApplication{1, QStringLiteral("Term"), {}, {}, {}, terminal, 77};
        // Must run while window 77 still has focus, before the bar takes the keyboard (window 5),
        // or the paste would target the bar.
        router.rememberPreviousWindow();
        platform.windowControl->focused = 5;
        Deliveries deliveries;
        router.search(QStringLiteral(";s"), deliveries.completion());
        QVERIFY(router.execute(Item(Snippet{uuid(101), QStringLiteral(";s1"), {}, {}})));
        QCOMPARE(platform.pasteboard->string(), QStringLiteral("Grüße, 東京 🙂"));
        // The expansion is on the pasteboard and window 77 is activated at once, but the paste
        // chord is posted only after 100 ms: at 99 ms none has been posted.
        env.clock().advance(Duration(99));
        QCOMPARE(platform.windowControl->activated, QList<quint64>{77});
        QVERIFY(platform.keySynth->posted.isEmpty());
        env.clock().advance(Duration(1));
        // A terminal gets the terminal paste chord, and its selection pasteboard also receives the
        // text.
        QCOMPARE(platform.keySynth->posted,
                 QList<KeyChord>{terminal ? SyntheticChords::terminalPaste : SyntheticChords::paste});
        if (terminal)
            QCOMPARE(platform.selectionPasteboard->string(), QStringLiteral("Grüße, 東京 🙂"));
    }
    // The pick was remembered under the text typed, before the action.
    QCOMPARE(router.queryMemory.count(QStringLiteral(";s"), QStringLiteral("snip:;s1")), 2);
}

TEVU_TEST(SpotlightCommandRouterTest)
#include "SpotlightCommandRouterTest.moc"
