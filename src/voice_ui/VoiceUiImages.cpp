#include "VoiceUiImages.h"

#include "app/QmlViews.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>
#include <QQuickImageProvider>

#include <mutex>

namespace tevu::voiceui {

namespace {

const QString providerName = QStringLiteral("tevu-voice");
constexpr int kept = 8;  // the pill and the notch show one icon each; a few older ones may still be loading

struct Store {
    std::mutex mutex;
    QHash<int, QImage> images;
    int next = 0;
};

Store& store()
{
    static Store instance;
    return instance;
}

class Provider final : public QQuickImageProvider {
public:
    Provider() : QQuickImageProvider(QQuickImageProvider::Image) {}

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override
    {
        QImage image;
        {
            std::lock_guard lock(store().mutex);
            image = store().images.value(id.toInt());
        }
        if (!image.isNull() && requestedSize.isValid())
            image = image.scaled(requestedSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (size)
            *size = image.size();
        return image;
    }
};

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
    QQmlEngine& engine = qmlEngine();
    if (!engine.imageProvider(providerName))
        engine.addImageProvider(providerName, new Provider);
    std::lock_guard lock(store().mutex);
    const int id = store().next++;
    store().images.insert(id, rounded(image));
    store().images.remove(id - kept);
    return QUrl(QStringLiteral("image://%1/%2").arg(providerName).arg(id));
}

}  // namespace tevu::voiceui
