#include "SpotlightBarViewModel.h"

#include "app/QmlViews.h"
#include "commandbar/SuggestionIconView.h"
#include "commandbar/providers/FaviconCache.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QVariantMap>

namespace tevu {

namespace {

// tevu's own icon with the bar's rounded corners (radius 6 of 26), drawn here: the software renderer of the
// tests and of desktops without OpenGL draws no masks.
QUrl roundedAppIcon()
{
    const QIcon icon = QGuiApplication::windowIcon();
    if (icon.isNull())
        return {};
    const int edge = 52;
    QImage image(edge, edge, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(image.rect()), edge * 6.0 / 26, edge * 6.0 / 26);
    painter.setClipPath(shape);
    painter.drawPixmap(image.rect(), icon.pixmap(edge, edge));
    painter.end();
    return imageSource(image);
}

}  // namespace

SpotlightBarViewModel::SpotlightBarViewModel(QObject* parent) : QObject(parent), appIconSource(roundedAppIcon())
{
    // A site icon that arrives while rows of its engine are shown replaces their symbol.
    connect(&FaviconCache::shared(), &FaviconCache::changed, this, [this] {
        if (items.isEmpty())
            return;
        rowCache = buildRows();
        Q_EMIT suggestionsChanged();
    });
}

SpotlightBarViewModel::~SpotlightBarViewModel() = default;

void SpotlightBarViewModel::setSearchText(const QString& value)
{
    if (value == text)
        return;
    const bool could = canSubmit();
    text = value;
    Q_EMIT searchTextChanged();
    if (could != canSubmit())
        Q_EMIT canSubmitChanged();
    if (onTextChange)
        onTextChange(text);
}

void SpotlightBarViewModel::setSuggestions(QList<SpotlightResultItem> value)
{
    if (value.isEmpty() && items.isEmpty())
        return;
    items = std::move(value);
    rowCache = buildRows();
    Q_EMIT suggestionsChanged();
}

void SpotlightBarViewModel::setSelectedIndex(int index)
{
    if (index == selected)
        return;
    selected = index;
    Q_EMIT selectedIndexChanged();
}

void SpotlightBarViewModel::setSearchChip(std::optional<SearchChip> value)
{
    if (!value && !chip)
        return;
    const bool could = canSubmit();
    chip = std::move(value);
    chipIconSource = chip && !chip->icon.isNull() ? imageSource(chip->icon) : QUrl();
    Q_EMIT searchChipChanged();
    if (could != canSubmit())
        Q_EMIT canSubmitChanged();
}

QVariantMap SpotlightBarViewModel::colors() const
{
    const SpotlightPalette p = palette();
    return {{QStringLiteral("card"), p.card},           {QStringLiteral("line"), p.line},
            {QStringLiteral("ink"), p.ink},             {QStringLiteral("muted"), p.muted},
            {QStringLiteral("chipBg"), p.chipBg},       {QStringLiteral("selectedBg"), p.selectedBg},
            {QStringLiteral("badgeBg"), p.badgeBg},     {QStringLiteral("hintBg"), p.hintBg}};
}

void SpotlightBarViewModel::setColorScheme(ColorScheme value)
{
    if (value == scheme)
        return;
    scheme = value;
    Q_EMIT paletteChanged();
}

QVariantList SpotlightBarViewModel::buildRows() const
{
    QVariantList list;
    const qsizetype count = std::min<qsizetype>(items.size(), drawnRows);
    list.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const SpotlightResultItem& item = items[i];
        QUrl image = SuggestionIconView::nativeIcon(item);
        if (image.isEmpty()) {
            if (const auto* search = std::get_if<SpotlightResultItem::WebSearch>(&item.payload)) {
                const QImage icon = FaviconCache::shared().image(search->engine);
                image = icon.isNull() ? QUrl() : imageSource(icon);
            } else if (const auto* hint = std::get_if<SpotlightResultItem::WebSearchHint>(&item.payload)) {
                const QImage icon = FaviconCache::shared().image(hint->engine);
                image = icon.isNull() ? QUrl() : imageSource(icon);
            }
        }
        list.append(QVariantMap{{QStringLiteral("id"), item.id()},
                                {QStringLiteral("title"), item.title()},
                                {QStringLiteral("subtitle"), item.subtitle()},
                                {QStringLiteral("symbol"), item.icon()},
                                {QStringLiteral("badge"), item.categoryLabel().toUpper()},
                                {QStringLiteral("image"), image}});
    }
    return list;
}

void SpotlightBarViewModel::submit()
{
    if (onSubmit)
        onSubmit();
}

void SpotlightBarViewModel::arrowKey(int step)
{
    if (onArrowKey)
        onArrowKey(step);
}

void SpotlightBarViewModel::selectSuggestion(int index)
{
    if (onSelectSuggestion)
        onSelectSuggestion(index);
}

void SpotlightBarViewModel::clearChip()
{
    if (onClearChip)
        onClearChip();
}

}  // namespace tevu
