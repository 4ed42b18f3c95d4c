#pragma once

#include "commandbar/providers/SnippetManager.h"
#include "platform/KeyEvent.h"

#include <QString>

#include <optional>

namespace tevu {

// Follows the user's typing in other applications and tells when the word just typed is a snippet keyword.
// It only decides: erasing the keyword and pasting the expansion belong to the caller. It keeps the
// characters typed since the last word boundary (spaces, line breaks and punctuation other than a leading
// ";"); a keyword fires the moment its last character is typed, when it is the whole word or follows
// whitespace inside it. Keys typed with Ctrl, Alt (AltGr too: the platform reports it as Option) or Super
// neither extend nor end the word. Main thread; a key costs a scan of the snippet list and allocates nothing
// while the word stays short.
class KeywordExpansion {
public:
    // What to do for a keyword that fired: erase `deletes` characters, then paste the snippet's text.
    struct Expansion {
        Snippet snippet;
        qsizetype deletes = 0;  // user-perceived characters of the keyword
    };

    explicit KeywordExpansion(const SnippetManager& snippets);

    // One key press from the global key monitor; the key-up and modifier events are not wanted.
    std::optional<Expansion> handleKeyDown(const KeyEvent& event);
    // Looks for a keyword at the end of the word; on a match the word starts anew.
    std::optional<Expansion> checkForExpansion();

    // The word being typed, at most `maxBufferLength` user-perceived characters.
    const QString& typingBuffer() const { return buffer; }
    void clearTypingBuffer() { buffer.truncate(0); }

    static constexpr qsizetype maxBufferLength = 50;
    // Characters that end a word: Unicode whitespace, line breaks and every punctuation category.
    static bool isWordBoundary(char32_t character);
    // User-perceived characters: what one BackSpace takes away.
    static qsizetype characterCount(const QString& text);

private:
    void keepLastCharacters();
    void removeLastCharacter();

    const SnippetManager& manager;
    QString buffer;
};

}  // namespace tevu
