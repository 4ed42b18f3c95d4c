#pragma once

#include "core/Scheduler.h"
#include "platform/InputMonitor.h"
#include "platform/Workspace.h"
#include "selection/ClipboardBackup.h"

#include <QObject>
#include <QPointF>

#include <functional>
#include <optional>

namespace tevu {

// Notices that the user has just selected text in another application and hands the text to a callback.
// It watches the gestures that end a selection (a drag, a double or triple click, Shift with a navigation
// key, Command+A), waits a moment and asks the frontmost application for its selected text; where the
// accessibility interface cannot deliver it for an element that usually holds text, it copies the selection
// through the pasteboard (and puts the user's pasteboard back). The brute-force modifier forces that copy.
// One instance for the whole run; main thread.
class SelectionEngine : public QObject {
    Q_OBJECT

public:
    enum class ReadMode { normal, forced };
    using Completion = std::function<void(std::optional<QString>)>;

    // Stores the callbacks and installs the monitors at once. Destroying the engine cancels the pending
    // check and removes the monitors.
    SelectionEngine(std::function<bool()> isBubbleVisible, std::function<void(const QString&)> onTextSelected);
    ~SelectionEngine() override;

    std::optional<InputMonitor::Token> mouseUpMonitor;
    std::optional<InputMonitor::Token> mouseDownMonitor;
    std::optional<InputMonitor::Token> flagsMonitor;
    std::optional<InputMonitor::Token> localFlagsMonitor;
    std::optional<InputMonitor::Token> keyUpMonitor;
    std::function<void(const QString&)> onTextSelected;
    std::function<bool()> isBubbleVisible;
    std::optional<QString> lastSelectedText;
    TimerHandle selectionCheckTimer;
    std::optional<QPointF> mouseDownLocation;
    const qreal minimumDragDistance = 5;
    const int minimumTextLength = 2;
    bool modifierWasPressed = false;
    bool isSimulatingCopy = false;
    std::optional<ClipboardBackup> copyBackup;

    static constexpr Duration mouseCheckDelay{250};
    static constexpr Duration keyCheckDelay{300};
    static constexpr Duration messagingTimeout{350};
    static constexpr Duration forcedCheckDelay{50};
    static constexpr Duration clearToCopyDelay{30};
    static constexpr Duration copyToPollDelay{10};
    static constexpr Duration pollInterval{10};
    static constexpr Duration restoreDelay{200};
    static constexpr int normalPollLimit = 60;
    static constexpr int forcedPollLimit = 80;

    void startMonitoring();
    void scheduleSelectionCheck(Duration interval);
    void checkSelection();
    void readSelectionViaClipboard(ReadMode mode, Completion completion);
    void handleFlagsChanged(const InputEvent& event);
    void forceSelectionCheck();
    static bool isOwnApplication(const RunningApplication& application);

private:
    void handleMouseUp(const InputEvent& event);
    void handleKeyUp(const InputEvent& event);
    void report(const QString& trimmed);
    void postCopyCommand(std::function<void(bool posted)> done);
    void pollClipboard(int attempt, int limit, qint64 baseCount, bool changed, Completion finish);
    std::optional<QString> readRichText();
    void finishClipboardRead(std::optional<QString> text, const Completion& completion);
    Completion completionFor(ReadMode mode);
};

}  // namespace tevu
