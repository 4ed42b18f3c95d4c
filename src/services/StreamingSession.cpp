#include "StreamingSession.h"

#include "core/Environment.h"
#include "services/ReplyTimeout.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <algorithm>

namespace tevu {

// A playback of a whole answer. It holds its own copies of the chunk handler and the completion, so the end
// of the request (which drops the session's handlers) does not stop it; only cancel() does.
struct StreamingSession::SimulatedStream {
    QStringList chunks;
    qsizetype next = 0;
    ChunkHandler onChunk;
    CompletionHandler completion;
    bool active = true;
};

StreamingSession::StreamingSession(QNetworkAccessManager& network, QObject* parent)
    : QObject(parent), network(network)
{
}

StreamingSession::~StreamingSession()
{
    cancel();
}

void StreamingSession::start(const QNetworkRequest& request, const QByteArray& body, ChunkHandler chunk,
                             CompletionHandler complete, ErrorHandler error)
{
    onChunk = std::move(chunk);
    onComplete = std::move(complete);
    onError = std::move(error);
    buffer.reset();
    fullResponseBuffer.clear();
    hasEmittedChunks = false;
    receivedBytes = 0;
    streamedPieces = false;
    sawEndOfAnswer = false;
    statusChecked = false;

    task = network.post(request, body);
    connect(task, &QNetworkReply::metaDataChanged, this, &StreamingSession::didReceiveResponse);
    connect(task, &QNetworkReply::readyRead, this, &StreamingSession::didReceiveData);
    connect(task, &QNetworkReply::finished, this, &StreamingSession::didComplete);
    ReplyTimeout::attach(task, requestTimeout);
}

void StreamingSession::cancel()
{
    endTransport();
    onChunk = nullptr;
    onComplete = nullptr;
    onError = nullptr;
    for (const auto& stream : simulations)
        stream->active = false;
    simulations.clear();
}

bool StreamingSession::isSimulatingStream() const
{
    return std::any_of(simulations.begin(), simulations.end(), [](const auto& stream) { return stream->active; });
}

QString StreamingSession::statusMessage(int status)
{
    if (status == 429)
        return QStringLiteral("Too many requests. Please wait a moment and try again.");
    if (status == 403)
        return QStringLiteral("Access forbidden. Your session may have expired. Please sign out and sign in again.");
    if (status == 401)
        return QStringLiteral("Authentication failed. Please sign out and sign in again.");
    if (status >= 500 && status <= 599)
        return QStringLiteral("Server error. Please try again in a moment.");
    return QStringLiteral("Request failed (HTTP %1)").arg(status);
}

QStringList StreamingSession::simulatedChunks(const QString& text)
{
    const QStringList words = text.split(QLatin1Char(' '));
    QStringList chunks;
    for (qsizetype first = 0; first < words.size(); first += simulatedChunkWords) {
        QString chunk = first == 0 ? QString() : QStringLiteral(" ");
        chunk += words.mid(first, simulatedChunkWords).join(QLatin1Char(' '));
        chunks << chunk;
    }
    return chunks;
}

// Returns false when the answer was refused (and reported).
bool StreamingSession::checkStatus()
{
    if (statusChecked || !task)
        return task != nullptr;
    const QVariant status = task->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return true;  // not an HTTP answer (yet): let it through
    statusChecked = true;
    const int code = status.toInt();
    if (code == 200)
        return true;
    fail(OpenAIError::apiError(statusMessage(code)));
    return false;
}

// The network stack may take a connection closed in the middle of a body for the body's end (HTTP/1.1,
// when it notices the close before the last bytes). What the server announced tells the two apart: the
// length it gave, or, for a streamed answer, its closing "[DONE]" or "finish_reason", which every
// chat-completion stream sends.
bool StreamingSession::bodyWasCut(const QNetworkReply* reply) const
{
    bool hasLength = false;
    const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&hasLength);
    if (hasLength && receivedBytes < length)
        return true;
    const bool chunked = reply->rawHeader("Transfer-Encoding").toLower().contains("chunked");
    return chunked && streamedPieces && !sawEndOfAnswer;
}

void StreamingSession::didReceiveResponse()
{
    const int code = task ? task->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
    // A redirect is followed by the network stack; the answer that counts is the one at its end.
    if (code >= 300 && code < 400)
        return;
    checkStatus();
}

void StreamingSession::didReceiveData()
{
    if (!checkStatus())
        return;
    const QByteArray block = task->readAll();
    receivedBytes += block.size();
    if (!hasEmittedChunks)
        fullResponseBuffer.append(block);
    buffer.feed(block, [this](QByteArrayView line) {
        if (!line.isEmpty())
            processLine(line);
    });
}

