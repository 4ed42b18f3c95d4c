#include "KeyboardShortcut.h"

namespace tevu {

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

}  // namespace tevu
