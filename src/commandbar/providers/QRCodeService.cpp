/*
 * Implements the QR-code and link-shortening tools and the QR panel's creation. generateQRCode
 * paints libqrencode's module grid into a grayscale image. copyAndShowQRCode puts that image on
 * the pasteboard as PNG and opens a QRCodePanel, which owns its QML window and deletes itself once
 * the window is hidden. shortenURL sends a GET to the primary shortener through the service's own
 * HttpClient and moves on to the fallback when it gets no usable answer. A short link that arrives
 * goes through accept, which writes it to the pasteboard before the completion runs.
 */
#include "QRCodeService.h"

#include "app/QmlViews.h"
#include "app/WindowFit.h"
#include "cloud/HttpClient.h"
#include "core/Environment.h"
#include "core/Shared.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "platform/Screens.h"

#include <QBuffer>
#include <QQuickWindow>
#include <QStringDecoder>

#include <qrencode.h>

namespace tevu {

namespace {

// Four light modules around the code, as readers expect.
constexpr int quietZone = 4;

QUrl requestAddress(QString base, const char* pathAndQuery, const QString& link)
{
    // With a slash added, the path joins the base whether or not the configured address ends with
    // one.
    if (!base.endsWith(u'/'))
        base += u'/';
    // The link is percent-encoded as a single query value, and StrictMode makes a malformed base
    // give an invalid URL rather than a repaired one.
    const QUrl url = QUrl::fromEncoded(base.toUtf8() + pathAndQuery + QUrl::toPercentEncoding(link), QUrl::StrictMode);
    // Only an http or https address with a host is used; otherwise the empty URL tells callers not
    // to send.
    if (!url.isValid() || url.host().isEmpty() || (url.scheme() != u"https" && url.scheme() != u"http"))
        return {};
    return url;
}

// A service's answer when it is a link: UTF-8 text that, trimmed, starts with "http".
std::optional<QString> shortLinkIn(const QByteArray& body)
{
    if (body.isEmpty())
        return std::nullopt;
    // The decoder is stateless, and hasError after the decode reports bytes that are not valid
    // UTF-8.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = QString(decoder.decode(body)).trimmed();
    // An error page or message that is not a link is refused, so it never reaches the clipboard.
    if (decoder.hasError() || !text.startsWith(QStringLiteral("http")))
        return std::nullopt;
    return text;
}

QByteArray png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

}  // namespace

QRCodeService& QRCodeService::shared()
{
    return sharedInstance<QRCodeService>();
}

QRCodeService::QRCodeService() : http(std::make_unique<HttpClient>()) {}

QRCodeService::~QRCodeService() = default;

QImage QRCodeService::generateQRCode(const QString& text, int size)
{
    const QByteArray bytes = text.toUtf8();
    if (size <= 0)
        return {};
    // The length is passed explicitly, and version 0 lets the library pick the smallest version
    // that fits; it returns null when the text is too long for any version.
    QRcode* code = QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0,
                                     QR_ECLEVEL_M);
    if (!code)
        return {};
    // The grid is the code's width plus four quiet modules on each side. For a 21-module code at
    // 256 pixels there are 29 modules: pixel 0 maps to module -4 (quiet), and pixel 36 maps to 36
    // × 29 / 256 = 4, minus 4 = 0, the first code module.
    const int modules = code->width + 2 * quietZone;
    QImage image(size, size, QImage::Format_Grayscale8);
    for (int y = 0; y < size; ++y) {
        uchar* row = image.scanLine(y);
        const int moduleY = y * modules / size - quietZone;
        for (int x = 0; x < size; ++x) {
            const int moduleX = x * modules / size - quietZone;
            const bool dark = moduleX >= 0 && moduleY >= 0 && moduleX < code->width && moduleY < code->width
                              && (code->data[moduleY * code->width + moduleX] & 1);
            row[x] = dark ? 0 : 255;
        }
    }
    // The code is freed only after every row has read its data.
    QRcode_free(code);
    return image;
}

void QRCodeService::copyAndShowQRCode(const QString& text)
{
    const QImage image = generateQRCode(text, imageSize);
    if (image.isNull())
        return;
    // Not registered with the clipboard history: the history records the picture's arrival like a copy.
    env().platform->pasteboard->write({{{PasteboardType::png, png(image)}}});
    showQRPanel(image, text);
}

void QRCodeService::showQRPanel(const QImage& image, const QString& text)
{
    QRCodePanel::show(image, text);
}

