/*
 * Tests the HTTP/1.1 client and its wire helpers over loopback. The response reader and the
 * request-head builder are fed bytes directly, while the client's send and postJson run against
 * local servers whose received bytes the tests inspect. RawServer answers complete requests with
 * one fixed reply and records connections, optionally over TLS with a certificate from
 * TrustedLocalhost. TrustedLocalhost also adds that certificate to the process-wide default SSL
 * configuration until it is destroyed. TunnelProxy relays CONNECT tunnels to this machine. Client
 * tests build a FakeEnvironment and wait with settle until their callback has filled an Exchange.
 */
#include "cloud/HttpClient.h"
#include "cloud/HttpWire.h"
#include "support/CloudTestSupport.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QNetworkProxy>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

using namespace tevu;
using namespace tevu::test;
using namespace std::chrono_literals;

using ReaderState = httpWire::ResponseReader::State;
// Registers the reader's state enum with Qt's metatype system, which QTest::addColumn needs for
// the state column of answerFraming_data.
Q_DECLARE_METATYPE(ReaderState)

namespace {
// The TCP_NODELAY setting of this process's own TCP socket bound to `localPort`, read from the kernel.
std::optional<bool> noDelayOfLocalPort(quint16 localPort)
{
    // Each entry of /proc/self/fd is one open descriptor of this process, named by its number;
    // QDir::System is in the filter so entries that are not regular files are listed as well.
    const QFileInfoList descriptors = QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::Files | QDir::System);
    for (const QFileInfo& entry : descriptors) {
        const int fd = entry.fileName().toInt();
        sockaddr_in address{};
        socklen_t length = sizeof(address);
        // getsockname fails for descriptors that are not sockets, so those are skipped, along with
        // non-IPv4 sockets and sockets bound to another port; the port is in network byte order,
        // hence ntohs.
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 || address.sin_family != AF_INET
            || ntohs(address.sin_port) != localPort)
            continue;
        int value = 0;
        socklen_t size = sizeof(value);
        // The first socket found on the port decides: a failed getsockopt yields no answer rather
        // than going on to further descriptors.
        if (getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, &size) != 0)
            return std::nullopt;
        return value != 0;
    }
    // No IPv4 socket of this process is bound to the port, for example when the client has already
    // closed it.
    return std::nullopt;
}

// A raw loopback server that answers each request with a fixed answer once the whole body arrived, and
// counts its connections. The kernel acknowledges its segments as Linux does by default (delayed ACKs).
// With a certificate it speaks TLS (a QSslServer), as the hosted services do.
struct RawServer {
    // A QSslServer when TLS is wanted, so the same handlers serve both schemes; accepted sockets
    // are children of the server, as QTcpServer makes them, and go with it.
    std::unique_ptr<QTcpServer> server;
    QString scheme = QStringLiteral("http");
    // Accepted sockets in order of arrival; tests read its size to count new connections and
    // first() to reach the client's kept connection.
    QList<QTcpSocket*> connections;
    // Complete requests, head and body, as received; bytes beyond one request stay in the
    // connection's buffer for the next.
    QList<QByteArray> requests;
    // Sent unchanged for every complete request; a test may replace it before its request arrives,
    // since it is read only when a request completes.
    QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

    explicit RawServer(const std::optional<QSslConfiguration>& tls = std::nullopt)
    {
        if (tls) {
            auto* secure = new QSslServer;
            secure->setSslConfiguration(*tls);
            server.reset(secure);
            scheme = QStringLiteral("https");
        } else {
            server = std::make_unique<QTcpServer>();
        }
        // Listens on a port the OS chooses, which url() reads back through serverPort().
        server->listen(QHostAddress::LocalHost);
        QObject::connect(server.get(), &QTcpServer::pendingConnectionAvailable, server.get(), [this] {
            while (QTcpSocket* socket = server->nextPendingConnection()) {
                connections.append(socket);
                // One buffer per connection, held by the readyRead handler so partial reads
                // accumulate across calls.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QIODevice::readyRead, socket, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
                    // The head has not fully arrived yet; wait for more bytes.
                    if (headEnd < 0)
                        return;
                    // Lower-cased so the Content-Length field is found whatever case the client
                    // wrote it in.
                    const QByteArray head = buffer->left(headEnd).toLower();
                    const qsizetype field = head.indexOf("\r\ncontent-length:");
                    // 17 is the length of the searched text, CR LF plus content-length: (2 + 15
                    // characters), so the value starts right after the colon; a request without
                    // the field counts as having no body.
                    const qsizetype length =
                        field < 0 ? 0 : head.mid(field + 17, head.indexOf("\r", field + 2) - field - 17).trimmed().toLongLong();
                    // Example: a head whose blank line starts at offset 100, with Content-Length
                    // 12, makes the request 100 + 4 + 12 = 116 bytes, the 4 being that CR LF CR
                    // LF.
                    const qsizetype total = headEnd + 4 + length;
                    if (buffer->size() < total)
                        return;
                    requests.append(buffer->left(total));
                    buffer->remove(0, total);
                    // Answered only once the whole body is in, so the request count and the
                    // client's callback both concern complete requests.
                    socket->write(answer);
                });
            }
        });
    }
    QUrl url(const QString& path = QStringLiteral("/upload")) const
    {
        // HTTPS uses the name the test certificate is issued for, so host verification can pass;
        // plain HTTP uses the loopback address.
        const QString host = scheme == QLatin1String("https") ? QStringLiteral("localhost") : QStringLiteral("127.0.0.1");
        return QUrl(QStringLiteral("%1://%2:%3%4").arg(scheme, host).arg(server->serverPort()).arg(path));
    }
};

