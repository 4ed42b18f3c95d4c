#include "FfmpegReport.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tevu {

namespace {

// What ffmpeg says when an output lost data: 5.1 names the file in the line, later versions name the
// output in a "[out#0/mp3 @ 0x…]" prefix.
const QStringList writeFailureOpenings{
    QStringLiteral("Error writing trailer"),
    QStringLiteral("Error closing file"),
    QStringLiteral("av_interleaved_write_frame()"),
    QStringLiteral("Error muxing a packet"),
    QStringLiteral("Error submitting a packet to the muxer"),
};

}  // namespace

std::unique_ptr<FfmpegReport> FfmpegReport::open()
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return nullptr;
    return std::unique_ptr<FfmpegReport>(new FfmpegReport(ends[0], ends[1]));
}

FfmpegReport::FfmpegReport(int readEnd, int writeEnd)
    : readEnd(readEnd),
      writeEnd(writeEnd),
      notifier(std::make_unique<QSocketNotifier>(readEnd, QSocketNotifier::Read))
{
    // Read as it comes, so that the pipe never fills and holds an ffmpeg up.
    connect(notifier.get(), &QSocketNotifier::activated, this, &FfmpegReport::drain);
}

FfmpegReport::~FfmpegReport()
{
    notifier.reset();
    ::close(readEnd);
    ::close(writeEnd);
}

QString FfmpegReport::environmentValue() const
{
    // 16 is ffmpeg's error level.
    return QStringLiteral("file=/proc/%1/fd/%2:level=16").arg(QCoreApplication::applicationPid()).arg(writeEnd);
}

void FfmpegReport::drain()
{
    char block[4096];
    for (;;) {
        const ssize_t read = ::read(readEnd, block, sizeof block);
        if (read > 0)
            take(QByteArray(block, read));
        else if (read < 0 && errno == EINTR)
            continue;
        else
            break;  // all there is for now (tevu holds the other end: never the end)
    }
}

void FfmpegReport::take(const QByteArray& bytes)
{
    for (const QString& line : lines.feed(bytes)) {
        if (!failure)
            failure = writeFailureIn(line);
    }
}

std::optional<QString> FfmpegReport::writeFailureIn(const QString& line)
{
    static const QRegularExpression context(QStringLiteral("^(?:\\[[^\\]]*\\]\\s*)+"));
    QString said = line;
    said.remove(context);
    for (const QString& opening : writeFailureOpenings) {
        if (!said.startsWith(opening))
            continue;
        // The cause ends the line: "Error writing trailer of file:clip.mp3: No space left on device".
        const qsizetype colon = said.lastIndexOf(QStringLiteral(": "));
        const QString cause = ToolOutputLines::trimBlanks(colon < 0 ? QString() : said.mid(colon + 2));
        return cause.isEmpty() ? said : cause;
    }
    return std::nullopt;
}

}  // namespace tevu
