#pragma once

#include "core/Scheduler.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace tevu {

// Google's OAuth 2.0 authorisation-code flow with PKCE for an installed app: the pieces that are plain text.
namespace googleOAuth {

// 32 random bytes as URL-safe Base64 without padding: 43 characters of letters, digits, "-" and "_".
QString generateCodeVerifier();
// SHA-256 of the verifier, encoded the same way.
QString generateCodeChallenge(const QString& verifier);
// A random value tying the redirect to the request that asked for it.
QString generateState();
// URL-safe Base64 without padding.
QString base64Url(const QByteArray& bytes);

// The authorisation address, its query written in a fixed order.
QString authorizationURL(const QString& endpoint, const QString& clientId, const QString& redirectURI,
                         const QString& codeChallenge, const QString& state);
// The token request's form body, in a fixed order.
QByteArray tokenRequestBody(const QString& code, const QString& clientId, const QString& redirectURI,
                            const QString& codeVerifier, const QString& clientSecret = {});

struct Tokens {
    QString idToken;
    QString accessToken;
};
// The token endpoint's answer: a JSON object with the string members "id_token" and "access_token".
std::optional<Tokens> parseTokenAnswer(const QByteArray& body);

}  // namespace googleOAuth

// The one-shot loopback listener that receives the browser's redirect at the end of the sign-in: it listens
// on 127.0.0.1 only, answers the browser with a short page, and takes only a redirect to its path that
// carries the expected `state` (anything else gets an error page and is not taken). It stops after the
// first good redirect, when cancelled, or when the time-out passes.
class LoopbackRedirect : public QObject {
    Q_OBJECT

public:
    // The callback address, or nothing when the wait ended without one (time-out, cancel).
    using Done = std::function<void(const std::optional<QUrl>& callbackURL)>;

    static constexpr Duration defaultTimeout{10 * 60 * 1000};
    static constexpr Duration requestTimeout{10000};
    static constexpr qint64 maxRequestBytes = 16 * 1024;

    explicit LoopbackRedirect(QObject* parent = nullptr);
    ~LoopbackRedirect() override;

    // False (with the reason in `error`) when no port could be opened.
    bool listen(const QString& path, const QString& expectedState, Duration timeout, Done done,
                QString* error = nullptr);
    QString redirectURI() const;  // "http://127.0.0.1:<port><path>"
    bool isListening() const;
    // Stops waiting; the callback runs with nothing.
    void cancel();
    // Stops waiting without calling back (a newer sign-in replaced this one).
    void cancelSilently();

private:
    void accept();
    void readRequest(QTcpSocket* socket);
    void answer(QTcpSocket* socket, int status, const QByteArray& reason, const QString& message);
    void finish(const std::optional<QUrl>& url);

    QTcpServer* server = nullptr;
    QString path;
    QString state;
    Done done;
    TimerHandle timer;
};

}  // namespace tevu