// A certificate for localhost (or another name) made for the test, and the client's trust in it for as long as it lives.
struct TrustedLocalhost {
    // Holds key.pem and cert.pem; the directory is removed with the object.
    QTemporaryDir dir;
    QSslConfiguration server;
    // Captured at construction, before make() changes anything, and put back by the destructor so
    // a trust added here does not carry over into later tests.
    QSslConfiguration previous = QSslConfiguration::defaultConfiguration();

    // trusted: the client trusts the certificate (else it is one nobody vouches for).
    bool make(bool trusted = true, const QString& host = QStringLiteral("localhost"))
    {
        const QString key = dir.filePath(QStringLiteral("key.pem"));
        const QString certificate = dir.filePath(QStringLiteral("cert.pem"));
        // Creates a self-signed RSA certificate and an unencrypted key (-nodes) whose common name
        // and DNS subject alternative name are the host; QProcess::execute returns the exit code,
        // or a negative value when openssl could not be run.
        const int made = QProcess::execute(QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
             QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
             QStringLiteral("/CN=") + host, QStringLiteral("-addext"), QStringLiteral("subjectAltName=DNS:") + host,
             QStringLiteral("-keyout"), key, QStringLiteral("-out"), certificate});
        QFile keyFile(key);
        const QList<QSslCertificate> chain = QSslCertificate::fromPath(certificate);
        // A failed openssl run, an unreadable certificate or an unopenable key file makes make()
        // return false before the default configuration is touched.
        if (made != 0 || chain.isEmpty() || !keyFile.open(QIODevice::ReadOnly))
            return false;
        server = QSslConfiguration::defaultConfiguration();
        server.setLocalCertificateChain(chain);
        server.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa));
        // The server does not ask the client for a certificate.
        server.setPeerVerifyMode(QSslSocket::VerifyNone);
        // Trust is given by adding the certificate to the process-wide default configuration that
        // new SSL sockets start from; untrusted, the default stays as it was and the certificate
        // is one nobody vouches for.
        if (trusted) {
            QSslConfiguration client = previous;
            client.addCaCertificates(chain);
            QSslConfiguration::setDefaultConfiguration(client);
        }
        return true;
    }
    ~TrustedLocalhost() { QSslConfiguration::setDefaultConfiguration(previous); }
};

// An HTTP proxy that tunnels with CONNECT, as corporate proxies carry HTTPS: it sees the target's name and
// port, and then only the encrypted bytes it relays.
struct TunnelProxy {
    QTcpServer server;
    // CONNECT request lines received, one per tunnel, for tests to check the target name and port.
    QList<QByteArray> connectLines;

    TunnelProxy()
    {
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, &server, [this] {
            while (QTcpSocket* client = server.nextPendingConnection()) {
                // The upstream socket is a child of the client socket, so it is deleted with it.
                auto* upstream = new QTcpSocket(client);
                auto head = std::make_shared<QByteArray>();
                // The client is told the tunnel is open only once the upstream connection stands,
                // so its TLS handshake goes to the server.
                QObject::connect(upstream, &QAbstractSocket::connected, client,
                                 [client] { client->write("HTTP/1.1 200 Connection established\r\n\r\n"); });
                QObject::connect(upstream, &QIODevice::readyRead, client, [client, upstream] { client->write(upstream->readAll()); });
                QObject::connect(client, &QIODevice::readyRead, client, [this, client, upstream, head] {
                    // Once the upstream connection has been started, bytes from the client are
                    // relayed as they come; before that they make up the CONNECT head.
                    if (upstream->state() != QAbstractSocket::UnconnectedState) {
                        upstream->write(client->readAll());
                        return;
                    }
                    *head += client->readAll();
                    if (!head->contains("\r\n\r\n"))
                        return;
                    // The first line, e.g. CONNECT tokens.example:4431 HTTP/1.1; its second word
                    // is the target.
                    const QByteArray line = head->left(head->indexOf("\r\n"));
                    connectLines.append(line);
                    // Every name leads to this machine: the proxy stands in for the names' DNS as well.
                    const QByteArray target = line.split(' ').value(1);
                    // The port is what follows the last colon: tokens.example:4431 gives 4431. The
                    // target name itself is not looked up.
                    upstream->connectToHost(QHostAddress::LocalHost, target.mid(target.lastIndexOf(':') + 1).toUShort());
                });
            }
        });
    }
};

