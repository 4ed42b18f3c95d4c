/*
 * Smoke tests for the test harness: the desktop class checks that a shown widget becomes a window
 * xdotool can find and that bytes written to the microphone FIFO come back out of parec, and the
 * emulator class drives the Firestore and Authentication emulators through their REST APIs. The
 * helpers run() and send() block until a child process or a network reply ends, so each test reads
 * as straight-line steps. Each class's init gates its tests on a harness environment variable
 * through TEVU_REQUIRE_HARNESS.
 */
#include "support/TestRegistry.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QUuid>
#include <QWidget>

#include <fcntl.h>
#include <unistd.h>

namespace {
// Waits up to 10 s but ignores whether the wait succeeded: callers go by the standard output
// alone, and an empty output is what windowAppearsOnTheXServer retries on.
QByteArray run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(10000);
    return p.readAllStandardOutput();
}

// status stays 0 when the reply carries no HTTP status (a refused connection or a transfer
// timeout), since toInt of an empty attribute gives 0; json is empty when the body is not a JSON
// object.
struct HttpResult {
    int status = 0;
    QJsonObject json;
};

// bearer "owner" passes the Firestore emulator's rules (set-up only); the Auth emulator must get none,
// or it treats the call as an administrator's and answers without tokens.
HttpResult send(QNetworkAccessManager& nam, const QByteArray& method, const QString& url,
                const QJsonObject& body = {}, const QByteArray& bearer = {})
{
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    if (!bearer.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + bearer);
    request.setTransferTimeout(20000);
    // sendCustomRequest lets any verb, PATCH included, carry a body; an empty body object is still
    // sent as "{}".
    QNetworkReply* reply = nam.sendCustomRequest(request, method, QJsonDocument(body).toJson(QJsonDocument::Compact));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // The spy exists before the event loop runs, so the finished signal cannot be missed; its 25 s
    // is longer than the 20 s transfer timeout, so the timeout aborts the reply and finished still
    // arrives.
    finished.wait(25000);
    HttpResult result{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                      QJsonDocument::fromJson(reply->readAll()).object()};
    reply->deleteLater();
    return result;
}
}  // namespace

// Proves that the desktop harness gives tests a real X server and a sound server fed from the FIFO.
class DesktopSmokeTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { TEVU_REQUIRE_HARNESS("TEVU_HARNESS", "the desktop harness"); }
    void windowAppearsOnTheXServer();
    void pipeSourceDeliversWrittenSamples();
};

void DesktopSmokeTest::windowAppearsOnTheXServer()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const QString title = QStringLiteral("tevu smoke ") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QWidget window;
    window.setWindowTitle(title);
    window.resize(320, 200);
    window.show();
    // Mapping the window is asynchronous, so the search is retried for up to 10 s; xdotool prints
    // one window id per match and nothing when none has the title, which the UUID keeps unique to
    // this run.
    QTRY_VERIFY_WITH_TIMEOUT(!run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"), title})
                                  .trimmed()
                                  .isEmpty(),
                             10000);
}

void DesktopSmokeTest::pipeSourceDeliversWrittenSamples()
{
    const QByteArray fifo = qgetenv("TEVU_MIC_FIFO");
    QVERIFY(!fifo.isEmpty());
    QProcess recorder;
    // parec records the ci_mic source as raw 16-bit little-endian mono at 16 kHz; the block below
    // is built in that format so it can be found byte for byte in what parec prints.
    recorder.start(QStringLiteral("parec"), {QStringLiteral("--device=ci_mic"), QStringLiteral("--raw"),
                                             QStringLiteral("--format=s16le"), QStringLiteral("--rate=16000"),
                                             QStringLiteral("--channels=1")});
    QVERIFY(recorder.waitForStarted(5000));

    // A block of one distinctive sample value; the source hands it on as written.
    QByteArray block;
    // 1600 two-byte samples: 3200 bytes, a tenth of a second at 16000 samples a second.
    for (int i = 0; i < 1600; ++i)
        block.append("\x34\x12", 2);
    // Opening a FIFO for writing with O_NONBLOCK fails when no process has its read end open, so
    // this check also proves the sound server is reading it.
    const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
    QVERIFY(fd >= 0);
    QByteArray heard;
    auto feedAndListen = [&] {
        // A non-blocking write may be partial or refused when the pipe is full; the next retry
        // writes another block, and heard accumulates across retries.
        [[maybe_unused]] const ssize_t written = ::write(fd, block.constData(), size_t(block.size()));
        recorder.waitForReadyRead(100);
        heard += recorder.readAllStandardOutput();
        // Every sample is the same, so any sample-aligned run of 1000 bytes matches, wherever in a
        // block parec began capturing.
        return heard.contains(block.left(1000));
    };
    QTRY_VERIFY_WITH_TIMEOUT(feedAndListen(), 15000);
    ::close(fd);
    // parec records until stopped, so it is killed.
    recorder.kill();
    recorder.waitForFinished(5000);
}

