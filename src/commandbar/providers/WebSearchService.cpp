/*
 * Keeps the user's ordered list of keyword web searches and turns typed text into a search
 * address. Every change builds a new list and passes it through setList(), which rebuilds the
 * lower-cased keywords and names that the lookups compare against, and then calls save() to write
 * the whole list as a JSON array to the preferences. At construction the stored list is loaded,
 * replaced by the built-ins when empty or unreadable, then mended: the amz template is corrected
 * and missing later built-ins are appended, with a save only when something changed.
 */
#include "WebSearchService.h"

#include "SearchText.h"

#include "core/Environment.h"
#include "core/Shared.h"
#include "platform/Platform.h"
#include "platform/Workspace.h"
#include "voice/StoredRecords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace tevu {

namespace {

struct BuiltIn {
    const char* keyword;
    const char* name;
    const char* icon;
    const char* urlTemplate;
};

// The built-in engines in their default order; amazonRow and laterAdditions are indices into this
// array and must follow any reordering.
const BuiltIn builtIns[] = {
    {"g", "Google", "magnifyingglass", "https://www.google.com/search?q=%s"},
    {"img", "Google Images", "photo.fill", "https://www.google.com/search?tbm=isch&q=%s"},
    {"maps", "Google Maps", "map.fill", "https://www.google.com/maps/search/%s"},
    {"drive", "Google Drive", "externaldrive.fill", "https://drive.google.com/drive/search?q=%s"},
    {"ps", "Perplexity", "sparkle.magnifyingglass", "https://www.perplexity.ai/search?q=%s"},
    {"gpt", "ChatGPT", "bubble.left.fill", "https://chatgpt.com/?q=%s"},
    {"gem", "Gemini", "diamond.fill", "https://gemini.google.com/app?q=%s"},
    {"cl", "Claude", "brain.head.profile", "https://claude.ai/new?q=%s"},
    {"yt", "YouTube", "play.rectangle.fill", "https://www.youtube.com/results?search_query=%s"},
    {"r", "Reddit", "bubble.left.and.bubble.right.fill", "https://www.reddit.com/search/?q=%s"},
    {"tw", "Twitter/X", "at", "https://x.com/search?q=%s"},
    {"tf", "TikTok", "music.note", "https://www.tiktok.com/search?q=%s"},
    {"pin", "Pinterest", "pin.fill", "https://www.pinterest.com/search/pins/?q=%s"},
    {"li", "LinkedIn", "person.2.fill", "https://www.linkedin.com/search/results/all/?keywords=%s"},
    {"gh", "GitHub", "chevron.left.forwardslash.chevron.right", "https://github.com/search?q=%s"},
    {"so", "Stack Overflow", "questionmark.circle.fill", "https://stackoverflow.com/search?q=%s"},
    {"npm", "npm", "shippingbox.fill", "https://www.npmjs.com/search?q=%s"},
    {"hn", "Hacker News", "flame.fill", "https://hn.algolia.com/?q=%s"},
    {"w", "Wikipedia", "book.fill", "https://en.wikipedia.org/wiki/Special:Search/%s"},
    {"amz", "Amazon", "cart.fill", "https://www.amazon.com/s?k=%s"},
};
constexpr int amazonRow = 19;
// Built-ins that arrived after the first version, appended to older lists that lack their keyword.
constexpr int laterAdditions[] = {4, 5, 6, 7, 12, 13, 3, 1, 11, 17};

// Each call gives a new id, so two lists built from the same rows share no ids.
WebSearchEngine makeEngine(const BuiltIn& row)
{
    return {QUuid::createUuid(), QString::fromUtf8(row.keyword), QString::fromUtf8(row.name),
            QString::fromUtf8(row.urlTemplate), QString::fromUtf8(row.icon)};
}

// The term as a query value: spaces become "+", the characters of the address-query set other than
// & = ? # + stay, everything else is %XX of its UTF-8 bytes. "+" is encoded too, so that "c++" arrives
// as "c++" rather than as "c" and two spaces.
QString encodeTerm(const QString& term)
{
    // Letters, digits and these marks are kept as they are. The query separators & = ? # and the
    // plus sign are left out, so they get percent-encoded.
    static const QByteArray kept = QByteArrayLiteral("-._~!$'()*,;:@/");
    QString encoded;
    // Works on UTF-8 bytes, so a non-ASCII character becomes several escapes. For example, "c++ é"
    // gives "c%2B%2B+%C3%A9".
    for (const char byte : term.toUtf8()) {
        const auto c = static_cast<unsigned char>(byte);
        if (c == ' ')
            encoded += u'+';
        else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || kept.contains(char(c)))
            encoded += QChar(c);
        else
            encoded += QStringLiteral("%%1").arg(uint(c), 2, 16, QChar(u'0')).toUpper();
    }
    return encoded;
}

}  // namespace

