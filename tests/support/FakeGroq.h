#pragma once

#include "support/HttpPeer.h"

#include <QString>
#include <QStringList>

namespace tevu::test {

// Groq's OpenAI-compatible API on loopback: chat completions (streamed or whole) and audio transcriptions.
// A request without "Authorization: Bearer <the key>" gets Groq's 401 answer.
class FakeGroq {
public:
    explicit FakeGroq(const QString& apiKey = QStringLiteral("gsk_test_key"));

    HttpPeer& peer() { return server; }
    QString baseUrl() const { return server.baseUrl(); }
    QString apiKey() const { return key; }

    void streamCompletion(const QStringList& pieces, int chunkDelayMs = 0);
    void answerCompletion(const QString& content);  // one whole JSON reply
    void replyToCompletions(const PeerReply& reply);
    void replyToTranscriptions(const PeerReply& reply);
    // A dictation as Groq hears it: the transcription is `heard` in one clearly spoken segment, and the
    // clean-up answers `cleaned`.
    void hears(const QString& heard, const QString& cleaned);

    QList<PeerRequest> completionRequests() const { return server.requests("POST", completionsPath); }
    QList<PeerRequest> transcriptionRequests() const { return server.requests("POST", transcriptionsPath); }

    static constexpr char completionsPath[] = "/openai/v1/chat/completions";
    static constexpr char transcriptionsPath[] = "/openai/v1/audio/transcriptions";

private:
    void routeWithKey(const QByteArray& path, const PeerReply& reply);

    HttpPeer server;
    QString key;
};

}  // namespace tevu::test
