// The selection bubble next to the pointer and what its actions do with the selected text; the answer panel
// for a spoken question or instruction.
#include "AppDelegate.h"

#include "app/FeedbackPanel.h"
#include "commandbar/providers/SnippetManager.h"
#include "core/Environment.h"
#include "core/Log.h"
#include "onboarding/OnboardingWindow.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "platform/Workspace.h"
#include "selection/AssistantWindow.h"
#include "selection/BubbleWindow.h"
#include "settings/SnippetEditorWindowController.h"
#include "services/AIAction.h"
#include "voice/VoiceDictionaryManager.h"
#include "voice_ui/NotchManager.h"
#include "voice_ui/VoiceInputWindow.h"

namespace tevu {

// QUrl::fromEncoded takes the bytes as already encoded, so nothing is encoded twice; "AT&T"
// becomes the query "AT%26T" and "C++" becomes "C%2B%2B".
QUrl AppDelegate::webSearchURL(const QString& text)
{
    // The whole text is the query: "&", "=", "+" and "#" are encoded too, so that "AT&T" or "C++" search for
    // what was selected instead of cutting the query short.
    return QUrl::fromEncoded("https://www.google.com/search?q=" + QUrl::toPercentEncoding(text), QUrl::StrictMode);
}

// Two passes: the first switch runs the three actions that need no delegate and returns. Every
// other action falls through to the delegate check and then to the second switch.
void AppDelegate::bubbleActionChosen(const QPointer<AppDelegate>& delegate, BubbleAction action, const QString& text)
{
    // The bubble goes first, so it is already gone when an action opens a window or starts a
    // recording.
    if (delegate)
        delegate->orderOutBubble();
    switch (action) {
    case BubbleAction::copy:
        // Written for the user, so the clipboard history records it like any copy of theirs.
        env().platform->pasteboard->write({PasteboardItem{{PasteboardType::string, text.toUtf8()}}});
        if (delegate)
            delegate->showCopiedFeedback();
        return;
    case BubbleAction::addToDictionary:
        // The selected text is added as it stands, with no trimming or splitting.
        VoiceDictionaryManager::shared().addWord(text);
        if (delegate)
            delegate->showDictionaryFeedback();
        return;
    case BubbleAction::search:
        env().platform->workspace->openURL(webSearchURL(text));
        return;
    default:
        break;
    }
    // Translate, X reply, snippet, ask and rewrite all act on the delegate's windows or voice
    // state, so they need it alive.
    if (!delegate)
        return;
    switch (action) {
    case BubbleAction::translate:
        delegate->openTranslateWindow(text);
        break;
    case BubbleAction::xReply:
        delegate->openXReplyWindow(text);
        break;
    case BubbleAction::snippet:
        delegate->openSnippetEditorForSelection(text);
        break;
    case BubbleAction::ask:
    case BubbleAction::rewrite:
        // This is set before the recording starts, so the kind of request and the selected text
        // are already in place when that recording begins.
        delegate->voiceMode = VoiceMode{action == BubbleAction::ask ? VoiceMode::ask : VoiceMode::rewrite, text};
        delegate->startVoiceActionRecording();
        break;
    default:
        break;
    }
}

void AppDelegate::showCopiedFeedback()
{
    FeedbackPanel::show(QStringLiteral("✓ Copied"), 120);
}

void AppDelegate::showDictionaryFeedback()
{
    FeedbackPanel::show(QStringLiteral("Added to dictionary"), 180);
}

void AppDelegate::openSnippetEditorForSelection(const QString& text)
{
    // The selection, unchanged, becomes the expansion; keyword and name start empty.
    auto editor = std::make_unique<SnippetEditorView>(SnippetEditorMode::addWithText(text));
    // addSnippet takes the expansion before the name, which is a different order from the editor's
    // callback arguments.
    editor->onSave = [](const QString& keyword, const QString& name, const QString& expansion) {
        SnippetManager::shared().addSnippet(keyword, expansion, name);
        SnippetEditorWindowController::shared().close();
    };
    editor->onCancel = [] { SnippetEditorWindowController::shared().close(); };
    // Delete does nothing in this editor.
    editor->onDelete = [] {};
    SnippetEditorWindowController::shared().show(std::move(editor));
}

}  // namespace tevu

