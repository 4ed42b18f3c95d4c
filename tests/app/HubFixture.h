#pragma once

#include "app/AppDelegate.h"
#include "platform/Workspace.h"
#include "services/AuthService.h"
#include "services/CreditsService.h"
#include "services/OpenAIService.h"
#include "support/FakeEnvironment.h"
#include "support/FakeGroq.h"
#include "support/LogCapture.h"
#include "voice/VoiceInputService.h"
#include "voice_ui/VoiceInputWindow.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>

#include <cmath>
#include <memory>

namespace tevu::test {

// The hub running on the fake platform and the virtual clock, as after a launch with a signed-in user: an
// editor in front with a focused field, the user's own things on the clipboard, a microphone, credit, and
// Groq on a loopback peer. The capture engine runs on its own thread as in the app.
struct HubFixture {
    static constexpr qint64 editorPid = 51;
    static inline const QString microphone = QStringLiteral("builtin");
    static inline const QByteArray usersClipboard = QByteArrayLiteral("the user's own words");

    FakeEnvironment env;
    LogCapture logs;
    FakeGroq groq;
    std::unique_ptr<AppDelegate> delegate;
    bool hearing = false;

    // credits: none leaves the balance unread, as before the database first answered. beforeLaunch sees the
    // environment and the peers before any service exists (those configured once, at their first use, take its
    // settings).
    explicit HubFixture(bool signedIn = true, std::optional<double> credits = 5.0,
                        const std::function<void(HubFixture&)>& beforeLaunch = {})
    {
        if (beforeLaunch)
            beforeLaunch(*this);
        env.services().groqBaseURL = groq.baseUrl();
        OpenAIService::shared().cachedGroqKey = groq.apiKey();
        env.platform().audioDevices->addSource(microphone, QStringLiteral("Built-in Microphone"), {48000, 1});
        env.platform().workspace->frontmost =
            FakeWorkspace::application(editorPid, QStringLiteral("Editor"), QStringLiteral("/usr/bin/editor"));
        field().value = QStringLiteral("Dear Anna, ");
        env.platform().pasteboard->takeOver({PasteboardItem{{PasteboardType::string, usersClipboard}}}, 7);
        AuthService::shared().currentUser = AppUser{QStringLiteral("uid-1"), QStringLiteral("ada@example.com"), {}};
        env.preferences().setBool(QStringLiteral("tevu_has_completed_onboarding"), true);
        delegate = std::make_unique<AppDelegate>();
        delegate->didFinishLaunching();
        if (credits)
            CreditsService::shared().setCredits(*credits);
        if (!signedIn)
            AuthService::shared().currentUser.reset();  // the session was lost while tevu ran
        // Whether the engine hears the current take (its first block arrived), around the hub's callbacks.
        VoiceInputService& capture = engine();
        capture.onStart = [this, hub = capture.onStart] {
            hearing = false;
            if (hub)
                hub();
        };
        capture.onStop = [this, hub = capture.onStop] {
            hearing = false;
            if (hub)
                hub();
        };
        capture.onCaptureReady = [this, hub = capture.onCaptureReady] {
            hearing = true;
            if (hub)
                hub();
        };
        advance(Duration(200));  // the key monitors come 0.1 s after the launch
    }

    ~HubFixture()
    {
        delegate.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    FakeAccessibility::Element& field() { return env.platform().accessibility->focus(editorPid); }
    // The user goes on in another application, with a focused field of its own.
    FakeAccessibility::Element& switchTo(qint64 pid, const QString& name, const QString& fieldText)
    {
        env.platform().workspace->frontmost = FakeWorkspace::application(pid, name, QStringLiteral("/usr/bin/") + name.toLower());
        FakeAccessibility::Element& other = env.platform().accessibility->focus(pid);
        other.value = fieldText;
        return other;
    }
    // One take held on the dictation key: `seconds` of speech, then the key goes up.
    bool dictate(double seconds = 1.0)
    {
        dictationKey(true);
        advance(Duration(100));  // the start waits out the debounce
        if (!engine().isRecording() || !talk(seconds))
            return false;
        dictationKey(false);
        return settle([&] { return !engine().isRecording(); });
    }
    // The take recordings still on disk.
    QStringList recordingsLeft()
    {
        return QDir(env.environment().paths->privateTempDir())
            .entryList({QStringLiteral("voice_recording_*.wav")}, QDir::Files);
    }
    VoiceInputWindow& pill() { return *delegate->voiceInputWindow; }
    VoiceInputService& engine() { return VoiceInputService::shared(); }

    // The dictation key (Fn), as the key monitors report its changes, with the other modifiers held.
    void dictationKey(bool down, ModifierFlags others = {})
    {
        if (down && !engine().isRecording())
            hearing = false;  // a new take: its first block is still to come
        InputEvent event;
        event.type = InputEvent::Type::flagsChanged;
        event.key.type = KeyEvent::Type::flagsChanged;
        event.key.keyCode = KeyCode::function;
        event.key.modifierFlags = others | (down ? ModifierFlags(ModifierFlag::function) : ModifierFlags());
        event.modifierFlags = event.key.modifierFlags;
        env.platform().inputMonitor->simulate(event);
    }

    // Runs what is due on the virtual clock and turns the event loop until `done` holds or `realMs` of real
    // time passed. Virtual time moves on with real time meanwhile, so that the peers' answers, which take
    // real time, meet the app's timers as they would in use.
    bool settle(const std::function<bool()>& done, int realMs = 30000)
    {
        QDeadlineTimer deadline(realMs);
        QElapsedTimer real;
        real.start();
        const Duration start = env.clock().now();
        for (;;) {
            env.clock().runDue();
            if (done())
                return true;
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const Duration due = start + Duration(real.elapsed());
            if (due > env.clock().now())
                env.clock().advance(due - env.clock().now());
        }
    }

    void advance(Duration by)
    {
        const Duration until = env.clock().now() + by;
        settle([&] { return env.clock().now() >= until; });
    }

    // A quiet room: far below voice, but not the digital silence of a dead microphone.
    static float roomNoise(int frame) { return 0.0002f * float(std::sin(2.0 * M_PI * 50.0 * frame / 48000.0)); }

    // Waits for the capture to record from the microphone, then speaks (a loud tone) or stays quiet (room
    // noise) for `seconds`, in 1024-frame blocks, with virtual time passing as the audio does; stops early
    // when the take ends meanwhile. False when the capture never listened.
    bool talk(double seconds, bool voice = true)
    {
        // The stream runs a moment before the engine listens to it: until then blocks go nowhere.
        FakeAudioDevices& devices = *env.platform().audioDevices;
        const bool listening = settle(
            [&] {
                devices.deliver(microphone, 64, [](int frame, int) { return roomNoise(frame); });
                return hearing;
            });
        if (!listening)
            return false;
        const int blocks = int(std::ceil(seconds * 48000.0 / 1024.0));
        for (int i = 0; i < blocks; ++i) {
            const qint64 first = qint64(i) * 1024;
            if (!devices.deliver(microphone, 1024, [&](int frame, int) {
                return voice ? 0.3f * float(std::sin(2.0 * M_PI * 440.0 * double(first + frame) / 48000.0))
                             : roomNoise(int(first + frame));
                }))
                break;
            env.clock().advance(Duration(21));
            env.clock().runDue();
        }
        // The blocks go through the engine's capture queue; asking it anything waits until they went through,
        // as a real microphone's pace would have let them.
        engine().hadSpeech();
        return true;
    }

    QString clipboard() { return env.platform().pasteboard->string().value_or(QString()); }
};

}  // namespace tevu::test
