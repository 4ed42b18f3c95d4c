/*
 * Swaps in a log sink that stores every line under a mutex and echoes it to stdout, then restores
 * the previous sink on destruction. All queries read the stored lines under the same lock.
 */
#include "LogCapture.h"

#include <algorithm>
#include <cstdio>

namespace tevu::test {

LogCapture::LogCapture()
{
    // setLogSink hands back the sink it replaces, which is kept so the destructor can reinstall
    // it.
    previous = setLogSink([this](const QString& line) {
        {
            std::lock_guard lock(mutex);
            captured << line;
        }
        std::fprintf(stdout, "    log: %s\n", line.toUtf8().constData());
    });
}

LogCapture::~LogCapture()
{
    setLogSink(std::move(previous));
}

QStringList LogCapture::lines() const
{
    std::lock_guard lock(mutex);
    return captured;
}

bool LogCapture::contains(const QString& line) const
{
    return count(line) > 0;
}

bool LogCapture::containsStartingWith(const QString& prefix) const
{
    std::lock_guard lock(mutex);
    return std::any_of(captured.begin(), captured.end(), [&](const QString& line) { return line.startsWith(prefix); });
}

// Counts whole lines equal to the argument, not substrings.
int LogCapture::count(const QString& line) const
{
    std::lock_guard lock(mutex);
    return int(captured.count(line));
}

void LogCapture::clear()
{
    std::lock_guard lock(mutex);
    captured.clear();
}

}  // namespace tevu::test
