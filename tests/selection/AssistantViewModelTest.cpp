// One conversation of the answer panel against the real request layer and the model peers on loopback.

#include "AnswerFixture.h"
#include "selection/AssistantViewModel.h"
#include "services/OpenAIService.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <atomic>
#include <thread>

using namespace tevu;
using namespace tevu::test;
using namespace std::chrono_literals;

namespace {

using Message = AssistantViewModel::Message;

// Builds one history entry as a role/content map, the shape conversationHistory holds, so a test
// can write an expected history inline.
Message message(const QString& role, const QString& content)
{
    return {{QStringLiteral("role"), role}, {QStringLiteral("content"), content}};
}

// What the panel window hears through the model's four callbacks.
struct Callbacks {
    // One readable line per callback, in call order; the start and finish lines also record the
    // model's flags at the moment of the call, so a test can see that loading has already dropped
    // to 0 by the time streaming starts.
    QStringList events;

    void attach(AssistantViewModel& model)
    {
        // The lambdas keep references to both this struct and the model, so both must stay alive
        // while the model can still call them; each test declares them in the same scope as the
        // model.
        model.onStartStreaming = [this, &model] {
            events << QStringLiteral("start(loading=%1,streaming=%2)").arg(model.isLoading()).arg(model.isStreaming());
        };
        model.onChunkReceived = [this](const QString& chunk) { events << QStringLiteral("chunk:") + chunk; };
        model.onFinishStreaming = [this, &model] {
            events << QStringLiteral("finish(streaming=%1)").arg(model.isStreaming());
        };
        model.onClose = [this] { events << QStringLiteral("close"); };
    }
};

}  // namespace

// QtTest runs each private slot as one test, and a slot ending in _data supplies the rows for the
// slot of the same name.
class AssistantViewModelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void newModelWaits_data();
    void newModelWaits();
    void freeQuestionStreamsAndKeepsItsHistory();
    void actionSendsItsPromptsAndKeepsThemForFollowUps_data();
    void actionSendsItsPromptsAndKeepsThemForFollowUps();
    void followUpOfAFreeQuestionSearchesTheWeb();
    void rewriteAnswerIsInsertedWithoutItsPreamble();
    void failureShowsItsTextAndLeavesTheQuestionUnanswered_data();
    void failureShowsItsTextAndLeavesTheQuestionUnanswered();
    void answerWithoutTextAddsNoAnswer();
    void followUpWhileStreamingReplacesTheAnswer();
    void releasedModelHearsNothing();
    void insertClosesThenPastesAfterAFifthOfASecond();
    void insertWithoutTextDoesNothing();
};

void AssistantViewModelTest::newModelWaits_data()
{
    // The kind column chooses which constructor the test calls; question and actionName are what
    // the new model must report for it.
    QTest::addColumn<int>("kind");  // 0 free question, 1 Ask with a question, 2 Rewrite without, 3 Ask empty
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("actionName");
    QTest::newRow("a free question") << 0 << "What is a monad?" << "";
    QTest::newRow("Ask with its spoken question") << 1 << "why?" << "Ask";
    // With no instruction (nullopt) the question falls back to the action's name, unlike the next
    // row, where an empty instruction stays empty.
    QTest::newRow("Rewrite without an instruction takes its name") << 2 << "Rewrite" << "Rewrite";
    QTest::newRow("an empty question stays empty") << 3 << "" << "Ask";
}

// Checks the state right after construction and before start(): loading is already true, nothing
// has streamed, there is no error and the history is empty.
void AssistantViewModelTest::newModelWaits()
{
    QFETCH(int, kind);
    QFETCH(QString, question);
    QFETCH(QString, actionName);
    // Declared before the model, so the environment is built first and destroyed last.
    FakeEnvironment environment;
    std::unique_ptr<AssistantViewModel> model;
    switch (kind) {
    case 0:
        model = std::make_unique<AssistantViewModel>(QStringLiteral("What is a monad?"));
        break;
    case 1:
        model = std::make_unique<AssistantViewModel>(AIAction::ask, QStringLiteral("text"), QStringLiteral("why?"));
        break;
    case 2:
        model = std::make_unique<AssistantViewModel>(AIAction::rewrite, QStringLiteral("text"), std::nullopt);
        break;
    default:
        // Passes an empty QString rather than nullopt, which is what keeps the question empty in
        // the last row.
        model = std::make_unique<AssistantViewModel>(AIAction::ask, QStringLiteral("text"), QString());
    }
    QCOMPARE(model->question(), question);
    QCOMPARE(model->actionName(), actionName);
    QVERIFY(model->isLoading());
    QVERIFY(!model->isStreaming());
    QVERIFY(!model->errorMessage());
    QVERIFY(model->response().isEmpty());
    QVERIFY(model->conversationHistory.isEmpty());
}

