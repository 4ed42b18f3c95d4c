#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QSize>
#include <QtQml/qqmlregistration.h>

namespace tevu {

// The settings window's pictures, shaped in C++ so that Qt Quick's software renderer (which draws no
// masks) shows them as the hardware one does.
namespace settingsimages {
// The picture behind the figures ("dashboard_bg"): a calm blue field with soft light.
QImage dashboardBackground(QSize size);
// The figures card at size (pixels): the background scaled to fill, the darkening gradient over it, and
// corners of radius 24 points at `scale` pixels a point.
QImage heroCard(QSize size, qreal scale);
// An icon in a rounded square of radius 0.22 × its side.
QImage roundedIcon(const QImage& icon, QSize size);
// The application has an icon of its own.
bool hasAppIcon();
}  // namespace settingsimages

// One of those pictures as a Qt Quick item: "hero" (the figures card's background) or "appIcon" (the
// application's icon, nothing when it has none), painted at the item's size.
class SettingsPicture : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(bool available READ isAvailable NOTIFY kindChanged)

public:
    explicit SettingsPicture(QQuickItem* parent = nullptr);

    QString kind() const { return pictureKind; }
    void setKind(const QString& kind);
    bool isAvailable() const;
    void paint(QPainter* painter) override;

Q_SIGNALS:
    void kindChanged();

private:
    QString pictureKind;
};

}  // namespace tevu
