#include "CalculatorService.h"

#include "SearchText.h"

#include "core/Shared.h"

#include <QHashFunctions>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <functional>

namespace tevu {

namespace {

QString textHash(const QString& text)
{
    return QString::number(qint64(qHash(text, QHashSeed::globalSeed())));
}

// A small recursive-descent evaluator over the characters "0123456789.+-*/() ":
//   sum     := product (("+" | "-") product)*
//   product := signed (("*" | "/") signed)*
//   signed  := "-" signed | power
//   power   := operand ("**" signed)?          (right-associative; -2**2 is -4, 2**-1 is 0.5)
//   operand := number | "(" sum ")"
// Division is floating; two numbers side by side, a dangling operator or an unbalanced parenthesis fail.
class Evaluator {
public:
    explicit Evaluator(QStringView text) : text(text) {}

    std::optional<double> run()
    {
        const std::optional<double> value = sum();
        skipSpaces();
        if (!value || position != text.size())
            return std::nullopt;
        return value;
    }

private:
    void skipSpaces()
    {
        while (position < text.size() && text[position] == u' ')
            ++position;
    }

    bool take(QStringView token)
    {
        skipSpaces();
        if (text.mid(position).startsWith(token)) {
            position += token.size();
            return true;
        }
        return false;
    }

    std::optional<double> sum()
    {
        std::optional<double> value = product();
        while (value) {
            if (take(u"+")) {
                const std::optional<double> right = product();
                value = right ? std::optional<double>(*value + *right) : std::nullopt;
            } else if (take(u"-")) {
                const std::optional<double> right = product();
                value = right ? std::optional<double>(*value - *right) : std::nullopt;
            } else {
                break;
            }
        }
        return value;
    }

    std::optional<double> product()
    {
        std::optional<double> value = signedValue();
        while (value) {
            if (take(u"*")) {
                const std::optional<double> right = signedValue();
                value = right ? std::optional<double>(*value * *right) : std::nullopt;
            } else if (take(u"/")) {
                const std::optional<double> right = signedValue();
                value = right ? std::optional<double>(*value / *right) : std::nullopt;
            } else {
                break;
            }
        }
        return value;
    }

    // Parentheses, signs and powers nest; each level counts towards the limit.
    std::optional<double> nested(const std::function<std::optional<double>()>& inner)
    {
        if (++depth > CalculatorService::maxNestingDepth)
            return std::nullopt;
        std::optional<double> value = inner();
        --depth;
        return value;
    }

    std::optional<double> signedValue()
    {
        if (!take(u"-"))
            return power();
        const std::optional<double> value = nested([this] { return signedValue(); });
        return value ? std::optional<double>(-*value) : std::nullopt;
    }

    std::optional<double> power()
    {
        const std::optional<double> base = operand();
        if (!base || !take(u"**"))
            return base;
        const std::optional<double> exponent = nested([this] { return signedValue(); });
        if (!exponent)
            return std::nullopt;
        return std::pow(*base, *exponent);
    }

    std::optional<double> operand()
    {
        if (take(u"(")) {
            const std::optional<double> value = nested([this] { return sum(); });
            if (!value || !take(u")"))
                return std::nullopt;
            return value;
        }
        return number();
    }

    std::optional<double> number()
    {
        skipSpaces();
        const qsizetype start = position;
        bool digits = false;
        const auto digitAt = [&](qsizetype i) { return text[i].unicode() >= u'0' && text[i].unicode() <= u'9'; };
        while (position < text.size() && digitAt(position)) {
            ++position;
            digits = true;
        }
        if (position < text.size() && text[position] == u'.') {
            ++position;
            while (position < text.size() && digitAt(position)) {
                ++position;
                digits = true;
            }
        }
        if (!digits)
            return std::nullopt;
        bool ok = false;
        const double value = text.mid(start, position - start).toDouble(&ok);
        return ok ? std::optional<double>(value) : std::nullopt;
    }

