/*
 * Keeps the site icons of web-search engines, keyed by host, and looks each one up in memory, then
 * in the folder's PNG files, then asks the site-icon service for it. fetch() marks the key in
 * flight and sends a GET. An answer is decoded and saved on a pool thread, then handed back to the
 * main thread as a queued call. There the key leaves inFlight, and a decoded icon joins the cache
 * and raises changed().
 */
#include "FaviconCache.h"

#include "WebSearchService.h"

#include "cloud/HttpClient.h"
#include "core/Environment.h"
#include "core/Shared.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QSaveFile>
#include <QThreadPool>
#include <QUrl>

#include <algorithm>

namespace tevu {

namespace {
// The key becomes a file name and a query value: letters, digits, dots and hyphens only.
bool isSafeKey(const QString& key)
{
    // "docs.example.org" passes; an empty key, "a/b" or "ü" fails.
    return !key.isEmpty() && std::all_of(key.begin(), key.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'.'
               || u == u'-';
    });
}
}  // namespace

FaviconCache& FaviconCache::shared()
{
    return sharedInstance<FaviconCache>();
}

FaviconCache::FaviconCache()
    : folder(env().paths->cacheDir() + QStringLiteral("/favicons")), http(std::make_unique<HttpClient>())
{
    QDir().mkpath(folder);
    loadFromDisk();
}

FaviconCache::~FaviconCache() = default;

std::optional<QString> FaviconCache::hostKey(const QString& urlTemplate)
{
    QString address = urlTemplate;
    address.replace(QStringLiteral("%s"), QStringLiteral("query"));
    const QUrl url(address);
    if (!url.isValid())
        return std::nullopt;
    // EncodeUnicode turns an internationalized host into its ASCII "xn--" form, so it can pass
    // isSafeKey.
    QString host = url.host(QUrl::EncodeUnicode);
    if (host.startsWith(QStringLiteral("www.")))
        host.remove(0, 4);
    if (!isSafeKey(host))
        return std::nullopt;
    return host;
}

void FaviconCache::loadFromDisk()
{
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.png")}, QDir::Files);
    for (const QFileInfo& file : files) {
        // Keeps only a lowercase "png" suffix. completeBaseName drops only the last suffix, so
        // "example.com.png" gives the key "example.com".
        if (file.suffix() != u"png")
            continue;
        const QImage icon(file.absoluteFilePath());
        if (!icon.isNull())
            cache.insert(file.completeBaseName(), icon);
    }
}

QImage FaviconCache::image(const WebSearchEngine& engine)
{
    const std::optional<QString> key = hostKey(engine.urlTemplate);
    if (!key)
        return {};
    if (const auto found = cache.constFind(*key); found != cache.constEnd())
        return *found;
    // Picks up a file that was written after loadFromDisk ran.
    const QImage stored(folder + u'/' + *key + QStringLiteral(".png"));
    if (!stored.isNull()) {
        cache.insert(*key, stored);
        return stored;
    }
    fetch(*key);
    return {};
}

void FaviconCache::fetch(const QString& key)
{
    // The key is checked again because fetch is public and may get a key that hostKey never made.
    if (inFlight.contains(key) || !isSafeKey(key))
        return;
    QString base = env().services.siteIconBaseURL;
    // Without this, a base ending in "/" would give "//s2/favicons".
    while (base.endsWith(u'/'))
        base.chop(1);
    const QUrl url = QUrl::fromEncoded(base.toUtf8() + "/s2/favicons?domain=" + QUrl::toPercentEncoding(key)
                                           + "&sz=128",
                                       QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return;
    inFlight.insert(key);
    http->send("GET", url, {}, {}, HttpClient::defaultTimeout, this, [this, key](const HttpResponse& response) {
        // Leaving inFlight lets a later image() call try the download again.
        if (!response.answered() || response.body.isEmpty()) {
            inFlight.remove(key);
            return;
        }
        // Decoding and writing stay off the main thread; the answer comes back to it through the
        // application object, which outlives the cache.
        const QPointer<FaviconCache> owner(this);
        const QString path = folder + u'/' + key + QStringLiteral(".png");
        QThreadPool::globalInstance()->start([owner, key, path, body = response.body] {
            QImage icon;
            if (icon.loadFromData(body) && !icon.isNull()) {
                // The service may answer with a placeholder icon: any valid image is taken.
                QSaveFile file(path);
                // QSaveFile writes beside the target; without commit() nothing replaces the file,
                // so a failed save leaves no partial PNG.
                if (file.open(QIODevice::WriteOnly) && icon.save(&file, "PNG"))
                    file.commit();
            }
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [owner, key, icon] {
                    // Null when the cache was destroyed while the worker ran.
                    if (!owner)
                        return;
                    owner->inFlight.remove(key);
                    if (icon.isNull())
                        return;
                    owner->cache.insert(key, icon);
                    Q_EMIT owner->changed();
                },
                Qt::QueuedConnection);
        });
    });
}

}  // namespace tevu
