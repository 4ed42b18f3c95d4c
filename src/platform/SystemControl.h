#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tevu {

// What the desktop can be asked to do for the user, without a shell and without root.
enum class SystemAction {
    sleep,
    lockScreen,
    emptyTrash,
    toggleDarkMode,
    ejectRemovableDisks,
    toggleShowDesktop,
    toggleBluetooth,
    toggleWifi,
    restartFileManager,
    startScreenSaver,
};

// A folder of the user's whose entries a clean-up may remove, all but the protected names.
struct CleanableFolder {
    QString path;
    // How the clean-up's report names it ("the cache folder").
    QString description;
    QStringList protectedNames;

    bool operator==(const CleanableFolder& other) const = default;
};

// Flushing the resolver's cache: whether there was one to flush, and why it failed.
struct ResolverFlush {
    bool ran = false;
    std::optional<QString> failure;
};

// The desktop's own switches and services (power, screen lock, trash, appearance, disks, radios).
class SystemControl : public QObject {
    Q_OBJECT

public:
    // Empty on success; otherwise one sentence that says why the desktop could not do it.
    using Done = std::function<void(const std::optional<QString>& failure)>;

    // Starts the action; `done` is called once, later, on the main thread.
    virtual void perform(SystemAction action, Done done) = 0;

    // The folders a clean-up empties, in order; folders that do not exist are left out.
    virtual QList<CleanableFolder> cleanableFolders() const = 0;
    // Flushes the name resolver's cache where the desktop has one. Blocks; safe on any thread.
    virtual ResolverFlush flushResolverCache() = 0;
};

}  // namespace tevu
