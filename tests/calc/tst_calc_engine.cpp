/*
 * Checks the calc engine with Qt Test: number-to-text formatting and reading, decimal storage and
 * the rounding rules, the eight statistic rows, the per-result scores, and the Worksheet's
 * stepwise winsorising of lab result rows. Each data-driven slot has a _data companion that fills
 * a table with QTest::newRow, and the slot QFETCHes each column and compares. Helpers in the
 * anonymous namespace build SourceRow lists from result texts and map NaN to an empty optional and
 * back, so a double column can carry an empty value. Most Worksheet tests call reset first and
 * then drive single stages, while the randomised tests run two routes through runCalculation or
 * Worksheet::calculate and compare them field by field.
 */
#include "calc/engine/number_text.h"
#include "calc/engine/statistics.h"
#include "calc/engine/worksheet.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <cstdio>
#include <random>

using namespace calc;

namespace {

// NaN in a table stands for an empty (NULL) value.
const double kNull = std::nan("");

// Turns a NaN table cell into an empty optional, so a kNull column reaches the engine as "no
// value". Any other double, infinities included, passes through unchanged.
std::optional<double> opt(double v)
{
    return std::isnan(v) ? std::nullopt : std::optional<double>(v);
}

// Inverse of opt: an empty result comes back as kNull, so sameValue can match it against a kNull
// expectation in the same table.
double orNull(const std::optional<double>& v)
{
    return v ? *v : kNull;
}

// NaN never equals itself, so two NaNs are matched explicitly here. -0.0 == 0.0 still holds, so
// callers that care about the sign of zero also compare std::signbit.
bool sameValue(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

// Builds one SourceRow per text in input order. Each row gets a lab code, the text as Dane, and
// the reported result read from that text at five decimal places.
std::vector<SourceRow> resultRows(const QStringList& texts)
{
    std::vector<SourceRow> rows;
    int n = 0;
    for (const QString& t : texts) {
        SourceRow r;
        // The field width of 2 is a minimum with zero padding: the 9th row is L09 and the 12th
        // L12, and a 100th row would simply be L100.
        r.kodLab = QStringLiteral("L%1").arg(++n, 2, 10, QLatin1Char('0')).toStdString();
        r.dane = t.toStdString();
        // Stored at five places from the text, so "0.30000000000000004" becomes 0.3 and "2.675"
        // stays 2.675, as the storage table shows.
        r.wynikWej = storeDecimalText(r.dane, 5);
        rows.push_back(r);
    }
    return rows;
}

// Finds the worked row that came from a given source index. rows() drops reserved rows, so a
// position in rows() need not equal the source index. A missing index stops the whole run through
// qFatal, which does not return, so the function needs no return after it.
const WorkRow& rowOf(const Worksheet& w, std::size_t source)
{
    for (const WorkRow& r : w.rows())
        if (r.source == source)
            return r;
    qFatal("no row %zu", source);
}

} // namespace

// Each private slot is one test. Qt Test runs a slot once per row added by its _data companion,
// and runs the other slots once.
class TestCalcEngine : public QObject {
    Q_OBJECT

private slots:
    void formatGeneral_data();
    void formatGeneral();
    void numbersWithoutTextAgreeWithTheirTexts();
    void parseNumber_data();
    void parseNumber();
    void storage_data();
    void storage();
    void nearestIntegerMatchesTheLibrary();
    void roundingRules_data();
    void roundingRules();
    void statistics_data();
    void statistics();
    void scores_data();
    void scores();

    // The slots from here drive a Worksheet stage by stage and check its fields and rows after
    // each stage.
    void startValuesOfWorkedCases_data();
    void startValuesOfWorkedCases();
    void firstPassReplacesOnlyBeyondTheLimits_data();
    void firstPassReplacesOnlyBeyondTheLimits();
    void laterStepWinsorisesReportedValuesAfresh();
    void markerLeftAtVSkipsTheStagesAfterReset();
    void resetRemovesReservedRowsAndRestoresResults();
    void listFilterLeavesOutSignedAndBlockedRows();
    void uncertaintyWithTooFewRowsShowsX_data();
    void uncertaintyWithTooFewRowsShowsX();

    // The slots from here run whole calculations, several of them twice by different routes, and
    // compare the two results.
    void displayTextNeverMeetsTheLimits_data();
    void displayTextNeverMeetsTheLimits();
    void passWithoutReplacementStillRewritesWynik();
    void sortOnceAgreesWithSortingEveryRebuild();
    void directIterationAgreesWithTheStepOperations();
    void minimumNumberOfResults_data();
    void minimumNumberOfResults();
    void allEqualResults();
    void stepLimitIsReported();
    void separatorChangesTextsOnly();
};

// Cases for the general format. It uses at most fifteen significant digits, fixed notation from
// 1E-5 up to below 1E+15, and exponent notation outside that range. For example, 1234567890123456
// has sixteen integer digits and prints as 1.23456789012346E+15.
void TestCalcEngine::formatGeneral_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << "," << "0";
    QTest::newRow("comma") << 1.5 << "," << "1,5";
    QTest::newRow("point") << 1.5 << "." << "1.5";
    // 0.1 + 0.2 is 0.30000000000000004 in binary, and at fifteen significant digits it shows as
    // 0.3.
    QTest::newRow("binary noise hidden") << 0.1 + 0.2 << "." << "0.3";
    // Rounded at the fifteenth significant digit: 1.23456789012345|678 carries into
    // 1.23456789012346.
    QTest::newRow("15 digits") << 1.23456789012345678 << "." << "1.23456789012346";
    QTest::newRow("integer") << 1000000.0 << "." << "1000000";
    QTest::newRow("negative") << -2.25 << "," << "-2,25";
    QTest::newRow("smallest fixed") << 0.00001 << "." << "0.00001";
    // One decade below the smallest fixed value, the text switches to exponent form. With a single
    // digit no separator appears, so the comma is unused.
    QTest::newRow("below fixed") << 0.000001 << "," << "1E-6";
    QTest::newRow("15 integer digits") << 123456789012345.0 << "." << "123456789012345";
    QTest::newRow("16 integer digits") << 1234567890123456.0 << "." << "1.23456789012346E+15";
    // The binary product need not be exactly 3044900, but fifteen digits hide any noise, and an
    // integer prints without a separator.
    QTest::newRow("scaled X*") << 3.0449 * 1e6 << "." << "3044900";
}

void TestCalcEngine::formatGeneral()
{
    QFETCH(double, value);
    QFETCH(QString, separator);
    QFETCH(QString, text);
    // The separator column holds a one-character string. Its first character, as Latin-1, is
    // passed as the char the formatter takes.
    QCOMPARE(QString::fromStdString(calc::formatGeneral(value, separator.at(0).toLatin1())), text);
}

