// Answers come from the network: whatever bytes a server sends, in whatever reads, the answer reader must
// neither crash nor read more than its bound, and what it reads must not depend on where the reads were cut.
#include "ReadBlocks.h"
#include "cloud/HttpWire.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr qint64 maxBody = 4096;

tevu::httpWire::ResponseReader readerOf(const QList<QByteArrayView>& blocks)
{
    tevu::httpWire::ResponseReader reader(false, maxBody);
    for (QByteArrayView block : blocks)
        reader.feed(block.toByteArray());
    reader.closed();
    return reader;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<tevu::fuzz::ReadBlocks> input = tevu::fuzz::readBlocks(data, size);
    if (!input)
        return 0;
    const auto cut = readerOf(input->blocks);
    const auto whole = readerOf({input->body});
    if (cut.state() != whole.state() || cut.status() != whole.status()
        || (cut.state() == tevu::httpWire::ResponseReader::State::complete && cut.body() != whole.body()))
        __builtin_trap();  // the answer must not depend on the read boundaries
    if (cut.body().size() > maxBody)
        __builtin_trap();  // never more than the bound
    return 0;
}
