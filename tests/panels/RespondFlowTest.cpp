// Respond through the hub on the fake platform: the dictation key with Alt, a picture of the window in
// front, the capture engine on its thread, the transcription on a fake Groq, the vision request on a fake
// backend, and the answer at the cursor of the application in front.
#include "app/HubFixture.h"
#include "cloud/FirebaseAuth.h"
#include "panels/RespondController.h"
#include "platform/fake/FakeSpeechRecognizer.h"
#include "services/ServicesFixture.h"
#include "support/ChatStream.h"
#include "support/FakeBackend.h"
#include "support/TestRegistry.h"
#include "voice_ui/NoAudioNoticeWindow.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QTest>

using namespace tevu;
using namespace tevu::test;

namespace {

const QRect editorWindow(200, 100, 400, 300);

// The hub with a signed-in user whose ID token the backend takes, an editor window in front on a screen
// tevu can picture, and Groq hearing the instruction.
struct RespondFixture {
    // Answers the vision requests as the stream queued by each test; a test that expects nothing
    // pasted still queues text, so an unwanted request would show in the field.
    FakeBackend backend;
    HttpPeer identity;
    // Declared after the two peers, so it is built after them and torn down before them; it is
    // built in the constructor because its setup reads their base URLs.
    std::unique_ptr<HubFixture> hub;

    // Defaults to a signed-in user with 5 credits; tests about credits or sign-in pass their own
    // values.
    explicit RespondFixture(bool signedIn = true, double credits = 5.0)
    {
        identity.route("POST", "/v1/accounts:signInWithPassword", PeerReply::json(ServicesFixture::signedIn()));
        // The setup points the backend and both Firebase URLs at the loopback peers, signs in
        // against the route above, and seeds the cached ID token stamped with the fake clock's
        // current time.
        hub = std::make_unique<HubFixture>(signedIn, credits, [&](HubFixture& h) {
            ServicesConfig& services = h.env.services();
            services.backendBaseURL = backend.baseUrl();
            services.firebaseAuthBaseURL = identity.baseUrl();
            services.firebaseTokenBaseURL = identity.baseUrl();
            // The callback only sets the flag, so settling waits for the sign-in to finish whether
            // or not it succeeds.
            bool done = false;
            FirebaseAuth::shared().signIn(QStringLiteral("ada@example.com"), QStringLiteral("secret1"),
                                          [&](const auto&, const auto&) { done = true; });
            h.settle([&] { return done; });
            OpenAIService::shared().cachedToken = QStringLiteral("id-uid-1");
            OpenAIService::shared().tokenTimestamp = h.env.clock().now();
        });
        // A dark 1440×900 screen with the editor's frame painted light, so a grab of the frame
        // differs from a grab of the whole screen.
        QImage screen(1440, 900, QImage::Format_RGB32);
        screen.fill(QColor(30, 30, 30));
        QPainter(&screen).fillRect(editorWindow, QColor(250, 250, 245));
        h().env.platform().screenCapture->screen = screen;
        h().env.platform().workspace->activeFrame = editorWindow;
        // The transcript is padded with spaces and a newline; the vision request must carry it
        // trimmed to "write a polite reply".
        h().groq.replyToTranscriptions(PeerReply::json(QByteArrayLiteral(
            R"({"text":"  write a polite reply\n","segments":[{"text":"  write a polite reply\n","no_speech_prob":0.01,"avg_logprob":-0.2}]})")));
    }

    // Valid only once the constructor has made the hub.
    HubFixture& h() { return *hub; }

    // Alt and the dictation key go down together; `talk` of voice (or quiet room noise); then both go up.
    void respond(double seconds, bool voice = true)
    {
        h().dictationKey(true, ModifierFlag::option);
        if (seconds > 0 && !h().talk(seconds, voice))
            QFAIL("the capture never listened");
        h().dictationKey(false);
    }

    RespondController& controller() { return RespondController::shared(); }
    bool idle() { return controller().currentState == RespondController::State::idle; }
};

// Gives an invalid size when the prefix is missing and the size of a null image when the bytes
// don't decode as PNG, so neither matches a real window size.
QSize pngSize(const QString& dataURL)
{
    const QString prefix = QStringLiteral("data:image/png;base64,");
    if (!dataURL.startsWith(prefix))
        return {};
    QImage image;
    image.loadFromData(QByteArray::fromBase64(dataURL.mid(prefix.size()).toLatin1()), "PNG");
    return image.size();
}

}  // namespace

class RespondFlowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void thePromptIsTheProductsEightLines();
    void aSpokenInstructionIsAnsweredAtTheCursor();
    void refusalsShowTheirTextAndSendNothing_data();
    void refusalsShowTheirTextAndSendNothing();
    void thePictureIsTheWindowInFrontElseTheScreen_data();
    void thePictureIsTheWindowInFrontElseTheScreen();
    void aBlankAnswerPastesNothing();
    void theSafetyTimerEndsARunHeldForAMinute();
    void aPermissionAnswerAfterTheRunEndedStartsNothing();
    void aTranscriptionAfterACancelIsDropped();
};

void RespondFlowTest::thePromptIsTheProductsEightLines()
{
    // 605 UTF-8 bytes with 7 line breaks, so eight lines.
    QCOMPARE(RespondController::respondPrompt.toUtf8().size(), 605);
    QCOMPARE(RespondController::respondPrompt.count(u'\n'), 7);
    QVERIFY(RespondController::respondPrompt.endsWith(QStringLiteral("content to paste \u2014 nothing else.")));
    QCOMPARE(RespondController::notEnoughCredits(), QStringLiteral("Not enough credits. Respond requires 0.51 credits."));
}

void RespondFlowTest::aSpokenInstructionIsAnsweredAtTheCursor()
{
    // 0.51 credits is the exact cost named by notEnoughCredits, so this run checks that an equal
    // balance is enough.
    RespondFixture f(true, 0.51);  // exactly enough
    // Leading spaces and trailing newlines across the chunks must be trimmed before pasting.
    f.backend.streamVision({QStringLiteral("  Thank you, Anna — "), QStringLiteral("I'll be there. 😊\n\n")});

    f.h().dictationKey(true, ModifierFlag::option);
    QVERIFY(f.h().engine().isRecording());
    QCOMPARE(f.controller().currentState, RespondController::State::recording);
    QVERIFY(f.h().talk(1.2));
    QCOMPARE(f.h().pill().recordingState(), RecordingState::recording);
    f.h().dictationKey(false);

    const QString answer = QStringLiteral("Thank you, Anna — I'll be there. 😊");
    // The field starts as "Dear Anna, ", so the answer lands after the existing text.
    QVERIFY(f.h().settle([&] { return f.h().field().value == QStringLiteral("Dear Anna, ") + answer; }));
    QVERIFY(f.idle());
    QCOMPARE(f.h().pill().recordingState(), RecordingState::dormant);
    // 34 is the answer's length with the emoji counted once; the 33 characters before it plus one.
    QVERIFY(f.h().logs.contains(QStringLiteral("respond: pasting 34 chars")));

    // The trimmed transcript with a picture of the window in front, under the Respond prompt.
    QCOMPARE(f.h().groq.transcriptionRequests().size(), 1);
    QCOMPARE(f.backend.visionRequests().size(), 1);
    const QJsonObject body = f.backend.visionRequests().first().json().object();
    // The request body caps the model at 1500 tokens and carries exactly two messages: the system
    // prompt, then the instruction with the picture.
    QCOMPARE(body.value(QStringLiteral("maxTokens")).toInt(), 1500);
    const QJsonArray messages = body.value(QStringLiteral("messages")).toArray();
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages[0].toObject().value(QStringLiteral("role")).toString(), QStringLiteral("system"));
    QCOMPARE(messages[0].toObject().value(QStringLiteral("content")).toString(), RespondController::respondPrompt);
    const QJsonArray content = messages[1].toObject().value(QStringLiteral("content")).toArray();
    QCOMPARE(content[0].toObject().value(QStringLiteral("text")).toString(), QStringLiteral("write a polite reply"));
    const QString image =
        content[1].toObject().value(QStringLiteral("image_url")).toObject().value(QStringLiteral("url")).toString();
    // The picture is of the 400×300 frame in front, not of the 1440×900 screen.
    QCOMPARE(pngSize(image), editorWindow.size());
    // The recording is gone, the user's clipboard theirs again.
    QVERIFY(f.h().engine().recordingURL().isEmpty());
    // The clipboard is restored after the paste, so settling is needed rather than a direct
    // comparison.
    QVERIFY(f.h().settle([&] { return f.h().clipboard() == QString::fromUtf8(HubFixture::usersClipboard); }));
}

void RespondFlowTest::refusalsShowTheirTextAndSendNothing_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<double>("credits");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<bool>("voice");
    QTest::addColumn<bool>("captureFails");
    QTest::addColumn<QString>("pillText");
    QTest::addColumn<int>("transcriptions");

    // A seconds value of 0 makes the test hold the key for 249 ms of the fake clock without
    // talking, instead of calling respond.
    QTest::newRow("let go after 0.249 s") << true << 5.0 << 0.0 << true << false << RespondController::holdHint() << 0;
    // Quiet room noise: the hint says nothing was heard, and the no-audio notice opens for this
    // row only.
    QTest::newRow("nothing said") << true << 5.0 << 1.0 << false << false << RespondController::nothingHeard << 0;
    // One hundredth below the 0.51 that Respond needs.
    QTest::newRow("0.50 credits") << true << 0.50 << 1.0 << true << false << RespondController::notEnoughCredits() << 0;
    // Signed out, the transcription still runs once, but no vision request reaches the backend and
    // the pill shows requestFailed.
    QTest::newRow("signed out: the vision request is refused") << false << 5.0 << 1.0 << true << false
                                                               << RespondController::requestFailed << 1;
    // The grab fails when the key goes down, so no talking is done and nothing is transcribed.
    QTest::newRow("no picture of the screen") << true << 5.0 << 0.0 << true << true << RespondController::captureFailed
                                              << 0;
}

