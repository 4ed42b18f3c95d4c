/*
 * Drives the text selection onboarding step: a repeating poll reads the selection the view writes
 * into `selected`, and the first non-empty one posts the show-menu notification and marks the step
 * completed on the view model. The view model's completion signal, connected in the constructor,
 * then hides the top pill and shows it again after a short delay so it drops in anew. leave()
 * cancels both timers, stops the pill and drops the connection; the destructor calls it as well,
 * so it also runs after an explicit leave().
 */
#include "TextSelectionPageModel.h"

#include "core/Environment.h"
#include "onboarding/OnboardingViewModel.h"

namespace tevu {

const QString TextSelectionPageModel::sampleDocument = QStringLiteral(
    "The Future of Artificial Intelligence\n\nArtificial intelligence continues to reshape our world in profound "
    "ways. Recent breakthroughs in machine learning have enabled computers to perform tasks that once seemed "
    "impossible.\n\nFrom natural language processing to computer vision, AI systems are becoming increasingly "
    "sophisticated. These technologies are now capable of understanding context, generating creative content, "
    "and making complex decisions.\n\nHowever, these advances also raise important questions about ethics, "
    "privacy, and the future of work. As AI systems become more powerful, we must ensure they are developed "
    "responsibly and used for the benefit of humanity.\n\nThe integration of AI into everyday applications has "
    "already transformed industries from healthcare to finance. Machine learning models can now diagnose "
    "diseases, predict market trends, and automate routine tasks with remarkable accuracy.\n\nAs we move "
    "forward, it's crucial that we develop AI responsibly, ensuring that these powerful tools benefit humanity "
    "as a whole.");

TextSelectionPageModel::TextSelectionPageModel(OnboardingViewModel& viewModel) : viewModel(viewModel)
{
    completedConnection = connect(&viewModel, &OnboardingViewModel::textSelectionCompletedChanged, this,
                                  &TextSelectionPageModel::selectionCompletedChanged);
    // Runs every 200 ms; checkSelection() cancels this poll itself after the first non-empty
    // selection.
    poll = env().scheduler->every(selectionPollInterval, this, [this] { checkSelection(); });
}

TextSelectionPageModel::~TextSelectionPageModel()
{
    leave();
}

void TextSelectionPageModel::leave()
{
    poll.cancel();
    drop.cancel();
    pill.stop();
    disconnect(completedConnection);
}

void TextSelectionPageModel::setSelection(const QString& text)
{
    // Equal text is skipped, so the view writing the same selection back emits no signal.
    if (text == selected)
        return;
    selected = text;
    Q_EMIT selectionChanged();
}

void TextSelectionPageModel::setShowTopPill(bool value)
{
    if (value == topPill)
        return;
    topPill = value;
    Q_EMIT showTopPillChanged();
}

void TextSelectionPageModel::checkSelection()
{
    // `notified` makes the hand-off happen once per page model: any later selection, even of other
    // text, is ignored.
    if (notified || selected.isEmpty())
        return;
    notified = true;
    poll.cancel();
    handleSelection(selected);
}

void TextSelectionPageModel::handleSelection(const QString& text)
{
    if (text.isEmpty())
        return;
    env().notificationCenter->post(showMenuNotification, {{QStringLiteral("selectedText"), text}});
    viewModel.setTextSelectionCompleted(true);
}

void TextSelectionPageModel::selectionCompletedChanged()
{
    // The signal also fires when the flag turns false; only the change to done restarts the drop.
    if (!viewModel.textSelectionCompleted())
        return;
    // The pill drops into place from a little higher each time the step becomes done.
    setShowTopPill(false);
    // Cancelling first means a second completion within 60 ms restarts the wait rather than
    // leaving two pending drops.
    drop.cancel();
    drop = env().scheduler->after(pillDropDelay, this, [this] { setShowTopPill(true); });
}

void TextSelectionPageModel::back()
{
    viewModel.previousPage();
}

void TextSelectionPageModel::skip()
{
    viewModel.nextPage();
}

void TextSelectionPageModel::continueClicked()
{
    // Continue does nothing until the step is done, while skip() moves on regardless.
    if (viewModel.textSelectionCompleted())
        viewModel.nextPage();
}

}  // namespace tevu
