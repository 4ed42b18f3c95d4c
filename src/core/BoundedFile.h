#pragma once

#include <QByteArray>
#include <QString>

namespace tevu {

// A file tevu reads whole (its configuration and its stores, at start), with a bound far above what it
// ever holds: one larger than that (damaged, hostile, or a device such as /dev/zero) is not read at all,
// so that it can neither hold the start up nor fill the memory. The caller says so and keeps the file.
struct BoundedFile {
    enum class Status { read, missing, tooLarge, unreadable };

    Status status = Status::missing;
    QByteArray bytes;  // the content when read
    // Why it was not read: "it is too large: 10.0 MB, tevu reads at most 64.0 kB", or the system's reason.
    QString problem;

    static BoundedFile read(const QString& path, qint64 maxBytes);
};

}  // namespace tevu
