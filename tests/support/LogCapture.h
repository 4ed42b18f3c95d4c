#pragma once

#include "core/Log.h"

#include <QStringList>

#include <mutex>

namespace tevu::test {

// Collects the app's log lines while it lives (and still prints them, for the test's output).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();

    QStringList lines() const;
    bool contains(const QString& line) const;
    // Whether a line begins with the prefix (lines that end in a platform's own error text).
    bool containsStartingWith(const QString& prefix) const;
    int count(const QString& line) const;
    void clear();

private:
    mutable std::mutex mutex;
    QStringList captured;
    LogSink previous;
};

}  // namespace tevu::test
