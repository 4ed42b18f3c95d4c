#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tevu {

// The kit's type: the system font and its monospaced design, sized in points as the product gives them
// (one point is one logical pixel). QML:
//     font.family: PelloraFont.systemFamily
//     font.pointSize: PelloraFont.points(12.5)
class PelloraFont : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString systemFamily READ systemFamily CONSTANT)
    Q_PROPERTY(QString monospacedFamily READ monospacedFamily CONSTANT)
    // The system's serif design, where the product names its own serif face (the wordmark, large figures).
    Q_PROPERTY(QString serifFamily READ serifFamily CONSTANT)

public:
    QString systemFamily() const;
    QString monospacedFamily() const;
    QString serifFamily() const;
    // The font point size that draws size logical pixels high at this screen's logical resolution.
    Q_INVOKABLE qreal points(qreal size) const;
};

}  // namespace tevu
