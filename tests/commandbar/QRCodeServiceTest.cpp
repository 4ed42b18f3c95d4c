/*
 * Checks QRCodeService's two jobs: turning text into a QR image and shortening a link through a
 * primary service with a fallback. Each QR image is saved as a PNG and read back with the external
 * zbarimg tool, so the test compares the exact text that comes out of the code. Every test first
 * builds a FakeEnvironment, whose clock, pasteboard and service addresses the shared service then
 * uses. Local HttpPeer servers answer the shortening requests and record what arrives.
 * initTestCase must run first, because it picks the renderer before any window exists and stops
 * the whole class when zbarimg is absent.
 */
#include "commandbar/providers/QRCodeService.h"
#include "support/CloudTestSupport.h"
#include "support/FakeEnvironment.h"
#include "support/HttpPeer.h"
#include "support/TestRegistry.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace tevu;

namespace {

using namespace std::chrono_literals;

// What a QR reader (zbar) reads from the picture; empty when it finds no code.
QString readCode(const QImage& image)
{
    // The temporary folder and its PNG are deleted when the function returns. A failed save
    // returns an empty string, which never equals a non-empty expected text.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("code.png"));
    if (!image.save(path))
        return {};
    QProcess zbar;
    // --raw prints only the decoded payload, without the symbol-type prefix, and -q drops the scan
    // summary, so standard output is just the text plus a newline.
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), path});
    // A scanner that hangs, or does not start, gives up after 10 s with an empty result instead of
    // stalling the test run.
    if (!zbar.waitForFinished(10000))
        return {};
    QString text = QString::fromUtf8(zbar.readAllStandardOutput());
    // Only the one newline that zbarimg adds is removed, so other whitespace in the payload stays
    // part of the comparison.
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text;
}

// Only visible windows carrying the service's panel object name count, so a panel that was closed
// or hidden drops out of the list at once.
QList<QQuickWindow*> panels()
{
    QList<QQuickWindow*> found;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->objectName() == QRCodeService::panelObjectName && window->isVisible())
            found << qobject_cast<QQuickWindow*>(window);
    }
    return found;
}

// called is kept apart from link because an empty optional is itself a valid answer, meaning that
// both services failed.
struct Shortened {
    bool called = false;
    std::optional<QString> link;
};

}  // namespace

// QR codes onto the clipboard and into their panel, and links shortened through two services.
class QRCodeServiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void codesReadBackAsTheirText_data();
    void codesReadBackAsTheirText();
    void aTextTooLongForACodeChangesNothing();
    void panelsShowTheCodeAndCloseAfterHalfAMinute();
    void shortening_data();
    void shortening();
    void theLinkArrivesWhole_data();
    void theLinkArrivesWhole();
    void withoutAUsableServiceAddressNothingHappens();
};

void QRCodeServiceTest::initTestCase()
{
    // The graphics API has to be chosen before the first QQuickWindow is created, which is why
    // this runs in initTestCase.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty())
        QFAIL("zbarimg (zbar-tools) is missing: run scripts/setup");
}

void QRCodeServiceTest::codesReadBackAsTheirText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("a link with & and =") << "https://example.org/search?q=a&b=c#top";
    QTest::newRow("accents, CJK and an emoji") << "Café 東京 🚀";
    // 600 characters still fit in one code, and the image keeps the same 256×256 size; a denser
    // code does not make it larger.
    QTest::newRow("a long text") << QString(600, u'x');
}

void QRCodeServiceTest::codesReadBackAsTheirText()
{
    QFETCH(QString, text);
    const QImage image = QRCodeService::generateQRCode(text, QRCodeService::imageSize);
    QCOMPARE(image.size(), QSize(256, 256));
    QCOMPARE(readCode(image), text);
}

void QRCodeServiceTest::aTextTooLongForACodeChangesNothing()
{
    test::FakeEnvironment env;
    // The pasteboard is preloaded with "before" so the test can show that a failed code leaves it
    // untouched.
    env.platform().pasteboard->takeOver({{{PasteboardType::string, QByteArray("before")}}});
    // 4000 characters of three UTF-8 bytes each come to 12000 bytes, far beyond the 2953-byte
    // capacity of the largest QR version.
    const QString tooLong(4000, u'東');
    // A null image is how generation reports failure. copyAndShowQRCode must then neither copy
    // anything nor open a panel.
    QVERIFY(QRCodeService::generateQRCode(tooLong, 256).isNull());
    QRCodeService::shared().copyAndShowQRCode(tooLong);
    QCOMPARE(env.platform().pasteboard->string(), std::optional<QString>(QStringLiteral("before")));
    QVERIFY(panels().isEmpty());
}

