// Every application's desktop entry is read to name running applications and to restart the file manager:
// a malformed entry or Exec line ends in nothing or in arguments, never in a crash; only quotes put a space
// into an argument or make an empty one.
#include "platform/linux/DesktopEntries.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tevu;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<DesktopEntry> entry = desktopEntries::parse(text, QStringLiteral("de_CH"));
    const QString exec = entry ? entry->exec : text;
    if (exec.contains(u'"'))
        return 0;
    for (const QString& argument : desktopEntries::execArguments(exec)) {
        if (argument.isEmpty() || argument.contains(u' ') || argument.contains(u'\t'))
            __builtin_trap();
    }
    return 0;
}