namespace tevu {

// --- the bubble ---

bool AppDelegate::isBubbleVisible() const
{
    // A QPointer turns null once its window is destroyed, so a deleted bubble reads as not
    // visible.
    return bubbleWindow && bubbleWindow->isVisible();
}

void AppDelegate::orderOutBubble()
{
    if (!bubbleWindow)
        return;
    BubbleWindow* bubble = bubbleWindow.data();
    // The pointer is cleared before orderOut, so a call that arrives while the bubble is closing
    // finds no bubble and returns.
    bubbleWindow.clear();
    bubble->orderOut();
    bubble->deleteLater();  // it may be inside its own callback
}

void AppDelegate::showBubble(const QString& text)
{
    // A new bubble replaces every open panel and any earlier bubble, so at most one bubble exists
    // at a time.
    closeAllPanels();
    orderOutBubble();
    auto* bubble = new BubbleWindow();
    bubbleWindow = bubble;
    installBubbleHandlers(*bubble);
    bubble->presentNearPointer(text);
}

void AppDelegate::installBubbleHandlers(BubbleWindow& bubble)
{
    const QPointer<AppDelegate> weak(this);
    // Each action gets its own closure that holds the action and the weak delegate, so a press
    // after the delegate is gone still reaches bubbleActionChosen.
    auto handler = [weak](BubbleAction action) {
        return [weak, action](const QString& text) { bubbleActionChosen(weak, action, text); };
    };
    bubble.onTranslateSelected = handler(BubbleAction::translate);
    bubble.onXReplySelected = handler(BubbleAction::xReply);
    bubble.onCopySelected = handler(BubbleAction::copy);
    bubble.onAddToDictionarySelected = handler(BubbleAction::addToDictionary);
    bubble.onSearchSelected = handler(BubbleAction::search);
    bubble.onSnippetSelected = handler(BubbleAction::snippet);
    bubble.onAskSelected = handler(BubbleAction::ask);
    bubble.onRewriteSelected = handler(BubbleAction::rewrite);
}

void AppDelegate::showOnboardingBubble(const QString& text)
{
    // A demonstration inside the onboarding: every action only closes the bubble, which goes after 3 s
    // anyway. It stands 200 points left of the onboarding window's right edge, at its middle.
    orderOutBubble();
    auto* bubble = new BubbleWindow();
    bubbleWindow = bubble;
    const QPointer<AppDelegate> weak(this);
    const auto close = [weak](const QString&) {
        if (weak)
            weak->orderOutBubble();
    };
    // All eight actions get the same closing callback, so no choice in the demonstration runs its
    // real action.
    for (auto* callback : {&bubble->onTranslateSelected, &bubble->onXReplySelected, &bubble->onCopySelected,
                           &bubble->onAddToDictionarySelected, &bubble->onSearchSelected, &bubble->onSnippetSelected,
                           &bubble->onAskSelected, &bubble->onRewriteSelected})
        *callback = close;
    if (onboardingWindow) {
        const QRectF window = onboardingWindow->frame();
        // For a window frame with right edge 1000 and vertical span 200 to 600, the anchor is
        // (800, 400).
        const QPointF anchor(window.right() - 200, window.center().y());
        bubble->show(text);
        const QSizeF size = bubble->fittingSize();
        // The frame is set only after show, because fittingSize needs the shown text to give a
        // size.
        bubble->setFrame(QRectF(BubbleWindow::originNearMouse(anchor, size), size));
        bubble->scheduleAutoHide();
        bubble->orderFront();
    } else {
        bubble->presentNearPointer(text);
    }
    // This timer is separate from the bubble's own auto-hide and always closes the bubble
    // onboardingBubbleLife after it is shown.
    env().scheduler->after(onboardingBubbleLife, this, [weak] {
        if (weak)
            weak->orderOutBubble();
    });
}

// --- the answer panel ---

void AppDelegate::dropAssistantWindow()
{
    if (!assistantWindow)
        return;
    AssistantWindow* panel = assistantWindow.data();
    // The pointer is cleared before closePanel, so nothing reached during the close sees the old
    // panel as current.
    assistantWindow.clear();
    // Replaced from outside: its own onClose does not run.
    panel->onClose = nullptr;
    panel->closePanel();
    panel->deleteLater();
}

void AppDelegate::openAssistantForVoiceAction(const QString& transcript, const VoiceMode& mode)
{
    // Without the pill there is no frame to animate from, so no panel opens and the request is
    // dropped.
    if (!voiceInputWindow) {
        log(QStringLiteral("⚠️ Cannot get pill frame for morphing"));
        return;
    }
    // The frame is read before the pill is ordered out, so the panel grows from where the pill
    // stood.
    const QRectF pillFrame = voiceInputWindow->frame();
    voiceInputWindow->orderOut();
    dropAssistantWindow();

    auto* panel = new AssistantWindow(mode.kind == VoiceMode::rewrite ? AIAction::rewrite : AIAction::ask,
                                      mode.selectedText, transcript);
    const QPointer<AppDelegate> weak(this);
    // The panel is deleted even when the delegate is already gone, because deleteLater runs before
    // the weak check.
    panel->onClose = [weak, panel] {
        panel->deleteLater();
        if (!weak)
            return;
        weak->assistantWindow.clear();
        // Where the notch indicator stands in for the pill, the pill stays away.
        if (!NotchManager::screenHasNotch(NotchManager::screenUnderMouse()) && weak->voiceInputWindow)
            weak->voiceInputWindow->orderFront();
    };
    panel->animateFromPill(pillFrame);
    assistantWindow = panel;
}

void AppDelegate::openAssistantWindow(const QString& question)
{
    // A question that is only whitespace, such as "  \n", opens nothing, and any open panel stays.
    const QString trimmed = question.trimmed();
    if (trimmed.isEmpty())
        return;
    dropAssistantWindow();
    std::optional<QRectF> anchor;
    // With no pill the anchor stays empty, so the panel orders itself front in its own place
    // instead of animating.
    if (voiceInputWindow)
        anchor = voiceInputWindow->frame();
    auto* panel = new AssistantWindow(trimmed, anchor);
    const QPointer<AppDelegate> weak(this);
    panel->onClose = [weak, panel] {
        panel->deleteLater();
        if (weak)
            weak->assistantWindow.clear();
    };
    if (anchor)
        panel->animateFromPill(*anchor);
    else
        panel->orderFront();
    assistantWindow = panel;
}

}  // namespace tevu
