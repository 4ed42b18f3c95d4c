/*
 * Shows and removes a single floating card saying no audio came from the microphone. show() first
 * dismisses any card on screen, builds the view model from the current input device and creates
 * the QML panel with it. It then places the panel using origin() and stores the view, the panel
 * and a 7-second close timer in one shared NoticeState. Both buttons and the timer close through
 * dismiss(), which cancels the timer, hides the panel and schedules both objects for deletion.
 */
#include "NoAudioNoticeWindow.h"

#include "app/QmlViews.h"
#include "core/DictationKey.h"
#include "core/Environment.h"
#include "core/Log.h"
#include "core/Scheduler.h"
#include "core/Shared.h"
#include "platform/Platform.h"
#include "voice/VoiceInputService.h"

#include <QQuickWindow>

#include <memory>

namespace tevu {

using namespace std::chrono_literals;

// The key name is read once here, so the hint shows the key as it was when the card opened.
NoAudioNoticeView::NoAudioNoticeView(QString deviceName, bool isExternal, bool isBluetooth)
    : deviceName(std::move(deviceName)),
      isExternal(isExternal),
      isBluetooth(isBluetooth),
      dictationKey(dictationkey::currentName())
{
}

QString NoAudioNoticeView::message() const
{
    return QStringLiteral("Nothing came through from ") + deviceName + QStringLiteral(". Is it muted?");
}

QString NoAudioNoticeView::hint() const
{
    if (!isExternal)
        return {};
    if (isBluetooth)
        return QStringLiteral("Bluetooth mics take a few moments to wake up — hold %1 while the bars pulse amber, "
                              "and speak once they turn white.")
            .arg(dictationKey);
    return QStringLiteral("External mics can take a moment to wake up — hold %1 while the bars pulse amber, and "
                          "speak once they turn white.")
        .arg(dictationKey);
}

void NoAudioNoticeView::selectMicrophone()
{
    if (onSelectMicrophone)
        onSelectMicrophone();
}

void NoAudioNoticeView::close()
{
    if (onClose)
        onClose();
}

namespace {

// The notice on screen. Made with the Environment, so that a test's notice goes with its environment.
struct NoticeState {
    std::unique_ptr<NoAudioNoticeView> view;  // outlives the panel that shows it
    std::unique_ptr<QQuickWindow> currentPanel;
    TimerHandle closeTimer;