// The general format written the plain way: fifteen significant digits from
// the C library, trailing zeros dropped, fixed or exponent notation.
static std::string plainGeneral(double value, char separator)
{
    // Zero, and -0.0 which compares equal to it, both print as a plain "0" with no sign.
    if (value == 0)
        return "0";
    char buf[64];
    // %.14e gives one digit, the point, fourteen more digits and the exponent, so the C library
    // rounds to fifteen significant digits. For example, 1.5 becomes "1.50000000000000e+00".
    std::snprintf(buf, sizeof buf, "%.14e", value);
    std::string text(buf);
    const bool negative = text[0] == '-';
    if (negative)
        text.erase(0, 1);
    const auto e = text.find('e');
    const int exponent = std::stoi(text.substr(e + 1));
    // Joins the leading digit with the fourteen after the point, skipping the point at index 1, so
    // only bare digits remain.
    std::string digits = text.substr(0, 1) + text.substr(2, e - 2);
    // Trailing zeros are dropped but one digit is always kept: 1.5 leaves "15" and 1.0 leaves "1".
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    std::string out = negative ? "-" : "";
    // Exponent notation applies below 1E-5 and from 1E+15 up, which matches the "below fixed" and
    // "16 integer digits" rows of the format table.
    if (exponent < -5 || exponent >= 15) {
        out += digits.substr(0, 1);
        if (digits.size() > 1)
            out += separator + digits.substr(1);
        out += exponent < 0 ? "E-" : "E+";
        out += std::to_string(std::abs(exponent));
    } else if (exponent >= 0) {
        // With exponent e the value has e + 1 integer digits. For example, 1000000 gives digits
        // "1" and exponent 6, so six zeros are padded back.
        const auto intDigits = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= intDigits)
            out += digits + std::string(intDigits - digits.size(), '0');
        else
            out += digits.substr(0, intDigits) + separator + digits.substr(intDigits);
    } else {
        // Small fixed values get "0", the separator, and -exponent - 1 zeros before the digits:
        // 0.00001 (digits "1", exponent -5) gets four zeros and gives "0.00001".
        out += "0" + std::string(1, separator) + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    }
    return out;
}

// The texts come from a fast path that falls back to full conversion near a
// rounding tie; the values read back and stored without a text must be what
// the texts give. Values from every range, and many that sit on or next to a
// tie of the fifteenth digit or of the fifth decimal.
void TestCalcEngine::numbersWithoutTextAgreeWithTheirTexts()
{
    // The fixed seed makes every run check the same 200000 random values.
    std::mt19937_64 rng(20260101);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    // Decades from 1E-12 to 1E+20 cover both exponent ranges and the fixed range between them.
    std::uniform_int_distribution<int> exponents(-12, 20);
    // Hand-picked edges: signed zeros, integers around the fifteen-digit boundary, halves at the
    // fifteenth digit and at the fifth decimal, the smallest subnormal and the largest finite
    // double.
    std::vector<double> values{0.0, -0.0, 1.0, -1.0, 0.5, 1e15, 999999999999999.0, 999999999999999.5,
                               1234567890123455.0, 0.000012345678901234, 1e-5, 9.99999999999995e-6,
                               2.675, 1.000005, -1.000005, 12.345675, 5e-324, 1.7976931348623157e308};
    for (int i = 0; i < 200000; ++i) {
        const double magnitude = std::pow(10.0, exponents(rng));
        double v = 0;
        // The residue of i picks each pattern in turn: a plain uniform value, a fifteenth-digit
        // tie, a fifth-decimal tie, or a value next to an eight-place tie.
        switch (i % 4) {
        case 0: v = uniform(rng) * magnitude; break;
        case 1: v = (std::floor(uniform(rng) * 1e15) + 0.5) / 1e15 * magnitude; break;  // a tie of the 15th digit
        case 2: v = (std::floor(uniform(rng) * 1e7) + 0.5) / 1e5; break;                  // a tie of the 5th decimal
        // One ulp off a value halfway between two eight-place decimals. The step goes toward zero
        // when i % 8 < 4 and upward otherwise, so roundPlaces(v, 8) below meets both sides of a
        // tie.
        case 3: v = std::nextafter((std::floor(uniform(rng) * 1e9) + 0.5) / 1e8, i % 8 < 4 ? 0.0 : 1e9); break;
        }
        // Every third value is negated. Since 3 and 4 share no factor, each pattern appears with
        // both signs.
        values.push_back(i % 3 == 0 ? -v : v);
    }
    for (double v : values) {
        // The engine's comma text must match the snprintf-based reference digit for digit.
        const std::string text = calc::formatGeneral(v, ',');
        const std::string expected = plainGeneral(v, ',');
        if (text != expected)
            QFAIL(qPrintable(QStringLiteral("%1: %2 against %3").arg(v, 0, 'g', 17).arg(text.c_str(), expected.c_str())));
        char buf[kGeneralTextMax];
        // The buffer form writes at most kGeneralTextMax chars and returns the length used. Its
        // text must equal the string form.
        QCOMPARE(std::string(buf, formatGeneralTo(v, '.', buf)), calc::formatGeneral(v, '.'));
        // A text too large to read back has no value: neither has the number.
        const double read = calc::parseNumber(text).value_or(kNull);
        // Skipped only when the text does not read back and the shown value is itself not finite.
        // For example, the largest double's fifteen-digit text 1.79769313486232E+308 lies above
        // the largest finite value.
        if (std::isnan(read) && !std::isfinite(shownValue(v)))
            continue;
        // The shown value must equal the value read back, sign of zero included, because sameValue
        // alone would accept -0.0 against 0.0.
        if (!sameValue(shownValue(v), read) || std::signbit(shownValue(v)) != std::signbit(read))
            QFAIL(qPrintable(QStringLiteral("%1 reads back as %2, not %3")
                                 .arg(v, 0, 'g', 17).arg(read, 0, 'g', 17).arg(shownValue(v), 0, 'g', 17)));
        // A limit rounded to 8 places, shown and stored from its count.
        const double limit = roundPlaces(v, 8);
        const ShownDecimal viaCount = shownAndStoredRounded(limit, 8, 5);
        const ShownDecimal viaDigits = shownAndStoredDecimal(limit, 5);
        // Storing from a count of places and storing from the decimal digits must agree in both
        // the shown and the stored value, and in the sign of a stored zero.
        if (!sameValue(viaCount.shown, viaDigits.shown) || !sameValue(viaCount.stored, viaDigits.stored)
            || std::signbit(viaCount.stored) != std::signbit(viaDigits.stored))
            QFAIL(qPrintable(QStringLiteral("%1: limit %2 stored as %3, not %4")
                                 .arg(v, 0, 'g', 17).arg(limit, 0, 'g', 17)
                                 .arg(viaCount.stored, 0, 'g', 17).arg(viaDigits.stored, 0, 'g', 17)));
        // At two and five places, storing from the comma text and storing the number directly must
        // give the same double with the same sign.
        for (int scale : {2, 5}) {
            const double stored = storeDecimalText(text, scale).value_or(kNull);
            const double direct = storeShownDecimal(v, scale);
            if (!sameValue(direct, stored) || std::signbit(direct) != std::signbit(stored))
                QFAIL(qPrintable(QStringLiteral("%1 stores as %2 at %3 places, not %4")
                                     .arg(v, 0, 'g', 17).arg(stored, 0, 'g', 17).arg(scale).arg(direct, 0, 'g', 17)));
        }
    }
}

