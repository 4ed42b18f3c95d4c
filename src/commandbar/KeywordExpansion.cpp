#include "KeywordExpansion.h"

#include <QStringView>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace tevu {

namespace {

// The key events carry at most this many UTF-16 code units of text worth reading.
constexpr qsizetype maxKeyText = 4;

}  // namespace

qsizetype KeywordExpansion::characterCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

KeywordExpansion::KeywordExpansion(const SnippetManager& snippets) : manager(snippets)
{
    // Room for a full word and a key's text, so that typing never reallocates.
    buffer.reserve(4 * maxBufferLength + 2 * maxKeyText);
}

bool KeywordExpansion::isWordBoundary(char32_t character)
{
    return QChar::isSpace(character) || QChar::isPunct(character);
}

std::optional<KeywordExpansion::Expansion> KeywordExpansion::handleKeyDown(const KeyEvent& event)
{
    if (event.type != KeyEvent::Type::keyDown)
        return std::nullopt;
    // Shortcuts (copy, select all, ...) type nothing into the word and do not end it.
    if (event.modifierFlags & (ModifierFlag::control | ModifierFlag::option | ModifierFlag::command))
        return std::nullopt;
    QStringView text = QStringView(event.characters).left(maxKeyText);
    if (text.isEmpty())
        return std::nullopt;
    if (event.keyCode == KeyCode::deleteKey) {
        removeLastCharacter();
        return std::nullopt;
    }

    bool wordCharacter = text.startsWith(u';');
    for (qsizetype i = 0; i < text.size() && !wordCharacter; ++i) {
        char32_t character = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            character = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        wordCharacter = !isWordBoundary(character);
    }
    if (wordCharacter) {
        buffer.append(text);
        keepLastCharacters();
        return checkForExpansion();
    }
    std::optional<Expansion> expansion = checkForExpansion();
    clearTypingBuffer();
    return expansion;
}

std::optional<KeywordExpansion::Expansion> KeywordExpansion::checkForExpansion()
{
    if (buffer.isEmpty())
        return std::nullopt;
    for (const Snippet& snippet : manager.snippets()) {
        const QString& keyword = snippet.keyword;
        if (keyword.isEmpty() || !buffer.endsWith(keyword, Qt::CaseInsensitive))
            continue;
        const qsizetype start = buffer.size() - keyword.size();
        if (start > 0) {
            // The keyword must begin the word, or follow whitespace that a leading ";" kept in it.
            qsizetype before = start - 1;
            char32_t previous = buffer.at(before).unicode();
            if (QChar::isLowSurrogate(previous) && before > 0 && buffer.at(before - 1).isHighSurrogate())
                previous = QChar::surrogateToUcs4(buffer.at(before - 1), buffer.at(before));
            if (!QChar::isSpace(previous))
                continue;
        }
        clearTypingBuffer();
        return Expansion{snippet, characterCount(keyword)};
    }
    return std::nullopt;
}

void KeywordExpansion::keepLastCharacters()
{
    // A character takes at least one code unit: a buffer this short cannot be too long.
    if (buffer.size() <= maxBufferLength)
        return;
    // Below the combining marks every code unit but a carriage return (which may join a line feed) is a
    // character of its own: the common case needs no character analysis.
    const bool oneUnitPerCharacter = std::all_of(buffer.cbegin(), buffer.cend(), [](QChar unit) {
        return unit.unicode() < 0x300 && unit != u'\r';
    });
    if (oneUnitPerCharacter) {
        buffer.remove(0, buffer.size() - maxBufferLength);
        return;
    }
    const qsizetype excess = characterCount(buffer) - maxBufferLength;
    if (excess <= 0)
        return;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, buffer);
    for (qsizetype i = 0; i < excess; ++i)
        finder.toNextBoundary();
    buffer.remove(0, finder.position());
}

void KeywordExpansion::removeLastCharacter()
{
    const qsizetype size = buffer.size();
    if (size == 0)
        return;
    // Between two ASCII characters (other than a line break) there is always a character boundary.
    const char16_t last = buffer.at(size - 1).unicode();
    if (last < 0x80 && last != u'\n' && (size == 1 || buffer.at(size - 2).unicode() < 0x80)) {
        buffer.chop(1);
        return;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, buffer);
    finder.toEnd();
    buffer.truncate(finder.toPreviousBoundary());
}

}  // namespace tevu
