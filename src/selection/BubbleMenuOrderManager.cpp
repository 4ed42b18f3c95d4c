/*
 * Keeps the user's order and on/off state of the bubble actions in preferences as a compact JSON
 * array. loadItems reads it and falls back to defaultItems when it is absent or unreadable;
 * otherwise it merges the saved list with the defaults. enabledItems filters that result, and
 * saveItems writes a new array through storedRecords::replace. The default list fixes each
 * action's icon, label and app-icon flag, so a stored copy contributes only the order and
 * isEnabled.
 */
#include "BubbleMenuOrderManager.h"

#include "core/Environment.h"
#include "core/Shared.h"
#include "voice/StoredRecords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tevu {

BubbleMenuOrderManager& BubbleMenuOrderManager::shared()
{
    return sharedInstance<BubbleMenuOrderManager>();
}

QList<BubbleMenuItem> BubbleMenuOrderManager::defaultItems()
{
    // Ask is the only default drawn with the application's icon; Snippet starts disabled.
    return {
        {QStringLiteral("Ask"), QStringLiteral("sparkles"), QStringLiteral("Ask"), true, true},
        {QStringLiteral("Rewrite"), QStringLiteral("pencil.line"), QStringLiteral("Rewrite"), false, true},
        {QStringLiteral("Copy"), QStringLiteral("doc.on.doc"), QStringLiteral("Copy"), false, true},
        {QStringLiteral("Translate"), QStringLiteral("translate"), QStringLiteral("Translate"), false, true},
        {QStringLiteral("Dictionary"), QStringLiteral("text.book.closed"), QStringLiteral("Dictionary"), false, true},
        {QStringLiteral("Search"), QStringLiteral("magnifyingglass"), QStringLiteral("Search"), false, true},
        {QStringLiteral("Snippet"), QStringLiteral("doc.badge.plus"), QStringLiteral("Snippet"), false, false},
    };
}

QList<BubbleMenuItem> BubbleMenuOrderManager::loadItems() const
{
    const std::optional<QByteArray> stored = env().preferences->dataValue(key);
    if (!stored)
        return defaultItems();
    const std::optional<QList<BubbleMenuItem>> saved = decode(*stored);
    if (!saved)
        return defaultItems();
    return merged(*saved);
}

QList<BubbleMenuItem> BubbleMenuOrderManager::enabledItems() const
{
    QList<BubbleMenuItem> enabled;
    for (const BubbleMenuItem& item : loadItems()) {
        if (item.isEnabled)
            enabled << item;
    }
    return enabled;
}

// The validity test handed to replace is the same decode that loadItems uses.
void BubbleMenuOrderManager::saveItems(const QList<BubbleMenuItem>& items) const
{
    // An order that did not read (the defaults were shown) goes aside rather than under the new one.
    storedRecords::replace(*env().preferences, key, encode(items),
                           [](const QByteArray& data) { return decode(data).has_value(); });
}

QList<BubbleMenuItem> BubbleMenuOrderManager::merged(const QList<BubbleMenuItem>& saved)
{
    const QList<BubbleMenuItem> defaults = defaultItems();
    // Looks ids up linearly and returns a pointer into defaults, which outlives both loops.
    auto defaultFor = [&](const QString& id) -> const BubbleMenuItem* {
        for (const BubbleMenuItem& item : defaults) {
            if (item.id == id)
                return &item;
        }
        return nullptr;
    };
    QList<BubbleMenuItem> result;
    // The saved icon and label are ignored, so that changes to the defaults reach earlier saved orders.
    for (const BubbleMenuItem& item : saved) {
        // Ids not among the defaults are dropped, and a saved id that repeats is kept each time it
        // appears.
        if (const BubbleMenuItem* known = defaultFor(item.id)) {
            BubbleMenuItem kept = *known;
            kept.isEnabled = item.isEnabled;
            result << kept;
        }
    }
    // Defaults missing from the saved order are appended in default order with their default
    // state: saved [Copy off, Ask] gives Copy off, Ask, then Rewrite, Translate, Dictionary,
    // Search and Snippet off.
    for (const BubbleMenuItem& item : defaults) {
        const bool named = std::any_of(result.cbegin(), result.cend(),
                                       [&](const BubbleMenuItem& r) { return r.id == item.id; });
        if (!named)
            result << item;
    }
    return result;
}

QByteArray BubbleMenuOrderManager::encode(const QList<BubbleMenuItem>& items)
{
    QJsonArray array;
    for (const BubbleMenuItem& item : items) {
        array.append(QJsonObject{{QStringLiteral("id"), item.id},
                                 {QStringLiteral("icon"), item.icon},
                                 {QStringLiteral("label"), item.label},
                                 {QStringLiteral("useAppIcon"), item.useAppIcon},
                                 {QStringLiteral("isEnabled"), item.isEnabled}});
    }
    // Writes all five fields, though merged ignores the stored icon, label and useAppIcon when
    // reading.
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<BubbleMenuItem>> BubbleMenuOrderManager::decode(const QByteArray& data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    // A parse error or a top level that is not an array makes the whole value unreadable.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<BubbleMenuItem> items;
    for (const QJsonValue& value : document.array()) {
        // One bad element rejects the whole list rather than being skipped.
        if (!value.isObject())
            return std::nullopt;
        const QJsonObject object = value.toObject();
        const QJsonValue id = object.value(QStringLiteral("id"));
        const QJsonValue icon = object.value(QStringLiteral("icon"));
        const QJsonValue label = object.value(QStringLiteral("label"));
        const QJsonValue useAppIcon = object.value(QStringLiteral("useAppIcon"));
        const QJsonValue isEnabled = object.value(QStringLiteral("isEnabled"));
        // id, icon and label must be strings and useAppIcon a bool, all four present.
        if (!id.isString() || !icon.isString() || !label.isString() || !useAppIcon.isBool())
            return std::nullopt;
        // A missing (or null) flag counts as on; a flag of another type makes the whole value unreadable.
        if (!isEnabled.isUndefined() && !isEnabled.isNull() && !isEnabled.isBool())
            return std::nullopt;
        items << BubbleMenuItem{id.toString(), icon.toString(), label.toString(), useAppIcon.toBool(),
                                isEnabled.isBool() ? isEnabled.toBool() : true};
    }
    return items;
}

}  // namespace tevu
