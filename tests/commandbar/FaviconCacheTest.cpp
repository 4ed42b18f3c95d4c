/*
 * Checks the site-icon cache of the web-search engines against a local HTTP peer that answers the
 * icon requests. A host key is derived from each engine's URL template. The first lookup of a key
 * returns a null image and starts one download; the PNG that arrives is kept in memory, written to
 * the cache folder under the key's name and announced through the changed signal. A failed
 * download leaves no file and no signal, so the next lookup fetches again. After the shared
 * instances are reset, an icon is read back from the folder, where a .png file is served and a
 * .jpg file is not.
 */
#include "commandbar/providers/FaviconCache.h"
#include "commandbar/providers/WebSearchService.h"
#include "core/Shared.h"
#include "support/CloudTestSupport.h"
#include "support/FakeEnvironment.h"
#include "support/HttpPeer.h"
#include "support/TestRegistry.h"

#include <QBuffer>
#include <QDir>
#include <QSignalSpy>
#include <QTest>

using namespace tevu;

namespace {

// Only the URL template matters to the cache's host key; the random id keeps engines distinct
// while the key, name and icon stay fixed.
WebSearchEngine engine(const QString& urlTemplate)
{
    return {QUuid::createUuid(), QStringLiteral("k"), QStringLiteral("K"), urlTemplate, QStringLiteral("globe")};
}

// A 16×16 image of one colour, so any pixel read back tells which download or stored file an icon
// came from.
QByteArray pngOf(QColor colour)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The content type is set apart from the status, so a 200 answer can still carry a body that is
// not an image.
test::PeerReply answer(int status, const QByteArray& contentType, const QByteArray& body)
{
    test::PeerReply reply;
    reply.status = status;
    reply.contentType = contentType;
    reply.body = body;
    return reply;
}

}  // namespace

// The site icons of the web-search engines: their keys, their folder and the one download per host.
class FaviconCacheTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void hostKeys_data();
    void hostKeys();
    void oneDownloadPerHostThenMemoryThenDisk();
    void aFailedDownloadIsTriedAgain_data();
    void aFailedDownloadIsTriedAgain();
    void storedIconsAreServedByFileName();
};

void FaviconCacheTest::hostKeys_data()
{
    QTest::addColumn<QString>("urlTemplate");
    QTest::addColumn<QString>("key");  // empty: none
    QTest::newRow("www. is dropped") << "https://www.youtube.com/results?search_query=%s" << "youtube.com";
    QTest::newRow("www2. stays whole") << "https://www2.example.com/?q=%s" << "www2.example.com";
    QTest::newRow("a host without www.") << "https://github.com/search?q=%s" << "github.com";
    QTest::newRow("only the placeholder") << "%s" << "";
    QTest::newRow("a file address has no host") << "file:///tmp/%s" << "";
    QTest::newRow("an international host becomes its ASCII form") << "https://bücher.de/?q=%s" << "xn--bcher-kva.de";
    QTest::newRow("a host with an underscore is no file name") << "https://my_host.example/?q=%s" << "";
}

void FaviconCacheTest::hostKeys()
{
    QFETCH(QString, urlTemplate);
    QFETCH(QString, key);
    // hostKey gives an optional; value_or turns a missing key into an empty string, which the rows
    // with no host expect.
    QCOMPARE(FaviconCache::hostKey(urlTemplate).value_or(QString()), key);
}

