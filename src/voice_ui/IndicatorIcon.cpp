#include "IndicatorIcon.h"

namespace tevu {

IndicatorIcon IndicatorIcon::symbolNamed(const QString& name, const QString& description, double pointSize, QColor tint)
{
    IndicatorIcon icon;
    icon.symbol = name;
    icon.description = description;
    icon.pointSize = pointSize;
    icon.tint = tint;
    return icon;
}

QVariantMap IndicatorIcon::toVariant() const
{
    if (!image.isEmpty())
        return {{QStringLiteral("image"), image}};
    if (symbol.isEmpty())
        return {};
    return {{QStringLiteral("symbol"), symbol},
            {QStringLiteral("description"), description},
            {QStringLiteral("pointSize"), pointSize},
            {QStringLiteral("tint"), tint}};
}

std::optional<IndicatorIcon> frontmostApplicationIcon(int size)
{
    // The platform layer does not tell the application in front yet; the slot keeps its last picture.
    Q_UNUSED(size);
    return std::nullopt;
}

}  // namespace tevu
