#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

namespace tevu::test {

// A sentence spoken by espeak-ng into a 16-bit mono WAV file at `rate` (sox converts it), or an empty
// text when either program failed (the reason is printed).
QString speakToWav(const QString& folder, const QString& text, int rate = 16000,
                   const QString& name = QStringLiteral("speech.wav"));

// The samples of a 16-bit mono WAV file (its "data" chunk); empty when it cannot be read.
QByteArray pcmOf(const QString& wavPath);

// Speech fed in real time to the harness's pipe microphone (TEVU_MIC_FIFO: s16le, 16 kHz, mono), 20 ms every
// 20 ms, with a quiet hum under it so that the microphone never sends the digital silence of a dead device;
// `padMs` of hum before and after the words.
class PipeSpeech : public QObject {
public:
    PipeSpeech(QByteArray words, int padMs);
    ~PipeSpeech() override;
    bool isOpen() const { return fifo >= 0; }
    bool done() const { return sent >= pcm.size(); }

private:
    void sendChunk();

    QByteArray pcm;
    QTimer timer;
    int fifo = -1;
    qsizetype sent = 0;
    qint64 frame = 0;
};

}  // namespace tevu::test
