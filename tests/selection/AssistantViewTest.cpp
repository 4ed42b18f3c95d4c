// The answer panel's view: what it shows for each kind of conversation, Copy, the follow-up footer, and
// spoken follow-ups recorded, transcribed and asked (Groq on loopback, the fake microphone).

#include "AnswerFixture.h"
#include "platform/fake/FakeInputMonitor.h"
#include "selection/AssistantView.h"
#include "selection/AssistantViewModel.h"
#include "selection/AssistantWaveform.h"
#include "selection/AssistantWindow.h"
#include "support/TestRegistry.h"
#include "voice/AudioRecorderService.h"

#include <QFileInfo>
#include <QQuickItem>
#include <QTest>

#include <cmath>

using namespace tevu;
using namespace tevu::test;
using namespace std::chrono_literals;

namespace {

// Breadth-first search from the window's content item: siblings are checked before their children,
// and the first item with the given objectName wins; nullptr if none has it.
QQuickItem* part(AssistantWindow& window, const QString& name)
{
    QList<QQuickItem*> pending{window.window()->contentItem()};
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        if (item->objectName() == name)
            return item;
        pending << item->childItems();
    }
    return nullptr;
}

// False both when the item does not exist and when it is hidden; a test cannot tell the two apart.
bool shown(AssistantWindow& window, const QString& name)
{
    QQuickItem* item = part(window, name);
    return item && item->isVisible();
}

// A flagsChanged event with only option held, or with nothing held, which is how pressing and
// releasing option reaches the input monitor.
InputEvent option(bool held)
{
    InputEvent event;
    event.type = InputEvent::Type::flagsChanged;
    event.modifierFlags = held ? ModifierFlags(ModifierFlag::option) : ModifierFlags();
    return event;
}

// The answer panel with a microphone, its first answer streamed in.
struct PanelFixture : AnswerFixture {
    // References into the environment's fake devices; members are initialised after the
    // AnswerFixture base, so the environment already exists.
    FakeAudioDevices& devices = *environment.platform().audioDevices;
    FakeInputMonitor& input = *environment.platform().inputMonitor;
    std::unique_ptr<AssistantWindow> window;

    PanelFixture()
    {
        // A 16 kHz mono source made the default input, so a take has a microphone to record from.
        devices.addSource(QStringLiteral("mic"), QStringLiteral("Headset"), {16000, 1}, AudioTransport::Usb);
        devices.setDefaultInput(QStringLiteral("mic"));
    }

    // Opens a panel and waits for its first answer.
    bool open(std::unique_ptr<AssistantWindow> panel, const QStringList& answer)
    {
        // The same answer is queued at both peers, because a free question is answered by Groq and
        // an action by the backend.
        groq.streamCompletion(answer);
        backend.streamChat(answer);
        window = std::move(panel);
        // Showing the panel is what asks the question; the settle then waits for a finished,
        // non-empty answer and returns false if none comes.
        window->orderFront();
        return settle([&] { return !model().response().isEmpty() && !model().isStreaming(); });
    }
    AssistantViewModel& model() { return window->viewModel(); }
    AssistantView& view() { return window->view(); }

    void pressOption(bool held)
    {
        input.simulate(option(held));
        // Runs due work twice, so anything the first pass queues has also run before a test checks
        // the view.
        environment.clock().runDue();
        environment.clock().runDue();
    }
    // Half a second of speech into the microphone while a take records.
    void speak()
    {
        // Eight blocks of 1024 frames, each 64 ms at 16 kHz: 8 × 64 = 512 ms of a sine wave with
        // amplitude 0.3.
        for (int i = 0; i < 8; ++i) {
            devices.deliver(QStringLiteral("mic"), 1024, [](int frame, int) { return 0.3f * float(std::sin(frame * 0.3)); });
            environment.clock().advance(64ms);
        }
    }
};

}  // namespace

class AssistantViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void headerFollowsTheConversation_data();
    void headerFollowsTheConversation();
    void copyGivesTheAnswerToThePasteboard();
    void followUpIsAllowed_data();
    void followUpIsAllowed();
    void turnCounter_data();
    void turnCounter();
    void optionRecordsAFollowUpThatIsAsked();
    void buttonStartsAndEndsTheRecording();
    void optionDoesNothingWhileNoFollowUpIsAllowed();
    void deniedMicrophoneRecordsNothing();
    void undecidedMicrophoneAsksFirst();
    void emptyTranscriptReturnsToTheAnswer();
    void failedTranscriptionIsShownBesideTheAnswer();
    void waveformHeights();
    void waveformFollowsTheLevel_data();
    void waveformFollowsTheLevel();
};

