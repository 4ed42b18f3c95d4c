/*
 * Holds one assistant conversation: the question, the streamed answer, the loading, streaming and
 * error flags, and the message history sent with each request. start sends the first request,
 * either an action on selected text (a system and a user message) or a free question; askFollowUp
 * adds a user message and asks again with the whole history. Each request first clears the flags
 * and answer through resetForRequest. The service's callbacks come back through answerHandlers
 * onto the main loop, where receiveChunk streams text in, receiveCompletion records the answer in
 * the history and receiveError ends loading with a message.
 */
#include "AssistantViewModel.h"

#include "core/Environment.h"
#include "selection/CursorPaster.h"
#include "services/OpenAIService.h"

#include <QPointer>

namespace tevu {

namespace {

const QString roleKey = QStringLiteral("role");
const QString contentKey = QStringLiteral("content");

}  // namespace

AssistantViewModel::AssistantViewModel(const QString& question, QObject* parent)
    : QObject(parent), currentQuestion(question)
{
}

AssistantViewModel::AssistantViewModel(AIAction action, const QString& selectedText,
                                       const std::optional<QString>& question, QObject* parent)
    : QObject(parent),
      aiAction(action),
      selectedText(selectedText),
      currentQuestion(question.value_or(rawValue(action)))
{
}

AssistantViewModel::~AssistantViewModel() = default;

QString AssistantViewModel::finalResponse() const
{
    // Only what is copied or inserted is stripped; the shown response and the history keep the
    // full text of a rewrite.
    if (aiAction == AIAction::rewrite)
        return OpenAIService::stripRewritePreamble(currentResponse);
    return currentResponse;
}

QString AssistantViewModel::actionName() const
{
    return aiAction ? rawValue(*aiAction) : QString();
}

void AssistantViewModel::start()
{
    if (aiAction) {
        // An action without selected text never starts: nothing is sent and loading stays off.
        if (!selectedText)
            return;
        resetForRequest();
        append(QStringLiteral("system"), systemPrompt(*aiAction));
        append(QStringLiteral("user"), userPrompt(*aiAction, *selectedText, currentQuestion));
        // The request layer builds the same two messages itself; the history keeps them for the follow-ups.
        const Handlers handlers = answerHandlers();
        OpenAIService::shared().processText(*aiAction, *selectedText, currentQuestion, {}, handlers.chunk,
                                            handlers.complete, handlers.error);
        return;
    }
    resetForRequest();
    // The question is in the history before the call, so the history passed along already ends
    // with it.
    append(QStringLiteral("user"), currentQuestion);
    const Handlers handlers = answerHandlers();
    OpenAIService::shared().askQuestion(currentQuestion, true, conversationHistory, handlers.chunk,
                                        handlers.complete, handlers.error);
}

void AssistantViewModel::askFollowUp(const QString& text)
{
    currentQuestion = text;
    // Emitted before the reset so the view shows the new question as its answer clears.
    Q_EMIT questionChanged();
    resetForRequest();
    append(QStringLiteral("user"), text);
    // A free question's follow-ups search the web; an action's go to the plain chat model.
    const Handlers handlers = answerHandlers();
    OpenAIService::shared().askQuestion(text, !aiAction, conversationHistory, handlers.chunk, handlers.complete,
                                        handlers.error);
}

// Each holds the model weakly and hands its news to the main loop; a model that is gone hears nothing.
AssistantViewModel::Handlers AssistantViewModel::answerHandlers()
{
    QPointer<AssistantViewModel> self(this);
    return {
        [self](const QString& chunk) {
            if (self)
                env().scheduler->after(Duration(0), self, [self, chunk] { self->receiveChunk(chunk); });
        },
        [self] {
            if (self)
                env().scheduler->after(Duration(0), self, [self] { self->receiveCompletion(); });
        },
        [self](const Error& failure) {
            if (self)
                env().scheduler->after(Duration(0), self, [self, failure] { self->receiveError(failure); });
        },
    };
}

void AssistantViewModel::insertResponse()
{
    const QString text = finalResponse();
    if (text.isEmpty())
        return;
    // The panel closes first; the paste waits insertDelay, holding its own copy of the text.
    if (onClose)
        onClose();
    // The text goes to whatever holds the keyboard by then; the model may be gone.
    env().scheduler->after(insertDelay, [text] { CursorPaster::paste(text); });
}

void AssistantViewModel::setIsLoading(bool value)
{
    if (loading == value)
        return;
    loading = value;
    Q_EMIT isLoadingChanged();
}

void AssistantViewModel::setErrorMessage(const std::optional<QString>& message)
{
    if (error == message)
        return;
    error = message;
    Q_EMIT errorMessageChanged();
}

void AssistantViewModel::setOptionKeyPressed(bool pressed)
{
    if (optionPressed == pressed)
        return;
    optionPressed = pressed;
    Q_EMIT optionKeyPressedChanged();
}

void AssistantViewModel::resetForRequest()
{
    // The view then shows a loading panel with no answer, no error and no stream.
    setIsLoading(true);
    setIsStreaming(false);
    setErrorMessage(std::nullopt);
    setResponse(QString());
}

void AssistantViewModel::append(const QString& role, const QString& content)
{
    conversationHistory.append({{roleKey, role}, {contentKey, content}});
    Q_EMIT conversationHistoryChanged();
}

void AssistantViewModel::setIsStreaming(bool value)
{
    if (streaming == value)
        return;
    streaming = value;
    Q_EMIT isStreamingChanged();
}

void AssistantViewModel::setResponse(const QString& text)
{
    if (currentResponse == text)
        return;
    currentResponse = text;
    Q_EMIT responseChanged();
}

void AssistantViewModel::receiveChunk(const QString& chunk)
{
    // The first chunk of a request turns loading into streaming and fires onStartStreaming once;
    // an empty first chunk does this too.
    if (loading) {
        setIsLoading(false);
        setIsStreaming(true);
        if (onStartStreaming)
            onStartStreaming();
    }
    if (!chunk.isEmpty()) {
        // Appended in place: rebuilding and comparing the whole answer at every chunk grows with its length.
        currentResponse += chunk;
        Q_EMIT responseChanged();
    }
    // onChunkReceived hears every chunk, empty ones included.
    if (onChunkReceived)
        onChunkReceived(chunk);
}

void AssistantViewModel::receiveCompletion()
{
    setIsStreaming(false);
    if (onFinishStreaming)
        onFinishStreaming();
    // An empty answer is not recorded, so the history then ends with the user message and no
    // reply, and the turn counter does not move.
    if (!currentResponse.isEmpty())
        append(QStringLiteral("assistant"), currentResponse);
}

void AssistantViewModel::receiveError(const Error& failure)
{
    // The text streamed before the error stays in the response, and no assistant message is added
    // to the history.
    setIsLoading(false);
    setIsStreaming(false);
    setErrorMessage(failure.description());
}

}  // namespace tevu
