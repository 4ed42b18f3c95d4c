/*
 * Drives the command bar window against scripted providers and a fake desktop whose clock moves
 * only when the test advances it, so the search delay, deferred hand-offs and closes happen at
 * chosen moments. Script supplies provider callbacks that answer only for the names a data row
 * enables, and it logs every action. Bar builds a router and a window from the Script and replaces
 * the window's search with one that records the text and answers at once with preset rows. Each
 * test types through the view model, advances the clock, then checks the log, the model, the
 * window frames or the pasteboard.
 */
#include "commandbar/SpotlightBarViewModel.h"
#include "commandbar/SpotlightWindow.h"
#include "core/VirtualScheduler.h"
#include "platform/RunningApplications.h"
#include "platform/fake/FakePlatform.h"
#include "SpotlightRows.h"
#include "support/FakeEnvironment.h"
#include "support/TestRegistry.h"

#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace tevu;

namespace {

using Item = SpotlightResultItem;

WebSearchEngine engine(const QString& keyword, const QString& name)
{
    return {QUuid::createUuid(), keyword, name, QStringLiteral("https://") + keyword + QStringLiteral(".example/?q=%s"),
            QStringLiteral("magnifyingglass")};
}

using Process = test::LoggedProcess;

// Providers that answer only what a row of a table names (`answering`), and note what they were asked to do.
struct Script {
    // Names that switch providers on: procs, apps, accented, cmd, snip, qa, calc, notes,
    // shownotes; empty by default, so those providers answer nothing.
    QStringList answering;
    // Every action a provider is asked to perform is appended here, and Bar's onClose adds closed,
    // so tests check both what happened and in what order.
    QStringList log;
    // File searches are parked with their completions; nothing is delivered until the test calls
    // one, which lets it choose when results arrive and what they are.
    QList<std::pair<QString, FileSearchService::Completion>> fileSearches;
    // Those who watch the application index: what its rebuild calls.
    QList<std::function<void()>> applicationsChanged;
    // Two engines by default, keywords g and yt, which the chip and keyword-and-term rows rely on.
    QList<WebSearchEngine> engines{engine(QStringLiteral("g"), QStringLiteral("Google")),
                                   engine(QStringLiteral("yt"), QStringLiteral("YouTube"))};

    // Exact, case-sensitive match against the enabled names.
    bool on(const char* name) const { return answering.contains(QLatin1String(name)); }

