#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <initializer_list>
#include <optional>
#include <utility>

namespace tevu {

// Strict reading of the voice stores' JSON arrays of records: every key present with its type, or a
// sentence that says what is wrong (for the log line that reports the unreadable store).
namespace storedRecords {

using Field = std::pair<const char*, QJsonValue::Type>;

// The array in `data`, or why there is none.
std::optional<QJsonArray> array(const QByteArray& data, QString* error);

// Why element `index` is not a record with `fields`; nothing when it is one.
std::optional<QString> check(const QJsonValue& element, qsizetype index, std::initializer_list<Field> fields);

}  // namespace storedRecords
}  // namespace tevu
