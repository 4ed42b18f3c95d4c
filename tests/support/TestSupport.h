#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QTest>

namespace tevu::test {

// The source tree, for fixtures and scripts (set by CTest).
inline QString sourceDir()
{
    return qEnvironmentVariable("TEVU_SOURCE_DIR");
}

}  // namespace tevu::test

// Skips the test with one line saying what is missing, when the harness did not provide it.
#define TEVU_REQUIRE_HARNESS(variable, what)                                                               \
    do {                                                                                                   \
        if (qEnvironmentVariableIsEmpty(variable))                                                         \
            QSKIP(what " is not running here (" variable " is not set): run the tests through scripts/test"); \
    } while (false)
