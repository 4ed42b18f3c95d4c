#pragma once

#include "platform/ClickCounter.h"
#include "platform/InputMonitor.h"
#include "platform/linux/X11KeyTranslator.h"

#include <QAbstractNativeEventFilter>
#include <QList>
#include <QPointer>
#include <QWindow>

#include <memory>

class QKeyEvent;

namespace tevu {

class Screens;
class SyntheticKeyLedger;
class X11Connection;
class XkbKeymap;

// The user's input from the X server: XInput2 raw key and button events on the root window, which every
// client receives whoever has the focus or a grab, read on a connection of its own so that a burst of keys
// never waits behind the other parts' requests. Keys go through the translator (the dictation key is Fn);
// keys tevu typed itself are crossed off the ledger and reach nobody. Local monitors filter the events of
// our own windows on their way through Qt.
class X11InputMonitor final : public InputMonitor, private QAbstractNativeEventFilter {
    Q_OBJECT

public:
    X11InputMonitor(std::shared_ptr<Screens> screens, std::shared_ptr<SyntheticKeyLedger> ledger);
    ~X11InputMonitor() override;

    // Whether the X server offers raw events (XInput 2); without them no global monitor sees anything.
    bool isAvailable() const override { return opcode >= 0; }
    bool captureKeyboard(quint64 window) override;
    void releaseKeyboard() override;

    // One raw key event as the server reported it; public for the benchmark of the per-key cost.
    void handleRawKey(bool pressed, quint32 keycode, bool fromXTest);

protected:
    void globalMonitoringChanged(bool active) override;
    void localMonitoringChanged(bool active) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The focus changes of the captured window, as the server reports them to Qt.
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void handleRawButton(bool pressed, int button, unsigned long time);
    bool pointerOverOwnWindow(QPointF* rootPosition) const;
    void followDictationKey();
    // Takes the keyboard for the captured window when it has the input focus; gives it back.
    bool takeKeyboard();
    void giveKeyboardBack();
    InputEvent keyInputEvent(KeyEvent&& key) const;

    std::shared_ptr<Screens> screens;
    std::shared_ptr<SyntheticKeyLedger> ledger;
    std::shared_ptr<X11Connection> connection;
    std::unique_ptr<XkbKeymap> keymap;
    std::unique_ptr<X11KeyTranslator> rawKeys;
    std::unique_ptr<X11KeyTranslator> localKeys;
    ClickCounter clicks;
    int opcode = -1;
    int handler = 0;
    QList<int> xtestDevices;
    QPointer<QObject> preferencesWatch;
    // The window the keyboard is captured for (its native id), 0 without a capture.
    quint64 capturedWindow = 0;
    // The window that holds the keyboard grab now: the captured one while it has the input focus.
    QPointer<QWindow> keyboardHolder;
};

}  // namespace tevu
