#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <variant>

typedef struct sf_private_tag SNDFILE;

namespace tevu {

// A mono 16-bit PCM WAV file being written (libsndfile). Float samples are clipped to ±1 and stored as
// integers. The header is complete once the writer is closed or destroyed.
class WavFileWriter {
public:
    // Creates a new file only this user can read; never replaces an existing one. The error text on failure.
    static std::variant<std::unique_ptr<WavFileWriter>, QString> create(const QString& path, int sampleRate);
    ~WavFileWriter();
    WavFileWriter(const WavFileWriter&) = delete;
    WavFileWriter& operator=(const WavFileWriter&) = delete;

    const QString& path() const { return filePath; }
    // The error text when not every frame was written.
    std::optional<QString> write(const float* samples, int frames);
    void close();

private:
    WavFileWriter(QString path, SNDFILE* file);

    QString filePath;
    SNDFILE* file;
};

}  // namespace tevu
