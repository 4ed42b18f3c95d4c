/*
 * Tests WebSearchService, whose shared() instance loads its engine list from the preferences under
 * storageKey on first use. A missing or empty stored list is replaced by the built-ins, and a
 * readable list is mended or extended; any change is written back at once. A list that cannot be
 * decoded is copied aside before the built-ins come in. The remaining tests cover the lookups
 * (match, engine, enginesMatchingPrefix), building and opening a search address, and editing,
 * where each change writes the whole list again.
 */
#include "commandbar/providers/WebSearchService.h"
#include "support/FakeEnvironment.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace tevu;

namespace {

// Keeps list order, so comparisons also check the order of the engines.
QStringList keywords(const QList<WebSearchEngine>& engines)
{
    QStringList result;
    for (const WebSearchEngine& engine : engines)
        result << engine.keyword;
    return result;
}

QStringList names(const QList<WebSearchEngine>& engines)
{
    QStringList result;
    for (const WebSearchEngine& engine : engines)
        result << engine.name;
    return result;
}

// The built-in keywords in seeded order; later tests rely on gpt at index 5 and 20 entries in all.
const QStringList builtInKeywords{"g",  "img", "maps", "drive", "ps", "gpt", "gem", "cl",  "yt", "r",
                                  "tw", "tf",  "pin",  "li",    "gh", "so",  "npm", "hn",  "w",  "amz"};

// Uses the service's own encode, so the fixtures have exactly the stored format.
QByteArray stored(const QList<WebSearchEngine>& engines)
{
    return WebSearchService::encode(engines);
}

// Each call makes a new random id, and the icon "globe" is the same one addEngine assigns.
WebSearchEngine engine(const QString& keyword, const QString& name, const QString& urlTemplate)
{
    return {QUuid::createUuid(), keyword, name, urlTemplate, QStringLiteral("globe")};
}

}  // namespace

// The list of web searches, its built-ins and the lookups the command bar makes on every keystroke.
class WebSearchServiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void firstStartSeedsAndStoresTheBuiltIns();
    void storedListsAtStart_data();
    void storedListsAtStart();
    void anUnreadableListIsMovedAsideBeforeTheBuiltInsComeIn();
    void match_data();
    void match();
    void engineLookupIgnoresCaseOnly();
    void prefixLookup_data();
    void prefixLookup();
    void searchAddresses_data();
    void searchAddresses();
    void openingGoesToTheBrowser();
    void editing();
};

// With nothing stored, the built-ins are seeded and written at once; decode returns a variant
// whose list alternative must equal the list in memory.
void WebSearchServiceTest::firstStartSeedsAndStoresTheBuiltIns()
{
    test::FakeEnvironment env;
    const QList<WebSearchEngine>& engines = WebSearchService::shared().engines();
    QCOMPARE(keywords(engines), builtInKeywords);
    QCOMPARE(engines[11].name, QStringLiteral("TikTok"));
    QCOMPARE(engines[19].urlTemplate, QStringLiteral("https://www.amazon.com/s?k=%s"));
    const auto decoded = WebSearchService::decode(*env.preferences().dataValue(WebSearchService::storageKey));
    QCOMPARE(std::get<QList<WebSearchEngine>>(decoded), engines);
    // Ids are stored in their upper-case canonical form.
    const QJsonArray array = QJsonDocument::fromJson(*env.preferences().dataValue(WebSearchService::storageKey)).array();
    const QString id = array[0].toObject()[QStringLiteral("id")].toString();
    // 36 characters is the canonical UUID text with hyphens and without braces.
    QCOMPARE(id.size(), 36);
    QCOMPARE(id, id.toUpper());
}