void QRCodeService::shortenAndCopy(const QString& link)
{
    // The completion is empty: the pasteboard write in accept is the only effect.
    shortenURL(link, [](const std::optional<QString>&) {});
}

QUrl QRCodeService::primaryRequest(const QString& baseURL, const QString& link)
{
    return requestAddress(baseURL, "create.php?format=simple&url=", link);
}

QUrl QRCodeService::fallbackRequest(const QString& baseURL, const QString& link)
{
    return requestAddress(baseURL, "api-create.php?url=", link);
}

void QRCodeService::shortenURL(const QString& link, Completion completion)
{
    const QUrl url = primaryRequest(env().services.shortenerPrimaryBaseURL, link);
    if (url.isEmpty())
        return;
    http->send("GET", url, {}, {}, HttpClient::defaultTimeout, this,
               [this, link, completion](const HttpResponse& response) {
                   const std::optional<QString> shortLink =
                       response.answered() ? shortLinkIn(response.body) : std::nullopt;
                   if (shortLink)
                       accept(*shortLink, completion);
                   else
                       shortenWithFallback(link, completion);
               });
}

void QRCodeService::shortenWithFallback(const QString& link, Completion completion)
{
    const QUrl url = fallbackRequest(env().services.shortenerFallbackBaseURL, link);
    if (url.isEmpty()) {
        completion(std::nullopt);
        return;
    }
    http->send("GET", url, {}, {}, HttpClient::defaultTimeout, this, [this, completion](const HttpResponse& response) {
        // The fallback reads the body whether or not the request was answered; an empty body gives
        // no link, and the completion gets nothing.
        if (const std::optional<QString> shortLink = shortLinkIn(response.body))
            accept(*shortLink, completion);
        else
            completion(std::nullopt);
    });
}

void QRCodeService::accept(const QString& shortLink, const Completion& completion)
{
    // The link is put on the pasteboard first, so the completion runs with the clipboard already
    // holding it.
    env().platform->pasteboard->setString(shortLink);
    completion(shortLink);
}

QRCodePanel::QRCodePanel(const QImage& image, const QString& text)
    : imageSource(tevu::imageSource(image)), caption(text.left(captionLength))
{
}

QRCodePanel::~QRCodePanel() = default;

QRCodePanel* QRCodePanel::show(const QImage& image, const QString& text)
{
    // The panel is not owned by any object: it is deleted here when the view fails, and otherwise
    // through deleteLater once its window is hidden.
    auto* panel = new QRCodePanel(image, text);
    std::unique_ptr<QObject> created = createView(QStringLiteral("Tevu.Providers"), QStringLiteral("QRCodePanel"),
                                                  {{QStringLiteral("viewModel"), QVariant::fromValue<QObject*>(panel)}});
    // The window is taken over only if the created object is a QQuickWindow; otherwise `created`
    // still owns it and destroys it when it goes out of scope.
    panel->panelWindow.reset(qobject_cast<QQuickWindow*>(created.get()));
    if (!panel->panelWindow) {
        delete panel;  // the reason is logged
        return nullptr;
    }
    // Ownership now lies with panelWindow, so `created` must let go of it or the window would be
    // deleted twice.
    created.release();
    panel->panelWindow->setObjectName(QRCodeService::panelObjectName);

    // Centred on the main screen, inside its work area with the title bar the window manager adds to it.
    const Screens& screens = *env().platform->screens;
    if (const std::optional<ScreenInfo> main = screens.mainScreen()) {
        placeFitted(*panel->panelWindow, QSize(width, height), screens.toQt(main->visibleFrame).toRect(),
                    screens.toQt(main->frame.center()).toPoint());
    } else {
        // Without a main screen the panel goes to the origin at its nominal size, converted to Qt
        // coordinates.
        panel->panelWindow->setGeometry(screens.toQt(QRectF(0, 0, width, height)).toRect());
    }
    // Closed by hand or by its timer, the panel goes; the timer holds it weakly.
    QObject::connect(panel->panelWindow.get(), &QWindow::visibleChanged, panel, [panel](bool visible) {
        if (!visible)
            panel->deleteLater();
    });
    panel->panelWindow->show();
    // Closing hides the window, which emits visibleChanged(false) and so reaches the deleteLater
    // above.
    env().scheduler->after(QRCodeService::panelLifetime, panel, [panel] { panel->panelWindow->close(); });
    return panel;
}

}  // namespace tevu
