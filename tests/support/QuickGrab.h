#pragma once

#include <QCoreApplication>
#include <QImage>
#include <QQuickWindow>

namespace tevu::test {

// What a window of Qt Quick shows now, at its device pixel ratio; null without a window.
inline QImage grab(QQuickWindow* window)
{
    QCoreApplication::processEvents();
    if (!window)
        return {};
    QImage image = window->grabWindow();
    image.setDevicePixelRatio(window->effectiveDevicePixelRatio());
    return image;
}

}  // namespace tevu::test
