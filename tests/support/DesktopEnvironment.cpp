/*
 * Builds and installs an Environment for integration tests, with the real scheduler and the Linux
 * platform layer, and uninstalls it on destruction. It also lets a unit test's environment borrow
 * the desktop's platform services, and switches session accessibility over D-Bus.
 */
#include "DesktopEnvironment.h"

#include "core/RealScheduler.h"
#include "platform/linux/LinuxPlatform.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace tevu::test {

DesktopEnvironment::DesktopEnvironment()
{
    env.scheduler = std::make_unique<RealScheduler>();
    env.paths = std::make_unique<Paths>(Paths::under(dir.path()));
    // The preferences take the config folder of the paths set just before.
    env.preferences = Preferences::inMemory(env.paths->configDir());
    env.notificationCenter = std::make_unique<NotificationCenter>();
    env.platform = makeLinuxPlatform();
    Environment::install(&env);
}

DesktopEnvironment::~DesktopEnvironment()
{
    Environment::install(nullptr);
}

void useDesktopPlatform(Environment& environment)
{
    // Copies only these seven services into the existing platform. Its other members, the
    // scheduler and the peers stay those of the test.
    const std::shared_ptr<Platform> desktop = makeLinuxPlatform();
    Platform& platform = *environment.platform;
    platform.pasteboard = desktop->pasteboard;
    platform.selectionPasteboard = desktop->selectionPasteboard;
    platform.screens = desktop->screens;
    platform.workspace = desktop->workspace;
    platform.inputMonitor = desktop->inputMonitor;
    platform.keySynth = desktop->keySynth;
    platform.accessibility = desktop->accessibility;
}

bool setDesktopAccessibility(bool enabled)
{
    QDBusMessage set = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Set"));
    // Properties.Set takes its value as a D-Bus variant, so the bool is wrapped in QDBusVariant.
    set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
        << QVariant::fromValue(QDBusVariant(enabled));
    // True only for a normal reply. An error reply, or no accessibility bus, gives false.
    return QDBusConnection::sessionBus().call(set).type() == QDBusMessage::ReplyMessage;
}

}  // namespace tevu::test
