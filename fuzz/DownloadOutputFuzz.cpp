// yt-dlp's output describes pages of the whole web (titles, uploaders, error texts): whatever bytes it
// prints, in whatever reads, the line splitter and the readers of progress, errors and lookups must neither
// crash nor depend on where the reads were cut, and a progress fraction stays between 0 and 1.
#include "ReadBlocks.h"
#include "download/ToolOutputLines.h"
#include "download/VideoDownloader.h"

#include <QList>

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

QStringList linesOf(const QList<QByteArray>& blocks)
{
    tevu::ToolOutputLines splitter;
    QStringList lines;
    for (const QByteArray& block : blocks)
        lines << splitter.feed(block);
    if (const QString rest = splitter.finish(); !rest.isEmpty())
        lines << rest;
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<tevu::fuzz::ReadBlocks> input = tevu::fuzz::readBlocks(data, size);
    if (!input)
        return 0;
    const QByteArray output = input->body.toByteArray();
    QList<QByteArray> blocks;
    for (const QByteArrayView block : input->blocks)
        blocks << block.toByteArray();
    const QStringList lines = linesOf(blocks);
    if (lines != linesOf({output}))
        __builtin_trap();  // the lines must not depend on the read boundaries

    for (const QString& line : lines) {
        if (const auto progress = tevu::VideoDownloader::parseOutputLine(line)) {
            if (progress->fraction && (!std::isfinite(*progress->fraction) || *progress->fraction < 0 || *progress->fraction > 1))
                __builtin_trap();
        }
        tevu::VideoDownloader::shouldUpdateAndRetry(line);
        if (tevu::VideoDownloader::friendlyError(line).isEmpty())
            __builtin_trap();  // a failed download always has a message
        tevu::VideoDownloader::parseMetadataLine(line);
    }
    return 0;
}
