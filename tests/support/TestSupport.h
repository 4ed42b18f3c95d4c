#pragma once

#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <QTest>

#include <sys/stat.h>

namespace tevu::test {

// The source tree, for fixtures and scripts (set by CTest).
inline QString sourceDir()
{
    return qEnvironmentVariable("TEVU_SOURCE_DIR");
}

// The rights of a file or folder as chmod writes them (0600); -1 when it is not there.
inline int fileMode(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

}  // namespace tevu::test

// Skips the test with one line saying what is missing, when the harness did not provide it.
#define TEVU_REQUIRE_HARNESS(variable, what)                                                               \
    do {                                                                                                   \
        if (qEnvironmentVariableIsEmpty(variable))                                                         \
            QSKIP(what " is not running here (" variable " is not set): run the tests through scripts/test"); \
    } while (false)
