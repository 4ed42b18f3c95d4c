#pragma once

#include "core/Scheduler.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QFileSystemWatcher;

namespace tevu {

class SerialQueue;
struct DesktopEntry;

// One installed application: a desktop entry that may be shown on this desktop.
struct AppSearchResult {
    QUuid id;  // new at every index rebuild
    QString name;  // the entry's Name in the user's language
    std::optional<QString> bundleIdentifier;  // the desktop file id without ".desktop" ("org.gnome.Maps")
    QString path;      // the .desktop file
    QString iconName;  // the Icon key: a theme icon name or a file

    bool operator==(const AppSearchResult& other) const = default;
};

// Finds installed applications by name while the user types, and starts them. The index holds the
// freedesktop desktop entries of applications/ under $XDG_DATA_HOME and each of $XDG_DATA_DIRS (the first
// entry of an id wins; hidden ones, those for other desktops, those whose TryExec is missing and
// uninstallers are left out). It is rebuilt on a worker when it is older than 300 s, or soon after an
// entry was added or removed, and swapped in when ready: a search never waits for it. Main thread.
class AppLaunchService : public QObject {
    Q_OBJECT

public:
    static AppLaunchService& shared();
    // Starts the first index build.
    AppLaunchService();
    ~AppLaunchService() override;

    // At most five applications for the query, best first, in five tiers: the name equals it; starts
    // with it (also without its spaces); a word starts with it; contains it; holds its characters in order.
    // Texts are compared with case and accents folded ("cafe" finds "Café"). The generic name and keywords
    // find an application too, with the first four tiers, but always below every application whose name
    // matches. Starts a rebuild when the index is stale.
    QList<AppSearchResult> search(const QString& query);
    // The same, but before the first index is in it waits for it: what Return launches must not depend
    // on how fast the first build was.
    QList<AppSearchResult> searchIndexed(const QString& query);
    // Whether the application's name begins with the query, compared as the search compares: what Return
    // launches without asking.
    static bool nameBeginsWith(const AppSearchResult& app, const QString& query);
    // Starts the application, its Exec split into arguments (never through a shell); Terminal=true
    // applications run in the user's terminal. Reports only in the log.
    void launch(const AppSearchResult& app);
    // The application's icon from the icon theme (or its file), 32 pixels square unless asked otherwise;
    // loaded when a view asks, not while searching.
    QImage icon(const AppSearchResult& app, int size = 32);

    // The command that launch() runs: program first. Empty when the entry cannot be run.
    static QStringList launchCommand(const DesktopEntry& entry, const QStringList& terminal);
    // The user's terminal: $TERMINAL, else x-terminal-emulator, else xterm, with "-e".
    static QStringList terminalCommand();

    // Builds a new index on the worker unless one is being built.
    void rebuildIndex();
    // Waits for the build under way, if any, and swaps it in (tests, benchmarks).
    void waitForIndex();
    int indexedCount() const;
    bool isIndexing() const { return building; }

Q_SIGNALS:
    // A new index was swapped in: an answer given before may have changed.
    void indexChanged();

public:
    static constexpr Duration cacheInterval{300000};
    static constexpr int maxResults = 5;
    // Entries added or removed while tevu runs are indexed this long after the last change.
    static constexpr Duration installSettleDelay{2000};

    // One indexed entry with its texts folded for the per-keystroke tiers.
    struct Indexed;

private:
    void applyBuiltIndex();
    void watchFolders(const QStringList& folders);

    std::vector<Indexed> cachedApps;
    std::optional<Duration> lastCacheTime;  // none: never built
    bool building = false;
    std::unique_ptr<SerialQueue> worker;
    // The build the worker finished, waiting for the main thread.
    std::shared_ptr<std::mutex> builtMutex;
    std::shared_ptr<std::optional<std::vector<Indexed>>> built;
    QHash<QString, QImage> icons;
    QFileSystemWatcher* watcher = nullptr;
    TimerHandle installRebuild;
};

}  // namespace tevu
