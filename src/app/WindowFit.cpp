#include "WindowFit.h"

#include <QEvent>
#include <QPointer>
#include <QWindow>

#include <algorithm>

namespace tevu {

namespace {

// The frame the window manager drew around the last of tevu's windows it framed.
QMargins& lastFrame()
{
    static QMargins frame;
    return frame;
}

// Fits a window again at its first exposure, when the window manager has framed it, then goes.
class RefitOnceFramed final : public QObject {
public:
    RefitOnceFramed(QWindow& window, QSize preferred, const QRect& area)
        : QObject(&window), window(&window), preferred(preferred), area(area)
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != window || event->type() != QEvent::Expose || !window->isExposed())
            return false;
        const QMargins frame = window->frameMargins();
        lastFrame() = frame;
        const QRect target = fittedGeometry(preferred, window->minimumSize(), area, frame);
        if (window->geometry() != target)
            window->setGeometry(target);
        window->removeEventFilter(this);
        deleteLater();
        return false;
    }

private:
    QPointer<QWindow> window;
    QSize preferred;
    QRect area;
};

}  // namespace

QRect fittedGeometry(QSize preferred, QSize minimum, const QRect& area, const QMargins& frame)
{
    const int frameWidth = frame.left() + frame.right();
    const int frameHeight = frame.top() + frame.bottom();
    const QSize room(area.width() - frameWidth, area.height() - frameHeight);
    const QSize size = preferred.boundedTo(room).expandedTo(minimum);
    const int x = area.left() + std::max(0, (area.width() - size.width() - frameWidth) / 2);
    const int y = area.top() + std::max(0, (area.height() - size.height() - frameHeight) / 2);
    return {QPoint(x + frame.left(), y + frame.top()), size};
}

void showFitted(QWindow& window, QSize preferred, const QRect& area)
{
    window.setGeometry(fittedGeometry(preferred, window.minimumSize(), area, lastFrame()));
    new RefitOnceFramed(window, preferred, area);
    window.show();
    window.raise();
    window.requestActivate();
}

}  // namespace tevu
