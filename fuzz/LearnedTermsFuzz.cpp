// learned-terms.json is read back at every start, and anything may have written it: decoding must end in
// a list or in nothing, and a list must survive being written and read again unchanged.
#include "voice/LearnedTerms.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto terms = tevu::learnedterms::decode(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!terms)
        return 0;
    const auto again = tevu::learnedterms::decode(tevu::learnedterms::encode(*terms));
    if (again && *again == *terms)
        return 0;
    __builtin_trap();
}