// What a callback reports: done is set together with the response, and tests wait on done before
// reading the response.
struct Exchange {
    bool done = false;
    HttpResponse response;
};
}  // namespace

// Each _data slot fills the rows of the slot with the same name without the suffix, which QTest
// runs once per row.
class HttpClientTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void answerFraming_data();
    void answerFraming();
    void requestHead();
    void theRequestLeavesWithoutNaglesDelay_data();
    void theRequestLeavesWithoutNaglesDelay();
    void aKeptConnectionCarriesTheNextRequest();
    void aKeptConnectionTheServerClosedIsReplacedSilently();
    void aClientDroppedWithARequestOnAKeptConnection();
    void peerFaults_data();
    void peerFaults();
    void aSilentPeerTimesOut();
    void redirectsAreFollowed_data();
    void redirectsAreFollowed();
    void redirectsThatAreNotFollowed_data();
    void redirectsThatAreNotFollowed();
    void credentialsStayWithTheirSite();
    void anHttpsRedirectToPlainHttpIsRefused();
    void certificatesAreChecked_data();
    void certificatesAreChecked();
    void plainHttpGoesThroughTheApplicationsProxy();
    void httpsGoesThroughTheProxysTunnel();
};

void HttpClientTest::answerFraming_data()
{
    // wire is the bytes received; head marks an answer to a HEAD request; thenClosed tells the
    // reader the connection closed after the bytes; the remaining columns are the expected
    // reading.
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<bool>("head");
    QTest::addColumn<bool>("thenClosed");
    QTest::addColumn<ReaderState>("state");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("keepAlive");

    QTest::newRow("a length-delimited answer")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\n{\"ok\":true}") << false << false
        << ReaderState::complete << 200 << QByteArray("{\"ok\":true}") << true;
    // Chunk sizes count UTF-8 bytes: Café is 5 (é takes two) and the second chunk is 1 + 3 + 3 + 1
    // + 4 = 12, hex c; the extension ;x=1 and the trailer X-T: 1 add nothing to the body.
    QTest::newRow("a chunked answer with an extension and a trailer")
        << QByteArray("HTTP/1.1 201 Created\r\ntransfer-encoding: chunked\r\n\r\n5;x=1\r\nCafé\r\nc\r\n 東京 🙂\r\n0\r\nX-T: 1\r\n\r\n")
        << false << false << ReaderState::complete << 201 << QByteArray("Café 東京 🙂") << true;
    // With neither a length nor chunking the body runs until the connection closes, so the
    // connection cannot be kept.
    QTest::newRow("an answer that ends with the connection")
        << QByteArray("HTTP/1.1 500 Internal\r\nContent-Type: text/plain\r\n\r\nbroken") << false << true
        << ReaderState::complete << 500 << QByteArray("broken") << false;
    // The interim 100 answer is passed over and the final one read.
    QTest::newRow("100 Continue before the answer")
        << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi") << false << false
        << ReaderState::complete << 200 << QByteArray("hi") << true;
    QTest::newRow("no content") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << false << false
                                << ReaderState::complete << 204 << QByteArray() << true;
    QTest::newRow("not modified has no body whatever its length says")
        << QByteArray("HTTP/1.1 304 Not Modified\r\nContent-Length: 120\r\n\r\n") << false << false
        << ReaderState::complete << 304 << QByteArray() << true;
    QTest::newRow("a HEAD answer has no body")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n") << true << false << ReaderState::complete
        << 200 << QByteArray() << true;
    QTest::newRow("the server closes after its answer")
        << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 1\r\n\r\nx") << false << false
        << ReaderState::complete << 200 << QByteArray("x") << false;
    QTest::newRow("HTTP/1.0 without keep-alive")
        << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\nx") << false << false << ReaderState::complete
        << 200 << QByteArray("x") << false;
    // Three of ten promised bytes arrive before the close: malformed, though the status from the
    // head is still reported.
    QTest::newRow("cut in the middle of its length")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc") << false << true << ReaderState::malformed
        << 200 << QByteArray("abc") << false;
    QTest::newRow("cut before the closing chunk")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n") << false << true
        << ReaderState::malformed << 200 << QByteArray("abc") << false;
    // Without a status line the status stays 0.
    QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH_9.2\r\n\r\n") << false << false
                              << ReaderState::malformed << 0 << QByteArray() << false;
    QTest::newRow("a chunk size that is not hex")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n") << false << false
        << ReaderState::malformed << 200 << QByteArray() << false;
    QTest::newRow("a negative length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: -4\r\n\r\nabcd") << false
                                       << false << ReaderState::malformed << 200 << QByteArray() << false;
    // The reader in answerFraming gets 1024 as its second argument, which this row's length
    // exceeds; the row expects malformed.
    QTest::newRow("larger than the answers allowed")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 999999999\r\n\r\nabcd") << false << false
        << ReaderState::malformed << 200 << QByteArray() << false;
}

