#include "PosixChildProcess.h"

#include "core/Environment.h"

#include <QProcessEnvironment>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace tevu {

PosixChildProcess::PosixChildProcess()
{
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    connect(&process, &QProcess::readyReadStandardOutput, this, &PosixChildProcess::forwardOutput);
    connect(&process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus exitStatus) {
        forwardOutput();
        Q_EMIT finished(code, exitStatus == QProcess::CrashExit);
    });
    connect(&process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            group = 0;
            Q_EMIT failedToStart(process.errorString());
        }
    });
}

PosixChildProcess::~PosixChildProcess()
{
    killTimer.cancel();
    QObject::disconnect(&process, nullptr, this, nullptr);
    if (process.state() != QProcess::NotRunning) {
        // tevu is going (or gave the child up): the group gets the usual grace, then no more. A child that
        // was asked to end already is killed at once: whoever asked gave it the time there was (a quit waits
        // a while for a download's programs, and must end within two seconds).
        if (!terminateRequested)
            signalGroup(SIGTERM);
        if (terminateRequested || !process.waitForFinished(int(terminateGrace.count()))) {
            signalGroup(SIGKILL);
            process.waitForFinished(1000);
        }
    }
    // Whatever the group started and that ignored SIGTERM goes with it.
    if (terminateRequested)
        signalGroup(SIGKILL);
}

void PosixChildProcess::start(const ChildLaunch& launch)
{
    process.setProgram(launch.program);
    process.setArguments(launch.arguments);
    QProcessEnvironment environment;
    for (auto it = launch.environment.cbegin(); it != launch.environment.cend(); ++it)
        environment.insert(it.key(), it.value());
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(launch.workingDirectory);
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] {
        // Runs in the child between fork and exec: only async-signal-safe calls.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(127);  // tevu ended before the child could tie itself to it
    });
    process.start();
    if (const qint64 pid = process.processId(); pid > 0) {
        // Also from this side, so that a terminate right after the start reaches the group (fails harmlessly
        // once the child has called exec).
        ::setpgid(pid_t(pid), pid_t(pid));
        group = pid;
    }
}

void PosixChildProcess::terminate()
{
    if (process.state() == QProcess::NotRunning || terminateRequested)
        return;
    terminateRequested = true;
    signalGroup(SIGTERM);
    killTimer = env().scheduler->after(terminateGrace, this, [this] { signalGroup(SIGKILL); });
}

bool PosixChildProcess::isRunning() const
{
    return process.state() != QProcess::NotRunning;
}

qint64 PosixChildProcess::processGroup() const
{
    return group;
}

void PosixChildProcess::signalGroup(int signal) const
{
    if (group <= 0)
        return;
    // Before the child's setpgid the group does not exist yet: the child alone is reached then.
    if (::kill(-pid_t(group), signal) != 0 && errno == ESRCH && process.state() != QProcess::NotRunning)
        ::kill(pid_t(group), signal);
}

void PosixChildProcess::forwardOutput()
{
    const QByteArray bytes = process.readAllStandardOutput();
    if (!bytes.isEmpty())
        Q_EMIT output(bytes);
}

std::unique_ptr<ChildProcess> PosixChildProcesses::create()
{
    return std::make_unique<PosixChildProcess>();
}

void killChildProcessesNow()
{
    const pid_t self = ::getpid();
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        char stat[512];
        const ssize_t size = ::read(fd, stat, sizeof stat - 1);
        ::close(fd);
        if (size <= 0)
            continue;
        stat[size] = '\0';
        // "pid (name) state ppid pgrp ...": the name may hold spaces and parentheses, so read after the last ')'.
        const char* afterName = std::strrchr(stat, ')');
        char state = 0;
        long parent = 0;
        long group = 0;
        if (!afterName || std::sscanf(afterName + 1, " %c %ld %ld", &state, &parent, &group) != 3 || parent != self)
            continue;
        if (group == pid)
            ::kill(-pid_t(pid), SIGKILL);
        ::kill(pid_t(pid), SIGKILL);
    }
    ::closedir(proc);
}

}  // namespace tevu
