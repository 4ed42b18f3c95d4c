#pragma once

#include <QByteArray>
#include <QProcess>

namespace tevu::test {

// The real tevu binary (TEVU_BINARY, set by CTest) started in the given environment, what it writes to its
// terminal collected as it comes (while the test's event loop runs). Ended with SIGTERM when it goes, if it
// still runs.
class RunningTevu {
public:
    explicit RunningTevu(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
    ~RunningTevu();
    RunningTevu(const RunningTevu&) = delete;
    RunningTevu& operator=(const RunningTevu&) = delete;

    bool hasStarted() const { return started; }
    bool isRunning() const { return process.state() == QProcess::Running; }
    qint64 pid() const { return process.processId(); }
    // Ends it as a session's end would (SIGTERM); true when it then quit well.
    bool quit(int ms);

    // Its terminal's lines so far.
    QByteArray said;

private:
    QProcess process;
    bool started = false;
};

}  // namespace tevu::test