void RespondFlowTest::refusalsShowTheirTextAndSendNothing()
{
    QFETCH(bool, signedIn);
    QFETCH(double, credits);
    QFETCH(double, seconds);
    QFETCH(bool, voice);
    QFETCH(bool, captureFails);
    QFETCH(QString, pillText);
    QFETCH(int, transcriptions);
    RespondFixture f(signedIn, credits);
    f.backend.streamVision({QStringLiteral("never pasted")});
    f.h().env.platform().screenCapture->grabFails = captureFails;

    if (seconds > 0) {
        f.respond(seconds, voice);
    } else {
        f.h().dictationKey(true, ModifierFlag::option);
        f.h().env.clock().advance(Duration(249));
        f.h().dictationKey(false);
    }
    // Settles on both the idle state and the expected number of transcriptions, since the
    // signed-out row becomes idle only after its transcription.
    QVERIFY(f.h().settle([&] { return f.idle() && f.h().groq.transcriptionRequests().size() == transcriptions; }));
    // Extra time so that any late paste or request would have happened before the checks.
    f.h().advance(Duration(300));

    QCOMPARE(f.h().pill().errorText(), pillText);
    QCOMPARE(f.h().groq.transcriptionRequests().size(), transcriptions);
    QCOMPARE(f.backend.visionRequests().size(), 0);
    QCOMPARE(f.h().field().value, QStringLiteral("Dear Anna, "));
    QVERIFY(!f.h().engine().isRecording());
    QVERIFY(f.h().engine().recordingURL().isEmpty());
    // The notice is a single shared panel; dismissing it keeps one row's notice from showing in
    // the next.
    QCOMPARE(NoAudioNoticeWindow::currentPanel() != nullptr, pillText == RespondController::nothingHeard);
    NoAudioNoticeWindow::dismiss();
}

void RespondFlowTest::thePictureIsTheWindowInFrontElseTheScreen_data()
{
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<QRect>("window");
    // The frames grabbed, in order; the last one is the picture that is kept.
    QTest::addColumn<QList<QRect>>("grabs");
    const QRect screen(0, 0, 1440, 900);

    QTest::newRow("the window in front") << true << editorWindow << QList<QRect>{editorWindow};
    QTest::newRow("without accessibility: the screen") << false << editorWindow << QList<QRect>{screen};
    // A frame with zero height is not grabbed at all; the whole screen is grabbed instead.
    QTest::newRow("a window without height: the screen") << true << QRect(200, 100, 400, 0) << QList<QRect>{screen};
    // A frame past the screen's right and bottom edges is tried first, then the whole screen is
    // grabbed.
    QTest::newRow("a window beyond the screens: the screen") << true << QRect(1300, 800, 400, 300)
                                                            << QList<QRect>{QRect(1300, 800, 400, 300), screen};
}

void RespondFlowTest::thePictureIsTheWindowInFrontElseTheScreen()
{
    QFETCH(bool, trusted);
    QFETCH(QRect, window);
    QFETCH(QList<QRect>, grabs);
    RespondFixture f;
    f.h().env.platform().accessibility->trusted = trusted;
    f.h().env.platform().workspace->activeFrame = window;

    // The picture is taken as the key goes down, before any speech, so it can be checked without
    // talking.
    f.h().dictationKey(true, ModifierFlag::option);
    QCOMPARE(f.h().env.platform().screenCapture->grabs, grabs);
    QCOMPARE(QImage::fromData(*f.controller().pendingScreenshot, "PNG").size(), grabs.last().size());
    // Cancelling drops the pending picture; the key is let go only afterwards.
    f.controller().cancel();
    QVERIFY(f.idle());
    QVERIFY(!f.controller().pendingScreenshot);
    f.h().dictationKey(false);
}

void RespondFlowTest::aBlankAnswerPastesNothing()
{
    RespondFixture f;
    // Only whitespace across the chunks, so the trimmed answer is empty and nothing is pasted.
    f.backend.streamVision({QStringLiteral("  \n"), QStringLiteral(" \n\n ")});
    f.respond(1.0);
    QVERIFY(f.h().settle([&] { return f.h().logs.contains(QStringLiteral("respond: empty response from model")); }));
    QVERIFY(f.idle());
    QCOMPARE(f.h().pill().recordingState(), RecordingState::dormant);
    QCOMPARE(f.h().field().value, QStringLiteral("Dear Anna, "));
}

