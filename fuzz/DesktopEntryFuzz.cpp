// Every application's desktop entry is read to index applications, to name running ones and to restart the
// file manager: a malformed entry or Exec line ends in nothing or in arguments, never in a crash; only quotes
// put a space into an argument or make an empty one.
#include "platform/DesktopEntry.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tevu;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<DesktopEntry> entry =
        DesktopEntry::parse(bytes, DesktopEntry::localeSuffixes(QStringLiteral("de_CH.UTF-8@euro")));
    DesktopEntry command = entry.value_or(DesktopEntry{});
    if (!entry)
        command.exec = QString::fromUtf8(bytes);
    (void)command.isApplication();
    (void)command.isShownIn({QStringLiteral("GNOME"), QStringLiteral("XFCE")});
    if (command.exec.contains(u'"'))
        return 0;
    if (const std::optional<QStringList> split = DesktopEntry::splitExec(command.exec)) {
        for (const QString& argument : *split) {
            if (argument.isEmpty() || argument.contains(u' ') || argument.contains(u'\t') || argument.contains(u'\n'))
                __builtin_trap();
        }
    }
    // Expanded codes may bring spaces (the name, the icon) but never an empty argument.
    if (const std::optional<QStringList> arguments = command.commandLine()) {
        for (const QString& argument : *arguments) {
            if (argument.isEmpty())
                __builtin_trap();
        }
    }
    return 0;
}