void StreamingSession::processLine(QByteArrayView line)
{
    if (!task)
        return;  // an earlier line of this block ended the request
    const StreamLine parsed = parseStreamLine(line);
    sawEndOfAnswer = sawEndOfAnswer || parsed.endsAnswer;
    switch (parsed.kind) {
    case StreamLine::Kind::ignored:
        return;
    case StreamLine::Kind::delta: {
        streamedPieces = true;
        if (!hasEmittedChunks) {
            hasEmittedChunks = true;
            fullResponseBuffer = QByteArray();
        }
        if (onChunk) {
            const ChunkHandler chunk = onChunk;  // the caller may cancel from inside
            chunk(parsed.text);
        }
        return;
    }
    case StreamLine::Kind::message: {
        hasEmittedChunks = true;
        fullResponseBuffer = QByteArray();
        CompletionHandler completion = std::move(onComplete);
        onComplete = nullptr;
        simulateStreaming(parsed.text, onChunk, std::move(completion));
        return;
    }
    case StreamLine::Kind::error:
        // The server gave up in the middle of the answer: what came so far is not a complete answer.
        fail(parsed.text.isEmpty() ? OpenAIError::invalidResponse() : OpenAIError::apiError(parsed.text));
        return;
    }
}

void StreamingSession::didComplete()
{
    if (!task)
        return;
    QNetworkReply* reply = task;
    if (reply->error() == QNetworkReply::OperationCanceledError && !ReplyTimeout::hasTimedOut(reply)) {
        endTransport();  // cancelled: nothing to report
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        // An error status is reported by its message, not by the network stack's wording.
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!statusChecked && status.isValid() && status.toInt() != 200) {
            checkStatus();
            return;
        }
        fail(NetworkError::fromReply(reply));
        return;
    }
    if (!checkStatus())
        return;
    const QByteArray rest = reply->readAll();
    receivedBytes += rest.size();
    if (!rest.isEmpty()) {
        if (!hasEmittedChunks)
            fullResponseBuffer.append(rest);
        buffer.feed(rest, [this](QByteArrayView line) {
            if (!line.isEmpty())
                processLine(line);
        });
    }
    buffer.finish([this](QByteArrayView line) { processLine(line); });
    if (!task)
        return;  // the last line ended the request
    if (bodyWasCut(reply)) {
        fail(NetworkError::connectionLost());
        return;
    }

    ChunkHandler chunk = std::move(onChunk);
    CompletionHandler complete = std::move(onComplete);
    ErrorHandler error = std::move(onError);
    const QByteArray body = std::move(fullResponseBuffer);
    const bool emitted = hasEmittedChunks;
    endTransport();
    onChunk = nullptr;
    onComplete = nullptr;
    onError = nullptr;

    if (emitted) {
        if (complete)
            complete();
        return;
    }
    // Nothing was streamed: the body may be one whole answer, an error object, or nothing usable. An answer
    // without any text is reported, never passed off (and charged) as a completed empty answer.
    const StreamLine whole = parseWholeAnswer(body);
    switch (whole.kind) {
    case StreamLine::Kind::message:
        hasEmittedChunks = true;
        simulateStreaming(whole.text, std::move(chunk), std::move(complete));
        return;
    case StreamLine::Kind::error:
        if (error)
            error(whole.text.isEmpty() ? OpenAIError::invalidResponse() : OpenAIError::apiError(whole.text));
        return;
    case StreamLine::Kind::delta:
    case StreamLine::Kind::ignored:
        if (error)
            error(body.trimmed().isEmpty() ? OpenAIError::noData() : OpenAIError::invalidResponse());
        return;
    }
}

void StreamingSession::simulateStreaming(const QString& text, ChunkHandler chunk, CompletionHandler completion)
{
    auto stream = std::make_shared<SimulatedStream>();
    stream->chunks = simulatedChunks(text);
    stream->onChunk = std::move(chunk);
    stream->completion = std::move(completion);
    simulations.push_back(stream);

    playNextSimulatedChunk(stream);
}

// Emits the next piece, then completes the playback or schedules the piece after it. A cancel (also from
// inside the chunk handler) stops it before anything more is reported.
void StreamingSession::playNextSimulatedChunk(const std::shared_ptr<SimulatedStream>& stream)
{
    if (!stream->active)
        return;
    const QString chunk = stream->chunks.at(stream->next++);
    if (stream->onChunk)
        stream->onChunk(chunk);
    if (!stream->active)
        return;
    if (stream->next >= stream->chunks.size()) {
        stream->active = false;
        if (stream->completion)
            stream->completion();
        return;
    }
    env().scheduler->after(simulatedChunkInterval, this, [this, stream] { playNextSimulatedChunk(stream); });
}

void StreamingSession::endTransport()
{
    if (!task)
        return;
    QNetworkReply* reply = task;
    task = nullptr;
    reply->disconnect(this);
    // Deleting a running reply drops its connection. (abort() from inside the reply's own signal makes the
    // network stack report a second error for an error status.)
    reply->deleteLater();
}

// Reports the failure once and ends the request; nothing further reaches the caller.
void StreamingSession::fail(const Error& error)
{
    ErrorHandler report = std::move(onError);
    cancel();
    if (report)
        report(error);
}

}  // namespace tevu
