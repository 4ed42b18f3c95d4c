// Rich text on the pasteboard comes from any application: reading its plain text must end, without a
// crash or unbounded growth, whatever the bytes are.
#include "selection/RtfText.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray rtf = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = tevu::plainTextFromRtf(rtf);
    // Every input byte yields at most one character (a \u word is longer than the unit it stands for).
    if (text.size() > rtf.size())
        __builtin_trap();
    return 0;
}
