/*
 * Turns a KeyEvent into one readable line for tests and diagnostics, giving its type, key code,
 * held modifier names joined by '|', both texts, and a repeat marker.
 */
#include "KeyEvent.h"

#include <QStringList>

namespace tevu {

QString describe(const KeyEvent& event)
{
    // Names are listed in bit order, so a given set of modifiers always prints the same way.
    static const std::pair<ModifierFlag, const char*> names[] = {
        {ModifierFlag::capsLock, "capsLock"}, {ModifierFlag::shift, "shift"},
        {ModifierFlag::control, "control"},   {ModifierFlag::option, "option"},
        {ModifierFlag::command, "command"},   {ModifierFlag::numericPad, "numericPad"},
        {ModifierFlag::help, "help"},         {ModifierFlag::function, "function"},
    };
    QStringList flags;
    for (const auto& [flag, name] : names) {
        if (event.modifierFlags.testFlag(flag))
            flags << QString::fromLatin1(name);
    }
    // Any type other than keyDown or keyUp prints as flagsChanged.
    const char* type = event.type == KeyEvent::Type::keyDown ? "keyDown"
                       : event.type == KeyEvent::Type::keyUp ? "keyUp"
                                                             : "flagsChanged";
    // With key code 17, shift and command held, both texts "T" and no repeat, this gives: keyDown
    // 17 [shift|command] 'T'/'T'.
    return QStringLiteral("%1 %2 [%3] '%4'/'%5'%6")
        .arg(QString::fromLatin1(type))
        .arg(event.keyCode)
        .arg(flags.join(u'|'), event.characters, event.charactersIgnoringModifiers,
             event.isARepeat ? QStringLiteral(" repeat") : QString());
}

}  // namespace tevu