void AssistantViewTest::headerFollowsTheConversation_data()
{
    QTest::addColumn<int>("kind");  // 0 free question, 1 Ask, 2 Rewrite
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("insert");
    // Only Rewrite shows Insert; a free question's title is the question itself, and an action's
    // title is its name.
    QTest::newRow("a free question: globe and the question") << 0 << "globe" << "How far is the Moon?" << false;
    QTest::newRow("Ask: the question bubble and Ask") << 1 << "questionmark.bubble" << "Ask" << false;
    QTest::newRow("Rewrite: the pencil, Rewrite and Insert") << 2 << "pencil.line" << "Rewrite" << true;
}

void AssistantViewTest::headerFollowsTheConversation()
{
    QFETCH(int, kind);
    QFETCH(QString, icon);
    QFETCH(QString, title);
    QFETCH(bool, insert);
    PanelFixture f;
    QVERIFY(f.signedInUser);
    // Kind 0 opens a free question; otherwise an Ask or Rewrite panel with a spoken instruction.
    std::unique_ptr<AssistantWindow> panel =
        kind == 0 ? std::make_unique<AssistantWindow>(QStringLiteral("How far is the Moon?"))
                  : std::make_unique<AssistantWindow>(kind == 1 ? AIAction::ask : AIAction::rewrite,
                                                      QStringLiteral("text"), QStringLiteral("spoken"));
    // The reference stays valid after the panel moves into the fixture, since the fixture then
    // owns the same window.
    AssistantWindow& window = *panel;
    // Waiting: the placeholder, no Copy, no footer.
    QCOMPARE(part(window, "actionIcon")->property("name").toString(), icon);
    QCOMPARE(part(window, "title")->property("text").toString(), title);
    QVERIFY(shown(window, "placeholder"));
    QVERIFY(!shown(window, "headerCopyButton"));
    QVERIFY(!shown(window, "footer"));

    QVERIFY(f.open(std::move(panel), {QStringLiteral("It is "), QStringLiteral("far.")}));
    QVERIFY(!shown(window, "placeholder"));
    QVERIFY(shown(window, "headerCopyButton"));
    QVERIFY(shown(window, "footer"));
    QCOMPARE(shown(window, "insertButton"), insert);
    // After the first answer the counter reads 1/10.
    QCOMPARE(part(window, "turnCounter")->property("text").toString(), QStringLiteral("1/10"));
}

void AssistantViewTest::copyGivesTheAnswerToThePasteboard()
{
    PanelFixture f;
    QVERIFY(f.signedInUser);
    QVERIFY(f.open(std::make_unique<AssistantWindow>(AIAction::rewrite, QStringLiteral("hi"), QStringLiteral("formal")),
                   {QStringLiteral("Here is the rewritten text: "), QStringLiteral("Good day.")}));
    f.view().copy();
    // Copy gives the rewrite without its preamble, the same text finalResponse gives.
    QCOMPARE(f.environment.platform().pasteboard->string(), std::optional<QString>("Good day."));
}

void AssistantViewTest::followUpIsAllowed_data()
{
    QTest::addColumn<bool>("loading");
    QTest::addColumn<QString>("response");
    QTest::addColumn<int>("messages");
    QTest::addColumn<bool>("allowed");
    // Twenty messages is the limit: 19 still allows a follow-up and 20 does not; a pending request
    // or an empty answer also forbids one.
    QTest::newRow("an answer with follow-ups left") << false << "answer" << 19 << true;
    QTest::newRow("20 messages: the nine follow-ups are used") << false << "answer" << 20 << false;
    QTest::newRow("while a request waits") << true << "answer" << 2 << false;
    QTest::newRow("without answer text") << false << "" << 2 << false;
}

void AssistantViewTest::followUpIsAllowed()
{
    QFETCH(bool, loading);
    QFETCH(QString, response);
    QFETCH(int, messages);
    QFETCH(bool, allowed);
    QCOMPARE(AssistantView::isFollowUpAllowed(loading, response, messages), allowed);
}

void AssistantViewTest::turnCounter_data()
{
    QTest::addColumn<int>("messages");
    QTest::addColumn<QString>("counter");
    // The rows agree with integer division of the message count by two: 2/2 = 1, 3/2 = 1, 19/2 =
    // 9.
    QTest::newRow("first answer of a free question") << 2 << "1/10";
    QTest::newRow("first answer of an action") << 3 << "1/10";
    QTest::newRow("after eight follow-ups") << 19 << "9/10";
}

void AssistantViewTest::turnCounter()
{
    QFETCH(int, messages);
    QFETCH(QString, counter);
    QCOMPARE(AssistantView::turnCounter(messages), counter);
}

