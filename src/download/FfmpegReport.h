#pragma once

#include "download/ToolOutputLines.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QSocketNotifier;

namespace tevu {

// ffmpeg's own error lines during one download. ffmpeg ends with 0 where writing the end of its output
// failed ("Error writing trailer of …: No space left on device"), and yt-dlp keeps ffmpeg's words to itself
// unless ffmpeg fails, then deletes the source: neither the status nor yt-dlp's output nor the disk's room
// afterwards shows that the file was cut. So every ffmpeg the download starts writes its error lines into a
// report (ffmpeg's FFREPORT), which is a pipe of tevu's. Main thread only.
class FfmpegReport : public QObject {
    Q_OBJECT

public:
    // A new report; none when no pipe can be made (the download then goes without).
    static std::unique_ptr<FfmpegReport> open();
    ~FfmpegReport() override;

    static inline const QString environmentKey = QStringLiteral("FFREPORT");
    // The value of environmentKey for the download's programs: the report goes into the pipe (through this
    // process's file descriptor, so that a program that outlives tevu finds no report to block on), errors
    // only.
    QString environmentValue() const;

    // Reads what the programs wrote so far; once they have ended, all they wrote.
    void drain();
    // Why one of ffmpeg's outputs was not written whole, in ffmpeg's words ("No space left on device");
    // none while every output was.
    const std::optional<QString>& writeFailure() const { return failure; }

    // The cause a line of ffmpeg's stands for when it says that an output was not written whole: a write
    // that failed, the output's end (trailer) or its closing; none for any other line.
    static std::optional<QString> writeFailureIn(const QString& line);

private:
    FfmpegReport(int readEnd, int writeEnd);
    void take(const QByteArray& bytes);

    int readEnd;
    int writeEnd;
    std::unique_ptr<QSocketNotifier> notifier;
    ToolOutputLines lines;
    std::optional<QString> failure;
};

}  // namespace tevu