void WebSearchServiceTest::storedListsAtStart_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QStringList>("expectedKeywords");
    QTest::addColumn<QStringList>("expectedTemplates");  // checked where given, by position

    // Removing index 5 drops the gpt engine.
    QList<WebSearchEngine> withoutGpt = WebSearchService::builtInEngines();
    withoutGpt.removeAt(5);
    QStringList afterAppend = builtInKeywords;
    afterAppend.removeAt(5);
    afterAppend << "gpt";
    QTest::newRow("a list lacking gpt gets it appended") << stored(withoutGpt) << afterAppend << QStringList();

    // Renaming the gpt keyword to "chat" still gets a new gpt engine appended, so the check looks
    // for the keyword "gpt" rather than the stored engine.
    QList<WebSearchEngine> renamed = WebSearchService::builtInEngines();
    renamed[5].keyword = QStringLiteral("chat");
    QStringList withSecondChat = builtInKeywords;
    withSecondChat[5] = QStringLiteral("chat");
    withSecondChat << "gpt";
    QTest::newRow("a renamed gpt keyword gets a second ChatGPT") << stored(renamed) << withSecondChat << QStringList();

    const QList<WebSearchEngine> oldAmazon{engine(QStringLiteral("AMZ"), QStringLiteral("Amazon"),
                                                  QStringLiteral("https://www.amazon.com/old?q=%s")),
                                           engine(QStringLiteral("yt"), QStringLiteral("YouTube"),
                                                  QStringLiteral("https://www.youtube.com/results?search_query=%s"))};
    // The stored "AMZ" keeps its case and its position; only its template is replaced. The
    // built-ins listed after "yt" are appended in that order, while others such as "g" are not.
    QTest::newRow("an old Amazon template is mended in place")
        << stored(oldAmazon)
        << QStringList{"AMZ", "yt", "ps", "gpt", "gem", "cl", "pin", "li", "drive", "img", "tf", "hn"}
        << QStringList{"https://www.amazon.com/s?k=%s"};

    // An empty stored array is treated like no stored list.
    QTest::newRow("a stored empty list brings the built-ins back") << QByteArray("[]") << builtInKeywords
                                                                  << QStringList();
}

void WebSearchServiceTest::storedListsAtStart()
{
    QFETCH(QByteArray, value);
    QFETCH(QStringList, expectedKeywords);
    QFETCH(QStringList, expectedTemplates);
    test::FakeEnvironment env;
    env.preferences().setData(WebSearchService::storageKey, value);
    const QList<WebSearchEngine>& engines = WebSearchService::shared().engines();
    QCOMPARE(keywords(engines), expectedKeywords);
    // Templates are checked only for the first expectedTemplates.size() engines.
    for (qsizetype i = 0; i < expectedTemplates.size(); ++i)
        QCOMPARE(engines[i].urlTemplate, expectedTemplates[i]);
    // Whatever was mended or appended is stored at once.
    QCOMPARE(std::get<QList<WebSearchEngine>>(
                 WebSearchService::decode(*env.preferences().dataValue(WebSearchService::storageKey))),
             engines);
}

// A list that does not decode is copied byte for byte to a ".corrupt-" file in the config folder
// and logged, and the built-ins then replace it.
void WebSearchServiceTest::anUnreadableListIsMovedAsideBeforeTheBuiltInsComeIn()
{
    test::FakeEnvironment env;
    test::LogCapture logs;
    // One engine lacks "icon": the whole list does not decode.
    const QByteArray damaged =
        R"([{"id":"9F1C1D2E-3A4B-4C5D-8E6F-7A8B9C0D1E2F","keyword":"x","name":"X","urlTemplate":"https://x/%s"}])";
    env.preferences().setData(WebSearchService::storageKey, damaged);
    QCOMPARE(keywords(WebSearchService::shared().engines()), builtInKeywords);

    const QStringList aside = QDir(env.environment().paths->configDir())
                                  .entryList({WebSearchService::storageKey + QStringLiteral(".corrupt-*")});
    QCOMPARE(aside.size(), 1);
    QFile file(env.environment().paths->configDir() + u'/' + aside.first());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), damaged);
    QVERIFY(logs.lines().join(u'\n').contains(QStringLiteral("Failed to load web searches: ")));
}