void AssistantViewTest::optionRecordsAFollowUpThatIsAsked()
{
    PanelFixture f;
    QVERIFY(f.signedInUser);
    QVERIFY(f.open(std::make_unique<AssistantWindow>(QStringLiteral("How far is the Moon?")), {QStringLiteral("Far.")}));
    // The transcript comes with a leading space; the question it becomes is trimmed to "And
    // Mars?".
    f.groq.replyToTranscriptions(PeerReply::json(R"({"text":" And Mars?"})"));
    f.groq.streamCompletion({QStringLiteral("Farther.")});

    f.pressOption(true);
    QVERIFY(f.view().isRecording());
    QVERIFY(AudioRecorderService::shared().isRecording());
    // QTRY_VERIFY polls in real time, because the fade-in does not follow the fake clock.
    QTRY_VERIFY(shown(*f.window, "waveform"));  // fading in
    f.speak();
    f.pressOption(false);
    QVERIFY(!f.view().isRecording());
    QVERIFY(!AudioRecorderService::shared().isRecording());
    QVERIFY(f.logs.contains(AssistantView::transcriptionLogLine));
    // The take's path is read now; once the follow-up has been asked the file no longer exists.
    const QString take = AudioRecorderService::shared().recordingURL().toLocalFile();
    // Four entries: question, first answer, the transcribed follow-up and its answer.
    QVERIFY(f.settle([&] { return f.model().conversationHistory.size() == 4; }));
    QCOMPARE(f.model().conversationHistory.at(2).value("content"), QStringLiteral("And Mars?"));
    QCOMPARE(f.model().response(), QStringLiteral("Farther."));
    QCOMPARE(f.groq.transcriptionRequests().size(), 1);
    QVERIFY(!QFileInfo::exists(take));
}

void AssistantViewTest::buttonStartsAndEndsTheRecording()
{
    PanelFixture f;
    QVERIFY(f.signedInUser);
    QVERIFY(f.open(std::make_unique<AssistantWindow>(QStringLiteral("question")), {QStringLiteral("answer")}));
    f.groq.replyToTranscriptions(PeerReply::json(R"({"text":"more"})"));
    f.view().toggleRecording();
    f.environment.clock().runDue();
    QVERIFY(f.view().isRecording());
    f.speak();
    f.view().toggleRecording();
    QVERIFY(!f.view().isRecording());
    // Straight after the take stops, the model is loading while the audio is transcribed, and the
    // footer is hidden until that ends.
    QVERIFY(f.model().isLoading());  // transcribing: the footer goes
    QVERIFY(!shown(*f.window, "footer"));
    QVERIFY(f.settle([&] { return f.model().conversationHistory.size() == 4; }));
}

void AssistantViewTest::optionDoesNothingWhileNoFollowUpIsAllowed()
{
    PanelFixture f;
    QVERIFY(f.signedInUser);
    // The first answer is held, so there is no response and no follow-up is allowed while option
    // is pressed.
    f.holdAnswers();
    f.window = std::make_unique<AssistantWindow>(QStringLiteral("question"));
    f.window->orderFront();
    f.pressOption(true);
    QVERIFY(!f.view().isRecording());
    f.pressOption(false);
    QVERIFY(!f.view().isRecording());
    QVERIFY(!AudioRecorderService::shared().isRecording());
    // Frees the held request, so the peer can shut down with the fixture.
    f.groq.peer().releaseStalled();
}

void AssistantViewTest::deniedMicrophoneRecordsNothing()
{
    PanelFixture f;
    QVERIFY(f.signedInUser);
    QVERIFY(f.open(std::make_unique<AssistantWindow>(QStringLiteral("question")), {QStringLiteral("answer")}));
    // The microphone is denied only after the panel has its answer, so the option key alone is
    // what gets refused.
    f.devices.setAuthorization(MicrophoneAuthorization::Denied);
    f.pressOption(true);
    QVERIFY(!f.view().isRecording());
    QVERIFY(!AudioRecorderService::shared().isRecording());
}

void AssistantViewTest::undecidedMicrophoneAsksFirst()
{
    PanelFixture f;
    QVERIFY(f.signedInUser);
    QVERIFY(f.open(std::make_unique<AssistantWindow>(QStringLiteral("question")), {QStringLiteral("answer")}));
    f.devices.setAuthorization(MicrophoneAuthorization::NotDetermined);
    f.view().toggleRecording();
    // Recording starts once access has been asked for, and access is asked for exactly once.
    QVERIFY(f.settle([&] { return f.view().isRecording(); }));
    QCOMPARE(f.devices.accessRequests(), 1);
}

