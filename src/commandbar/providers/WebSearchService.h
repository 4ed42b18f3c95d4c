#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>
#include <utility>
#include <variant>

namespace tevu {

// One keyword-triggered web search: "yt cats" opens the search page of the engine with keyword "yt".
struct WebSearchEngine {
    QUuid id;
    QString keyword;      // compared without regard to case, stored as typed
    QString name;
    QString urlTemplate;  // every "%s" stands for the encoded term
    QString icon;         // the symbol shown while no site icon is loaded

    bool operator==(const WebSearchEngine& other) const = default;
};

// The user's list of web searches, its twenty built-in engines and its home in the preferences store under
// "tevu_web_searches". The lookups run on every keystroke over keywords and names folded when the list
// changes. Main thread.
class WebSearchService {
public:
    static WebSearchService& shared();
    // Loads the list (the built-ins when there is none), mends the Amazon template and appends the built-ins
    // added in later versions that the list lacks.
    WebSearchService();

    // The engines in the user's order; every lookup finds the first fitting one.
    const QList<WebSearchEngine>& engines() const { return list; }

    // A keyword, a space and a term: the engine and the term (empty only for a template without "%s").
    std::optional<std::pair<WebSearchEngine, QString>> match(const QString& query) const;
    // The first engine whose keyword equals the word, ignoring case (the word is not trimmed).
    std::optional<WebSearchEngine> engine(const QString& word) const;
    // The engines whose keyword starts with the word or whose name contains it, ignoring case, in list
    // order; at most `limit` of them when it is not negative.
    QList<WebSearchEngine> enginesMatchingPrefix(const QString& word, qsizetype limit = -1) const;

    void addEngine(const QString& keyword, const QString& name, const QString& urlTemplate);
    // Replaces the first engine with the same id; nothing changes or is saved when there is none.
    void updateEngine(const WebSearchEngine& engine);
    // Removes every engine with the id, and saves also when none was removed.
    void deleteEngine(const QUuid& id);
    // The twenty built-ins, each with a new id, in place of the whole list (the settings' reset).
    void defaultEngines();

    void save();
    void load();

    // Opens the engine's search for the term in the user's browser.
    static void openSearch(const WebSearchEngine& engine, const QString& term);
    // The address openSearch opens: the term percent-encoded into every "%s" (spaces as "+", a typed "+"
    // as %2B), or every "%s" removed when the term is empty.
    static QString searchAddress(const WebSearchEngine& engine, const QString& term);

    // The built-in engines in their order, with fresh ids.
    static QList<WebSearchEngine> builtInEngines();
    static QByteArray encode(const QList<WebSearchEngine>& engines);
    static std::variant<QList<WebSearchEngine>, QString> decode(const QByteArray& data);

    static inline const QString storageKey = QStringLiteral("tevu_web_searches");

private:
    void repairAmazonTemplate();
    void addMissingDefaults();
    void setList(QList<WebSearchEngine> engines);

    QList<WebSearchEngine> list;
    // Lower-cased keywords and names, index for index with the list.
    QList<QString> foldedKeywords;
    QList<QString> foldedNames;
};

}  // namespace tevu
