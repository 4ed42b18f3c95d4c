#pragma once

#include "commandbar/SpotlightResultItem.h"

#include <QMimeType>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace tevu {

// Where a suggestion row's picture comes from when it has one of its own (an application's icon, a file's
// type icon, the desktop's application for a command), as an image source the list view draws at 20 × 20.
// Rows without one show their symbol. Icons are looked up from the desktop's icon theme when asked.
class SuggestionIconView {
public:
    // The row's own picture; empty when the row shows its symbol.
    static QUrl nativeIcon(const SpotlightResultItem& item);
    // The first of the theme icons (an application's, by freedesktop name) the desktop has; empty when it
    // has none of them.
    static QUrl appIcon(const QStringList& themeNames);
    // The icon of a file's type; an application's desktop entry shows that application's icon.
    static QUrl fileIcon(const QString& path);
    // The icon names for a file type, the first one the theme has wins: the type's own, its generic one
    // (shared-mime-info's, else "<media>-x-generic"), those of the types it belongs to, and the last
    // generic fallbacks.
    static QStringList mimeIconNames(const QMimeType& type);

    // The image provider's name ("image://<name>/...") and its registration with the views' engine.
    static inline const QString providerName = QStringLiteral("tevu-suggestion-icon");
    static void registerProvider();
    static constexpr int pixelSize = 40;  // drawn at 20 points, sharp at double scale
};

}  // namespace tevu