// Matching trims the query and reads the first word as a keyword, ignoring case; the rest, with
// surrounding spaces removed and inner spaces kept, is the term. A keyword alone matches only an
// engine whose template has no placeholder; names are never keywords.
void WebSearchServiceTest::match_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("keyword");  // empty: no match
    QTest::addColumn<QString>("term");
    QTest::newRow("a term of several words") << "yt cats and dogs" << "yt" << "cats and dogs";
    QTest::newRow("capitals and extra spaces") << "YT   cats " << "yt" << "cats";
    QTest::newRow("the keyword alone") << "yt" << "" << "";
    QTest::newRow("a name is no keyword") << "youtube cats" << "" << "";
    QTest::newRow("a keyword without a placeholder matches alone") << "home" << "home" << "";
    QTest::newRow("tabs around") << "\tg cats\t" << "g" << "cats";
    QTest::newRow("empty") << "" << "" << "";
}

void WebSearchServiceTest::match()
{
    QFETCH(QString, query);
    QFETCH(QString, keyword);
    QFETCH(QString, term);
    test::FakeEnvironment env;
    WebSearchService& service = WebSearchService::shared();
    // A template without %s, used by the row where a keyword matches alone.
    service.addEngine(QStringLiteral("home"), QStringLiteral("Home page"), QStringLiteral("https://example.org/"));
    // found holds the engine as first and the term as second.
    const auto found = service.match(query);
    if (keyword.isEmpty()) {
        QVERIFY(!found);
        return;
    }
    QVERIFY(found);
    QCOMPARE(found->first.keyword, keyword);
    QCOMPARE(found->second, term);
}

// Keyword lookup ignores case but does not trim, so "g " finds nothing.
void WebSearchServiceTest::engineLookupIgnoresCaseOnly()
{
    test::FakeEnvironment env;
    QCOMPARE(WebSearchService::shared().engine(QStringLiteral("G"))->name, QStringLiteral("Google"));
    QVERIFY(!WebSearchService::shared().engine(QStringLiteral("g ")));
}

void WebSearchServiceTest::prefixLookup_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QStringList>("expected");
    // Results keep the list's order: Google Images comes second because "img" sits at index 1,
    // although only its name contains a g.
    QTest::newRow("g: keywords, then names, in list order")
        << "g" << QStringList{"Google", "Google Images", "Google Maps", "Google Drive", "ChatGPT", "Gemini", "GitHub"};
    // "TUBE" is not the start of the name, so names are matched anywhere and ignoring case.
    QTest::newRow("a part of a name in capitals") << "TUBE" << QStringList{"YouTube"};
    QTest::newRow("nothing") << "zzz" << QStringList();
}

void WebSearchServiceTest::prefixLookup()
{
    QFETCH(QString, word);
    QFETCH(QStringList, expected);
    test::FakeEnvironment env;
    QCOMPARE(names(WebSearchService::shared().enginesMatchingPrefix(word)), expected);
    // An empty word returns every one of the 20 built-ins.
    QCOMPARE(WebSearchService::shared().enginesMatchingPrefix(QString()).size(), 20);
    // The limit cuts the same ordered result to its first three entries.
    QCOMPARE(names(WebSearchService::shared().enginesMatchingPrefix(word, 3)), expected.mid(0, 3));
}

// The term is percent-encoded as UTF-8 with spaces as "+". A typed "+" becomes %2B so it is not
// read back as a space, and & # = ? are encoded. Every %s is replaced, an empty term leaves the
// rest of the template, and a template without %s is returned unchanged.
void WebSearchServiceTest::searchAddresses_data()
{
    QTest::addColumn<QString>("urlTemplate");
    QTest::addColumn<QString>("term");
    QTest::addColumn<QString>("address");
    const QString youTube = QStringLiteral("https://www.youtube.com/results?search_query=%s");
    const QString prefix = QStringLiteral("https://www.youtube.com/results?search_query=");
    QTest::newRow("ampersand and spaces") << youTube << "rock & roll" << prefix + "rock+%26+roll";
    QTest::newRow("hash") << youTube << "c#" << prefix + "c%23";
    QTest::newRow("a typed plus is kept as a plus") << youTube << "c++" << prefix + "c%2B%2B";
    QTest::newRow("accents as UTF-8 bytes") << youTube << "café" << prefix + "caf%C3%A9";
    QTest::newRow("equals and question mark") << youTube << "a=b?" << prefix + "a%3Db%3F";
    QTest::newRow("CJK and an emoji") << youTube << "東京 🚀" << prefix + "%E6%9D%B1%E4%BA%AC+%F0%9F%9A%80";
    // Unreserved characters and the listed sub-delimiters, ":", "@" and "/" pass through
    // unencoded.
    QTest::newRow("kept characters") << youTube << "a-b._~!$'()*,;:@/" << prefix + "a-b._~!$'()*,;:@/";
    QTest::newRow("an empty term removes the placeholder") << youTube << "" << prefix;
    QTest::newRow("a template without a placeholder stays")
        << "https://example.org/home" << "ignored" << "https://example.org/home";
    QTest::newRow("every placeholder") << "https://example.org/%s/%s" << "x y" << "https://example.org/x+y/x+y";
}