// The plain column marks texts that parsePlainDecimal accepts: a sign, digits, one separator and
// surrounding blanks. Exponent texts still read through parseNumber, which the formatter's own E
// output needs, but they are not plain.
void TestCalcEngine::parseNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("plain");
    QTest::newRow("comma") << "1,5" << 1.5 << true;
    QTest::newRow("point, blanks") << " 2.25 " << 2.25 << true;
    QTest::newRow("negative comma") << "-0,5" << -0.5 << true;
    QTest::newRow("plus") << "+3" << 3.0 << true;
    QTest::newRow("exponent read back") << "1E-6" << 1e-6 << false;
    QTest::newRow("exponent with comma") << "1,5E+15" << 1.5e15 << false;
    // Mixing a point and a comma in one text is rejected rather than read either way.
    QTest::newRow("two separators") << "1.2,3" << kNull << false;
    QTest::newRow("letters") << "abc" << kNull << false;
    QTest::newRow("empty") << "" << kNull << false;
    QTest::newRow("field X") << "X" << kNull << false;
    QTest::newRow("sign only") << "-" << kNull << false;
    // Words for infinity give no value here, though C's strtod would accept "inf".
    QTest::newRow("inf") << "inf" << kNull << false;
}

void TestCalcEngine::parseNumber()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    QFETCH(bool, plain);
    const std::string s = text.toStdString();
    // sameValue lets a kNull expectation match an empty result from parseNumber.
    QVERIFY(sameValue(orNull(calc::parseNumber(s)), value));
    QCOMPARE(parsePlainDecimal(s).has_value(), plain);
}

void TestCalcEngine::storage_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("scale");
    QTest::addColumn<double>("stored");
    // The printed digits decide halves, not the binary expansion below them.
    QTest::newRow("2.675 half up") << 2.675 << "2.675" << 2 << 2.68;
    QTest::newRow("1.234565 half up") << 1.234565 << "1.234565" << 5 << 1.23457;
    QTest::newRow("negative half away") << -1.000005 << "-1.000005" << 5 << -1.00001;
    // Past the fifth decimal the digits are below half: 1.23456|49999 rounds down to 1.23456.
    QTest::newRow("below half") << 1.2345649999 << "1.2345649999" << 5 << 1.23456;
    QTest::newRow("noise") << 0.1 + 0.2 << "0.30000000000000004" << 5 << 0.3;
    // At five places -0.000004 rounds to zero.
    QTest::newRow("tiny to zero") << -0.000004 << "-0.000004" << 5 << 0.0;
    // The carry ripples through every nine: 9.999995 at five places becomes 10.
    QTest::newRow("carry") << 9.999995 << "9.999995" << 5 << 10.0;
    // As a double, 1.005 also lies just below 1.005, so rounding the binary value would give 1.00
    // instead of 1.01.
    QTest::newRow("score") << 1.005 << "1.005" << 2 << 1.01;
    QTest::newRow("large") << 9999999.123456 << "9999999.123456" << 5 << 9999999.12346;
}

void TestCalcEngine::storage()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QFETCH(int, scale);
    QFETCH(double, stored);
    // The same stored value must come from the double, from its point text, and from that text
    // with a comma.
    QCOMPARE(storeDecimal(value, scale), stored);
    QCOMPARE(storeDecimalText(text.toStdString(), scale).value_or(kNull), stored);
    QCOMPARE(storeDecimalText(QString(text).replace('.', ',').toStdString(), scale).value_or(kNull), stored);
}

// The rounding without a library call agrees with std::nearbyint on halves,
// signed zeros, the edge of the range where doubles stop having fractions,
// and values that are not finite.
void TestCalcEngine::nearestIntegerMatchesTheLibrary()
{
    // 2^52. From here up every double is an integer. Just below it the spacing is 0.5, so halves
    // such as 2^52 - 0.5 still exist exactly.
    const double twoTo52 = 4503599627370496.0;
    // 0.49999999999999994 is the largest double below 0.5. floor(v + 0.5) gives 1 for it, because
    // the sum rounds up in binary.
    const double cases[] = {0.0, -0.0, 0.3, -0.3, 0.5, -0.5, 1.5, -1.5, 2.5, -2.5, 0.49999999999999994,
                            123456.5, 1234567.49999, twoTo52 - 0.5, twoTo52 - 1.5, twoTo52, twoTo52 + 2,
                            -(twoTo52 - 0.5), 1e300, std::numeric_limits<double>::denorm_min(),
                            std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (const double v : cases) {
        // With the default rounding mode, nearbyint rounds halves to even, so 2.5 gives 2 and -0.5
        // gives -0.0.
        const double expected = std::nearbyint(v);
        const double got = calc::nearestInteger(v);
        // Value and sign must both match, since -0.3 rounds to -0.0.
        QVERIFY2(got == expected && std::signbit(got) == std::signbit(expected), qPrintable(QString::number(v, 'g', 17)));
    }
    // NaN compares unequal to everything, so it is checked apart with isnan.
    QVERIFY(std::isnan(calc::nearestInteger(std::numeric_limits<double>::quiet_NaN())));
}

// Each letter picks one engine rounding function in roundingRules. The rows show its decimals per
// magnitude band and how it treats ties.
void TestCalcEngine::roundingRules_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("rounded");
    // 1.125 is exact in binary, so 1.13 shows rule A rounds this tie up at two decimals, while
    // 124.5 at whole numbers goes to even, 124.
    QTest::newRow("A 1.125 half up") << "A" << 1.125 << 1.13;
    QTest::newRow("A 12.345 one decimal") << "A" << 12.345 << 12.3;
    QTest::newRow("A 0.0125 three decimals") << "A" << 0.0125 << 0.013;
    QTest::newRow("A small four decimals") << "A" << 0.00045 << 0.0005;
    QTest::newRow("A 99.95 reaches 100") << "A" << 99.95 << 100.0;
    QTest::newRow("A 124.5 whole, to even") << "A" << 124.5 << 124.0;
    QTest::newRow("A negative keeps four") << "A" << -1.23456 << -1.2346;
    // 0.0625 is exact in binary, so 0.062 shows that rule B ties to even.
    QTest::newRow("B 0.0625 to even") << "B" << 0.0625 << 0.062;
    // Below 0.001 rule B leaves the value unrounded.
    QTest::newRow("B below 0.001 unrounded") << "B" << 0.00012345 << 0.00012345;
    QTest::newRow("B 0.0015 four decimals") << "B" << 0.0015 << 0.0015;
    QTest::newRow("B 12.25 one decimal") << "B" << 12.25 << 12.2;
    QTest::newRow("B 150.5 whole") << "B" << 150.5 << 150.0;
    // Rule C doubles its input before rounding: 0.0123 gives 0.0246, 0.06125 gives 0.1225 then
    // 0.122, and 5.125 gives 10.25 then 10.2.
    QTest::newRow("C 0.0123") << "C" << 0.0123 << 0.0246;
    QTest::newRow("C below 0.001 unrounded") << "C" << 0.0004 << 0.0008;
    QTest::newRow("C 0.06125") << "C" << 0.06125 << 0.122;
    QTest::newRow("C 0.625") << "C" << 0.625 << 1.25;
    QTest::newRow("C 5.125") << "C" << 5.125 << 10.2;
    QTest::newRow("D 0.12345") << "D" << 0.12345 << 0.123;
    QTest::newRow("D 0.00045") << "D" << 0.00045 << 0.0004;
    QTest::newRow("D 10.25") << "D" << 10.25 << 10.2;
    // D rounds 1.1251 straight to 1.13. Capped D and E first reach 1.125, which then ties to even
    // at two places: 1.12.
    QTest::newRow("D rounds the statistic") << "D" << 1.1251 << 1.13;
    QTest::newRow("capped D rounds the rounded") << "Dcap" << 1.1251 << 1.12;
    QTest::newRow("capped D 0.2825") << "Dcap" << 0.2825 << 0.282;
    QTest::newRow("E 0.0004") << "E" << 0.0004 << 0.0004;
    QTest::newRow("E rounds the rounded") << "E" << 1.1251 << 1.12;
    QTest::newRow("E 1.23") << "E" << 12.3 * 10 / 100 << 1.23;
}

