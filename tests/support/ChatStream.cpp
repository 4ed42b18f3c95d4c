/*
 * Builds server-sent-event bodies in the chat-completion chunk shape, plus a whole non-streamed
 * answer, for tests that stand in for a chat peer. chunkLine frames one chunk, and streamChunks
 * orders the full sequence. streamBody and streamReply deliver that sequence either as one body or
 * as a reply sent in separate chunks.
 */
#include "ChatStream.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tevu::test {

namespace {

// Wraps the delta in a single choice at index 0 with finish_reason null by default, serialises it
// compactly, and frames it as "data: ...", ending in a blank line.
QByteArray chunkLine(const QJsonObject& delta, const QJsonValue& finishReason = QJsonValue::Null)
{
    const QJsonObject choice{{QStringLiteral("index"), 0},
                             {QStringLiteral("delta"), delta},
                             {QStringLiteral("finish_reason"), finishReason}};
    const QJsonObject chunk{{QStringLiteral("id"), QStringLiteral("chatcmpl-test")},
                            {QStringLiteral("object"), QStringLiteral("chat.completion.chunk")},
                            {QStringLiteral("choices"), QJsonArray{choice}}};
    return "data: " + QJsonDocument(chunk).toJson(QJsonDocument::Compact) + "\n\n";
}

}  // namespace

QByteArray deltaLine(const QString& piece)
{
    return chunkLine(QJsonObject{{QStringLiteral("content"), piece}});
}

// The order is a role-only opening chunk, one content chunk per piece, an empty delta with
// finish_reason "stop", then "data: [DONE]". An empty list still gives three chunks.
QList<QByteArray> streamChunks(const QStringList& pieces)
{
    QList<QByteArray> chunks{chunkLine(QJsonObject{{QStringLiteral("role"), QStringLiteral("assistant")}})};
    for (const QString& piece : pieces)
        chunks << deltaLine(piece);
    chunks << chunkLine(QJsonObject{}, QStringLiteral("stop")) << QByteArray("data: [DONE]\n\n");
    return chunks;
}

// Joins the same chunks into one body for a reply sent all at once.
QByteArray streamBody(const QStringList& pieces)
{
    QByteArray body;
    for (const QByteArray& chunk : streamChunks(pieces))
        body += chunk;
    return body;
}

// Sends the chunks as a stream with the given delay in milliseconds set on the reply.
PeerReply streamReply(const QStringList& pieces, int chunkDelayMs)
{
    PeerReply reply = PeerReply::stream(streamChunks(pieces));
    reply.chunkDelayMs = chunkDelayMs;
    return reply;
}

// A whole chat.completion with the full message and finish_reason "stop". It is plain compact JSON
// with no event framing.
QByteArray wholeAnswer(const QString& content)
{
    const QJsonObject message{{QStringLiteral("role"), QStringLiteral("assistant")}, {QStringLiteral("content"), content}};
    const QJsonObject choice{{QStringLiteral("index"), 0},
                             {QStringLiteral("message"), message},
                             {QStringLiteral("finish_reason"), QStringLiteral("stop")}};
    const QJsonObject answer{{QStringLiteral("id"), QStringLiteral("chatcmpl-test")},
                             {QStringLiteral("object"), QStringLiteral("chat.completion")},
                             {QStringLiteral("choices"), QJsonArray{choice}}};
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

}  // namespace tevu::test
