#pragma once

#include <QImage>
#include <QObject>
#include <QUrl>

#include <memory>

class QMediaPlayer;
class QVideoSink;
class QVideoFrame;

namespace tevu {

// A video clip of the onboarding (the intro, the command bar's loops), played through Qt Multimedia's
// FFmpeg backend without sound. Its frames reach the view as images ("image://tevu-clip/…"), so that every
// Qt Quick renderer draws them, the software one of the pictures included. A looping clip starts again
// by a queued seek when it reaches its end (the backend ignores loop counts). The clip stops when its
// player goes away. Main thread.
class ClipPlayer : public QObject {
    Q_OBJECT
    Q_PROPERTY(QUrl frameSource READ frameSource NOTIFY frameChanged)
    Q_PROPERTY(bool hasFrame READ hasFrame NOTIFY frameChanged)

public:
    ClipPlayer(const QUrl& source, bool loops, QObject* parent = nullptr);
    ~ClipPlayer() override;

    void play();
    void pause();
    void stop();
    bool isPlaying() const;

    QUrl frameSource() const;
    bool hasFrame() const { return revision > 0; }
    QImage currentFrame() const;
    // How often a looping clip has started again.
    int restarts() const { return restartCount; }

    // The image provider's name, registered on the app's QML engine with the first clip.
    static inline const QString providerName = QStringLiteral("tevu-clip");

Q_SIGNALS:
    // A clip that does not loop reached its end, or could not be played at all.
    void ended();
    void frameChanged();

private:
    void frameArrived(const QVideoFrame& frame);

    int id;
    QUrl source;
    int revision = 0;
    bool loops;
    int restartCount = 0;
    bool endedOnce = false;
    std::unique_ptr<QMediaPlayer> player;
    std::unique_ptr<QVideoSink> sink;
};

}  // namespace tevu
