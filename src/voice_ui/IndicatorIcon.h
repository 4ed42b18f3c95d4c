#pragma once

#include <QColor>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <optional>

namespace tevu {

// The picture in the icon slot of the pill or left of the notch: the icon of the application being
// dictated into, or a mode symbol drawn in one colour.
struct IndicatorIcon {
    QUrl image;           // an application's icon
    QString symbol;       // else a system symbol by the product's name ("globe")
    QString description;  // what a screen reader says for the symbol
    double pointSize = 16;
    QColor tint = Qt::white;

    static IndicatorIcon symbolNamed(const QString& name, const QString& description, double pointSize,
                                     QColor tint = Qt::white);
    // The view's form: {image} or {symbol, description, pointSize, tint}; empty for no icon.
    QVariantMap toVariant() const;
    bool operator==(const IndicatorIcon&) const = default;
};

// The icon of the application in front, near size pixels; none when there is no such application or it
// has no icon.
std::optional<IndicatorIcon> frontmostApplicationIcon(int size);

}  // namespace tevu
