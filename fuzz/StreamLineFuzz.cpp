// Model answers come from the network: whatever bytes arrive, in whatever blocks, the line splitter and the
// line parser must neither crash nor depend on where the blocks were cut.
#include "ReadBlocks.h"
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<tevu::fuzz::ReadBlocks> input = tevu::fuzz::readBlocks(data, size);
    if (!input)
        return 0;
    const QByteArrayView body = input->body;
    const QList<QByteArrayView>& blocks = input->blocks;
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
