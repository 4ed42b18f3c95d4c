#include "commandbar/SpotlightCommandRouter.h"

#include "app/AppDelegate.h"
#include "commandbar/providers/FaviconCache.h"
#include "commandbar/providers/ProviderText.h"
#include "commandbar/providers/SearchText.h"
#include "commandbar/providers/QRCodeService.h"
#include "core/Environment.h"
#include "core/Shared.h"
#include "platform/KeySynth.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "platform/WindowControl.h"
#include "selection/SyntheticChords.h"
#include "services/AuthService.h"
#include "services/CreditsService.h"
#include "services/UsageTracker.h"

#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <numeric>

namespace tevu {

namespace {

using Item = SpotlightResultItem;

template <class T>
void appendFirst(QList<Item>& rows, const QList<T>& found, qsizetype count)
{
    for (qsizetype i = 0; i < std::min(count, found.size()); ++i)
        rows.append(Item(found[i]));
}

bool startsWithSign(const QString& text)
{
    return text.startsWith(u';') || text.startsWith(u'!');
}

// What follows "kill " in the query; none when it does not begin so. "kill " with nothing after it lists
// every running application, although trimming took its space away.
std::optional<QString> killedName(const QString& query, const QString& trimmed, const QString& lowered)
{
    if (lowered.startsWith(QLatin1String("kill ")))
        return providerText::dropGraphemes(trimmed, 5);
    if (lowered == QLatin1String("kill") && query.size() > query.indexOf(trimmed) + trimmed.size())
        return QString();
    return std::nullopt;
}

}  // namespace

SpotlightProviders SpotlightProviders::real()
{
    SpotlightProviders p;
    p.clipboard = [](const QString& text, qsizetype limit) { return ClipboardHistoryService::shared().search(text, limit); };
    p.snippets = [](const QString& text, qsizetype limit) { return SnippetManager::shared().search(text, limit); };
    p.runningApps = [](const QString& text) { return ProcessKillService::shared().search(text); };
    p.files = [](const QString& term, FileSearchService::Completion done) {
        FileSearchService::shared().search(term, std::move(done));
    };
    p.calculator = [](const QString& text) { return CalculatorService::shared().evaluate(text); };
    p.quickActions = [](const QString& lowered) { return QuickActionsService::shared().actions(lowered); };
    p.quickNotes = [](const QString& lowered, const QString& trimmed) {
        return QuickNotesService::shared().actions(lowered, trimmed);
    };
    p.webSearch = [](const QString& text) { return WebSearchService::shared().match(text); };
    p.enginesMatchingPrefix = [](const QString& word, qsizetype limit) {
        return WebSearchService::shared().enginesMatchingPrefix(word, limit);
    };
    p.systemCommands = [](const QString& lowered) { return SystemCommand::matching(lowered); };
    p.applications = [](const QString& lowered) { return AppLaunchService::shared().search(lowered); };
    p.watchApplications = [](QObject* context, std::function<void()> changed) {
        QObject::connect(&AppLaunchService::shared(), &AppLaunchService::indexChanged, context, std::move(changed));
    };

    p.pasteClipboardItem = [](const ClipboardItem& item) { ClipboardHistoryService::shared().paste(item); };
    p.expandSnippet = [](const Snippet& snippet) { return SnippetManager::shared().expandPlaceholders(snippet); };
    p.runSystemCommand = [](const SystemCommand& command) { command.execute(); };
    p.openSearch = [](const WebSearchEngine& engine, const QString& term) { WebSearchService::openSearch(engine, term); };
    p.runQuickAction = [](const QuickAction& action) { QuickActionsService::shared().execute(action); };
    p.runQuickNote = [](const QuickNoteAction& action) { QuickNotesService::shared().execute(action); };
    p.showQRCode = [](const QString& text) { QRCodeService::shared().copyAndShowQRCode(text); };
    p.shortenAndCopy = [](const QString& address) { QRCodeService::shared().shortenAndCopy(address); };
    p.launchApplication = [](const AppSearchResult& app) { AppLaunchService::shared().launch(app); };

    p.engineForKeyword = [](const QString& word) { return WebSearchService::shared().engine(word); };
    p.siteIcon = [](const WebSearchEngine& engine) { return FaviconCache::shared().image(engine); };
    p.snippetForKeyword = [](const QString& text) { return SnippetManager::shared().snippetForKeyword(text); };
    p.commandForReturn = [](const QString& text) { return SystemCommand::commandForReturn(text); };
    p.launchCandidates = [](const QString& lowered) { return AppLaunchService::shared().searchIndexed(lowered); };
    p.askAssistant = [](const QString& question) {
        if (AppDelegate* delegate = AppDelegate::shared())
            delegate->openAssistantWindow(question);
    };
    return p;
}

SpotlightCommandRouter& SpotlightCommandRouter::shared()
{
    return sharedInstance<SpotlightCommandRouter>();
}

SpotlightCommandRouter::SpotlightCommandRouter(SpotlightProviders providers) : providers(std::move(providers)) {}

void SpotlightCommandRouter::search(const QString& query, Completion completion)
{
    // A newer query supersedes a file search still waiting or running: its rows would replace newer ones.
    debounceTimer.cancel();
    const quint64 generation = ++searchGeneration;
    const QString trimmed = searchText::trimmedHorizontally(query);
    if (trimmed.isEmpty()) {
        QList<Item> rows;
        appendFirst(rows, providers.clipboard(QString(), emptyQueryClipboardRows), emptyQueryClipboardRows);
        completion(rows);
        return;
    }
    const QString lowered = trimmed.toLower();
    lastQuery = trimmed;
    const Rows rows = std::make_shared<QList<Item>>();
    const bool signed_ = startsWithSign(trimmed);
    const std::optional<QString> killed = killedName(query, trimmed, lowered);
    const bool kill = killed.has_value();

    if (signed_)
        appendFirst(*rows, providers.snippets(trimmed, 5), 5);
    if (kill)
        appendFirst(*rows, providers.runningApps(*killed), 5);

    if (lowered.startsWith(QLatin1String("find ")) || lowered.startsWith(QLatin1String("open "))) {
        const QString term = providerText::dropGraphemes(trimmed, 5);
        // Of several file queries typed within the delay only the last one searches.
        debounceTimer = env().scheduler->after(fileSearchDelay, this, [this, term, rows, completion, trimmed, generation] {
            QPointer<SpotlightCommandRouter> self(this);
            providers.files(term, [self, rows, completion, trimmed, generation](const QList<FileSearchResult>& files) {
                if (self && self->searchGeneration == generation)
                    self->publishFileResults(files, rows, completion, trimmed);
            });
        });
        return;
    }

    QList<Item>& list = *rows;
    if (std::optional<CalculatorResult> result = providers.calculator(trimmed))
        list.prepend(Item(std::move(*result)));
    appendFirst(list, providers.quickActions(lowered), 3);
    appendFirst(list, providers.quickNotes(lowered, trimmed), 5);

    if (lowered.startsWith(QLatin1String("www.")))
        list.prepend(Item(Item::OpenUrl{QStringLiteral("https://") + trimmed}));
    else if (lowered.startsWith(QLatin1String("http://")) || lowered.startsWith(QLatin1String("https://")))
        list.prepend(Item(Item::OpenUrl{trimmed}));

    if (lowered.startsWith(QLatin1String("qr "))) {
        const QString text = providerText::dropGraphemes(trimmed, 3).trimmed();
        if (!text.isEmpty())
            list.prepend(Item(Item::QrCode{text}));
    }
    const int shortenPrefix = lowered.startsWith(QLatin1String("shorten ")) ? 8
                              : lowered.startsWith(QLatin1String("short ")) ? 6
                                                                            : 0;
    if (shortenPrefix > 0) {
        const QString address = providerText::dropGraphemes(trimmed, shortenPrefix).trimmed();
        if (!address.isEmpty())
            list.prepend(Item(Item::UrlShorten{address}));
    }

    if (auto match = providers.webSearch(trimmed)) {
        list.prepend(Item(Item::WebSearch{std::move(match->first), std::move(match->second)}));
    } else {
        const qsizetype space = trimmed.indexOf(u' ');
        const QString word = trimmed.left(space < 0 ? trimmed.size() : space);
        // A single word may be the start of an engine's keyword: offer the engines as hints.
        if (!word.isEmpty() && space < 0) {
            const QList<WebSearchEngine> engines = providers.enginesMatchingPrefix(word, 3);
            for (qsizetype i = 0; i < std::min<qsizetype>(3, engines.size()); ++i)
                list.append(Item(Item::WebSearchHint{engines[i]}));
        }
    }

    appendFirst(list, providers.systemCommands(lowered), 3);
    // One character would match nearly every application.
    if (!kill && !providerText::dropGraphemes(lowered, 1).isEmpty())
        appendFirst(list, providers.applications(lowered), 3);
    if (!signed_ && !kill)
        appendFirst(list, providers.clipboard(trimmed, 3), 3);
    if (!signed_)
        appendFirst(list, providers.snippets(trimmed, 2), 2);
    list.append(Item(Item::AiQuery{trimmed}));

    QList<Item> ranked = rankWithMemory(std::move(list), trimmed);
    if (ranked.size() > maxRows)
        ranked.resize(maxRows);
    completion(ranked);
}

void SpotlightCommandRouter::publishFileResults(const QList<FileSearchResult>& files, const Rows& rows,
                                                const Completion& completion, const QString& query)
{
    appendFirst(*rows, files, maxFileRows);
    completion(rankWithMemory(*rows, query));
}

QList<SpotlightResultItem> SpotlightCommandRouter::rankWithMemory(QList<SpotlightResultItem> items,
                                                                  const QString& query) const
{
    if (queryMemory.picks.isEmpty())
        return items;
    const QString normalised = SpotlightQueryMemory::normalise(query);
    const auto prefix = queryMemory.picks.constFind(normalised);
    if (prefix == queryMemory.picks.cend())
        return items;
    std::vector<qsizetype> scores(size_t(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i) {
        const std::optional<QString> key = items[i].memoryKey();
        const int boost = key ? std::min(3, queryMemory.count(normalised, *key)) : 0;
        scores[size_t(i)] = i - boost;
    }
    std::vector<qsizetype> order(size_t(items.size()));
    std::iota(order.begin(), order.end(), 0);
    // Stable: a tie keeps the row that was already higher.
    std::stable_sort(order.begin(), order.end(),
                     [&scores](qsizetype a, qsizetype b) { return scores[size_t(a)] < scores[size_t(b)]; });
    QList<SpotlightResultItem> ranked;
    ranked.reserve(items.size());
    for (qsizetype index : order)
        ranked.append(std::move(items[index]));
    return ranked;
}

bool SpotlightCommandRouter::execute(const SpotlightResultItem& item)
{
    // Remembered before the action, whether or not it succeeds.
    if (const std::optional<QString> key = item.memoryKey())
        queryMemory.record(*key, lastQuery);

    bool close = true;
    bool charged = true;
    switch (item.kind()) {
    case Item::Kind::clipboardItem:
        returnToPreviousWindow();
        providers.pasteClipboardItem(std::get<ClipboardItem>(item.payload));
        break;
    case Item::Kind::snippet:
        insertSnippet(std::get<Snippet>(item.payload));
        break;
    case Item::Kind::fileResult:
        env().platform->workspace->openURL(QUrl::fromLocalFile(std::get<FileSearchResult>(item.payload).path));
        break;
    case Item::Kind::systemCommand:
        providers.runSystemCommand(std::get<SystemCommand>(item.payload));
        break;
    case Item::Kind::runningApp:
        // Ended without asking, unsaved documents or not: the row says "Force Quit".
        if (const auto& process = std::get<RunningApp>(item.payload).app)
            process->forceTerminate();
        break;
    case Item::Kind::webSearch: {
        const auto& search = std::get<Item::WebSearch>(item.payload);
        providers.openSearch(search.engine, search.searchTerm);
        break;
    }
    case Item::Kind::webSearchHint:
    case Item::Kind::aiQuery:
        close = false;
        charged = false;
        break;
    case Item::Kind::quickAction:
        providers.runQuickAction(std::get<QuickAction>(item.payload));
        break;
    case Item::Kind::calculatorResult:
        env().platform->pasteboard->setString(std::get<CalculatorResult>(item.payload).copyValue);
        break;
    case Item::Kind::quickNote: {
        const auto& action = std::get<QuickNoteAction>(item.payload);
        providers.runQuickNote(action);
        close = !action.keepsBarOpen();
        break;
    }
    case Item::Kind::qrCode:
        providers.showQRCode(std::get<Item::QrCode>(item.payload).url);
        break;
    case Item::Kind::urlShorten:
        providers.shortenAndCopy(std::get<Item::UrlShorten>(item.payload).url);
        break;
    case Item::Kind::appLaunch:
        providers.launchApplication(std::get<AppSearchResult>(item.payload));
        break;
    case Item::Kind::openURL: {
        const QUrl url(std::get<Item::OpenUrl>(item.payload).url, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty())
            env().platform->workspace->openURL(url);
        charged = false;
        break;
    }
    }
    if (charged)
        charge();
    return close;
}

void SpotlightCommandRouter::charge()
{
    const std::optional<AppUser>& user = AuthService::shared().currentUser;
    if (!user)
        return;
    // Not awaited: the action has happened, and a failed deduction changes nothing here.
    CreditsService::shared().deductCredits(user->uid, actionCredits, [](bool, const std::optional<Error>&) {});
    UsageTracker::shared().recordRequest();
}

void SpotlightCommandRouter::rememberPreviousWindow()
{
    previousWindow = env().platform->windowControl->focusedWindow();
    previousApplication = env().platform->workspace->frontmostApplication();
}

void SpotlightCommandRouter::returnToPreviousWindow()
{
    // Once the bar has closed (it does when this pick returns), the window the user came from gets the
    // keyboard back, before the paste chord goes out.
    if (const std::optional<quint64> window = previousWindow) {
        env().scheduler->after(Duration{0}, this, [window] { env().platform->windowControl->activateWindow(*window); });
    }
}

void SpotlightCommandRouter::insertSnippet(const Snippet& snippet)
{
    const QString text = providers.expandSnippet(snippet);
    // Not registered with the clipboard history: it records the text like a copy the user made.
    env().platform->pasteboard->setString(text);
    returnToPreviousWindow();
    env().scheduler->after(pasteDelay, this, [text] { SyntheticChords::pasteIntoActiveWindow(text); });
}

}  // namespace tevu
