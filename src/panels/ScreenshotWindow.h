#pragma once

#include "core/Error.h"
#include "core/Scheduler.h"
#include "panels/PanelWindow.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QRectF>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace tevu {

class HeightMessageHandler;
class MathWebView;

// The screenshot question panel: a compact card (680 x 254) with the captured picture and a question field.
// The first question expands it downwards into a results area where the answer streams in through the
// answer renderer, created at that moment; after each answer it offers Save to Notes, Copy, the answer's
// follow-up suggestions and a follow-up question bar. The conversation keeps the last 20 turns' text for the
// follow-ups; the picture goes only with questions typed into the top field. The panel takes the keyboard,
// closes on Escape and never shrinks. Its view is ScreenshotPanel.qml; frames are y-up. Main thread.
class ScreenshotWindow : public QObject {
    Q_OBJECT
    Q_PROPERTY(QUrl imageSource READ imageSource CONSTANT)
    Q_PROPERTY(bool isExpanded READ expanded NOTIFY changed)
    Q_PROPERTY(bool isLoading READ loading NOTIFY changed)
    Q_PROPERTY(bool isRendererVisible READ rendererVisible NOTIFY changed)
    Q_PROPERTY(bool hasFollowUpBar READ hasFollowUpBar NOTIFY changed)
    Q_PROPERTY(bool isFollowUpBarVisible READ followUpBarVisible NOTIFY changed)
    Q_PROPERTY(bool hasAnswerButtons READ hasAnswerButtons NOTIFY changed)
    Q_PROPERTY(bool isCopyConfirmed READ copyConfirmed NOTIFY changed)
    Q_PROPERTY(bool isNotesConfirmed READ notesConfirmed NOTIFY changed)
    Q_PROPERTY(bool isDark READ isDarkMode NOTIFY changed)
    Q_PROPERTY(bool isFollowUpBarDark READ followUpBarDark NOTIFY changed)
    Q_PROPERTY(QString inputText READ inputText WRITE setInputText NOTIFY inputTextChanged)
    Q_PROPERTY(QString followUpText READ followUpText WRITE setFollowUpText NOTIFY followUpTextChanged)

public:
    using HistoryEntry = QMap<QString, QString>;  // exactly "role" and "content"

    explicit ScreenshotWindow(const QString& imagePath);
    ~ScreenshotWindow() override;

    // --- fields ---
    bool isExpanded = false;
    QString rawMarkdown;
    QList<HistoryEntry> conversationHistory;
    static constexpr int maxConversationHistory = 20;
    QStringList followUpSuggestions;
    QString currentQuery;
    const QString imagePath;
    std::optional<QString> imageBase64;
    static constexpr qreal collapsedWidth = 680;
    static constexpr qreal imagePreviewHeight = 200;
    static constexpr qreal inputBarHeight = 54;
    static constexpr qreal compactHeight = imagePreviewHeight + inputBarHeight;
    static constexpr qreal minExpandedHeight = 350;
    static constexpr qreal maxExpandedHeight = 600;
    static constexpr qreal cornerRadius = 16;
    qreal currentExpandedHeight = minExpandedHeight;
    // Set by the owner; called after the panel closed.
    std::function<void()> onClose;
    TimerHandle heightAdjustmentTimer;
    qreal pendingHeight = 0;

    static constexpr Duration expandDuration{200};
    static constexpr Duration resizeDuration{150};
    static constexpr Duration heightDebounce{200};
    static constexpr Duration confirmationTime{1500};
    static inline const QString placeholder = QStringLiteral("Ask about this screenshot...");
    static inline const QString followUpPlaceholder = QStringLiteral("Ask a follow-up question...");
    static inline const QString noImageError = QStringLiteral("**Error:** Could not load screenshot image.");
    static inline const QString noteTitle = QStringLiteral("Screenshot Analysis");
    static inline const QString deallocatedLogLine = QStringLiteral("ScreenshotWindow deallocated");
    static inline const QString followUpOpen = QStringLiteral("<!--FOLLOWUP-->");
    static inline const QString followUpClose = QStringLiteral("<!--/FOLLOWUP-->");

    // Positions the compact card, shows it and puts the keyboard into its question field.
    void show();
    // Escape: stops the answer in flight, hides the panel and tells the owner.
    Q_INVOKABLE void closeWindow();

