#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRect>

namespace tevu::test {

// Whether a pixel of the area (in the picture's pixels) is within `tolerance` of the colour, channel by
// channel: how render tests look for a colour where they expect it.
inline bool showsColour(const QImage& image, const QRect& area, const QColor& colour, int tolerance)
{
    const QRect pixels = area.intersected(image.rect());
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - colour.red()) <= tolerance && qAbs(c.green() - colour.green()) <= tolerance
                && qAbs(c.blue() - colour.blue()) <= tolerance)
                return true;
        }
    }
    return false;
}

// A small picture of one colour as PNG bytes: what a user copies from an image viewer.
inline QByteArray pngPicture(const QColor& colour, const QSize& size = QSize(6, 4))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    image.save(&buffer, "PNG");
    return png;
}

}  // namespace tevu::test
