#pragma once

#include "core/Scheduler.h"
#include "services/OpenAIError.h"
#include "services/ReplyTimeout.h"
#include "services/StreamLineParser.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

namespace tevu {

// One streamed model answer: reads the response as "data: " lines of the chat-completion format and hands
// each content piece to the caller as soon as its line is complete. A whole (not streamed) answer is played
// back as a stream of its own, 8 words every 0.03 s, so callers always receive pieces. Every callback runs on
// the main thread; after cancel() nothing more is reported.
class StreamingSession : public QObject {
    Q_OBJECT

public:
    using ChunkHandler = std::function<void(const QString&)>;
    using CompletionHandler = std::function<void()>;
    using ErrorHandler = std::function<void(const Error&)>;

    static constexpr int simulatedChunkWords = 8;
    static constexpr Duration simulatedChunkInterval{30};
    static constexpr Duration requestTimeout = ReplyTimeout::requestLimit;

    explicit StreamingSession(QNetworkAccessManager& network, QObject* parent = nullptr);
    ~StreamingSession() override;

    // POSTs body with the request's headers. A session is started once.
    void start(const QNetworkRequest& request, const QByteArray& body, ChunkHandler onChunk,
               CompletionHandler onComplete, ErrorHandler onError);
    void cancel();

    bool isSimulatingStream() const;

    // The message for an answer whose status is not 200.
    static QString statusMessage(int status);
    // The pieces in which a whole answer is played back: the first 8 words, then a space and the next 8, ...
    static QStringList simulatedChunks(const QString& text);

private:
    struct SimulatedStream;

    void didReceiveResponse();
    void didReceiveData();
    void didComplete();
    bool checkStatus();
    bool bodyWasCut(const QNetworkReply* reply) const;
    void processLine(QByteArrayView line);
    void simulateStreaming(const QString& text, ChunkHandler chunk, CompletionHandler completion);
    void playNextSimulatedChunk(const std::shared_ptr<SimulatedStream>& stream);
    void endTransport();
    void fail(const Error& error);

    QNetworkAccessManager& network;

    ChunkHandler onChunk;
    CompletionHandler onComplete;
    ErrorHandler onError;
    StreamLineSplitter buffer;
    QByteArray fullResponseBuffer;  // kept only until the first piece: read at the end for a whole answer
    bool hasEmittedChunks = false;
    qint64 receivedBytes = 0;
    bool streamedPieces = false;   // a "delta" piece came (not a whole answer played back)
    bool sawEndOfAnswer = false;   // "[DONE]" or a "finish_reason" came
    QPointer<QNetworkReply> task;
    bool statusChecked = false;
    std::vector<std::shared_ptr<SimulatedStream>> simulations;
};

}  // namespace tevu
