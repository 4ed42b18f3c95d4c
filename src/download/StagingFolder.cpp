#include "StagingFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tevu {

namespace {

constexpr int maxNumber = 9999;

// 0, or the errno of the failure (EEXIST when a file of that name is there, which is never replaced).
int moveWithoutReplacing(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    // A file system that cannot refuse by itself: look first (a name taken in between would be replaced).
    struct stat existing {};
    if (::lstat(target.constData(), &existing) == 0)
        return EEXIST;
    return ::rename(source.constData(), target.constData()) == 0 ? 0 : errno;
}

}  // namespace

std::unique_ptr<StagingFolder> StagingFolder::create(const QString& destination, QString* why)
{
    QTemporaryDir made(QDir(destination).filePath(namePrefix + QStringLiteral("XXXXXX")));
    if (!made.isValid()) {
        if (why)
            *why = made.errorString();
        return nullptr;
    }
    made.setAutoRemove(false);
    return std::unique_ptr<StagingFolder>(new StagingFolder(made.path(), destination));
}

StagingFolder::~StagingFolder()
{
    discard();
}

StagingFolder::Published StagingFolder::publish()
{
    Published result;
    const QFileInfoList files =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& file : files) {
        int error = EEXIST;
        for (int number = 0; number <= maxNumber && error == EEXIST; ++number) {
            const QString name = number == 0 ? file.fileName() : numberedName(file.fileName(), number);
            error = moveWithoutReplacing(file.filePath(), QDir(target).filePath(name));
            if (error == 0)
                result.names << name;
        }
        if (error != 0) {
            result.failure = QString::fromLocal8Bit(std::strerror(error));
            return result;
        }
    }
    return result;
}

std::optional<QString> StagingFolder::lackOfRoom() const
{
    // More than the few blocks that a write which failed for want of room may have left free; small enough
    // to cost nothing.
    constexpr qsizetype probeSize = 64 * 1024;
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/.room"));
    int error = 0;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = errno;
    } else {
        const QByteArray zeros(probeSize, '\0');
        for (qsizetype done = 0; done < zeros.size() && error == 0;) {
            const ssize_t written = ::write(fd, zeros.constData() + done, size_t(zeros.size() - done));
            if (written > 0)
                done += written;
            else if (written < 0 && errno != EINTR)
                error = errno;
        }
        // Some file systems find out only when the data goes to the disk.
        if (error == 0 && ::fsync(fd) != 0)
            error = errno;
        ::close(fd);
        ::unlink(path.constData());
    }
    if (error != ENOSPC && error != EDQUOT)
        return std::nullopt;
    return QString::fromLocal8Bit(std::strerror(error));
}

bool StagingFolder::discard()
{
    if (folder.isEmpty() || !QFileInfo::exists(folder))
        return true;
    return QDir(folder).removeRecursively();
}

QString StagingFolder::numberedName(const QString& name, int number)
{
    const QString mark = QStringLiteral(" (%1)").arg(number);
    // The extension is what follows the last dot; a leading dot (a hidden file's) does not start one.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0)
        return name + mark;
    return name.left(dot) + mark + name.mid(dot);
}

}  // namespace tevu
