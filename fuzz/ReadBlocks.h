#pragma once

#include <QByteArrayView>
#include <QList>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace tevu::fuzz {

// A body as a program or a peer might deliver it: in reads of varying sizes.
struct ReadBlocks {
    QByteArrayView body;
    QList<QByteArrayView> blocks;
};

// The first byte picks how many of the next bytes describe the read sizes (1 to 64 bytes, in turn); the
// rest is the body. None for empty input.
inline std::optional<ReadBlocks> readBlocks(const uint8_t* data, size_t size)
{
    if (size == 0)
        return std::nullopt;
    const size_t patternLength = std::min<size_t>(data[0] % 8, size - 1);
    const uint8_t* pattern = data + 1;
    ReadBlocks result;
    result.body = QByteArrayView(reinterpret_cast<const char*>(data + 1 + patternLength), qsizetype(size - 1 - patternLength));
    qsizetype at = 0;
    for (size_t i = 0; at < result.body.size(); ++i) {
        const qsizetype length = patternLength ? qsizetype(pattern[i % patternLength] % 64) + 1 : result.body.size();
        result.blocks << result.body.sliced(at, std::min(length, result.body.size() - at));
        at += length;
    }
    return result;
}

}  // namespace tevu::fuzz
