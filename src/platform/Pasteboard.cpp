#include "Pasteboard.h"

namespace tevu {

qint64 Pasteboard::setString(const QString& text)
{
    return write({PasteboardItem{{PasteboardType::string, text.toUtf8()}}});
}

}  // namespace tevu
