#include "VoiceUiImages.h"

#include "app/QmlViews.h"

#include <QPainter>
#include <QPainterPath>

namespace tevu::voiceui {

namespace {

// The icon clipped to a rounded square, drawn once here rather than masked on every frame.
QImage rounded(const QImage& image)
{
    QImage result(image.size(), QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    const double radius = image.width() / 5.0;
    clip.addRoundedRect(QRectF(result.rect()), radius, radius);
    painter.setClipPath(clip);
    painter.drawImage(0, 0, image);
    return result;
}

}  // namespace

QUrl imageSource(const QImage& image)
{
    return tevu::imageSource(rounded(image));
}

}  // namespace tevu::voiceui
