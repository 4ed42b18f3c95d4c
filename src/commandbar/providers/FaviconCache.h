#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace tevu {

class HttpClient;
struct WebSearchEngine;

// The small site icons of the web-search engines. An icon comes from memory, else from the icon folder
// ($XDG_CACHE_HOME/tevu/favicons, one PNG per host), else it is fetched once from the site-icon service
// (the services' siteIconBaseURL), stored, and announced with changed(), so that views that got nothing ask
// again. Main thread; decoding and writing happen on a worker.
class FaviconCache : public QObject {
    Q_OBJECT

public:
    static FaviconCache& shared();
    // Makes the folder and loads every stored icon.
    FaviconCache();
    ~FaviconCache() override;

    // The engine's site icon, or a null image (then a download may start).
    QImage image(const WebSearchEngine& engine);

    // The host of the engine's template without a leading "www.": the icon's key and file name. None for a
    // template without a host, or a host with characters a file name must not hold.
    static std::optional<QString> hostKey(const QString& urlTemplate);

    // Starts at most one download for the key.
    void fetch(const QString& key);
    void loadFromDisk();

    QString cacheDir() const { return folder; }
    bool isInFlight(const QString& key) const { return inFlight.contains(key); }

Q_SIGNALS:
    // An icon arrived from the service.
    void changed();

private:
    QHash<QString, QImage> cache;
    QSet<QString> inFlight;
    QString folder;
    std::unique_ptr<HttpClient> http;
};

}  // namespace tevu
