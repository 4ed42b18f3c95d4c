// The stored shortcut table comes from the preferences file, which anything may have written: decoding
// must end in a table or in nothing, and a table must survive being stored and read again unchanged.
#include "app/ShortcutManager.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto table = tevu::ShortcutManager::decodeShortcuts(
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!table)
        return 0;
    const auto again = tevu::ShortcutManager::decodeShortcuts(tevu::ShortcutManager::encodeShortcuts(*table));
    if (again && *again == *table)
        return 0;
    __builtin_trap();
}
