#include "WebEngineSetup.h"

#include "core/Log.h"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QTimer>

#include <cerrno>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tevu {

namespace {
constexpr char glIntegration[] = "QT_XCB_GL_INTEGRATION";
const char* const noContextWarning = "QXcbIntegration: Cannot create platform OpenGL context";

QtMessageHandler previousHandler = nullptr;

// The one warning the declined context leaves is expected; everything else goes on as before.
void dropNoContextWarning(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String(noContextWarning)))
        return;
    // Qt hands back its default handler when none was installed before.
    if (previousHandler)
        previousHandler(type, context, message);
}

constexpr char disableSandbox[] = "QTWEBENGINE_DISABLE_SANDBOX";
constexpr char chromiumFlags[] = "QTWEBENGINE_CHROMIUM_FLAGS";

// What the engine's namespace sandbox does first, tried in a child that ends at once: a user namespace with
// a process and a network namespace of its own.
bool sandboxNamespacesWork()
{
    const pid_t child = fork();
    if (child < 0)
        return true;  // nothing learnt: the engine decides
    if (child == 0)
        _exit(unshare(CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET) == 0 ? 0 : 1);
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return true;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The engine checks both as it starts and ends the process when either fails, taking the tray item with it.
void runWithoutSandboxWhereItCannotRun()
{
    if (qEnvironmentVariableIsSet(disableSandbox) || qEnvironmentVariable(chromiumFlags).contains(QLatin1String("--no-sandbox")))
        return;
    if (const auto why = sandboxUnavailable(geteuid() == 0, sandboxNamespacesWork)) {
        qputenv(disableSandbox, "1");
        log(*why);
    }
}

bool drawsInSoftware()
{
    // Qt 6.4's graphicsApi() only names the hardware interfaces; the chosen backend says "software".
    return QQuickWindow::sceneGraphBackend() == QLatin1String("software")
        || qEnvironmentVariable("QT_QUICK_BACKEND") == QLatin1String("software");
}
}  // namespace

std::optional<QString> sandboxUnavailable(bool isRoot, const std::function<bool()>& namespacesWork)
{
    if (isRoot)
        return QStringLiteral("⚠️ tevu runs as root, where the web engine's sandbox does not run: the answer view "
                              "runs without it");
    if (!namespacesWork())
        return QStringLiteral("⚠️ This system lets tevu make no user namespaces, which the web engine's sandbox "
                              "needs: the answer view runs without it");
    return std::nullopt;
}

void prepareWebEngine()
{
    runWithoutSandboxWhereItCannotRun();
    // What the engine's own set-up asks for, without loading its libraries: the application object makes the
    // OpenGL context that the engine's compositor shares with Qt Quick, which must draw through OpenGL (or
    // another hardware interface) for it.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (!drawsInSoftware()) {
        switch (QQuickWindow::graphicsApi()) {
        case QSGRendererInterface::OpenGL:
        case QSGRendererInterface::Vulkan:
        case QSGRendererInterface::Metal:
        case QSGRendererInterface::Direct3D11:
            break;
        default:
            QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
        }
        return;
    }
    // The application object makes the shared OpenGL context as it starts, whether or not anything will use
    // it. Where Qt Quick draws in software, nothing does (the engine then composites in software too): the
    // windows of this process get no OpenGL, so that the context is declined at once instead of loading Mesa's
    // software rasteriser and its LLVM. The declined context still tells the engine, once it loads, that it
    // was set up. Programs tevu starts later keep their OpenGL: the setting goes once the application object
    // exists.
    if (qEnvironmentVariableIsSet(glIntegration))
        return;
    qputenv(glIntegration, "none");
    previousHandler = qInstallMessageHandler(dropNoContextWarning);
    qAddPreRoutine([] {
        QTimer::singleShot(0, QCoreApplication::instance(), [] { qunsetenv(glIntegration); });
    });
}

}  // namespace tevu
