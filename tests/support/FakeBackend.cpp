/*
 * Serves the product backend's routes on an HttpPeer for tests. Chat, vision and the key service
 * pass through routeWithToken, which answers 401 unless the bearer token passes the current check.
 * The version and file routes answer without any check. Each stream and announce helper builds a
 * reply and hands it to the matching answer method, which registers the route.
 */
#include "FakeBackend.h"

#include "support/ChatStream.h"

#include <QJsonObject>

namespace tevu::test {

// By default any non-empty token passes. It lives behind a shared pointer that every credentialed
// route captures.
FakeBackend::FakeBackend()
    : tokenCheck(std::make_shared<TokenCheck>([](const QByteArray& token) { return !token.isEmpty(); }))
{
}

void FakeBackend::setTokenCheck(TokenCheck check)
{
    *tokenCheck = std::move(check);
}

QByteArray FakeBackend::bearerToken(const PeerRequest& request)
{
    const QByteArray header = request.header("Authorization");
    // The prefix check is case-sensitive and needs the single space. mid(7) skips exactly "Bearer
    // ".
    if (!header.startsWith("Bearer "))
        return {};
    return header.mid(7);
}

QJsonObject FakeBackend::tokenClaims(const QByteArray& token)
{
    const QList<QByteArray> parts = token.split('.');
    // Only the second dot-separated part is decoded, as base64url JSON; the signature is never
    // checked.
    if (parts.size() < 2)
        return {};
    const QByteArray payload = QByteArray::fromBase64(parts.at(1), QByteArray::Base64UrlEncoding);
    return QJsonDocument::fromJson(payload).object();
}

void FakeBackend::routeWithToken(const QByteArray& path, const PeerReply& reply)
{
    const auto check = tokenCheck;
    // Captures the check's pointer rather than this, and the fixed reply is returned to every
    // authorised call.
    server.route("POST", path, [check, reply](const PeerRequest& request) {
        if (!(*check)(bearerToken(request)))
            return PeerReply::error(401, "{\"error\":\"Unauthorized\"}");
        return reply;
    });
}

void FakeBackend::streamChat(const QStringList& pieces, int chunkDelayMs)
{
    answerChat(streamReply(pieces, chunkDelayMs));
}

void FakeBackend::answerChat(const PeerReply& reply)
{
    routeWithToken("/api/chat", reply);
}

void FakeBackend::streamVision(const QStringList& pieces, int chunkDelayMs)
{
    answerVision(streamReply(pieces, chunkDelayMs));
}

void FakeBackend::answerVision(const PeerReply& reply)
{
    routeWithToken("/api/vision", reply);
}

void FakeBackend::setGroqKey(const QString& key)
{
    answerKeyService(PeerReply::json(QJsonDocument(QJsonObject{{QStringLiteral("apiKey"), key}}).toJson()));
}

void FakeBackend::answerKeyService(const PeerReply& reply)
{
    routeWithToken("/api/get-groq-key", reply);
}

void FakeBackend::announceVersion(const QString& version, const QString& downloadURL,
                                  const std::optional<QString>& releaseNotes)
{
    QJsonObject answer{{QStringLiteral("version"), version}, {QStringLiteral("downloadURL"), downloadURL}};
    // The releaseNotes key is left out entirely, rather than sent empty, when none is given.
    if (releaseNotes)
        answer.insert(QStringLiteral("releaseNotes"), *releaseNotes);
    answerVersion(PeerReply::json(QJsonDocument(answer).toJson()));
}

void FakeBackend::answerVersion(const PeerReply& reply)
{
    // The version route is a GET with no token check, unlike chat, vision and the key service.
    server.route("GET", "/api/version", reply);
}

void FakeBackend::serveFile(const QByteArray& path, const PeerReply& reply)
{
    server.route("GET", path, reply);
}

}  // namespace tevu::test
