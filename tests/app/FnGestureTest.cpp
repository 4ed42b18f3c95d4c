/*
 * Checks the dictation key's gestures by replaying timed X11 key presses and releases and
 * comparing the calls that reach the gesture target. Each step moves the fake environment's
 * virtual clock to its time, turns a key name into a keycode through GestureKeymap, lets
 * X11KeyTranslator make a KeyEvent of it, and hands the result to the fake input monitor that the
 * delegate's key monitors listen on. GestureRecorder is the delegate's gesture target: it logs
 * each call as name@time and keeps the recording flags as capture would. After the last step the
 * clock runs one more second, so timers still pending can fire.
 */
#include "app/AppDelegate.h"
#include "platform/linux/X11KeyTable.h"
#include "platform/linux/X11KeyTranslator.h"
#include "support/FakeEnvironment.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QHash>
#include <QTest>

using namespace tevu;
using namespace tevu::test;

namespace {

// The keys a gesture uses, with the keycodes of an evdev keyboard and the modifier masks of a US layout:
// Control_R is the dictation key, Control_L Command, Super_L Control, Alt_L Option.
class GestureKeymap final : public X11Keymap {
public:
    // A name missing from the table gives keycode 0, since QHash::value returns a
    // default-constructed value.
    quint32 keycode(const QString& name) const { return codes.value(name); }
    quint32 baseKeysym(quint32 keycode) const override
    {
        // Finds the name by a linear search of the table (QHash::key), then the keysym by name; an
        // unknown keycode yields an empty name, and a name without a keysym gives 0.
        return X11KeyTable::keysymFromName(codes.key(keycode)).value_or(0);
    }
    // The modifier state argument is ignored, so Shift or Caps Lock never change the keysym a key
    // reports.
    quint32 keysym(quint32 keycode, quint32) const override { return baseKeysym(keycode); }
    // Each role gets its own bit, so masks never overlap: Shift 1, Caps Lock 2, Command 4, Option
    // 8, Control 64, and 0 for any other role.
    quint32 modifierMask(ModifierRole role) const override
    {
        switch (role) {
        case ModifierRole::shift:
            return 1;
        case ModifierRole::capsLock:
            return 2;
        case ModifierRole::command:
            return 4;
        case ModifierRole::option:
            return 8;
        case ModifierRole::control:
            return 64;
        default:
            return 0;
        }
    }

private:
    // Only these eight names have codes; a step naming any other key would send keycode 0.
    const QHash<QString, quint32> codes{{"Control_R", 105}, {"Control_L", 37}, {"Super_L", 133}, {"Shift_L", 50},
                                        {"Alt_L", 64},      {"Caps_Lock", 66}, {"c", 54},        {"space", 65}};
};

// Plays the flows behind the gestures: it notes each call with its time and keeps the recording flag the
// way the capture engine would.
class GestureRecorder final : public FnGestureTarget {
public:
    // Holds references, so the delegate and clock must outlive the recorder; in sequences all
    // three live in the same scope.
    GestureRecorder(AppDelegate& delegate, VirtualScheduler& clock) : delegate(delegate), clock(clock) {}

    // Entries read like startVoiceInput@100, and the test compares the whole list, order and times
    // included.
    QStringList calls;
    bool recording = false;

    bool isRecording() override { return recording; }
    // The comma operator runs note before the assignment, so the call is logged before the flag
    // changes.
    void abortCapture() override { note("abortCapture"), recording = false; }
    void playStartCue() override { note("playStartCue"); }
    void startVoiceInput() override { note("startVoiceInput"), recording = true; }
    void stopVoiceInputAndTranscribe() override
    {
        note("stopVoiceInputAndTranscribe");
        recording = false;
        // Also clears the delegate's continuous-recording flag, so the press that ends a
        // hands-free take leaves the delegate out of hands-free.
        delegate.isContinuousRecording = false;
    }
    void startStandbyMode() override
    {
        note("startStandbyMode");
        // Sets both flags, since a tap's hands-free start leaves capture running.
        delegate.isContinuousRecording = true;
        recording = true;
    }
    void startAssistantRecording() override { note("startAssistantRecording"), recording = true; }
    void stopAssistantRecording() override { note("stopAssistantRecording"), recording = false; }
    void startTranslationRecording(const QString& code) override
    {
        // The language code is folded into the logged name, e.g. startTranslationRecording(de).
        note("startTranslationRecording(" + code + ")");
        recording = true;
    }
    void stopTranslationRecording() override { note("stopTranslationRecording"), recording = false; }
    void showTranslationHint(const QString& text) override { note("hint: " + text); }
    void startRespond() override { note("respondStart"); }
    void finishRespond() override { note("respondFinish"); }
    void cancelRespond() override { note("respondCancel"); }
    void endDictationGesture() override { note("endDictationGesture"), recording = false; }

private:
    // Stamps in the clock's Duration units, which the rows read as milliseconds.
    void note(const QString& call) { calls << call + "@" + QString::number(clock.now().count()); }