    QStringView text;
    qsizetype position = 0;
    int depth = 0;
};

// "x% of y" anywhere in the expression: the share of y, kept where it stands so that the rest still counts.
const QRegularExpression& percentOfPattern()
{
    static const QRegularExpression pattern(QStringLiteral("(\\d+\\.?\\d*)%\\s*of\\s*(\\d+\\.?\\d*)"));
    return pattern;
}

const QString allowedCharacters = QStringLiteral("0123456789.+-*/() ");

CalculatorResult unitAnswer(const QString& text, double value, const QString& from, double converted,
                            const QString& to)
{
    const QString shown = CalculatorService::formatNumber(converted);
    return {QStringLiteral("calc-unit-") + textHash(text),
            CalculatorResultType::of(CalculatorResultType::Kind::unitConversion),
            CalculatorService::formatNumber(value) + u' ' + from + QStringLiteral(" = ") + shown + u' ' + to,
            shown,
            QStringLiteral("arrow.left.arrow.right.circle.fill")};
}

const QRegularExpression& unitPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^([\\d.]+)\\s*(\\w+)\\s+to\\s+(\\w+)$"),
                                            QRegularExpression::CaseInsensitiveOption
                                                | QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

}  // namespace

CalculatorService& CalculatorService::shared()
{
    return sharedInstance<CalculatorService>();
}

CalculatorService::CalculatorService()
{
    // Exact definitions of the customary units (US customary for the volumes: 1 cup = 16 tbsp = 48 tsp).
    unitMap = {
        {QStringLiteral("kg"), {Dimension::mass, 1.0}},
        {QStringLiteral("lbs"), {Dimension::mass, 0.45359237}},
        {QStringLiteral("lb"), {Dimension::mass, 0.45359237}},
        {QStringLiteral("g"), {Dimension::mass, 0.001}},
        {QStringLiteral("oz"), {Dimension::mass, 0.028349523125}},
        {QStringLiteral("km"), {Dimension::length, 1000.0}},
        {QStringLiteral("mi"), {Dimension::length, 1609.344}},
        {QStringLiteral("m"), {Dimension::length, 1.0}},
        {QStringLiteral("ft"), {Dimension::length, 0.3048}},
        {QStringLiteral("cm"), {Dimension::length, 0.01}},
        {QStringLiteral("in"), {Dimension::length, 0.0254}},
        {QStringLiteral("mm"), {Dimension::length, 0.001}},
        {QStringLiteral("yd"), {Dimension::length, 0.9144}},
        {QStringLiteral("c"), {Dimension::temperature, 1.0, 273.15}},
        {QStringLiteral("f"), {Dimension::temperature, 5.0 / 9.0, 273.15 - 32.0 * 5.0 / 9.0}},
        {QStringLiteral("k"), {Dimension::temperature, 1.0}},
        {QStringLiteral("ml"), {Dimension::volume, 0.001}},
        {QStringLiteral("l"), {Dimension::volume, 1.0}},
        {QStringLiteral("gal"), {Dimension::volume, 3.785411784}},
        {QStringLiteral("cup"), {Dimension::volume, 0.2365882365}},
        {QStringLiteral("tbsp"), {Dimension::volume, 0.01478676478125}},
        {QStringLiteral("tsp"), {Dimension::volume, 0.00492892159375}},
        {QStringLiteral("mph"), {Dimension::speed, 0.44704}},
        {QStringLiteral("kph"), {Dimension::speed, 1.0 / 3.6}},
    };
}

std::optional<CalculatorResult> CalculatorService::evaluate(const QString& query) const
{
    const QString t = searchText::trimmedHorizontally(query);
    if (t.startsWith(u'=')) {
        const QString expression = searchText::trimmedHorizontally(t.mid(1));
        if (const std::optional<double> value = evaluateMath(expression)) {
            const QString shown = formatNumber(*value);
            return CalculatorResult{QStringLiteral("calc-math-") + expression,
                                    CalculatorResultType::of(CalculatorResultType::Kind::math),
                                    QStringLiteral("= ") + shown,
                                    shown,
                                    QStringLiteral("equal.circle.fill")};
        }
    }
    // A number between two unit keys is a unit question even where it also reads as a currency question
    // ("60 mph to kph"): it converts, or it gets no answer when the units do not go together.
    if (std::optional<CalculatorResult> units = convertUnits(t))
        return units;
    const QRegularExpressionMatch unitWords = unitPattern().match(t.toLower());
    const bool namesTwoUnits = unitWords.hasMatch() && unitMap.contains(unitWords.captured(2))
                               && unitMap.contains(unitWords.captured(3));
    if (!namesTwoUnits) {
        if (std::optional<CalculatorResult> currency = convertCurrency(t))
            return currency;
    }
    return previewColor(t);
}

std::optional<double> CalculatorService::evaluateMath(const QString& expression)
{
    QString e = expression;
    e.replace(u'×', u'*').replace(u'÷', u'/').replace(QStringLiteral("^"), QStringLiteral("**")).remove(u',');

    // Each "x% of y" becomes the share it stands for, in place.
    for (;;) {
        const QRegularExpressionMatch match = percentOfPattern().match(e);
        if (!match.hasMatch())
            break;
        e.replace(match.capturedStart(), match.capturedLength(),
                  u'(' + match.captured(1) + QStringLiteral("/100*") + match.captured(2) + u')');
    }
    e.replace(QStringLiteral("%"), QStringLiteral("/100.0"));
    if (e.trimmed().isEmpty())
        return std::nullopt;
    // A letter or any other character left over means this is not arithmetic: "=5 apples + 3" is no 8.
    for (const QChar c : e) {
        if (!allowedCharacters.contains(c))
            return std::nullopt;
    }
    const std::optional<double> value = Evaluator(e).run();
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

QString CalculatorService::formatNumber(double value)
{
    if (value == 0.0)
        value = 0.0;  // no "-0"
    if (value == std::trunc(value) && std::abs(value) < 1e15)
        return QString::asprintf("%.0f", value);
    if (std::abs(value) >= 0.01) {
        QString text = QString::asprintf("%.2f", value);
        if (text.contains(u'.')) {
            while (text.endsWith(u'0'))
                text.chop(1);
            if (text.endsWith(u'.'))
                text.chop(1);
        }
        return text;
    }
    return QString::asprintf("%.6f", value);
}

std::optional<CalculatorResult> CalculatorService::convertCurrency(const QString& text) const
{
    const QString t = text.toLower();
    struct Pattern {
        QRegularExpression expression;
        const char* from;  // fixed source currency, or null when group 2 names it
    };
    static const QRegularExpression::PatternOptions options =
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;
    static const Pattern patterns[] = {
        {QRegularExpression(QStringLiteral("^\\$([\\d.]+)\\s+to\\s+(\\w+)$"), options), "usd"},
        {QRegularExpression(QStringLiteral("^€([\\d.]+)\\s+to\\s+(\\w+)$"), options), "eur"},
        {QRegularExpression(QStringLiteral("^£([\\d.]+)\\s+to\\s+(\\w+)$"), options), "gbp"},
        {QRegularExpression(QStringLiteral("^([\\d.]+)\\s*(\\w{3})\\s+to\\s+(\\w{3})$"), options), nullptr},
    };
    for (const Pattern& pattern : patterns) {
        const QRegularExpressionMatch match = pattern.expression.match(t);
        if (!match.hasMatch())
            continue;
        bool ok = false;
        const double amount = match.captured(1).toDouble(&ok);
        const QString from = pattern.from ? QString::fromLatin1(pattern.from) : match.captured(2);
        const QString to = pattern.from ? match.captured(2) : match.captured(3);
        if (!ok || !(amount > 0) || !std::isfinite(amount) || from.isEmpty() || to.isEmpty())
            return std::nullopt;
        return CalculatorResult{QStringLiteral("calc-currency-") + textHash(t),
                                CalculatorResultType::of(CalculatorResultType::Kind::currency),
                                formatNumber(amount) + u' ' + from.toUpper() + QStringLiteral(" → ") + to.toUpper()
                                    + currencyNote,
                                QString(),
                                QStringLiteral("coloncurrencysign.circle.fill")};
    }
    return std::nullopt;
}

std::optional<CalculatorResult> CalculatorService::convertUnits(const QString& text) const
{
    const QString t = text.toLower();
    const QRegularExpressionMatch match = unitPattern().match(t);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = match.captured(1).toDouble(&ok);
    const QString from = match.captured(2);
    const QString to = match.captured(3);
    const auto fromUnit = unitMap.constFind(from);
    const auto toUnit = unitMap.constFind(to);
    if (!ok || !std::isfinite(value) || fromUnit == unitMap.constEnd() || toUnit == unitMap.constEnd()
        || fromUnit->dimension != toUnit->dimension)
        return std::nullopt;
    const double base = value * fromUnit->factor + fromUnit->offset;
    const double converted = (base - toUnit->offset) / toUnit->factor;
    if (!std::isfinite(converted))
        return std::nullopt;
    return unitAnswer(t, value, from, converted, to);
}

std::optional<CalculatorResult> CalculatorService::previewColor(const QString& text)
{
    QString rest = text.toLower();
    if (rest.startsWith(QStringLiteral("hex ")))
        rest.remove(0, 4);
    else if (rest.startsWith(QStringLiteral("color ")))
        rest.remove(0, 6);
    else
        return std::nullopt;
    const QString h = rest.trimmed().remove(u'#');
    // Six hex digits and nothing else (a sign is no digit of a colour).
    const auto hexDigit = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
    };
    if (h.size() != 6 || !std::all_of(h.begin(), h.end(), hexDigit))
        return std::nullopt;
    const uint value = h.toUInt(nullptr, 16);
    CalculatorResultType type{CalculatorResultType::Kind::colorPreview, h.toUpper(), int((value >> 16) & 0xFF),
                              int((value >> 8) & 0xFF), int(value & 0xFF)};
    return CalculatorResult{QStringLiteral("calc-color-") + h,
                            type,
                            u'#' + type.hex + QStringLiteral(" → RGB(%1, %2, %3)").arg(type.r).arg(type.g).arg(type.b),
                            u'#' + type.hex,
                            QStringLiteral("paintpalette.fill")};
}

}  // namespace tevu