void TestCalcEngine::roundingRules()
{
    QFETCH(QString, rule);
    QFETCH(double, value);
    QFETCH(double, rounded);
    double r = 0;
    if (rule == "A")
        r = roundAssigned(value);
    else if (rule == "B")
        r = roundSpread(value);
    else if (rule == "C")
        r = roundExpanded(value);
    else if (rule == "D")
        r = roundSd(value);
    else if (rule == "Dcap")
        r = roundCappedSd(value);
    else
        r = roundTargetSpread(value);
    // The result is compared after storing at eight decimals, so only its decimal value counts,
    // not binary noise from the rounding.
    QCOMPARE(storeDecimal(r, 8), rounded);
}

void TestCalcEngine::statistics_data()
{
    QTest::addColumn<double>("xStar");
    QTest::addColumn<double>("sStar");
    QTest::addColumn<double>("ux");
    QTest::addColumn<double>("sd");
    QTest::addColumn<double>("rsd");
    // rsd2Zero is the option that forces [RSD2] and [Qpt] to 0, as the "RSD2 = 0 ticked" row shows
    // against the "template" row.
    QTest::addColumn<bool>("rsd2Zero");
    // [X*], [S*], [Ux], [Ur], [SD], [RSD], [RSD2], [Qpt]
    QTest::addColumn<QList<double>>("expected");
    // Without a template RSD, [RSD2] and [Qpt] are 0. [Ux] 0.0125 ties to even as 0.012, and [Ur]
    // is twice it, 0.025. [RSD] is 0.1 / 1.13 = 8.85 %.
    QTest::newRow("halves, no template") << 1.125 << 0.0625 << 0.0125 << 0.1 << kNull << false
                                         << QList<double>{1.13, 0.062, 0.012, 0.025, 0.1, 8.85, 0, 0};
    // SD 3 is 30 % of X* 10, so [RSD] is capped at 25 and [SD] becomes 2.5. The template 12.5 ties
    // to even as [RSD2] 12, and [Qpt] is 12 % of 10 = 1.2.
    QTest::newRow("SD of 30 % capped") << 10.0 << 3.4 << 1.0625 << 3.0 << 12.5 << false
                                       << QList<double>{10, 3.4, 1.06, 2.12, 2.5, 25, 12, 1.2};
    // [RSD] is 1.2 / 12.3 = 9.756 %, shown as 9.76, and [Qpt] is 10 % of 12.3 = 1.23.
    QTest::newRow("template") << 12.345 << 1.5 << 0.25 << 1.2 << 10.0 << false
                              << QList<double>{12.3, 1.5, 0.25, 0.5, 1.2, 9.76, 10, 1.23};
    QTest::newRow("RSD2 = 0 ticked") << 12.345 << 1.5 << 0.25 << 1.2 << 10.0 << true
                                     << QList<double>{12.3, 1.5, 0.25, 0.5, 1.2, 9.76, 0, 0};
    // The template 13.5 ties to even at whole numbers as 14, and [Qpt] is 14 % of 12.3 = 1.722,
    // shown as 1.72.
    QTest::newRow("template RSD to even") << 12.345 << 1.5 << 0.25 << 1.2 << 13.5 << false
                                          << QList<double>{12.3, 1.5, 0.25, 0.5, 1.2, 9.76, 14, 1.72};
    QTest::newRow("Qpt of 0.0004") << 0.004 << 0.0005 << 0.0002 << 0.0005 << 10.0 << false
                                   << QList<double>{0.004, 0.0005, 0.0002, 0.0004, 0.0005, 12.5, 10, 0.0004};
    // X* 0.00001 rounds to 0, so [RSD] and [Qpt], both relative to it, are 0.
    QTest::newRow("assigned value 0") << 0.00001 << 0.5 << 0.2 << 0.5 << 10.0 << false
                                      << QList<double>{0, 0.5, 0.2, 0.4, 0.5, 0, 10, 0};
    // Below zero the spreads take |X*|: [RSD] is capped, [SD] and [Qpt] are
    // positive.
    QTest::newRow("negative, capped") << -1.2659 << 0.1 << 0.03 << 0.45 << 10.0 << false
                                      << QList<double>{-1.2659, 0.1, 0.03, 0.06, 0.316, 25, 10, 0.127};
    // In both negative rows X* keeps all its digits, and [RSD] here uses |-12.345|: 1.2 / 12.345 =
    // 9.72 %.
    QTest::newRow("negative, within 25 %") << -12.345 << 1.5 << 0.25 << 1.2 << 10.0 << false
                                           << QList<double>{-12.345, 1.5, 0.25, 0.5, 1.2, 9.72, 10, 1.23};
    // Below 0.001 [Ur] is left unrounded: twice 0.000125 is 0.00025. [RSD] is 0.001 / 0.01 = 10.
    QTest::newRow("unrounded small uncertainty") << 0.01 << 0.0004 << 0.000125 << 0.001 << kNull << false
                                                 << QList<double>{0.01, 0.0004, 0.00013, 0.00025, 0.001, 10, 0, 0};
}

void TestCalcEngine::statistics()
{
    QFETCH(double, xStar);
    QFETCH(double, sStar);
    QFETCH(double, ux);
    QFETCH(double, sd);
    QFETCH(double, rsd);
    QFETCH(bool, rsd2Zero);
    QFETCH(QList<double>, expected);

    // Takes the four raw values, the template RSD as an optional with the RSD2-zero option, and
    // the separator. The result must be exactly eight rows in the listed order.
    const auto rows = computeStatistics({xStar, sStar, ux, sd}, {opt(rsd), rsd2Zero}, '.');
    const QStringList codes{"[X*]", "[S*]", "[Ux]", "[Ur]", "[SD]", "[RSD]", "[RSD2]", "[Qpt]"};
    // The expected lp per row: [Ur] shares 3 with [Ux], and [RSD], [RSD2] and [Qpt] share 5.
    const QList<int> lps{1, 2, 3, 3, 4, 5, 5, 5};
    QCOMPARE(int(rows.size()), 8);
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(QString::fromStdString(rows[i].kodLab), codes[i]);
        QCOMPARE(rows[i].lp, lps[i]);
        QCOMPARE(rows[i].value, expected[i]);
        // Dane must be the general-format text of the expected value, point-separated as
        // requested.
        QCOMPARE(rows[i].dane, calc::formatGeneral(expected[i], '.'));
    }
}

