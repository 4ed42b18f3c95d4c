#pragma once

#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

namespace tevu {

// One display in the product's coordinates: origin at the bottom-left corner of the primary screen, y up,
// in logical pixels (the product's points).
struct ScreenInfo {
    QString name;
    QRectF frame;
    // The frame without the desktop's panels and docks.
    QRectF visibleFrame;
    qreal backingScaleFactor = 1.0;
    // The menu-bar strips left and right of a camera housing, on a display built around one. No Linux
    // display reports them; tests do.
    std::optional<QRectF> auxiliaryTopLeftArea = std::nullopt;
    std::optional<QRectF> auxiliaryTopRightArea = std::nullopt;

    bool operator==(const ScreenInfo& other) const = default;
};

// The conversions between the product's y-up coordinates and Qt's (origin at the top-left corner of the
// virtual desktop, y down). primary is the primary screen's geometry in Qt's coordinates.
namespace ScreenCoordinates {
QPointF toQt(QPointF point, const QRectF& primary);
QPointF fromQt(QPointF point, const QRectF& primary);
QRectF toQt(const QRectF& rect, const QRectF& primary);
QRectF fromQt(const QRectF& rect, const QRectF& primary);
// The screen whose frame holds point (y up). A frame holds its left edge but not its right one, and its top
// edge but not its bottom one: the mirror of Qt's rows, so that every pixel belongs to exactly one screen.
std::optional<ScreenInfo> screenContaining(const QList<ScreenInfo>& screens, QPointF point);
}  // namespace ScreenCoordinates

// The displays, the pointer, and their changes.
class Screens : public QObject {
    Q_OBJECT

public:
    // Every display; the primary one (the origin of the coordinates) first.
    virtual QList<ScreenInfo> screens() const = 0;
    // The display that holds the active window, else the primary one. Empty without displays.
    virtual std::optional<ScreenInfo> mainScreen() const = 0;
    // The pointer's position, y up.
    virtual QPointF mouseLocation() const = 0;
    // The primary screen's geometry in Qt's coordinates: what the conversions above need.
    virtual QRectF primaryQtGeometry() const = 0;
    // Whether a compositing manager blends translucent windows with what lies below them; without one a
    // translucent overlay must paint what it covers itself.
    virtual bool isCompositing() const { return true; }

    std::optional<ScreenInfo> screenUnderPointer() const;
    QRectF toQt(const QRectF& frame) const { return ScreenCoordinates::toQt(frame, primaryQtGeometry()); }
    QRectF fromQt(const QRectF& rect) const { return ScreenCoordinates::fromQt(rect, primaryQtGeometry()); }
    QPointF toQt(QPointF point) const { return ScreenCoordinates::toQt(point, primaryQtGeometry()); }
    QPointF fromQt(QPointF point) const { return ScreenCoordinates::fromQt(point, primaryQtGeometry()); }

Q_SIGNALS:
    // A display was added or removed, or one changed its size, position, work area or scale.
    void screensChanged();
};

}  // namespace tevu
