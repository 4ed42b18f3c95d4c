/*
 * Holds the pasteboard's items in memory; only the first item answers types, data and string.
 * Every write or takeOver replaces the items, sets the owner, clears the read count and raises the
 * change count by one.
 */
#include "FakePasteboard.h"

#include <QCoreApplication>

namespace tevu {

QList<PasteboardItem> FakePasteboard::snapshot()
{
    return items;
}

QStringList FakePasteboard::types()
{
    QStringList result;
    if (!items.isEmpty()) {
        for (const PasteboardFormat& format : items.first())
            result << format.type;
    }
    return result;
}

std::optional<QByteArray> FakePasteboard::data(const QString& type)
{
    if (!items.isEmpty()) {
        for (const PasteboardFormat& format : items.first()) {
            if (format.type == type)
                return format.data;
        }
    }
    return std::nullopt;
}

std::optional<QString> FakePasteboard::string()
{
    if (const auto bytes = data(PasteboardType::string))
        return QString::fromUtf8(*bytes);
    return std::nullopt;
}

qint64 FakePasteboard::write(const QList<PasteboardItem>& newItems)
{
    ++writes;
    // An empty write leaves no owner; otherwise our own process owns it. The count returned is the
    // new one, e.g. 4 after a count of 3.
    takeOver(newItems, newItems.isEmpty() ? std::nullopt : std::optional<qint64>(ownProcess()));
    return count;
}

void FakePasteboard::takeOver(const QList<PasteboardItem>& newItems, std::optional<qint64> ownerPid)
{
    items = newItems;
    owner = ownerPid;
    reads = 0;
    ++count;
    Q_EMIT changed(count);
}

void FakePasteboard::simulateRead()
{
    ++reads;
}

qint64 FakePasteboard::ownProcess()
{
    return QCoreApplication::applicationPid();
}

}  // namespace tevu
