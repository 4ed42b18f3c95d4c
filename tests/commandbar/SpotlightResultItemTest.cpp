/*
 * Checks, for each kind of suggestion row, the texts a SpotlightResultItem derives from its
 * payload and the keys a pick of it is remembered by. rows_data pairs each item with its expected
 * id, memory key, title, subtitle, icon name and badge, and rows compares every accessor, taking
 * subtitles at the fixed instant now. relativeTimesAreInTheUsersLanguage switches the default
 * locale per row and requires providerText::relativeTime and a clipboard row's subtitle to agree.
 * init and cleanup pin English around each test and restore the system locale afterwards.
 */
#include "commandbar/SpotlightResultItem.h"
#include "commandbar/providers/ProviderText.h"
#include "support/FakeEnvironment.h"
#include "support/TestRegistry.h"

#include <QTest>
#include <QTimeZone>

using namespace tevu;

namespace {

using Item = SpotlightResultItem;

// One id for every item that takes one; the expected ids show it as someIdText, upper case without
// braces.
const QUuid someId(QStringLiteral("{6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b}"));
const QString someIdText = QStringLiteral("6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4B");
// A fixed UTC instant passed to subtitle(), so relative times depend only on the offsets:
// now.addSecs(-300) reads "5 min. ago" in English.
const QDateTime now(QDate(2026, 3, 14), QTime(9, 30), Qt::UTC);

// Keyword "g" and someId give the web rows ids of "web-" or "webhint-" plus someIdText, and the
// memory key "web:g".
WebSearchEngine google()
{
    return {someId, QStringLiteral("g"), QStringLiteral("Google"), QStringLiteral("https://www.google.com/search?q=%s"),
            QStringLiteral("magnifyingglass")};
}

// 16 UTF-16 units, the emoji taking two of them, then 120 x: 136 units, so every kind that cuts
// text has to cut it.
const QString longText = QStringLiteral("Grüße aus 東京 🙂 ") + QString(120, u'x');

}  // namespace

Q_DECLARE_METATYPE(tevu::SpotlightResultItem)

// What one suggestion row shows and how a pick of it is remembered, for each of the fifteen kinds.
class SpotlightResultItemTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The expected texts are English; cleanup restores the system locale so later tests see it.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void cleanup() { QLocale::setDefault(QLocale::system()); }
    void rows_data();
    void rows();
    void relativeTimesAreInTheUsersLanguage_data();
    void relativeTimesAreInTheUsersLanguage();
};

