/*
 * Writes log lines to a replaceable sink, or to standard output when no sink is set, with one
 * mutex guarding both the sink and the write; excerpt shortens outside text for quoting.
 */
#include "Log.h"

#include <QByteArray>

#include <cstdio>
#include <mutex>

namespace tevu {

namespace {
std::mutex& sinkMutex()
{
    static std::mutex mutex;
    return mutex;
}
LogSink& currentSink()
{
    static LogSink sink;
    return sink;
}
}  // namespace

void log(const QString& line)
{
    // The lock is held while the sink runs, so a sink must not call log itself.
    std::lock_guard lock(sinkMutex());
    if (currentSink()) {
        currentSink()(line);
        return;
    }
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

QString excerpt(const QString& outside, qsizetype length)
{
    if (outside.size() <= length)
        return outside;
    // With length 160 and 200 characters, 160 are kept and "40 more characters" reported; if the
    // 160th unit is a high surrogate, 159 are kept and 41 reported.
    qsizetype kept = length;
    // Never half of a character that takes two UTF-16 units.
    if (kept > 0 && outside.at(kept - 1).isHighSurrogate())
        --kept;
    return outside.left(kept) + QStringLiteral("… (%1 more characters)").arg(outside.size() - kept);
}

LogSink setLogSink(LogSink sink)
{
    std::lock_guard lock(sinkMutex());
    LogSink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

}  // namespace tevu