void TestCalcEngine::scores_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("niepewnosc");
    QTest::addColumn<double>("assigned");
    QTest::addColumn<double>("sd");
    QTest::addColumn<double>("qpt");
    QTest::addColumn<QList<double>>("expected");  // Z_score, zeta, Z_score2, zeta2
    // z is (1.2 - 1.0) / 0.1 = 2, and z2 divides by Qpt instead: 0.2 / 0.2 = 1.
    QTest::newRow("plain") << 1.2 << 0.1 << 1.0 << 0.1 << 0.2 << QList<double>{2, 1.79, 1, 1.79};
    // With no uncertainty, zeta and zeta2 equal z.
    QTest::newRow("no uncertainty: zeta is z") << 1.2 << kNull << 1.0 << 0.1 << 0.2
                                               << QList<double>{2, 2, 1, 2};
    // 0.125 / 1 ties to even as 0.12, and with Qpt 0 the z2 score is 0.
    QTest::newRow("tie to even") << 1.125 << kNull << 1.0 << 1.0 << 0.0 << QList<double>{0.12, 0.12, 0, 0.12};
    // z is 0.0012 / 0.0005 = 2.4. Qpt 0.0004 is below 0.0005, so z2 is 0 instead of 3.
    QTest::newRow("Qpt below 0.0005 gives 0") << 0.0052 << 0.001 << 0.004 << 0.0005 << 0.0004
                                              << QList<double>{2.4, 1.7, 0, 1.7};
    // Qpt is used as 0.124: 0.3 / 0.124 = 2.419, shown as 2.42, where 0.3 / 0.1236 would give
    // 2.43.
    QTest::newRow("Qpt rounded to 3 places") << 1.3 << kNull << 1.0 << 0.1 << 0.1236
                                             << QList<double>{3, 3, 2.42, 3};
    // SD 0 leaves z empty. zeta still exists when the row has an uncertainty.
    QTest::newRow("SD 0 with uncertainty") << 1.2 << 0.4 << 1.0 << 0.0 << 0.1
                                           << QList<double>{kNull, 1, 2, 1};
    QTest::newRow("SD 0 without uncertainty") << 1.2 << kNull << 1.0 << 0.0 << 0.1
                                              << QList<double>{kNull, kNull, 2, kNull};
    // z is (-15.1 + 1.2659) / 0.98 = -14.116, shown as -14.12, and z2 is -13.8341 / 0.127 =
    // -108.93.
    QTest::newRow("below a negative assigned value") << -15.1 << 0.4 << -1.2659 << 0.98 << 0.127
                                                     << QList<double>{-14.12, -13.83, -108.93, -13.83};
    // 5000000 / 0.0001 = 5E+10 is too large for the decimal(9,2) named in the row, so z and zeta
    // are empty, while z2 with Qpt 0 is 0.
    QTest::newRow("too large for decimal(9,2)") << 5000000.0 << kNull << 0.0 << 0.0001 << 0.0
                                                << QList<double>{kNull, kNull, 0, kNull};
}

void TestCalcEngine::scores()
{
    QFETCH(double, x);
    QFETCH(double, niepewnosc);
    QFETCH(double, assigned);
    QFETCH(double, sd);
    QFETCH(double, qpt);
    QFETCH(QList<double>, expected);
    // opt turns a kNull uncertainty into no uncertainty, and orNull turns each empty score back
    // into kNull so sameValue can compare it.
    const Scores s = computeScores(x, opt(niepewnosc), assigned, sd, qpt);
    const QList<double> got{orNull(s.zScore), orNull(s.zeta), orNull(s.zScore2), orNull(s.zeta2)};
    for (int i = 0; i < 4; ++i)
        QVERIFY2(sameValue(got[i], expected[i]), qPrintable(QStringLiteral("score %1: %2").arg(i).arg(got[i])));
}

// For 1, 2, 3, 4, 100 the median X* is 3 and the Med. field is the median absolute deviation, 1.
// S* is 1.483 times that, and b = 1.5 * 1.483 = 2.2245 sets the limits 3 ± 2.2245.
void TestCalcEngine::startValuesOfWorkedCases_data()
{
    QTest::addColumn<QStringList>("results");
    QTest::addColumn<QStringList>("fields");  // p, X*, Med., S*, b, lower, upper
    // Texts are given out of order, so the median cannot depend on input order.
    QTest::newRow("1 2 3 4 100") << QStringList{"4", "100", "1", "3", "2"}
                                 << QStringList{"5", "3", "1", "1.483", "2.2245", "0.7755", "5.2245"};
    // Even count: the median is 2.5, and the deviations 1.5, 0.5, 0.5, 1.5 have median 1.
    QTest::newRow("1 2 3 4, even") << QStringList{"3", "1", "4", "2"}
                                   << QStringList{"4", "2.5", "1", "1.483", "2.2245", "0.2755", "4.7245"};
    QTest::newRow("all equal") << QStringList{"5", "5", "5", "5"}
                               << QStringList{"4", "5", "0", "0", "0", "5", "5"};
    // A comma text reads like a point one. A single row has no spread, so both limits equal X*.
    QTest::newRow("single row") << QStringList{"7,5"} << QStringList{"1", "7.5", "0", "0", "0", "7.5", "7.5"};
}

void TestCalcEngine::startValuesOfWorkedCases()
{
    QFETCH(QStringList, results);
    QFETCH(QStringList, fields);
    // Built with '.', so the field texts compare against point-separated strings.
    Worksheet w(resultRows(results), '.');
    w.reset();
    w.startValues();
    const ValueFields& f = w.fields();
    const QStringList got{QString::fromStdString(f.p), QString::fromStdString(f.xStar),
                          QString::fromStdString(f.med), QString::fromStdString(f.sStar),
                          QString::fromStdString(f.b), QString::fromStdString(f.lower),
                          QString::fromStdString(f.upper)};
    QCOMPARE(got, fields);
    // After startValues every row reports status "zm", the replaced rows and the rest alike.
    for (const WorkRow& r : w.rows())
        QCOMPARE(r.status(), "zm");
}

void TestCalcEngine::firstPassReplacesOnlyBeyondTheLimits_data()
{
    QTest::addColumn<QStringList>("results");
    QTest::addColumn<QStringList>("obliczenia");  // per row, in input order
    QTest::addColumn<QStringList>("status");
    QTest::addColumn<QString>("marker");
    // 100 lies above the upper limit 5.2245, so it is replaced by that limit and marked zm, and
    // marker m records that a replacement happened.
    QTest::newRow("100 replaced by the upper limit")
        << QStringList{"1", "2", "3", "4", "100"} << QStringList{"1", "2", "3", "4", "5.2245"}
        << QStringList{"", "", "", "", "zm"} << "m";
    // A result equal to a limit counts as inside, so nothing is replaced and the marker is v.
    QTest::newRow("a result equal to a limit is inside")
        << QStringList{"1", "2", "3", "4", "5.2245"} << QStringList{"1", "2", "3", "4", "5.2245"}
        << QStringList{"", "", "", "", ""} << "v";
    QTest::newRow("all equal") << QStringList{"5", "5", "5"} << QStringList{"5", "5", "5"}
                               << QStringList{"", "", ""} << "v";
    // Scaled down a thousandfold, the upper limit is 0.0052245, and stored at five places the
    // replacement is 0.00522.
    QTest::newRow("limit text stored with 5 places")
        << QStringList{"0.001", "0.002", "0.003", "0.004", "0.1"}
        << QStringList{"0.001", "0.002", "0.003", "0.004", "0.00522"} << QStringList{"", "", "", "", "zm"}
        << "m";
}

