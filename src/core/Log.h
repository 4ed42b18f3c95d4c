#pragma once

#include <QString>

#include <functional>

namespace tevu {

// Plain lines on standard output, worded by the caller. No levels, and never a secret.
void log(const QString& line);

// Tests capture lines instead of (or as well as) printing them. Returns the previous sink.
using LogSink = std::function<void(const QString&)>;
LogSink setLogSink(LogSink sink);

}  // namespace tevu
