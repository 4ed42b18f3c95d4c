/*
 * Builds the text pieces of Google's OAuth authorisation-code flow with PKCE and receives the
 * browser's redirect on a local port. A caller makes a verifier, its challenge and a state, starts
 * LoopbackRedirect::listen so that redirectURI has a port, and builds the authorisation address
 * from them. Later it sends tokenRequestBody with the code from the callback and reads the reply
 * with parseTokenAnswer. The listener's server, stored callback and time-out are shared by its
 * slots, and every way out of the wait goes through finish, which stops listening and calls back
 * at most once.
 */
#include "GoogleOAuth.h"

#include "core/Environment.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

namespace tevu {

namespace googleOAuth {

// URL-safe alphabet with padding left off: 32 bytes become 43 characters, 16 bytes 22.
QString base64Url(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

namespace {
QByteArray randomBytes(int count)
{
    // fillRange fills count / 4 whole 32-bit words, so count must be a multiple of four, as 32 and
    // 16 are; the uninitialised bytes are all overwritten.
    QByteArray bytes(count, Qt::Uninitialized);
    // The system's secure generator (getrandom), never the seeded one.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), count / 4);
    return bytes;
}

// The query-value form: everything but letters, digits and "-._~" is escaped (a space becomes "%20").
QString encoded(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}
}  // namespace

QString generateCodeVerifier()
{
    // The verifier stays with the caller and goes only into the token request; the authorisation
    // address carries its challenge instead.
    return base64Url(randomBytes(32));
}

QString generateCodeChallenge(const QString& verifier)
{
    // Hashes the verifier's UTF-8 text, as the S256 method requires; the 32-byte digest encodes to
    // 43 characters.
    return base64Url(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
}

QString generateState()
{
    return base64Url(randomBytes(16));
}

QString authorizationURL(const QString& endpoint, const QString& clientId, const QString& redirectURI,
                         const QString& codeChallenge, const QString& state)
{
    // Only the redirect address, scope and state are escaped; the client id and challenge go as
    // they are, the challenge being URL-safe Base64 already. The scope becomes
    // "openid%20email%20profile".
    return endpoint + QStringLiteral("?client_id=") + clientId + QStringLiteral("&redirect_uri=") + encoded(redirectURI)
        + QStringLiteral("&response_type=code") + QStringLiteral("&scope=") + encoded(QStringLiteral("openid email profile"))
        + QStringLiteral("&code_challenge=") + codeChallenge + QStringLiteral("&code_challenge_method=S256")
        + QStringLiteral("&prompt=select_account") + QStringLiteral("&state=") + encoded(state);
}

QByteArray tokenRequestBody(const QString& code, const QString& clientId, const QString& redirectURI,
                            const QString& codeVerifier, const QString& clientSecret)
{
    // The code comes from the redirect, so it is escaped: a "&" in it must not add a field of its own. Google's
    // codes ("4/0A...") come through unchanged; the other values are ours and are sent as they are.
    QString body = QStringLiteral("code=") + QString::fromLatin1(QUrl::toPercentEncoding(code, "/"))
        + QStringLiteral("&client_id=") + clientId + QStringLiteral("&redirect_uri=") + redirectURI
        + QStringLiteral("&grant_type=authorization_code") + QStringLiteral("&code_verifier=") + codeVerifier;
    // Google's desktop clients also send their client secret, which for an installed app is no secret.
    if (!clientSecret.isEmpty())
        body += QStringLiteral("&client_secret=") + encoded(clientSecret);
    return body.toUtf8();
}

std::optional<Tokens> parseTokenAnswer(const QByteArray& body)
{
    // Text that is not valid JSON gives a null document, which is not an object and so fails the
    // next check.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return std::nullopt;
    const QJsonValue idToken = document.object().value(QStringLiteral("id_token"));
    const QJsonValue accessToken = document.object().value(QStringLiteral("access_token"));
    // Both tokens are required and must be strings; any other members of the answer are ignored.
    if (!idToken.isString() || !accessToken.isString())
        return std::nullopt;
    return Tokens{idToken.toString(), accessToken.toString()};
}

}  // namespace googleOAuth

LoopbackRedirect::LoopbackRedirect(QObject* parent) : QObject(parent) {}

LoopbackRedirect::~LoopbackRedirect()
{
    // Cancels the pending time-out; the stored callback is not run on destruction.
    timer.cancel();
}

bool LoopbackRedirect::listen(const QString& redirectPath, const QString& expectedState, Duration timeout,
                              Done whenDone, QString* error)
{
    // The path, state and callback are stored first; the time-out starts only once a port is open.
    path = redirectPath;
    state = expectedState;
    done = std::move(whenDone);
    server = new QTcpServer(this);
    if (!server->listen(QHostAddress::LocalHost, 0)) {
        if (error)
            *error = server->errorString();
        delete server;
        server = nullptr;
        return false;
    }
    connect(server, &QTcpServer::newConnection, this, &LoopbackRedirect::accept);
    // When the time-out passes, the wait ends through finish with nothing, and the callback learns
    // of it that way.
    timer = env().scheduler->after(timeout, this, [this] { finish(std::nullopt); });
    return true;
}

QString LoopbackRedirect::redirectURI() const
{
    return server ? QStringLiteral("http://127.0.0.1:%1%2").arg(server->serverPort()).arg(path) : QString();
}

bool LoopbackRedirect::isListening() const
{
    return server && server->isListening();
}

void LoopbackRedirect::cancel()
{
    finish(std::nullopt);
}

void LoopbackRedirect::cancelSilently()
{
    // Emptying done first makes the following finish close everything but skip the callback.
    done = nullptr;
    finish(std::nullopt);
}

void LoopbackRedirect::accept()
{
    // Drains every waiting connection; the server check stops the loop once a wait has ended.
    while (server && server->hasPendingConnections()) {
        QTcpSocket* socket = server->nextPendingConnection();
        // Parented to the listener so sockets still open go with it.
        socket->setParent(this);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // readyRead may fire several times for one request; readRequest copes by waiting for the
        // full head.
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
        // A client that connects and says nothing is dropped.
        QPointer<QTcpSocket> guard(socket);
        env().scheduler->after(requestTimeout, socket, [guard] {
            if (guard)
                guard->abort();
        });
    }
}

void LoopbackRedirect::readRequest(QTcpSocket* socket)
{
    // More than 16 KiB waiting is refused outright, before any parsing.
    if (socket->bytesAvailable() > maxRequestBytes) {
        answer(socket, 431, "Request Header Fields Too Large", QStringLiteral("This request is too large."));
        return;
    }
    // Only the request line matters; wait until the headers are complete.
    const QByteArray head = socket->peek(maxRequestBytes);
    if (!head.contains("\r\n\r\n"))
        return;
    // Empties the buffer so later readyRead signals do not see this request again.
    socket->readAll();
    // A line such as "GET /callback?code=..&state=.. HTTP/1.1" splits into method, target and
    // version; anything else, or a method other than GET, is refused.
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    if (requestLine.size() != 3 || requestLine[0] != "GET") {
        answer(socket, 405, "Method Not Allowed", QStringLiteral("This address only takes the sign-in redirect."));
        return;
    }
    const QUrl target = QUrl(QString::fromLatin1(requestLine[1]));
    // An exact path match; the query plays no part here.
    if (target.path() != path) {
        answer(socket, 404, "Not Found", QStringLiteral("Nothing here."));
        return;
    }
    const QUrlQuery query(target);
    // Compared after full percent-decoding, undoing the escaping authorizationURL gave the state;
    // an empty expected state refuses every redirect.
    if (query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != state || state.isEmpty()) {
        // Not the answer to our request (another page, or an old tab): leave the sign-in waiting.
        answer(socket, 400, "Bad Request", QStringLiteral("This sign-in link is not valid. Start the sign-in from tevu again."));
        return;
    }
    // A redirect with an "error" item still ends the wait: the callback gets the URL and can read
    // the error from its query.
    const bool refused = query.hasQueryItem(QStringLiteral("error"));
    answer(socket, 200, "OK",
           refused ? QStringLiteral("The sign-in was not completed. You can close this tab and return to tevu.")
                   : QStringLiteral("You are signed in. You can close this tab and return to tevu."));
    // The callback is rebuilt from our own redirect address plus the request's query, so it never
    // carries a host taken from the request. This must come before finish, which clears server and
    // so empties redirectURI.
    QUrl callback(redirectURI());
    callback.setQuery(target.query(QUrl::FullyEncoded), QUrl::StrictMode);
    finish(callback);
}

void LoopbackRedirect::answer(QTcpSocket* socket, int status, const QByteArray& reason, const QString& message)
{
    const QByteArray page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>tevu</title></head>"
                            "<body style=\"font-family:sans-serif;margin:3em\"><p>"
        + message.toHtmlEscaped().toUtf8() + "</p></body></html>";
    // Content-Length counts the UTF-8 bytes of the page, and "Connection: close" matches the
    // disconnect that follows.
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n"
                  "Content-Type: text/html; charset=utf-8\r\n"
                  "Content-Length: " + QByteArray::number(page.size()) + "\r\n"
                  "Cache-Control: no-store\r\n"
                  "Connection: close\r\n\r\n" + page);
    // disconnectFromHost lets the written bytes go out before closing; the disconnected connection
    // made in accept then deletes the socket.
    socket->disconnectFromHost();
}

void LoopbackRedirect::finish(const std::optional<QUrl>& url)
{
    // Can run more than once: a later call finds server null and done empty and does nothing.
    timer.cancel();
    if (server) {
        server->close();
        // deleteLater defers deletion to the event loop, since finish can be reached from inside a
        // socket's readyRead handler.
        server->deleteLater();
        server = nullptr;
    }
    // done is moved out and cleared before the call, so a callback that starts a new listen or
    // cancels again does not meet the old one, and nothing touches members after it runs.
    if (auto callback = std::move(done)) {
        done = nullptr;
        callback(url);
    }
}

}  // namespace tevu
