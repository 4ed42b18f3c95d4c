#pragma once

#include <QDateTime>
#include <QString>

namespace tevu {

// A stored file that no longer reads is the user's data: it goes aside, never overwritten, under
// "<path>.corrupt-<yyyyMMdd-hhmmss>" (the stamp in UTC), with "-2", "-3", ... added when that name is
// taken already (two damaged copies within one second).

// The first free name aside of `path` for the stamp. Nothing is created.
QString asidePath(const QString& path, const QDateTime& stampUtc);

// Renames `path` to its aside name. Returns the new path, or an empty text when the rename failed (the file
// then stays where it was). Logs nothing: the caller says what the file was and what happens next.
QString moveFileAside(const QString& path, const QDateTime& stampUtc);

}  // namespace tevu