void RespondFlowTest::theSafetyTimerEndsARunHeldForAMinute()
{
    RespondFixture f;
    f.h().dictationKey(true, ModifierFlag::option);
    QVERIFY(f.h().talk(0.5));
    // The run must still be going here, short of the safety timeout; the 200 ms below carries it
    // past and the timer cancels it.
    f.h().env.clock().advance(RespondController::safetyTimeout - Duration(600));
    f.h().env.clock().runDue();
    QVERIFY(!f.idle());
    f.h().advance(Duration(200));

    QVERIFY(f.idle());
    QVERIFY(f.h().logs.contains(QStringLiteral("respond: safety timer fired \u2014 auto-cancelling stuck session")));
    QVERIFY(!f.h().engine().isRecording());
    QCOMPARE(f.h().pill().recordingState(), RecordingState::dormant);
    // Letting go a minute later sends nothing.
    f.h().dictationKey(false);
    QVERIFY(f.h().logs.contains(QStringLiteral("respond: finish ignored \u2014 currentState=idle")));
    f.h().advance(Duration(500));
    QCOMPARE(f.h().groq.transcriptionRequests().size(), 0);
    QCOMPARE(f.backend.visionRequests().size(), 0);
}

void RespondFlowTest::aPermissionAnswerAfterTheRunEndedStartsNothing()
{
    RespondFixture f;
    FakeSpeechRecognizer& recognizer = *f.h().env.platform().speechRecognizer;
    // Permission is undecided and the request is held, so the question stays open while the key is
    // down.
    recognizer.setAuthorization(SpeechAuthorization::NotDetermined);
    recognizer.holdAuthorizationRequests(true);

    f.h().dictationKey(true, ModifierFlag::option);
    // The controller counts itself as recording although the engine has not started, waiting for
    // the answer.
    QCOMPARE(f.controller().currentState, RespondController::State::recording);
    QVERIFY(!f.h().engine().isRecording());  // the question is still open
    f.h().env.clock().advance(Duration(800));
    f.h().dictationKey(false);  // released before the user answered: nothing was recorded
    f.h().advance(Duration(100));
    QVERIFY(f.idle());
    QCOMPARE(f.h().pill().errorText(), RespondController::holdHint());

    // The answer arrives after the run ended; it must neither start the engine nor leave idle.
    recognizer.answerAuthorization(SpeechAuthorization::Authorized);
    f.h().advance(Duration(300));
    QVERIFY(!f.h().engine().isRecording());
    QVERIFY(f.idle());
    QVERIFY(f.h().pill().recordingState() != RecordingState::recording);
    QVERIFY(f.h().logs.contains(QStringLiteral("respond: permission answer ignored \u2014 currentState=idle")));
}

void RespondFlowTest::aTranscriptionAfterACancelIsDropped()
{
    RespondFixture f;
    // The peer holds this reply until it is released, keeping the first run in its thinking state.
    PeerReply held = PeerReply::json(QByteArrayLiteral(R"({"text":"too late","segments":[]})"));
    held.stall = true;
    f.h().groq.replyToTranscriptions(held);
    f.backend.streamVision({QStringLiteral("never pasted")});

    f.respond(1.0);
    QVERIFY(f.h().settle([&] { return f.h().groq.peer().stalledCount() == 1; }));
    QCOMPARE(f.controller().currentState, RespondController::State::thinking);
    f.controller().cancel();
    QVERIFY(f.idle());

    // A new run records while the old transcription comes back: it keeps its own recording.
    f.h().dictationKey(true, ModifierFlag::option);
    QVERIFY(f.h().talk(0.3));
    const QUrl newTake = f.h().engine().recordingURL();
    // The old transcription now completes; it must neither finish the new run nor remove its
    // recording.
    f.h().groq.peer().releaseStalled();
    QVERIFY(f.h().settle([&] { return f.h().groq.transcriptionRequests().size() == 1 && f.h().groq.peer().stalledCount() == 0; }));
    f.h().advance(Duration(1500));
    QCOMPARE(f.controller().currentState, RespondController::State::recording);
    QCOMPARE(f.h().engine().recordingURL(), newTake);
    QVERIFY(QFile::exists(newTake.toLocalFile()));
    QCOMPARE(f.backend.visionRequests().size(), 0);
    // Ends the new run, which is still recording with the key down.
    f.controller().cancel();
}

TEVU_TEST(RespondFlowTest)
#include "RespondFlowTest.moc"
