/*
 * Turns key combinations into text in two forms: the ⌃⌥⇧⌘ symbol form of the stored shortcut, and
 * the Linux chord form with Ctrl, Alt, Shift and Super joined by '+'. chordParts orders the
 * modifiers and names the key, and it does so for chordText, dictationChordText and
 * withLinuxChords. withLinuxChords first parses runs of symbols in free text back into a
 * KeyboardShortcut. keyName names keys whose character cannot be printed.
 */
#include "KeyboardShortcut.h"

#include "core/DictationKey.h"
#include "platform/KeyEvent.h"

#include <QHash>
#include <QRegularExpression>

namespace tevu {

// A value outside the five enumerators reaches the return after the switch and gives an empty
// string.
QString rawValue(ShortcutAction action)
{
    switch (action) {
    case ShortcutAction::screenshot:
        return QStringLiteral("Screenshot + AI");
    case ShortcutAction::download:
        return QStringLiteral("Download Video");
    case ShortcutAction::translate:
        return QStringLiteral("Translate");
    case ShortcutAction::voiceChatFollowup:
        return QStringLiteral("Voice Chat Follow-up");
    case ShortcutAction::respond:
        return QStringLiteral("Respond");
    }
    return {};
}

// Each modifier name is tested for membership, so the order of the list and any repeats do not
// matter: {"shift", "option", "shift"} with key "t" gives "⌥⇧T".
QString KeyboardShortcut::displayString() const
{
    QString result;
    if (modifiers.contains(u"control"))
        result += u'⌃';
    if (modifiers.contains(u"option"))
        result += u'⌥';
    if (modifiers.contains(u"shift"))
        result += u'⇧';
    if (modifiers.contains(u"command"))
        result += u'⌘';
    return result + key.toUpper();
}

QString keyName(quint16 keyCode)
{
    // The table is built once, on the first call; a code that is not in it gives the empty QString
    // default of QHash::value.
    static const QHash<quint16, QString> names{
        {KeyCode::space, "Space"},        {KeyCode::returnKey, "Return"},     {KeyCode::tab, "Tab"},
        {KeyCode::escape, "Esc"},         {KeyCode::deleteKey, "Backspace"},  {KeyCode::forwardDelete, "Delete"},
        {KeyCode::help, "Insert"},        {KeyCode::home, "Home"},            {KeyCode::end, "End"},
        {KeyCode::pageUp, "Page Up"},     {KeyCode::pageDown, "Page Down"},   {KeyCode::leftArrow, "Left"},
        {KeyCode::rightArrow, "Right"},   {KeyCode::upArrow, "Up"},           {KeyCode::downArrow, "Down"},
        {KeyCode::keypadEnter, "Enter"},  {KeyCode::contextualMenu, "Menu"},  {KeyCode::f1, "F1"},
        {KeyCode::f2, "F2"},              {KeyCode::f3, "F3"},                {KeyCode::f4, "F4"},
        {KeyCode::f5, "F5"},              {KeyCode::f6, "F6"},                {KeyCode::f7, "F7"},
        {KeyCode::f8, "F8"},              {KeyCode::f9, "F9"},                {KeyCode::f10, "F10"},
        {KeyCode::f11, "F11"},            {KeyCode::f12, "F12"},
    };
    return names.value(keyCode);
}

QString withLinuxChords(const QString& text)
{
    // Matches a run of modifier symbols and, optionally, the one non-space character right after
    // it: "⌥⇧T." gives symbols "⌥⇧" and key "T", while "⌥ " gives an empty key.
    static const QRegularExpression chord(QStringLiteral("([⌃⌥⇧⌘]+)(\\S?)"));
    QString result;
    qsizetype last = 0;
    for (const QRegularExpressionMatch& match : chord.globalMatch(text)) {
        result += text.mid(last, match.capturedStart() - last);
        // Key code 0 makes chordParts name the key only by its character, so an empty key gives
        // the modifiers alone: "⌥" becomes "Alt".
        KeyboardShortcut shortcut{match.captured(2), 0, {}};
        const QString symbols = match.captured(1);
        if (symbols.contains(u'⌃'))
            shortcut.modifiers << QStringLiteral("control");
        if (symbols.contains(u'⌥'))
            shortcut.modifiers << QStringLiteral("option");
        if (symbols.contains(u'⇧'))
            shortcut.modifiers << QStringLiteral("shift");
        if (symbols.contains(u'⌘'))
            shortcut.modifiers << QStringLiteral("command");
        result += chordText(shortcut);
        last = match.capturedEnd();
    }
    // Appends the text after the last chord; a text with no symbols comes back unchanged.
    return result + text.mid(last);
}

namespace {

// The modifier labels of chordText, in its order.
constexpr std::pair<const char16_t*, const char*> modifierLabels[] = {
    {u"command", "Ctrl"}, {u"option", "Alt"}, {u"shift", "Shift"}, {u"control", "Super"}};

// Modifiers come first, in modifierLabels order, whatever the order of the list: "option" plus
// "command" gives "Ctrl+Alt". The key part, if there is one, follows.
QStringList chordParts(const KeyboardShortcut& shortcut)
{
    QStringList parts;
    for (const auto& [name, label] : modifierLabels) {
        if (shortcut.modifiers.contains(QString::fromUtf16(name)))
            parts << QString::fromLatin1(label);
    }
    // A key that types a visible character is named by it; the others (Space, F5, arrows) by their key.
    const QString key = shortcut.key.trimmed();
    // Trimming sends a key of " " to the named branch: the untrimmed key is not empty, so
    // keyName(keyCode) supplies "Space".
    if (!key.isEmpty() && key.at(0).isPrint())
        parts << key.toUpper();
    else if (!shortcut.key.isEmpty() || shortcut.keyCode != 0) {
        const QString named = keyName(shortcut.keyCode);
        if (!named.isEmpty())
            parts << named;
    }
    return parts;
}

}  // namespace

QString chordText(const KeyboardShortcut& shortcut)
{
    return chordParts(shortcut).join(u'+');
}

QString dictationChordText(const KeyboardShortcut& shortcut, const QString& dictationKeysym)
{
    // Dictation keys that are one side of a modifier: the modifier's label, and the name of its other side.
    static const QHash<QString, std::pair<QString, QString>> sides{
        {"Control_R", {"Ctrl", "Left Ctrl"}},    {"Control_L", {"Ctrl", "Right Ctrl"}},
        {"Alt_R", {"Alt", "Left Alt"}},          {"Alt_L", {"Alt", "Right Alt"}},
        {"Shift_R", {"Shift", "Left Shift"}},    {"Shift_L", {"Shift", "Right Shift"}},
        {"Super_R", {"Super", "Left Super"}},    {"Super_L", {"Super", "Right Super"}},
    };
    // A blank or whitespace-only keysym falls back to dictationkey::defaultKeysym, so both the
    // lookup and the display name get a trimmed value.
    const QString keysym = dictationKeysym.trimmed().isEmpty() ? dictationkey::defaultKeysym : dictationKeysym.trimmed();
    QStringList parts = chordParts(shortcut);
    // For example, keysym "Alt_R" with the option modifier turns the part "Alt" into "Left Alt"; a
    // keysym that is not in the table leaves the parts as chordParts wrote them.
    if (const auto side = sides.constFind(keysym); side != sides.constEnd()) {
        for (QString& part : parts) {
            if (part == side->first)
                part = side->second;
        }
    }
    parts.prepend(dictationkey::displayName(keysym));
    return parts.join(u'+');
}

}  // namespace tevu
