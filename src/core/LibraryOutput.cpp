#include "LibraryOutput.h"

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace tevu::libraryOutput {

namespace {
QtMessageHandler previousHandler = nullptr;

void filter(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (isNoise(type, message))
        return;
    if (previousHandler)
        previousHandler(type, context, message);
}
}  // namespace

bool isWanted()
{
    const QString value = qEnvironmentVariable(debugVariable);
    return !value.isEmpty() && value != QLatin1String("0");
}

bool isNoise(QtMsgType type, const QString& message)
{
    // tevu writes its own lines itself (log()); Qt's debug and info messages are the libraries' own
    // diagnostics: the FFmpeg backend's codec and hardware listing, the web engine's set-up report.
    if (type == QtDebugMsg || type == QtInfoMsg)
        return true;
    if (type != QtWarningMsg)
        return false;
    // The web engine's QML module registers a few value types that QML cannot use, and says so each time it
    // loads; the engine composites in software where it finds no offscreen OpenGL surface, and says so as it
    // starts; the FFmpeg backend converts video frames on the CPU where Qt Quick draws in software, and says
    // so with each clip.
    return message.endsWith(QLatin1String(" is neither a QObject, nor default- and copy-constructible. You should not "
                                          "use it as a QML type."))
        || message.startsWith(QLatin1String("No suitable graphics backend found"))
        || message.startsWith(QLatin1String("QRhi* initializeRHI(QRhi*) : No RHI backend."));
}

void filterQtMessages()
{
    if (isWanted())
        return;
    previousHandler = qInstallMessageHandler(filter);
}

Muted::Muted()
{
    if (isWanted())
        return;
    std::fflush(stderr);
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nowhere < 0)
        return;
    saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (saved >= 0)
        ::dup2(nowhere, STDERR_FILENO);
    ::close(nowhere);
}

Muted::~Muted()
{
    if (saved < 0)
        return;
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
}

}  // namespace tevu::libraryOutput
