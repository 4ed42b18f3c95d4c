#pragma once

#include "platform/RunningApplications.h"
#include "platform/linux/DesktopEntryIndex.h"

#include <memory>

namespace tevu {

class X11Connection;

// The applications behind the windows the task bar shows, as the window manager lists them
// (_NET_CLIENT_LIST), one per process (_NET_WM_PID, else the X server's record of the client). Each is
// named by its desktop entry, else its window class, else its window's title.
class X11RunningApplications final : public RunningApplications {
    Q_OBJECT

public:
    explicit X11RunningApplications(std::shared_ptr<X11Connection> connection);

    QList<RegularApplication> regularApplications(int iconSize) override;

    // What tevu reads of a managed window.
    struct ClientWindow {
        unsigned long id = 0;
        qint64 processIdentifier = 0;
        // A normal window (not a dialog, dock, menu, ...) that does not ask to stay out of the task bar.
        bool inTaskBar = true;
        QString instanceName;  // WM_CLASS
        QString className;     // WM_CLASS
        QString applicationId;  // _GTK_APPLICATION_ID
        QString title;
    };
    // The first task-bar window of each process, in the window manager's order; windows of `ownProcess`
    // and of unknown processes left out.
    static QList<ClientWindow> firstWindowPerProcess(const QList<ClientWindow>& windows, qint64 ownProcess);
    // The entry's name, else the window class, else the title.
    static QString applicationName(const std::optional<DesktopEntry>& entry, const ClientWindow& window);

private:
    std::shared_ptr<X11Connection> connection;
    DesktopEntryIndex entries;
};

}  // namespace tevu
