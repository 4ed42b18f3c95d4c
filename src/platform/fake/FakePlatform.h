/*
 * Gathers one fake of each platform service, each made with the FakePlatform, and the constructor
 * hands the same objects to a Platform. Tests script and inspect the typed fields while the code
 * under test reaches them only through platform, so both sides act on one shared state.
 */
#pragma once

#include "platform/Platform.h"
#include "platform/fake/FakeAccessibility.h"
#include "platform/fake/FakeCalendar.h"
#include "platform/fake/FakeChildProcesses.h"
#include "platform/fake/FakeDesktopAppearance.h"
#include "platform/fake/FakeFolderChooser.h"
#include "platform/fake/FakeInputMonitor.h"
#include "platform/fake/FakeKeyGrab.h"
#include "platform/fake/FakeKeySynth.h"
#include "platform/fake/FakeNotifications.h"
#include "platform/fake/FakePasteboard.h"
#include "platform/fake/FakeRunningApplications.h"
#include "platform/fake/FakeScreenCapture.h"
#include "platform/fake/FakeScreens.h"
#include "platform/fake/FakeSoundEngine.h"
#include "platform/fake/FakeSystemControl.h"
#include "platform/fake/FakeSystemInfo.h"
#include "platform/fake/FakeWindowControl.h"
#include "platform/fake/FakeWorkspace.h"
#include "platform/fake/FakeAudioDevices.h"
#include "platform/fake/FakeSpeechRecognizer.h"
#include "platform/fake/FakeSecretStore.h"

#include <memory>

namespace tevu {

// In-memory implementations of every platform interface, with typed access for the tests that script them.
class FakePlatform {
public:
    // Copies the pointers once, so if a test later points a field at another object, platform
    // still holds the first one.
    FakePlatform();

    // What the code under test is given; its members point to the same objects as the fields
    // below.
    std::shared_ptr<Platform> platform;

    // Starts empty, with change count zero and no owner.
    std::shared_ptr<FakePasteboard> pasteboard = std::make_shared<FakePasteboard>();
    // A separate instance, so its items and change count move independently of pasteboard.
    std::shared_ptr<FakePasteboard> selectionPasteboard = std::make_shared<FakePasteboard>();
    std::shared_ptr<FakeScreens> screens = std::make_shared<FakeScreens>();
    std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>();
    std::shared_ptr<FakeSoundEngine> soundEngine = std::make_shared<FakeSoundEngine>();
    // Starts with no sources, and microphone authorisation reads as Authorized until a test sets
    // it.
    std::shared_ptr<FakeAudioDevices> audioDevices = std::make_shared<FakeAudioDevices>();
    std::shared_ptr<FakeSpeechRecognizer> speechRecognizer = std::make_shared<FakeSpeechRecognizer>();
    std::shared_ptr<FakeSecretStore> secretStore = std::make_shared<FakeSecretStore>();
    std::shared_ptr<FakeInputMonitor> inputMonitor = std::make_shared<FakeInputMonitor>();
    std::shared_ptr<FakeKeySynth> keySynth = std::make_shared<FakeKeySynth>();
    std::shared_ptr<FakeAccessibility> accessibility = std::make_shared<FakeAccessibility>();
    std::shared_ptr<FakeKeyGrab> keyGrab = std::make_shared<FakeKeyGrab>();
    std::shared_ptr<FakeNotifications> notifications = std::make_shared<FakeNotifications>();
    std::shared_ptr<FakeScreenCapture> screenCapture = std::make_shared<FakeScreenCapture>();
    std::shared_ptr<FakeRunningApplications> runningApplications = std::make_shared<FakeRunningApplications>();
    std::shared_ptr<FakeWindowControl> windowControl = std::make_shared<FakeWindowControl>();
    std::shared_ptr<FakeSystemInfo> systemInfo = std::make_shared<FakeSystemInfo>();
    std::shared_ptr<FakeSystemControl> systemControl = std::make_shared<FakeSystemControl>();
    std::shared_ptr<FakeCalendar> calendar = std::make_shared<FakeCalendar>();
    // Its onStart is empty at first, so a started child stays running until the test ends it.
    std::shared_ptr<FakeChildProcesses> childProcesses = std::make_shared<FakeChildProcesses>();
    std::shared_ptr<FakeFolderChooser> folderChooser = std::make_shared<FakeFolderChooser>();
    // Starts light; setDark emits changed only on an actual switch.
    std::shared_ptr<FakeDesktopAppearance> appearance = std::make_shared<FakeDesktopAppearance>();
};

}  // namespace tevu