void AssistantViewTest::emptyTranscriptReturnsToTheAnswer()
{
    PanelFixture f;
    QVERIFY(f.signedInUser);
    QVERIFY(f.open(std::make_unique<AssistantWindow>(QStringLiteral("question")), {QStringLiteral("answer")}));
    // Only non-speech: the transcript is empty.
    f.groq.replyToTranscriptions(PeerReply::json(R"({"text":"ghost","segments":[]})"));
    f.view().toggleRecording();
    f.environment.clock().runDue();
    f.speak();
    f.view().toggleRecording();
    QVERIFY(f.model().isLoading());
    QVERIFY(f.settle([&] { return !f.model().isLoading(); }));
    QCOMPARE(f.model().conversationHistory.size(), 2);
    QCOMPARE(f.model().response(), QStringLiteral("answer"));
    QVERIFY(shown(*f.window, "footer"));
}

void AssistantViewTest::failedTranscriptionIsShownBesideTheAnswer()
{
    PanelFixture f;
    QVERIFY(f.signedInUser);
    QVERIFY(f.open(std::make_unique<AssistantWindow>(QStringLiteral("question")), {QStringLiteral("answer")}));
    // Groq refuses, and the machine's recogniser knows no language to fall back on.
    f.groq.replyToTranscriptions(PeerReply::error(500));
    // An empty supported locale leaves the machine's recogniser with no language, so the Groq
    // failure cannot be covered.
    f.environment.platform().speechRecognizer->setSupportedLocale(QString());
    f.view().toggleRecording();
    f.environment.clock().runDue();
    f.speak();
    f.view().toggleRecording();
    QVERIFY(f.settle([&] { return f.model().errorMessage().has_value(); }));
    // The error carries the view's transcription-failure prefix and shows in the footer, while the
    // answer stays in the middle band.
    QVERIFY(f.model().errorMessage()->startsWith(AssistantView::transcriptionFailedPrefix));
    QVERIFY(!f.model().isLoading());
    QCOMPARE(f.model().response(), QStringLiteral("answer"));
    QVERIFY(shown(*f.window, "footerError"));
    QVERIFY(!shown(*f.window, "errorView"));  // the middle band keeps the answer
}

void AssistantViewTest::waveformHeights()
{
    // A default State is silence: every dot has the base height of 6.
    const AssistantWaveform::State silence;
    for (int i = 0; i < AssistantWaveform::dotCount; ++i)
        QCOMPARE(AssistantWaveform::barHeight(i, silence), 6.0);
    // Full level with phase 0: the middle dot, 12, stands higher than the ends, 0 and 24, and
    // never above 6 + 52 × 1.15.
    const AssistantWaveform::State loud{1.0, 0.0};
    const double middle = AssistantWaveform::barHeight(12, loud);
    QVERIFY(middle > AssistantWaveform::barHeight(0, loud));
    QVERIFY(middle > AssistantWaveform::barHeight(24, loud));
    QVERIFY(middle <= 6 + 52 * 1.15 + 1e-9);
    // Opacity is full at the middle dot and 0.4 at both ends.
    QCOMPARE(AssistantWaveform::barOpacity(12), 1.0);
    QCOMPARE(AssistantWaveform::barOpacity(0), 0.4);
    QCOMPARE(AssistantWaveform::barOpacity(24), 0.4);
}

void AssistantViewTest::waveformFollowsTheLevel_data()
{
    QTest::addColumn<double>("smoothed");
    QTest::addColumn<double>("target");
    QTest::addColumn<double>("next");
    // Rising: 0 + 0.18 × (1 − 0) = 0.18. Falling: 0.5 + 0.18 × (0 − 0.5) = 0.41, then × 0.985
    // because 0.41 is still above the target.
    QTest::newRow("rises by 18 % of the distance") << 0.0 << 1.0 << 0.18;
    QTest::newRow("falls, and decays once above the target") << 0.5 << 0.0 << 0.41 * 0.985;
    // 0.0002 would fall to a trace, and a trace snaps to exactly 0; a target of 1.5 is held at
    // 1.0.
    QTest::newRow("a trace of level snaps to silence") << 0.0002 << 0.0 << 0.0;
    QTest::newRow("never above full") << 1.0 << 1.5 << 1.0;
}

void AssistantViewTest::waveformFollowsTheLevel()
{
    QFETCH(double, smoothed);
    QFETCH(double, target);
    QFETCH(double, next);
    // The phase starts at 1.0 and every row expects 1.3, so one frame adds 0.3 whatever the level.
    const AssistantWaveform::State state = AssistantWaveform::advanceFrame({smoothed, 1.0}, target);
    // Compared within 1e-12, and the actual value is printed when the check fails.
    QVERIFY2(std::abs(state.smoothedLevel - next) < 1e-12, qPrintable(QString::number(state.smoothedLevel)));
    QCOMPARE(state.animationPhase, 1.3);
}

TEVU_TEST(AssistantViewTest)
#include "AssistantViewTest.moc"
