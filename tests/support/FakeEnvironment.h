#pragma once

#include "core/Environment.h"
#include "core/VirtualScheduler.h"
#include "platform/fake/FakePlatform.h"

#include <QTemporaryDir>

namespace tevu::test {

// The Environment of a unit test: virtual time, in-memory preferences, folders under a fresh temporary
// folder, and service hosts on a closed loopback port (a test points them at its own peers). Installed
// while it lives; shared instances are reset when it comes and goes.
class FakeEnvironment {
public:
    FakeEnvironment();
    ~FakeEnvironment();

    Environment& environment() { return env; }
    VirtualScheduler& clock() { return *scheduler; }
    Preferences& preferences() { return *env.preferences; }
    NotificationCenter& notifications() { return *env.notificationCenter; }
    ServicesConfig& services() { return env.services; }
    FakePlatform& platform() { return fakes; }
    QString root() const { return dir.path(); }

    // Every service host pointing at nowhere: a test that forgets to set one fails fast, offline.
    static ServicesConfig closedServices();

private:
    QTemporaryDir dir;
    FakePlatform fakes;
    Environment env;
    VirtualScheduler* scheduler = nullptr;
};

}  // namespace tevu::test
