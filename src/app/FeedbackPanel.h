#pragma once

#include "core/Scheduler.h"

#include <QObject>
#include <QString>

#include <memory>

class QQuickWindow;

namespace tevu {

// The short confirmation of a bubble action ("✓ Copied", "Added to dictionary"): a dark card centred near
// the bottom of the main screen for 1.5 s, never taking the keyboard. Nothing keeps it; it goes by itself.
class FeedbackPanel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text MEMBER text CONSTANT)
    Q_PROPERTY(double width MEMBER width CONSTANT)

public:
    static void show(const QString& text, double width);

    // The panel's window name, by which tests find it among the top-level windows.
    static inline const QString objectName = QStringLiteral("tevuFeedbackPanel");
    static constexpr Duration visibleFor{1500};
    static constexpr double height = 40;
    static constexpr double bottomMargin = 100;

private:
    FeedbackPanel(QString text, double width);

    const QString text;
    const double width;
    std::unique_ptr<QQuickWindow> window;
};

}  // namespace tevu
