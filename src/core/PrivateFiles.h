#pragma once

#include <QFileDevice>
#include <QString>

namespace tevu::privatefiles {

// What tevu keeps of the user's words (preferences, histories, notes, reminders, copies kept aside) is for
// the user alone: files 0600 in folders 0700. Only tevu's own folders are changed, never the user's folders
// above them (~/.config, ~/Documents).

inline constexpr QFileDevice::Permissions fileMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Takes the rights of the group and of others away from a file or folder that exists (one an earlier
// version made readable by all); the owner's rights stay. False when it exists and could not be changed.
bool restrict(const QString& path);

// Makes the folder (with whatever folders above it are missing) and gives it to the user alone. The
// folders above keep their rights. False when it could not be made.
bool makeFolder(const QString& path);

}  // namespace tevu::privatefiles
