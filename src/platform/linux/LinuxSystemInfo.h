#pragma once

#include "platform/SystemInfo.h"

namespace tevu {

// The machine's facts on Linux: the battery from UPower over D-Bus (else /sys/class/power_supply), the
// address of the default route's interface (getifaddrs), the file system's space (statvfs) and the Wi-Fi
// network from NetworkManager over D-Bus.
class LinuxSystemInfo final : public SystemInfo {
    Q_OBJECT

public:
    BatteryStatus batteryStatus() override;
    QString localIPAddress() override;
    std::optional<StorageSpace> storage(const QString& path) override;
    QString wifiNetwork() override;

    // The battery as the kernel's power-supply folders under `root` describe it.
    static BatteryStatus batteryFromPowerSupplies(const QString& root);
    // The interface of the default route with the lowest metric in /proc/net/route's text; empty for none.
    static QString defaultRouteInterface(const QString& routeTable);
};

}  // namespace tevu