void FaviconCacheTest::oneDownloadPerHostThenMemoryThenDisk()
{
    test::FakeEnvironment env;
    test::HttpPeer peer;
    peer.route("GET", "/s2/favicons", answer(200, "image/png", pngOf(Qt::red)));
    env.services().siteIconBaseURL = peer.baseUrl() + u'/';
    FaviconCache& cache = FaviconCache::shared();
    QSignalSpy changed(&cache, &FaviconCache::changed);

    // Google search, Images and Maps share one host: one key, one download.
    for (const WebSearchEngine& shared : WebSearchService::builtInEngines().mid(0, 3))
        QVERIFY(cache.image(shared).isNull());
    // All three lookups happen before any answer, so the key is already in flight for the second
    // and third: the peer sees one GET and changed fires once.
    QVERIFY(test::settle(env, [&] { return changed.count() == 1; }));
    const QList<test::PeerRequest> requests = peer.requests("GET", "/s2/favicons");
    QCOMPARE(requests.size(), 1);
    // The request names the host key as its domain and asks for a size of 128.
    QCOMPARE(requests.first().query.queryItemValue(QStringLiteral("domain")), QStringLiteral("google.com"));
    QCOMPARE(requests.first().query.queryItemValue(QStringLiteral("sz")), QStringLiteral("128"));

    const QImage icon = cache.image(WebSearchService::builtInEngines().first());
    QCOMPARE(icon.pixelColor(4, 4), QColor(Qt::red));
    QVERIFY(QFile::exists(cache.cacheDir() + QStringLiteral("/google.com.png")));
    QCOMPARE(cache.cacheDir(), env.environment().paths->cacheDir() + QStringLiteral("/favicons"));

    // After a restart the icon comes from the folder.
    resetSharedInstances();
    // resetSharedInstances drops the in-memory copy; the third engine of the same host is now
    // served from the file on disk, with no second request and no new changed signal.
    QCOMPARE(FaviconCache::shared().image(WebSearchService::builtInEngines().at(2)).pixelColor(4, 4), QColor(Qt::red));
    QCOMPARE(peer.requests("GET", "/s2/favicons").size(), 1);
    QCOMPARE(changed.count(), 1);
}

void FaviconCacheTest::aFailedDownloadIsTriedAgain_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("not an image") << 200 << QByteArray("<html>not found</html>");
    QTest::newRow("an empty answer") << 404 << QByteArray();
}

void FaviconCacheTest::aFailedDownloadIsTriedAgain()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    test::FakeEnvironment env;
    test::HttpPeer peer;
    // The first request gets the failing answer and the second a blue PNG, so a count of two
    // requests shows the retry.
    peer.routeSequence("GET", "/s2/favicons",
                       {answer(status, "text/html", body), answer(200, "image/png", pngOf(Qt::blue))});
    env.services().siteIconBaseURL = peer.baseUrl();
    FaviconCache& cache = FaviconCache::shared();
    QSignalSpy changed(&cache, &FaviconCache::changed);
    const WebSearchEngine gitHub = engine(QStringLiteral("https://github.com/search?q=%s"));

    QVERIFY(cache.image(gitHub).isNull());
    // The end of the failed attempt is seen when the host is no longer in flight; at that point
    // there must be neither a changed signal nor a file.
    QVERIFY(test::settle(env, [&] { return !cache.isInFlight(QStringLiteral("github.com")); }));
    QCOMPARE(changed.count(), 0);
    QVERIFY(!QFile::exists(cache.cacheDir() + QStringLiteral("/github.com.png")));

    QVERIFY(cache.image(gitHub).isNull());
    QVERIFY(test::settle(env, [&] { return changed.count() == 1; }));
    QCOMPARE(cache.image(gitHub).pixelColor(1, 1), QColor(Qt::blue));
    QCOMPARE(peer.requests("GET", "/s2/favicons").size(), 2);
}

void FaviconCacheTest::storedIconsAreServedByFileName()
{
    test::FakeEnvironment env;
    // The files are placed in the cache's own folder before the cache is first asked, so they are
    // there at the first lookup.
    const QString folder = env.environment().paths->cacheDir() + QStringLiteral("/favicons");
    QDir().mkpath(folder);
    // Both files hold PNG bytes and differ only in extension, so the file name alone decides what
    // is served.
    for (const char* name : {"example.org.png", "example.net.jpg"}) {
        QFile file(folder + u'/' + QString::fromLatin1(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(pngOf(Qt::green));
    }
    test::HttpPeer peer;
    env.services().siteIconBaseURL = peer.baseUrl();
    FaviconCache& cache = FaviconCache::shared();
    QCOMPARE(cache.image(engine(QStringLiteral("https://www.example.org/?q=%s"))).pixelColor(0, 0), QColor(Qt::green));
    // A file of another type is not an icon of the cache: its host is fetched.
    QVERIFY(cache.image(engine(QStringLiteral("https://example.net/?q=%s"))).isNull());
    // The peer has no route here, so the test only checks that a download for the host has begun.
    QVERIFY(cache.isInFlight(QStringLiteral("example.net")));
}

TEVU_TEST(FaviconCacheTest)
#include "FaviconCacheTest.moc"
