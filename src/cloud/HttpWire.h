#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

namespace tevu {

// HTTP/1.1 as it crosses the socket: the request's head and an incremental reader of the answer. Pure, so
// that a table test and a fuzz target cover every framing an answer may use.
namespace httpWire {

using Headers = QList<QPair<QByteArray, QByteArray>>;

// How the request line names its resource: by path to the server itself, by the whole URL to an HTTP proxy.
enum class Target { origin, absolute };

// The request line and headers, ending in the blank line. Host, Content-Length (for a method with a body or
// a non-empty one) and keep-alive are added; a caller's header of the same name wins.
QByteArray requestHead(const QByteArray& method, const QUrl& url, const Headers& headers, qint64 bodySize,
                       Target target = Target::origin);

class ResponseReader {
public:
    enum class State { head, body, complete, malformed };

    // `headRequest`: the answer has a head only, whatever its Content-Length says.
    explicit ResponseReader(bool headRequest = false, qint64 maxBodyBytes = -1);

    // Takes the next bytes from the socket; returns the state after them. Bytes after a complete answer
    // are left alone (the server has no business sending them).
    State feed(const QByteArray& bytes);
    // The server closed the connection: an answer delimited by the close is complete now.
    State closed();

    State state() const { return current; }
    bool tooLarge() const { return exceeded; }
    int status() const { return statusCode; }
    QByteArray header(const QByteArray& name) const;  // the first of that name, case-insensitive
    const QByteArray& body() const { return content; }
    // The connection may carry another request once this answer is complete.
    bool keepAlive() const;
    // Nothing of an answer arrived yet (a reused connection that the server had closed fails so).
    bool untouched() const { return !sawBytes; }

private:
    State parseHead();
    State parseBody();
    State fail();

    bool headOnly;
    qint64 maxBody;
    State current = State::head;
    bool sawBytes = false;
    bool exceeded = false;
    QByteArray pending;
    int statusCode = 0;
    bool http10 = false;
    Headers fields;
    QByteArray content;
    enum class Framing { length, chunked, untilClose, none } framing = Framing::none;
    qint64 remaining = 0;     // of the body (length) or of the current chunk
    bool inChunkData = false; // between a chunk's size line and its data's end
    bool inTrailer = false;
};

}  // namespace httpWire
}  // namespace tevu
