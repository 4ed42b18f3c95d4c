/*
 * Detects terminals and pastes into the active window, using PRIMARY with Shift+Insert for a
 * terminal and the plain paste chord elsewhere.
 */
#include "SyntheticChords.h"

#include "core/Environment.h"
#include "platform/Accessibility.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"

namespace tevu::SyntheticChords {

bool isTerminal(const std::optional<RunningApplication>& application)
{
    if (!application)
        return false;
    // The application's own flag decides first; only without it, and only with accessibility
    // trust, is the focused element asked, within Duration(350).
    if (application->isTerminal)
        return true;
    Accessibility& accessibility = *env().platform->accessibility;
    if (!accessibility.isProcessTrusted())
        return false;
    const auto focused = accessibility.focusedElement(application->processIdentifier, Duration(350));
    return focused.value && focused.value->isTerminal;
}

void pasteIntoActiveWindow(const QString& text)
{
    KeyChord chord = paste;
    if (isTerminal(env().platform->workspace->frontmostApplication())) {
        env().platform->selectionPasteboard->setString(text);
        chord = terminalPaste;
    }
    env().platform->keySynth->post(chord, [](bool) {});
}

}  // namespace tevu::SyntheticChords
