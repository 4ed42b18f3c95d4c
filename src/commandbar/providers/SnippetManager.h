#pragma once

#include "SearchText.h"
#include "core/Scheduler.h"
#include "platform/InputMonitor.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QUuid>

#include <QPointer>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace tevu {

class KeywordExpansion;

// A short keyword that stands for a longer text: ";sig" for a signature.
struct Snippet {
    QUuid id;
    QString keyword;    // by convention begins with ";"
    QString expansion;  // may hold {date}, {time} and {clipboard}
    QString name;

    bool operator==(const Snippet& other) const = default;
};

// The user's snippets in their order, with the fourteen built-ins seeded into an empty list, kept in the
// preferences store under "tevu_snippets". The command bar searches them on every keystroke, over texts
// folded when the list changes. It also expands keywords typed in other applications: it listens to the
// global key monitor (never altering, delaying or swallowing a key), erases a keyword the moment its last
// character is typed and pastes the snippet's text in its place through a lent clipboard. Main thread.
class SnippetManager {
public:
    static SnippetManager& shared();
    // Loads the list, seeds the built-ins when it is empty and reads whether the expansion is switched on.
    SnippetManager();
    ~SnippetManager();
    SnippetManager(const SnippetManager&) = delete;
    SnippetManager& operator=(const SnippetManager&) = delete;

    const QList<Snippet>& snippets() const { return list; }

    // The built-ins, each with a new id, in place of the list.
    void loadDefaultSnippets();
    // The snippets whose keyword, else name, else expansion contains the query, ignoring case, in list
    // order; at most `limit` when it is not negative. The query is used as it is (not trimmed).
    QList<Snippet> search(const QString& query, qsizetype limit = -1) const;
    // The first snippet whose keyword equals the text, ignoring case.
    std::optional<Snippet> snippetForKeyword(const QString& text) const;
    void addSnippet(const QString& keyword, const QString& expansion, const QString& name);
    // Replaces the first snippet with the same id; nothing happens when there is none.
    void updateSnippet(const Snippet& snippet);
    // Removes every snippet with the snippet's id, and saves also when none was removed.
    void deleteSnippet(const Snippet& snippet);

    // Starts watching the keys typed in other applications, unless the expansion is switched off or
    // already watching; logs when the desktop offers no global key events.
    void startGlobalMonitoring();
    // Stops watching (also when nothing was watched) and forgets the word being typed.
    void stopGlobalMonitoring();
    bool isMonitoring() const { return snippetEventTap.has_value(); }
    // One key press in another application, as the global key monitor reports it.
    void handleKeyDown(const KeyEvent& event);
    // Expands the keyword at the end of the word being typed, if there is one.
    void checkForExpansion();
    // Erases the typed keyword with BackSpace presses and pastes the snippet's text, placeholders filled
    // in now, 0.05 s later; the user's clipboard comes back whole once the target has read the text.
    void performExpansion(const Snippet& snippet);
    // The word being typed in another application.
    const QString& typingBuffer() const;

    static constexpr Duration expansionPasteDelay{50};
    static constexpr Duration expansionRestoreDelay{300};

    // The expansion with "{date}", "{time}" and "{clipboard}" (in that order, each wherever it stands)
    // replaced by today's date, the time in the user's locale and the clipboard's text.
    QString expandPlaceholders(const Snippet& snippet) const;
    // The date as the locale writes it in its medium style: "Jan 5, 2026" in American English.
    static QString mediumDate(const QDate& date, const QLocale& locale);

    void saveSnippets();
    void loadSnippets();

    // Whether the keyword expansion in other applications may run: the settings switch, on unless stored off.
    bool isGlobalExpansionEnabled = true;

    static QList<Snippet> builtInSnippets();
    static QByteArray encode(const QList<Snippet>& snippets);
    static std::variant<QList<Snippet>, QString> decode(const QByteArray& data);

    static inline const QString storageKey = QStringLiteral("tevu_snippets");
    static inline const QString expansionEnabledKey = QStringLiteral("tevu_snippet_expansion_enabled");

private:
    void setList(QList<Snippet> snippets);

    struct Folded {
        QString keyword;
        QString name;
        QString expansion;
        TextSketch sketch;
    };

    QList<Snippet> list;
    std::vector<Folded> folded;  // index for index with the list

    // The keyword expansion: the global key monitor's token (on the monitor it was added to) and the
    // word being typed.
    std::optional<InputMonitor::Token> snippetEventTap;
    QPointer<InputMonitor> tapMonitor;
    std::unique_ptr<KeywordExpansion> expansion;
};

}  // namespace tevu
