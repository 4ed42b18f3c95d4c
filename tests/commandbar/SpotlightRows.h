/*
 * Test helpers that turn spotlight result rows into short strings, so a test can compare a whole
 * list with one QStringList. It also supplies a running-process double that records its force-quit
 * into a shared log. label picks the payload alternative that matches the row's kind and adds a
 * prefix, and labels applies it to each row in order.
 */
#pragma once

#include "commandbar/SpotlightResultItem.h"
#include "platform/RunningApplications.h"

#include <QStringList>

namespace tevu::test {

// A running application whose force-quit is noted as "terminate" in a log.
class LoggedProcess final : public ApplicationProcess {
public:
    // Keeps a reference, not a copy, so the log must outlive the process; entries land in the same
    // list the scripted providers write to, which keeps their order comparable.
    explicit LoggedProcess(QStringList& log) : log(log) {}
    bool forceTerminate() override
    {
        log << QStringLiteral("terminate");
        // Always reports success, so callers go on as if the application quit.
        return true;
    }
    QStringList& log;
};

// A row in a few words: the provider's own title for scripted rows, the kind and payload for the others.
inline QString label(const SpotlightResultItem& item)
{
    switch (item.kind()) {
    case SpotlightResultItem::Kind::webSearch: {
        // std::get throws std::bad_variant_access if the payload holds another alternative, so
        // each case relies on kind() matching the payload.
        const auto& search = std::get<SpotlightResultItem::WebSearch>(item.payload);
        // E.g. keyword yt and term cats give web:yt:cats.
        return QStringLiteral("web:") + search.engine.keyword + u':' + search.searchTerm;
    }
    case SpotlightResultItem::Kind::webSearchHint:
        return QStringLiteral("hint:") + std::get<SpotlightResultItem::WebSearchHint>(item.payload).engine.keyword;
    case SpotlightResultItem::Kind::aiQuery:
        return QStringLiteral("ai:") + std::get<SpotlightResultItem::AiQuery>(item.payload).query;
    case SpotlightResultItem::Kind::openURL:
        return QStringLiteral("open:") + std::get<SpotlightResultItem::OpenUrl>(item.payload).url;
    case SpotlightResultItem::Kind::qrCode:
        return QStringLiteral("qr:") + std::get<SpotlightResultItem::QrCode>(item.payload).url;
    case SpotlightResultItem::Kind::urlShorten:
        return QStringLiteral("short:") + std::get<SpotlightResultItem::UrlShorten>(item.payload).url;
    case SpotlightResultItem::Kind::systemCommand:
        return QStringLiteral("cmd:") + std::get<SystemCommand>(item.payload).rawValue();
    case SpotlightResultItem::Kind::appLaunch:
        // Application and file rows carry no prefix, just the name.
        return std::get<AppSearchResult>(item.payload).name;
    case SpotlightResultItem::Kind::calculatorResult:
        return QStringLiteral("calc:") + std::get<CalculatorResult>(item.payload).copyValue;
    case SpotlightResultItem::Kind::fileResult:
        return std::get<FileSearchResult>(item.payload).name;
    default:
        // Every other kind falls back to the row's title.
        return item.title();
    }
}

inline QStringList labels(const QList<SpotlightResultItem>& rows)
{
    // An empty list gives an empty result; the order of rows is kept.
    QStringList result;
    for (const SpotlightResultItem& row : rows)
        result << label(row);
    return result;
}

}  // namespace tevu::test
