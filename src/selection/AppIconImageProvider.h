#pragma once

#include <QQuickImageProvider>
#include <QUrl>

namespace tevu {

// The running application's own icon for QML images ("image://tevu-app-icon/app").
class AppIconImageProvider : public QQuickImageProvider {
public:
    AppIconImageProvider();

    QPixmap requestPixmap(const QString& id, QSize* size, const QSize& requestedSize) override;

    // The icon's source in the app's QML engine, or an empty address when the application has no icon.
    static QUrl iconSource();
    // The corner radius as a share of the side: 6 points on the 28-point button.
    static constexpr double cornerRatio = 6.0 / 28.0;
};

}  // namespace tevu