    // Each callback captures this, so the Script must outlive every router or window built from
    // the result; Bar calls this twice and both copies write to the same log.
    SpotlightProviders providers()
    {
        SpotlightProviders p;
        // Exact keyword match with case included; nullopt when no engine has the word.
        p.engineForKeyword = [this](const QString& word) -> std::optional<WebSearchEngine> {
            for (const WebSearchEngine& e : engines) {
                if (e.keyword == word)
                    return e;
            }
            return std::nullopt;
        };
        p.siteIcon = [](const WebSearchEngine&) { return QImage(); };
        p.webSearch = [this](const QString& text) -> std::optional<std::pair<WebSearchEngine, QString>> {
            // Splits at the first space; space > 0 rejects a text that starts with a space or has
            // none.
            const qsizetype space = text.indexOf(u' ');
            for (const WebSearchEngine& e : engines) {
                // Keyword compared without case and the term trimmed: yt followed by two spaces
                // and cats gives engine yt and term cats.
                if (space > 0 && text.left(space).compare(e.keyword, Qt::CaseInsensitive) == 0)
                    return std::pair{e, text.mid(space + 1).trimmed()};
            }
            return std::nullopt;
        };
        p.openSearch = [this](const WebSearchEngine& e, const QString& term) {
            log << QStringLiteral("search ") + e.keyword + QStringLiteral(" [") + term + u']';
        };
        // Answers one process only when procs is on; the kill row with extra spaces expects the
        // name logged trimmed, so it arrives here trimmed.
        p.runningApps = [this](const QString& name) {
            log << QStringLiteral("running? ") + name;
            QList<RunningApp> apps;
            if (on("procs"))
                apps << RunningApp{42, QStringLiteral("Safari"), std::nullopt, std::nullopt, std::make_shared<Process>(log)};
            return apps;
        };
        // The query is ignored: the enabled names decide the rows, apps before accented.
        p.applications = [this](const QString&) {
            QList<AppSearchResult> apps;
            if (on("apps"))
                apps << AppSearchResult{QUuid::createUuid(), QStringLiteral("Safari"), std::nullopt, QString(), QString()};
            if (on("accented"))
                apps << AppSearchResult{QUuid::createUuid(), QStringLiteral("Café Browser"), std::nullopt, QString(), QString()};
            return apps;
        };
        // The same scripted list serves both searching and the Return-time launch check.
        p.launchCandidates = p.applications;
        // Stores each watcher so the test can fire an index change by hand; the owner pointer is
        // ignored.
        p.watchApplications = [this](QObject*, std::function<void()> changed) { applicationsChanged.append(std::move(changed)); };
        p.launchApplication = [this](const AppSearchResult& app) { log << QStringLiteral("launch ") + app.name; };
        // Logs the term before parking the completion, so find shows in the log even if the test
        // never answers.
        p.files = [this](const QString& term, FileSearchService::Completion done) {
            log << QStringLiteral("find ") + term;
            fileSearches.append({term, std::move(done)});
        };
        // Matches only the exact word lock; the row typing Lock and expecting run lock relies on
        // the text arriving lowered.
        p.commandForReturn = [this](const QString& text) -> std::optional<SystemCommand> {
            if (on("cmd") && text == QLatin1String("lock"))
                return SystemCommand(SystemCommand::lock);
            return std::nullopt;
        };
        p.runSystemCommand = [this](const SystemCommand& c) { log << QStringLiteral("run ") + c.rawValue(); };
        p.snippetForKeyword = [this](const QString& text) -> std::optional<Snippet> {
            // Case-insensitive, so ;SIG finds it; expandSnippet returns the expansion unchanged,
            // and that is what the pasteboard is expected to hold.
            if (on("snip") && text.compare(QLatin1String(";sig"), Qt::CaseInsensitive) == 0)
                return Snippet{QUuid::createUuid(), QStringLiteral(";sig"), QStringLiteral("Grüße, 東京 🙂"), QStringLiteral("Signature")};
            return std::nullopt;
        };
        p.expandSnippet = [](const Snippet& s) { return s.expansion; };
        // One action, whose title is the text it was given.
        p.quickActions = [this](const QString& lowered) {
            QList<QuickAction> actions;
            if (on("qa"))
                actions << QuickAction{QStringLiteral("qa-1"), {}, lowered, QString(), QStringLiteral("bell.fill")};
            return actions;
        };
        p.runQuickAction = [this](const QuickAction& a) { log << QStringLiteral("action ") + a.id; };
        // A fixed answer whatever the text: copy value 4.
        p.calculator = [this](const QString&) -> std::optional<CalculatorResult> {
            if (!on("calc"))
                return std::nullopt;
            return CalculatorResult{QStringLiteral("calc-math-4"), {}, QStringLiteral("4"), QStringLiteral("4"),
                                    QStringLiteral("equal.circle.fill")};
        };
        // notes creates a note from the trimmed text; shownotes offers the notes list, which the
        // tests expect to keep the bar open.
        p.quickNotes = [this](const QString&, const QString& trimmed) {
            QList<QuickNoteAction> actions;
            if (on("notes"))
                actions << QuickNoteAction{QStringLiteral("note-1"), QuickNoteType::CreateNote{trimmed}, trimmed, QString(), QString()};
            if (on("shownotes"))
                actions << QuickNoteAction{QStringLiteral("notes"), QuickNoteType::ShowNotes{}, trimmed, QString(), QString()};
            return actions;
        };
        p.runQuickNote = [this](const QuickNoteAction& a) { log << QStringLiteral("note ") + a.id; };
        p.showQRCode = [this](const QString& text) { log << QStringLiteral("qr ") + text; };
        p.shortenAndCopy = [this](const QString& text) { log << QStringLiteral("shorten ") + text; };
        p.askAssistant = [this](const QString& question) { log << QStringLiteral("ask [") + question + u']'; };
        p.pasteClipboardItem = [this](const ClipboardItem& item) { log << QStringLiteral("paste ") + item.content; };
        return p;
    }
};

// The rows a list window draws (its items named row0, row1, ...).
int drawnRows(const QQuickItem* item)
{
    // Counts this item if its name begins with row, then recurses through every child, so rows
    // nested at any depth are counted.
    int count = item->objectName().startsWith(QLatin1String("row")) ? 1 : 0;
    for (const QQuickItem* child : item->childItems())
        count += drawnRows(child);
    return count;
}

// Gives count clipboard rows with contents clip1 to clipN; zero or a negative count gives an empty
// list.
QList<Item> rows(int count)
{
    QList<Item> list;
    for (int i = 1; i <= count; ++i)
        list << Item(ClipboardItem{QUuid::createUuid(), QStringLiteral("clip%1").arg(i), QDateTime::currentDateTimeUtc(), std::nullopt});
    return list;
}

// A bar on the fake desktop, opened over the window 7, with a search that answers `answer` rows.
struct Bar {
    // router is declared before window, so it is constructed first and the window gets a live
    // pointer; swapping the two members would hand over an unconstructed router.
    explicit Bar(Script& script) : router(script.providers()), window(script.providers(), &router)
    {
        // Replaces the router's search: each text is recorded and answered at once with whatever
        // answer holds at that moment, so setting answer before the delay runs out decides the
        // rows.
        window.routeSearch = [this](const QString& text, const SpotlightCommandRouter::Completion& done) {
            searches << text;
            done(answer);
        };
        // Captures the Script by reference; closes counts how often the window closed.
        window.onClose = [&script, this] {
            script.log << QStringLiteral("closed");
            ++closes;
        };
    }

    // Sets the field's whole text in one step, as a paste would, not key by key.
    void type(const QString& text) { window.barViewModel->setSearchText(text); }

    SpotlightCommandRouter router;
    SpotlightWindow window;
    QStringList searches;
    // The rows every search answers with; empty by default, which leaves no list.
    QList<Item> answer;
    int closes = 0;
};

}  // namespace

// The command bar's window logic on the virtual clock: chips, the delayed search, the arrows, Backspace on an
// empty field, Return's order of checks and the hand-off to the answer panel, the list's size and place, the
// placeholder, radii and palette.
class SpotlightWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls init before and cleanup after each test function, so every test starts with a
    // fresh fake environment.
    void init();
    void cleanup();
    void chips_data();
    void chips();
    void oneSearchAfterTheLastKeyWithTheTextAsTyped();
    void arrows_data();
    void arrows();
    void backspaceOnAnEmptyFieldRemovesOnlyTheChip_data();
    void backspaceOnAnEmptyFieldRemovesOnlyTheChip();
    void returnTakesTheFirstStepThatApplies_data();
    void returnTakesTheFirstStepThatApplies();
    void theQuestionReachesTheAnswerPanelTrimmedAfterTheClose();
    void aFindOpensTheFirstFileOrLeavesTheBarOpen();
    void listHeightAndPlace_data();
    void listHeightAndPlace();
    void theBarSitsAt78PercentOfTheScreenUnderThePointer();
    void theBarStaysInTheWorkAreaWithRoomForAFullList_data();
    void theBarStaysInTheWorkAreaWithRoomForAFullList();
    void escapeClosesClearsAndGivesTheKeyboardBack();
    void aLateDeliveryDoesNotReopenTheList();
    void rowsFollowTheApplicationIndex_data();
    void rowsFollowTheApplicationIndex();
    void aBarsWindowsServeTheNextBar();
    void placeholderSubmitAndRadii_data();
    void placeholderSubmitAndRadii();
    void paletteValues();
    void theDesktopsSchemeRecoloursAnOpenBar();

