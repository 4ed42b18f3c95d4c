#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include "core/Log.h"
#include "core/Preferences.h"

#include <QDateTime>
#include <QList>
#include <QUuid>

#include <initializer_list>
#include <optional>
#include <utility>
#include <variant>

namespace tevu {

// Strict reading of the voice stores' JSON arrays of records: every key present with its type, or a
// sentence that says what is wrong (for the log line that reports the unreadable store).
namespace storedRecords {

using Field = std::pair<const char*, QJsonValue::Type>;

// Dates are stored as seconds since 2001-01-01 00:00:00 UTC, with a fraction.
double referenceSeconds(const QDateTime& date);
QDateTime dateFromReferenceSeconds(double seconds);
// Whether stored seconds can be a date at all: some three thousand years either side.
bool isDateSeconds(double seconds);
// Ids are stored in their canonical upper-case form of 36 characters.
QString uuidText(const QUuid& id);

// The array in `data`, or why there is none.
std::optional<QJsonArray> array(const QByteArray& data, QString* error);

// Why element `index` is not a record with `fields`; nothing when it is one.
std::optional<QString> check(const QJsonValue& element, qsizetype index, std::initializer_list<Field> fields);

// The records of the array in `data`, each checked for `fields`; or why there are none.
std::variant<QList<QJsonObject>, QString> records(const QByteArray& data, std::initializer_list<Field> fields);

// The record's "id" as a UUID; none, with `error` saying so, when it is not one.
std::optional<QUuid> uuid(const QJsonObject& record, qsizetype index, QString* error);

// Why the value stored under `key` gives no data.
QString notData(const Preferences& defaults, const QString& key);

// The list stored under `key`: empty when there is none. One that does not decode is reported with
// `failurePrefix` and the reason, moved aside for the user to recover, and read as empty, so that the
// next save starts a new list instead of overwriting it.
template <typename T>
QList<T> load(Preferences& defaults, const QString& key,
              std::variant<QList<T>, QString> (*decode)(const QByteArray&), const QString& failurePrefix)
{
    if (!defaults.contains(key))
        return {};
    const std::optional<QByteArray> data = defaults.dataValue(key);
    auto decoded = data ? decode(*data) : std::variant<QList<T>, QString>(notData(defaults, key));
    if (auto* list = std::get_if<QList<T>>(&decoded))
        return *list;
    log(failurePrefix + std::get<QString>(decoded));
    defaults.moveAside(key);
    return {};
}

// Stores `data` under `key` for a store that keeps what it could not read where it was (it loaded its
// defaults instead): such a value goes aside first, never overwritten; when it cannot be moved, nothing is
// stored. `decodes` says whether the store reads the stored data.
template <typename Decodes>
void replace(Preferences& defaults, const QString& key, const QByteArray& data, Decodes decodes)
{
    if (defaults.contains(key)) {
        const std::optional<QByteArray> stored = defaults.dataValue(key);
        if ((!stored || !decodes(*stored)) && defaults.moveAside(key).isEmpty())
            return;
    }
    defaults.setData(key, data);
}

}  // namespace storedRecords
}  // namespace tevu