void AssistantViewModelTest::freeQuestionStreamsAndKeepsItsHistory()
{
    AnswerFixture f;
    QVERIFY(f.signedInUser);
    // Two pieces are queued, so the chunk callback must fire twice and the response must be their
    // concatenation.
    f.groq.streamCompletion({QStringLiteral("Forty"), QStringLiteral("-two")});
    AssistantViewModel model(QStringLiteral("What is the answer?"));
    Callbacks callbacks;
    callbacks.attach(model);
    model.start();
    // start() adds the user message synchronously, so it is checked before any event has been
    // processed.
    QCOMPARE(model.conversationHistory, QList<Message>{message("user", "What is the answer?")});
    // settle returns false if the finish line never appears, which fails the test instead of
    // hanging it.
    QVERIFY(f.settle([&] { return callbacks.events.contains(QStringLiteral("finish(streaming=0)")); }));
    // Start reports loading already 0 and streaming 1; the chunks arrive as sent, and finish
    // reports streaming 0.
    QCOMPARE(callbacks.events, (QStringList{"start(loading=0,streaming=1)", "chunk:Forty", "chunk:-two",
                                            "finish(streaming=0)"}));
    QCOMPARE(model.response(), QStringLiteral("Forty-two"));
    QVERIFY(!model.isLoading());
    QVERIFY(!model.isStreaming());
    // Only after the stream ends does the assistant entry hold the whole answer, "Forty" + "-two".
    QCOMPARE(model.conversationHistory,
             (QList<Message>{message("user", "What is the answer?"), message("assistant", "Forty-two")}));
    // A free question goes to Groq with web search, and the history stands in for the question.
    const QList<PeerRequest> requests = f.groq.completionRequests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(AnswerFixture::modelOf(requests.first()), QStringLiteral("groq/compound-mini"));
    const QJsonArray sent = AnswerFixture::messagesOf(requests.first());
    // Two messages for one question: the question sits at index 1, after the request layer's own
    // message at index 0.
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.at(1).toObject().value("content").toString(), QStringLiteral("What is the answer?"));
}

void AssistantViewModelTest::actionSendsItsPromptsAndKeepsThemForFollowUps_data()
{
    QTest::addColumn<AIAction>("action");
    QTest::newRow("Ask") << AIAction::ask;
    QTest::newRow("Rewrite") << AIAction::rewrite;
}

// An action's first answer comes from the backend's chat, and its follow-up from Groq, so one
// reply is queued at each peer.
void AssistantViewModelTest::actionSendsItsPromptsAndKeepsThemForFollowUps()
{
    QFETCH(AIAction, action);
    AnswerFixture f;
    QVERIFY(f.signedInUser);
    f.backend.streamChat({QStringLiteral("First "), QStringLiteral("answer.")});
    f.groq.streamCompletion({QStringLiteral("Second answer.")});
    AssistantViewModel model(action, QStringLiteral("E = mc^2"), QStringLiteral("make it formal"));
    model.start();
    // Three entries after the first answer: the action's system prompt, its user prompt built from
    // the text and instruction, and the answer.
    QVERIFY(f.settle([&] { return model.conversationHistory.size() == 3; }));
    const QList<Message> first{message("system", systemPrompt(action)),
                               message("user", userPrompt(action, QStringLiteral("E = mc^2"), QStringLiteral("make it formal"))),
                               message("assistant", "First answer.")};
    QCOMPARE(model.conversationHistory, first);
    QCOMPARE(f.backend.chatRequests().size(), 1);

    // askFollowUp sets the new question, clears the response and sets loading synchronously,
    // before any reply arrives.
    model.askFollowUp(QStringLiteral("shorter please"));
    QCOMPARE(model.question(), QStringLiteral("shorter please"));
    QVERIFY(model.response().isEmpty());
    QVERIFY(model.isLoading());
    // Five entries: the three from the first answer, then the follow-up question and its answer.
    QVERIFY(f.settle([&] { return model.conversationHistory.size() == 5; }));
    QCOMPARE(model.conversationHistory.mid(3),
             (QList<Message>{message("user", "shorter please"), message("assistant", "Second answer.")}));
    // The follow-up goes to the plain chat model with the action's prompts after the layer's own message.
    const PeerRequest followUp = f.groq.completionRequests().last();
    QCOMPARE(AnswerFixture::modelOf(followUp), QStringLiteral("openai/gpt-oss-120b"));
    const QJsonArray sent = AnswerFixture::messagesOf(followUp);
    // Five sent messages: the layer's own message at 0, the system prompt at 1, the user prompt at
    // 2, the first answer at 3 and the follow-up at 4.
    QCOMPARE(sent.size(), 5);
    QCOMPARE(sent.at(1).toObject().value("content").toString(), systemPrompt(action));
    QCOMPARE(sent.at(4).toObject().value("content").toString(), QStringLiteral("shorter please"));
}

