/*
 * Every link is built from the configured base address, checked again on each call: a base that
 * fails strict parsing, has no host, or is neither http nor https yields no URL, and open then
 * only logs.
 */
#include "Website.h"

#include "core/Environment.h"
#include "core/Log.h"
#include "platform/Platform.h"
#include "platform/Workspace.h"

namespace tevu::website {

namespace {
std::optional<QUrl> base()
{
    const QUrl site(env().services.websiteBaseURL, QUrl::StrictMode);
    if (!site.isValid() || site.host().isEmpty() || (site.scheme() != QLatin1String("https") && site.scheme() != QLatin1String("http")))
        return std::nullopt;
    return site;
}
}  // namespace

std::optional<QUrl> page(const QString& path)
{
    const std::optional<QUrl> site = base();
    if (!site)
        return std::nullopt;
    // Resolved as a relative reference, so a leading slash replaces any path the base has.
    return site->resolved(QUrl(path));
}

std::optional<QUrl> supportMail()
{
    const std::optional<QUrl> site = base();
    if (!site)
        return std::nullopt;
    QUrl mail;
    mail.setScheme(QStringLiteral("mailto"));
    mail.setPath(QStringLiteral("support@") + site->host());
    return mail;
}

void open(const std::optional<QUrl>& url)
{
    if (!url) {
        log(QStringLiteral("No website is configured (websiteBaseURL): nothing to open"));
        return;
    }
    env().platform->workspace->openURL(*url);
}

}  // namespace tevu::website
