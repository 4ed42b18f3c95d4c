#pragma once

#include <memory>

namespace tevu {

class Accessibility;
class InputMonitor;
class KeyGrab;
class KeySynth;
class Notifications;
class Pasteboard;
class ScreenCapture;
class Screens;
class SoundEngine;
class Workspace;
class AudioDevices;
class ChildProcesses;
class FolderChooser;
class SpeechRecognizer;
class SecretStore;
class RunningApplications;
class WindowControl;
class SystemInfo;
class SystemControl;
class Calendar;
class DesktopAppearance;

// The platform layer's implementations that the current Environment hands out: the real ones in the app,
// in-memory ones in tests. Each interface joins as the first component that needs it arrives.
struct Platform {
    std::shared_ptr<Pasteboard> pasteboard;           // the general pasteboard (CLIPBOARD)
    std::shared_ptr<Pasteboard> selectionPasteboard;  // the selection (PRIMARY)
    std::shared_ptr<Screens> screens;
    std::shared_ptr<Workspace> workspace;
    std::shared_ptr<SoundEngine> soundEngine;
    std::shared_ptr<AudioDevices> audioDevices;
    std::shared_ptr<SpeechRecognizer> speechRecognizer;
    std::shared_ptr<SecretStore> secretStore;  // the keyring: refresh tokens and keys
    std::shared_ptr<InputMonitor> inputMonitor;
    std::shared_ptr<KeySynth> keySynth;
    std::shared_ptr<Accessibility> accessibility;
    std::shared_ptr<KeyGrab> keyGrab;  // the command bar's Ctrl+Space
    std::shared_ptr<Notifications> notifications;  // the desktop's notification centre
    std::shared_ptr<ScreenCapture> screenCapture;  // pictures of a region the user picks
    std::shared_ptr<RunningApplications> runningApplications;
    std::shared_ptr<WindowControl> windowControl;  // moving other applications' windows
    std::shared_ptr<SystemInfo> systemInfo;        // battery, address, storage, Wi-Fi
    std::shared_ptr<SystemControl> systemControl;  // sleep, lock, trash, appearance, disks, radios
    std::shared_ptr<Calendar> calendar;            // reminders and events
    std::shared_ptr<ChildProcesses> childProcesses;  // outside programs run for tevu (the video downloader)
    std::shared_ptr<FolderChooser> folderChooser;    // the dialog that picks a folder
    std::shared_ptr<DesktopAppearance> appearance;   // light or dark windows
};

}  // namespace tevu
