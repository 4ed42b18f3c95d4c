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
    RefitOnceFramed(QWindow& window, QSize preferred, const QRect& area, std::optional<QPoint> centre)
        : QObject(&window), window(&window), preferred(preferred), area(area), centre(centre)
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
        const QRect target = fittedGeometry(preferred, window->minimumSize(), area, frame, centre);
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
    std::optional<QPoint> centre;
};

}  // namespace

QRect fittedGeometry(QSize preferred, QSize minimum, const QRect& area, const QMargins& frame,
                     std::optional<QPoint> centre)
{
    const int frameWidth = frame.left() + frame.right();
    const int frameHeight = frame.top() + frame.bottom();
    const QSize room(area.width() - frameWidth, area.height() - frameHeight);
    const QSize size = preferred.boundedTo(room).expandedTo(minimum);
    const QSize outer(size.width() + frameWidth, size.height() + frameHeight);
    // The frame's top-left corner: centred, inside the area as far as it goes, its left and top edges first.
    const auto place = [](int start, int length, int outerLength, std::optional<int> middle) {
        const int centred = middle ? *middle - outerLength / 2 : start + (length - outerLength) / 2;
        return std::max(start, std::min(centred, start + length - outerLength));
    };
    const int x = place(area.left(), area.width(), outer.width(), centre ? std::optional(centre->x()) : std::nullopt);
    const int y = place(area.top(), area.height(), outer.height(), centre ? std::optional(centre->y()) : std::nullopt);
    return {QPoint(x + frame.left(), y + frame.top()), size};
}

void showFitted(QWindow& window, QSize preferred, const QRect& area, std::optional<QPoint> centre)
{
    window.setGeometry(fittedGeometry(preferred, window.minimumSize(), area, lastFrame(), centre));
    new RefitOnceFramed(window, preferred, area, centre);
    window.show();
    window.raise();
    window.requestActivate();
}

}  // namespace tevu
