/*
 * Wraps an HttpPeer with Groq's completion and transcription routes. Each reply setter reinstalls
 * its route through routeWithKey, which answers 401 unless the Bearer key matches and otherwise
 * returns the scripted reply. Until a setter is called, requests get HttpPeer's 404.
 */
#include "FakeGroq.h"

#include "support/ChatStream.h"

namespace tevu::test {

FakeGroq::FakeGroq(const QString& apiKey) : key(apiKey) {}

void FakeGroq::routeWithKey(const QByteArray& path, const PeerReply& reply)
{
    const QByteArray expected = "Bearer " + key.toUtf8();
    server.route("POST", path, [expected, reply](const PeerRequest& request) {
        if (request.header("Authorization") != expected) {
            return PeerReply::error(401, "{\"error\":{\"message\":\"Invalid API Key\",\"type\":"
                                         "\"invalid_request_error\",\"code\":\"invalid_api_key\"}}");
        }
        return reply;
    });
}

void FakeGroq::streamCompletion(const QStringList& pieces, int chunkDelayMs)
{
    replyToCompletions(streamReply(pieces, chunkDelayMs));
}

void FakeGroq::answerCompletion(const QString& content)
{
    replyToCompletions(PeerReply::json(wholeAnswer(content)));
}

void FakeGroq::replyToCompletions(const PeerReply& reply)
{
    routeWithKey(completionsPath, reply);
}

void FakeGroq::hears(const QString& heard, const QString& cleaned)
{
    // The heard text fills both the overall text and a single segment. The completion route is
    // replaced as well, so one call scripts a whole dictation.
    replyToTranscriptions(PeerReply::json(QStringLiteral(R"({"text":"%1","segments":[{"text":"%1",
        "no_speech_prob":0.01,"avg_logprob":-0.2}]})").arg(heard).toUtf8()));
    answerCompletion(cleaned);
}

void FakeGroq::replyToTranscriptions(const PeerReply& reply)
{
    routeWithKey(transcriptionsPath, reply);
}

}  // namespace tevu::test