    AppDelegate& delegate;
    VirtualScheduler& clock;
};

}  // namespace

// The dictation key's gestures: key presses and releases as X11 reports them, through the translator and the
// delegate's key monitors, on the virtual clock.
class FnGestureTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sequences_data();
    void sequences();
};

// Each row gives the second-language preference (empty leaves it unset), the timed steps and the
// exact calls expected. For a lone hold: the press at 0 plays the cue, capture starts at 100, a
// release at 300 or later transcribes, and an earlier release switches to hands-free.
void FnGestureTest::sequences_data()
{
    // Steps "<ms> down:<key>", "<ms> up:<key>", "<ms> tap:<key>"; Control_R is the dictation key.
    QTest::addColumn<QString>("secondLanguage");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("calls");
    const QString de = QStringLiteral("de");
    // Built from the delegate's own constant, so the hint rows match its text.
    const QString hint = "hint: " + AppDelegate::secondLanguageHint;

    QTest::newRow("held 0.5 s alone: cue at once, capture at 0.1 s, release transcribes")
        << "" << QStringList{"0 down:Control_R", "500 up:Control_R"}
        << QStringList{"playStartCue@0", "startVoiceInput@100", "stopVoiceInputAndTranscribe@500"};
    QTest::newRow("held exactly 0.3 s is a hold")
        << "" << QStringList{"0 down:Control_R", "300 up:Control_R"}
        << QStringList{"playStartCue@0", "startVoiceInput@100", "stopVoiceInputAndTranscribe@300"};
    // The release at 50 comes before the 100 ms capture start, so startVoiceInput never appears;
    // the press at 2000 transcribes and its release at 2080 adds no call.
    QTest::newRow("tapped 0.05 s: no capture from the debounce, hands-free starts, the next press transcribes")
        << "" << QStringList{"0 down:Control_R", "50 up:Control_R", "2000 down:Control_R", "2080 up:Control_R"}
        << QStringList{"playStartCue@0", "startStandbyMode@50", "stopVoiceInputAndTranscribe@2000"};
    QTest::newRow("released 1 ms before the debounce: hands-free, never the held start")
        << "" << QStringList{"0 down:Control_R", "99 up:Control_R"}
        << QStringList{"playStartCue@0", "startStandbyMode@99"};
    QTest::newRow("held 0.2 s: the capture of 0.1 s goes on as hands-free")
        << "" << QStringList{"0 down:Control_R", "200 up:Control_R"}
        << QStringList{"playStartCue@0", "startVoiceInput@100", "startStandbyMode@200"};
    QTest::newRow("held 0.299 s is still a tap")
        << "" << QStringList{"0 down:Control_R", "299 up:Control_R"}
        << QStringList{"playStartCue@0", "startVoiceInput@100", "startStandbyMode@299"};
    QTest::newRow("Fn then Super within 0.1 s: a question, no dictation; Super released first ends it")
        << "" << QStringList{"0 down:Control_R", "50 down:Super_L", "600 up:Super_L", "700 up:Control_R"}
        << QStringList{"playStartCue@0", "startAssistantRecording@50", "stopAssistantRecording@600",
                       "stopVoiceInputAndTranscribe@700"};
    QTest::newRow("Super then Fn: a question without the cue; Fn released first ends it")
        << "" << QStringList{"0 down:Super_L", "100 down:Control_R", "700 up:Control_R", "800 up:Super_L"}
        << QStringList{"startAssistantRecording@100", "stopAssistantRecording@700"};
    QTest::newRow("Super after the debounce fired: the dictation capture is aborted for the question")
        << "" << QStringList{"0 down:Control_R", "200 down:Super_L", "800 up:Super_L", "900 up:Control_R"}
        << QStringList{"playStartCue@0", "startVoiceInput@100", "abortCapture@200", "startAssistantRecording@200",
                       "stopAssistantRecording@800", "stopVoiceInputAndTranscribe@900"};
    QTest::newRow("Fn, Super and Shift: the question comes first")
        << de << QStringList{"0 down:Shift_L", "10 down:Super_L", "50 down:Control_R", "600 up:Control_R"}
        << QStringList{"startAssistantRecording@50", "stopAssistantRecording@600"};
    QTest::newRow("Shift then Fn with a second language: translation until Fn goes up")
        << de << QStringList{"0 down:Shift_L", "50 down:Control_R", "800 up:Control_R", "900 up:Shift_L"}
        << QStringList{"startTranslationRecording(de)@50", "stopTranslationRecording@800"};
    QTest::newRow("Fn then Shift with a second language: the cue, then translation; Shift released first ends it")
        << de << QStringList{"0 down:Control_R", "40 down:Shift_L", "700 up:Shift_L", "750 up:Control_R"}
        << QStringList{"playStartCue@0", "startTranslationRecording(de)@40", "stopTranslationRecording@700",
                       "stopVoiceInputAndTranscribe@750"};
    QTest::newRow("Fn and Shift without a second language: the hint, latched, nothing recorded")
        << "" << QStringList{"0 down:Control_R", "50 down:Shift_L", "400 up:Shift_L", "500 up:Control_R"}
        << QStringList{"playStartCue@0", hint + "@50", "stopVoiceInputAndTranscribe@500"};
    QTest::newRow("Fn and Shift without a second language after the debounce: the dictation is aborted")
        << "" << QStringList{"0 down:Control_R", "150 down:Shift_L", "400 up:Shift_L", "500 up:Control_R"}
        << QStringList{"playStartCue@0", "startVoiceInput@100", "abortCapture@150", hint + "@150",
                       "stopVoiceInputAndTranscribe@500"};
    QTest::newRow("Fn and Super during a translation: the question takes over the capture")
        << de << QStringList{"0 down:Shift_L", "50 down:Control_R", "300 down:Super_L", "800 up:Super_L",
                             "900 up:Control_R"}
        << QStringList{"startTranslationRecording(de)@50", "abortCapture@300", "startAssistantRecording@300",
                       "stopAssistantRecording@800"};
    QTest::newRow("Fn and Alt: Respond; letting go of Alt first cancels it")
        << "" << QStringList{"0 down:Alt_L", "50 down:Control_R", "600 up:Alt_L", "700 up:Control_R"}
        << QStringList{"respondStart@50", "respondCancel@600"};
    QTest::newRow("Fn and Alt: letting go of Fn finishes Respond")
        << "" << QStringList{"0 down:Alt_L", "50 down:Control_R", "600 up:Control_R", "650 up:Alt_L"}
        << QStringList{"respondStart@50", "respondFinish@600"};
    QTest::newRow("Respond with Shift added: translation takes over and Respond is cancelled")
        << de << QStringList{"0 down:Alt_L", "50 down:Control_R", "300 down:Shift_L", "600 up:Control_R",
                             "700 up:Shift_L"}
        << QStringList{"respondStart@50", "startTranslationRecording(de)@300", "stopTranslationRecording@600",
                       "respondCancel@700"};
    // Control_L carries the Command mask 4 here, yet the calls are plain dictation, each time
    // shifted by the 50 ms at which the dictation key goes down.
    QTest::newRow("Fn with Ctrl (Command): plain dictation")
        << "" << QStringList{"0 down:Control_L", "50 down:Control_R", "600 up:Control_R"}
        << QStringList{"playStartCue@50", "startVoiceInput@150", "stopVoiceInputAndTranscribe@600"};
    // An empty expected list: Command with Super held suppresses every call, the cue included.
    QTest::newRow("Fn with Ctrl (Command) and Super: nothing at all")
        << "" << QStringList{"0 down:Control_L", "10 down:Super_L", "50 down:Control_R", "600 up:Control_R"}
        << QStringList{};
    // The tap at 0 toggles the Caps Lock mask 2; dictation runs as usual, shifted by 100 ms.
    QTest::newRow("Fn with Caps Lock on: plain dictation")
        << "" << QStringList{"0 tap:Caps_Lock", "100 down:Control_R", "600 up:Control_R"}
        << QStringList{"playStartCue@100", "startVoiceInput@200", "stopVoiceInputAndTranscribe@600"};
    QTest::newRow("a key typed with the dictation key held is a chord: the take ends, nothing transcribed")
        << "" << QStringList{"0 down:Control_R", "150 tap:c", "400 up:Control_R"}
        << QStringList{"playStartCue@0", "startVoiceInput@100", "endDictationGesture@150"};
    // The chord at 30 comes before the 100 ms capture start, so the gesture ends with only the cue
    // logged.
    QTest::newRow("a chord within the debounce: no capture ever starts")
        << "" << QStringList{"0 down:Control_R", "30 tap:c", "80 up:Control_R"}
        << QStringList{"playStartCue@0", "endDictationGesture@30"};
    QTest::newRow("a key typed during hands-free is just typing")
        << "" << QStringList{"0 down:Control_R", "50 up:Control_R", "500 tap:c", "900 down:Control_R"}
        << QStringList{"playStartCue@0", "startStandbyMode@50", "stopVoiceInputAndTranscribe@900"};
}