WebSearchService& WebSearchService::shared()
{
    return sharedInstance<WebSearchService>();
}

WebSearchService::WebSearchService()
{
    load();
    // An empty list is either none stored or none readable; either way the built-ins are used and
    // saved.
    if (list.isEmpty())
        defaultEngines();
    // With fresh built-ins both repairs find nothing to change and do not save again.
    repairAmazonTemplate();
    addMissingDefaults();
}

QList<WebSearchEngine> WebSearchService::builtInEngines()
{
    QList<WebSearchEngine> engines;
    for (const BuiltIn& row : builtIns)
        engines.append(makeEngine(row));
    return engines;
}

void WebSearchService::setList(QList<WebSearchEngine> engines)
{
    // Every change to the list goes through here so that foldedKeywords and foldedNames stay index
    // for index with it.
    list = std::move(engines);
    foldedKeywords.clear();
    foldedNames.clear();
    for (const WebSearchEngine& engine : list) {
        foldedKeywords.append(searchText::lowered(engine.keyword));
        foldedNames.append(searchText::lowered(engine.name));
    }
}

std::optional<std::pair<WebSearchEngine, QString>> WebSearchService::match(const QString& query) const
{
    const QString text = searchText::trimmedHorizontally(query);
    if (text.isEmpty())
        return std::nullopt;
    // Only a space splits the keyword from the term, so a keyword that itself contains a space can
    // never match. For example, "YT  cats " gives the word "yt" and the term "cats".
    const qsizetype space = text.indexOf(u' ');
    const QString word = searchText::lowered(space < 0 ? text : text.left(space));
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (foldedKeywords[i] != word)
            continue;
        // A space followed only by spaces is already trimmed away, so "yt " is treated like "yt".
        if (space >= 0)
            return std::make_pair(list[i], searchText::trimmedHorizontally(QStringView(text).mid(space + 1)));
        // A keyword typed alone is not a search when the engine needs a term. An engine whose
        // template has no "%s" opens at once with an empty term.
        if (list[i].urlTemplate.contains(QStringLiteral("%s")))
            return std::nullopt;
        return std::make_pair(list[i], QString());
    }
    return std::nullopt;
}

std::optional<WebSearchEngine> WebSearchService::engine(const QString& word) const
{
    const QString folded = searchText::lowered(word);
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (foldedKeywords[i] == folded)
            return list[i];
    }
    return std::nullopt;
}

QList<WebSearchEngine> WebSearchService::enginesMatchingPrefix(const QString& word, qsizetype limit) const
{
    const QString folded = searchText::lowered(word);
    QList<WebSearchEngine> found;
    // An empty word matches every engine, because every keyword starts with "". A limit of 0
    // returns none.
    for (qsizetype i = 0; i < list.size() && (limit < 0 || found.size() < limit); ++i) {
        if (foldedKeywords[i].startsWith(folded) || foldedNames[i].contains(folded))
            found.append(list[i]);
    }
    return found;
}

void WebSearchService::addEngine(const QString& keyword, const QString& name, const QString& urlTemplate)
{
    QList<WebSearchEngine> engines = list;
    // Added engines get the "globe" symbol. A keyword already in the list is added anyway, and
    // lookups take the earlier engine.
    engines.append({QUuid::createUuid(), keyword, name, urlTemplate, QStringLiteral("globe")});
    setList(std::move(engines));
    save();
}

void WebSearchService::updateEngine(const WebSearchEngine& engine)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i].id == engine.id) {
            // Replaces the engine in a copy that is then passed to setList, so the folded keyword
            // and name follow an edited keyword or name.
            QList<WebSearchEngine> engines = list;
            engines[i] = engine;
            setList(std::move(engines));
            save();
            return;
        }
    }
}

void WebSearchService::deleteEngine(const QUuid& id)
{
    QList<WebSearchEngine> engines = list;
    engines.removeIf([&](const WebSearchEngine& engine) { return engine.id == id; });
    setList(std::move(engines));
    save();
}

void WebSearchService::defaultEngines()
{
    setList(builtInEngines());
    save();
}

