#pragma once

#include "core/SerialQueue.h"
#include "platform/SystemControl.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace tevu {

// What one clean-up removed and what it could not.
struct CleanupReport {
    struct Folder {
        QString description;
        int removed = 0;
        quint64 bytesRemoved = 0;
        // The entries that stayed (and why the folder itself could not be read, if it could not).
        QStringList failed;
    };
    QList<Folder> folders;
    ResolverFlush resolver;

    bool succeeded() const;
};

// "Clean My Mac": empties the user's cache, temporary and log folders (never tevu's own cache nor the
// protected names) and flushes the name resolver's cache, away from the main thread, then says in a
// notification what happened. Clean-ups asked for while one runs wait for it.
class SystemCleanup : public QObject {
    Q_OBJECT

public:
    static SystemCleanup& shared();
    SystemCleanup();
    ~SystemCleanup() override;

    // Starts a clean-up of the desktop's cleanable folders.
    void start();

    // Removes the folder's entries but the protected ones. Refuses the root, the home folder and the
    // folders that hold it. Any thread.
    static CleanupReport::Folder emptyFolder(const CleanableFolder& folder);
    // The notification's text: the product's sentence when everything succeeded, else what was removed
    // and what failed.
    static QString message(const CleanupReport& report);

    static const QString successMessage;  // "Mac cleanup complete — caches cleared, memory freed."

    // The clean-ups, one after the other.
    SerialQueue queue;
};

}  // namespace tevu
