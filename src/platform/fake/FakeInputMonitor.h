#pragma once

#include "platform/InputMonitor.h"

namespace tevu {

// Monitors fed by the test: it plays the user at the keyboard and the mouse.
class FakeInputMonitor final : public InputMonitor {
    Q_OBJECT

public:
    // An event in another application.
    void simulate(const InputEvent& event) { dispatchGlobal(event); }
    // An event in one of tevu's own windows; false when a local monitor consumed it.
    bool simulateLocal(const InputEvent& event) { return dispatchLocal(event); }

    bool isAvailable() const override { return available; }
    bool captureKeyboard(quint64 window) override
    {
        keyboardCaptured = true;
        capturedWindow = window;
        return true;
    }
    void releaseKeyboard() override
    {
        keyboardCaptured = false;
        capturedWindow = 0;
    }

    // False plays a display without raw input events.
    bool available = true;
    // Whether the keys go to one of tevu's windows whoever grabbed them, and to which.
    bool keyboardCaptured = false;
    quint64 capturedWindow = 0;
};

}  // namespace tevu
