#include "app/AppDelegate.h"
#include "app/AppEnvironment.h"
#include "app/QmlViews.h"
#include "app/SingleInstance.h"
#include "core/LibraryOutput.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "core/UnixSignalWatcher.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/PosixChildProcess.h"
#include "web/WebEngineSetup.h"

#include <QApplication>
#include <QTimer>

#include <csignal>

using namespace tevu;

namespace {
// From the moment the main thread takes a signal to the end of the process, within two seconds: the quit
// itself takes a fraction of it (a model the on-device recognizer is still loading is not waited for), a
// running download's programs at most AppDelegate::quitWaitForDownload more. A main thread that has not
// taken the signal within the same time is stuck.
constexpr Duration quitDeadline{1800};
}  // namespace

int main(int argc, char* argv[])
{
    libraryOutput::filterQtMessages();
    chooseSceneGraphRenderer();
    prepareWebEngine();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tevu"));
    QApplication::setOrganizationName(QStringLiteral("tevu"));
    QApplication::setApplicationVersion(QStringLiteral(TEVU_VERSION));  // what the update check compares
    QApplication::setQuitOnLastWindowClosed(false);

    // A second start shows the running tevu instead of starting another one; it asks before building the
    // platform (X connections, the sound server, the accessibility bus) that it would only throw away.
    SingleInstance instance(SingleInstance::socketPathFor(Paths::fromEnvironment().preferencesFile()));
    if (instance.handOverToRunningInstance()) {
        log(QStringLiteral("tevu is already running: it was asked to show itself"));
        return 0;
    }

    auto environment = makeAppEnvironment(makeLinuxPlatform());
    Environment::install(environment.get());

    // A signal quits tevu as its menu does. When the main thread has not taken it, or has not ended the
    // process, within the deadline (it is stuck), the programs tevu started and its private temporary files
    // go, and so does it.
    UnixSignalWatcher signalWatcher({SIGTERM, SIGINT, SIGHUP}, quitDeadline, [paths = environment->paths.get()] {
        killChildProcessesNow();
        paths->removePrivateTempDir();
    });

    int status = 0;
    {
        AppDelegate delegate;
        QObject::connect(&instance, &SingleInstance::showRequested, &delegate, &AppDelegate::reopen);

        QObject::connect(&signalWatcher, &UnixSignalWatcher::received, &delegate, [&delegate](int number) {
            log(QStringLiteral("tevu is quitting (signal %1)").arg(number));
            delegate.quit();
        });

        // The launch runs once the event loop turns, as when an application has finished launching; the
        // delegate says when tevu is up.
        QTimer::singleShot(0, &delegate, &AppDelegate::didFinishLaunching);
        status = QApplication::exec();
    }

    Environment::install(nullptr);
    return status;
}
