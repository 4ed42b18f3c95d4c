/*
 * Runs the reply composer and is itself the view model of its QML panel. show() raises the panel
 * and, after generateDelay, starts generating. Generating first checks the credits, then expands
 * the bar with a frame animation and streams a reply from OpenAIService. Each piece updates the
 * shown text and its count. Completion stores the reply and copies it to the clipboard. A failure
 * shows an error that clears itself. Every asynchronous callback holds a QPointer. Every state
 * change emits the single changed() signal that all properties notify.
 */
#include "XReplyWindow.h"

#include "app/Appearance.h"
#include "app/WindowFit.h"
#include "core/Environment.h"
#include "core/TimingCurves.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "services/CreditsService.h"
#include "services/OpenAIService.h"
#include "services/TextWords.h"

#include <QQuickWindow>

#include <memory>

namespace tevu {

XReplyWindow::XReplyWindow(const QString& selectedText) : originalText(selectedText)
{
    panel = panelWindow::create(QStringLiteral("XReplyPanel"),
                                {{QStringLiteral("viewModel"), QVariant::fromValue<QObject*>(this)}});
    // The panel opens as the collapsed bar; expandWindow later grows it from this frame.
    panelWindow::setFrame(panel, inWorkArea(collapsedFrame(panelWindow::mainScreenFrame())));
}

XReplyWindow::~XReplyWindow()
{
    animation.stop();
    generateTimer.cancel();
    copyRestore.cancel();
    errorClear.cancel();
    delete panel.data();
}

QRectF XReplyWindow::collapsedFrame(const QRectF& screen)
{
    // Example on a 1440 x 900 screen: x = 470, y = 425 + 150 = 575.
    return {(screen.width() - collapsedWidth) * 0.5, (screen.height() - collapsedHeight) * 0.5 + 150, collapsedWidth,
            collapsedHeight};
}

bool XReplyWindow::isDark() const
{
    return isDarkAppearance();
}

void XReplyWindow::orderOut()
{
    animation.stop();
    if (panel)
        panel->hide();
}

bool XReplyWindow::isVisible() const
{
    return panel && panel->isVisible();
}

void XReplyWindow::show()
{
    if (panel) {
        panel->show();
        panel->raise();
        panel->requestActivate();
    }
    const QPointer<XReplyWindow> self(this);
    // The pending start is stored so closeWindow can cancel it before any request is made.
    generateTimer = env().scheduler->after(generateDelay, this, [self] {
        if (self)
            self->startGenerating();
    });
}

void XReplyWindow::closeWindow()
{
    // The request goes on: it is charged when it completes, and its answer finds no panel.
    generateTimer.cancel();
    animation.stop();
    if (panel)
        panel->hide();
    if (onClose)
        onClose();
}

void XReplyWindow::startGenerating()
{
    // This guards against a second start and a blank selection; any positive credit balance passes
    // the check below.
    if (isGenerating || originalText.trimmed().isEmpty())
        return;
    if (CreditsService::shared().credits() <= 0) {
        showError(noCredits);
        return;
    }
    isGenerating = true;
    Q_EMIT changed();
    // The panel grows only once, even if generation starts again.
    if (!isExpanded)
        expandWindow();
    requestReply();
}

void XReplyWindow::expandWindow()
{
    isExpanded = true;
    Q_EMIT changed();
    const QPointer<XReplyWindow> self(this);
    // The height grows to 350 while the top edge stays where it is, and the result is then fitted
    // into the work area.
    const QRectF target = inWorkArea(panelWindow::keepingTopEdge(frame(), expandedHeight));
    animation.run(panel, target, expandDuration, timingCurve::easeInEaseOut(), [self] {
        if (self)
            self->revealResultArea();
    });
    // Without a panel, the result area is revealed directly.
    if (!panel)
        revealResultArea();
}

void XReplyWindow::revealResultArea()
{
    resultAreaRevealed = true;
    Q_EMIT changed();
}

void XReplyWindow::requestReply()
{
    // The text is shared by the piece and completion callbacks and lives as long as they do, so it
    // keeps accumulating even after the panel is gone.
    const auto accumulated = std::make_shared<QString>();
    const QPointer<XReplyWindow> self(this);
    OpenAIService::shared().generateReply(
        originalText, std::nullopt,
        [self, accumulated](const QString& piece) {
            *accumulated += piece;
            if (!self)
                return;
            // Each piece shows the whole text so far, not just the new piece, and replaces any
            // error shown.
            self->shownText = *accumulated;
            self->shownAsError = false;
            self->updateCharacterCount(*accumulated);
        },
        [self, accumulated] {
            if (self)
                self->finishGeneration(*accumulated);
        },
        [self](const Error& error) {
            if (self)
                self->showError(error.description());
        });
}

void XReplyWindow::updateCharacterCount(const QString& text)
{
    characterCount = textWords::characterCount(text);
    Q_EMIT changed();
}

void XReplyWindow::finishGeneration(const QString& reply)
{
    isGenerating = false;
    generatedReply = reply;
    shownText = reply;
    shownAsError = false;
    updateCharacterCount(reply);
    // The finished reply is copied by itself, with a longer confirmation (2000 ms) than a manual
    // Copy.
    writeReplyToPasteboard(autoCopyConfirmation);
}

void XReplyWindow::copyReply()
{
    // Before completion there is no reply to copy.
    if (generatedReply.isEmpty())
        return;
    writeReplyToPasteboard(copyConfirmation);
}

void XReplyWindow::writeReplyToPasteboard(Duration confirmation)
{
    // An ordinary copy, which the clipboard history records like any other.
    Pasteboard& pasteboard = *env().platform->pasteboard;
    pasteboard.clearContents();
    pasteboard.setString(generatedReply);
    copiedShown = true;
    // Copying again restarts the confirmation period.
    copyRestore.cancel();
    const QPointer<XReplyWindow> self(this);
    copyRestore = env().scheduler->after(confirmation, this, [self] {
        if (!self)
            return;
        self->copiedShown = false;
        Q_EMIT self->changed();
    });
    Q_EMIT changed();
}

void XReplyWindow::showError(const QString& message)
{
    isGenerating = false;
    shownText = message;
    shownAsError = true;
    Q_EMIT changed();
    errorClear.cancel();
    const QPointer<XReplyWindow> self(this);
    // After 2500 ms the error and the shown text are both cleared, which leaves the result area
    // empty.
    errorClear = env().scheduler->after(errorVisibleFor, this, [self] {
        if (!self)
            return;
        self->shownAsError = false;
        self->shownText.clear();
        Q_EMIT self->changed();
    });
}

}  // namespace tevu
