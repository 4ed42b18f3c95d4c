/*
 * Derives everything a command-bar row shows from its payload variant. Most accessors visit the
 * variant with one lambda per alternative and build a string on each call, while the badge label
 * switches on kind. Nothing is cached, so a changed payload shows at once. Ids and memory keys
 * carry a different prefix for each kind, which keeps values of different kinds apart.
 */
#include "commandbar/SpotlightResultItem.h"

#include "commandbar/providers/ProviderText.h"
#include "core/Environment.h"
#include "core/Scheduler.h"

namespace tevu {

namespace {

using Item = SpotlightResultItem;

// Merges lambdas into one callable, so that std::visit runs the overload matching the alternative
// the variant holds.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

// Hyphenated and upper-cased, without braces.
QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QString first(const QString& text, int count)
{
    return providerText::firstGraphemes(text, count);
}

}  // namespace

// Kinds with a uuid use it. Running apps use their number and commands their raw value. The other
// kinds append payload text, so two rows whose text is equal, such as two AI rows for one query,
// share an id.
QString SpotlightResultItem::id() const
{
    return std::visit(
        Overloaded{
            [](const ClipboardItem& item) { return QStringLiteral("clip-") + uuidText(item.id); },
            [](const Snippet& snippet) { return QStringLiteral("snip-") + uuidText(snippet.id); },
            [](const FileSearchResult& file) { return QStringLiteral("file-") + uuidText(file.id); },
            [](const SystemCommand& command) { return QStringLiteral("cmd-") + command.rawValue(); },
            [](const RunningApp& app) { return QStringLiteral("app-") + QString::number(app.id); },
            [](const WebSearch& search) { return QStringLiteral("web-") + uuidText(search.engine.id); },
            [](const WebSearchHint& hint) { return QStringLiteral("webhint-") + uuidText(hint.engine.id); },
            [](const AiQuery& ai) { return QStringLiteral("ai-") + ai.query; },
            [](const QuickAction& action) { return QStringLiteral("qa-") + action.id; },
            [](const CalculatorResult& result) { return QStringLiteral("calc-") + result.id; },
            [](const QuickNoteAction& action) { return QStringLiteral("qn-") + action.id; },
            [](const QrCode& qr) { return QStringLiteral("qr-") + qr.url; },
            [](const UrlShorten& shorten) { return QStringLiteral("short-") + shorten.url; },
            [](const AppSearchResult& app) { return QStringLiteral("launch-") + uuidText(app.id); },
            [](const OpenUrl& open) { return QStringLiteral("open-") + open.url; },
        },
        payload);
}

// Keys use stable text, such as a snippet's keyword, a process name or an app's path, rather than
// a uuid: two records with the same keyword or path count as one. Clipboard, file, AI, calculator,
// note, QR, shorten and open-URL rows fall to the generic lambda and get no key.
std::optional<QString> SpotlightResultItem::memoryKey() const
{
    return std::visit(
        Overloaded{
            [](const Snippet& snippet) -> std::optional<QString> { return QStringLiteral("snip:") + snippet.keyword; },
            [](const SystemCommand& command) -> std::optional<QString> { return QStringLiteral("cmd:") + command.rawValue(); },
            [](const RunningApp& app) -> std::optional<QString> { return QStringLiteral("proc:") + app.name; },
            // A search and a hint of one engine share their key: picking either boosts both.
            [](const WebSearch& search) -> std::optional<QString> { return QStringLiteral("web:") + search.engine.keyword; },
            [](const WebSearchHint& hint) -> std::optional<QString> { return QStringLiteral("web:") + hint.engine.keyword; },
            [](const QuickAction& action) -> std::optional<QString> { return QStringLiteral("qa:") + action.id; },
            [](const AppSearchResult& app) -> std::optional<QString> { return QStringLiteral("app:") + app.path; },
            [](const auto&) -> std::optional<QString> { return std::nullopt; },
        },
        payload);
}

// Most kinds show a payload field as it is. The web, AI, QR, shorten, app and URL rows wrap theirs
// in fixed wording, and the text shown from a URL is cut to 40 or 50 characters.
QString SpotlightResultItem::title() const
{
    return std::visit(
        Overloaded{
            [](const ClipboardItem& item) {
                // Cut first, then flatten: the title never grows past 60 characters.
                return first(item.content, 60).replace(u'\n', u' ');
            },
            [](const Snippet& snippet) { return snippet.name; },
            [](const FileSearchResult& file) { return file.name; },
            [](const SystemCommand& command) { return command.title(); },
            [](const RunningApp& app) { return app.name; },
            [](const WebSearch& search) {
                // With engine name "X", an empty term gives "Open X"; the term "cats" gives:
                // Search X for "cats".
                if (search.searchTerm.isEmpty())
                    return QStringLiteral("Open ") + search.engine.name;
                return QStringLiteral("Search ") + search.engine.name + QStringLiteral(" for \"") + search.searchTerm
                       + u'"';
            },
            [](const WebSearchHint& hint) {
                // Names the keyword the user must type before a search term.
                return hint.engine.name + QStringLiteral(" — type search term after \"") + hint.engine.keyword + u'"';
            },
            [](const AiQuery& ai) { return QStringLiteral("Ask AI: ") + ai.query; },
            [](const QuickAction& action) { return action.title; },
            [](const CalculatorResult& result) { return result.displayValue; },
            [](const QuickNoteAction& action) { return action.title; },
            [](const QrCode& qr) { return QStringLiteral("Generate QR: ") + first(qr.url, 40); },
            [](const UrlShorten& shorten) { return QStringLiteral("Shorten: ") + first(shorten.url, 40); },
            [](const AppSearchResult& app) { return QStringLiteral("Open ") + app.name; },
            [](const OpenUrl& open) { return QStringLiteral("Open ") + first(open.url, 50); },
        },
        payload);
}

// Takes the time from the environment's scheduler; only clipboard rows read it.
QString SpotlightResultItem::subtitle() const
{
    return subtitle(env().scheduler->wallClock());
}

QString SpotlightResultItem::subtitle(const QDateTime& now) const
{
    return std::visit(
        Overloaded{
            [&now](const ClipboardItem& item) {
                // The relative time, preceded by the source application and a bullet when the item
                // records one.
                const QString ago = providerText::relativeTime(item.timestamp, now);
                return item.sourceApp ? *item.sourceApp + QStringLiteral(" • ") + ago : ago;
            },
            [](const Snippet& snippet) {
                // The keyword, an arrow, then at most the first 40 characters of the expansion.
                return snippet.keyword + QStringLiteral(" → ") + first(snippet.expansion, 40);
            },
            [](const FileSearchResult& file) { return file.path; },
            [](const SystemCommand&) { return QStringLiteral("System"); },
            [](const RunningApp& app) {
                // The window's title says which of two running copies of a program goes.
                if (app.windowTitle.isEmpty() || app.windowTitle == app.name)
                    return QStringLiteral("Force Quit");
                // A window title equal to the program's name adds nothing, so it is left off along
                // with an empty one.
                return QStringLiteral("Force Quit · ") + app.windowTitle;
            },
            [](const WebSearch& search) {
                // A copy is taken because replace edits in place. Every %s in the template becomes
                // "..." when a term is typed and disappears when none is, so the subtitle shows
                // the engine's address without the term itself.
                QString address = search.engine.urlTemplate;
                return address.replace(QStringLiteral("%s"), search.searchTerm.isEmpty() ? QString() : QStringLiteral("..."));
            },
            [](const WebSearchHint&) { return QStringLiteral("Web Search"); },
            [](const AiQuery&) { return QStringLiteral("AI Search"); },
            [](const QuickAction& action) { return action.subtitle; },
            [](const CalculatorResult&) { return QStringLiteral("Copy to clipboard"); },
            [](const QuickNoteAction& action) { return action.subtitle; },
            [](const QrCode&) { return QStringLiteral("Generate QR code & copy to clipboard"); },
            [](const UrlShorten&) { return QStringLiteral("Shorten URL & copy to clipboard"); },
            [](const AppSearchResult& app) { return app.path; },
            [](const OpenUrl&) { return QStringLiteral("Open in default browser"); },
        },
        payload);
}

// Fixed symbol names for most kinds; commands, engines, quick actions, calculator results and
// notes supply their own.
QString SpotlightResultItem::icon() const
{
    return std::visit(
        Overloaded{
            [](const ClipboardItem&) { return QStringLiteral("doc.on.clipboard"); },
            [](const Snippet&) { return QStringLiteral("doc.text"); },
            [](const FileSearchResult&) { return QStringLiteral("doc"); },
            [](const SystemCommand& command) { return command.icon(); },
            [](const RunningApp&) { return QStringLiteral("xmark.app"); },
            [](const WebSearch& search) { return search.engine.icon; },
            [](const WebSearchHint& hint) { return hint.engine.icon; },
            [](const AiQuery&) { return QStringLiteral("sparkles"); },
            [](const QuickAction& action) { return action.icon; },
            [](const CalculatorResult& result) { return result.icon; },
            [](const QuickNoteAction& action) { return action.icon; },
            [](const QrCode&) { return QStringLiteral("qrcode"); },
            [](const UrlShorten&) { return QStringLiteral("link"); },
            [](const AppSearchResult&) { return QStringLiteral("app.fill"); },
            [](const OpenUrl&) { return QStringLiteral("safari"); },
        },
        payload);
}

// Switching on kind lets several kinds share one label, as both web kinds share "Web".
QString SpotlightResultItem::categoryLabel() const
{
    switch (kind()) {
    case Kind::clipboardItem:
        return QStringLiteral("Clipboard");
    case Kind::snippet:
        return QStringLiteral("Snippet");
    case Kind::fileResult:
        return QStringLiteral("File");
    case Kind::systemCommand:
        return QStringLiteral("System");
    case Kind::runningApp:
        return QStringLiteral("Process");
    case Kind::webSearch:
    case Kind::webSearchHint:
        return QStringLiteral("Web");
    case Kind::aiQuery:
        return QStringLiteral("AI");
    case Kind::calculatorResult:
        return QStringLiteral("Calculator");
    case Kind::quickNote:
        return QStringLiteral("Notes");
    case Kind::appLaunch:
        return QStringLiteral("App");
    // These four fall through to the shared "Quick Action" label. The switch has no default, so
    // any kind not listed here also ends there.
    case Kind::quickAction:
    case Kind::qrCode:
    case Kind::urlShorten:
    case Kind::openURL:
        break;
    }
    return QStringLiteral("Quick Action");
}

}  // namespace tevu
