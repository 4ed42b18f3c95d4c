#pragma once

#include "core/Scheduler.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QQuickWindow;

namespace tevu {

class HttpClient;

// Two small tools of the command bar: a QR code of any text, put on the clipboard as a picture and shown
// for half a minute in a small panel, and a short link made by a public URL-shortening service (a second
// one as fallback), put on the clipboard. Neither reports back to its caller. Main thread.
class QRCodeService : public QObject {
    Q_OBJECT

public:
    using Completion = std::function<void(const std::optional<QString>& shortLink)>;

    static QRCodeService& shared();
    QRCodeService();
    ~QRCodeService() override;

    // The code of the text on the clipboard (PNG) and in a new panel; nothing at all when the text cannot
    // become a code (too long).
    void copyAndShowQRCode(const QString& text);
    // The code at error-correction level M, with its quiet zone, `size` pixels square; null when the text
    // does not fit into a code.
    static QImage generateQRCode(const QString& text, int size);
    void showQRPanel(const QImage& image, const QString& text);

    // Shortens the link; the short link reaches the clipboard some time later, or nothing happens.
    void shortenAndCopy(const QString& link);
    // The completion gets the short link after it was put on the clipboard, or nothing when both services
    // failed; it is never called when no request address can be formed.
    void shortenURL(const QString& link, Completion completion);
    void shortenWithFallback(const QString& link, Completion completion);

    // The request addresses: the link is one percent-encoded query value, so that a link holding "&" or
    // "=" arrives whole. Invalid when the base address is not usable.
    static QUrl primaryRequest(const QString& baseURL, const QString& link);
    static QUrl fallbackRequest(const QString& baseURL, const QString& link);

    static constexpr int imageSize = 256;
    static constexpr Duration panelLifetime{30000};
    static inline const QString panelObjectName = QStringLiteral("tevuQRCodePanel");

private:
    void accept(const QString& shortLink, const Completion& completion);

    std::unique_ptr<HttpClient> http;
};

// The panel's view model: the picture and its caption.
class QRCodePanel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QUrl imageSource MEMBER imageSource CONSTANT)
    Q_PROPERTY(QString caption MEMBER caption CONSTANT)

public:
    QRCodePanel(const QImage& image, const QString& text);
    ~QRCodePanel() override;

    // Creates and shows the panel at the centre of the main screen, inside its work area (smaller, code
    // and all, where the area is); it goes away when it is closed or after its lifetime. Null when the
    // view could not be made (the reason is logged).
    static QRCodePanel* show(const QImage& image, const QString& text);
    QQuickWindow* window() const { return panelWindow.get(); }

    static constexpr int width = 300;
    static constexpr int height = 340;
    static constexpr int captionLength = 40;

private:
    QUrl imageSource;
    QString caption;
    std::unique_ptr<QQuickWindow> panelWindow;
};

}  // namespace tevu
