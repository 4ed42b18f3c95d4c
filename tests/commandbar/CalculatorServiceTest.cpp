/*
 * Checks CalculatorService::evaluate on what a user types into the command bar: arithmetic after a
 * leading equals sign, currency and unit conversions, and hex colours. Each answer carries display
 * text, text to copy and a kind, and input it must refuse comes back as std::nullopt. The static
 * formatNumber and evaluateMath are tested directly, the first for its rounding rules and the
 * second for refusing deep nesting without exhausting the stack. Each evaluate case runs inside
 * its own FakeEnvironment.
 */
#include "commandbar/providers/CalculatorService.h"
#include "support/FakeEnvironment.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace tevu;

// The calculator's answers to what a user types into the command bar.
class CalculatorServiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void answers_data();
    void answers();
    void noAnswer_data();
    void noAnswer();
    void idsOfTheSameTextAreEqual();
    void numberFormatting_data();
    void numberFormatting();
    void deepNestingIsRefusedWithoutCrashing();
};

void CalculatorServiceTest::answers_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("copy");
    QTest::addColumn<int>("kind");

    // Kinds are stored as int so the data column needs only a built-in type.
    const int math = int(CalculatorResultType::Kind::math);
    const int currency = int(CalculatorResultType::Kind::currency);
    const int unit = int(CalculatorResultType::Kind::unitConversion);
    const int color = int(CalculatorResultType::Kind::colorPreview);
    // Currency answers end with this note, show no converted amount and copy nothing.
    const QString note = CalculatorService::currencyNote;

    QTest::newRow("times sign") << "=6×7" << "= 42" << "42" << math;
    QTest::newRow("caret is a power") << "=2^10" << "= 1024" << "1024" << math;
    // Commas are dropped, so 1,234+1 gives 1235.
    QTest::newRow("grouping commas are dropped") << "=1,234+1" << "= 1235" << "1235" << math;
    QTest::newRow("division sign") << "=9÷4" << "= 2.25" << "2.25" << math;
    QTest::newRow("percent of") << "=15% of 200" << "= 30" << "30" << math;
    QTest::newRow("percent of without spaces") << "=15%of200" << "= 30" << "30" << math;
    QTest::newRow("percent of with one space") << "=15% of200" << "= 30" << "30" << math;
    // The percentage applies to 200 alone: 2 + 30 = 32.
    QTest::newRow("percent of inside a sum counts the rest") << "=2 + 15% of 200" << "= 32" << "32" << math;
    QTest::newRow("a lone percentage") << "=50%" << "= 0.5" << "0.5" << math;
    QTest::newRow("two decimals, trailing zero removed") << "=1.5*3" << "= 4.5" << "4.5" << math;
    // 0.002 is below 0.01, so it keeps six decimals with their trailing zeros, unlike 4.5 above.
    QTest::newRow("below 0.01 keeps six decimals") << "=0.001*2" << "= 0.002000" << "0.002000" << math;
    QTest::newRow("a whole result") << "=2.5*2" << "= 5" << "5" << math;
    QTest::newRow("division is floating") << "=7/2" << "= 3.5" << "3.5" << math;
    QTest::newRow("precedence") << "=2+3*4" << "= 14" << "14" << math;
    QTest::newRow("parentheses") << "=(2+3)*4" << "= 20" << "20" << math;
    QTest::newRow("unary minus") << "=-3+5" << "= 2" << "2" << math;
    // Read as -(2²) = -4, not as (-2)² = 4.
    QTest::newRow("power binds tighter than the sign") << "=-2**2" << "= -4" << "-4" << math;
    QTest::newRow("a negative exponent") << "=2**-1" << "= 0.5" << "0.5" << math;
    // 2**(3**2) = 2**9 = 512; reading left to right would give 64.
    QTest::newRow("power is right-associative") << "=2**3**2" << "= 512" << "512" << math;
    // Blanks around the whole input and around the operators are ignored.
    QTest::newRow("spaces and tabs around") << " \t= 1 + 1 \t" << "= 2" << "2" << math;
    QTest::newRow("a leading point") << "=.5+.25" << "= 0.75" << "0.75" << math;

    // The dollar sign becomes USD, and the target code is upper-cased.
    QTest::newRow("dollars") << "$100 to eur" << "100 USD → EUR" + note << "" << currency;
    QTest::newRow("three-letter codes") << "100 usd to eur" << "100 USD → EUR" + note << "" << currency;
    QTest::newRow("pounds in capitals") << "£2.5 TO USD" << "2.5 GBP → USD" + note << "" << currency;

    // 5 km is about 3.107 mi, shown with two decimals as 3.11.
    QTest::newRow("kilometres to miles") << "5 km to mi" << "5 km = 3.11 mi" << "3.11" << unit;
    QTest::newRow("no space before the unit") << "5km to mi" << "5 km = 3.11 mi" << "3.11" << unit;
    QTest::newRow("celsius to fahrenheit") << "100 c to f" << "100 c = 212 f" << "212" << unit;
    // (32 − 32) × 5/9 + 273.15 = 273.15.
    QTest::newRow("fahrenheit to kelvin") << "32 f to k" << "32 f = 273.15 k" << "273.15" << unit;
    // mph and kph are three letters, like currency codes, yet they resolve as units: 60 mph is
    // about 96.56 kph.
    QTest::newRow("units before the currency placeholder") << "60 mph to kph" << "60 mph = 96.56 kph" << "96.56" << unit;
    // A gallon is sixteen cups, so 2 gal gives 32.
    QTest::newRow("three-letter units") << "2 gal to cup" << "2 gal = 32 cup" << "32" << unit;
    QTest::newRow("cups to teaspoons") << "1 cup to tsp" << "1 cup = 48 tsp" << "48" << unit;
    // Units are shown in lower case whatever the input; 10 lbs is about 4.536 kg.
    QTest::newRow("pounds to kilograms in capitals") << "10 LBS to KG" << "10 lbs = 4.54 kg" << "4.54" << unit;

    // Each pair of hex digits is one channel: FF = 255, 57 = 87, 33 = 51; the copy text is the
    // upper-case #RRGGBB.
    QTest::newRow("hex colour") << "hex #FF5733" << "#FF5733 → RGB(255, 87, 51)" << "#FF5733" << color;
    // Without # and in lower case, the colour still comes back upper-cased with # added.
    QTest::newRow("colour word, small letters") << "color 00ff00" << "#00FF00 → RGB(0, 255, 0)" << "#00FF00" << color;
}

