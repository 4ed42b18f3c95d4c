/*
 * Holds the helpers shared by every pasteboard: cutting text without splitting a surrogate pair,
 * and writing plain text as one UTF-8 item.
 */
#include "Pasteboard.h"

namespace tevu {

QString leadingText(const QString& text, qsizetype maxLength)
{
    if (text.size() <= maxLength)
        return text;
    qsizetype length = maxLength;
    // With maxLength 5 and a high surrogate at index 4, 4 characters are kept.
    if (length > 0 && text[length - 1].isHighSurrogate())
        --length;
    return text.left(length);
}

std::optional<QString> Pasteboard::boundedString(qsizetype maxLength)
{
    const std::optional<QString> text = string();
    return text ? std::optional<QString>(leadingText(*text, maxLength)) : std::nullopt;
}

qint64 Pasteboard::setString(const QString& text)
{
    return write({PasteboardItem{{PasteboardType::string, text.toUtf8()}}});
}

}  // namespace tevu
