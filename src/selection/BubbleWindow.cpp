/*
 * Manages the bubble's panel and where it goes on screen. A single spare panel, held in a shared
 * instance, is given to each new bubble by the constructor and taken back by the destructor, so
 * the QML view need not be rebuilt for every bubble; prepare fills the spare ahead of time.
 * presentNearPointer runs the steps in order: show fills the properties the view reads,
 * fittingSize measures the polished row, originNearMouse clamps the origin to the main screen's
 * visible frame, scheduleAutoHide arms the timer, and orderFront shows the panel. A clicked button
 * comes back through actionSelected to handleAction, which runs the matching callback and hides
 * the panel.
 */
#include "BubbleWindow.h"

#include "app/Appearance.h"
#include "app/QmlViews.h"
#include "core/Environment.h"
#include "core/Shared.h"
#include "platform/Platform.h"
#include "platform/Screens.h"
#include "selection/AppIconImageProvider.h"
#include "selection/BubbleMenuOrderManager.h"

#include <QCoreApplication>
#include <QQuickItem>

namespace tevu {

namespace {

// The visible frame the placement read last, and when: reused for 2 s even if the main screen changed.
struct VisibleFrameCache {
    std::optional<QRectF> frame;
    Duration readAt{0};
    bool valid = false;
};

// Falls back to the first listed screen when no main screen is reported; with no screens at all,
// nullopt is cached too, so placement goes unclamped for up to 2 s. valid keeps the first call
// from treating the zero readAt as a fresh read.
std::optional<QRectF> mainVisibleFrame()
{
    VisibleFrameCache& cache = sharedInstance<VisibleFrameCache>();
    const Duration now = env().scheduler->now();
    if (cache.valid && now - cache.readAt < BubbleWindow::visibleFrameCacheLife)
        return cache.frame;
    const Screens& screens = *env().platform->screens;
    std::optional<ScreenInfo> screen = screens.mainScreen();
    if (!screen && !screens.screens().isEmpty())
        screen = screens.screens().first();
    cache.frame = screen ? std::optional<QRectF>(screen->visibleFrame) : std::nullopt;
    cache.readAt = now;
    cache.valid = true;
    return cache.frame;
}

// The panel of the last bubble, hidden, waiting for the next one: building a panel and its view is most of
// what showing a bubble would cost otherwise.
struct SparePanel {
    QPointer<QQuickWindow> window;
    // The spare is deleted only while the application object still exists; after that it is left
    // alone.
    ~SparePanel()
    {
        if (QCoreApplication::instance())
            delete window.data();
    }
};

QQuickWindow* makePanel()
{
    // The view starts with a null bubble property; the constructor sets it to the bubble that
    // takes the panel.
    std::unique_ptr<QObject> created = createView(QStringLiteral("Tevu.Selection"), QStringLiteral("BubbleWindow"),
                                                  {{QStringLiteral("bubble"), QVariant()}});
    auto* window = qobject_cast<QQuickWindow*>(created.get());
    if (!window)
        return nullptr;  // the reason is logged
    // Ownership leaves the unique_ptr only for a QQuickWindow; any other created object is
    // destroyed when created goes out of scope.
    created.release();
    // Shown without taking the focus from the application that holds the selection.
    window->setProperty("_q_showWithoutActivating", true);
    return window;
}

}  // namespace

void BubbleWindow::prepare()
{
    SparePanel& spare = sharedInstance<SparePanel>();
    if (!spare.window)
        spare.window = makePanel();
}

BubbleWindow::BubbleWindow()
{
    SparePanel& spare = sharedInstance<SparePanel>();
    // Taking the spare clears its slot, so two bubbles never share a panel. panel stays null when
    // the view fails to build, and the methods that touch it check for that.
    panel = spare.window ? spare.window.data() : makePanel();
    spare.window.clear();
    if (!panel)
        return;
    panel->resize(defaultSize.toSize());
    panel->setProperty("bubble", QVariant::fromValue<QObject*>(this));
    // Frames come from the render thread.
    connect(panel, &QQuickWindow::frameSwapped, this, [this] {
        // Only the first frame after scheduleAutoHide, and only while shown, restarts the 5 s
        // count; clearing awaitingFirstFrame makes later frames do nothing.
        if (!awaitingFirstFrame || !isVisible())
            return;
        awaitingFirstFrame = false;
        startAutoHide();
    }, Qt::QueuedConnection);
}

// The panel goes back as the spare, hidden and with its bubble property cleared so the view no
// longer points at this object; when a spare already exists this panel is deleted instead, keeping
// one spare.
BubbleWindow::~BubbleWindow()
{
    if (!panel)
        return;
    panel->hide();
    panel->setProperty("bubble", QVariant());
    SparePanel& spare = sharedInstance<SparePanel>();
    if (spare.window)
        delete panel.data();
    else
        spare.window = panel;
}

void BubbleWindow::show(const QString& selectedText)
{
    xReplyEnabled = env().preferences->boolValue(xReplyEnabledKey);
    items = BubbleMenuOrderManager::shared().enabledItems();
    text = selectedText;
    darkAppearance = tevu::isDarkAppearance();
    // contentBuilt lets fittingSize measure the menu instead of returning the default; the single
    // contentChanged refreshes every property the view binds.
    contentBuilt = true;
    Q_EMIT contentChanged();
}

void BubbleWindow::actionSelected(const QString& actionId)
{
    handleAction(actionId, text);
}

void BubbleWindow::handleAction(const QString& actionId, const QString& selectedText)
{
    // An unknown id leaves callback null: nothing is called, but the bubble still hides.
    const std::function<void(const QString&)>* callback = nullptr;
    if (actionId == QLatin1String("Copy"))
        callback = &onCopySelected;
    else if (actionId == QLatin1String("Translate"))
        callback = &onTranslateSelected;
    else if (actionId == QLatin1String("XReply"))
        callback = &onXReplySelected;
    else if (actionId == QLatin1String("Dictionary"))
        callback = &onAddToDictionarySelected;
    else if (actionId == QLatin1String("Search"))
        callback = &onSearchSelected;
    else if (actionId == QLatin1String("Snippet"))
        callback = &onSnippetSelected;
    else if (actionId == QLatin1String("Ask"))
        callback = &onAskSelected;
    else if (actionId == QLatin1String("Rewrite"))
        callback = &onRewriteSelected;
    // The callback may destroy this bubble; orderOut runs only if it is still alive.
    QPointer<BubbleWindow> self(this);
    if (callback && *callback) {
        // A copy: the callback may replace itself, or the owner may drop this bubble while it runs.
        const std::function<void(const QString&)> call = *callback;
        call(selectedText);
    }
    if (self)
        orderOut();
}

void BubbleWindow::scheduleAutoHide()
{
    awaitingFirstFrame = true;
    startAutoHide();
}

void BubbleWindow::startAutoHide()
{
    // Cancelling first means each call restarts the full 5 s from now rather than arming a second
    // hide.
    autoHide.cancel();
    autoHide = env().scheduler->after(autoHideDelay, this, [this] { orderOut(); });
}

void BubbleWindow::presentNearPointer(const QString& selectedText)
{
    const QPointF mouse = env().platform->screens->mouseLocation();
    show(selectedText);
    const QSizeF size = fittingSize();
    setFrame(QRectF(originNearMouse(mouse, size), size));
    scheduleAutoHide();
    orderFront();
}

QSizeF BubbleWindow::fittingSize() const
{
    QQuickItem* menu = panel ? panel->findChild<QQuickItem*>(QStringLiteral("bubbleMenu")) : nullptr;
    if (!contentBuilt || !menu)
        return defaultSize;
    // The row lays its buttons out when the scene is next polished; the size is wanted before it is shown.
    if (auto* row = menu->findChild<QQuickItem*>(QStringLiteral("bubbleRow")))
        row->ensurePolished();
    // Rounded up so the panel is never a fraction smaller than its content: 212.3 by 43.6 becomes
    // 213 by 44.
    return {std::ceil(menu->implicitWidth()), std::ceil(menu->implicitHeight())};
}

void BubbleWindow::setFrame(const QRectF& frame)
{
    if (panel)
        panel->setGeometry(env().platform->screens->toQt(frame).toRect());
}

QRectF BubbleWindow::frame() const
{
    return panel ? env().platform->screens->fromQt(QRectF(panel->geometry())) : QRectF();
}

void BubbleWindow::orderFront()
{
    if (!panel)
        return;
    panel->show();
}

void BubbleWindow::orderOut()
{
    if (panel)
        panel->hide();
}

bool BubbleWindow::isVisible() const
{
    return panel && panel->isVisible();
}

QUrl BubbleWindow::appIconSource() const
{
    return AppIconImageProvider::iconSource();
}

QVariantList BubbleWindow::orderedItemsForView() const
{
    QVariantList list;
    for (const BubbleMenuItem& item : items) {
        list << QVariantMap{{QStringLiteral("id"), item.id},
                            {QStringLiteral("icon"), item.icon},
                            {QStringLiteral("label"), item.label},
                            {QStringLiteral("useAppIcon"), item.useAppIcon}};
    }
    return list;
}

QPointF BubbleWindow::originNearMouse(QPointF mouseLocation, QSizeF size)
{
    return originNearMouse(mouseLocation, size, mainVisibleFrame());
}

QPointF BubbleWindow::originNearMouse(QPointF mouseLocation, QSizeF size, const std::optional<QRectF>& visibleFrame)
{
    const qreal mx = mouseLocation.x();
    const qreal my = mouseLocation.y();
    const qreal w = size.width();
    const qreal h = size.height();
    // Without a frame the origin is the pointer's x and my - h - 10, not clamped.
    if (!visibleFrame)
        return {mx, my - h - 10};
    const qreal minX = visibleFrame->x();
    const qreal maxX = visibleFrame->x() + visibleFrame->width();
    const qreal minY = visibleFrame->y();
    const qreal maxY = visibleFrame->y() + visibleFrame->height();

    qreal x = mx;
    qreal y = my - h - 10;
    // Example with a frame from x 0 to 1440 and w 300: mx 1300 gives 1600 > 1420, so x = 1440 -
    // 300 - 20 = 1120; mx 5 gives x = 20.
    if (x < minX + 20)
        x = minX + 20;
    else if (x + w > maxX - 20)
        x = maxX - w - 20;
    // Example with minY 0, h 44, my 30: y = 30 - 44 - 10 = -24 < 20, so the panel moves above the
    // pointer to y = 50.
    if (y < minY + 20)
        y = my + 20;
    // Checked after the flip, so this cap wins when both apply: maxY 900, h 44, my 890 gives y =
    // 836, and 880 > 860 makes y = 816.
    if (y + h > maxY - 40)
        y = maxY - h - 40;
    return {x, y};
}

}  // namespace tevu
