/*
 * Produces test speech. espeak-ng writes a WAV, sox converts it to 16-bit mono at the chosen rate,
 * and pcmOf strips the header. PipeSpeech then writes the samples to the microphone pipe in 20 ms
 * chunks on a timer, adding a faint hum.
 */
#include "SpokenAudio.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tevu::test {

namespace {
bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // A run that takes over 60 s, crashes or exits nonzero counts as failed, and its stderr is
    // printed.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), process.readAllStandardError().constData());
        return false;
    }
    return true;
}
}  // namespace

QString speakToWav(const QString& folder, const QString& text, int rate, const QString& name)
{
    const QString spoken = QDir(folder).filePath(QStringLiteral("espeak-") + name);
    const QString converted = QDir(folder).filePath(name);
    if (!run(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), spoken, text}))
        return {};
    if (!run(QStringLiteral("sox"), {spoken, QStringLiteral("-r"), QString::number(rate), QStringLiteral("-c"), QStringLiteral("1"),
                                     QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-e"),
                                     QStringLiteral("signed-integer"), converted}))
        return {};
    QFile::remove(spoken);
    return converted;
}

QByteArray pcmOf(const QString& wavPath)
{
    QFile file(wavPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray wav = file.readAll();
    const qsizetype data = wav.indexOf("data");
    // Skips the "data" tag and its 4-byte size, taking the first match; the rest of the file is
    // the samples.
    return data < 0 ? QByteArray() : wav.mid(data + 8);
}

PipeSpeech::PipeSpeech(QByteArray words, int padMs)
{
    // 16 samples per ms at 16 kHz and 2 bytes each: 500 ms gives 16000 bytes on each side.
    const QByteArray pad(qsizetype(padMs) * 16 * 2, '\0');
    pcm = pad + words + pad;
    // A non-blocking open fails while no reader holds the pipe, so fifo stays -1 and the first
    // tick stops the timer.
    fifo = ::open(qgetenv("TEVU_MIC_FIFO").constData(), O_WRONLY | O_NONBLOCK);
    connect(&timer, &QTimer::timeout, this, [this] { sendChunk(); });
    timer.start(20);
}

PipeSpeech::~PipeSpeech()
{
    if (fifo >= 0)
        ::close(fifo);
}

void PipeSpeech::sendChunk()
{
    if (done() || fifo < 0) {
        timer.stop();
        return;
    }
    // 320 samples make 20 ms; the last chunk is zero-filled to full size.
    QByteArray chunk = pcm.mid(sent, 320 * 2);
    chunk.resize(320 * 2, '\0');
    auto* samples = reinterpret_cast<qint16*>(chunk.data());
    // A 50 Hz sine of amplitude 12, its phase carried across chunks in `frame`, clamped to the
    // 16-bit range.
    for (int i = 0; i < 320; ++i, ++frame)
        samples[i] = qint16(
            std::clamp(int(samples[i]) + int(12 * std::sin(2 * M_PI * 50 * frame / 16000.0)), -32768, 32767));
    // A short or failed write marks everything as sent, which ends the feed.
    if (::write(fifo, chunk.constData(), size_t(chunk.size())) != chunk.size()) {
        sent = pcm.size();
        return;
    }
    sent += 320 * 2;
}

}  // namespace tevu::test
