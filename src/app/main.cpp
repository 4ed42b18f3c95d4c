#include "core/Environment.h"
#include "core/Log.h"
#include "core/NotificationCenter.h"
#include "core/RealScheduler.h"
#include "core/UnixSignalWatcher.h"
#include "platform/Platform.h"
#include "web/WebEngineSetup.h"

#include <QApplication>

#include <csignal>

using namespace tevu;

namespace {

std::unique_ptr<Environment> makeEnvironment()
{
    auto environment = std::make_unique<Environment>();
    environment->paths = std::make_unique<Paths>(Paths::fromEnvironment());
    environment->scheduler = std::make_unique<RealScheduler>();
    environment->notificationCenter = std::make_unique<NotificationCenter>();
    environment->preferences = Preferences::openFile(environment->paths->preferencesFile());

    const auto services = ServicesConfig::load(environment->paths->configDir());
    if (!services.error.isEmpty())
        log(QStringLiteral("❌ ") + services.error + QStringLiteral("; using the built-in service hosts"));
    for (const QString& warning : services.warnings)
        log(QStringLiteral("⚠️ services configuration: ") + warning);
    environment->services = services.config;
    if (!environment->services.isBackendConfigured())
        log(QStringLiteral("⚠️ The tevu backend is not configured (backendBaseURL)"));

    environment->platform = std::make_shared<Platform>();
    return environment;
}

}  // namespace

int main(int argc, char* argv[])
{
    prepareWebEngine();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tevu"));
    QApplication::setOrganizationName(QStringLiteral("tevu"));
    QApplication::setQuitOnLastWindowClosed(false);

    auto environment = makeEnvironment();
    Environment::install(environment.get());

    UnixSignalWatcher signalWatcher({SIGTERM, SIGINT, SIGHUP});
    QObject::connect(&signalWatcher, &UnixSignalWatcher::received, &app, [](int number) {
        log(QStringLiteral("tevu is quitting (signal %1)").arg(number));
        QCoreApplication::quit();
    });

    log(QStringLiteral("✅ tevu is running"));
    const int status = QApplication::exec();

    Environment::install(nullptr);
    return status;
}