// Whether the answer arrives at once or a byte at a time (as a slow network hands it over), it reads the same.
void HttpClientTest::answerFraming()
{
    QFETCH(QByteArray, wire);
    QFETCH(bool, head);
    QFETCH(bool, thenClosed);
    QFETCH(ReaderState, state);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, keepAlive);

    // Both ways of feeding must give the same results; a new reader per pass keeps the passes
    // apart.
    for (const bool byteByByte : {false, true}) {
        httpWire::ResponseReader reader(head, 1024);
        if (byteByByte) {
            for (char byte : wire)
                reader.feed(QByteArray(1, byte));
        } else {
            reader.feed(wire);
        }
        if (thenClosed)
            reader.closed();
        QCOMPARE(reader.state(), state);
        QCOMPARE(reader.status(), status);
        // A malformed answer's partial body is not compared.
        if (state == ReaderState::complete)
            QCOMPARE(reader.body(), body);
        QCOMPARE(reader.keepAlive(), keepAlive);
    }
}

void HttpClientTest::requestHead()
{
    // A POST with a query, two headers and a 12-byte body; the request line carries only path and
    // query, still percent-encoded, and Host carries the port.
    const QByteArray head = httpWire::requestHead(
        "POST", QUrl(QStringLiteral("http://127.0.0.1:8080/openai/v1/chat?key=a%20b")),
        {{"Content-Type", "application/json"}, {"Authorization", "Bearer t"}}, 12);
    QVERIFY(head.startsWith("POST /openai/v1/chat?key=a%20b HTTP/1.1\r\nHost: 127.0.0.1:8080\r\n"));
    QVERIFY(head.contains("\r\nContent-Type: application/json\r\nAuthorization: Bearer t\r\n"));
    QVERIFY(head.contains("\r\nContent-Length: 12\r\n"));
    QVERIFY(head.endsWith("\r\n\r\n"));
    // Nothing is offered that the reader would not decode.
    QVERIFY(!head.contains("Accept-Encoding"));

    // A GET with no body gets no Content-Length, while the empty POST below states 0; the IPv6
    // host stays in brackets and the default port is left out.
    const QByteArray get = httpWire::requestHead("GET", QUrl(QStringLiteral("https://[::1]/")), {}, 0);
    QVERIFY(get.startsWith("GET / HTTP/1.1\r\nHost: [::1]\r\n"));
    QVERIFY(!get.contains("Content-Length"));
    QVERIFY(httpWire::requestHead("POST", QUrl(QStringLiteral("http://h/x")), {}, 0).contains("Content-Length: 0\r\n"));
}

// A body written after its head on a Nagle socket waits for the server's delayed acknowledgement before
// its last segment leaves: the client's socket must have Nagle's algorithm off, and the server must get
// the whole request intact.
void HttpClientTest::theRequestLeavesWithoutNaglesDelay_data()
{
    QTest::addColumn<bool>("tls");
    QTest::newRow("plain HTTP") << false;
    QTest::newRow("HTTPS") << true;
}

void HttpClientTest::theRequestLeavesWithoutNaglesDelay()
{
    QFETCH(bool, tls);
    FakeEnvironment environment;
    TrustedLocalhost trust;
    if (tls)
        QVERIFY(trust.make());
    // Plain or TLS server by row; the TLS certificate has to exist before the server is built from
    // it.
    RawServer server(tls ? std::optional<QSslConfiguration>(trust.server) : std::nullopt);
    QVERIFY(server.server->isListening());
    HttpClient client;
    // 300 KiB, far more than one TCP segment, filled with i * 7 mod 251 so byte order matters:
    // bytes 0, 1 and 2 hold 0, 7 and 14, and byte 36 holds 252 mod 251 = 1.
    QByteArray audio(300 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < audio.size(); ++i)
        audio[i] = char(i * 7 % 251);

    Exchange exchange;
    // The callback copies the response into exchange; settle then waits until it has run.
    client.send("POST", server.url(), {{"Content-Type", "audio/wav"}}, audio, 5s, nullptr, [&](const HttpResponse& r) {
        exchange = {true, r};
    });
    QVERIFY(settle(environment, [&] { return exchange.done; }));
    QVERIFY(exchange.response.success());
    QCOMPARE(exchange.response.body, QByteArray("ok"));
    QCOMPARE(server.requests.size(), 1);
    // endsWith checks that the whole body arrived unchanged after the head.
    QVERIFY(server.requests.first().endsWith(audio));
    // The client keeps the connection for its next request: its socket is still open to look at.
    QCOMPARE(noDelayOfLocalPort(server.connections.first()->peerPort()), std::optional<bool>(true));
}