    // Cancelling stops a pending close from running dismiss() against a state that is being
    // destroyed.
    ~NoticeState() { closeTimer.cancel(); }
};

NoticeState& notice()
{
    return sharedInstance<NoticeState>();
}

double minY(const QRectF& r)
{
    return r.y();
}
double maxY(const QRectF& r)
{
    return r.y() + r.height();
}

}  // namespace

QPointF NoAudioNoticeWindow::origin(const std::optional<QRectF>& anchorRect, QSizeF size,
                                    const QList<ScreenInfo>& screens, const std::optional<ScreenInfo>& mainScreen)
{
    const double w = size.width();
    const double h = size.height();
    // An anchor of zero width is treated the same as having no anchor.
    if (anchorRect && anchorRect->width() > 0) {
        const QRectF anchor = *anchorRect;
        QRectF visible;
        // The first screen whose frame meets the anchor wins. If none does and there is no main
        // screen, `visible` stays a null rectangle at the origin.
        const auto touching = std::find_if(screens.begin(), screens.end(),
                                           [&](const ScreenInfo& s) { return s.frame.intersects(anchor); });
        if (touching != screens.end())
            visible = touching->visibleFrame;
        else if (mainScreen)
            visible = mainScreen->visibleFrame;
        // Below the anchor when it sits in the upper half of the screen, above it in the lower half.
        double y = visible.center().y() > anchor.center().y() ? maxY(anchor) + 4 : minY(anchor) - 4 - h;
        // The upper limit is applied last, so a card taller than the work area is held against its
        // top edge.
        y = std::max(y, minY(visible) + 8);
        y = std::min(maxY(visible) - h - 8, y);
        // Centred on the anchor, and 8 points inside the area like the height: a pill near a side of its
        // screen does not push the card off it.
        double x = std::max(anchor.center().x() - w / 2, visible.x() + 8);
        x = std::min(visible.x() + visible.width() - w - 8, x);
        return {x, y};
    }
    if (!mainScreen)
        return {0, 0};
    const QRectF visible = mainScreen->visibleFrame;
    // Without an anchor the card is centred horizontally and sits 60 points up from the work
    // area's lower edge, in y-up coordinates.
    return {visible.center().x() - w / 2, minY(visible) + 60};
}

void NoAudioNoticeWindow::show(std::optional<QRectF> anchorRect, std::function<void()> onSelectMicrophone)
{
    // Dismissing first keeps at most one card on screen and cancels the old timer before a new one
    // is set.
    dismiss();

    QString deviceName = QStringLiteral("your microphone");
    bool isExternal = false;
    bool isBluetooth = false;
    // With no current device, the defaults give "your microphone", treat it as built-in and show
    // no hint.
    if (const auto device = VoiceInputService::shared().currentDevice()) {
        deviceName = device->name;
        isExternal = !device->isBuiltIn;
        isBluetooth = device->isBluetooth;
    }
    auto view = std::make_unique<NoAudioNoticeView>(deviceName, isExternal, isBluetooth);
    // The card is closed before the caller's callback runs, and a null callback is skipped.
    view->onSelectMicrophone = [callback = std::move(onSelectMicrophone)] {
        dismiss();
        if (callback)
            callback();
    };
    view->onClose = [] { dismiss(); };

    // An object that is not a QQuickWindow fails the cast and is handled like no object at all.
    std::unique_ptr<QQuickWindow> panel(qobject_cast<QQuickWindow*>(
        createView(QStringLiteral("Tevu.VoiceUi"), QStringLiteral("NoAudioNoticePanel"),
                   {{QStringLiteral("viewModel"), QVariant::fromValue(static_cast<QObject*>(view.get()))}})
            .release()));
    // On failure nothing is stored, and the view is freed when it goes out of scope. The earlier
    // card is already gone.
    if (!panel) {
        log(QStringLiteral("❌ The no-audio notice could not be created"));
        return;
    }
    // The panel takes the card's size at this moment and keeps it.
    const QSizeF size(panel->width(), panel->height());
    const Screens& screens = *env().platform->screens;
    const QPointF at = origin(anchorRect, size, screens.screens(), screens.mainScreen());
    // origin works in y-up coordinates, so the rectangle goes through screens.toQt before
    // setGeometry.
    panel->setGeometry(screens.toQt(QRectF(at, size)).toRect());
    panel->show();
    panel->raise();

    NoticeState& state = notice();
    // The timer is created while `view` still holds the object whose pointer it is given.
    // Assigning the handle replaces the one dismiss() cancelled above.
    state.closeTimer = env().scheduler->after(7s, view.get(), [] { dismiss(); });
    state.view = std::move(view);
    state.currentPanel = std::move(panel);
}

void NoAudioNoticeWindow::dismiss()
{
    NoticeState& state = notice();
    // Cancelling here means a card closed by hand leaves no timer behind to close the next one.
    state.closeTimer.cancel();
    if (state.currentPanel)
        state.currentPanel->hide();
    // The card's own button may be what called us: its objects go once the event is over.
    if (state.currentPanel)
        state.currentPanel.release()->deleteLater();
    // Each object is released from its unique_ptr before deleteLater, so it is deleted only once,
    // by Qt's event loop.
    if (state.view)
        state.view.release()->deleteLater();
}

QQuickWindow* NoAudioNoticeWindow::currentPanel()
{
    // Null when no card has been shown or after dismiss().
    return notice().currentPanel.get();
}

NoAudioNoticeView* NoAudioNoticeWindow::currentView()
{
    return notice().view.get();
}

}  // namespace tevu