private:
    // Owned per test and reset in cleanup.
    std::unique_ptr<test::FakeEnvironment> fake;
};

void SpotlightWindowTest::init()
{
    fake = std::make_unique<test::FakeEnvironment>();
    // One 1920 × 1080 screen whose work area is 30 points shorter.
    fake->platform().screens->setScreens({ScreenInfo{QStringLiteral("main"), QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1050)}});
    fake->platform().screens->setMouseLocation({400, 400});
    // Window 7 has the keyboard when the bar opens; Escape is expected to give it back.
    fake->platform().windowControl->focused = 7;
}

void SpotlightWindowTest::cleanup()
{
    fake.reset();
}

void SpotlightWindowTest::chips_data()
{
    QTest::addColumn<QStringList>("typed");  // each step is the field's whole text
    QTest::addColumn<QString>("chip");       // the chip's keyword afterwards, empty for none
    QTest::addColumn<QString>("text");       // the field afterwards
    QTest::addColumn<QStringList>("searches");
    QTest::newRow("a keyword and a space make a chip, and no search") << QStringList{"g", "g "} << "g" << "" << QStringList{};
    QTest::newRow("upper case keyword too") << QStringList{"G", "G "} << "g" << "" << QStringList{};
    QTest::newRow("a tab before the keyword is trimmed") << QStringList{"\tyt "} << "yt" << "" << QStringList{};
    QTest::newRow("two words and a space make none") << QStringList{"a b", "a b "} << "" << "a b " << QStringList{"a b "};
    QTest::newRow("an unknown word makes none") << QStringList{"gx "} << "" << "gx " << QStringList{"gx "};
    // Once a chip is set, a second keyword and space stay as text and are searched.
    QTest::newRow("no second chip: the text is searched")
        << QStringList{"g ", "yt "} << "g" << "yt " << QStringList{"yt "};
}

void SpotlightWindowTest::chips()
{
    QFETCH(QStringList, typed);
    QFETCH(QString, chip);
    QFETCH(QString, text);
    QFETCH(QStringList, searches);
    Script script;
    Bar bar(script);
    bar.window.show();
    for (const QString& step : typed)
        bar.type(step);
    // One second is well past the search delay, so any pending search has fired before the checks.
    fake->clock().advance(Duration(1000));
    const std::optional<SearchChip>& made = bar.window.barViewModel->searchChip();
    // An absent chip compares as the empty string, matching rows that expect none.
    QCOMPARE(made ? made->keyword : QString(), chip);
    QCOMPARE(bar.window.barViewModel->searchText(), text);
    QCOMPARE(bar.searches, searches);
}

void SpotlightWindowTest::oneSearchAfterTheLastKeyWithTheTextAsTyped()
{
    Script script;
    Bar bar(script);
    bar.window.show();
    // Keys at 0, 100 and 200 ms; each one restarts the delay.
    bar.type(QStringLiteral(" h"));
    fake->clock().advance(Duration(100));
    bar.type(QStringLiteral(" hé"));
    fake->clock().advance(Duration(100));
    bar.type(QStringLiteral(" hé東 "));
    // t = 349 ms, which is 149 ms after the last key: nothing yet.
    fake->clock().advance(Duration(149));
    QVERIFY(bar.searches.isEmpty());
    // t = 350 ms: the search runs once, 150 ms after the last key, with the text untrimmed,
    // leading space included.
    fake->clock().advance(Duration(1));
    QCOMPARE(bar.searches, QStringList{QStringLiteral(" hé東 ")});
    // No repeat search comes later.
    fake->clock().advance(Duration(1000));
    QCOMPARE(bar.searches.size(), 1);
}

void SpotlightWindowTest::arrows_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("expected");
    QTest::newRow("down from none gives the first") << 3 << -1 << 1 << 0;
    QTest::newRow("up from none gives the last") << 3 << -1 << -1 << 2;
    QTest::newRow("down on the last wraps to the first") << 3 << 2 << 1 << 0;
    QTest::newRow("up on the first wraps to the last") << 3 << 0 << -1 << 2;
    // Only eight rows are drawn, but the selection moves over all twelve.
    QTest::newRow("down into the undrawn ninth row") << 12 << 7 << 1 << 8;
    QTest::newRow("up from none reaches the undrawn twelfth row") << 12 << -1 << -1 << 11;
    QTest::newRow("down from the twelfth wraps to the first") << 12 << 11 << 1 << 0;
    // With no rows the index stays at -1.
    QTest::newRow("no rows: nothing changes") << 0 << -1 << 1 << -1;
}

void SpotlightWindowTest::arrows()
{
    QFETCH(int, count);
    QFETCH(int, from);
    QFETCH(int, step);
    QFETCH(int, expected);
    Script script;
    Bar bar(script);
    bar.window.show();
    bar.answer = rows(count);
    bar.type(QStringLiteral("clip"));
    // 200 ms passes the 150 ms delay, so the rows are in.
    fake->clock().advance(Duration(200));
    QCOMPARE(bar.window.barViewModel->suggestions().size(), count);
    bar.window.barViewModel->setSelectedIndex(from);
    bar.window.barViewModel->arrowKey(step);  // what Up and Down in the field call
    QCOMPARE(bar.window.barViewModel->selectedIndex(), expected);
    // rows() is the drawn slice, at most eight: 12 suggestions give 8.
    if (count > 0)
        QCOMPARE(bar.window.barViewModel->rows().size(), std::min(count, 8));
}

void SpotlightWindowTest::backspaceOnAnEmptyFieldRemovesOnlyTheChip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("withChip");
    QTest::addColumn<bool>("chipAfter");
    QTest::addColumn<bool>("consumed");
    QTest::newRow("empty field with a chip: the chip goes") << "" << true << false << true;
    QTest::newRow("text with a chip: the field deletes a character") << "cats" << true << true << false;
    QTest::newRow("empty field without a chip: nothing") << "" << false << false << false;
}

