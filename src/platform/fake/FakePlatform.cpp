/*
 * Fills the shared Platform with the fake services, so the code under test and the test reach the
 * same objects.
 */
#include "FakePlatform.h"

namespace tevu {

FakePlatform::FakePlatform() : platform(std::make_shared<Platform>())
{
    // Done in the body because it runs after every member initialiser, when each fake already
    // exists; the selection pasteboard is a second FakePasteboard, separate from the main one.
    platform->pasteboard = pasteboard;
    platform->selectionPasteboard = selectionPasteboard;
    platform->screens = screens;
    platform->workspace = workspace;
    platform->soundEngine = soundEngine;
    platform->audioDevices = audioDevices;
    platform->speechRecognizer = speechRecognizer;
    platform->secretStore = secretStore;
    platform->inputMonitor = inputMonitor;
    platform->keySynth = keySynth;
    platform->accessibility = accessibility;
    platform->keyGrab = keyGrab;
    platform->notifications = notifications;
    platform->screenCapture = screenCapture;
    platform->runningApplications = runningApplications;
    platform->windowControl = windowControl;
    platform->systemInfo = systemInfo;
    platform->systemControl = systemControl;
    platform->calendar = calendar;
    platform->childProcesses = childProcesses;
    platform->folderChooser = folderChooser;
    platform->appearance = appearance;
}

}  // namespace tevu
