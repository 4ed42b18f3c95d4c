#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace tevu {

struct BatteryStatus {
    // Percent; -1 when no battery reports a level.
    int level = -1;
    // On external power.
    bool charging = false;

    bool operator==(const BatteryStatus& other) const = default;
};

struct StorageSpace {
    quint64 total = 0;
    // What the user may still write.
    quint64 free = 0;

    bool operator==(const StorageSpace& other) const = default;
};

// Facts about the machine, read afresh at every call. Each answer comes within a fraction of a second:
// a service that does not answer counts as absent.
class SystemInfo : public QObject {
    Q_OBJECT

public:
    virtual BatteryStatus batteryStatus() = 0;
    // The IPv4 address (numeric) of the interface that carries the default route; empty when there is none.
    virtual QString localIPAddress() = 0;
    // The file system that holds `path`; empty when it cannot be read.
    virtual std::optional<StorageSpace> storage(const QString& path) = 0;
    // The name of the Wi-Fi network the machine is connected to; empty when none.
    virtual QString wifiNetwork() = 0;
};

}  // namespace tevu
