/*
 * Follows whether the desktop prefers a dark appearance. The portal's color-scheme is read
 * asynchronously at construction and then followed through SettingChanged; while the portal states
 * no preference, the application palette's lightness decides and palette changes emit changed.
 * apply stores the portal's answer and emits changed only when the effective result flips.
 */
#include "PortalAppearance.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace tevu {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

// Read answers a variant inside a variant; SettingChanged one variant.
QVariant unwrapped(QVariant value)
{
    // Peels any depth of nesting, so both reply shapes reach the same plain value.
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

bool paletteIsDark()
{
    // Lightness runs from 0 to 255; a window colour of lightness 40 counts as dark, 200 as light.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

}  // namespace

PortalAppearance::PortalAppearance()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus the constructor stops here: no portal and no event filter, so
    // prefersDark follows the palette but changed is never emitted.
    if (!bus.isConnected())
        return;
    bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(settingChanged(QString, QString, QDBusVariant)));
    // Asked without waiting: a desktop without a portal must not hold tevu's start up.
    QDBusMessage read = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    read << appearanceGroup << colorSchemeKey;
    // A two-second timeout; an error or timeout leaves the portal preference unset.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QVariant> reply = *call;
        if (!reply.isError())
            apply(darkFromColorScheme(unwrapped(reply.value())));
    });
    // Without the portal's word, a new application palette may be a new scheme.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

bool PortalAppearance::eventFilter(QObject* watched, QEvent* event)
{
    // Only while the portal states no preference, since only then does the palette decide.
    if (event->type() == QEvent::ApplicationPaletteChange && watched == QCoreApplication::instance()
        && !portalPreference)
        Q_EMIT changed();
    return DesktopAppearance::eventFilter(watched, event);
}

bool PortalAppearance::prefersDark() const
{
    return portalPreference ? *portalPreference : paletteIsDark();
}

std::optional<bool> PortalAppearance::darkFromColorScheme(const QVariant& value)
{
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    if (!ok)
        return std::nullopt;
    if (scheme == 1)
        return true;
    if (scheme == 2)
        return false;
    // Any other number, such as 0, gives no preference.
    return std::nullopt;
}

void PortalAppearance::settingChanged(const QString& group, const QString& key, const QDBusVariant& value)
{
    if (group == appearanceGroup && key == colorSchemeKey)
        apply(darkFromColorScheme(unwrapped(value.variant())));
}

void PortalAppearance::apply(std::optional<bool> preference)
{
    // The effective answer is compared, so a portal value equal to what the palette already said
    // emits nothing.
    const bool before = prefersDark();
    portalPreference = preference;
    if (prefersDark() != before)
        Q_EMIT changed();
}

}  // namespace tevu