void SpotlightWindowTest::backspaceOnAnEmptyFieldRemovesOnlyTheChip()
{
    QFETCH(QString, text);
    QFETCH(bool, withChip);
    QFETCH(bool, chipAfter);
    QFETCH(bool, consumed);
    Script script;
    Bar bar(script);
    bar.window.show();
    // g and a space become a chip, then the text is set separately.
    if (withChip)
        bar.type(QStringLiteral("g "));
    bar.type(text);
    fake->clock().advance(Duration(1000));
    const int searchesBefore = int(bar.searches.size());
    QKeyEvent event(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    // Returns true only when it removes the chip; when it returns false, Backspace is left to the
    // field, and calling the filter directly leaves the text as it was.
    QCOMPARE(bar.window.eventFilter(bar.window.searchBarHostingView, &event), consumed);
    QCOMPARE(bar.window.barViewModel->searchChip().has_value(), chipAfter);
    QCOMPARE(bar.window.barViewModel->searchText(), text);
    fake->clock().advance(Duration(1000));
    QCOMPARE(bar.searches.size(), searchesBefore);  // removing the chip searches nothing
    // Backspace never closes the bar.
    QVERIFY(bar.window.isVisible());
}

void SpotlightWindowTest::returnTakesTheFirstStepThatApplies_data()
{
    QTest::addColumn<QStringList>("answering");
    QTest::addColumn<QString>("chip");      // typed as keyword and space first
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("highlight");     // row highlighted among two rows (clipboard, AI), -1 none
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("open");         // the bar stays open
    QTest::addColumn<QString>("pasteboard");

    // Every provider on; rows are numbered by the order the window tries the steps, and each row
    // is built so that no earlier step applies.
    const QStringList all{"procs", "apps", "cmd", "snip", "qa", "calc", "notes"};
    QTest::newRow("1 chip: its engine searches the text") << all << "g" << " Cats " << -1
        << QStringList{"search g [Cats]", "closed"} << false << "";
    QTest::newRow("1 chip with an empty field: an empty search") << all << "yt" << "" << -1
        << QStringList{"search yt []", "closed"} << false << "";
    // Blank text does nothing even with row 0 highlighted, so the blank check comes before the
    // highlight.
    QTest::newRow("2 blank text: nothing, even with a highlighted row") << all << "" << "   " << 0
        << QStringList{} << true << "";
    QTest::newRow("3 highlighted clipboard row: performed through the router") << all << "" << "clip" << 0
        << QStringList{"paste clip1", "closed"} << false << "";
    // With no provider answering, the AI row's text falls through to the final question step.
    QTest::newRow("3 highlighted AI row: the text checks instead") << QStringList{} << "" << "clip" << 1
        << QStringList{"closed", "ask [clip]"} << false << "";
    QTest::newRow("4 keyword and term") << all << "" << "yt cats" << -1
        << QStringList{"search yt [cats]", "closed"} << false << "";
    QTest::newRow("5 kill a running application") << all << "" << "Kill  Safari " << -1
        << QStringList{"running? Safari", "terminate", "closed"} << false << "";
    // kill nobody finds no process and carries on, asking with kill included.
    QTest::newRow("5 kill nobody: on to the answer panel, prefix included") << QStringList{} << "" << "kill nobody" << -1
        << QStringList{"running? nobody", "closed", "ask [kill nobody]"} << false << "";
    QTest::newRow("6 the first application begins with the text") << all << "" << "SAF" << -1
        << QStringList{"launch Safari", "closed"} << false << "";
    // The accented name matches Cafe because case and accents are folded.
    QTest::newRow("6 it begins with the text, case and accents folded") << QStringList{"accented"} << "" << "Cafe" << -1
        << QStringList{"launch Café Browser", "closed"} << false << "";
    // Only a prefix counts: fari in the middle of the name does not launch.
    QTest::newRow("6 the first application does not begin with it") << QStringList{"apps"} << "" << "fari" << -1
        << QStringList{"closed", "ask [fari]"} << false << "";
    QTest::newRow("7 find: the files, the bar stays open") << all << "" << "find  Report " << -1
        << QStringList{"find Report"} << true << "";
    QTest::newRow("8 a command's keyword runs it") << all << "" << "Lock" << -1
        << QStringList{"run lock", "closed"} << false << "";
    // The snippet's text goes to the pasteboard; nothing is logged but the close.
    QTest::newRow("9 a snippet keyword copies its text") << all << "" << ";SIG" << -1
        << QStringList{"closed"} << false << "Grüße, 東京 🙂";
    QTest::newRow("10 a quick action") << QStringList{"qa", "calc", "notes"} << "" << "remind tea" << -1
        << QStringList{"action qa-1", "closed"} << false << "";
    QTest::newRow("11 a calculator answer is copied") << QStringList{"calc", "notes"} << "" << "=2+2" << -1
        << QStringList{"closed"} << false << "4";
    QTest::newRow("12 a note is saved and the bar closes") << QStringList{"notes"} << "" << "note milk" << -1
        << QStringList{"note note-1", "closed"} << false << "";
    QTest::newRow("12 the notes list keeps the bar open") << QStringList{"shownotes"} << "" << "notes" << -1
        << QStringList{"note notes"} << true << "";
    // The qr prefix ignores case; the rest goes on as written.
    QTest::newRow("13 qr and a text") << QStringList{} << "" << "QR Hello 東京" << -1
        << QStringList{"qr Hello 東京", "closed"} << false << "";
    // qr with only spaces after it becomes a question, trimmed to qr.
    QTest::newRow("13 qr and only spaces: a question") << QStringList{} << "" << "qr   " << -1
        << QStringList{"closed", "ask [qr]"} << false << "";
    QTest::newRow("14 shorten keeps the link's case") << QStringList{} << "" << "Shorten https://Example.com/A" << -1
        << QStringList{"shorten https://Example.com/A", "closed"} << false << "";
    QTest::newRow("14 short too") << QStringList{} << "" << "short example.com" << -1
        << QStringList{"shorten example.com", "closed"} << false << "";
    // all.mid(0, 0) is an empty list: nothing answers, so the trimmed text is asked.
    QTest::newRow("15 anything else: a question") << all.mid(0, 0) << "" << "  Wie spät ist es in 東京? 🙂\n" << -1
        << QStringList{"closed", "ask [Wie spät ist es in 東京? 🙂]"} << false << "";
}

void SpotlightWindowTest::returnTakesTheFirstStepThatApplies()
{
    QFETCH(QStringList, answering);
    QFETCH(QString, chip);
    QFETCH(QString, text);
    QFETCH(int, highlight);
    QFETCH(QStringList, expected);
    QFETCH(bool, open);
    QFETCH(QString, pasteboard);
    Script script;
    script.answering = answering;
    Bar bar(script);
    bar.window.show();
    // Two rows: the clipboard row at 0 and an AI row at 1 holding the trimmed text.
    bar.answer = {Item(ClipboardItem{QUuid::createUuid(), QStringLiteral("clip1"), QDateTime::currentDateTimeUtc(), std::nullopt}),
                  Item(Item::AiQuery{text.trimmed()})};
    if (!chip.isEmpty())
        bar.type(chip + u' ');
    bar.type(text);
    fake->clock().advance(Duration(200));
    bar.window.barViewModel->setSelectedIndex(highlight);
    // Log cleared so only what Return does is compared.
    script.log.clear();

    bar.window.barViewModel->submit();  // Return in the field
    // A zero advance runs work deferred to the next turn, such as the question handed to the
    // answer panel after the close.
    fake->clock().advance(Duration(0));
    QCOMPARE(script.log, expected);
    QCOMPARE(bar.window.isVisible(), open);
    QCOMPARE(fake->platform().pasteboard->string().value_or(QString()), pasteboard);
    // A closed bar has been reset: no chip and empty text.
    if (!open) {
        QVERIFY(!bar.window.barViewModel->searchChip());
        QCOMPARE(bar.window.barViewModel->searchText(), QString());
    }
    // Closing removes the list window; it may remain only if the bar stays open.
    QVERIFY(!bar.window.suggestionsWindow || open);
}

void SpotlightWindowTest::theQuestionReachesTheAnswerPanelTrimmedAfterTheClose()
{
    Script script;
    Bar bar(script);
    bar.window.show();
    bar.type(QStringLiteral("\t why is the sky blue?  \n"));
    // Return on a plain question: the bar closes at once and the question is trimmed.
    bar.window.submitQuery();
    // Closed at once; the question goes on a later turn of the main loop.
    QCOMPARE(script.log, QStringList{QStringLiteral("closed")});
    fake->clock().advance(Duration(0));
    QCOMPARE(script.log, (QStringList{QStringLiteral("closed"), QStringLiteral("ask [why is the sky blue?]")}));
}

void SpotlightWindowTest::aFindOpensTheFirstFileOrLeavesTheBarOpen()
{
    Script script;
    Bar bar(script);
    bar.window.show();
    // The open prefix starts a file search for the rest of the text.
    bar.type(QStringLiteral("open report"));
    bar.window.submitQuery();
    QCOMPARE(script.fileSearches.size(), 1);
    // An empty result keeps the bar open with its text.
    script.fileSearches[0].second({});
    fake->clock().advance(Duration(10));
    QVERIFY(bar.window.isVisible());  // nothing found: the bar stays
    QCOMPARE(bar.window.barViewModel->searchText(), QStringLiteral("open report"));

    // A second Return starts a second search, parked at index 1.
    bar.window.submitQuery();
    script.fileSearches[1].second({FileSearchResult{QUuid::createUuid(), QStringLiteral("report.pdf"),
                                                    QStringLiteral("/home/ada/Bericht 東京.pdf"), QString(), std::nullopt, std::nullopt}});
    // The first file opens synchronously inside the completion, as a local-file URL, before any
    // clock advance.
    QCOMPARE(fake->platform().workspace->openedURLs.value(0), QUrl::fromLocalFile(QStringLiteral("/home/ada/Bericht 東京.pdf")));
    // The close waits for the next turn of the loop; closes shows it happened once.
    fake->clock().advance(Duration(0));
    QVERIFY(!bar.window.isVisible());
    QCOMPARE(bar.closes, 1);
}

void SpotlightWindowTest::listHeightAndPlace_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<qreal>("height");
    // Height is 16 plus 44 per drawn row: 1 row gives 60, 3 give 148, 8 give 368.
    QTest::newRow("one row") << 1 << qreal(60);
    QTest::newRow("three rows") << 3 << qreal(148);
    QTest::newRow("eight rows") << 8 << qreal(368);
    // Beyond eight rows the height stays at 368.
    QTest::newRow("twelve rows: still eight drawn") << 12 << qreal(368);
}

