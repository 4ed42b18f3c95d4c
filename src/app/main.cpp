#include "app/AppEnvironment.h"
#include "core/Log.h"
#include "core/UnixSignalWatcher.h"
#include "platform/linux/LinuxPlatform.h"
#include "web/WebEngineSetup.h"

#include <QApplication>

#include <csignal>

using namespace tevu;

int main(int argc, char* argv[])
{
    prepareWebEngine();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tevu"));
    QApplication::setOrganizationName(QStringLiteral("tevu"));
    QApplication::setApplicationVersion(QStringLiteral(TEVU_VERSION));  // what the update check compares
    QApplication::setQuitOnLastWindowClosed(false);

    auto environment = makeAppEnvironment(makeLinuxPlatform());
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
