/*
 * Records a streamed answer's callbacks as ordered text events, so tests can compare both sequence
 * and content. chunk(), complete() and error() hand out callbacks that capture this, so the
 * recorder must outlive them. waitForEnd runs a local event loop until a terminal event fires
 * onEnd or the time limit passes.
 */
#pragma once

#include "core/Error.h"

#include <QEventLoop>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace tevu::test {

// What a caller of a streamed answer observes, in order: "chunk:<text>", "complete", "error:<text>".
struct AnswerRecorder {
    QStringList events;
    std::function<void()> onEnd;

    std::function<void(const QString&)> chunk()
    {
        return [this](const QString& text) { events << QStringLiteral("chunk:") + text; };
    }
    std::function<void()> complete()
    {
        return [this] { end(QStringLiteral("complete")); };
    }
    std::function<void(const Error&)> error()
    {
        return [this](const Error& e) { end(QStringLiteral("error:") + e.description()); };
    }

    // True only while the last event is "complete" or an error.
    bool ended() const
    {
        return !events.isEmpty()
            && (events.last() == QLatin1String("complete") || events.last().startsWith(QLatin1String("error:")));
    }
    QString text() const
    {
        QString all;
        for (const QString& e : events) {
            if (e.startsWith(QLatin1String("chunk:")))
                all += e.mid(6);
        }
        return all;
    }
    // Runs the event loop until the answer ends (or the limit passes).
    bool waitForEnd(int limitMs)
    {
        // Returns early because an answer that has already ended would never fire onEnd to wake
        // the loop.
        if (ended())
            return true;
        QEventLoop loop;
        onEnd = [&loop] { loop.quit(); };
        QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
        loop.exec();
        // Cleared before the local loop goes out of scope, so a late end cannot touch it.
        onEnd = nullptr;
        return ended();
    }

private:
    void end(const QString& event)
    {
        events << event;
        if (onEnd)
            onEnd();
    }
};

}  // namespace tevu::test