void HttpClientTest::aKeptConnectionCarriesTheNextRequest()
{
    FakeEnvironment environment;
    RawServer server;
    HttpClient client;
    // Three requests one after another, each waiting for its answer before the next is sent.
    for (int i = 0; i < 3; ++i) {
        Exchange exchange;
        client.postJson(server.url(), "{\"n\":1}", {}, 5s, nullptr, [&](const HttpResponse& r) { exchange = {true, r}; });
        QVERIFY(settle(environment, [&] { return exchange.done; }));
        QVERIFY(exchange.response.success());
    }
    QCOMPARE(server.requests.size(), 3);
    // All three arrived on a single connection.
    QCOMPARE(server.connections.size(), 1);
}

// Servers close idle connections when they like; the request that finds its kept connection closed goes
// out again on a new one instead of failing.
void HttpClientTest::aKeptConnectionTheServerClosedIsReplacedSilently()
{
    FakeEnvironment environment;
    RawServer server;
    HttpClient client;
    Exchange first;
    client.postJson(server.url(), "{}", {}, 5s, nullptr, [&](const HttpResponse& r) { first = {true, r}; });
    QVERIFY(settle(environment, [&] { return first.done; }));
    QVERIFY(first.response.success());

    // The server side closes the connection the client kept after the first answer.
    server.connections.first()->disconnectFromHost();
    Exchange second;
    client.postJson(server.url(), "{\"again\":true}", {}, 5s, nullptr, [&](const HttpResponse& r) { second = {true, r}; });
    QVERIFY(settle(environment, [&] { return second.done; }));
    QVERIFY(second.response.success());
    // A second connection carried the retried request, and the caller got a success.
    QCOMPARE(server.connections.size(), 2);
    QVERIFY(server.requests.last().endsWith("{\"again\":true}"));
}

// The shared services drop their client at sign-out and at quit, whatever is under way: its sockets go
// with it without calling back into it.
void HttpClientTest::aClientDroppedWithARequestOnAKeptConnection()
{
    FakeEnvironment environment;
    RawServer server;
    auto client = std::make_unique<HttpClient>();
    Exchange first;
    client->postJson(server.url(), "{}", {}, 5s, nullptr, [&](const HttpResponse& r) { first = {true, r}; });
    QVERIFY(settle(environment, [&] { return first.done; }));
    bool told = false;
    // This request is under way on the kept connection when the client is destroyed right after.
    client->postJson(server.url(), "{\"second\":1}", {}, 5s, nullptr, [&](const HttpResponse&) { told = true; });
    client.reset();
    QTcpSocket* connection = server.connections.first();
    // The server sees its connection closed once the client is gone.
    QVERIFY(settle(environment, [&] { return connection->state() == QAbstractSocket::UnconnectedState; }));
    // The callback did not run, and no new connection was opened for the pending request.
    QVERIFY(!told);
    QCOMPARE(server.connections.size(), 1);
}

void HttpClientTest::peerFaults_data()
{
    // failure is an int column so rows can hold HttpResponse::Failure values without registering
    // that enum as a metatype.
    QTest::addColumn<PeerReply>("reply");
    QTest::addColumn<int>("failure");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    const int none = int(HttpResponse::Failure::none);
    const int transport = int(HttpResponse::Failure::transport);
    // An HTTP error status is a received answer: failure none, with status and body passed on.
    QTest::newRow("an error status is an answer") << PeerReply::error(503) << none << 503
                                                  << QByteArray("{\"error\":\"injected\"}");
    QTest::newRow("a malformed body is still an answer") << PeerReply::malformedJson() << none << 200
                                                         << PeerReply::malformedJson().body;
    QTest::newRow("a streamed answer arrives whole")
        << PeerReply::stream({"data: Grüße\n\n", "data: 你好 🙂\n\n"}) << none << 200
        << QByteArray("data: Grüße\n\ndata: 你好 🙂\n\n");
    // 4000 bytes promised but the connection cut after 100: a transport failure with no status and
    // no body.
    PeerReply cut = PeerReply::json(QByteArray(4000, 'x'));
    cut.cutAfterBytes = 100;
    QTest::newRow("a connection cut in the middle") << cut << transport << 0 << QByteArray();
}

void HttpClientTest::peerFaults()
{
    QFETCH(PeerReply, reply);
    QFETCH(int, failure);
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    FakeEnvironment environment;
    HttpPeer peer;
    peer.route("POST", "/x", reply);
    HttpClient client;
    Exchange exchange;
    client.postJson(peer.url(QStringLiteral("/x")), "{}", QStringLiteral("token"), 5s, nullptr,
                    [&](const HttpResponse& r) { exchange = {true, r}; });
    QVERIFY(settle(environment, [&] { return exchange.done; }));
    QCOMPARE(int(exchange.response.failure), failure);
    QCOMPARE(exchange.response.status, status);
    QCOMPARE(exchange.response.body, body);
    // The token argument of postJson arrives as a Bearer Authorization header.
    QCOMPARE(peer.requests("POST", "/x").first().header("Authorization"), QByteArray("Bearer token"));
}

