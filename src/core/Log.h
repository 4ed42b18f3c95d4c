#pragma once

#include <QString>

#include <functional>

namespace tevu {

// Plain lines on standard output, worded by the caller. No levels, and never a secret.
void log(const QString& line);

// What a log line (or a message) quotes of text from outside, such as a server's answer, a file's content,
// a transcript, a name or a title someone else chose: at most `length` characters, the cut marked with how
// much was left out. Outside text can be megabytes; a line that carried it whole held the app up.
constexpr qsizetype excerptLength = 160;
QString excerpt(const QString& outside, qsizetype length = excerptLength);

// Tests capture lines instead of (or as well as) printing them. Returns the previous sink.
using LogSink = std::function<void(const QString&)>;
LogSink setLogSink(LogSink sink);

}  // namespace tevu