    // The controls' actions.
    Q_INVOKABLE void submitQuery();
    Q_INVOKABLE void submitFollowUpQuery();
    Q_INVOKABLE void copyContent();
    Q_INVOKABLE void saveToNotes();
    void handleFollowUpClick(int index);
    void handleHeightChange(qreal height);

    // The steps of a question, open to tests.
    void expandAndSubmit(const QString& question);
    void sendQuery(const QString& question, bool isFollowUp);

    // The answer as shown, copied and saved: the text before a follow-up block, trimmed; all of it without one.
    QString shownAnswer() const { return shownAnswer(rawMarkdown); }
    static QString shownAnswer(const QString& rawMarkdown);
    // The suggestion lines of the first follow-up block; none without a well-formed block.
    static QStringList parseFollowUpSuggestions(const QString& rawMarkdown);
    // The last maxConversationHistory entries.
    static QList<HistoryEntry> trimmedHistory(const QList<HistoryEntry>& history);
    // The note's body: a heading, when it was saved, the picture (when its bytes are given) and the answer
    // with bold and emphasis marked up, paragraphs and line breaks; the answer's own "&", "<" and ">" are kept
    // as text.
    static QString noteBody(const QString& answer, const QString& savedOn, const std::optional<QByteArray>& png);
    // How the saving time reads in the note: the user's locale, medium date and short time.
    static QString savedOnText(const QDateTime& time);

    // Geometry, y up. The compact card's frame on a screen of this size (its origin is not added), before the
    // work area has a say: the card, and the panel as it grows, stay inside it.
    static QRectF compactFrame(const QRectF& screen);
    // The height a reported content height asks for: content + 48 + 254, kept within 350 and 600.
    static qreal heightFor(qreal contentHeight);

    // Hidden, without onClose: the owner drops a panel it replaces this way.
    void orderOut();
    bool isVisible() const;
    QRectF frame() const { return panelWindow::frame(panel); }
    QQuickWindow* window() const { return panel; }
    MathWebView* mathWebView() const { return renderer.get(); }
    bool isDarkMode() const;

    // What QML reads.
    QUrl imageSource() const;
    bool expanded() const { return isExpanded; }
    bool loading() const { return isLoadingShown; }
    bool rendererVisible() const { return isRendererShown; }
    bool hasFollowUpBar() const { return followUpBarExists; }
    bool followUpBarVisible() const { return followUpBarExists && followUpBarShown; }
    bool hasAnswerButtons() const { return answerButtons; }
    bool copyConfirmed() const { return copyConfirmation.shown; }
    bool notesConfirmed() const { return notesConfirmation.shown; }
    bool followUpBarDark() const { return followUpBarIsDark; }
    QString inputText() const { return input; }
    void setInputText(const QString& text);
    QString followUpText() const { return followUpInput; }
    void setFollowUpText(const QString& text);

Q_SIGNALS:
    void changed();
    void inputTextChanged();
    void followUpTextChanged();
    // The view moves the keyboard focus.
    void focusInputField();
    void focusFollowUpField();

private:
    void setupResultsArea();
    void showResults();
    void animateToHeight(qreal height);
    void addAnswerButtons();
    void setupFollowUpInput();
    void layoutForFollowUp();
    void showLoading();
    void handleChunk(const QString& piece);
    void handleQueryComplete(const QString& question);
    void handleQueryError(const Error& error);
    void render(const QString& markdown);
    // A button's symbol shows "checkmark" for a while after its action.
    struct Confirmation {
        bool shown = false;
        TimerHandle restore;
    };
    void confirm(Confirmation& confirmation);
    void endConfirmation(Confirmation& confirmation);

    QPointer<QQuickWindow> panel;
    std::unique_ptr<HeightMessageHandler> heightHandler;
    std::unique_ptr<MathWebView> renderer;
    FrameAnimation animation;
    Confirmation copyConfirmation;
    Confirmation notesConfirmation;
    QString input;
    QString followUpInput;
    bool isLoadingShown = false;
    bool isRendererShown = false;
    bool followUpBarExists = false;
    bool followUpBarShown = false;
    bool followUpBarIsDark = false;
    bool answerButtons = false;
    bool awaitingFirstPiece = false;
    // Moves with every request: the handlers of a replaced request do nothing.
    quint64 requestNumber = 0;
};

}  // namespace tevu