void HttpClientTest::aSilentPeerTimesOut()
{
    FakeEnvironment environment;
    HttpPeer peer;
    PeerReply stalled = PeerReply::json("{}");
    // stall keeps the peer from answering until releaseStalled.
    stalled.stall = true;
    peer.route("GET", "/slow", stalled);
    HttpClient client;
    QObject context;
    Exchange exchange;
    client.send("GET", peer.url(QStringLiteral("/slow")), {}, {}, 2s, &context,
                [&](const HttpResponse& r) { exchange = {true, r}; });
    // The peer must hold the request before time moves, so the timeout is the only way for the
    // exchange to end.
    QVERIFY(settle(environment, [&] { return peer.stalledCount() == 1; }));
    // Moves the environment's clock by exactly the 2 s timeout instead of waiting it out.
    environment.clock().advance(2s);
    QVERIFY(settle(environment, [&] { return exchange.done; }));
    QCOMPARE(exchange.response.failure, HttpResponse::Failure::timeout);
    // Lets the held request go before the peer is destroyed.
    peer.releaseStalled();
}

// Site icons move from http to https and to new paths, short links answer with the long one: the request
// follows as a browser does, and the caller sees the last answer.
void HttpClientTest::redirectsAreFollowed_data()
{
    // method is sent to /old/x, which answers with status and location; followedWith is the method
    // expected on the second request, and bodyKept whether it carries the original body.
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<QByteArray>("followedWith");
    QTest::addColumn<bool>("bodyKept");

    QTest::newRow("a site icon moved for good") << QByteArray("GET") << 301 << QByteArray("/new") << QByteArray("GET") << false;
    // new is relative to /old/x, so it resolves to /old/new.
    QTest::newRow("found elsewhere, by a relative path") << QByteArray("GET") << 302 << QByteArray("new")
                                                        << QByteArray("GET") << false;
    QTest::newRow("a POST answered by 302 asks again with GET")
        << QByteArray("POST") << 302 << QByteArray("/new") << QByteArray("GET") << false;
    QTest::newRow("a POST answered by 303 asks again with GET")
        << QByteArray("POST") << 303 << QByteArray("/new") << QByteArray("GET") << false;
    QTest::newRow("307 repeats the POST with its body")
        << QByteArray("POST") << 307 << QByteArray("/new") << QByteArray("POST") << true;
    QTest::newRow("308 repeats the PUT with its body") << QByteArray("PUT") << 308 << QByteArray("/new")
                                                       << QByteArray("PUT") << true;
    QTest::newRow("a DELETE answered by 301 stays a DELETE")
        << QByteArray("DELETE") << 301 << QByteArray("/new") << QByteArray("DELETE") << false;
}

void HttpClientTest::redirectsAreFollowed()
{
    QFETCH(QByteArray, method);
    QFETCH(int, status);
    QFETCH(QByteArray, location);
    QFETCH(QByteArray, followedWith);
    QFETCH(bool, bodyKept);

    FakeEnvironment environment;
    HttpPeer peer;
    PeerReply moved = PeerReply::text("moved", status);
    moved.headers = {{"Location", location}};
    peer.route(method, "/old/x", moved);
    // Both targets answer, so the absolute /new and the relative new, resolved to /old/new, each
    // end in a success.
    peer.route(followedWith, "/new", PeerReply::json("{\"city\":\"Zürich 東京 🙂\"}"));
    peer.route(followedWith, "/old/new", PeerReply::json("{\"city\":\"Zürich 東京 🙂\"}"));
    HttpClient client;
    Exchange exchange;
    // Only POST and PUT rows carry a body; the others send Content-Type with an empty body.
    const bool hasBody = method == "POST" || method == "PUT";
    const QByteArray body = hasBody ? QByteArray("{\"text\":\"Grüße\"}") : QByteArray();
    client.send(method, peer.url(QStringLiteral("/old/x")), {{"Content-Type", "application/json"}}, body, 5s, nullptr,
                [&](const HttpResponse& r) { exchange = {true, r}; });
    QVERIFY(settle(environment, [&] { return exchange.done; }));
    QVERIFY(exchange.response.success());
    QCOMPARE(exchange.response.body, QByteArray("{\"city\":\"Zürich 東京 🙂\"}"));
    const QList<PeerRequest> requests = peer.requests();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.last().method, followedWith);
    // Example: the 307 POST row expects the same JSON body again, the 303 POST row an empty one.
    QCOMPARE(requests.last().body, bodyKept ? body : QByteArray());
    // A request that became a GET lost its body and what described it.
    QCOMPARE(requests.last().header("Content-Type").isEmpty(), hasBody && !bodyKept);
}

void HttpClientTest::redirectsThatAreNotFollowed_data()
{
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<int>("failure");
    QTest::addColumn<int>("status");

    const int none = int(HttpResponse::Failure::none);
    const int transport = int(HttpResponse::Failure::transport);
    // Without Location there is nowhere to go, so the 302 itself is the answer.
    QTest::newRow("a redirect without a place is the answer") << QByteArray() << none << 302;
    QTest::newRow("a redirect to another protocol fails") << QByteArray("ftp://127.0.0.1/x") << transport << 0;
    // /loop points back to itself; the client stops after its redirect limit and reports a
    // transport failure.
    QTest::newRow("a redirect to itself ends after the limit") << QByteArray("/loop") << transport << 0;
}

