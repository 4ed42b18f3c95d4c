#pragma once

#include <QList>
#include <QPointF>
#include <QQuickItem>
#include <QRectF>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tevu {

// Rows that wrap: children left to right at their ideal sizes, a new row whenever the next child would
// not fit. Rows are left-aligned, children top-aligned, a row as tall as its tallest child; the first child
// of a row never moves down, so a child wider than the row stands alone and overflows it.
namespace flowlayout {
// The size for a proposed width (none: no limit, one row). The width is the proposal when there is one.
QSizeF measure(const QList<QSizeF>& sizes, std::optional<qreal> proposedWidth, qreal spacing, qreal lineSpacing);
// The top-left corner of each child inside bounds.
QList<QPointF> place(const QList<QSizeF>& sizes, const QRectF& bounds, qreal spacing, qreal lineSpacing);
}  // namespace flowlayout

// The wrapping layout as a Qt Quick item: its children are laid out with flowlayout, each at its implicit
// size. Its implicit width is one row of all children; its implicit height follows its width.
class FlowLayout : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)
    Q_PROPERTY(qreal lineSpacing READ lineSpacing WRITE setLineSpacing NOTIFY spacingChanged)

public:
    explicit FlowLayout(QQuickItem* parent = nullptr);

    qreal spacing() const { return gap; }
    void setSpacing(qreal value);
    qreal lineSpacing() const { return lineGap; }
    void setLineSpacing(qreal value);

Q_SIGNALS:
    void spacingChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void updatePolish() override;

private:
    QList<QQuickItem*> laidOutChildren() const;
    QList<QSizeF> idealSizes(const QList<QQuickItem*>& items) const;

    qreal gap = 8;
    qreal lineGap = 8;
};

}  // namespace tevu
