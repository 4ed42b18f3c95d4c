/*
 * Turns the stored dictation-key preference into a keysym name and a name shown to the user,
 * falling back to the default keysym wherever nothing usable is stored or no Environment is
 * installed. keysym reads the preference, displayName maps a keysym through a fixed table, and the
 * current* functions route both through the installed Environment; follow narrows the Preferences
 * change signal down to this one key.
 */
#include "DictationKey.h"

#include "Environment.h"
#include "Preferences.h"

#include <QHash>

namespace tevu::dictationkey {

QList<QString> choices()
{
    return {QStringLiteral("Control_R"), QStringLiteral("Alt_R"),       QStringLiteral("ISO_Level3_Shift"),
            QStringLiteral("Super_R"),   QStringLiteral("Menu"),        QStringLiteral("Scroll_Lock"),
            QStringLiteral("Pause")};
}

QString keysym(const Preferences& preferences)
{
    // A missing value and a value of only blanks both end as an empty text here, so either gives
    // the default keysym.
    const QString stored = preferences.stringValue(preferenceKey).value_or(QString()).trimmed();
    return stored.isEmpty() ? defaultKeysym : stored;
}

QString displayName(const QString& keysymName)
{
    static const QHash<QString, QString> names{
        {"Control_R", "Right Ctrl"},   {"Control_L", "Left Ctrl"},     {"Alt_R", "Right Alt"},
        {"Alt_L", "Left Alt"},         {"ISO_Level3_Shift", "AltGr"},  {"Super_R", "Right Super"},
        {"Super_L", "Left Super"},     {"Shift_R", "Right Shift"},     {"Shift_L", "Left Shift"},
        {"Meta_R", "Right Meta"},      {"Meta_L", "Left Meta"},        {"Hyper_R", "Right Hyper"},
        {"Hyper_L", "Left Hyper"},     {"Caps_Lock", "Caps Lock"},     {"Menu", "Menu"},
        {"Scroll_Lock", "Scroll Lock"}, {"Pause", "Pause"},            {"Insert", "Insert"},
    };
    const QString trimmed = keysymName.trimmed();
    if (trimmed.isEmpty())
        return names.value(defaultKeysym);
    if (const auto found = names.constFind(trimmed); found != names.constEnd())
        return *found;
    // A keysym outside the table, such as "Num_Lock", is shown as "Num Lock"; the copy keeps the
    // argument itself unchanged.
    return QString(trimmed).replace(u'_', u' ');
}

QString displayName(const Preferences& preferences)
{
    return displayName(keysym(preferences));
}

QString currentName()
{
    return displayName(currentKeysym());
}

QString currentKeysym()
{
    // isInstalled is checked first because env() aborts when no Environment is installed; an
    // installed Environment without preferences also gives the default.
    return Environment::isInstalled() && env().preferences ? keysym(*env().preferences) : defaultKeysym;
}

QMetaObject::Connection follow(Preferences& preferences, QObject* context, std::function<void()> changed)
{
    return QObject::connect(&preferences, &Preferences::changed, context, [changed = std::move(changed)](const QString& key) {
        // Preferences::changed carries the key that changed, so changes to every other preference
        // are ignored here.
        if (key == preferenceKey)
            changed();
    });
}

}  // namespace tevu::dictationkey
