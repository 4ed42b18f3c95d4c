/*
 * Holds the state behind the screenshot question panel: the picture, read once in the constructor
 * and re-encoded as base64 PNG, goes with each question, and answers stream back into a web
 * renderer created on the first expansion. A question from submitQuery, submitFollowUpQuery or
 * handleFollowUpClick ends in sendQuery; its streaming callbacks reach handleChunk,
 * handleQueryComplete or handleQueryError only while requestNumber still matches. Completion
 * records the turn, parses suggestions, adds the answer buttons and shows the follow-up bar.
 * Height reports from the page pass through handleHeightChange, a debounce timer and
 * animateToHeight, and only ever grow the panel.
 */
#include "ScreenshotWindow.h"

#include "app/Appearance.h"
#include "app/QmlViews.h"
#include "app/WindowFit.h"
#include "commandbar/providers/NoteFiles.h"
#include "core/Environment.h"
#include "core/TimingCurves.h"
#include "core/Log.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "services/OpenAIService.h"
#include "web/HeightMessageHandler.h"
#include "web/MathWebView.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>

namespace tevu {

namespace {

// Spaces and tabs only: a suggestion line is trimmed of these, never of line breaks.
QString trimmedOfSpacesAndTabs(const QString& line)
{
    // Walks inward from both ends; for example "  - Why? \t" becomes "- Why?", and a line of
    // blanks becomes empty.
    qsizetype start = 0;
    qsizetype end = line.size();
    while (start < end && (line.at(start) == u' ' || line.at(start) == u'\t'))
        ++start;
    while (end > start && (line.at(end - 1) == u' ' || line.at(end - 1) == u'\t'))
        --end;
    return line.mid(start, end - start);
}

// An item and all it holds, out of Tab's way.
void keepOutOfTabChain(QQuickItem* item)
{
    // Children that appear later are caught by the childrenChanged connection made in
    // setupResultsArea, which calls this again.
    item->setActiveFocusOnTab(false);
    for (QQuickItem* child : item->childItems())
        keepOutOfTabChain(child);
}

}  // namespace

ScreenshotWindow::ScreenshotWindow(const QString& path) : imagePath(path)
{
    // The file is decoded and saved again as PNG, whatever its format; a null image or a failed
    // save leaves imageBase64 empty, and sendQuery then shows noImageError instead of asking.
    const QImage image(path);
    if (!image.isNull()) {
        QByteArray png;
        QBuffer buffer(&png);
        if (buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG") && !png.isEmpty())
            imageBase64 = QString::fromLatin1(png.toBase64());
    }
    // The view model is this object; if creation fails, panel stays null and the methods below
    // check it before touching the window.
    panel = panelWindow::create(QStringLiteral("ScreenshotPanel"),
                                {{QStringLiteral("viewModel"), QVariant::fromValue<QObject*>(this)}});
    if (panel)
        panelWindow::setFrame(panel, inWorkArea(compactFrame(panelWindow::mainScreenFrame())));
}

ScreenshotWindow::~ScreenshotWindow()
{
    // Timers and the animation stop first so none fires into a half-destroyed object; the
    // renderer's callbacks are cleared before it goes.
    heightAdjustmentTimer.cancel();
    endConfirmation(copyConfirmation);
    endConfirmation(notesConfirmation);
    animation.stop();
    if (renderer) {
        renderer->onHeightChanged = nullptr;
        renderer->onFollowUpClicked = nullptr;
    }
    // The renderer was configured with a pointer to heightHandler, so it is destroyed before the
    // handler.
    renderer.reset();
    heightHandler.reset();
    // panel is a QPointer: a window already destroyed yields null here, and deleting null does
    // nothing.
    delete panel.data();
    log(deallocatedLogLine);
}

// --- geometry ---

QRectF ScreenshotWindow::compactFrame(const QRectF& screen)
{
    // Centred, then offset by 100; on a 1440 x 900 screen this gives x = (1440 - 680) / 2 = 380
    // and y = (900 - 254) / 2 + 100 = 423.
    return {(screen.width() - collapsedWidth) * 0.5, (screen.height() - compactHeight) * 0.5 + 100, collapsedWidth,
            compactHeight};
}

qreal ScreenshotWindow::heightFor(qreal contentHeight)
{
    // 48 is added to the content and the compact card's 254; content 200 gives 502, content 10
    // gives 312 and is raised to 350, content 400 gives 702 and is held to 600.
    return std::clamp(contentHeight + 48 + compactHeight, minExpandedHeight, maxExpandedHeight);
}

// --- showing and closing ---

void ScreenshotWindow::show()
{
    // The field, history and suggestions reset even when there is no panel; the expansion state
    // and the renderer are kept.
    setInputText(QString());
    conversationHistory.clear();
    followUpSuggestions.clear();
    if (!panel)
        return;
    // Without a main screen the frame set in the constructor stands.
    if (env().platform->screens->mainScreen())
        panelWindow::setFrame(panel, inWorkArea(compactFrame(panelWindow::mainScreenFrame())));
    panel->show();
    panel->raise();
    panel->requestActivate();
    Q_EMIT focusInputField();
}

void ScreenshotWindow::closeWindow()
{
    // The shared service's answer is stopped before the panel hides, so no further pieces arrive
    // for this panel.
    OpenAIService::shared().stopAnswerInFlight();
    heightAdjustmentTimer.cancel();
    animation.stop();
    if (panel)
        panel->hide();
    if (onClose)
        onClose();
}

void ScreenshotWindow::orderOut()
{
    animation.stop();
    if (panel)
        panel->hide();
}

bool ScreenshotWindow::isVisible() const
{
    return panel && panel->isVisible();
}

bool ScreenshotWindow::isDarkMode() const
{
    return isDarkAppearance();
}

QUrl ScreenshotWindow::imageSource() const
{
    return QUrl::fromLocalFile(imagePath);
}

void ScreenshotWindow::setInputText(const QString& text)
{
    // Equal text is ignored, so a QML binding writing back the same value emits no signal and
    // cannot loop.
    if (text == input)
        return;
    input = text;
    Q_EMIT inputTextChanged();
}

void ScreenshotWindow::setFollowUpText(const QString& text)
{
    if (text == followUpInput)
        return;
    followUpInput = text;
    Q_EMIT followUpTextChanged();
}

// --- expansion and growth ---

void ScreenshotWindow::setupResultsArea()
{
    // Runs once: after a renderer exists, or with no panel or no item named rendererArea, nothing
    // happens, and render() then shows nothing.
    if (renderer || !panel)
        return;
    QQuickItem* area = panel->findChild<QQuickItem*>(QStringLiteral("rendererArea"));
    if (!area)
        return;
    // The web engine starts with the first question, never before.
    heightHandler = std::make_unique<HeightMessageHandler>();
    MathWebView::Configuration configuration;
    configuration.messageHandler = heightHandler.get();
    renderer = std::make_unique<MathWebView>(qmlEngine(), area, configuration);
    // The answer is read, as the panels' other answers are, not a stop for Tab: the keyboard goes from Send
    // to the follow-up field, and Copy takes the answer. The engine makes the page's item as it loads.
    if (QQuickItem* view = renderer->item()) {
        keepOutOfTabChain(view);
        connect(view, &QQuickItem::childrenChanged, this, [view] { keepOutOfTabChain(view); });
    }
    // The handler forwards the page's height messages, which need the renderer they came from.
    heightHandler->mathWebView = renderer.get();
    // The callbacks hold the panel weakly and do nothing once it is destroyed.
    const QPointer<ScreenshotWindow> self(this);
    renderer->onHeightChanged = [self](qreal height) {
        if (self)
            self->handleHeightChange(height);
    };
    renderer->onFollowUpClicked = [self](int index) {
        if (self)
            self->handleFollowUpClick(index);
    };
}

void ScreenshotWindow::showLoading()
{
    // Loading and results are shown one at a time; showResults flips both flags back.
    isLoadingShown = true;
    isRendererShown = false;
    Q_EMIT changed();
}

void ScreenshotWindow::expandAndSubmit(const QString& question)
{
    // An expanded panel needs no animation: the question goes out at once.
    if (isExpanded) {
        showLoading();
        sendQuery(question, false);
        return;
    }
    isExpanded = true;
    currentExpandedHeight = minExpandedHeight;
    setupResultsArea();
    Q_EMIT changed();
    // The panel grows downwards from its current top edge to the minimum expanded height, kept
    // inside the work area.
    const QRectF target = inWorkArea(panelWindow::keepingTopEdge(frame(), minExpandedHeight));
    const QPointer<ScreenshotWindow> self(this);
    // The query waits for the expansion to end, so the loading state appears in the grown panel.
    animation.run(panel, target, expandDuration, timingCurve::easeOut(), [self, question] {
        if (!self)
            return;
        self->showLoading();
        self->sendQuery(question, false);
    });
    // With no panel to animate, the question is sent straight away.
    if (!panel) {
        showLoading();
        sendQuery(question, false);
    }
}

void ScreenshotWindow::handleHeightChange(qreal height)
{
    if (!isExpanded)
        return;
    const qreal target = heightFor(height);
    // Growth is only taken when it exceeds the current height by more than 30: at 350, content 60
    // asks for 362 and is ignored, content 100 asks for 402 and is queued.
    if (target <= currentExpandedHeight + 30)
        return;
    pendingHeight = target;
    // Each new report restarts the 200 ms debounce, so only the latest pending height is applied.
    heightAdjustmentTimer.cancel();
    const QPointer<ScreenshotWindow> self(this);
    heightAdjustmentTimer = env().scheduler->after(heightDebounce, this, [self] {
        if (!self || self->pendingHeight <= self->currentExpandedHeight)
            return;
        // The new height is recorded before the animation ends, so later reports compare against
        // the target, not the moving frame.
        self->currentExpandedHeight = self->pendingHeight;
        self->animateToHeight(self->currentExpandedHeight);
    });
}

void ScreenshotWindow::animateToHeight(qreal height)
{
    // The view lays its parts out from the window's height, so they follow the frame as it moves. Where the
    // work area ends, the panel stops growing and the answer scrolls.
    animation.run(panel, inWorkArea(panelWindow::keepingTopEdge(frame(), height)), resizeDuration,
                  timingCurve::easeOut());
}

void ScreenshotWindow::showResults()
{
    isLoadingShown = false;
    isRendererShown = true;
    Q_EMIT changed();
    if (renderer) {
        // The page is emptied before the first piece, an error or a no-image message is rendered.
        renderer->resetProcessPool();
        renderer->updateContent(QString(), isDarkMode());
    }
}

void ScreenshotWindow::addAnswerButtons()
{
    if (!isExpanded)
        return;
    // New buttons in their resting look: a confirmation of the previous answer's buttons ends with them.
    endConfirmation(copyConfirmation);
    endConfirmation(notesConfirmation);
    answerButtons = true;
    Q_EMIT changed();
}

void ScreenshotWindow::setupFollowUpInput()
{
    if (!isExpanded)
        return;
    // Decided once, when the bar is made.
    followUpBarIsDark = isDarkMode();
    followUpBarExists = true;
    followUpBarShown = true;
    Q_EMIT changed();
    layoutForFollowUp();
    Q_EMIT focusFollowUpField();
}

void ScreenshotWindow::layoutForFollowUp()
{
    // Leaves room at the page's bottom so the answer's end is not hidden under the follow-up bar.
    if (renderer)
        renderer->evaluateJavaScript(QStringLiteral("document.body.style.paddingBottom = '20px';"));
}

// --- the conversation ---

void ScreenshotWindow::submitQuery()
{
    const QString question = input.trimmed();
    if (question.isEmpty())
        return;
    expandAndSubmit(question);
}

void ScreenshotWindow::submitFollowUpQuery()
{
    // Follow-ups need the bar, which exists only after a first answer has completed.
    if (!followUpBarExists)
        return;
    const QString question = followUpInput.trimmed();
    if (question.isEmpty())
        return;
    setFollowUpText(QString());
    followUpBarShown = false;
    showLoading();
    sendQuery(question, true);
}

void ScreenshotWindow::handleFollowUpClick(int index)
{
    // An index outside the current suggestions, as from an earlier answer's page, is ignored.
    if (index < 0 || index >= followUpSuggestions.size())
        return;
    const QString suggestion = followUpSuggestions.at(index);
    setFollowUpText(suggestion);
    followUpBarShown = false;
    showLoading();
    sendQuery(suggestion, true);
}

void ScreenshotWindow::sendQuery(const QString& question, bool isFollowUp)
{
    // Bumping the number turns every callback of an earlier request into a no-op, including when
    // this request never reaches the service.
    const quint64 request = ++requestNumber;
    awaitingFirstPiece = true;
    rawMarkdown.clear();
    followUpSuggestions.clear();
    currentQuery = question;
    if (!imageBase64) {
        showResults();
        render(noImageError);
        return;
    }
    // The stored history goes out as role and content pairs, oldest first.
    QJsonArray history;
    for (const HistoryEntry& entry : std::as_const(conversationHistory))
        history.append(QJsonObject{{QStringLiteral("role"), entry.value(QStringLiteral("role"))},
                                   {QStringLiteral("content"), entry.value(QStringLiteral("content"))}});
    const QPointer<ScreenshotWindow> self(this);
    // self is dereferenced only after this check, which holds only for a live panel and the latest
    // request.
    auto current = [self, request] { return self && self->requestNumber == request; };
    OpenAIService::shared().analyzeImage(
        question, *imageBase64, history, isFollowUp, std::nullopt,
        [self, current](const QString& piece) {
            if (current())
                self->handleChunk(piece);
        },
        [self, current, question] {
            if (current())
                self->handleQueryComplete(question);
        },
        [self, current](const Error& error) {
            if (current())
                self->handleQueryError(error);
        });
}

void ScreenshotWindow::handleChunk(const QString& piece)
{
    // The first piece replaces the loading state with the results.
    if (awaitingFirstPiece) {
        showResults();
        awaitingFirstPiece = false;
    }
    rawMarkdown += piece;
    // The follow-up block is cut from what is shown as soon as its opening marker arrives:
    // "Answer\n<!--FOLLOWUP-->\n- a" shows "Answer".
    render(shownAnswer());
}

void ScreenshotWindow::handleQueryComplete(const QString& question)
{
    // An answer without a single piece still ends the wait.
    if (awaitingFirstPiece) {
        showResults();
        awaitingFirstPiece = false;
    }
    // The stored answer is the raw text, follow-up block included; entries are added in pairs and
    // the limit is even, so trimming drops whole turns.
    conversationHistory.append(
        {{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), question}});
    conversationHistory.append(
        {{QStringLiteral("role"), QStringLiteral("assistant")}, {QStringLiteral("content"), rawMarkdown}});
    conversationHistory = trimmedHistory(conversationHistory);
    followUpSuggestions = parseFollowUpSuggestions(rawMarkdown);
    // Without suggestions the page keeps what the last piece rendered.
    if (!followUpSuggestions.isEmpty() && renderer)
        renderer->updateContentWithFollowUps(shownAnswer(), followUpSuggestions, isDarkMode());
    addAnswerButtons();
    // The first completion makes the bar; later ones show the existing bar again.
    if (followUpBarExists) {
        followUpBarShown = true;
        Q_EMIT changed();
        layoutForFollowUp();
        Q_EMIT focusFollowUpField();
    } else {
        setupFollowUpInput();
    }
}

void ScreenshotWindow::handleQueryError(const Error& error)
{
    // A failed question adds nothing to the history and shows no answer buttons.
    awaitingFirstPiece = false;
    showResults();
    render(QStringLiteral("**Error:** ") + error.description());
}

void ScreenshotWindow::render(const QString& markdown)
{
    if (renderer)
        renderer->updateContent(markdown, isDarkMode());
}

QString ScreenshotWindow::shownAnswer(const QString& rawMarkdown)
{
    const qsizetype block = rawMarkdown.indexOf(followUpOpen);
    if (block < 0)
        return rawMarkdown;
    // Text before the block, trimmed; the block and everything after it are dropped.
    return rawMarkdown.left(block).trimmed();
}

QStringList ScreenshotWindow::parseFollowUpSuggestions(const QString& rawMarkdown)
{
    QStringList suggestions;
    const qsizetype open = rawMarkdown.indexOf(followUpOpen);
    if (open < 0)
        return suggestions;
    // The closing marker is searched from the start of the text; when it is missing, -1 is below
    // start and there is no block.
    const qsizetype close = rawMarkdown.indexOf(followUpClose);
    const qsizetype start = open + followUpOpen.size();
    // A closing marker before the opening one is no block.
    if (close < start)
        return suggestions;
    const QStringList lines = rawMarkdown.mid(start, close - start).split(u'\n');
    for (const QString& line : lines) {
        const QString trimmed = trimmedOfSpacesAndTabs(line);
        // Only "- " lines count: "  - Two " gives "Two", while "* Three", "-x" and "- " give
        // nothing.
        if (!trimmed.startsWith(QStringLiteral("- ")))
            continue;
        const QString suggestion = trimmedOfSpacesAndTabs(trimmed.mid(2));
        if (!suggestion.isEmpty())
            suggestions << suggestion;
    }
    return suggestions;
}

QList<ScreenshotWindow::HistoryEntry> ScreenshotWindow::trimmedHistory(const QList<HistoryEntry>& history)
{
    if (history.size() <= maxConversationHistory)
        return history;
    // Keeps the newest entries: 22 entries lose the first 2.
    return history.mid(history.size() - maxConversationHistory);
}

// --- Copy and Save to Notes ---

void ScreenshotWindow::confirm(Confirmation& confirmation)
{
    // A second press within the 1.5 seconds restarts the wait instead of adding a timer.
    confirmation.restore.cancel();
    confirmation.shown = true;
    // The timer holds the panel weakly (its context): a closed panel restores nothing.
    confirmation.restore = env().scheduler->after(confirmationTime, this, [this, &confirmation] {
        confirmation.shown = false;
        Q_EMIT changed();
    });
    Q_EMIT changed();
}

void ScreenshotWindow::endConfirmation(Confirmation& confirmation)
{
    confirmation.restore.cancel();
    confirmation.shown = false;
}

void ScreenshotWindow::copyContent()
{
    // An ordinary copy, which the clipboard history records like any other.
    Pasteboard& pasteboard = *env().platform->pasteboard;
    pasteboard.clearContents();
    pasteboard.setString(shownAnswer());
    confirm(copyConfirmation);
}

void ScreenshotWindow::saveToNotes()
{
    // The note takes the file's own bytes, not the re-encoded PNG; a missing or unreadable file
    // gives a note without the picture.
    std::optional<QByteArray> png;
    QFile file(imagePath);
    if (file.exists() && file.open(QIODevice::ReadOnly))
        png = file.readAll();
    const QString body = noteBody(shownAnswer(), savedOnText(env().scheduler->wallClock()), png);
    QString error;
    // An empty result counts as failure: the error is logged and no checkmark is shown.
    if (notes::writeNote(noteTitle, body, &error).isEmpty()) {
        log(QStringLiteral("Error saving to Notes: ") + excerpt(error));
        return;
    }
    confirm(notesConfirmation);
}

QString ScreenshotWindow::savedOnText(const QDateTime& time)
{
    // Date and time, each in the locale's short format, joined by a space.
    const QLocale locale;
    const QDateTime local = time.toLocalTime();
    return locale.toString(local.date(), QLocale::ShortFormat) + QStringLiteral(" ")
           + locale.toString(local.time(), QLocale::ShortFormat);
}

QString ScreenshotWindow::noteBody(const QString& answer, const QString& savedOn, const std::optional<QByteArray>& png)
{
    QString body = QStringLiteral("<h1>Screenshot Analysis</h1>\n<p style=\"color: #666; font-size: 12px;\">Saved on ")
                   + savedOn + QStringLiteral("</p>\n<hr>");
    if (png) {
        body += QStringLiteral("<h2>Screenshot</h2>\n<p><img src=\"data:image/png;base64,")
                + QString::fromLatin1(png->toBase64())
                + QStringLiteral("\" style=\"max-width: 100%; border-radius: 8px; border: 1px solid #ddd;\">")
                + QStringLiteral("</p>\n<hr>");
    }
    // The answer is text: its own markup characters are escaped before it is marked up.
    QString converted = answer.toHtmlEscaped();
    // Quotes go back to plain characters; the text sits in element content, where they need no
    // escaping.
    converted.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    static const QRegularExpression bold(QStringLiteral("\\*\\*(.+?)\\*\\*"));
    static const QRegularExpression emphasis(QStringLiteral("__(.+?)__"));
    // Markup comes after escaping so its tags survive; "." stops at line breaks, so bold and
    // emphasis never span lines.
    converted.replace(bold, QStringLiteral("<strong>\\1</strong>"));
    converted.replace(emphasis, QStringLiteral("<em>\\1</em>"));
    // Paragraph breaks are taken before single line breaks, or "\n\n" would become two "<br>":
    // "a\n\nb\nc" becomes "a</p><p>b<br>c".
    converted.replace(QStringLiteral("\n\n"), QStringLiteral("</p><p>"));
    converted.replace(u'\n', QStringLiteral("<br>"));
    body += QStringLiteral("<h2>AI Analysis</h2>\n<p>") + converted + QStringLiteral("</p>");
    return body;
}

}  // namespace tevu
