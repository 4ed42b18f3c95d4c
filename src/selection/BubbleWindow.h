#pragma once

#include "core/Scheduler.h"
#include "selection/BubbleMenuItem.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQuickWindow>
#include <QRectF>
#include <QSizeF>
#include <QUrl>
#include <QVariantList>

#include <functional>
#include <optional>

namespace tevu {

// The selection bubble: a small floating pill of action buttons beside the pointer, in a panel that never
// takes the keyboard (BubbleWindow.qml). It only shows the enabled actions in the user's order and reports
// the clicked one with the selected text through its eight callbacks; its owner decides what each action
// does. A bubble serves one selection; its panel and view outlive it, hidden, for the next bubble, so that
// showing one only fills and places it. Frames are in the product's coordinates (y up).
class BubbleWindow : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasContent READ hasContent NOTIFY contentChanged)
    Q_PROPERTY(QString selectedText READ selectedText NOTIFY contentChanged)
    Q_PROPERTY(bool isXReplyEnabled READ isXReplyEnabled NOTIFY contentChanged)
    Q_PROPERTY(QVariantList orderedItems READ orderedItemsForView NOTIFY contentChanged)
    Q_PROPERTY(bool isDarkAppearance READ isDarkAppearance NOTIFY contentChanged)
    Q_PROPERTY(QUrl appIconSource READ appIconSource NOTIFY contentChanged)

public:
    static inline const QString xReplyEnabledKey = QStringLiteral("tevu_x_reply_enabled");
    static constexpr QSizeF defaultSize{300, 44};
    static constexpr Duration autoHideDelay{5000};
    // How long a read of the screen's visible frame is reused by the placement.
    static constexpr Duration visibleFrameCacheLife{2000};

    BubbleWindow();
    ~BubbleWindow() override;

    // Builds the panel and its view ahead of the first bubble (once the app is up and idle).
    static void prepare();

    std::function<void(const QString& selectedText)> onTranslateSelected;
    std::function<void(const QString& selectedText)> onXReplySelected;
    std::function<void(const QString& selectedText)> onCopySelected;
    std::function<void(const QString& selectedText)> onAddToDictionarySelected;
    std::function<void(const QString& selectedText)> onSearchSelected;
    std::function<void(const QString& selectedText)> onSnippetSelected;
    std::function<void(const QString& selectedText)> onAskSelected;
    std::function<void(const QString& selectedText)> onRewriteSelected;

    // Builds the content for the text: the enabled actions in the user's order and, when switched on, the
    // reply button. It neither sizes, places nor shows the panel.
    void show(const QString& selectedText);
    // Calls the action's callback (if any) with the text, then hides the bubble in every case.
    void handleAction(const QString& actionId, const QString& selectedText);
    // Hides the bubble 5.0 s from now, whatever happens meanwhile; when its first frame reaches the screen
    // later than now (a slow show), the 5.0 s count from that frame instead.
    void scheduleAutoHide();

    // What the owner does to show a bubble once its callbacks are installed: content, size, placement
    // beside the pointer, auto-hide, front.
    void presentNearPointer(const QString& selectedText);

    // The content's own size (the row plus its margins, 44 high); the default size without content.
    QSizeF fittingSize() const;
    void setFrame(const QRectF& frame);
    QRectF frame() const;
    void orderFront();
    void orderOut();
    bool isVisible() const;
    QQuickWindow* window() const { return panel; }

    // The panel's origin for a pointer position, both in screen coordinates with y up: its top edge 10
    // points below the pointer (20 above it when there is no room below), kept 20 points inside the visible
    // frame sideways and 40 below its top. The frame of the main screen is read at most every 2 s.
    static QPointF originNearMouse(QPointF mouseLocation, QSizeF size);
    static QPointF originNearMouse(QPointF mouseLocation, QSizeF size, const std::optional<QRectF>& visibleFrame);

    bool hasContent() const { return contentBuilt; }
    QString selectedText() const { return text; }
    bool isXReplyEnabled() const { return xReplyEnabled; }
    QList<BubbleMenuItem> orderedItems() const { return items; }
    bool isDarkAppearance() const { return darkAppearance; }
    QUrl appIconSource() const;

    // For the view: a button was clicked.
    Q_INVOKABLE void actionSelected(const QString& actionId);

Q_SIGNALS:
    void contentChanged();

private:
    QVariantList orderedItemsForView() const;

    void startAutoHide();

    QPointer<QQuickWindow> panel;
    TimerHandle autoHide;
    bool awaitingFirstFrame = false;
    bool contentBuilt = false;
    QString text;
    bool xReplyEnabled = false;
    bool darkAppearance = false;
    QList<BubbleMenuItem> items;
};

}  // namespace tevu