// A follow-up keeps the model of the conversation it belongs to: the web-search model here,
// against the plain chat model for an action's follow-up.
void AssistantViewModelTest::followUpOfAFreeQuestionSearchesTheWeb()
{
    AnswerFixture f;
    QVERIFY(f.signedInUser);
    f.groq.streamCompletion({QStringLiteral("Yes.")});
    AssistantViewModel model(QStringLiteral("Is it raining in Oslo?"));
    model.start();
    QVERIFY(f.settle([&] { return model.conversationHistory.size() == 2; }));
    model.askFollowUp(QStringLiteral("And tomorrow?"));
    QVERIFY(f.settle([&] { return model.conversationHistory.size() == 4; }));
    QCOMPARE(AnswerFixture::modelOf(f.groq.completionRequests().last()), QStringLiteral("groq/compound-mini"));
    // Four messages: the layer's own message, the question, the answer and the follow-up.
    QCOMPARE(AnswerFixture::messagesOf(f.groq.completionRequests().last()).size(), 4);
}

void AssistantViewModelTest::rewriteAnswerIsInsertedWithoutItsPreamble()
{
    AnswerFixture f;
    QVERIFY(f.signedInUser);
    // The answer arrives in two pieces, the first being exactly the preamble that a rewrite's
    // final response leaves out.
    f.backend.streamChat({QStringLiteral("Here is the rewritten text: "), QStringLiteral("Kind regards.")});
    AssistantViewModel model(AIAction::rewrite, QStringLiteral("cheers"), QStringLiteral("formal"));
    model.start();
    QVERIFY(f.settle([&] { return model.conversationHistory.size() == 3; }));
    QCOMPARE(model.finalResponse(), QStringLiteral("Kind regards."));
    // The history keeps the answer as it came; only finalResponse drops the preamble.
    QCOMPARE(model.conversationHistory.last().value("content"), QStringLiteral("Here is the rewritten text: Kind regards."));

    // An Ask answer is used as it came.
    f.backend.streamChat({QStringLiteral("Here is the rewritten text: no.")});
    AssistantViewModel ask(AIAction::ask, QStringLiteral("cheers"), QStringLiteral("what?"));
    ask.start();
    QVERIFY(f.settle([&] { return ask.conversationHistory.size() == 3; }));
    QCOMPARE(ask.finalResponse(), ask.response());
}

void AssistantViewModelTest::failureShowsItsTextAndLeavesTheQuestionUnanswered_data()
{
    QTest::addColumn<double>("credits");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    // Row one fails for lack of credits with a fixed text and a normal status; row two has credits
    // but the peer answers 500, and only a non-empty text is required.
    QTest::newRow("no credits") << 0.0 << 200 << "No credits remaining. Please purchase more credits.";
    QTest::newRow("the service refuses") << 50.0 << 500 << "";
}

void AssistantViewModelTest::failureShowsItsTextAndLeavesTheQuestionUnanswered()
{
    QFETCH(double, credits);
    QFETCH(int, status);
    QFETCH(QString, text);
    AnswerFixture f(credits);
    QVERIFY(f.signedInUser);
    // Only the row whose status is not 200 sets an error reply; the no-credits row fails without
    // it.
    if (status != 200)
        f.groq.replyToCompletions(PeerReply::error(status));
    AssistantViewModel model(QStringLiteral("question"));
    model.start();
    QVERIFY(f.settle([&] { return model.errorMessage().has_value(); }));
    // An empty expected text means the message is not compared, only required to be non-empty.
    if (!text.isEmpty())
        QCOMPARE(*model.errorMessage(), text);
    QVERIFY(!model.errorMessage()->isEmpty());
    QVERIFY(!model.isLoading());
    QVERIFY(!model.isStreaming());
    QVERIFY(model.response().isEmpty());
    // A failed request leaves the question in the history with no assistant entry after it.
    QCOMPARE(model.conversationHistory, QList<Message>{message("user", "question")});
    // A new request clears the error.
    f.groq.streamCompletion({QStringLiteral("ok")});
    model.askFollowUp(QStringLiteral("again"));
    // The error is cleared synchronously by askFollowUp, so it is checked without settling.
    QVERIFY(!model.errorMessage());
}

void AssistantViewModelTest::answerWithoutTextAddsNoAnswer()
{
    AnswerFixture f;
    QVERIFY(f.signedInUser);
    // A whole answer with empty content: the request layer plays it back as one empty piece.
    f.groq.answerCompletion(QString());
    AssistantViewModel model(QStringLiteral("say nothing"));
    Callbacks callbacks;
    callbacks.attach(model);
    model.start();
    QVERIFY(f.settle([&] { return callbacks.events.contains(QStringLiteral("finish(streaming=0)")); }));
    // The empty piece is still passed to onChunkReceived, and the finish callback still fires.
    QCOMPARE(callbacks.events, (QStringList{"start(loading=0,streaming=1)", "chunk:", "finish(streaming=0)"}));
    QVERIFY(model.response().isEmpty());
    // An empty answer adds no assistant entry, so the history holds only the question.
    QCOMPARE(model.conversationHistory, QList<Message>{message("user", "say nothing")});
}

