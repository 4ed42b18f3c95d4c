/*
 * Reads a whole sound file through libsndfile into interleaved float samples plus its header
 * fields, and computes RMS loudness over a range of samples. If the file cannot be opened, readWav
 * returns opened false with zero header fields and no samples.
 */
#pragma once

#include <QString>

#include <sndfile.h>

#include <cmath>
#include <vector>

namespace tevu::test {

// A WAV file as a reader sees it: its header and its samples.
struct WavContents {
    bool opened = false;
    int sampleRate = 0;
    int channels = 0;
    int format = 0;
    std::vector<float> samples;

    // With zero channels this returns 0 instead of dividing by zero.
    qint64 frames() const { return channels ? qint64(samples.size()) / channels : 0; }
    // from and to index interleaved samples, not frames. A negative to means the end, and an empty
    // range gives 0.
    double rms(qint64 from = 0, qint64 to = -1) const
    {
        if (to < 0)
            to = qint64(samples.size());
        double sum = 0;
        for (qint64 i = from; i < to; ++i)
            sum += double(samples[size_t(i)]) * samples[size_t(i)];
        return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
    }
};

inline WavContents readWav(const QString& path)
{
    WavContents contents;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.toLocal8Bit().constData(), SFM_READ, &info);
    if (!file)
        return contents;
    contents.opened = true;
    contents.sampleRate = info.samplerate;
    contents.channels = info.channels;
    contents.format = info.format;
    // The buffer holds frames × channels floats, because sf_readf_float reads whole interleaved
    // frames.
    contents.samples.resize(size_t(info.frames) * size_t(info.channels));
    sf_readf_float(file, contents.samples.data(), info.frames);
    sf_close(file);
    return contents;
}

}  // namespace tevu::test
