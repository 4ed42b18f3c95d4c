#include "SettingsImages.h"

#include "app/QmlViews.h"

#include <QGuiApplication>
#include <QIcon>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>
#include <QRadialGradient>

namespace tevu {

namespace {
const QString providerName = QStringLiteral("tevu-settings");
constexpr qreal heroRadius = 24;
}  // namespace

SettingsImages::SettingsImages() : QQuickImageProvider(QQuickImageProvider::Image) {}

QString SettingsImages::prefix()
{
    QQmlEngine& engine = qmlEngine();
    if (!engine.imageProvider(providerName))
        engine.addImageProvider(providerName, new SettingsImages);
    return QStringLiteral("image://") + providerName + u'/';
}

QImage SettingsImages::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    const QSize wanted = requestedSize.isValid() ? requestedSize : QSize(64, 64);
    QImage image;
    if (id.startsWith(QLatin1String("hero"))) {
        // The id carries the display's scale ("hero@2"), so that the corners keep their size in points.
        const qreal scale = id.contains(u'@') ? qMax(1.0, id.section(u'@', 1).toDouble()) : 1.0;
        image = heroCard(wanted, scale);
    } else if (id == QLatin1String("appicon")) {
        image = roundedIcon(QGuiApplication::windowIcon().pixmap(wanted).toImage(), wanted);
    }
    if (size)
        *size = image.size();
    return image;
}

QImage SettingsImages::dashboardBackground(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient field(0, 0, size.width(), size.height());
    field.setColorAt(0, QColor(0x2B, 0x5C, 0xD6));
    field.setColorAt(0.55, QColor(0x3E, 0x7B, 0xEA));
    field.setColorAt(1, QColor(0x6A, 0x5B, 0xD8));
    painter.fillRect(image.rect(), field);
    // Two soft lights: one high on the right, one low on the left.
    const auto light = [&](QPointF centre, qreal radius, QColor colour) {
        QRadialGradient glow(centre, radius);
        glow.setColorAt(0, colour);
        colour.setAlpha(0);
        glow.setColorAt(1, colour);
        painter.fillRect(image.rect(), glow);
    };
    light(QPointF(size.width() * 0.78, size.height() * 0.18), size.width() * 0.45, QColor(255, 255, 255, 90));
    light(QPointF(size.width() * 0.12, size.height() * 0.95), size.width() * 0.40, QColor(120, 220, 255, 80));
    return image;
}

QImage SettingsImages::heroCard(QSize size, qreal scale)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (size.isEmpty())
        return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(image.rect()), heroRadius * scale, heroRadius * scale);
    painter.setClipPath(shape);
    painter.drawImage(0, 0, dashboardBackground(size));
    QLinearGradient shade(0, 0, 0, size.height());
    shade.setColorAt(0, QColor(0, 0, 0, int(0.08 * 255)));
    shade.setColorAt(0.45, QColor(0, 0, 0, int(0.03 * 255)));
    shade.setColorAt(1, QColor(0, 0, 0, int(0.30 * 255)));
    painter.fillRect(image.rect(), shade);
    return image;
}

QUrl SettingsImages::appIconSource()
{
    if (QGuiApplication::windowIcon().isNull())
        return {};
    return QUrl(prefix() + QStringLiteral("appicon"));
}

QImage SettingsImages::roundedIcon(const QImage& icon, QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (icon.isNull())
        return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(image.rect()), size.width() * 0.22, size.height() * 0.22);
    painter.setClipPath(shape);
    painter.drawImage(QRect(QPoint(), size), icon);
    return image;
}

}  // namespace tevu