void CalculatorServiceTest::answers()
{
    QFETCH(QString, query);
    QFETCH(QString, display);
    QFETCH(QString, copy);
    QFETCH(int, kind);
    test::FakeEnvironment env;
    const std::optional<CalculatorResult> result = CalculatorService::shared().evaluate(query);
    QVERIFY(result);
    QCOMPARE(result->displayValue, display);
    QCOMPARE(result->copyValue, copy);
    QCOMPARE(int(result->type.kind), kind);
}

void CalculatorServiceTest::noAnswer_data()
{
    QTest::addColumn<QString>("query");
    QTest::newRow("arithmetic needs the equals sign") << "2+2";
    QTest::newRow("only letters") << "=abc";
    QTest::newRow("a lone equals sign") << "=";
    // 1e3 is refused rather than read as 1000.
    QTest::newRow("an exponent letter is no number") << "=1e3";
    QTest::newRow("words among the numbers") << "=5 apples + 3";
    QTest::newRow("a percentage of words") << "=15% of 200 apples";
    QTest::newRow("a trailing operator") << "=2+";
    QTest::newRow("an open parenthesis") << "=(2+3";
    QTest::newRow("two numbers side by side") << "=2 3";
    // A result that is not finite gives no answer, whether it comes from division by zero or from
    // 10**400 exceeding the range of a double.
    QTest::newRow("division by zero") << "=1/0";
    QTest::newRow("overflow") << "=10**400";
    // A zero amount gives no currency answer.
    QTest::newRow("zero dollars") << "€0 to usd";
    QTest::newRow("units of different kinds") << "5 kg to m";
    // gal and kph are both units but of different kinds, and their three letters are not taken as
    // currency codes either.
    QTest::newRow("two unit keys of different kinds are no currency") << "5 gal to kph";
    QTest::newRow("an unknown unit") << "5 stone to kg";
    QTest::newRow("a short hex colour") << "hex fff";
    QTest::newRow("not hex digits") << "hex gggggg";
    // The sign is rejected even though, together with fffff, it makes six characters.
    QTest::newRow("a sign is no hex digit") << "hex +fffff";
    QTest::newRow("plain text") << "hello world";
}