void HttpClientTest::redirectsThatAreNotFollowed()
{
    QFETCH(QByteArray, location);
    QFETCH(int, failure);
    QFETCH(int, status);

    FakeEnvironment environment;
    HttpPeer peer;
    PeerReply moved = PeerReply::text("moved", 302);
    // The empty-location row sends no Location header at all.
    if (!location.isEmpty())
        moved.headers = {{"Location", location}};
    peer.route("GET", "/loop", moved);
    HttpClient client;
    Exchange exchange;
    client.send("GET", peer.url(QStringLiteral("/loop")), {}, {}, 5s, nullptr,
                [&](const HttpResponse& r) { exchange = {true, r}; });
    QVERIFY(settle(environment, [&] { return exchange.done; }));
    QCOMPARE(int(exchange.response.failure), failure);
    QCOMPARE(exchange.response.status, status);
    // The first request plus one per redirect followed: with a limit of n, n + 1 requests reach
    // the peer.
    if (location == "/loop")
        QCOMPARE(peer.requests().size(), 1 + HttpClient::maxRedirects);
}

// A token for one site is not handed to the site it redirects to (127.0.0.1 and localhost are two sites).
void HttpClientTest::credentialsStayWithTheirSite()
{
    FakeEnvironment environment;
    HttpPeer first;
    HttpPeer second;
    // 307 keeps method and body, so only the site decides whether the token goes along.
    PeerReply sameSite = PeerReply::text("", 307);
    sameSite.headers = {{"Location", "/b"}};
    first.route("POST", "/a", sameSite);
    PeerReply otherSite = PeerReply::text("", 307);
    // The redirect names the second peer as localhost, another site than the first peer's address.
    otherSite.headers = {{"Location", QStringLiteral("http://localhost:%1/c").arg(second.port()).toUtf8()}};
    first.route("POST", "/b", otherSite);
    second.route("POST", "/c", PeerReply::json("{}"));
    HttpClient client;
    Exchange exchange;
    client.postJson(first.url(QStringLiteral("/a")), "{}", QStringLiteral("secret-token"), 5s, nullptr,
                    [&](const HttpResponse& r) { exchange = {true, r}; });
    QVERIFY(settle(environment, [&] { return exchange.done; }));
    QVERIFY(exchange.response.success());
    // The same-site hop kept the token.
    QCOMPARE(first.requests("POST", "/b").first().header("Authorization"), QByteArray("Bearer secret-token"));
    QCOMPARE(second.requests("POST", "/c").size(), 1);
    // The cross-site hop dropped the token but kept the 307 body.
    QVERIFY(second.requests("POST", "/c").first().header("Authorization").isEmpty());
    QCOMPARE(second.requests("POST", "/c").first().body, QByteArray("{}"));
}

void HttpClientTest::anHttpsRedirectToPlainHttpIsRefused()
{
    FakeEnvironment environment;
    TrustedLocalhost trust;
    QVERIFY(trust.make());
    HttpPeer plain;
    plain.route("GET", "/icon", PeerReply::text("icon"));
    RawServer secure(trust.server);
    // The TLS server answers any request with a 301 to the plain-HTTP peer; answer is set before
    // the request is sent, since it is read only when a request completes.
    secure.answer = "HTTP/1.1 301 Moved\r\nLocation: " + plain.url(QStringLiteral("/icon")).toEncoded()
        + "\r\nContent-Length: 0\r\n\r\n";
    HttpClient client;
    Exchange exchange;
    client.send("GET", secure.url(QStringLiteral("/icon")), {}, {}, 5s, nullptr,
                [&](const HttpResponse& r) { exchange = {true, r}; });
    QVERIFY(settle(environment, [&] { return exchange.done; }));
    // Refused: a transport failure, and the plain peer saw no request.
    QCOMPARE(exchange.response.failure, HttpResponse::Failure::transport);
    QCOMPARE(secure.requests.size(), 1);
    QVERIFY(plain.requests().isEmpty());
}

void HttpClientTest::certificatesAreChecked_data()
{
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("answered");
    QTest::newRow("a trusted certificate for the host") << true << QStringLiteral("localhost") << true;
    QTest::newRow("a certificate nobody vouches for") << false << QStringLiteral("localhost") << false;
    QTest::newRow("a trusted certificate for another host") << true << QStringLiteral("127.0.0.1") << false;
}