void AssistantViewModelTest::followUpWhileStreamingReplacesTheAnswer()
{
    AnswerFixture f;
    QVERIFY(f.signedInUser);
    // The first answer sends one piece and then holds the rest (up to 10 s, or until the test ends).
    auto release = std::make_shared<std::atomic<bool>>(false);
    PeerReply held = PeerReply::stream(streamChunks({QStringLiteral("partial")}));
    // Waits only when index is 2; at most 1000 sleeps of 10 ms bound the hold to 10 s.
    held.onChunkSent = [release](int index) {
        for (int i = 0; index == 2 && i < 1000 && !*release; ++i)
            std::this_thread::sleep_for(10ms);
    };
    f.groq.replyToCompletions(held);
    AssistantViewModel model(QStringLiteral("long question"));
    model.start();
    QVERIFY(f.settle([&] { return model.response() == QLatin1String("partial"); }));
    // The first piece has arrived and the stream is still open, so the follow-up below lands
    // mid-stream.
    QVERIFY(model.isStreaming());

    f.groq.streamCompletion({QStringLiteral("fresh")});
    model.askFollowUp(QStringLiteral("never mind"));
    QVERIFY(f.settle([&] { return model.conversationHistory.size() == 3; }));
    // The cut-off answer leaves no assistant entry: the two questions follow each other directly,
    // then the answer to the second.
    QCOMPARE(model.conversationHistory,
             (QList<Message>{message("user", "long question"), message("user", "never mind"), message("assistant", "fresh")}));
    QCOMPARE(model.response(), QStringLiteral("fresh"));
    *release = true;
}

void AssistantViewModelTest::releasedModelHearsNothing()
{
    AnswerFixture f;
    QVERIFY(f.signedInUser);
    f.groq.streamCompletion({QStringLiteral("late"), QStringLiteral(" words")});
    QStringList heard;
    // Held by unique_ptr so the model can be destroyed while its request is still running.
    auto model = std::make_unique<AssistantViewModel>(QStringLiteral("question"));
    model->onChunkReceived = [&](const QString& chunk) { heard << chunk; };
    model->start();
    model.reset();
    // The request runs to its end in the request layer; its news is dropped.
    QVERIFY(f.settle([&] { return !OpenAIService::shared().hasAnswerInFlight(); }));
    f.environment.clock().runDue();
    QVERIFY(heard.isEmpty());
}

void AssistantViewModelTest::insertClosesThenPastesAfterAFifthOfASecond()
{
    AnswerFixture f;
    QVERIFY(f.signedInUser);
    f.groq.streamCompletion({QStringLiteral("an answer")});
    AssistantViewModel model(QStringLiteral("question"));
    Callbacks callbacks;
    callbacks.attach(model);
    model.start();
    // Waits for the whole answer, so insertResponse has text to insert.
    QVERIFY(f.settle([&] { return !model.isStreaming() && !model.response().isEmpty(); }));
    // Drops the streaming lines, so only what insertResponse causes is compared.
    callbacks.events.clear();
    // The application that held the selection keeps the keyboard: the panel never takes it.
    f.environment.platform().workspace->frontmost =
        FakeWorkspace::application(51, QStringLiteral("Editor"), QStringLiteral("/usr/bin/editor"));
    FakeAccessibility::Element& field = f.environment.platform().accessibility->focus(51);

    model.insertResponse();
    // The close callback fires at once, before the paste.
    QCOMPARE(callbacks.events, QStringList{"close"});
    // The paste is timed on the fake clock: nothing at 199 ms, and the text arrives at exactly 200
    // ms.
    f.environment.clock().advance(199ms);
    QVERIFY(field.inserted.isEmpty());
    f.environment.clock().advance(1ms);
    QCOMPARE(field.inserted, QStringList{"an answer"});
}

void AssistantViewModelTest::insertWithoutTextDoesNothing()
{
    // No fixture and no start(), so the response is empty when insertResponse is called.
    FakeEnvironment environment;
    AssistantViewModel model(QStringLiteral("question"));
    Callbacks callbacks;
    callbacks.attach(model);
    model.insertResponse();
    environment.clock().advance(1s);
    QVERIFY(callbacks.events.isEmpty());
    // Along with the empty event list, no pending timer shows that no paste was scheduled.
    QCOMPARE(environment.clock().pendingCount(), 0);
}

TEVU_TEST(AssistantViewModelTest)
#include "AssistantViewModelTest.moc"
