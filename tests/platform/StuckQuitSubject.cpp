// A program wired as tevu's main is for a signal (the quit deadline, the programs it started, its private
// temporary files), whose main thread gets stuck once it is asked to quit: it never returns to its loop,
// as when a message laid out megabytes of text. With "before", it is stuck already when the signal comes
// and never gets to it. QuitDeadlineTest sends it SIGTERM and looks at what is left.
//
//   stuck_quit_subject <temporary folder base> [before]
// Prints "ready <private temporary folder> <process group of its child>" once everything runs.
#include "core/Paths.h"
#include "core/UnixSignalWatcher.h"
#include "platform/linux/PosixChildProcess.h"

#include <QCoreApplication>
#include <QFile>

#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace tevu;

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const Paths paths = Paths::under(QString::fromLocal8Bit(argv[1]));
    const bool stuckBefore = argc > 2 && qstrcmp(argv[2], "before") == 0;
    const QString temp = paths.privateTempDir();
    QFile recording(temp + QStringLiteral("/recording.wav"));
    if (!recording.open(QIODevice::WriteOnly) || recording.write("RIFF") != 4)
        return 3;
    recording.close();

    UnixSignalWatcher watcher({SIGTERM}, Duration(1800), [&paths] {
        killChildProcessesNow();
        paths.removePrivateTempDir();
    });
    const auto stuck = [] {
        for (;;)
            ::pause();  // no return to the event loop, whatever arrives
    };
    QObject::connect(&watcher, &UnixSignalWatcher::received, &app, stuck);

    // A program of its own that started another, and one that holds on to SIGTERM.
    PosixChildProcess child;
    QObject::connect(&child, &ChildProcess::output, &app, [&](const QByteArray& bytes) {
        if (!bytes.contains("started"))
            return;
        std::printf("ready %s %lld\n", qPrintable(temp), static_cast<long long>(child.processGroup()));
        std::fflush(stdout);
        if (stuckBefore)
            stuck();
    });
    child.start({QStringLiteral("/bin/sh"),
                 {QStringLiteral("-c"), QStringLiteral("trap '' TERM; sleep 600 & echo started; wait")},
                 {{QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")}},
                 {}});
    return QCoreApplication::exec();
}