void SpotlightWindowTest::listHeightAndPlace()
{
    QFETCH(int, count);
    QFETCH(qreal, height);
    QCOMPARE(SpotlightWindow::listHeight(count), height);
    Script script;
    Bar bar(script);
    bar.window.show();
    bar.answer = rows(count);
    bar.type(QStringLiteral("c"));
    fake->clock().advance(Duration(200));
    QVERIFY(bar.window.suggestionsWindow);
    const QRectF barFrame = bar.window.frame();
    const QRectF list = bar.window.suggestionsFrame();
    QCOMPARE(list.height(), height);
    // The list is as wide as the bar, 680.
    QCOMPARE(list.width(), 680.0);
    QCOMPARE(list.x(), barFrame.x());
    QCOMPARE(list.y() + list.height(), barFrame.y());  // touching the bar's lower edge
    // An empty delivery removes the list.
    bar.answer = {};
    bar.type(QStringLiteral("cx"));
    fake->clock().advance(Duration(200));
    QVERIFY(!bar.window.suggestionsWindow);
    QVERIFY(!bar.window.barViewModel->hasSuggestions());
}

void SpotlightWindowTest::theBarSitsAt78PercentOfTheScreenUnderThePointer()
{
    // x centres the 680-wide bar: (1920 − 680) / 2 = 620; y is 78 % of the height, 0.78 × 1080 =
    // 842.4; the bar is 54 high.
    QCOMPARE(SpotlightWindow::barFrame(QRectF(0, 0, 1920, 1080)), QRectF(620, 842.4, 680, 54));
    // Screen offsets carry through: x = 1920 + (1280 − 680) / 2 = 2220 and y = −200 + 0.78 × 1000
    // = 580.
    QCOMPARE(SpotlightWindow::barFrame(QRectF(1920, -200, 1280, 1000)), QRectF(2220, 580, 680, 54));

    // With empty work areas the bar still lands at 78 % of the screen frame.
    fake->platform().screens->setScreens({ScreenInfo{QStringLiteral("left"), QRectF(0, 0, 1920, 1080), {}},
                                         ScreenInfo{QStringLiteral("right"), QRectF(1920, 0, 1280, 1000), {}}});
    // Pointer on the right screen: the bar goes there, at x 2220 and y 0.78 × 1000 = 780, within
    // half a point.
    fake->platform().screens->setMouseLocation({2500, 300});
    Script script;
    Bar bar(script);
    bar.window.show();
    QCOMPARE(bar.window.frame().x(), 2220.0);
    QCOMPARE(bar.window.frame().width(), 680.0);
    QVERIFY(qAbs(bar.window.frame().y() - 780) <= 0.5);
    // Ctrl+Space again with the pointer on the other screen moves the bar there and empties the field.
    bar.type(QStringLiteral("abc"));
    fake->platform().screens->setMouseLocation({100, 100});
    bar.window.show();
    QCOMPARE(bar.window.frame().x(), 620.0);
    QCOMPARE(bar.window.barViewModel->searchText(), QString());
    // Off every screen: the main screen.
    fake->platform().screens->setMouseLocation({-5000, -5000});
    // screenForBar falls back to the main screen when the pointer is on no screen.
    QCOMPARE(SpotlightWindow::screenForBar(*fake->platform().screens)->name, fake->platform().screens->mainScreen()->name);
}

