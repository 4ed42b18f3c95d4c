/*
 * Keeps the dictation page's state for each of the three tabs: the selected tab, a done flag and
 * the folded text. Results arrive through the view model's transcriptionTextChanged signal, which
 * the constructor connects and leave cuts, and transcriptionChanged folds each one into the
 * selected tab with mergeTranscription. Every tab change goes through setTab, which clears the
 * view model's text, stores the tab and emits changed.
 */
#include "DictationPageModel.h"

#include "core/Environment.h"
#include "onboarding/OnboardingViewModel.h"

namespace tevu {

DictationPageModel::DictationPageModel(OnboardingViewModel& viewModel) : viewModel(viewModel)
{
    // The starting tab is written at once, so the preference holds a tab before the user picks
    // one.
    env().preferences->setInt(onboardingDictationTabKey, tab);
    transcriptionConnection = connect(&viewModel, &OnboardingViewModel::transcriptionTextChanged, this,
                                      &DictationPageModel::transcriptionChanged);
}

DictationPageModel::~DictationPageModel()
{
    // Disconnecting here keeps a result that arrives later from reaching a destroyed model.
    leave();
}

void DictationPageModel::leave()
{
    disconnect(transcriptionConnection);
}

QString DictationPageModel::currentText() const
{
    return tab >= 0 && tab < 3 ? texts[size_t(tab)] : QString();
}

QString DictationPageModel::currentSample() const
{
    switch (tab) {
    case messages:
        return messagesSample;
    case notes:
        return notesMessage;
    default:
        return sampleMessage;
    }
}

bool DictationPageModel::continueEnabled() const
{
    return tab >= 0 && tab < 3 && done[size_t(tab)];
}

bool DictationPageModel::isUnlocked(int which) const
{
    // Any value outside the three tabs is never unlocked.
    return which == messages || (which == email && done[messages]) || (which == notes && done[email]);
}

void DictationPageModel::setTab(int which)
{
    if (which == tab)
        return;
    tab = which;
    // Clearing lets the new tab start without the old tab's result; the empty text this sends back
    // is ignored by transcriptionChanged.
    viewModel.setTranscriptionText(QString());
    env().preferences->setInt(onboardingDictationTabKey, tab);
    Q_EMIT changed();
}

void DictationPageModel::selectTab(int which)
{
    if (which >= messages && which <= notes && isUnlocked(which))
        setTab(which);
}

void DictationPageModel::continueClicked()
{
    if (tab == messages && done[messages]) {
        setTab(email);
        viewModel.setTranscriptionText(QString());
    } else if (tab == email && done[email]) {
        setTab(notes);
        viewModel.setTranscriptionText(QString());
    } else if (tab == notes && done[notes]) {
        viewModel.nextPage();
    }
}

void DictationPageModel::skip()
{
    viewModel.nextPage();
}

void DictationPageModel::back()
{
    viewModel.previousPage();
}

void DictationPageModel::transcriptionChanged()
{
    const QString incoming = viewModel.transcriptionText();
    // Empty text is dropped, so the clearing done by setTab and continueClicked never marks a tab
    // done.
    if (incoming.isEmpty() || tab < messages || tab > notes)
        return;
    QString& stored = texts[size_t(tab)];
    stored = mergeTranscription(stored, incoming, tab);
    done[size_t(tab)] = true;
    Q_EMIT changed();
}

QString DictationPageModel::mergeTranscription(const QString& existing, const QString& incoming, int tab)
{
    const QString before = existing.trimmed();
    const QString added = incoming.trimmed();
    if (added.isEmpty())
        return before;
    if (before.isEmpty())
        return added;
    const QString beforeLower = before.toLower();
    const QString addedLower = added.toLower();
    // The comparison ignores case: with "Hello there" stored, "there" adds nothing; with "hello"
    // stored, "Hello there" replaces it.
    if (beforeLower == addedLower || beforeLower.endsWith(addedLower))
        return before;
    if (addedLower.startsWith(beforeLower))
        return added;
    return before + (tab == email ? QStringLiteral("\n\n") : QStringLiteral(" ")) + added;
}

}  // namespace tevu