void QRCodeServiceTest::panelsShowTheCodeAndCloseAfterHalfAMinute()
{
    test::FakeEnvironment env;
    QRCodeService& service = QRCodeService::shared();
    const QString text = QStringLiteral("https://example.org/a/very/long/address/that/goes/on?and=on");
    service.copyAndShowQRCode(text);

    // The code travels to the pasteboard as PNG bytes, which are decoded here and read back.
    const std::optional<QByteArray> png = env.platform().pasteboard->data(PasteboardType::png);
    QVERIFY(png);
    QCOMPARE(readCode(QImage::fromData(*png)), text);

    QCOMPARE(panels().size(), 1);
    QQuickWindow* first = panels().first();
    QCOMPARE(first->title(), QStringLiteral("QR Code"));
    QCOMPARE(first->size(), QSize(300, 340));
    QVERIFY(first->flags() & Qt::WindowDoesNotAcceptFocus);
    QVERIFY(first->flags() & Qt::WindowStaysOnTopHint);
    // Grabbing before the window is exposed could capture an empty frame.
    QVERIFY(QTest::qWaitForWindowExposed(first));
    const QImage picture = first->grabWindow();
    QCOMPARE(readCode(picture), text);
    // When the variable is set, a picture of the panel is kept for inspection; otherwise nothing
    // is written.
    if (const QString folder = qEnvironmentVariable("TEVU_PROVIDERS_PICTURES"); !folder.isEmpty())
        QVERIFY(picture.save(folder + QStringLiteral("/qr-code-panel.png")));

    // The fake clock moves 10 s between panels, so their 30 s deadlines fall at 30 s and 40 s.
    env.clock().advance(10s);
    service.copyAndShowQRCode(QStringLiteral("second"));
    QCOMPARE(panels().size(), 2);
    // A panel closed by hand is gone; its timer then finds nothing to close.
    panels().last()->close();
    // Closing is finished through the event loop, hence the retrying compare.
    QTRY_COMPARE(panels().size(), 1);
    // At 30 s the first panel's timer fires and closes it.
    env.clock().advance(20s);
    QTRY_COMPARE(panels().size(), 0);
    // At 50 s the second panel's timer, due at 40 s, has already fired against the panel that was
    // closed by hand, and the count stays at zero.
    env.clock().advance(20s);
    QCOMPARE(panels().size(), 0);
}

void QRCodeServiceTest::shortening_data()
{
    // Each list is served one reply per request, in order, by that peer.
    QTest::addColumn<QList<test::PeerReply>>("primary");  // empty: not asked
    QTest::addColumn<QList<test::PeerReply>>("fallback");
    QTest::addColumn<QString>("expected");  // empty: nothing copied
    QTest::addColumn<int>("fallbackRequests");

    // The leading newline and the trailing CRLF have to be trimmed away, leaving the expected
    // link.
    const test::PeerReply link = test::PeerReply::text("\nhttps://sho.rt/abc\r\n");
    const test::PeerReply otherLink = test::PeerReply::text("https://tiny.example/xyz");
    // A 200 reply whose body is an error sentence is treated as a failure, not as a link.
    const test::PeerReply errorText = test::PeerReply::text("Error: Please enter a valid URL to shorten");
    test::PeerReply cut = test::PeerReply::text("https://sho.rt/never-arrives");
    // With cutAfterBytes set to 0, the peer drops the connection before sending any body byte.
    cut.cutAfterBytes = 0;
    const test::PeerReply notUtf8 = test::PeerReply::text(QByteArray("http\xff\xfe"));
    const test::PeerReply serverError = test::PeerReply::error(500, QByteArray());

    QTest::newRow("the primary answers") << QList{link} << QList{otherLink} << "https://sho.rt/abc" << 0;
    QTest::newRow("an error text goes to the fallback") << QList{errorText} << QList{otherLink}
                                                        << "https://tiny.example/xyz" << 1;
    QTest::newRow("a server error goes to the fallback") << QList{serverError} << QList{otherLink}
                                                         << "https://tiny.example/xyz" << 1;
    QTest::newRow("a cut connection goes to the fallback") << QList{cut} << QList{otherLink}
                                                           << "https://tiny.example/xyz" << 1;
    QTest::newRow("an answer that is not UTF-8 goes to the fallback")
        << QList{notUtf8} << QList{otherLink} << "https://tiny.example/xyz" << 1;
    // When both services fail, the callback gets an empty optional, the pasteboard keeps "before",
    // and the fallback is still asked exactly once.
    QTest::newRow("both fail: nothing changes") << QList{errorText} << QList{errorText} << "" << 1;
}

