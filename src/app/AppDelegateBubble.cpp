// The selection bubble next to the pointer and what its actions do with the selected text; the answer panel
// for a spoken question or instruction.
#include "AppDelegate.h"

#include "app/FeedbackPanel.h"
#include "app/LaterNeighbours.h"
#include "core/Environment.h"
#include "core/Log.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "platform/Workspace.h"
#include "voice/VoiceDictionaryManager.h"

namespace tevu {

QUrl AppDelegate::webSearchURL(const QString& text)
{
    // The whole text is the query: "&", "=", "+" and "#" are encoded too, so that "AT&T" or "C++" search for
    // what was selected instead of cutting the query short.
    return QUrl::fromEncoded("https://www.google.com/search?q=" + QUrl::toPercentEncoding(text), QUrl::StrictMode);
}

void AppDelegate::bubbleActionChosen(const QPointer<AppDelegate>& delegate, BubbleAction action, const QString& text)
{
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
    later::openSnippetEditor(text, {});
}

}  // namespace tevu

// Until the bubble and the answer panel land (they are being built beside the hub), their openers say so.
namespace tevu {

bool AppDelegate::isBubbleVisible() const
{
    return false;
}

void AppDelegate::orderOutBubble() {}

void AppDelegate::showBubble(const QString&)
{
    logNotAvailableYet(QStringLiteral("BubbleWindow"));
}

void AppDelegate::showOnboardingBubble(const QString&)
{
    logNotAvailableYet(QStringLiteral("BubbleWindow"));
}

void AppDelegate::installBubbleHandlers(BubbleWindow&) {}

void AppDelegate::openAssistantWindow(const QString&)
{
    logNotAvailableYet(QStringLiteral("AssistantWindow"));
}

void AppDelegate::openAssistantForVoiceAction(const QString&, const VoiceMode&)
{
    logNotAvailableYet(QStringLiteral("AssistantWindow"));
}

}  // namespace tevu
