/*
 * Builds a test Environment from a virtual scheduler, in-memory preferences, paths under a
 * temporary folder and the fake platform, then installs it globally while the object lives.
 */
#include "FakeEnvironment.h"

#include "platform/fake/FakePlatform.h"

namespace tevu::test {

FakeEnvironment::FakeEnvironment()
{
    auto virtualScheduler = std::make_unique<VirtualScheduler>();
    // The raw pointer is taken before ownership moves into env, so clock() can still reach the
    // scheduler.
    scheduler = virtualScheduler.get();
    env.scheduler = std::move(virtualScheduler);
    env.paths = std::make_unique<Paths>(Paths::under(dir.path()));
    env.preferences = Preferences::inMemory(env.paths->configDir());
    env.notificationCenter = std::make_unique<NotificationCenter>();
    env.services = closedServices();
    env.platform = fakes.platform;
    Environment::install(&env);
}

FakeEnvironment::~FakeEnvironment()
{
    // This runs before the members are destroyed, so the environment is uninstalled while it still
    // exists.
    Environment::install(nullptr);
}

ServicesConfig FakeEnvironment::closedServices()
{
    // Port 9 (discard) is closed on loopback here: requests fail at once instead of leaving the machine.
    const QString closed = QStringLiteral("http://127.0.0.1:9");
    ServicesConfig c;
    for (int i = 0; i < ServicesConfig::memberCount; ++i)
        c.*(ServicesConfig::members[i].field) = closed;
    c.deeplAuthKey = QStringLiteral("test-deepl-key");
    c.firebaseApiKey = QStringLiteral("test-api-key");
    c.firebaseProjectId = QStringLiteral("demo-tevu");
    c.googleClientId = QStringLiteral("test-client-id");
    c.googleClientSecret.clear();
    return c;
}

}  // namespace tevu::test
