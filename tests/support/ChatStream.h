#pragma once

#include "support/HttpPeer.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace tevu::test {

// Answers in the chat-completion format of OpenAI-compatible APIs, as the backend and Groq send them.

// One "data: " line (with its blank separator line) carrying a streamed piece.
QByteArray deltaLine(const QString& piece);
// The whole streamed body: a role-only chunk, one line per piece, a final chunk and "data: [DONE]".
QByteArray streamBody(const QStringList& pieces);
// The same body as network chunks, one line each.
QList<QByteArray> streamChunks(const QStringList& pieces);
// A streamed answer of the pieces, one line per network chunk, the chunks the given time apart.
PeerReply streamReply(const QStringList& pieces, int chunkDelayMs = 0);
// A whole (not streamed) completion whose first choice's message holds the content.
QByteArray wholeAnswer(const QString& content);

}  // namespace tevu::test
