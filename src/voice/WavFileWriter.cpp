/*
 * Wraps a libsndfile handle for one newly created mono 16-bit WAV file. create opens the file
 * exclusively and hands the descriptor to libsndfile, write appends float frames, and close
 * finishes the file once.
 */
#include "WavFileWriter.h"

#include <QFile>

#include <sndfile.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tevu {

std::variant<std::unique_ptr<WavFileWriter>, QString> WavFileWriter::create(const QString& path, int sampleRate)
{
    // O_EXCL: a file that is already there (someone else's, or a link planted in its place) is never
    // opened for writing.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return QStringLiteral("Could not create %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // SF_TRUE hands the descriptor to libsndfile, which closes it in sf_close. If opening fails,
    // the descriptor is closed here and the empty file is removed.
    SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (!file) {
        const QString error = QString::fromUtf8(sf_strerror(nullptr));
        ::close(fd);
        QFile::remove(path);
        return QStringLiteral("Could not create %1: %2").arg(path, error);
    }
    // Turns on clipping, so floats beyond ±1 saturate when they are stored as integers.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return std::unique_ptr<WavFileWriter>(new WavFileWriter(path, file));
}

WavFileWriter::WavFileWriter(QString path, SNDFILE* file) : filePath(std::move(path)), file(file) {}

WavFileWriter::~WavFileWriter()
{
    close();
}

std::optional<QString> WavFileWriter::write(const float* samples, int frames)
{
    if (!file)
        return QStringLiteral("the file is closed");
    // Writing zero frames succeeds without touching the file.
    if (frames <= 0)
        return std::nullopt;
    const sf_count_t written = sf_writef_float(file, samples, frames);
    if (written != frames)
        return QString::fromUtf8(sf_strerror(file));
    return std::nullopt;
}

void WavFileWriter::close()
{
    if (file) {
        sf_close(file);
        // Clearing the handle makes a second close, or the destructor after close, do nothing;
        // later writes report a closed file.
        file = nullptr;
    }
}

}  // namespace tevu
