#pragma once

#include <QImage>
#include <QQuickImageProvider>
#include <QSize>
#include <QUrl>

namespace tevu {

// The settings window's pictures, shaped in C++ so that Qt Quick's software renderer (which draws no
// masks) shows them as the hardware one does: "image://tevu-settings/hero" is the dashboard's figures card
// (its background picture under a darkening gradient, with rounded corners), "image://tevu-settings/appicon"
// the application's icon in a rounded square.
class SettingsImages : public QQuickImageProvider {
public:
    SettingsImages();

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

    // Registers the provider with the app's QML engine on first use; the prefix of its images.
    static QString prefix();

    // The picture behind the figures ("dashboard_bg"): a calm blue field with soft light.
    static QImage dashboardBackground(QSize size);
    // The hero card at size: the background scaled to fill, the gradient over it, corners of radius 24.
    static QImage heroCard(QSize size, qreal scale);
    // The rounded application icon's address; empty when the application has no icon.
    static QUrl appIconSource();
    static QImage roundedIcon(const QImage& icon, QSize size);
};

}  // namespace tevu