void SpotlightWindowTest::theBarStaysInTheWorkAreaWithRoomForAFullList_data()
{
    QTest::addColumn<std::optional<ScreenInfo>>("screen");
    QTest::addColumn<QRectF>("frame");
    // y up; the work areas leave the desktop's panels out. A full list is 8 × 44 + 16 = 368 points high.
    const auto screen = [](QRectF frame, QRectF area) {
        return std::optional(ScreenInfo{QStringLiteral("screen"), frame, area, 1});
    };
    QTest::newRow("1920 × 1080 with a panel: at 78 %")
        << screen(QRectF(0, 0, 1920, 1080), QRectF(0, 40, 1920, 1010)) << QRectF(620, 842.4, 680, 54);
    // x = (800 − 680) / 2 = 60 and y = 0.78 × 500 = 390; the full list then spans 22 to 390, just
    // above the work area's bottom at 20.
    QTest::newRow("1600 × 1000 at scale 2 with panels: at 78 %, a full list just above the tray")
        << screen(QRectF(0, 0, 800, 500), QRectF(0, 20, 800, 465)) << QRectF(60, 390, 680, 54);
    // 0.78 × 450 = 351 would put the list's bottom at −17, so the bar is raised to 368, leaving
    // the list's bottom at 0.
    QTest::newRow("1440 × 900 at scale 2: raised so that a full list fits")
        << screen(QRectF(0, 0, 720, 450), QRectF(0, 0, 720, 450)) << QRectF(20, 368, 680, 54);
    // The work area's top is 20 + 349 = 369, so the bar goes to 369 − 54 = 315, and x = (683 −
    // 680) / 2 = 1.5; the list cannot fit below it.
    QTest::newRow("too short for bar and list: the bar inside the work area, at its top")
        << screen(QRectF(0, 0, 683, 384), QRectF(0, 20, 683, 349)) << QRectF(1.5, 315, 680, 54);
    // Without a screen the 1920 × 1080 placement is used.
    QTest::newRow("no screen: 1920 × 1080") << std::optional<ScreenInfo>() << QRectF(620, 842.4, 680, 54);
}

void SpotlightWindowTest::theBarStaysInTheWorkAreaWithRoomForAFullList()
{
    QFETCH(std::optional<ScreenInfo>, screen);
    QFETCH(QRectF, frame);
    QCOMPARE(SpotlightWindow::barFrame(screen), frame);
}

void SpotlightWindowTest::escapeClosesClearsAndGivesTheKeyboardBack()
{
    Script script;
    Bar bar(script);
    bar.window.show();
    // Showing the bar activates no other window.
    QCOMPARE(fake->platform().windowControl->activated, QList<quint64>{});
    fake->platform().windowControl->focused = 99;  // the bar's own window has the keyboard now
    bar.type(QStringLiteral("g "));
    bar.type(QStringLiteral("cats"));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Escape is consumed, closes the bar, clears text and chip, and activates the window that had
    // the keyboard when the bar opened (7), not the current one (99).
    QVERIFY(bar.window.eventFilter(bar.window.searchBarHostingView, &escape));
    QVERIFY(!bar.window.isVisible());
    QCOMPARE(bar.closes, 1);
    QCOMPARE(bar.window.barViewModel->searchText(), QString());
    QVERIFY(!bar.window.barViewModel->searchChip());
    QCOMPARE(fake->platform().windowControl->activated, QList<quint64>{7});
    fake->clock().advance(Duration(1000));
    QVERIFY(bar.searches.isEmpty());  // the cleared text is not searched
}

