#pragma once

#include "platform/SystemControl.h"
#include "platform/linux/DesktopEntryIndex.h"

#include <memory>

namespace tevu {

class X11Connection;

// The desktop's switches on Linux, each without a shell and without root: sleep through logind, the
// screen lock through the screen saver service or loginctl, the trash through gio, dark mode through the
// desktop's colour-scheme setting, removable disks through UDisks2, the desktop through the window manager
// (_NET_SHOWING_DESKTOP), Bluetooth through BlueZ, Wi-Fi through NetworkManager, the file manager named by
// xdg-mime, and the screen saver through org.freedesktop.ScreenSaver.
class LinuxSystemControl final : public SystemControl {
    Q_OBJECT

public:
    explicit LinuxSystemControl(std::shared_ptr<X11Connection> connection);

    void perform(SystemAction action, Done done) override;
    QList<CleanableFolder> cleanableFolders() const override;
    ResolverFlush flushResolverCache() override;

    // The names a clean-up never removes from any folder.
    static const QStringList protectedNames;

private:
    void sleep(Done done);
    void lockScreen(Done done);
    void toggleDarkMode(Done done);
    void ejectRemovableDisks(Done done);
    void toggleShowDesktop(Done done);
    void toggleBluetooth(Done done);
    void toggleWifi(Done done);
    void restartFileManager(Done done);
    void startScreenSaver(Done done);

    std::shared_ptr<X11Connection> connection;
    DesktopEntryIndex entries;
};

}  // namespace tevu
