#include "PrivateFiles.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace tevu::privatefiles {

bool restrict(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    // lstat: a link is not followed to a file that is not ours.
    if (::lstat(native.constData(), &info) != 0)
        return errno == ENOENT;
    if (S_ISLNK(info.st_mode) || (info.st_mode & 0077) == 0)
        return true;
    return ::chmod(native.constData(), info.st_mode & 0700) == 0;
}

bool makeFolder(const QString& path)
{
    return QDir().mkpath(path) && restrict(path);
}

}  // namespace tevu::privatefiles
