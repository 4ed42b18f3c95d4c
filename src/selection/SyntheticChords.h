#pragma once

#include "platform/KeySynth.h"
#include "platform/Workspace.h"

#include <optional>

namespace tevu {

// The copy and paste chords that tevu types into other applications. Command is Ctrl on Linux: the copy is
// Ctrl+C and the paste Ctrl+V, except in terminals, where Ctrl+C would interrupt the running program and
// Ctrl+V types a control character: there the selection (PRIMARY) already holds the selected text, so the
// copy types nothing, and the paste is Shift+Insert, which pastes in every terminal.
namespace SyntheticChords {

inline constexpr KeyChord copy{KeyCode::c, ModifierFlag::command};
inline constexpr KeyChord paste{KeyCode::v, ModifierFlag::command};
inline constexpr KeyChord terminalPaste{KeyCode::help, ModifierFlag::shift};  // Insert on PC keyboards

// A terminal by its window class, or by the role of its focused element (when tevu may ask for it).
bool isTerminal(const std::optional<RunningApplication>& application);

// Pastes `text`, already on the clipboard, into the active window: the paste chord, or in a terminal
// Shift+Insert with the text put on the selection as well.
void pasteIntoActiveWindow(const QString& text);

}  // namespace SyntheticChords

}  // namespace tevu
