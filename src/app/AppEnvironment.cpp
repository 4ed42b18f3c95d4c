#include "AppEnvironment.h"

#include "core/Log.h"
#include "core/PrivateFiles.h"
#include "core/RealScheduler.h"

namespace tevu {

std::unique_ptr<Environment> makeAppEnvironment(std::shared_ptr<Platform> platform)
{
    auto environment = std::make_unique<Environment>();
    environment->paths = std::make_unique<Paths>(Paths::fromEnvironment());
    environment->scheduler = std::make_unique<RealScheduler>();
    environment->notificationCenter = std::make_unique<NotificationCenter>();
    environment->preferences = Preferences::openFile(environment->paths->preferencesFile());
    // The data folder holds the user's words (clipboard history, learned terms, reminders): for the user
    // alone, also when an earlier version left it readable by others.
    privatefiles::makeFolder(environment->paths->dataDir());

    const auto services = ServicesConfig::load(environment->paths->configDir());
    if (!services.error.isEmpty())
        log(QStringLiteral("❌ ") + services.error + QStringLiteral("; the services it names are not contacted"));
    environment->servicesError = services.error;
    for (const QString& warning : services.warnings)
        log(QStringLiteral("⚠️ services configuration: ") + warning);
    environment->services = services.config;
    if (!environment->services.isBackendConfigured())
        log(QStringLiteral("⚠️ The tevu backend is not configured (backendBaseURL)"));

    environment->platform = std::move(platform);
    return environment;
}

}  // namespace tevu
