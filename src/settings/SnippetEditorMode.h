#pragma once

#include "commandbar/providers/SnippetManager.h"

#include <QString>

namespace tevu {

// What one snippet editor is for: a new empty snippet, a new snippet that starts from text the user
// selected elsewhere, or an existing snippet. Fixed for the life of the editor.
struct SnippetEditorMode {
    enum class Kind { add, addWithText, edit };

    Kind kind = Kind::add;
    QString text;     // addWithText: the text to keep, unchanged
    Snippet snippet;  // edit: the snippet being changed

    static SnippetEditorMode add() { return {}; }
    static SnippetEditorMode addWithText(const QString& text) { return {Kind::addWithText, text, {}}; }
    static SnippetEditorMode edit(const Snippet& snippet) { return {Kind::edit, {}, snippet}; }

    bool isEdit() const { return kind == Kind::edit; }
};

}  // namespace tevu