void WebSearchServiceTest::searchAddresses()
{
    QFETCH(QString, urlTemplate);
    QFETCH(QString, term);
    QFETCH(QString, address);
    QCOMPARE(WebSearchService::searchAddress(engine(QStringLiteral("k"), QStringLiteral("K"), urlTemplate), term),
             address);
}

// The first search is opened in the browser through the workspace. The second template gives
// "not+an+address", which has no scheme, and the count of one shows it is not opened.
void WebSearchServiceTest::openingGoesToTheBrowser()
{
    test::FakeEnvironment env;
    const WebSearchEngine youTube = *WebSearchService::shared().engine(QStringLiteral("yt"));
    WebSearchService::openSearch(youTube, QStringLiteral("c++ & more"));
    WebSearchService::openSearch(engine(QStringLiteral("x"), QStringLiteral("X"), QStringLiteral("%s")),
                                 QStringLiteral("not an address"));
    QCOMPARE(env.platform().workspace->openedURLs.size(), 1);
    QCOMPARE(env.platform().workspace->openedURLs.first().toString(QUrl::FullyEncoded),
             QStringLiteral("https://www.youtube.com/results?search_query=c%2B%2B+%26+more"));
}

void WebSearchServiceTest::editing()
{
    test::FakeEnvironment env;
    WebSearchService& service = WebSearchService::shared();
    // Decodes what is in the preferences, so the checks see what was written, not only the list in
    // memory.
    const auto storedList = [&] {
        return std::get<QList<WebSearchEngine>>(
            WebSearchService::decode(*env.preferences().dataValue(WebSearchService::storageKey)));
    };

    service.addEngine(QStringLiteral("dd"), QStringLiteral("DuckDuckGo"), QStringLiteral("https://duckduckgo.com/?q=%s"));
    QCOMPARE(service.engines().last().icon, QStringLiteral("globe"));
    // Keyword matching ignores case, so "DD" finds the added engine.
    QCOMPARE(service.match(QStringLiteral("DD ducks"))->first.name, QStringLiteral("DuckDuckGo"));

    WebSearchEngine changed = service.engines().last();
    changed.keyword = QStringLiteral("duck");
    // updateEngine finds the engine by id, so the changed keyword replaces "dd".
    service.updateEngine(changed);
    QVERIFY(!service.match(QStringLiteral("dd ducks")));
    QCOMPARE(storedList().last().keyword, QStringLiteral("duck"));

    // An engine that is not stored changes nothing and writes nothing.
    env.preferences().remove(WebSearchService::storageKey);
    service.updateEngine(engine(QStringLiteral("zz"), QStringLiteral("Z"), QStringLiteral("https://z/%s")));
    QVERIFY(!env.preferences().contains(WebSearchService::storageKey));
    // Deleting an id that is not stored still rewrites the list.
    service.deleteEngine(QUuid::createUuid());
    // 20 built-ins plus the added engine give 21.
    QCOMPARE(storedList().size(), 21);
    service.deleteEngine(changed.id);
    QCOMPARE(storedList().size(), 20);

    // defaultEngines brings back the built-in list in its seeded order.
    service.defaultEngines();
    QCOMPARE(keywords(service.engines()), builtInKeywords);
}

TEVU_TEST(WebSearchServiceTest)
#include "WebSearchServiceTest.moc"
