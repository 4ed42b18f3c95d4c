#include "ClipPlayer.h"

#include "app/QmlViews.h"
#include "core/LibraryOutput.h"
#include "core/Log.h"

#include <QHash>
#include <QMediaPlayer>
#include <QMutex>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QVideoFrame>
#include <QVideoSink>

namespace tevu {

namespace {

// The newest frame of every playing clip, by clip id; read by the image provider, which Qt Quick may call
// from its loader thread.
struct FrameStore {
    QMutex mutex;
    QHash<int, QImage> frames;
    int nextId = 1;
};

FrameStore& store()
{
    static FrameStore frames;
    return frames;
}

class ClipFrameProvider final : public QQuickImageProvider {
public:
    ClipFrameProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

    QImage requestImage(const QString& id, QSize* size, const QSize&) override
    {
        const int clip = id.section(u'/', 0, 0).toInt();
        QMutexLocker lock(&store().mutex);
        QImage image = store().frames.value(clip);
        if (size)
            *size = image.size();
        return image;
    }
};

void registerProvider()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    qmlEngine().addImageProvider(ClipPlayer::providerName, new ClipFrameProvider);
}

// Qt Multimedia's GStreamer backend crashed on the desktops we tried; FFmpeg plays everything we ship.
void chooseFfmpegBackend()
{
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}

}  // namespace

ClipPlayer::ClipPlayer(const QUrl& source, bool loops, QObject* parent) : QObject(parent), loops(loops)
{
    {
        QMutexLocker lock(&store().mutex);
        id = store().nextId++;
    }
    registerProvider();
    chooseFfmpegBackend();
    player = std::make_unique<QMediaPlayer>();
    sink = std::make_unique<QVideoSink>();
    player->setVideoSink(sink.get());
    connect(sink.get(), &QVideoSink::videoFrameChanged, this, &ClipPlayer::frameArrived);
    connect(player.get(), &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status != QMediaPlayer::EndOfMedia)
            return;
        if (this->loops) {
            // Seeking inside the backend's own end-of-media signal is not safe: one turn of the loop later.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    ++restartCount;
                    player->setPosition(0);
                    player->play();
                },
                Qt::QueuedConnection);
        } else if (!endedOnce) {
            endedOnce = true;
            Q_EMIT ended();
        }
    });
    connect(player.get(), &QMediaPlayer::errorOccurred, this, [this, source](QMediaPlayer::Error, const QString& text) {
        log(QStringLiteral("⚠️ The clip %1 cannot be played: %2").arg(source.toString(), excerpt(text)));
        // A clip that cannot play must not hold the user on it.
        if (!this->loops && !endedOnce) {
            endedOnce = true;
            Q_EMIT ended();
        }
    });
    this->source = source;
}

ClipPlayer::~ClipPlayer()
{
    stop();
    // The sink goes before the player that feeds it.
    if (player)
        player->setVideoSink(nullptr);
    QMutexLocker lock(&store().mutex);
    store().frames.remove(id);
}

void ClipPlayer::play()
{
    if (!player)
        return;
    // The source is opened with the first play, once the owner listens: opening may fail at once. Opening
    // it, FFmpeg probes every kind of video hardware and prints what it did not find.
    const libraryOutput::Muted muted;
    if (player->source().isEmpty())
        player->setSource(source);
    player->play();
}

void ClipPlayer::pause()
{
    if (player)
        player->pause();
}

void ClipPlayer::stop()
{
    if (player)
        player->stop();
}

bool ClipPlayer::isPlaying() const
{
    return player && player->playbackState() == QMediaPlayer::PlayingState;
}

QUrl ClipPlayer::frameSource() const
{
    if (revision == 0)
        return {};
    return QUrl(QStringLiteral("image://%1/%2/%3").arg(providerName).arg(id).arg(revision));
}

QImage ClipPlayer::currentFrame() const
{
    QMutexLocker lock(&store().mutex);
    return store().frames.value(id);
}

void ClipPlayer::frameArrived(const QVideoFrame& frame)
{
    if (!frame.isValid())
        return;
    QImage image = frame.toImage();
    if (image.isNull())
        return;
    {
        QMutexLocker lock(&store().mutex);
        store().frames.insert(id, std::move(image));
    }
    ++revision;
    Q_EMIT frameChanged();
}

}  // namespace tevu
