/*
 * Answers each query with what the test stored in its public fields; every one of the four queries
 * adds one to reads, and storage also keeps the path it was asked about in storagePath.
 */
#pragma once

#include "platform/SystemInfo.h"

namespace tevu {

// The machine's facts as a test sets them; counts the reads.
class FakeSystemInfo final : public SystemInfo {
    Q_OBJECT

public:
    BatteryStatus batteryStatus() override
    {
        ++reads;
        return battery;
    }
    QString localIPAddress() override
    {
        ++reads;
        return address;
    }
    std::optional<StorageSpace> storage(const QString& path) override
    {
        ++reads;
        storagePath = path;
        return space;
    }
    QString wifiNetwork() override
    {
        ++reads;
        return network;
    }

    BatteryStatus battery;
    QString address;
    std::optional<StorageSpace> space;
    QString network;
    QString storagePath;
    int reads = 0;
};

}  // namespace tevu
