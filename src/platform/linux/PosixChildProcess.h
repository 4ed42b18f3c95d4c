#pragma once

#include "platform/ChildProcess.h"

#include <QProcess>

namespace tevu {

// A child started with QProcess as the leader of a new process group. It dies with tevu: the kernel sends
// it SIGTERM when tevu ends without saying goodbye, and destroying it ends the whole group.
class PosixChildProcess final : public ChildProcess {
    Q_OBJECT

public:
    PosixChildProcess();
    ~PosixChildProcess() override;

    void start(const ChildLaunch& launch) override;
    void terminate() override;
    bool isRunning() const override;

    // The process group of the running child (its own process id); 0 when none runs.
    qint64 processGroup() const;

private:
    void signalGroup(int signal) const;
    void forwardOutput();

    QProcess process;
    qint64 group = 0;
    bool terminateRequested = false;
    TimerHandle killTimer;
};

class PosixChildProcesses final : public ChildProcesses {
public:
    std::unique_ptr<ChildProcess> create() override;
};

// Kills (SIGKILL) every child of this process at once, with the process group each one leads (the programs
// it started in turn), whoever started it. Plain system calls only: safe from any thread, also while the
// main thread is stuck, which is when tevu needs it.
void killChildProcessesNow();

}  // namespace tevu
