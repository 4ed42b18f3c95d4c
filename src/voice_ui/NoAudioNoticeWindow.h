#pragma once

#include "platform/Screens.h"

#include <QObject>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

class QQuickWindow;

namespace tevu {

// The content of the no-audio card: which microphone heard nothing, and the wake-up hint for external and
// Bluetooth microphones.
class NoAudioNoticeView : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString deviceName MEMBER deviceName CONSTANT)
    Q_PROPERTY(bool isExternal MEMBER isExternal CONSTANT)
    Q_PROPERTY(bool isBluetooth MEMBER isBluetooth CONSTANT)
    Q_PROPERTY(QString message READ message CONSTANT)
    Q_PROPERTY(QString hint READ hint CONSTANT)

public:
    NoAudioNoticeView(QString deviceName, bool isExternal, bool isBluetooth);

    const QString deviceName;
    const bool isExternal;
    const bool isBluetooth;
    // The key that plays Fn, by its name, as the notice was shown.
    const QString dictationKey;
    std::function<void()> onSelectMicrophone;
    std::function<void()> onClose;

    QString message() const;
    // Empty for the built-in microphone.
    QString hint() const;

    Q_INVOKABLE void selectMicrophone();
    Q_INVOKABLE void close();

    static inline const QString title = QStringLiteral("Didn't catch any audio");
};

// The small white card shown when a voice gesture ended without speech: it names the microphone, asks
// whether it is muted, offers "Select microphone" and closes itself after 7 s. At most one is on screen.
// A floating panel that never takes the keyboard. Main thread.
class NoAudioNoticeWindow {
public:
    // Closes any notice on screen and shows a new one next to anchorRect (the pill's frame, y up), or
    // near the bottom of the main screen without a usable anchor.
    static void show(std::optional<QRectF> anchorRect, std::function<void()> onSelectMicrophone);
    static void dismiss();

    // The notice on screen, if any (tests).
    static QQuickWindow* currentPanel();
    static NoAudioNoticeView* currentView();

    // Where a card of size goes (y up): beside the anchor and 8 points inside its screen's work area, or
    // near the bottom of the main screen's work area.
    static QPointF origin(const std::optional<QRectF>& anchorRect, QSizeF size, const QList<ScreenInfo>& screens,
                          const std::optional<ScreenInfo>& mainScreen);

    static constexpr double cardWidth = 340;
};

}  // namespace tevu
