#pragma once

#include "core/Error.h"
#include "core/Scheduler.h"
#include "panels/PanelWindow.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QRectF>
#include <QString>

#include <functional>

namespace tevu {

// The reply composer: a slim "X Reply" bar (500 x 50) that asks the model for a reply to the selected post
// as soon as it is shown, grows downwards into a result area while the reply streams in, counts its
// characters and puts the finished reply on the clipboard by itself; Copy copies it again. One reply per
// panel: no editing, no second try. Closing (its button, Escape) leaves a running request to finish, and be
// charged, in the background. Its view is XReplyPanel.qml; frames are y-up. Main thread.
class XReplyWindow : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool isExpanded READ expanded NOTIFY changed)
    Q_PROPERTY(bool isGenerating READ generating NOTIFY changed)
    Q_PROPERTY(bool isResultAreaShown READ resultAreaShown NOTIFY changed)
    Q_PROPERTY(QString resultText READ resultText NOTIFY changed)
    Q_PROPERTY(bool isResultError READ resultError NOTIFY changed)
    Q_PROPERTY(QString characterCountText READ characterCountText NOTIFY changed)
    Q_PROPERTY(QString copyTitle READ copyTitle NOTIFY changed)
    Q_PROPERTY(bool isCopyConfirmed READ copyConfirmed NOTIFY changed)
    Q_PROPERTY(bool isDark READ isDark NOTIFY changed)

public:
    explicit XReplyWindow(const QString& selectedText);
    ~XReplyWindow() override;

    // --- fields ---
    bool isExpanded = false;
    bool isGenerating = false;
    const QString originalText;
    QString generatedReply;
    static constexpr qreal collapsedWidth = 500;
    static constexpr qreal collapsedHeight = 50;
    static constexpr qreal expandedWidth = 500;
    static constexpr qreal expandedHeight = 350;
    static constexpr qreal cornerRadius = 16;
    // Set by the owner; called after the panel closed.
    std::function<void()> onClose;

    static constexpr Duration generateDelay{200};
    static constexpr Duration expandDuration{300};
    static constexpr Duration autoCopyConfirmation{2000};
    static constexpr Duration copyConfirmation{1500};
    static constexpr Duration errorVisibleFor{2500};
    static inline const QString titleText = QStringLiteral("X Reply");
    static inline const QString noCredits = QStringLiteral("No credits remaining");

    // Shows the bar, takes the keyboard and starts generating 0.2 s later.
    void show();
    Q_INVOKABLE void copyReply();
    Q_INVOKABLE void closeWindow();

    // The composer's frame on a screen of this size (its origin is not added), y up, before the work area
    // has a say: the bar, and the grown panel, open inside it.
    static QRectF collapsedFrame(const QRectF& screen);

    // Hidden, without onClose: the owner drops a panel it replaces this way.
    void orderOut();
    bool isVisible() const;
    QRectF frame() const { return panelWindow::frame(panel); }
    QQuickWindow* window() const { return panel; }

    QString title() const { return titleText; }
    bool expanded() const { return isExpanded; }
    bool generating() const { return isGenerating; }
    bool resultAreaShown() const { return resultAreaRevealed; }
    QString resultText() const { return shownText; }
    bool resultError() const { return shownAsError; }
    QString characterCountText() const { return QString::number(characterCount) + QStringLiteral(" chars"); }
    QString copyTitle() const { return copyConfirmed() ? QStringLiteral("Copied!") : QStringLiteral("Copy"); }
    bool copyConfirmed() const { return copiedShown; }
    bool isDark() const;

Q_SIGNALS:
    void changed();

private:
    void startGenerating();
    void expandWindow();
    void revealResultArea();
    void requestReply();
    void updateCharacterCount(const QString& text);
    void finishGeneration(const QString& reply);
    void showError(const QString& message);
    void writeReplyToPasteboard(Duration confirmation);

    QPointer<QQuickWindow> panel;
    FrameAnimation animation;
    TimerHandle generateTimer;
    TimerHandle copyRestore;
    TimerHandle errorClear;
    bool resultAreaRevealed = false;
    QString shownText;
    bool shownAsError = false;
    int characterCount = 0;
    bool copiedShown = false;
};

}  // namespace tevu