void FnGestureTest::sequences()
{
    QFETCH(QString, secondLanguage);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, calls);

    // Supplies the preferences, the virtual clock and the fake input monitor used below.
    FakeEnvironment environment;
    LogCapture logs;
    // Left unset for an empty column, which the Shift rows rely on to get the hint instead of
    // translation.
    if (!secondLanguage.isEmpty())
        environment.preferences().setString(AppDelegate::secondLanguageKey, secondLanguage);
    AppDelegate delegate;
    GestureRecorder recorder(delegate, environment.clock());
    delegate.gestureTarget = &recorder;
    // Called after gestureTarget is set, so the monitors' gestures are routed to the recorder.
    delegate.installKeyMonitors();

    GestureKeymap keymap;
    X11KeyTranslator translator(keymap);
    // Matches the rows, where Control_R stands for the dictation key.
    translator.setDictationKey(QStringLiteral("Control_R"));
    FakeInputMonitor& input = *environment.platform().inputMonitor;
    auto send = [&](bool pressed, const QString& key) {
        const std::optional<KeyEvent> event = translator.translate(pressed, keymap.keycode(key), std::nullopt);
        // An event the translator yields nothing for is dropped, not simulated.
        if (!event)
            return;
        InputEvent input_;
        // Only flagsChanged and keyDown map by name; any other KeyEvent type becomes keyUp.
        input_.type = event->type == KeyEvent::Type::flagsChanged ? InputEvent::Type::flagsChanged
            : event->type == KeyEvent::Type::keyDown             ? InputEvent::Type::keyDown
                                                                 : InputEvent::Type::keyUp;
        input_.key = *event;
        // The flags go on the input event as well as inside key, so a monitor reading either sees
        // the same state.
        input_.modifierFlags = event->modifierFlags;
        input.simulate(input_);
    };

    for (const QString& step : steps) {
        // "150 tap:c" splits into at 150, action tap and key c; section(':', 1) keeps everything
        // after the first colon.
        const qint64 at = step.section(' ', 0, 0).toLongLong();
        const QString action = step.section(' ', 1).section(':', 0, 0);
        const QString key = step.section(':', 1);
        // Advances by the difference to reach an absolute time, so steps must come in ascending
        // order. Timers due in between fire on the way: a press at 0 and a release at 500 log
        // startVoiceInput@100 between them.
        environment.clock().advance(Duration(at) - environment.clock().now());
        // A tap sends the press and the release at the same instant.
        if (action == "down" || action == "tap")
            send(true, key);
        if (action == "up" || action == "tap")
            send(false, key);
    }
    // One more second lets timers pending after the last step fire and be logged, such as the
    // capture start when the last step is a press.
    environment.clock().advance(Duration(1000));
    // Order and timestamps must both match exactly.
    QCOMPARE(recorder.calls, calls);
}

TEVU_TEST(FnGestureTest)
#include "FnGestureTest.moc"
