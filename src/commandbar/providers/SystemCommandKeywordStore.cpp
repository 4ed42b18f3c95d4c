/*
 * Holds the user's replacement keywords for each command in one map keyed by raw value, and
 * mirrors it to the preferences as a compact JSON object. The constructor reads and checks the
 * stored value once. Every change (set, reset, reset all) updates the map, writes the preferences
 * and then emits storeChanged, so listeners always see the saved state.
 */
#include "SystemCommandKeywordStore.h"

#include "SearchText.h"

#include "core/Environment.h"
#include "core/Log.h"
#include "core/Shared.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tevu {

namespace {

// The stored dictionary, or why it is none.
std::optional<QMap<QString, QStringList>> decode(const std::optional<QByteArray>& data, QString* why)
{
    // Sets why only on failure. A whole value that is not an object, or any entry that is not a
    // list of strings, rejects everything stored. An empty object gives an empty map.
    if (!data) {
        *why = QStringLiteral("not data");
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(*data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        *why = QStringLiteral("not a dictionary");
        return std::nullopt;
    }
    QMap<QString, QStringList> store;
    const QJsonObject object = document.object();
    for (auto entry = object.begin(); entry != object.end(); ++entry) {
        if (!entry.value().isArray()) {
            *why = QStringLiteral("the entry \"%1\" is not a list of keywords").arg(entry.key());
            return std::nullopt;
        }
        QStringList keywords;
        for (const QJsonValue& keyword : entry.value().toArray()) {
            if (!keyword.isString()) {
                *why = QStringLiteral("the entry \"%1\" holds something other than text").arg(entry.key());
                return std::nullopt;
            }
            keywords << keyword.toString();
        }
        store.insert(entry.key(), keywords);
    }
    return store;
}

}  // namespace

SystemCommandKeywordStore& SystemCommandKeywordStore::shared()
{
    return sharedInstance<SystemCommandKeywordStore>();
}

SystemCommandKeywordStore::SystemCommandKeywordStore()
{
    Preferences& preferences = *env().preferences;
    // No stored value leaves the store empty without logging anything.
    if (!preferences.contains(key))
        return;
    QString why;
    if (const auto stored = decode(preferences.dataValue(key), &why)) {
        store = *stored;
        return;
    }
    log(QStringLiteral("⚠️ The stored command keywords could not be read: ") + excerpt(why));
    // Only a value that fails to decode is moved aside, so the next save() writes a new value
    // without losing the unreadable one.
    preferences.moveAside(key);
}

QStringList SystemCommandKeywordStore::keywords(SystemCommand command) const
{
    // QMap::value returns an empty list for a command that has no entry.
    return store.value(command.rawValue());
}

void SystemCommandKeywordStore::setKeywords(const QStringList& keywords, SystemCommand command)
{
    QStringList normalised;
    for (const QString& keyword : keywords) {
        // For example, [" Dark ", "", "\tNight"] is stored as ["dark", "night"].
        const QString cleaned = searchText::trimmedHorizontally(keyword.toLower());
        if (!cleaned.isEmpty())
            normalised << cleaned;
    }
    if (normalised.isEmpty())
        store.remove(command.rawValue());
    else
        store.insert(command.rawValue(), normalised);
    save();
    Q_EMIT storeChanged();
}

void SystemCommandKeywordStore::resetKeywords(SystemCommand command)
{
    store.remove(command.rawValue());
    // Saves and signals even when the command had no entry.
    save();
    Q_EMIT storeChanged();
}

void SystemCommandKeywordStore::resetAll()
{
    store.clear();
    // Removes the stored value instead of writing an empty object, so the next read finds no key
    // at all.
    env().preferences->remove(key);
    Q_EMIT storeChanged();
}

void SystemCommandKeywordStore::save()
{
    // QMap iterates in key order, so the JSON lists the commands sorted by raw value.
    QJsonObject object;
    for (auto entry = store.begin(); entry != store.end(); ++entry)
        object.insert(entry.key(), QJsonArray::fromStringList(entry.value()));
    env().preferences->setData(key, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

}  // namespace tevu