void QRCodeServiceTest::shortening()
{
    QFETCH(QList<test::PeerReply>, primary);
    QFETCH(QList<test::PeerReply>, fallback);
    QFETCH(QString, expected);
    QFETCH(int, fallbackRequests);
    test::FakeEnvironment env;
    test::HttpPeer primaryPeer;
    test::HttpPeer fallbackPeer;
    primaryPeer.routeSequence("GET", "/create.php", primary);
    fallbackPeer.routeSequence("GET", "/api-create.php", fallback);
    // Only the primary base address ends in a slash; both requests must still reach their
    // single-slash paths.
    env.services().shortenerPrimaryBaseURL = primaryPeer.baseUrl() + u'/';
    env.services().shortenerFallbackBaseURL = fallbackPeer.baseUrl();
    env.platform().pasteboard->takeOver({{{PasteboardType::string, QByteArray("before")}}});

    Shortened result;
    QRCodeService::shared().shortenURL(QStringLiteral("https://example.org/long"), [&](const std::optional<QString>& link) {
        result = {true, link};
    });
    // The test fails if settle returns before the callback has run.
    QVERIFY(test::settle(env, [&] { return result.called; }));
    // value_or maps an empty optional to "", which is how the data rows write "nothing copied".
    QCOMPARE(result.link.value_or(QString()), expected);
    // On success shortenURL also copies the link to the pasteboard.
    QCOMPARE(env.platform().pasteboard->string(),
             std::optional<QString>(expected.isEmpty() ? QStringLiteral("before") : expected));
    // The primary is asked once whatever it answers, so there is no retry before moving to the
    // fallback.
    QCOMPARE(primaryPeer.requests("GET", "/create.php").size(), 1);
    QCOMPARE(fallbackPeer.requests("GET", "/api-create.php").size(), fallbackRequests);
}

void QRCodeServiceTest::theLinkArrivesWhole_data()
{
    QTest::addColumn<QString>("link");
    QTest::newRow("ampersand and equals") << "https://example.org/p?a=1&b=2";
    QTest::newRow("hash and space") << "https://example.org/a b#part";
    QTest::newRow("accents and CJK") << "https://example.org/café/東京";
}

void QRCodeServiceTest::theLinkArrivesWhole()
{
    QFETCH(QString, link);
    test::FakeEnvironment env;
    test::HttpPeer primaryPeer;
    // The reply content does not matter here; only the shape of the request is checked.
    primaryPeer.route("GET", "/create.php", test::PeerReply::text("https://sho.rt/1"));
    env.services().shortenerPrimaryBaseURL = primaryPeer.baseUrl();
    bool done = false;
    QRCodeService::shared().shortenURL(link, [&](const std::optional<QString>&) { done = true; });
    QVERIFY(test::settle(env, [&] { return done; }));
    const test::PeerRequest request = primaryPeer.requests("GET", "/create.php").first();
    QCOMPARE(request.query.queryItemValue(QStringLiteral("format")), QStringLiteral("simple"));
    // Reading the value fully decoded shows that &, =, #, spaces and non-ASCII characters were
    // percent-encoded and survived. A raw & would split into an extra item and break the count of
    // two.
    QCOMPARE(request.query.queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded), link);
    QCOMPARE(request.query.queryItems().size(), 2);

    // fallbackRequest is a static builder, so the fallback URL can be checked without sending a
    // request.
    const QUrl fallback = QRCodeService::fallbackRequest(QStringLiteral("https://tiny.example"), link);
    QCOMPARE(fallback.path(), QStringLiteral("/api-create.php"));
    QCOMPARE(QUrlQuery(fallback).queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded), link);
}

void QRCodeServiceTest::withoutAUsableServiceAddressNothingHappens()
{
    test::FakeEnvironment env;
    test::HttpPeer fallbackPeer;
    fallbackPeer.route("GET", "/api-create.php", test::PeerReply::text("https://tiny.example/xyz"));
    // Because the primary address cannot be parsed, neither service is contacted, including the
    // working fallback.
    env.services().shortenerPrimaryBaseURL = QStringLiteral("not an address");
    env.services().shortenerFallbackBaseURL = fallbackPeer.baseUrl();
    bool called = false;
    QRCodeService::shared().shortenAndCopy(QStringLiteral("https://example.org"));
    QRCodeService::shared().shortenURL(QStringLiteral("https://example.org"), [&](const auto&) { called = true; });
    // No request was started: nothing can answer later.
    QCoreApplication::processEvents();
    QVERIFY(!called);
    QCOMPARE(fallbackPeer.requests("GET", "/api-create.php").size(), 0);
}

TEVU_TEST(QRCodeServiceTest)
#include "QRCodeServiceTest.moc"
