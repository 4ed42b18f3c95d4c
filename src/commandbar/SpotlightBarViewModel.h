#pragma once

#include "commandbar/SpotlightPalette.h"
#include "commandbar/SpotlightResultItem.h"
#include "commandbar/providers/WebSearchService.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace tevu {

// The web-search engine chip in front of the bar's text: made when the user typed an engine's keyword and a
// space. Two chips are the same chip when their keywords are equal.
struct SearchChip {
    QString keyword;
    QString name;
    QImage icon;  // the engine's site icon when it was already loaded when the chip was made; null otherwise
    WebSearchEngine engine;

    bool operator==(const SearchChip& other) const { return keyword == other.keyword; }
};

// What the command bar shares with its views: the text, the rows, the highlighted row and the chip, and the
// callbacks through which the views say what the user did. The views only read it, write the text and fire
// the callbacks; the bar window decides everything. Main thread.
class SpotlightBarViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY suggestionsChanged)
    Q_PROPERTY(bool hasSuggestions READ hasSuggestions NOTIFY suggestionsChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY selectedIndexChanged)
    Q_PROPERTY(bool hasChip READ hasChip NOTIFY searchChipChanged)
    Q_PROPERTY(QString chipName READ chipName NOTIFY searchChipChanged)
    Q_PROPERTY(QString chipSymbol READ chipSymbol NOTIFY searchChipChanged)
    Q_PROPERTY(QUrl chipImage READ chipImage NOTIFY searchChipChanged)
    Q_PROPERTY(QString placeholderText READ placeholderText NOTIFY searchChipChanged)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY canSubmitChanged)
    Q_PROPERTY(qreal barTopRadius READ barTopRadius NOTIFY suggestionsChanged)
    Q_PROPERTY(qreal barBottomRadius READ barBottomRadius NOTIFY suggestionsChanged)
    Q_PROPERTY(QVariantMap colors READ colors NOTIFY paletteChanged)
    Q_PROPERTY(bool isDark READ isDark NOTIFY paletteChanged)
    Q_PROPERTY(QUrl appIcon READ appIcon CONSTANT)

public:
    explicit SpotlightBarViewModel(QObject* parent = nullptr);
    ~SpotlightBarViewModel() override;

    QString searchText() const { return text; }
    // Every change, typed or set by the bar, reaches onTextChange.
    void setSearchText(const QString& value);
    const QList<SpotlightResultItem>& suggestions() const { return items; }
    void setSuggestions(QList<SpotlightResultItem> value);
    int selectedIndex() const { return selected; }
    void setSelectedIndex(int index);
    const std::optional<SearchChip>& searchChip() const { return chip; }
    void setSearchChip(std::optional<SearchChip> value);

    // The callbacks the bar window installs; one that is unset makes its user action do nothing.
    std::function<void()> onSubmit;
    std::function<void(const QString&)> onTextChange;
    std::function<void(int)> onArrowKey;
    std::function<void(int)> onSelectSuggestion;
    std::function<void()> onClearChip;

    // What the views draw: the first eight rows (title, subtitle, symbol, badge, image), the chip, the
    // placeholder, whether Return or the send button has something to submit, the bar's corner radii.
    QVariantList rows() const { return rowCache; }
    bool hasSuggestions() const { return !items.isEmpty(); }
    bool hasChip() const { return chip.has_value(); }
    QString chipName() const { return chip ? chip->name : QString(); }
    QString chipSymbol() const { return chip ? chip->engine.icon : QString(); }
    QUrl chipImage() const { return chipIconSource; }
    QString placeholderText() const { return chip ? chipPlaceholder : emptyPlaceholder; }
    bool canSubmit() const { return !text.isEmpty() || chip.has_value(); }
    qreal barTopRadius() const { return items.isEmpty() ? 27 : 24; }
    qreal barBottomRadius() const { return items.isEmpty() ? 27 : 0; }
    SpotlightPalette palette() const { return SpotlightPalette::forColorScheme(scheme); }
    // The palette for the views, by field name.
    QVariantMap colors() const;
    bool isDark() const { return scheme == ColorScheme::dark; }
    void setColorScheme(ColorScheme value);
    ColorScheme colorScheme() const { return scheme; }
    // tevu's own icon for the bar's leading place; empty when it has none (then the views draw "sparkles").
    QUrl appIcon() const { return appIconSource; }

    // The views' calls into the callbacks.
    Q_INVOKABLE void submit();
    Q_INVOKABLE void arrowKey(int step);
    Q_INVOKABLE void selectSuggestion(int index);
    Q_INVOKABLE void clearChip();

    static constexpr int drawnRows = 8;
    static inline const QString emptyPlaceholder = QStringLiteral("What can I help you with today?");
    static inline const QString chipPlaceholder = QStringLiteral("Type your search\u2026");

Q_SIGNALS:
    void searchTextChanged();
    void suggestionsChanged();
    void selectedIndexChanged();
    void searchChipChanged();
    void canSubmitChanged();
    void paletteChanged();

private:
    QVariantList buildRows() const;

    QString text;
    QVariantList rowCache;
    QUrl appIconSource;
    QList<SpotlightResultItem> items;
    int selected = -1;
    std::optional<SearchChip> chip;
    QUrl chipIconSource;
    ColorScheme scheme = ColorScheme::light;
};

}  // namespace tevu
