#pragma once

#include "NotificationCenter.h"
#include "Paths.h"
#include "Preferences.h"
#include "Scheduler.h"
#include "ServicesConfig.h"

#include <memory>

namespace tevu {

struct Platform;  // the platform layer's implementations; defined by the platform library

// Everything a component takes from its surroundings. The app builds one from the real implementations;
// tests install a fake one.
class Environment {
public:
    Environment();
    ~Environment();
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    std::unique_ptr<Scheduler> scheduler;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<NotificationCenter> notificationCenter;
    std::unique_ptr<Paths> paths;
    ServicesConfig services;
    // Why the services file, or part of it, could not be used; empty when it could. The user is told.
    QString servicesError;
    std::shared_ptr<Platform> platform;

    static Environment& current();
    static bool isInstalled();
    // Makes env current (not owned; nullptr uninstalls). The shared instances made from the previous one
    // are destroyed first.
    static void install(Environment* env);
};

inline Environment& env()
{
    return Environment::current();
}

}  // namespace tevu
