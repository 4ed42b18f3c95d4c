#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>

namespace tevu::test {

// The processes as /proc lists them when it is made: each one's parent, its program's name (the kernel keeps
// its first 15 characters) and whether it ended (an ended process stays a zombie until its parent, which may
// be any reaper of the session, collects it).
class ProcessTree {
public:
    struct Process {
        qint64 parent = 0;
        QByteArray program;
        bool ended = false;
    };

    ProcessTree()
    {
        const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& entry : entries) {
            bool isPid = false;
            const qint64 pid = entry.toLongLong(&isPid);
            QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
            if (!isPid || !stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray line = stat.readAll();
            const qsizetype open = line.indexOf('(');
            const qsizetype close = line.lastIndexOf(')');
            if (open < 0 || close < open)
                continue;
            const QList<QByteArray> fields = line.mid(close + 2).split(' ');
            processes.insert(pid, {fields.value(1).toLongLong(), line.mid(open + 1, close - open - 1),
                                   fields.value(0) == "Z"});
        }
    }

    Process operator[](qint64 pid) const { return processes.value(pid); }

    // The processes below `root`, or only its children.
    QList<qint64> below(qint64 root, bool childrenOnly = false) const
    {
        QList<qint64> found;
        for (auto it = processes.cbegin(); it != processes.cend(); ++it) {
            for (qint64 up = it->parent; up > 1; up = childrenOnly ? 0 : processes.value(up).parent) {
                if (up == root) {
                    found << it.key();
                    break;
                }
            }
        }
        return found;
    }

    // The web engine's page renderers below `root` that run: the processes its zygote forked. They start
    // with the zygote's command line, so only their parent tells them apart.
    QList<qint64> webEngineRenderersBelow(qint64 root) const
    {
        QList<qint64> found;
        for (qint64 pid : below(root)) {
            const Process process = processes.value(pid);
            if (!process.ended && !processes.value(process.parent).ended && isZygote(process.parent))
                found << pid;
        }
        return found;
    }

private:
    static bool isZygote(qint64 pid)
    {
        // The engine may rewrite its command line as one string: its words are then not separate.
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
        return commandLine.open(QIODevice::ReadOnly) && commandLine.readAll().contains("--type=zygote");
    }

    QHash<qint64, Process> processes;
};

// The state letter of a running process as /proc shows it ('S' sleeping, 'T' stopped, 't' stopped by a
// debugger); 0 when there is no such process.
inline char processState(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // "pid (name) state ...": the name may hold blanks and parentheses.
    const qsizetype state = line.lastIndexOf(')') + 2;
    return state >= 2 && state < line.size() ? line.at(state) : 0;
}

}  // namespace tevu::test
