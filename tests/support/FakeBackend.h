#pragma once

#include "support/HttpPeer.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tevu::test {

// The product backend on loopback: chat and vision (streamed or whole answers), the Groq key service and
// the version endpoint, each scriptable with the peer's faults. The credentialed routes answer 401 unless
// the request carries "Authorization: Bearer <token>" with a token the check accepts (any non-empty one
// unless a test sets its own, e.g. one that reads the emulator's ID tokens).
class FakeBackend {
public:
    using TokenCheck = std::function<bool(const QByteArray& token)>;

    FakeBackend();

    HttpPeer& peer() { return server; }
    QString baseUrl() const { return server.baseUrl(); }
    void setTokenCheck(TokenCheck check);

    void streamChat(const QStringList& pieces, int chunkDelayMs = 0);
    void answerChat(const PeerReply& reply);
    void streamVision(const QStringList& pieces, int chunkDelayMs = 0);
    void answerVision(const PeerReply& reply);
    void setGroqKey(const QString& key);  // the key service answers {"apiKey": key}
    void answerKeyService(const PeerReply& reply);
    void announceVersion(const QString& version, const QString& downloadURL,
                         const std::optional<QString>& releaseNotes = std::nullopt);
    void answerVersion(const PeerReply& reply);
    // Serves a file with GET (an update package).
    void serveFile(const QByteArray& path, const PeerReply& reply);

    QList<PeerRequest> chatRequests() const { return server.requests("POST", "/api/chat"); }
    QList<PeerRequest> visionRequests() const { return server.requests("POST", "/api/vision"); }
    QList<PeerRequest> keyRequests() const { return server.requests("POST", "/api/get-groq-key"); }
    QList<PeerRequest> versionRequests() const { return server.requests("GET", "/api/version"); }

    // The token of an "Authorization: Bearer <token>" header, or nothing.
    static QByteArray bearerToken(const PeerRequest& request);
    // The claims of a JSON Web Token (the emulator's ID tokens are unsigned), or an empty object.
    static QJsonObject tokenClaims(const QByteArray& token);

private:
    void routeWithToken(const QByteArray& path, const PeerReply& reply);

    HttpPeer server;
    std::shared_ptr<TokenCheck> tokenCheck;
};

}  // namespace tevu::test