void TestCalcEngine::firstPassReplacesOnlyBeyondTheLimits()
{
    QFETCH(QStringList, results);
    QFETCH(QStringList, obliczenia);
    QFETCH(QStringList, status);
    QFETCH(QString, marker);
    Worksheet w(resultRows(results), '.');
    w.reset();
    w.startValues();
    // Stages run in order: reset, start values, copy into scratch, then one pass. Obliczenia is
    // read with value() below, so it must hold a value for every row by then.
    w.copyToScratch();
    w.winsorisePass();
    for (qsizetype i = 0; i < results.size(); ++i) {
        // Rows are read by position, which matches input order here because no text carries a
        // reserved code.
        const WorkRow& r = w.rows()[std::size_t(i)];
        QCOMPARE(QString::fromStdString(calc::formatGeneral(r.obliczenia.value(), '.')), obliczenia[i]);
        QCOMPARE(QString::fromLatin1(r.status()), status[i]);
    }
    QCOMPARE(QString(QChar(w.fields().marker)), marker);
}

void TestCalcEngine::laterStepWinsorisesReportedValuesAfresh()
{
    Worksheet w(resultRows({"1", "2", "3", "4", "100"}), '.');
    w.reset();
    // The first step counts krok 1, replaces 100 with 5.2245, and takes X* as the mean 15.2245 / 5
    // = 3.0449.
    w.oneStep();
    QCOMPARE(w.fields().krok, std::string("1"));
    QCOMPARE(*rowOf(w, 4).wynik, 5.2245);
    QCOMPARE(w.fields().xStar, std::string("3.0449"));

    // The next pass compares the reported result (100), not the replaced
    // Wynik, with the limits the first step ended with.
    const std::string upper = w.fields().upper;
    w.oneStep();
    const WorkRow& r = rowOf(w, 4);
    QCOMPARE(r.status(), "zm");
    // Both Wynik and Obliczenia must hold the first step's upper limit read back at five places.
    QCOMPARE(*r.wynik, *storeDecimalText(upper, 5));
    QCOMPARE(*r.obliczenia, *storeDecimalText(upper, 5));
    // A row inside the limits keeps its reported value.
    QCOMPARE(*rowOf(w, 0).wynik, 1.0);
}

void TestCalcEngine::markerLeftAtVSkipsTheStagesAfterReset()
{
    // 5.2245 equals the upper limit, so the first step replaces nothing and leaves marker v.
    Worksheet w(resultRows({"1", "2", "3", "4", "5.2245"}), '.');
    w.reset();
    w.oneStep();
    QCOMPARE(w.fields().marker, 'v');
    // The second reset keeps marker v, and krok stays at 0 through the following step.
    w.reset();
    w.oneStep();
    // Only the closing stages ran: the mean of Wynik, not the median.
    QCOMPARE(w.fields().xStar, std::string("3.0449"));
    QCOMPARE(w.fields().krok, std::string("0"));
    for (const WorkRow& r : w.rows())
        QVERIFY(!r.replaced);
}

void TestCalcEngine::resetRemovesReservedRowsAndRestoresResults()
{
    // Row 0 starts with stale calculation values. A row coded [X*], one of the statistic codes, is
    // put between the two results.
    auto rows = resultRows({"1", "2"});
    rows[0].wynik = 7;
    rows[0].obliczenia = 3;
    rows[0].status = "zm";
    rows[0].zScore = 1.5;
    rows[0].zeta = 2.5;
    SourceRow reserved;
    reserved.kodLab = "[X*]";
    reserved.wynikWej = 1.5;
    reserved.dane = "1.5";
    rows.insert(rows.begin() + 1, reserved);

    Worksheet w(rows, '.');
    // Source index 1 is reserved: the worksheet lists it but keeps it out of rows(), leaving two
    // worked rows.
    QCOMPARE(w.reservedListed(), std::vector<std::size_t>{1});
    QCOMPARE(int(w.rows().size()), 2);
    w.reset();
    // reset moves the reserved index from the listed set to the deleted set.
    QVERIFY(w.reservedListed().empty());
    QCOMPARE(w.reservedDeleted(), std::vector<std::size_t>{1});
    const WorkRow& r = w.rows()[0];
    // Wynik goes back to the reported 1 and Obliczenia and the replaced flag are cleared. zScore
    // is dropped while zeta is kept.
    QCOMPARE(*r.wynik, 1.0);
    QVERIFY(!r.obliczenia);
    QVERIFY(!r.replaced);
    QVERIFY(!r.zScore);
    QCOMPARE(r.zeta.value_or(0), 2.5);
    // X* shows "X" and krok "0" until values are computed again.
    QCOMPARE(w.fields().xStar, std::string("X"));
    QCOMPARE(w.fields().krok, std::string("0"));
}

void TestCalcEngine::listFilterLeavesOutSignedAndBlockedRows()
{
    auto rows = resultRows({"1", "2", "3", "4", "5", "6", "7", "8"});
    // A sign in zn, even a blank one, and blok set to true or left empty each leave a row out. The
    // rows kept are 1, 6, 7 and 8, four in all, with median 6.5.
    rows[1].zn = "<";
    rows[2].blok = true;
    rows[3].blok = std::nullopt;
    rows[4].zn = " ";
    Worksheet w(rows, '.');
    w.reset();
    w.startValues();
    QCOMPARE(w.fields().p, std::string("4"));
    QCOMPARE(w.fields().xStar, std::string("6.5"));
}

void TestCalcEngine::uncertaintyWithTooFewRowsShowsX_data()
{
    QTest::addColumn<QStringList>("results");
    QTest::addColumn<QString>("ux");
    QTest::addColumn<QString>("sd");
    // With no rows both fields show X. One row gives Ux 0 but SD X. Rows 2 and 4 give a sample SD
    // of sqrt(2), shown as 1.4142135623731.
    QTest::newRow("no rows") << QStringList{} << "X" << "X";
    QTest::newRow("one row") << QStringList{"2"} << "0" << "X";
    QTest::newRow("two rows") << QStringList{"2", "4"} << "1.310799" << "1.4142135623731";
}

void TestCalcEngine::uncertaintyWithTooFewRowsShowsX()
{
    QFETCH(QStringList, results);
    QFETCH(QString, ux);
    QFETCH(QString, sd);
    Worksheet w(resultRows(results), '.');
    w.reset();
    w.startValues();
    // Runs after reset and startValues, the same stage order as the other worksheet tests.
    w.uncertainty();
    QCOMPARE(QString::fromStdString(w.fields().ux), ux);
    QCOMPARE(QString::fromStdString(w.fields().sd), sd);
}

// Formatting rounds Dane and imported rows have none: whatever it holds, the
// limits meet the reported result.
void TestCalcEngine::displayTextNeverMeetsTheLimits_data()
{
    // Only row 4's Dane varies, so each case checks that its text cannot alter the result.
    QTest::addColumn<QString>("dane");
    QTest::newRow("as transferred") << "100";
    QTest::newRow("formatted") << "100,0";
    QTest::newRow("rounded by formatting") << "1";
    QTest::newRow("imported, none") << "";
    QTest::newRow("signed text") << "<100";
}

void TestCalcEngine::displayTextNeverMeetsTheLimits()
{
    QFETCH(QString, dane);
    auto rows = resultRows({"1", "2", "3", "4", "100", "2.5", "3.5", "1.5"});
    // The reference run uses the rows as built, each with its own text as Dane.
    const CalculationRun expected = runCalculation(rows, {});
    rows[4].dane = dane.toStdString();
    // Every other row's Dane is cleared too, so the second run's X*, S* and scores cannot come
    // from any row text.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (i != 4)
            rows[i].dane.clear();
    const CalculationRun run = runCalculation(rows, {});
    QCOMPARE(run.fields.xStar, expected.fields.xStar);
    QCOMPARE(run.fields.sStar, expected.fields.sStar);
    // 100 is still replaced even when Dane reads "1", "<100" or nothing.
    QCOMPARE(QString::fromLatin1(run.rows[4].status()), QStringLiteral("zm"));
    QCOMPARE(run.rows[4].wynik, expected.rows[4].wynik);
    for (std::size_t i = 0; i < rows.size(); ++i)
        QCOMPARE(run.rows[i].zScore, expected.rows[i].zScore);
}

