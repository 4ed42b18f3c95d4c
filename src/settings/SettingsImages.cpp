/*
 * Paints the settings window's pictures into ARGB images. dashboardBackground paints a diagonal
 * three-colour field with two radial glows. heroCard clips that background to a rounded rectangle
 * and darkens it towards the bottom. roundedIcon clips an icon to a rounded square.
 * SettingsPicture picks one of these by its kind string and paints it at the window's device pixel
 * ratio, so the image matches the screen's pixels.
 */
#include "SettingsImages.h"

#include <QGuiApplication>
#include <QIcon>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QRadialGradient>

namespace tevu {

namespace settingsimages {

namespace {
// In points. heroCard multiplies it by the scale, so at scale 2 the corners get a 48-pixel radius.
constexpr qreal heroRadius = 24;
}

QImage dashboardBackground(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The gradient runs from the top-left corner to the bottom-right one, so the middle stop at
    // 0.55 lies a little past the diagonal's centre.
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
    // Radii are fractions of the width only. On a 1000×600 image the first glow sits at (780, 108)
    // with radius 450.
    light(QPointF(size.width() * 0.78, size.height() * 0.18), size.width() * 0.45, QColor(255, 255, 255, 90));
    light(QPointF(size.width() * 0.12, size.height() * 0.95), size.width() * 0.40, QColor(120, 220, 255, 80));
    return image;
}

QImage heroCard(QSize size, qreal scale)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // An empty size returns the transparent image without opening a painter on it.
    if (size.isEmpty())
        return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(image.rect()), heroRadius * scale, heroRadius * scale);
    // The clip holds for both the background and the shade, so the corners stay transparent.
    painter.setClipPath(shape);
    painter.drawImage(0, 0, dashboardBackground(size));
    QLinearGradient shade(0, 0, 0, size.height());
    // The alphas truncate to 20, 7 and 76.
    shade.setColorAt(0, QColor(0, 0, 0, int(0.08 * 255)));
    shade.setColorAt(0.45, QColor(0, 0, 0, int(0.03 * 255)));
    shade.setColorAt(1, QColor(0, 0, 0, int(0.30 * 255)));
    painter.fillRect(image.rect(), shade);
    return image;
}

QImage roundedIcon(const QImage& icon, QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (icon.isNull())
        return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    // The radius follows the target size: a 64-pixel square gets corners of about 14 pixels.
    shape.addRoundedRect(QRectF(image.rect()), size.width() * 0.22, size.height() * 0.22);
    painter.setClipPath(shape);
    // The icon is stretched to the whole target rectangle. It is not letterboxed.
    painter.drawImage(QRect(QPoint(), size), icon);
    return image;
}

bool hasAppIcon()
{
    return !QGuiApplication::windowIcon().isNull();
}

}  // namespace settingsimages

SettingsPicture::SettingsPicture(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void SettingsPicture::setKind(const QString& kind)
{
    // A kind that doesn't change emits nothing and schedules no repaint.
    if (pictureKind == kind)
        return;
    pictureKind = kind;
    // This one signal also notifies the available property.
    Q_EMIT kindChanged();
    update();
}

bool SettingsPicture::isAvailable() const
{
    // Hero is always available. Every other kind, including an unknown one, depends only on the
    // application's window icon.
    return pictureKind == QLatin1String("hero") || settingsimages::hasAppIcon();
}

void SettingsPicture::paint(QPainter* painter)
{
    // Without a window the item paints at one pixel per point.
    const qreal scale = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize pixels = (size() * scale).toSize();
    if (pixels.isEmpty())
        return;
    QImage picture;
    // Any other kind leaves the picture null.
    if (pictureKind == QLatin1String("hero"))
        picture = settingsimages::heroCard(pixels, scale);
    else if (pictureKind == QLatin1String("appIcon"))
        picture = settingsimages::roundedIcon(QGuiApplication::windowIcon().pixmap(pixels).toImage(), pixels);
    painter->drawImage(QRectF(QPointF(), size()), picture);
}

}  // namespace tevu
