/*
 * Runs the binary named by TEVU_BINARY with stdout and stderr merged into `said`, and stops it
 * with SIGTERM, or with a kill when the destructor's quit fails.
 */
#include "RunningTevu.h"

#include <csignal>

namespace tevu::test {

RunningTevu::RunningTevu(const QProcessEnvironment& environment)
{
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&process, &QProcess::readyRead, &process, [this] { said += process.readAll(); });
    process.start(qEnvironmentVariable("TEVU_BINARY"), {});
    started = process.waitForStarted(20000);
}

RunningTevu::~RunningTevu()
{
    // Gives it 10 s to quit on SIGTERM; a timeout or an unclean exit falls through to kill.
    if (isRunning() && !quit(10000))
        process.kill();
    process.waitForFinished(5000);
}

bool RunningTevu::quit(int ms)
{
    ::kill(pid_t(process.processId()), SIGTERM);
    if (!process.waitForFinished(ms))
        return false;
    // Takes what is left after it exited, since no event loop may run to deliver readyRead.
    said += process.readAll();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

}  // namespace tevu::test