// Worked example E.7 of ISO 13528:2022 (mercury in feed). The second pass
// replaces nothing; copying it back all the same returns the rows replaced
// by the first, narrower pass to their reported results, which gives the
// example's x* = 0.03161, s* = 0.01645 and u(x*) = 0.0045.
void TestCalcEngine::passWithoutReplacementStillRewritesWynik()
{
    // Twenty-one results with mixed decimals; "0.04" and "0.040" are the same value.
    const auto rows = resultRows({"0.013", "0.013", "0.0135", "0.014", "0.014", "0.016", "0.017", "0.019", "0.0239",
                                  "0.037", "0.039", "0.04", "0.04", "0.040", "0.0424", "0.044", "0.045", "0.045",
                                  "0.046", "0.049", "0.053"});
    const CalculationRun run = runCalculation(rows, {});
    QVERIFY(run.outcome.calculated);
    // Default options write a comma, as this X* text shows. Only the first seven characters are
    // fixed.
    QCOMPARE(run.fields.xStar.substr(0, 7), std::string("0,03160"));
    // The text starts 0,03160, yet it rounds to 0.03161 at five places, so the next digit is 5 or
    // more.
    QCOMPARE(roundPlaces(*calc::parseNumber(run.fields.xStar), 5), 0.03161);
    QCOMPARE(roundPlaces(*calc::parseNumber(run.fields.sStar), 5), 0.01645);
    QCOMPARE(*statisticValue(run.outcome.statistics, "[Ux]"), 0.0045);
    // No row says "used as reported" while holding a limit.
    for (const WorkRow& r : run.rows) {
        // Every row not flagged as replaced must hold its reported result exactly.
        if (!r.replaced)
            QCOMPARE(r.wynik.value(), r.wynikWej);
    }
}

// Thousands of random rounds (ties, gross errors, few and many results,
// values below zero): ordering the list from one sort gives every field,
// statistic and row digit for digit as sorting at every rebuild does.
void TestCalcEngine::sortOnceAgreesWithSortingEveryRebuild()
{
    // The fixed seed makes every run test the same 3000 sets.
    std::mt19937 rng(424242);
    std::uniform_int_distribution<int> sizes(8, 120);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::normal_distribution<double> normal(0.0, 1.0);
    for (int set = 0; set < 3000; ++set) {
        // Every fiftieth set has 2000 results; the others have 8 to 120.
        const int n = set % 50 == 0 ? 2000 : sizes(rng);
        // Centres range from 0.001 to 1000, negated for every seventh set.
        const double centre = std::pow(10.0, uniform(rng) * 6 - 3) * (set % 7 == 0 ? -1 : 1);
        const double spread = 0.01 + 0.3 * uniform(rng);
        const int decimals = static_cast<int>(uniform(rng) * 5);
        QStringList texts;
        for (int i = 0; i < n; ++i) {
            double v = centre * (1 + spread * normal(rng));
            // About 5 % of results become gross errors, a tenth or eight times their value.
            if (uniform(rng) < 0.05)
                v *= uniform(rng) < 0.5 ? 0.1 : 8;
            // Zero to four fixed decimals make equal results and ties between them likely.
            texts << QString::number(v, 'f', decimals);
        }
        const auto rows = resultRows(texts);
        CalculationOptions fast, sorted;
        // Both runs share template RSD 10 and differ only in sortOnce.
        fast.tmpl.rsd = sorted.tmpl.rsd = 10;
        sorted.sortOnce = false;
        const CalculationRun a = runCalculation(rows, fast);
        const CalculationRun b = runCalculation(rows, sorted);
        const auto same = [&](const std::string& x, const std::string& y) {
            if (x != y)
                QFAIL(qPrintable(QStringLiteral("set %1: %2 against %3").arg(set).arg(x.c_str(), y.c_str())));
        };
        same(a.fields.xStar, b.fields.xStar);
        same(a.fields.sStar, b.fields.sStar);
        same(a.fields.ux, b.fields.ux);
        same(a.fields.sd, b.fields.sd);
        same(a.fields.lower, b.fields.lower);
        same(a.fields.upper, b.fields.upper);
        QCOMPARE(a.outcome.steps, b.outcome.steps);
        QCOMPARE(a.rows.size(), b.rows.size());
        for (std::size_t i = 0; i < a.rows.size(); ++i) {
            QCOMPARE(a.rows[i].wynik, b.rows[i].wynik);
            QCOMPARE(a.rows[i].obliczenia, b.rows[i].obliczenia);
            QCOMPARE(a.rows[i].replaced, b.rows[i].replaced);
            QCOMPARE(a.rows[i].zScore, b.rows[i].zScore);
        }
    }
}