void WebSearchService::repairAmazonTemplate()
{
    const QString amazonTemplate = QString::fromUtf8(builtIns[amazonRow].urlTemplate);
    for (qsizetype i = 0; i < list.size(); ++i) {
        // Only the first engine with keyword amz, in any case, is checked. It keeps its keyword,
        // name and icon but gets the built-in template and a new id.
        if (foldedKeywords[i] != u"amz")
            continue;
        if (list[i].urlTemplate == amazonTemplate)
            return;
        QList<WebSearchEngine> engines = list;
        engines[i] = {QUuid::createUuid(), list[i].keyword, list[i].name, amazonTemplate, list[i].icon};
        setList(std::move(engines));
        save();
        return;
    }
}

void WebSearchService::addMissingDefaults()
{
    QList<WebSearchEngine> engines = list;
    // Compares the stored keywords lower-cased against the lower-case built-in ones. An engine the
    // user renamed to another keyword counts as missing and is appended again. Appended engines go
    // to the end in laterAdditions order.
    for (const int row : laterAdditions) {
        const QString keyword = QString::fromUtf8(builtIns[row].keyword);
        if (!std::any_of(engines.begin(), engines.end(),
                         [&](const WebSearchEngine& engine) { return searchText::lowered(engine.keyword) == keyword; }))
            engines.append(makeEngine(builtIns[row]));
    }
    // An unchanged size means nothing was appended, so there is no save.
    if (engines.size() == list.size())
        return;
    setList(std::move(engines));
    save();
}

QByteArray WebSearchService::encode(const QList<WebSearchEngine>& engines)
{
    QJsonArray array;
    for (const WebSearchEngine& engine : engines) {
        // The id is stored as text by storedRecords::uuidText, the form storedRecords::uuid reads
        // back in decode.
        array.append(QJsonObject{{QStringLiteral("id"), storedRecords::uuidText(engine.id)},
                                 {QStringLiteral("keyword"), engine.keyword},
                                 {QStringLiteral("name"), engine.name},
                                 {QStringLiteral("urlTemplate"), engine.urlTemplate},
                                 {QStringLiteral("icon"), engine.icon}});
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::variant<QList<WebSearchEngine>, QString> WebSearchService::decode(const QByteArray& data)
{
    // Every record must have all five fields as strings, or the whole list is rejected with the
    // returned error text.
    auto records = storedRecords::records(data, {{"id", QJsonValue::String},
                                                 {"keyword", QJsonValue::String},
                                                 {"name", QJsonValue::String},
                                                 {"urlTemplate", QJsonValue::String},
                                                 {"icon", QJsonValue::String}});
    if (auto* error = std::get_if<QString>(&records))
        return *error;
    QList<WebSearchEngine> engines;
    QString error;
    for (const QJsonObject& record : std::get<QList<QJsonObject>>(records)) {
        // The record's position (the number decoded so far) goes to the error text. One bad id
        // rejects the whole list.
        const std::optional<QUuid> id = storedRecords::uuid(record, engines.size(), &error);
        if (!id)
            return error;
        engines.append({*id, record.value(QStringLiteral("keyword")).toString(),
                        record.value(QStringLiteral("name")).toString(),
                        record.value(QStringLiteral("urlTemplate")).toString(),
                        record.value(QStringLiteral("icon")).toString()});
    }
    return engines;
}

void WebSearchService::save()
{
    env().preferences->setData(storageKey, encode(list));
}

void WebSearchService::load()
{
    if (!env().preferences->contains(storageKey))
        return;
    // A list that does not decode is moved aside (and logged) before the built-ins take its place.
    QList<WebSearchEngine> stored = storedRecords::load(*env().preferences, storageKey, &WebSearchService::decode,
                                                        QStringLiteral("Failed to load web searches: "));
    // A stored empty array also leaves the list empty, so the constructor puts the built-ins back.
    if (!stored.isEmpty())
        setList(std::move(stored));
}

QString WebSearchService::searchAddress(const WebSearchEngine& engine, const QString& term)
{
    QString address = engine.urlTemplate;
    if (!term.isEmpty() && address.contains(QStringLiteral("%s")))
        address.replace(QStringLiteral("%s"), encodeTerm(term));
    else
        address.remove(QStringLiteral("%s"));
    return address;
}

void WebSearchService::openSearch(const WebSearchEngine& engine, const QString& term)
{
    const QUrl url(searchAddress(engine, term), QUrl::TolerantMode);
    // An address that does not parse, or that has no scheme (such as a user template "foo %s"),
    // opens nothing, with no message.
    if (!url.isValid() || url.isRelative())
        return;
    env().platform->workspace->openURL(url);
}

}  // namespace tevu
