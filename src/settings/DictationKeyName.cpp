/*
 * Turns an X11 keysym name, or the one stored in preferences, into the label users see: the fixed
 * table first, then the default key's label for a blank name, otherwise the name itself with
 * spaces for underscores.
 */
#include "DictationKeyName.h"

#include "core/Preferences.h"

#include <QHash>

namespace tevu::dictationkey {

QString displayName(const QString& keysymName)
{
    static const QHash<QString, QString> names{
        {"Control_R", "Right Ctrl"}, {"Control_L", "Left Ctrl"},   {"Alt_R", "Right Alt"},
        {"Alt_L", "Left Alt"},       {"ISO_Level3_Shift", "AltGr"}, {"Super_R", "Right Super"},
        {"Super_L", "Left Super"},   {"Shift_R", "Right Shift"},   {"Shift_L", "Left Shift"},
        {"Meta_R", "Right Meta"},    {"Meta_L", "Left Meta"},      {"Hyper_R", "Right Hyper"},
        {"Hyper_L", "Left Hyper"},   {"Caps_Lock", "Caps Lock"},   {"Menu", "Menu"},
    };
    if (const auto found = names.constFind(keysymName); found != names.constEnd())
        return *found;
    // A blank or whitespace-only name, such as "  ", gets the default key's label: "Control_R"
    // looked up in the table gives "Right Ctrl".
    if (keysymName.trimmed().isEmpty())
        return names.value(defaultKeysym);
    // An unlisted name such as "Scroll_Lock" becomes "Scroll Lock"; the copy keeps the caller's
    // string unchanged.
    return QString(keysymName).replace(u'_', u' ');
}

QString displayName(const Preferences& preferences)
{
    // With no stored value the default keysym is used; a stored empty value still reaches the
    // blank-name rule above.
    return displayName(preferences.stringValue(preferenceKey).value_or(defaultKeysym));
}

}  // namespace tevu::dictationkey
