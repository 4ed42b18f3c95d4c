#pragma once

#include "core/Scheduler.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace tevu {

// What to run: a program with its argument list (never a shell line), the whole environment it gets and
// the folder it starts in.
struct ChildLaunch {
    QString program;
    QStringList arguments;
    QMap<QString, QString> environment;
    QString workingDirectory;  // empty: tevu's own

    bool operator==(const ChildLaunch& other) const = default;
};

// One outside program run as a child of tevu, in a process group of its own (so that the programs it starts
// in turn end with it). Its standard output and standard error arrive merged, as bytes, in the order they
// were written. Main thread only.
class ChildProcess : public QObject {
    Q_OBJECT

public:
    // How long a child that was asked to end may take before it and its group are killed.
    static constexpr Duration terminateGrace{2000};

    // Starts the program; the outcome arrives as finished() or failedToStart(), exactly once.
    virtual void start(const ChildLaunch& launch) = 0;
    // Asks the child and its process group to end (SIGTERM), and kills them (SIGKILL) when they are still
    // there after terminateGrace. Nothing when the child does not run.
    virtual void terminate() = 0;
    virtual bool isRunning() const = 0;

Q_SIGNALS:
    void output(const QByteArray& bytes);
    // After the last output. killed: the child ended through a signal it did not handle; status is then
    // the signal's number.
    void finished(int status, bool killed);
    void failedToStart(const QString& reason);
};

// Makes child processes: real ones in the app, scripted ones in tests.
class ChildProcesses {
public:
    virtual ~ChildProcesses() = default;
    virtual std::unique_ptr<ChildProcess> create() = 0;
};

}  // namespace tevu