void SpotlightResultItemTest::rows_data()
{
    QTest::addColumn<Item>("item");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("memoryKey");  // empty: none
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("badge");

    // The emoji is one character of two UTF-16 units.
    const QString sixty = longText.left(61);
    // A newline in the clip becomes a space, and the title is cut to 60 characters: "a b" plus
    // longText.left(58) is 61 units, with the emoji counted once. The source app comes before the
    // relative time.
    QTest::newRow("clipboard entry with its source, long and two-line")
        << Item(ClipboardItem{someId, QStringLiteral("a\nb") + longText, now.addSecs(-300), QStringLiteral("Firefox")})
        << QStringLiteral("clip-") + someIdText << QString()
        << QStringLiteral("a b") + longText.left(58) << QStringLiteral("Firefox • 5 min. ago")
        << QStringLiteral("doc.on.clipboard") << QStringLiteral("Clipboard");
    // Without a source, the subtitle is the relative time alone; 7200 s before now reads "2 hr.
    // ago".
    QTest::newRow("clipboard entry without a source")
        << Item(ClipboardItem{someId, longText, now.addSecs(-7200), std::nullopt})
        << QStringLiteral("clip-") + someIdText << QString() << sixty << QStringLiteral("2 hr. ago")
        << QStringLiteral("doc.on.clipboard") << QStringLiteral("Clipboard");
    // The expansion is cut to 40 characters, with its placeholder left as typed: "{date} " is 7
    // units, and longText.left(34) adds 34 that include the emoji, 41 units in all.
    QTest::newRow("snippet, expansion cut to 40 and unexpanded")
        << Item(Snippet{someId, QStringLiteral(";Sig"), QStringLiteral("{date} ") + longText, QStringLiteral("Signature")})
        << QStringLiteral("snip-") + someIdText << QStringLiteral("snip:;Sig") << QStringLiteral("Signature")
        << QStringLiteral(";Sig → {date} ") + longText.left(34) << QStringLiteral("doc.text") << QStringLiteral("Snippet");
    QTest::newRow("file")
        << Item(FileSearchResult{someId, QStringLiteral("Bericht März.pdf"), QStringLiteral("/home/ada/Bericht März.pdf"),
                                 QStringLiteral("application-pdf"), QStringLiteral("PDF document"), 1200})
        << QStringLiteral("file-") + someIdText << QString() << QStringLiteral("Bericht März.pdf")
        << QStringLiteral("/home/ada/Bericht März.pdf") << QStringLiteral("doc") << QStringLiteral("File");
    // Snippets, commands, running apps, web rows, quick actions and apps have a memory key;
    // clipboard, file, AI, calculator, note, QR, shortening and address rows have none.
    QTest::newRow("system command")
        << Item(SystemCommand(SystemCommand::lock)) << QStringLiteral("cmd-lock") << QStringLiteral("cmd:lock")
        << QStringLiteral("Lock Screen") << QStringLiteral("System") << QStringLiteral("lock.fill") << QStringLiteral("System");
    QTest::newRow("running application")
        << Item(RunningApp{4242, QStringLiteral("Gedit"), std::nullopt, std::nullopt, nullptr})
        << QStringLiteral("app-4242") << QStringLiteral("proc:Gedit") << QStringLiteral("Gedit")
        << QStringLiteral("Force Quit") << QStringLiteral("xmark.app") << QStringLiteral("Process");
    // A window title that differs from the name is appended after " · ", so two copies of a
    // program can be told apart. When it equals the name, as in the next row, only "Force Quit"
    // shows.
    QTest::newRow("running application: its window's title tells two copies apart")
        << Item(RunningApp{4343, QStringLiteral("XTerm"), std::nullopt, std::nullopt, nullptr, QStringLiteral("ada@host: ~/Grüße 東京 🙂")})
        << QStringLiteral("app-4343") << QStringLiteral("proc:XTerm") << QStringLiteral("XTerm")
        << QStringLiteral("Force Quit · ada@host: ~/Grüße 東京 🙂") << QStringLiteral("xmark.app") << QStringLiteral("Process");
    QTest::newRow("running application whose title is its name")
        << Item(RunningApp{4444, QStringLiteral("Calculator"), std::nullopt, std::nullopt, nullptr, QStringLiteral("Calculator")})
        << QStringLiteral("app-4444") << QStringLiteral("proc:Calculator") << QStringLiteral("Calculator")
        << QStringLiteral("Force Quit") << QStringLiteral("xmark.app") << QStringLiteral("Process");
    // With a term, the subtitle is the engine's address with %s replaced by "...". Without one, %s
    // is dropped and the title becomes "Open Google".
    QTest::newRow("web search with a term")
        << Item(Item::WebSearch{google(), QStringLiteral("cats")}) << QStringLiteral("web-") + someIdText
        << QStringLiteral("web:g") << QStringLiteral("Search Google for \"cats\"")
        << QStringLiteral("https://www.google.com/search?q=...") << QStringLiteral("magnifyingglass") << QStringLiteral("Web");
    QTest::newRow("web search without a term")
        << Item(Item::WebSearch{google(), QString()}) << QStringLiteral("web-") + someIdText << QStringLiteral("web:g")
        << QStringLiteral("Open Google") << QStringLiteral("https://www.google.com/search?q=")
        << QStringLiteral("magnifyingglass") << QStringLiteral("Web");
    // The hint shares the search rows' memory key but not their id prefix.
    QTest::newRow("search hint")
        << Item(Item::WebSearchHint{google()}) << QStringLiteral("webhint-") + someIdText << QStringLiteral("web:g")
        << QStringLiteral("Google — type search term after \"g\"") << QStringLiteral("Web Search")
        << QStringLiteral("magnifyingglass") << QStringLiteral("Web");
    QTest::newRow("AI question")
        << Item(Item::AiQuery{QStringLiteral("wie spät ist es in 東京?")}) << QStringLiteral("ai-wie spät ist es in 東京?")
        << QString() << QStringLiteral("Ask AI: wie spät ist es in 東京?") << QStringLiteral("AI Search")
        << QStringLiteral("sparkles") << QStringLiteral("AI");
    QTest::newRow("quick action")
        << Item(QuickAction{QStringLiteral("battery"), {}, QStringLiteral("Battery"), QStringLiteral("80 %"),
                            QStringLiteral("battery.100")})
        << QStringLiteral("qa-battery") << QStringLiteral("qa:battery") << QStringLiteral("Battery")
        << QStringLiteral("80 %") << QStringLiteral("battery.100") << QStringLiteral("Quick Action");
    // The id is "calc-" before the result's own id, which here already begins with "calc-".
    QTest::newRow("calculator")
        << Item(CalculatorResult{QStringLiteral("calc-math-12"), CalculatorResultType::of(CalculatorResultType::Kind::math),
                                 QStringLiteral("= 24"), QStringLiteral("24"), QStringLiteral("equal.circle")})
        << QStringLiteral("calc-calc-math-12") << QString() << QStringLiteral("= 24") << QStringLiteral("Copy to clipboard")
        << QStringLiteral("equal.circle") << QStringLiteral("Calculator");
    QTest::newRow("note")
        << Item(QuickNoteAction{QStringLiteral("note-1"), QuickNoteType::ShowNotes{}, QStringLiteral("Show Notes"),
                                QStringLiteral("3 notes"), QStringLiteral("note.text")})
        << QStringLiteral("qn-note-1") << QString() << QStringLiteral("Show Notes") << QStringLiteral("3 notes")
        << QStringLiteral("note.text") << QStringLiteral("Notes");
    // As with the snippet, the title cuts the text to 40 characters: longText.left(41) holds the
    // two-unit emoji. The id keeps the whole text.
    QTest::newRow("QR code of any text")
        << Item(Item::QrCode{longText}) << QStringLiteral("qr-") + longText << QString()
        << QStringLiteral("Generate QR: ") + longText.left(41)
        << QStringLiteral("Generate QR code & copy to clipboard") << QStringLiteral("qrcode") << QStringLiteral("Quick Action");
    QTest::newRow("shortening")
        << Item(Item::UrlShorten{QStringLiteral("https://example.com/a")}) << QStringLiteral("short-https://example.com/a")
        << QString() << QStringLiteral("Shorten: https://example.com/a") << QStringLiteral("Shorten URL & copy to clipboard")
        << QStringLiteral("link") << QStringLiteral("Quick Action");
    QTest::newRow("application")
        << Item(AppSearchResult{someId, QStringLiteral("Text Editor"), QStringLiteral("org.gnome.TextEditor"),
                                QStringLiteral("/usr/share/applications/org.gnome.TextEditor.desktop"),
                                QStringLiteral("org.gnome.TextEditor")})
        << QStringLiteral("launch-") + someIdText
        << QStringLiteral("app:/usr/share/applications/org.gnome.TextEditor.desktop") << QStringLiteral("Open Text Editor")
        << QStringLiteral("/usr/share/applications/org.gnome.TextEditor.desktop") << QStringLiteral("app.fill")
        << QStringLiteral("App");
    // The scheme and host are 20 characters and 100 p follow, making 120; the title keeps the
    // first 50, while the id keeps all of them.
    const QString address = QStringLiteral("https://example.com/") + QString(100, u'p');
    QTest::newRow("open address of 120 characters")
        << Item(Item::OpenUrl{address}) << QStringLiteral("open-") + address << QString()
        << QStringLiteral("Open ") + address.left(50) << QStringLiteral("Open in default browser") << QStringLiteral("safari")
        << QStringLiteral("Quick Action");
}