void HttpClientTest::certificatesAreChecked()
{
    QFETCH(bool, trusted);
    QFETCH(QString, host);
    QFETCH(bool, answered);
    FakeEnvironment environment;
    TrustedLocalhost trust;
    QVERIFY(trust.make(trusted));
    RawServer secure(trust.server);
    QUrl url = secure.url(QStringLiteral("/token"));
    // Keeps scheme, port and path and changes only the host name the client connects to and
    // verifies.
    url.setHost(host);
    HttpClient client;
    Exchange exchange;
    client.postJson(url, "{\"refresh\":\"secret\"}", {}, 5s, nullptr, [&](const HttpResponse& r) { exchange = {true, r}; });
    QVERIFY(settle(environment, [&] { return exchange.done; }));
    // A refused certificate fails the exchange before any complete request reaches the server.
    QCOMPARE(exchange.response.success(), answered);
    if (!answered) {
        QCOMPARE(exchange.response.failure, HttpResponse::Failure::transport);
        QVERIFY(secure.requests.isEmpty());  // nothing of the request was sent
    }
}

// As with Qt's own client, the application's (or the system's) proxy carries plain HTTP: the request goes to
// the proxy and names the whole URL, with the proxy's credentials.
void HttpClientTest::plainHttpGoesThroughTheApplicationsProxy()
{
    FakeEnvironment environment;
    // A RawServer stands in as the proxy: it answers ok to any request, so it serves as the origin
    // too, and records what the client sent.
    RawServer proxy;
    const QNetworkProxy previous = QNetworkProxy::applicationProxy();
    // Process-wide application proxy with a user and a password.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"),
                                                     proxy.server->serverPort(), QStringLiteral("ana"),
                                                     QStringLiteral("pässword")));
    HttpClient client;
    Exchange exchange;
    // The host is only named in the request; the connection goes to the proxy on loopback.
    client.send("GET", QUrl(QStringLiteral("http://icons.example:8080/a.png?size=64")), {}, {}, 5s, nullptr,
                [&](const HttpResponse& r) { exchange = {true, r}; });
    const bool done = settle(environment, [&] { return exchange.done; });
    // Restored before the first check, since a failing QVERIFY returns from the test and would
    // leave the proxy set for the tests after it.
    QNetworkProxy::setApplicationProxy(previous);
    QVERIFY(done);
    QVERIFY(exchange.response.success());
    QCOMPARE(proxy.requests.size(), 1);
    // The request line carries the whole URL in absolute form.
    QVERIFY(proxy.requests.first().startsWith("GET http://icons.example:8080/a.png?size=64 HTTP/1.1\r\n"));
    QVERIFY(proxy.requests.first().contains("\r\nHost: icons.example:8080\r\n"));
    // Basic credentials are the base64 of the bytes of ana:pässword, user and password joined by a
    // colon.
    QVERIFY(proxy.requests.first().contains("\r\nProxy-Authorization: Basic "
                                            + QByteArray("ana:pässword").toBase64() + "\r\n"));
}

// HTTPS through the same proxy is tunnelled: the proxy is asked for a connection to the host, and the
// request inside is the usual one, with the certificate checked against the real host. (Qt sends nothing for
// localhost through a proxy, hence another name.)
void HttpClientTest::httpsGoesThroughTheProxysTunnel()
{
    FakeEnvironment environment;
    TrustedLocalhost trust;
    // The certificate is issued for tokens.example, the name the client will verify.
    QVERIFY(trust.make(true, QStringLiteral("tokens.example")));
    RawServer secure(trust.server);
    TunnelProxy proxy;
    const QNetworkProxy previous = QNetworkProxy::applicationProxy();
    // No credentials this time; the proxy only tunnels.
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.server.serverPort()));
    HttpClient client;
    Exchange exchange;
    QUrl url = secure.url(QStringLiteral("/token"));
    // The URL names tokens.example with the TLS server's port; the tunnel proxy connects any name
    // to loopback.
    url.setHost(QStringLiteral("tokens.example"));
    client.postJson(url, "{\"refresh\":\"Grüße 你好 🙂\"}", {}, 5s, nullptr,
                    [&](const HttpResponse& r) { exchange = {true, r}; });
    const bool done = settle(environment, [&] { return exchange.done; });
    // Restored before checking, for the same reason as in the plain-HTTP proxy test.
    QNetworkProxy::setApplicationProxy(previous);
    QVERIFY(done);
    // On failure the client's transport error is printed.
    QVERIFY2(exchange.response.success(), qPrintable(exchange.response.transportError));
    QCOMPARE(proxy.connectLines.size(), 1);
    // The proxy was asked for the host by name together with the TLS server's port.
    QVERIFY(proxy.connectLines.first().startsWith(QStringLiteral("CONNECT tokens.example:%1 ").arg(secure.server->serverPort()).toLatin1()));
    QCOMPARE(secure.requests.size(), 1);
    // Inside the tunnel the request is in origin form and carries the whole UTF-8 body.
    QVERIFY(secure.requests.first().startsWith("POST /token HTTP/1.1\r\n"));
    QVERIFY(secure.requests.first().endsWith("{\"refresh\":\"Grüße 你好 🙂\"}"));
}

TEVU_TEST(HttpClientTest)
#include "HttpClientTest.moc"
