/*
 * Builds the bytes of an HTTP/1.1 request head and reads a response back incrementally, in pieces
 * of any size. The caller sends `requestHead` with its body, then passes each socket read to
 * `ResponseReader::feed` and tells it of a close with `closed`. Inside, `parseHead` runs first and
 * picks one framing: a length, chunks, until the close, or none. `parseBody` then consumes
 * `pending` by that framing into `content`. A bad or oversized answer ends in `malformed`, as does
 * a head or chunk line over its cap. Once the state is `complete` or `malformed`, later input is
 * ignored.
 */
#include "HttpWire.h"

namespace tevu::httpWire {

namespace {
// Caps the head only while its blank line has not arrived, so a server sending endless header
// bytes is cut off instead of growing `pending`.
constexpr qsizetype maxHeadBytes = 64 * 1024;
constexpr qsizetype maxChunkLineBytes = 4096;

bool hasHeader(const Headers& headers, const QByteArray& name)
{
    for (const auto& header : headers)
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool methodHasBody(const QByteArray& method)
{
    return method == "POST" || method == "PUT" || method == "PATCH";
}
}  // namespace

// A caller header of the same name (any case) suppresses each default below; the caller's headers
// are copied out in the order given.
QByteArray requestHead(const QByteArray& method, const QUrl& url, const Headers& headers, qint64 bodySize,
                       Target target)
{
    // Path and query stay percent-encoded as the URL holds them; an empty path becomes "/" because
    // a request line needs a resource.
    QByteArray resource = url.path(QUrl::FullyEncoded).toLatin1();
    if (resource.isEmpty())
        resource = "/";
    if (url.hasQuery())
        resource += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    // For a proxy the scheme, host and port go in front of the path, without user info or
    // fragment, so the proxy knows where to connect.
    if (target == Target::absolute)
        resource = url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
                       .toEncoded()
            + resource;
    QByteArray head = method + ' ' + resource + " HTTP/1.1\r\n";
    if (!hasHeader(headers, "Host")) {
        QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
        // An IPv6 literal contains colons, so it is bracketed to keep it apart from a port.
        if (host.contains(':'))
            host = '[' + host + ']';
        const int defaultPort = url.scheme() == QLatin1String("https") ? 443 : 80;
        // The port is written only when it differs from the scheme's default: an http URL on 8080
        // gives "Host: host:8080", an https URL on 443 gives just the host.
        if (url.port(defaultPort) != defaultPort)
            host += ':' + QByteArray::number(url.port());
        head += "Host: " + host + "\r\n";
    }
    for (const auto& [name, value] : headers)
        head += name + ": " + value + "\r\n";
    // An empty POST, PUT or PATCH still gets "Content-Length: 0", so the server does not wait for
    // a body; an empty GET gets none.
    if (!hasHeader(headers, "Content-Length") && (bodySize > 0 || methodHasBody(method)))
        head += "Content-Length: " + QByteArray::number(bodySize) + "\r\n";
    if (!hasHeader(headers, "Connection"))
        head += "Connection: keep-alive\r\n";
    if (!hasHeader(headers, "User-Agent"))
        head += "User-Agent: Mozilla/5.0\r\n";
    head += "\r\n";
    return head;
}

ResponseReader::ResponseReader(bool headRequest, qint64 maxBodyBytes) : headOnly(headRequest), maxBody(maxBodyBytes) {}

QByteArray ResponseReader::header(const QByteArray& name) const
{
    for (const auto& [field, value] : fields)
        if (field.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

bool ResponseReader::keepAlive() const
{
    // An answer delimited by the close, or not finished, leaves the connection unusable for
    // another request.
    if (current != State::complete || framing == Framing::untilClose)
        return false;
    const QByteArray connection = header("Connection").toLower();
    if (connection.contains("close"))
        return false;
    // HTTP/1.0 closes by default and stays open only when the server says keep-alive; HTTP/1.1
    // stays open unless it says close.
    return !http10 || connection.contains("keep-alive");
}

ResponseReader::State ResponseReader::feed(const QByteArray& bytes)
{
    if (current == State::complete || current == State::malformed)
        return current;
    // Records whether anything arrived at all, so an empty reply on a reused connection can be
    // told apart from a broken answer.
    if (!bytes.isEmpty())
        sawBytes = true;
    pending += bytes;
    // Head then body in one call, so bytes of both that arrive in a single read are handled
    // together.
    if (current == State::head)
        current = parseHead();
    if (current == State::body)
        current = parseBody();
    return current;
}

ResponseReader::State ResponseReader::closed()
{
    // Only a body that runs to the close is completed by it; a close at any other point, even
    // mid-head, is malformed.
    if (current == State::body && framing == Framing::untilClose)
        current = State::complete;
    else if (current != State::complete)
        current = State::malformed;
    return current;
}

ResponseReader::State ResponseReader::fail()
{
    // Drops the unread bytes; the caller stores the returned state, and `feed` then refuses all
    // later input.
    pending.clear();
    return State::malformed;
}

ResponseReader::State ResponseReader::parseHead()
{
    for (;;) {
        const qsizetype end = pending.indexOf("\r\n\r\n");
        if (end < 0)
            return pending.size() > maxHeadBytes ? fail() : State::head;
        const QList<QByteArray> lines = pending.left(end).split('\n');
        // The 4 bytes of the blank line are consumed too, so `pending` starts at the body or the
        // next head.
        pending.remove(0, end + 4);

        const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
        if (statusLine.size() < 2 || !statusLine[0].startsWith("HTTP/1."))
            return fail();
        bool isNumber = false;
        statusCode = statusLine[1].toInt(&isNumber);
        // The code must be exactly three digits and at least 100, so "HTTP/1.1 20" or "HTTP/1.1
        // abc" fails.
        if (!isNumber || statusLine[1].size() != 3 || statusCode < 100)
            return fail();
        // Headers are replaced, not merged, so a final answer never keeps the fields of an interim
        // one.
        http10 = statusLine[0] == "HTTP/1.0";
        fields.clear();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            // A header line with no colon, or starting with one, makes the whole answer malformed.
            if (colon <= 0)
                return fail();
            fields.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        // An interim answer (100 Continue and the like) precedes the real one.
        if (statusCode < 200 && statusCode != 101)
            continue;
        break;
    }

    // These answers never carry a body, whatever their headers say, so no body bytes are waited
    // for.
    if (headOnly || statusCode == 204 || statusCode == 304 || statusCode == 101) {
        framing = Framing::none;
        return State::complete;
    }
    // Chunked takes precedence when both it and Content-Length are present.
    if (header("Transfer-Encoding").toLower().contains("chunked")) {
        framing = Framing::chunked;
    } else if (const QByteArray length = header("Content-Length"); !length.isEmpty()) {
        bool isNumber = false;
        remaining = length.toLongLong(&isNumber);
        if (!isNumber || remaining < 0)
            return fail();
        framing = Framing::length;
    } else {
        framing = Framing::untilClose;
    }
    return State::body;
}

ResponseReader::State ResponseReader::parseBody()
{
    auto take = [this](qint64 count) {
        // Past the cap nothing is copied; only the flag is set, and each caller turns it into a
        // failure.
        if (maxBody >= 0 && content.size() + count > maxBody) {
            exceeded = true;
            return;
        }
        content += pending.left(count);
        pending.remove(0, count);
    };
    switch (framing) {
    case Framing::none:
        return State::complete;
    case Framing::untilClose:
        take(pending.size());
        return exceeded ? fail() : State::body;
    case Framing::length: {
        // A declared length over the cap fails at once, before any body bytes are buffered.
        if (maxBody >= 0 && remaining > maxBody) {
            exceeded = true;
            return fail();
        }
        const qint64 count = qMin<qint64>(remaining, pending.size());
        take(count);
        remaining -= count;
        if (exceeded)
            return fail();
        return remaining == 0 ? State::complete : State::body;
    }
    case Framing::chunked:
        for (;;) {
            if (inTrailer) {
                const qsizetype end = pending.indexOf("\r\n");
                if (end < 0)
                    return pending.size() > maxChunkLineBytes ? fail() : State::body;
                pending.remove(0, end + 2);
                if (end == 0)
                    return State::complete;
                continue;
            }
            if (inChunkData) {
                const qint64 count = qMin<qint64>(remaining, pending.size());
                take(count);
                remaining -= count;
                if (exceeded)
                    return fail();
                // After a chunk's data the two bytes of its line end must be present and must be
                // CRLF. "5\r\nhello\r\n0\r\n\r\n" reads size 5, takes "hello", drops CRLF, reads
                // size 0, then the empty trailer line.
                if (remaining > 0 || pending.size() < 2)
                    return State::body;
                if (!pending.startsWith("\r\n"))
                    return fail();
                pending.remove(0, 2);
                inChunkData = false;
                continue;
            }
            const qsizetype end = pending.indexOf("\r\n");
            if (end < 0)
                return pending.size() > maxChunkLineBytes ? fail() : State::body;
            QByteArray sizeText = pending.left(end);
            pending.remove(0, end + 2);
            // Chunk extensions after ";" are ignored.
            if (const qsizetype extension = sizeText.indexOf(';'); extension >= 0)
                sizeText.truncate(extension);
            bool isNumber = false;
            remaining = sizeText.trimmed().toLongLong(&isNumber, 16);
            // At most 15 hex digits, so a chunk size stays far below the range of qint64.
            if (!isNumber || remaining < 0 || sizeText.trimmed().size() > 15)
                return fail();
            if (remaining == 0)
                inTrailer = true;
            else
                inChunkData = true;
        }
    }
    return fail();
}

}  // namespace tevu::httpWire
