#pragma once

#include "commandbar/SpotlightQueryMemory.h"
#include "commandbar/SpotlightResultItem.h"
#include "core/Scheduler.h"
#include "platform/Workspace.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace tevu {

// What the router and the bar's Return ask and tell the providers. real() reaches the process-wide
// services; tests script their answers instead.
struct SpotlightProviders {
    // Searches take the text and the most rows the router will keep of their answer.
    std::function<QList<ClipboardItem>(const QString& text, qsizetype limit)> clipboard;
    std::function<QList<Snippet>(const QString& text, qsizetype limit)> snippets;
    std::function<QList<RunningApp>(const QString& text)> runningApps;
    std::function<void(const QString& term, FileSearchService::Completion completion)> files;
    std::function<std::optional<CalculatorResult>(const QString& text)> calculator;
    std::function<QList<QuickAction>(const QString& lowered)> quickActions;
    std::function<QList<QuickNoteAction>(const QString& lowered, const QString& trimmed)> quickNotes;
    std::function<std::optional<std::pair<WebSearchEngine, QString>>(const QString& text)> webSearch;
    std::function<QList<WebSearchEngine>(const QString& word, qsizetype limit)> enginesMatchingPrefix;
    std::function<QList<SystemCommand>(const QString& lowered)> systemCommands;
    std::function<QList<AppSearchResult>(const QString& lowered)> applications;
    // Calls `changed` (while `context` lives) whenever the applications' answers may have changed: the
    // application index was built or rebuilt.
    std::function<void(QObject* context, std::function<void()> changed)> watchApplications;

    // Performing a picked row.
    std::function<void(const ClipboardItem&)> pasteClipboardItem;
    std::function<QString(const Snippet&)> expandSnippet;
    std::function<void(const SystemCommand&)> runSystemCommand;
    std::function<void(const WebSearchEngine&, const QString& term)> openSearch;
    std::function<void(const QuickAction&)> runQuickAction;
    std::function<void(const QuickNoteAction&)> runQuickNote;
    std::function<void(const QString& text)> showQRCode;
    std::function<void(const QString& address)> shortenAndCopy;
    std::function<void(const AppSearchResult&)> launchApplication;

    // Only the bar's Return and chips ask these.
    std::function<std::optional<WebSearchEngine>(const QString& word)> engineForKeyword;
    std::function<QImage(const WebSearchEngine&)> siteIcon;
    std::function<std::optional<Snippet>(const QString& text)> snippetForKeyword;
    std::function<std::optional<SystemCommand>(const QString& text)> commandForReturn;
    // The applications Return may launch; unlike `applications` it waits for the first index.
    std::function<QList<AppSearchResult>(const QString& lowered)> launchCandidates;
    // The answer panel for a question the bar could not take.
    std::function<void(const QString& question)> askAssistant;

    static SpotlightProviders real();
};

// Turns the text typed into the command bar into at most twelve ranked rows, and performs a picked row.
// The providers are asked synchronously in a fixed order with a cap each; a row that hands the text to the
// AI always comes last, and the user's earlier picks move rows up. "find " and "open " search files instead,
// after 0.3 s without a newer file query. Main thread.
// A QObject only to scope its timers: they die with it.
class SpotlightCommandRouter : public QObject {
public:
    using Completion = std::function<void(const QList<SpotlightResultItem>&)>;

    static SpotlightCommandRouter& shared();
    explicit SpotlightCommandRouter(SpotlightProviders providers = SpotlightProviders::real());

    // Calls `completion` once before returning, except for a file query: then once when its file search
    // finishes, or never when a newer file query replaced it first.
    void search(const QString& query, Completion completion);
    // The same rows, those the user picked more often for this query moved up (at most two places).
    QList<SpotlightResultItem> rankWithMemory(QList<SpotlightResultItem> items, const QString& query) const;
    // Performs a picked row. True when the bar should close.
    bool execute(const SpotlightResultItem& item);

    // The bar is about to open: notes the window the user was working in, which a pasted snippet or
    // clipboard entry goes to.
    void rememberPreviousWindow();
    const std::optional<quint64>& rememberedWindow() const { return previousWindow; }

    SpotlightQueryMemory queryMemory;
    QString lastQuery;
    TimerHandle debounceTimer;

    static constexpr int maxRows = 12;
    static constexpr int emptyQueryClipboardRows = 5;
    static constexpr int maxFileRows = 8;
    static constexpr Duration fileSearchDelay{300};
    static constexpr Duration pasteDelay{100};
    static constexpr double actionCredits = 0.001;

private:
    using Rows = std::shared_ptr<QList<SpotlightResultItem>>;
    void publishFileResults(const QList<FileSearchResult>& files, const Rows& rows, const Completion& completion,
                            const QString& query);
    void insertSnippet(const Snippet& snippet);
    void returnToPreviousWindow();
    void charge();

    SpotlightProviders providers;
    std::optional<quint64> previousWindow;
    quint64 searchGeneration = 0;
    std::optional<RunningApplication> previousApplication;
};

}  // namespace tevu
