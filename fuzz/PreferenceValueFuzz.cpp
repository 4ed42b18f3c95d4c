// Stored preference text comes from a file the user (or another program) may have edited. Decoding must
// never crash, and whatever decodes must encode back to text that decodes to the same value.
#include "core/Preferences.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const tevu::PreferenceValue value = tevu::decodePreference(text);
    if (std::holds_alternative<std::monostate>(value))
        return 0;
    const tevu::PreferenceValue again = tevu::decodePreference(tevu::encodePreference(value));
    const bool bothNaN = std::holds_alternative<double>(value) && std::holds_alternative<double>(again)
        && std::get<double>(value) != std::get<double>(value) && std::get<double>(again) != std::get<double>(again);
    if (!bothNaN && !(again == value))
        __builtin_trap();
    return 0;
}
