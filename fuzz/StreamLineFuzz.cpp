// Model answers come from the network: whatever bytes arrive, in whatever blocks, the line splitter and the
// line parser must neither crash nor depend on where the blocks were cut.
#include "services/StreamLineParser.h"

#include <QList>

#include <cstddef>
#include <cstdint>

namespace {

QList<QByteArray> linesOf(const QList<QByteArrayView>& blocks)
{
    tevu::StreamLineSplitter splitter;
    QList<QByteArray> lines;
    auto take = [&](QByteArrayView line) { lines << line.toByteArray(); };
    for (QByteArrayView block : blocks)
        splitter.feed(block, take);
    splitter.finish(take);
    return lines;
}

}  // namespace

// The first byte picks how many of the next bytes describe the block sizes; the rest is the body.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t patternLength = std::min<size_t>(data[0] % 8, size - 1);
    const uint8_t* pattern = data + 1;
    const QByteArrayView body(reinterpret_cast<const char*>(data + 1 + patternLength), qsizetype(size - 1 - patternLength));

    QList<QByteArrayView> blocks;
    qsizetype at = 0;
    for (size_t i = 0; at < body.size(); ++i) {
        const qsizetype length = patternLength ? qsizetype(pattern[i % patternLength] % 64) + 1 : body.size();
        blocks << body.sliced(at, std::min(length, body.size() - at));
        at += length;
    }
    const QList<QByteArray> cut = linesOf(blocks);
    if (cut != linesOf({body}))
        __builtin_trap();  // the lines must not depend on the block boundaries

    for (const QByteArray& line : cut) {
        const tevu::StreamLine parsed = tevu::parseStreamLine(line);
        if (parsed.kind != tevu::StreamLine::Kind::ignored && !line.startsWith("data: "))
            __builtin_trap();  // only "data: " lines carry anything
    }
    tevu::parseWholeAnswer(body);
    return 0;
}
