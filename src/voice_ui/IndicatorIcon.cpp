/*
 * Builds the icon values for the dictation indicator and turns them into the maps the views read.
 * frontmostApplicationIcon fetches the front application's picture from the workspace and
 * remembers the last icon it made.
 */
#include "IndicatorIcon.h"

#include "VoiceUiImages.h"
#include "core/Environment.h"
#include "platform/Platform.h"
#include "platform/Workspace.h"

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
    // An application image wins over a symbol; with neither, the map is empty.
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
    Workspace& workspace = *env().platform->workspace;
    const auto application = workspace.frontmostApplication();
    if (!application)
        return std::nullopt;
    // The same application keeps its picture: the views need not load it again.
    static RunningApplication lastApplication;
    static IndicatorIcon lastIcon;
    // The remembered icon is returned for the same application, whatever size is asked for, but
    // only once an image has been made.
    if (*application == lastApplication && !lastIcon.image.isEmpty())
        return lastIcon;
    const QImage image = workspace.icon(*application, size);
    // A failed load leaves the remembered application and icon as they were.
    if (image.isNull())
        return std::nullopt;
    lastApplication = *application;
    lastIcon = IndicatorIcon{};
    lastIcon.image = voiceui::imageSource(image);
    return lastIcon;
}

}  // namespace tevu