void SpotlightResultItemTest::rows()
{
    test::FakeEnvironment env;
    QFETCH(Item, item);
    QTEST(item.id(), "id");
    // An absent memory key is compared as an empty string, matching the column's empty entries.
    QTEST(item.memoryKey().value_or(QString()), "memoryKey");
    QTEST(item.title(), "title");
    QTEST(item.subtitle(now), "subtitle");
    QTEST(item.icon(), "icon");
    QTEST(item.categoryLabel(), "badge");
}

void SpotlightResultItemTest::relativeTimesAreInTheUsersLanguage_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<qint64>("secondsAgo");
    QTest::addColumn<QString>("text");
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale french(QLocale::French, QLocale::France);
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    // Negative offsets lie ahead of now ("in 2 hr."). 86400 + 7000 s still reads "1 day ago", and
    // 15 days reads "2 wk. ago".
    QTest::newRow("English, minutes") << english << 5 * 60LL << "5 min. ago";
    QTest::newRow("English, ahead") << english << -2 * 3600LL << "in 2 hr.";
    QTest::newRow("English, this second") << english << 0LL << "now";
    QTest::newRow("English, a day and a bit") << english << 86400LL + 7000 << "1 day ago";
    QTest::newRow("English, weeks") << english << 15 * 86400LL << "2 wk. ago";
    QTest::newRow("German") << german << 5 * 60LL << "vor 5 Min.";
    // French puts U+00A0 between number and unit, so the expected text spells it out.
    QTest::newRow("French, with its no-break space") << french << 5 * 60LL << QStringLiteral("il y a 5\u00a0min");
    QTest::newRow("Japanese") << japanese << 2 * 86400LL << QStringLiteral("2 日前");
}

void SpotlightResultItemTest::relativeTimesAreInTheUsersLanguage()
{
    QFETCH(QLocale, locale);
    QFETCH(qint64, secondsAgo);
    QLocale::setDefault(locale);
    QTEST(providerText::relativeTime(now.addSecs(-secondsAgo), now), "text");
    // A row's subtitle says the same.
    const Item item(ClipboardItem{someId, QStringLiteral("x"), now.addSecs(-secondsAgo), std::nullopt});
    QTEST(item.subtitle(now), "text");
}

TEVU_TEST(SpotlightResultItemTest)
#include "SpotlightResultItemTest.moc"