// The direct iteration against the page's step operations with the list
// sorted at every rebuild (the plain route), over thousands of data sets:
// sizes from the minimum up, decimals from none (many equal results, a zero
// spread) to five, negative levels, gross errors, and results placed on the
// limits' rounding. Every field, row, score, statistic and the list order
// must be the same.
void TestCalcEngine::directIterationAgreesWithTheStepOperations()
{
    // The fixed seed makes the 4000 sets the same on every run.
    std::mt19937 rng(909090);
    std::uniform_int_distribution<int> sizes(2, 60);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::normal_distribution<double> normal(0.0, 1.0);
    for (int set = 0; set < 4000; ++set) {
        // Every two-hundredth set has 3000 results; the rest have 2 to 60.
        const int n = set % 200 == 0 ? 3000 : sizes(rng);
        // Centres range from 0.0001 to 10000, negated for every fifth set.
        const double centre = std::pow(10.0, uniform(rng) * 8 - 4) * (set % 5 == 0 ? -1 : 1);
        // Every eleventh set has a very small spread, which at few decimals gives many equal
        // results and can give a zero spread.
        const double spread = set % 11 == 0 ? 0.0005 : 0.005 + 0.4 * uniform(rng);
        const int decimals = set % 13 == 0 ? 0 : static_cast<int>(uniform(rng) * 6);
        QStringList texts;
        for (int i = 0; i < n; ++i) {
            double v = centre * (1 + spread * normal(rng));
            if (uniform(rng) < 0.08)
                v *= uniform(rng) < 0.5 ? 0.1 : 12;
            if (set % 17 == 0 && i > 0 && uniform(rng) < 0.3)
                v = texts.at(i - 1).toDouble();  // runs of equal results
            texts << QString::number(v, 'f', decimals);
        }
        auto rows = resultRows(texts);
        // Two rows in three get an uncertainty of 10 % of their result, stored at five places, so
        // zeta and zeta2 are checked with and without one.
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (i % 3 != 0)
                rows[i].niepewnosc = storeDecimal(std::fabs(*rows[i].wynikWej) * 0.1, 5);
        CalculationOptions direct, plain;
        // Template RSD alternates between 10 and 0.5. Every 29th set allows only two steps, so
        // both routes are also compared when the step limit is hit.
        direct.tmpl.rsd = plain.tmpl.rsd = set % 2 ? 10.0 : 0.5;
        direct.minimumResults = plain.minimumResults = 2;
        direct.maxSteps = plain.maxSteps = set % 29 == 0 ? 2 : 1000;
        plain.direct = false;
        plain.sortOnce = false;
        // Two separate worksheets are built from the same rows, so neither run sees the other's
        // state.
        Worksheet a(rows, ','), b(rows, ',');
        const CalculationOutcome oa = a.calculate(direct);
        const CalculationOutcome ob = b.calculate(plain);
        const auto same = [&](const char* what, const std::string& x, const std::string& y) {
            if (x != y)
                QFAIL(qPrintable(QStringLiteral("set %1, %2: %3 against %4").arg(set).arg(what, x.c_str(), y.c_str())));
        };
        const ValueFields& fa = a.fields();
        const ValueFields& fb = b.fields();
        same("P", fa.p, fb.p);
        same("X*", fa.xStar, fb.xStar);
        same("Med", fa.med, fb.med);
        same("S*", fa.sStar, fb.sStar);
        same("b", fa.b, fb.b);
        same("lower", fa.lower, fb.lower);
        same("upper", fa.upper, fb.upper);
        same("Ux", fa.ux, fb.ux);
        same("SD", fa.sd, fb.sd);
        same("krok", fa.krok, fb.krok);
        QCOMPARE(fa.marker, fb.marker);
        QCOMPARE(oa.steps, ob.steps);
        QCOMPARE(oa.stepLimitReached, ob.stepLimitReached);
        QCOMPARE(oa.scoresTooLarge, ob.scoresTooLarge);
        QCOMPARE(oa.statistics.size(), ob.statistics.size());
        for (std::size_t i = 0; i < oa.statistics.size(); ++i) {
            QCOMPARE(oa.statistics[i].value, ob.statistics[i].value);
            same("statistic", oa.statistics[i].dane, ob.statistics[i].dane);
        }
        // order() must match as well, so the direct route ends with the same list order as the
        // sorted one.
        QCOMPARE(a.order(), b.order());
        QCOMPARE(a.rows().size(), b.rows().size());
        for (std::size_t i = 0; i < a.rows().size(); ++i) {
            const WorkRow& ra = a.rows()[i];
            const WorkRow& rb = b.rows()[i];
            QCOMPARE(ra.wynik, rb.wynik);
            QCOMPARE(ra.obliczenia, rb.obliczenia);
            QCOMPARE(ra.replaced, rb.replaced);
            QCOMPARE(ra.zScore, rb.zScore);
            QCOMPARE(ra.zeta, rb.zeta);
            QCOMPARE(ra.zScore2, rb.zScore2);
            QCOMPARE(ra.zeta2, rb.zeta2);
        }
    }
}

void TestCalcEngine::minimumNumberOfResults_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("calculated");
    // Seven results are too few and eight are enough under the default options.
    QTest::newRow("7") << 7 << false;
    QTest::newRow("8") << 8 << true;
}

void TestCalcEngine::minimumNumberOfResults()
{
    QFETCH(int, count);
    QFETCH(bool, calculated);
    QStringList texts;
    // Values cycle through 10, 11 and 12.
    for (int i = 0; i < count; ++i)
        texts << QString::number(10 + i % 3);
    auto rows = resultRows(texts);
    // Stale scores on row 0 show what each outcome leaves behind: without a calculation, zScore is
    // cleared and zeta is kept.
    rows[0].zScore = 9;
    rows[0].zeta = 8;
    const CalculationRun run = runCalculation(rows, {});
    QCOMPARE(run.outcome.calculated, calculated);
    QCOMPARE(run.outcome.p, count);
    QCOMPARE(run.outcome.statistics.size(), std::size_t(calculated ? 8 : 0));
    if (calculated) {
        QVERIFY(run.rows[0].zScore.has_value());
        // Eight values 10 to 12 have median 11 and deviation 1, giving limits 11 ± 2.2245. All
        // results lie inside, so no step runs.
        QCOMPARE(run.outcome.steps, 0);
    } else {
        QVERIFY(!run.rows[0].zScore);
        QCOMPARE(run.rows[0].zeta.value_or(0), 8.0);
    }
}

void TestCalcEngine::allEqualResults()
{
    auto rows = resultRows({"5", "5", "5", "5", "5", "5", "5", "5"});
    // Only row 0 has an uncertainty, 0.4.
    rows[0].niepewnosc = 0.4;
    const CalculationRun run = runCalculation(rows, {});
    QVERIFY(run.outcome.calculated);
    QCOMPARE(run.outcome.steps, 0);
    QCOMPARE(*statisticValue(run.outcome.statistics, "[X*]"), 5.0);
    QCOMPARE(*statisticValue(run.outcome.statistics, "[SD]"), 0.0);
    QCOMPARE(*statisticValue(run.outcome.statistics, "[RSD]"), 0.0);
    // Nothing to divide by: no z-score; zeta only where an uncertainty exists.
    QVERIFY(!run.rows[0].zScore);
    QCOMPARE(run.rows[0].zeta.value_or(-1), 0.0);
    QVERIFY(!run.rows[1].zeta);
    // With Qpt 0, z2 is 0 here, as in the scores table.
    QCOMPARE(run.rows[1].zScore2.value_or(-1), 0.0);
}

void TestCalcEngine::stepLimitIsReported()
{
    const auto rows = resultRows({"1", "2", "3", "4", "5", "6", "7", "8", "100", "200"});
    CalculationOptions options;
    // With one step allowed, the limit is reported as reached and steps shows 0.
    options.maxSteps = 1;
    const CalculationRun capped = runCalculation(rows, options);
    QVERIFY(capped.outcome.stepLimitReached);
    QCOMPARE(capped.outcome.steps, 0);
    // With default options the same rows take at least one step and stay within the limit.
    const CalculationRun free = runCalculation(rows, {});
    QVERIFY(!free.outcome.stepLimitReached);
    QVERIFY(free.outcome.steps > 0);
}

void TestCalcEngine::separatorChangesTextsOnly()
{
    // The inputs mix comma and point texts, which must read the same way.
    const auto rows = resultRows({"1,21", "1.25", "1,3", "1.18", "1,22", "1.27", "1,9", "0.8", "1,24"});
    CalculationOptions comma;
    comma.separator = ',';
    CalculationOptions point;
    point.separator = '.';
    const CalculationRun a = runCalculation(rows, comma);
    const CalculationRun b = runCalculation(rows, point);
    QCOMPARE(a.outcome.steps, b.outcome.steps);
    // The first eight statistic rows must agree in value, and their texts may differ only in the
    // separator.
    for (std::size_t i = 0; i < 8; ++i) {
        QCOMPARE(a.outcome.statistics[i].value, b.outcome.statistics[i].value);
        QCOMPARE(QString::fromStdString(a.outcome.statistics[i].dane),
                 QString::fromStdString(b.outcome.statistics[i].dane).replace('.', ','));
    }
    // No point appears anywhere in the comma run's X* text.
    QCOMPARE(a.fields.xStar.find('.'), std::string::npos);
}

// QTEST_APPLESS_MAIN creates no QApplication, so these tests must not need one.
QTEST_APPLESS_MAIN(TestCalcEngine)
#include "tst_calc_engine.moc"
