#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace tevu {

// A stored file that no longer reads is the user's data: it goes aside, never overwritten, under
// "<path>.corrupt-<yyyyMMdd-hhmmss>" (the stamp in UTC), with "-2", "-3", ... added when that name is
// taken already (two damaged copies within one second). What goes aside is readable by the user alone.

// The first free name aside of `path` for the stamp. Nothing is created.
QString asidePath(const QString& path, const QDateTime& stampUtc);

// Renames `path` to its aside name; the copy keeps the file's rights less those of the group and others.
// Returns the new path, or an empty text when the rename failed (the file then stays where it was). Logs
// nothing: the caller says what the file was and what happens next.
QString moveFileAside(const QString& path, const QDateTime& stampUtc);

// Writes `bytes` into a new file under the aside name of `path` (0600): for data that lives inside another
// file. Returns the new path, or an empty text with `error` set when it could not be written completely
// (nothing is left behind then).
QString writeAside(const QString& path, const QByteArray& bytes, const QDateTime& stampUtc, QString* error);

}  // namespace tevu
