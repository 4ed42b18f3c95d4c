#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace tevu {

// What kind of answer the calculator gave; a colour preview carries its colour.
struct CalculatorResultType {
    enum class Kind { math, currency, unitConversion, colorPreview };

    Kind kind = Kind::math;
    QString hex;  // colour preview: the six hex digits in capitals, without "#"
    int r = 0;
    int g = 0;
    int b = 0;

    static CalculatorResultType of(Kind kind)
    {
        CalculatorResultType type;
        type.kind = kind;
        return type;
    }

    bool operator==(const CalculatorResultType& other) const = default;
};

// One answer of the calculator, shown as one suggestion row.
struct CalculatorResult {
    QString id;  // "calc-math-", "calc-currency-", "calc-unit-" or "calc-color-" and a tail of its kind
    CalculatorResultType type;
    QString displayValue;
    QString copyValue;  // what a pick puts on the clipboard; empty for a currency answer
    QString icon;       // a symbol name

    bool operator==(const CalculatorResult& other) const = default;
};

// Turns one line of command-bar text into at most one answer: arithmetic after a leading "=", a recognised
// currency question, a unit conversion or the preview of a six-digit hex colour. Only local string work:
// it runs on every keystroke. Main thread.
class CalculatorService {
public:
    static CalculatorService& shared();
    CalculatorService();

    std::optional<CalculatorResult> evaluate(const QString& query) const;

    // Each takes the trimmed text.
    std::optional<CalculatorResult> convertCurrency(const QString& text) const;
    std::optional<CalculatorResult> convertUnits(const QString& text) const;
    static std::optional<CalculatorResult> previewColor(const QString& text);

    // Numbers, + - * / ** (power), unary minus and parentheses, after the rewrites of ×, ÷, ^, "," and
    // percentages. Nothing for anything else, an expression it cannot parse, or a result that is not finite.
    static std::optional<double> evaluateMath(const QString& expression);
    static QString formatNumber(double value);

    enum class Dimension { mass, length, temperature, volume, speed };
    // value in the unit × factor + offset = value in the dimension's base unit.
    struct Unit {
        Dimension dimension;
        double factor;
        double offset = 0.0;
    };
    // The 24 unit keys: k is kelvin (not kilo), c and f are degrees Celsius and Fahrenheit.
    QHash<QString, Unit> unitMap;

    // The nesting of parentheses and signs the evaluator follows before it gives up.
    static constexpr int maxNestingDepth = 64;
    // What a currency answer says in place of a converted amount: no exchange rates are fetched.
    static inline const QString currencyNote = QStringLiteral(" (exchange rate not available)");
};

}  // namespace tevu