void SpotlightWindowTest::aLateDeliveryDoesNotReopenTheList()
{
    Script script;
    Bar bar(script);
    SpotlightCommandRouter::Completion late;
    // Parks the completion instead of answering, so it can be delivered after the close.
    bar.window.routeSearch = [&late](const QString&, SpotlightCommandRouter::Completion done) { late = std::move(done); };
    bar.window.show();
    bar.type(QStringLiteral("clip"));
    fake->clock().advance(Duration(200));
    QVERIFY(late);
    bar.window.closeWindow();
    // Rows arriving after closeWindow must not create a list window.
    late(rows(3));
    fake->clock().advance(Duration(10));
    QVERIFY(!bar.window.suggestionsWindow);
}

void SpotlightWindowTest::rowsFollowTheApplicationIndex_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("highlight");     // put by the user before the index changes
    QTest::addColumn<QString>("before");    // what the user does just before the index changes
    QTest::addColumn<int>("searches");      // the router searches in all
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<int>("highlightAfter");
    // Expected labels: the application's row shows its bare name first, then the clipboard rows
    // and the AI row.
    const QStringList withApp{"Vim", "clip1", "clip2", "ai:vi"};
    const QStringList without{"clip1", "clip2", "ai:vi"};
    QTest::newRow("the application's row arrives, nothing highlighted") << "vi" << -1 << "" << 2 << withApp << -1;
    QTest::newRow("the highlight stays on its row as it moves down") << "vi" << 1 << "" << 2 << withApp << 2;
    QTest::newRow("the highlight on the AI row stays there") << "vi" << 2 << "" << 2 << withApp << 3;
    // A key typed just before the index change: the index change starts no search of its own, and
    // the typed text's search has not fired after a zero advance, so the old rows stay.
    QTest::newRow("a key typed meanwhile: its own search comes") << "vi" << -1 << "type" << 1 << without << -1;
    // A list hidden by hand gets no refresh and no window.
    QTest::newRow("a hidden list stays hidden") << "vi" << -1 << "hide" << 1 << QStringList{} << -1;
    // Both windows hidden: no search, the old rows kept, and the list window kept, hidden along
    // with the bar.
    QTest::newRow("a bar hidden behind another application shows no list")
        << "vi" << -1 << "deactivate" << 1 << without << -1;
    // A find query is not rerun, so its rows stay as first delivered.
    QTest::newRow("a file query is not searched again") << "find vi" << -1 << "" << 1 << without << -1;
}

void SpotlightWindowTest::rowsFollowTheApplicationIndex()
{
    QFETCH(QString, text);
    QFETCH(int, highlight);
    QFETCH(QString, before);
    QFETCH(int, searches);
    QFETCH(QStringList, shown);
    QFETCH(int, highlightAfter);
    Script script;
    Bar bar(script);
    // Exactly one watcher is registered, although Bar builds both a router and a window from the
    // Script.
    QCOMPARE(script.applicationsChanged.size(), 1);
    bar.window.show();
    const QList<Item> clips = rows(2);
    bar.answer = clips;
    // The first search answers clip1, clip2 and the AI row.
    bar.answer << Item(Item::AiQuery{QStringLiteral("vi")});
    bar.type(text);
    fake->clock().advance(Duration(200));
    bar.window.barViewModel->setSelectedIndex(highlight);
    if (before == u"type")
        bar.type(text + u'm');
    if (before == u"hide")
        bar.window.hideSuggestions();
    if (before == u"deactivate") {
        bar.window.searchBarHostingView->hide();
        bar.window.suggestionsWindow->hide();
    }

    // The first index is in: the same text now finds an application.
    bar.answer.prepend(Item(AppSearchResult{QUuid::createUuid(), QStringLiteral("Vim"), std::nullopt,
                                            QStringLiteral("/usr/share/applications/vim.desktop"), QStringLiteral("gvim")}));
    // Calling the watcher plays an index rebuild; the window searches the same text again, now
    // answered with the application row first.
    script.applicationsChanged.first()();
    fake->clock().advance(Duration(0));
    QCOMPARE(bar.searches.size(), searches);
    QCOMPARE(test::labels(bar.window.barViewModel->suggestions()), shown);
    // A highlight follows its row: index 1 becomes 2 when a row is prepended.
    QCOMPARE(bar.window.barViewModel->selectedIndex(), highlightAfter);
    QCOMPARE(bool(bar.window.suggestionsWindow), !shown.isEmpty());
    if (!shown.isEmpty()) {
        // The list is visible exactly when the bar is.
        QCOMPARE(bar.window.suggestionsWindow->isVisible(), bar.window.isVisible());
        QCOMPARE(bar.window.suggestionsFrame().height(), SpotlightWindow::listHeight(shown.size()));
    }
}

void SpotlightWindowTest::aBarsWindowsServeTheNextBar()
{
    Script script;
    // prepare is called before the first bar; the test then expects that bar's windows to outlive
    // it.
    SpotlightWindow::prepare();
    QPointer<QQuickWindow> barWindow;
    QPointer<QQuickWindow> listWindow;
    {
        Bar first(script);
        first.window.show();
        barWindow = first.window.searchBarHostingView;
        first.answer = rows(3);
        first.type(QStringLiteral("Grüße 東京 🙂"));
        fake->clock().advance(Duration(200));
        listWindow = first.window.suggestionsWindow;
        // Hidden as when another application comes to the front: text and rows stay until the bar goes.
        barWindow->hide();
        listWindow->hide();
    }
    QVERIFY(barWindow && listWindow);  // kept, hidden, for the next bar

    Bar second(script);
    // The second bar takes over the same bar window before it is shown.
    QCOMPARE(second.window.searchBarHostingView.data(), barWindow.data());
    second.window.show();
    QVERIFY(barWindow->isVisible());
    // The field and the list show the new bar's model, not what the last one held.
    const auto* field = barWindow->findChild<QQuickItem*>(QStringLiteral("field"));
    QVERIFY(field);
    // The field starts empty, not with the first bar's text.
    QCOMPARE(field->property("text").toString(), QString());
    second.answer = rows(2);
    second.type(QStringLiteral("zw"));
    fake->clock().advance(Duration(200));
    QCOMPARE(second.window.suggestionsWindow.data(), listWindow.data());
    QCOMPARE(field->property("text").toString(), QStringLiteral("zw"));
    // Two rows are drawn, not the first bar's three.
    QCOMPARE(drawnRows(listWindow->contentItem()), 2);
    QCOMPARE(second.window.suggestionsFrame().height(), SpotlightWindow::listHeight(2));
}

