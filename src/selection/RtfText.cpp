#include "RtfText.h"

#include <QHash>

#include <algorithm>
#include <cctype>

#include <vector>

namespace tevu {

namespace {

// Groups whose content is no text of the document.
bool isHiddenDestination(const QByteArray& word)
{
    // Finding one of these words hides the rest of its group; text already put earlier in that
    // group stays.
    static const QByteArrayList hidden = {
        "fonttbl", "colortbl", "stylesheet", "info", "pict", "object", "themedata", "colorschememapping",
        "latentstyles", "datastore", "xmlnstbl", "listtable", "listoverridetable", "rsidtbl", "generator",
        "fldinst", "header", "footer", "headerl", "headerr", "footerl", "footerr", "filetbl", "revtbl",
    };
    return hidden.contains(word);
}

QString symbolFor(const QByteArray& word)
{
    static const QHash<QByteArray, QString> symbols = {
        {"par", QStringLiteral("\n")},       {"line", QStringLiteral("\n")},     {"sect", QStringLiteral("\n")},
        {"page", QStringLiteral("\n")},      {"row", QStringLiteral("\n")},      {"tab", QStringLiteral("\t")},
        {"cell", QStringLiteral("\t")},      {"emdash", QStringLiteral("—")},    {"endash", QStringLiteral("–")},
        {"bullet", QStringLiteral("•")},     {"lquote", QStringLiteral("‘")},    {"rquote", QStringLiteral("’")},
        {"ldblquote", QStringLiteral("“")},  {"rdblquote", QStringLiteral("”")}, {"emspace", QStringLiteral(" ")},
        {"enspace", QStringLiteral(" ")},    {"qmspace", QStringLiteral(" ")},
    };
    // An unknown word gives an empty string, which the caller treats as no symbol.
    return symbols.value(word);
}

struct Group {
    bool hidden = false;
    int unicodeSkip = 1;  // characters that stand in for each \u character
};

}  // namespace

QString plainTextFromRtf(const QByteArray& rtf)
{
    QString text;
    // The base group is never popped, so stray closing braces leave it in place.
    std::vector<Group> groups{Group{}};
    int pendingSkip = 0;  // fallback characters still to drop after a \u character
    const qsizetype size = rtf.size();
    const auto put = [&](const QString& piece) {
        // A skipped fallback takes one piece of any kind: a plain character, an escape or a symbol
        // such as a tab.
        if (pendingSkip > 0) {
            --pendingSkip;
            return;
        }
        if (!groups.back().hidden)
            text += piece;
    };
    for (qsizetype i = 0; i < size; ++i) {
        const char c = rtf.at(i);
        if (c == '{') {
            groups.push_back(groups.back());
            // A brace ends any fallback still pending.
            pendingSkip = 0;
        } else if (c == '}') {
            if (groups.size() > 1)
                groups.pop_back();
            pendingSkip = 0;
        } else if (c == '\r' || c == '\n') {
            // Line breaks of the file itself mean nothing.
        } else if (c != '\\') {
            // Bytes are read as Latin-1, so each non-ASCII byte maps to the code point of the same
            // value.
            put(QString(QChar::fromLatin1(c)));
        } else if (i + 1 >= size) {
            // A backslash as the last byte is dropped.
            break;
        } else if (const char next = rtf.at(i + 1); !std::isalpha(static_cast<unsigned char>(next))) {
            ++i;
            switch (next) {
            case '\\':
            case '{':
            case '}':
                put(QString(QChar::fromLatin1(next)));
                break;
            case '~':
                put(QString(QChar(0xA0)));
                break;
            case '_':
                put(QStringLiteral("-"));
                break;
            case '*':
                // \* marks the current group hidden, hiding the rest of it.
                groups.back().hidden = true;
                break;
            case '\r':
            case '\n':
                put(QStringLiteral("\n"));
                break;
            case '\'': {
                bool ok = false;
                // i is on the quote, so i + 2 < size means both hex digits exist: \'e9 puts
                // U+00E9. With a missing or non-hex digit nothing is put, i is not advanced, and
                // the following bytes are read as text.
                const int byte = i + 2 < size ? rtf.mid(i + 1, 2).toInt(&ok, 16) : 0;
                if (ok) {
                    put(QString(QChar::fromLatin1(char(byte))));
                    i += 2;
                }
                break;
            }
            default:
                break;  // \- (optional hyphen) and other symbols show nothing
            }
        } else {
            // A control word: letters, an optional signed number, an optional space that belongs to it.
            qsizetype end = i + 1;
            while (end < size && std::isalpha(static_cast<unsigned char>(rtf.at(end))))
                ++end;
            const QByteArray word = rtf.mid(i + 1, end - i - 1);
            qsizetype numberEnd = end;
            if (numberEnd < size && rtf.at(numberEnd) == '-')
                ++numberEnd;
            // At most 10 digits after an optional minus; a value too big for int, or a lone minus,
            // fails toInt and leaves hasNumber false.
            while (numberEnd < size && std::isdigit(static_cast<unsigned char>(rtf.at(numberEnd))) && numberEnd - end < 10)
                ++numberEnd;
            bool hasNumber = false;
            const int number = rtf.mid(end, numberEnd - end).toInt(&hasNumber);
            i = numberEnd < size && rtf.at(numberEnd) == ' ' ? numberEnd : numberEnd - 1;

            if (word == "u" && hasNumber) {
                // UTF-16 units; a character beyond them comes as two (a surrogate pair).
                if (!groups.back().hidden)
                    text += QChar(char16_t(number < 0 ? number + 65536 : number));
                pendingSkip = groups.back().unicodeSkip;
            } else if (word == "uc" && hasNumber) {
                // Negative counts are clamped to 0.
                groups.back().unicodeSkip = std::max(0, number);
            } else if (isHiddenDestination(word)) {
                groups.back().hidden = true;
            } else if (const QString symbol = symbolFor(word); !symbol.isEmpty()) {
                // Words not in either list, such as formatting words like b or fs24, produce
                // nothing.
                put(symbol);
            }
        }
    }
    return text;
}

}  // namespace tevu
