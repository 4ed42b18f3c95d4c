#pragma once

#include "commandbar/providers/AppLaunchService.h"
#include "commandbar/providers/CalculatorService.h"
#include "commandbar/providers/ClipboardHistoryService.h"
#include "commandbar/providers/FileSearchService.h"
#include "commandbar/providers/ProcessKillService.h"
#include "commandbar/providers/QuickActionsService.h"
#include "commandbar/providers/QuickNotesService.h"
#include "commandbar/providers/SnippetManager.h"
#include "commandbar/providers/SystemCommand.h"
#include "commandbar/providers/WebSearchService.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <variant>

namespace tevu {

// One suggestion row of the command bar: the record a provider returned, or a piece of the typed text.
// Everything a row shows, and the key a pick of it is remembered under, is derived from that payload when
// asked; nothing else is stored.
class SpotlightResultItem {
public:
    struct WebSearch {
        WebSearchEngine engine;
        QString searchTerm;
    };
    struct WebSearchHint {
        WebSearchEngine engine;
    };
    struct AiQuery {
        QString query;
    };
    struct QrCode {
        QString url;  // any text to encode
    };
    struct UrlShorten {
        QString url;
    };
    struct OpenUrl {
        QString url;
    };

    // In this order: the order of kind().
    using Payload = std::variant<ClipboardItem, Snippet, FileSearchResult, SystemCommand, RunningApp, WebSearch,
                                 WebSearchHint, AiQuery, QuickAction, CalculatorResult, QuickNoteAction, QrCode,
                                 UrlShorten, AppSearchResult, OpenUrl>;
    enum class Kind {
        clipboardItem,
        snippet,
        fileResult,
        systemCommand,
        runningApp,
        webSearch,
        webSearchHint,
        aiQuery,
        quickAction,
        calculatorResult,
        quickNote,
        qrCode,
        urlShorten,
        appLaunch,
        openURL,
    };

    SpotlightResultItem() = default;
    SpotlightResultItem(Payload payload) : payload(std::move(payload)) {}

    Kind kind() const { return Kind(payload.index()); }

    QString id() const;
    QString title() const;
    // A clipboard row's subtitle says how long ago it was copied, relative to `now`.
    QString subtitle(const QDateTime& now) const;
    QString subtitle() const;
    // A symbol name, or for rows whose provider names its own icon, that icon.
    QString icon() const;
    // The kind in words; the suggestion list shows it upper-cased as the row's badge.
    QString categoryLabel() const;
    // What a pick of this row is counted under; none for rows that are never remembered or boosted.
    std::optional<QString> memoryKey() const;

    Payload payload;
};

}  // namespace tevu
