/*
 * Serves the application's window icon to QML with rounded corners. iconSource registers a single
 * provider with the app's QML engine the first time it is asked and returns the image address QML
 * requests; requestPixmap ignores the id, so any path under the provider yields the same icon.
 */
#include "AppIconImageProvider.h"

#include "app/QmlViews.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>

namespace tevu {

namespace {
const QString providerName = QStringLiteral("tevu-app-icon");
}

AppIconImageProvider::AppIconImageProvider() : QQuickImageProvider(QQuickImageProvider::Pixmap) {}

QPixmap AppIconImageProvider::requestPixmap(const QString& id, QSize* size, const QSize& requestedSize)
{
    // Without a requested size it draws at 64×64, which gives a corner radius of 64 × 6 / 28 ≈
    // 13.7 pixels.
    const QSize wanted = requestedSize.isValid() ? requestedSize : QSize(64, 64);
    const QPixmap icon = QGuiApplication::windowIcon().pixmap(wanted);
    // The corners are rounded here rather than by a mask in the view: Qt Quick's software renderer (used
    // where there is no GPU) draws no shader effects.
    QPixmap rounded(icon.size());
    rounded.fill(Qt::transparent);
    {
        QPainter painter(&rounded);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath corners;
        corners.addRoundedRect(QRectF(QPointF(), QSizeF(icon.size())), icon.width() * cornerRatio,
                               icon.height() * cornerRatio);
        painter.setClipPath(corners);
        painter.drawPixmap(0, 0, icon);
    }
    if (size)
        *size = rounded.size();
    return rounded;
}

QUrl AppIconImageProvider::iconSource()
{
    // No icon means no provider is registered and QML receives an empty source.
    if (QGuiApplication::windowIcon().isNull())
        return {};
    QQmlEngine& engine = qmlEngine();
    // The check keeps a second call from adding the provider again under the same name; the engine
    // owns the provider once added.
    if (!engine.imageProvider(providerName))
        engine.addImageProvider(providerName, new AppIconImageProvider);
    return QUrl(QStringLiteral("image://") + providerName + QStringLiteral("/app"));
}

}  // namespace tevu
