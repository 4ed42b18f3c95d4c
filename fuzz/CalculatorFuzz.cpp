// The calculator reads whatever the user types into the command bar: it answers or declines, never crashes
// or recurses without bound, and an answer is always a finite number it can show.
#include "commandbar/providers/CalculatorService.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    static const tevu::CalculatorService calculator;
    if (const std::optional<double> value = tevu::CalculatorService::evaluateMath(text); value && !std::isfinite(*value))
        __builtin_trap();
    const std::optional<tevu::CalculatorResult> result = calculator.evaluate(text);
    if (!result)
        return 0;
    if (result->displayValue.isEmpty() || result->id.isEmpty())
        __builtin_trap();
    if (result->type.kind == tevu::CalculatorResultType::Kind::math
        || result->type.kind == tevu::CalculatorResultType::Kind::unitConversion) {
        bool ok = false;
        const double shown = result->copyValue.toDouble(&ok);
        if (!ok || !std::isfinite(shown))
            __builtin_trap();
    }
    return 0;
}
