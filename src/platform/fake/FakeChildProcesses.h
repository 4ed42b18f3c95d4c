#pragma once

#include "platform/ChildProcess.h"

#include <QList>
#include <QPointer>

#include <functional>
#include <optional>

namespace tevu {

// A child process that the test plays: it records what was launched and says what the program printed and
// how it ended. Nothing runs.
class FakeChildProcess final : public ChildProcess {
    Q_OBJECT

public:
    void start(const ChildLaunch& launch) override;
    void terminate() override;
    bool isRunning() const override { return running; }

    // The program prints bytes (standard output and standard error alike).
    void print(const QByteArray& bytes);
    // The program ends with a status, or through a signal.
    void exit(int status);
    void killBySignal(int signal = 15);
    void failToStart(const QString& reason);

    ChildLaunch launch;
    bool started = false;
    int terminateRequests = 0;
    // Whether a terminate request ends the program at once (through SIGTERM), as most programs do.
    bool endsOnTerminate = true;

private:
    friend class FakeChildProcesses;
    class FakeChildProcesses* factory = nullptr;
    bool running = false;
};

// Makes scripted children. onStart runs just after a child starts (on the scheduler, as a real child's
// first output would): it may print and exit, or leave the child running for the test to drive.
class FakeChildProcesses final : public ChildProcesses {
public:
    std::unique_ptr<ChildProcess> create() override;

    std::function<void(FakeChildProcess&)> onStart;
    // Every child made, in order (gone ones read as null).
    QList<QPointer<FakeChildProcess>> launched;
    // The last child started whose arguments contain `argument`.
    FakeChildProcess* lastWith(const QString& argument) const;
    QList<ChildLaunch> launches() const;

private:
    QList<ChildLaunch> history;
    friend class FakeChildProcess;
};

}  // namespace tevu