// Proves that the emulator harness gives tests a real Firestore and a real Authentication emulator.
class EmulatorSmokeTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { TEVU_REQUIRE_HARNESS("FIRESTORE_EMULATOR_HOST", "the Firestore emulator"); }
    void firestoreStoresAndReturnsADocument();
    void authSignsUpAUser();
};

void EmulatorSmokeTest::firestoreStoresAndReturnsADocument()
{
    QNetworkAccessManager nam;
    // Id128 gives 32 hex digits without braces or dashes, a fresh document path for each run.
    const QString document = QStringLiteral("http://%1/v1/projects/%2/databases/(default)/documents/smoke/%3")
                                 .arg(qEnvironmentVariable("FIRESTORE_EMULATOR_HOST"),
                                      qEnvironmentVariable("EMU_PROJECT", QStringLiteral("demo-tevu")),
                                      QUuid::createUuid().toString(QUuid::Id128));
    const QJsonObject fields{{QStringLiteral("credits"), QJsonObject{{QStringLiteral("doubleValue"), 50.0}}},
                             {QStringLiteral("email"), QJsonObject{{QStringLiteral("stringValue"), QStringLiteral("a@b.c")}}}};
    // PATCH creates the document or replaces its fields.
    const HttpResult written = send(nam, "PATCH", document, {{QStringLiteral("fields"), fields}}, "owner");
    QCOMPARE(written.status, 200);

    const HttpResult read = send(nam, "GET", document, {}, "owner");
    QCOMPARE(read.status, 200);
    // The whole fields object must come back equal, typed values included.
    QCOMPARE(read.json.value(QStringLiteral("fields")).toObject(), fields);
}

void EmulatorSmokeTest::authSignsUpAUser()
{
    // init checks only the Firestore variable, so this test gates on the Authentication emulator's
    // own.
    TEVU_REQUIRE_HARNESS("FIREBASE_AUTH_EMULATOR_HOST", "the Authentication emulator");
    QNetworkAccessManager nam;
    const QString base = QStringLiteral("http://%1/identitytoolkit.googleapis.com/v1/accounts:")
                             .arg(qEnvironmentVariable("FIREBASE_AUTH_EMULATOR_HOST"));
    const QString email = QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral("@example.com");
    const QJsonObject credentials{{QStringLiteral("email"), email},
                                  {QStringLiteral("password"), QStringLiteral("correct horse")},
                                  {QStringLiteral("returnSecureToken"), true}};
    // No bearer here, as the comment above send requires; returnSecureToken asks for the idToken
    // checked next.
    const HttpResult signUp = send(nam, "POST", base + QStringLiteral("signUp?key=test"), credentials);
    QCOMPARE(signUp.status, 200);
    QVERIFY(!signUp.json.value(QStringLiteral("idToken")).toString().isEmpty());
    const QString uid = signUp.json.value(QStringLiteral("localId")).toString();
    QVERIFY(!uid.isEmpty());

    const HttpResult signIn = send(nam, "POST", base + QStringLiteral("signInWithPassword?key=test"), credentials);
    QCOMPARE(signIn.status, 200);
    // Signing in with the same credentials must give the same localId, which shows the account was
    // stored.
    QCOMPARE(signIn.json.value(QStringLiteral("localId")).toString(), uid);
}

TEVU_TEST(DesktopSmokeTest)
TEVU_TEST(EmulatorSmokeTest)
#include "HarnessSmokeTest.moc"
