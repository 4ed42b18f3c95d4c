#include "AppIconImageProvider.h"

#include "app/QmlViews.h"

#include <QGuiApplication>
#include <QIcon>
#include <QQmlEngine>

namespace tevu {

namespace {
const QString providerName = QStringLiteral("tevu-app-icon");
}

AppIconImageProvider::AppIconImageProvider() : QQuickImageProvider(QQuickImageProvider::Pixmap) {}

QPixmap AppIconImageProvider::requestPixmap(const QString& id, QSize* size, const QSize& requestedSize)
{
    const QSize wanted = requestedSize.isValid() ? requestedSize : QSize(64, 64);
    const QPixmap pixmap = QGuiApplication::windowIcon().pixmap(wanted);
    if (size)
        *size = pixmap.size();
    return pixmap;
}

QUrl AppIconImageProvider::iconSource()
{
    if (QGuiApplication::windowIcon().isNull())
        return {};
    QQmlEngine& engine = qmlEngine();
    if (!engine.imageProvider(providerName))
        engine.addImageProvider(providerName, new AppIconImageProvider);
    return QUrl(QStringLiteral("image://") + providerName + QStringLiteral("/app"));
}

}  // namespace tevu
