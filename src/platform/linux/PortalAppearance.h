#pragma once

#include "platform/DesktopAppearance.h"

#include <QDBusVariant>
#include <QVariant>

#include <optional>

namespace tevu {

// The desktop portal's "org.freedesktop.appearance" "color-scheme" (1 dark, 2 light, 0 no preference),
// read once and then followed through its SettingChanged signal. Without a portal, or with no preference,
// the application palette's lightness decides, as it does for Qt's own widgets.
class PortalAppearance final : public DesktopAppearance {
    Q_OBJECT

public:
    PortalAppearance();

    bool prefersDark() const override;

    // The preference a portal value states: dark, light, or none for "no preference" and anything else.
    static std::optional<bool> darkFromColorScheme(const QVariant& value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private Q_SLOTS:
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void apply(std::optional<bool> preference);

    std::optional<bool> portalPreference;
};

}  // namespace tevu
