// The reminders' .ics files are read back at every start, and any calendar program may have rewritten them:
// reading ends in an item or in nothing, a written item reads back with its identity, and marking an alarm
// as gone off never loses the item.
#include "platform/linux/ICalendar.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tevu;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<icalendar::Item> item = icalendar::read(bytes);
    const std::optional<icalendar::Item> marked =
        icalendar::read(icalendar::acknowledge(bytes, QDateTime(QDate(2026, 3, 10), QTime(17, 0), Qt::UTC)));
    if (item.has_value() != marked.has_value() || (item && (marked->uid != item->uid || marked->summary != item->summary)))
        __builtin_trap();
    if (!item)
        return 0;
    const std::optional<icalendar::Item> again = icalendar::read(icalendar::write(*item));
    if (!again || again->uid != item->uid || again->kind != item->kind)
        __builtin_trap();
    return 0;
}
