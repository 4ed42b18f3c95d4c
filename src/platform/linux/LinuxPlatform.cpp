/*
 * Builds the Linux platform by giving each interface slot of a new Platform a concrete backend,
 * and wires the parts that must share state through their constructors. One X11 connection goes to
 * every X-based part, one synthetic key ledger goes to both the input monitor and the key
 * synthesiser, and one keymap goes to both the synthesiser and the key grab. The order of
 * assignment matters where one part is built from another slot, so the screens and the selection
 * pasteboard are set before the parts that take them.
 */
#include "LinuxPlatform.h"

#include "platform/linux/AtspiAccessibility.h"
#include "platform/linux/DesktopWorkspace.h"
#include "platform/linux/FreedesktopNotifications.h"
#include "platform/linux/ICalendarStore.h"
#include "platform/linux/LinuxSystemControl.h"
#include "platform/linux/LinuxSystemInfo.h"
#include "platform/linux/PocketSphinxRecognizer.h"
#include "platform/linux/PortalAppearance.h"
#include "platform/linux/PosixChildProcess.h"
#include "platform/linux/PulseAudioDevices.h"
#include "platform/linux/PulseSoundEngine.h"
#include "platform/linux/QtFolderChooser.h"
#include "platform/linux/QtScreens.h"
#include "platform/linux/SyntheticKeyLedger.h"
#include "platform/linux/X11Connection.h"
#include "platform/linux/X11InputMonitor.h"
#include "platform/linux/X11KeyGrab.h"
#include "platform/linux/X11KeySynth.h"
#include "platform/linux/X11Pasteboard.h"
#include "platform/linux/X11RunningApplications.h"
#include "platform/linux/X11WindowControl.h"
#include "platform/linux/XkbKeymap.h"
#include "platform/linux/LinuxSecretStore.h"
#include "platform/linux/MaimScreenCapture.h"

namespace tevu {

std::shared_ptr<Platform> makeLinuxPlatform()
{
    auto platform = std::make_shared<Platform>();
    // One private connection watches the server for every part that needs to (none without X11).
    const std::shared_ptr<X11Connection> x11 = X11Connection::open();
    // Both pasteboards share the one connection and differ only in which Qt clipboard mode they
    // serve.
    platform->pasteboard = std::make_shared<X11Pasteboard>(QClipboard::Clipboard, x11);
    platform->selectionPasteboard = std::make_shared<X11Pasteboard>(QClipboard::Selection, x11);
    platform->screens = std::make_shared<QtScreens>(x11);
    platform->workspace = std::make_shared<DesktopWorkspace>(x11);
    platform->soundEngine = std::make_shared<PulseSoundEngine>();
    platform->audioDevices = std::make_shared<PulseAudioDevices>();
    platform->speechRecognizer = std::make_shared<PocketSphinxRecognizer>();
    platform->secretStore = std::make_shared<LinuxSecretStore>();
    // The monitor crosses off the keys that the synthesiser types.
    const auto ledger = std::make_shared<SyntheticKeyLedger>();
    // Reads platform->screens, so the screens must already be assigned above.
    platform->inputMonitor = std::make_shared<X11InputMonitor>(platform->screens, ledger);
    // The synthesiser and the grab read one copy of the layout, reloaded once when it changes.
    const auto keymap = x11 ? std::make_shared<XkbKeymap>(x11) : nullptr;
    // Without an X11 connection both x11 and keymap are null here, and the synthesiser and the
    // grab receive them as they are.
    platform->keySynth = std::make_shared<X11KeySynth>(x11, ledger, keymap);
    // Takes the selection pasteboard assigned earlier, so that line must stay before this one.
    platform->accessibility = std::make_shared<AtspiAccessibility>(x11, platform->selectionPasteboard);
    platform->keyGrab = std::make_shared<X11KeyGrab>(x11, keymap);
    platform->notifications = std::make_shared<FreedesktopNotifications>();
    platform->screenCapture = std::make_shared<MaimScreenCapture>();
    platform->runningApplications = std::make_shared<X11RunningApplications>(x11);
    platform->windowControl = std::make_shared<X11WindowControl>(x11);
    platform->systemInfo = std::make_shared<LinuxSystemInfo>();
    platform->systemControl = std::make_shared<LinuxSystemControl>(x11);
    // With no folder given, the store uses its folder under the user's data directory.
    platform->calendar = std::make_shared<ICalendarStore>();
    platform->childProcesses = std::make_shared<PosixChildProcesses>();
    platform->folderChooser = std::make_shared<QtFolderChooser>();
    platform->appearance = std::make_shared<PortalAppearance>();
    return platform;
}

}  // namespace tevu
