#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

namespace tevu::test {

// A file system of a few hundred kilobytes (tmpfs) on a folder, for as long as it lives: a disk that fills up.
// Mounting needs the right to (root, as the test machines run); without it, `problem` says why.
struct SmallDisk {
    QString folder;
    QString problem;

    SmallDisk(const QString& folder, qint64 bytes) : folder(folder)
    {
        const QByteArray path = QFile::encodeName(folder);
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
        if (!QDir().mkpath(folder))
            problem = QStringLiteral("no folder");
        else if (::mount("tevu-test", path.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0)
            problem = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~SmallDisk()
    {
        if (problem.isEmpty())
            ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
};

}  // namespace tevu::test
