// The preferences file is the user's to edit. Reading its value texts must never crash, and what it gives
// for a value is always a stretch of the file itself: the text a value is set aside with. Its line check
// must never crash either.
#include "core/IniValueText.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView file(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const auto& [key, value] : tevu::readIniValueTexts(file)) {
        if (!file.contains(value.text))
            __builtin_trap();
        if (value.cutByComment && !value.text.contains(';'))
            __builtin_trap();  // a line cut at a ";" holds it
    }
    tevu::hasOnlyIniLines(file);
    return 0;
}
