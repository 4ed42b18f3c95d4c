#include "WebEngineSetup.h"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QTimer>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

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

bool drawsInSoftware()
{
    // Qt 6.4's graphicsApi() only names the hardware interfaces; the chosen backend says "software".
    return QQuickWindow::sceneGraphBackend() == QLatin1String("software")
        || qEnvironmentVariable("QT_QUICK_BACKEND") == QLatin1String("software");
}
}  // namespace

void prepareWebEngine()
{
    if (!drawsInSoftware()) {
        QtWebEngineQuick::initialize();
        return;
    }
    // The engine's library makes its shared OpenGL context as the application object starts, whether or not
    // anything will use it. Where Qt Quick draws in software, nothing does (the engine then composites in
    // software too): the windows of this process get no OpenGL, so that the context is declined at once
    // instead of loading Mesa's software rasteriser and its LLVM. Programs tevu starts later keep their
    // OpenGL: the setting goes once the application object exists.
    if (qEnvironmentVariableIsSet(glIntegration))
        return;
    qputenv(glIntegration, "none");
    previousHandler = qInstallMessageHandler(dropNoContextWarning);
    qAddPreRoutine([] {
        QTimer::singleShot(0, QCoreApplication::instance(), [] { qunsetenv(glIntegration); });
    });
}

}  // namespace tevu
