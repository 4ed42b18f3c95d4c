#include "BoundedFile.h"

#include <QFile>
#include <QLocale>

namespace tevu {

namespace {
QString size(qint64 bytes)
{
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}
}  // namespace

BoundedFile BoundedFile::read(const QString& path, qint64 maxBytes)
{
    BoundedFile result;
    QFile file(path);
    if (!file.exists())
        return result;
    const auto tooLarge = [&](const QString& found) {
        result.status = Status::tooLarge;
        result.problem = QStringLiteral("it is too large: %1, tevu reads at most %2").arg(found, size(maxBytes));
        return result;
    };
    // A regular file says its size; a device or a pipe does not, and is read up to the bound only.
    if (file.size() > maxBytes)
        return tooLarge(size(file.size()));
    if (!file.open(QIODevice::ReadOnly)) {
        result.status = Status::unreadable;
        result.problem = file.errorString();
        return result;
    }
    // In pieces: a device that never ends stops at the bound, and a small file takes a small buffer.
    constexpr qint64 piece = 1 << 16;
    while (result.bytes.size() <= maxBytes) {
        const QByteArray more = file.read(qMin(piece, maxBytes + 1 - result.bytes.size()));
        if (more.isEmpty())
            break;
        result.bytes += more;
    }
    if (result.bytes.size() > maxBytes) {
        result.bytes.clear();
        return tooLarge(QStringLiteral("more than ") + size(maxBytes));
    }
    if (file.error() != QFileDevice::NoError) {
        result.bytes.clear();
        result.status = Status::unreadable;
        result.problem = file.errorString();
        return result;
    }
    result.status = Status::read;
    return result;
}

}  // namespace tevu