void CalculatorServiceTest::noAnswer()
{
    QFETCH(QString, query);
    test::FakeEnvironment env;
    QCOMPARE(CalculatorService::shared().evaluate(query), std::nullopt);
}

void CalculatorServiceTest::idsOfTheSameTextAreEqual()
{
    test::FakeEnvironment env;
    const CalculatorService& calculator = CalculatorService::shared();
    // Ids depend only on the text, so two evaluations of the same text give equal ids.
    QCOMPARE(calculator.evaluate(QStringLiteral("$100 to eur"))->id, calculator.evaluate(QStringLiteral("$100 to eur"))->id);
    QVERIFY(calculator.evaluate(QStringLiteral("$100 to eur"))->id.startsWith(QStringLiteral("calc-currency-")));
    QVERIFY(calculator.evaluate(QStringLiteral("5 km to mi"))->id.startsWith(QStringLiteral("calc-unit-")));
    // The math id keeps the expression after = as typed, × included. The colour id uses lower-case
    // hex, while the type keeps upper case and the three channels.
    QCOMPARE(calculator.evaluate(QStringLiteral("=6×7"))->id, QStringLiteral("calc-math-6×7"));
    QCOMPARE(calculator.evaluate(QStringLiteral("hex #FF5733"))->id, QStringLiteral("calc-color-ff5733"));
    const CalculatorResultType colour = calculator.evaluate(QStringLiteral("hex #FF5733"))->type;
    QCOMPARE(colour, (CalculatorResultType{CalculatorResultType::Kind::colorPreview, QStringLiteral("FF5733"), 255, 87, 51}));
}

void CalculatorServiceTest::numberFormatting_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << 42.0 << "42";
    // Negative zero prints without its sign.
    QTest::newRow("negative zero") << -0.0 << "0";
    QTest::newRow("two decimals") << 3.14159 << "3.14";
    QTest::newRow("trailing zeros go") << 2.50 << "2.5";
    // 0.0001234 is below 0.01, so it rounds to six decimals: 0.000123.
    QTest::newRow("small keeps six decimals") << 0.0001234 << "0.000123";
    // Whole numbers print all their digits rather than an exponent, even at 1e15 and beyond.
    QTest::newRow("a whole number of 1e15 or more shows no decimals") << 1e15 << "1000000000000000";
    QTest::newRow("a large whole number") << 1.5e20 << "150000000000000000000";
}

void CalculatorServiceTest::numberFormatting()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(CalculatorService::formatNumber(value), text);
}

void CalculatorServiceTest::deepNestingIsRefusedWithoutCrashing()
{
    // A hundred thousand parentheses, and separately as many minus signs, must give no answer
    // instead of overflowing the stack.
    QCOMPARE(CalculatorService::evaluateMath(QString(100000, u'(') + u'1' + QString(100000, u')')), std::nullopt);
    QCOMPARE(CalculatorService::evaluateMath(QString(100000, u'-') + u'1'), std::nullopt);
    // One level under maxNestingDepth still evaluates, so the limit refuses only deeper input.
    const QString nested = QString(CalculatorService::maxNestingDepth - 1, u'(') + u'1'
                           + QString(CalculatorService::maxNestingDepth - 1, u')');
    QCOMPARE(CalculatorService::evaluateMath(nested), 1.0);
}

TEVU_TEST(CalculatorServiceTest)
#include "CalculatorServiceTest.moc"