void SpotlightWindowTest::placeholderSubmitAndRadii_data()
{
    QTest::addColumn<bool>("chip");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("rowCount");
    QTest::addColumn<QString>("placeholder");
    QTest::addColumn<bool>("canSubmit");
    QTest::addColumn<qreal>("top");
    QTest::addColumn<qreal>("bottom");
    QTest::newRow("empty, no chip: a capsule that cannot submit")
        << false << "" << 0 << "What can I help you with today?" << false << qreal(27) << qreal(27);
    QTest::newRow("a chip and an empty text")
        << true << "" << 0 << QStringLiteral("Type your search\u2026") << true << qreal(27) << qreal(27);
    // Spaces count for canSubmit, though Return with blank text does nothing (see
    // returnTakesTheFirstStepThatApplies).
    QTest::newRow("only spaces can be submitted") << false << "   " << 0 << "What can I help you with today?" << true
                                                  << qreal(27) << qreal(27);
    QTest::newRow("rows square the bottom") << false << "a" << 2 << "What can I help you with today?" << true
                                            << qreal(24) << qreal(0);
}

void SpotlightWindowTest::placeholderSubmitAndRadii()
{
    QFETCH(bool, chip);
    QFETCH(QString, text);
    QFETCH(int, rowCount);
    QFETCH(QString, placeholder);
    QFETCH(bool, canSubmit);
    QFETCH(qreal, top);
    QFETCH(qreal, bottom);
    SpotlightBarViewModel model;
    // A new model has no selection.
    QCOMPARE(model.selectedIndex(), -1);
    QStringList changes;
    model.onTextChange = [&changes](const QString& t) { changes << t; };
    if (chip)
        model.setSearchChip(SearchChip{QStringLiteral("g"), QStringLiteral("Google"), {}, engine(QStringLiteral("g"), QStringLiteral("Google"))});
    model.setSearchText(text);
    model.setSuggestions(rows(rowCount));
    QCOMPARE(model.placeholderText(), placeholder);
    QCOMPARE(model.canSubmit(), canSubmit);
    QCOMPARE(model.barTopRadius(), top);
    QCOMPARE(model.barBottomRadius(), bottom);
    // Clearing from the bar reaches onTextChange as typing does.
    model.setSearchText(QString());
    // Setting an empty text on an empty field reports nothing, so only a row with text sees the
    // text and then the clearing.
    const QStringList expected = text.isEmpty() ? QStringList{} : QStringList{text, QString()};
    QCOMPARE(changes, expected);
}

void SpotlightWindowTest::paletteValues()
{
    const SpotlightPalette light = SpotlightPalette::forColorScheme(ColorScheme::light);
    // Light palette: exact RGB values.
    QCOMPARE(light.card, QColor(255, 255, 255));
    QCOMPARE(light.line, QColor(229, 231, 235));
    QCOMPARE(light.ink, QColor(13, 17, 23));
    QCOMPARE(light.muted, QColor(107, 114, 128));
    QCOMPARE(light.chipBg, QColor(247, 248, 250));
    QCOMPARE(light.selectedBg, QColor(247, 248, 250));
    QCOMPARE(light.badgeBg, QColor(255, 255, 255));
    QCOMPARE(light.hintBg, QColor(247, 248, 250));
    const SpotlightPalette dark = SpotlightPalette::forColorScheme(ColorScheme::dark);
    // Dark card and ink are compared through rgb(), so only the 8-bit colour channels count.
    QCOMPARE(dark.card.rgb(), QColor::fromRgbF(0.108f, 0.117f, 0.137f).rgb());
    QCOMPARE(dark.ink.rgb(), QColor::fromRgbF(0.925f, 0.933f, 0.941f).rgb());
    // The remaining dark colours are white at the given opacity, checked within 0.002.
    const QList<std::pair<QColor, double>> whites{{dark.line, 0.09}, {dark.muted, 0.48}, {dark.chipBg, 0.07},
                                                  {dark.selectedBg, 0.08}, {dark.badgeBg, 0.06}, {dark.hintBg, 0.06}};
    for (const auto& [colour, opacity] : whites) {
        QCOMPARE(colour.rgb(), qRgb(255, 255, 255));
        QVERIFY(qAbs(colour.alphaF() - opacity) < 0.002);
    }
}

void SpotlightWindowTest::theDesktopsSchemeRecoloursAnOpenBar()
{
    Script script;
    Bar bar(script);
    bar.window.show();
    QCOMPARE(bar.window.barViewModel->colors().value(QStringLiteral("card")).value<QColor>(), QColor(255, 255, 255));
    // Switching the fake desktop to dark recolours the bar that is already open, with no new show.
    fake->platform().appearance->setDark(true);
    QVERIFY(bar.window.barViewModel->isDark());
    QCOMPARE(bar.window.barViewModel->colors().value(QStringLiteral("card")).value<QColor>().rgb(),
             QColor::fromRgbF(0.108f, 0.117f, 0.137f).rgb());
}

TEVU_TEST(SpotlightWindowTest)
#include "SpotlightWindowTest.moc"
