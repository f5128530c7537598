#include "calc/engine/number_text.h"

#include "store/decimalround.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace calc {

namespace {

constexpr std::array<double, 23> kPow10{1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A plain decimal text of at most 15 significant digits, as an integer and a
// count of decimals. Both are exact in a double, so their quotient is the
// correctly rounded value of the text, as a full conversion would give.
struct ShortDecimal {
    bool negative = false;
    std::uint64_t digits = 0;
    int decimals = 0;
};

std::optional<ShortDecimal> scanShortDecimal(std::string_view s)
{
    ShortDecimal d;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
        d.negative = s[i] == '-';
        ++i;
    }
    int significant = 0;
    int seen = 0;
    bool separator = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            ++seen;
            if (separator)
                ++d.decimals;
            if (d.digits == 0 && c == '0')
                continue;
            if (++significant > 15)
                return std::nullopt;
            d.digits = d.digits * 10 + static_cast<std::uint64_t>(c - '0');
        } else if ((c == '.' || c == ',') && !separator) {
            separator = true;
        } else {
            return std::nullopt;
        }
    }
    if (seen == 0 || d.decimals > 22)
        return std::nullopt;
    return d;
}

// The digits without their last `drop` (at least 1), rounded half away from
// zero on the first digit dropped.
std::uint64_t dropDigits(std::uint64_t digits, int drop)
{
    std::uint64_t divisor = 1;
    for (int k = 1; k < drop; ++k)
        divisor *= 10;
    const std::uint64_t firstDropped = (digits / divisor) % 10;
    return digits / divisor / 10 + (firstDropped >= 5 ? 1 : 0);
}

double valueOf(const ShortDecimal& d)
{
    const double v = static_cast<double>(d.digits) / kPow10[static_cast<std::size_t>(d.decimals)];
    return d.negative && v != 0 ? -v : v;
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Rounds "[-]digits[.digits]" half away from zero to `scale` places.
std::optional<double> roundDecimalDigits(std::string_view s, int scale)
{
    const auto rounded = store::roundDecimalText(s, scale);
    if (!rounded)
        return std::nullopt;
    if (rounded->zero)
        return 0.0;
    const std::string& digits = rounded->digits;
    double value = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc{} || ptr != digits.data() + digits.size())
        return std::nullopt;
    return rounded->negative ? -value : value;
}

} // namespace

namespace {

// The fifteen significant digits of a finite, non-zero value as the general
// format writes them: value ~ digits x 10^(exponent - 14), digits in
// [10^14, 10^15), rounded to nearest with ties to even on the exact binary
// value.
struct GeneralDigits {
    bool negative = false;
    std::uint64_t digits = 0;
    int exponent = 0;
};

// Scaled by an exact power of ten, the value is y = hi + lo exactly, hi the
// rounded product or quotient and lo what the rounding left (found exactly
// with a fused multiply-add). The fraction of hi is a whole number of its
// ulps, |lo| at most half an ulp: unless hi's fraction is exactly a half, lo
// cannot carry y across the half, and when it is, lo's sign decides and only
// lo = 0 is a true tie (to even). Outside the range where the power is exact
// the full conversion decides.
bool fastGeneralDigits(double magnitude, GeneralDigits& out)
{
    // The binary exponent read from the bits; subnormals take the full path.
    const auto biased = static_cast<int>(std::bit_cast<std::uint64_t>(magnitude) >> 52 & 0x7ff);
    if (biased == 0)
        return false;
    int exponent = static_cast<int>(std::floor((biased - 1023) * 0.30102999566398120));
    double hi = 0, lo = 0;
    const auto scale = [&](int e) {
        const int shift = 14 - e;
        if (shift >= 0 && shift <= 22) {
            const double p = kPow10[static_cast<std::size_t>(shift)];
            hi = magnitude * p;
            lo = std::fma(magnitude, p, -hi);
            return true;
        }
        if (shift < 0 && -shift <= 22) {
            const double p = kPow10[static_cast<std::size_t>(-shift)];
            hi = magnitude / p;
            // The remainder of a correctly rounded quotient is exact; its
            // sign is that of y - hi.
            lo = std::fma(-hi, p, magnitude);
            return true;
        }
        return false;
    };
    if (!scale(exponent))
        return false;
    if (hi >= 1e15) {
        ++exponent;
        if (!scale(exponent))
            return false;
    }
    if (!(hi >= 1e14 && hi < 1e15 - 1))
        return false;
    const double whole = std::floor(hi);
    const double fromHalf = (hi - whole) - 0.5;  // exact
    bool up = fromHalf > 0;
    if (fromHalf == 0)
        up = lo > 0 || (lo == 0 && std::fmod(whole, 2.0) != 0);
    out.digits = static_cast<std::uint64_t>(up ? whole + 1 : whole);
    out.exponent = exponent;
    return true;
}

GeneralDigits generalDigits(double value)
{
    GeneralDigits d;
    d.negative = std::signbit(value);
    if (fastGeneralDigits(std::fabs(value), d))
        return d;
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 14);
    const std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    const auto e = text.find('e');
    std::uint64_t digits = static_cast<std::uint64_t>(text[0] - '0');
    for (std::size_t i = 2; i < e; ++i)
        digits = digits * 10 + static_cast<std::uint64_t>(text[i] - '0');
    const char* expBegin = text.data() + e + 1;
    if (*expBegin == '+')
        ++expBegin;
    std::from_chars(expBegin, text.data() + text.size(), d.exponent);
    d.digits = digits;
    return d;
}

// The value of the digits as a correctly rounded double: what reading their
// text back gives.
double valueOf(const GeneralDigits& d)
{
    const int shift = 14 - d.exponent;
    double v = 0;
    if (shift >= 0 && shift <= 22) {
        v = static_cast<double>(d.digits) / kPow10[static_cast<std::size_t>(shift)];
    } else if (shift < 0 && -shift <= 22) {
        v = static_cast<double>(d.digits) * kPow10[static_cast<std::size_t>(-shift)];
    } else {
        // Beyond the range of a double the text reads back as nothing.
        const std::string text = std::to_string(d.digits) + 'e' + std::to_string(-shift);
        if (std::from_chars(text.data(), text.data() + text.size(), v).ec != std::errc{})
            return std::numeric_limits<double>::quiet_NaN();
    }
    return d.negative ? -v : v;
}

} // namespace

namespace {
std::size_t formatDigitsTo(const GeneralDigits& g, char separator, char* out);
}

std::size_t formatGeneralTo(double value, char separator, char* out)
{
    char* p = out;
    const auto put = [&p](std::string_view s) {
        for (char c : s)
            *p++ = c;
    };
    if (std::isnan(value)) {
        put("NAN");
        return static_cast<std::size_t>(p - out);
    }
    if (std::isinf(value)) {
        put(value > 0 ? "INF" : "-INF");
        return static_cast<std::size_t>(p - out);
    }
    if (value == 0) {
        *p++ = '0';
        return 1;
    }
    return formatDigitsTo(generalDigits(value), separator, out);
}

namespace {

std::size_t formatDigitsTo(const GeneralDigits& g, char separator, char* out)
{
    char* p = out;
    const auto put = [&p](std::string_view s) {
        for (char c : s)
            *p++ = c;
    };
    char digitBuf[16];
    std::size_t count = 15;
    // Two pairs of digits at a time, the high seven and the low eight apart,
    // so that the two chains of divisions run side by side.
    static constexpr char pairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                    "8081828384858687888990919293949596979899";
    auto high = static_cast<std::uint32_t>(g.digits / 100000000);
    auto low = static_cast<std::uint32_t>(g.digits % 100000000);
    for (std::size_t i = 15; i > 7; i -= 2) {
        const std::uint32_t l = low % 100;
        low /= 100;
        digitBuf[i - 2] = pairs[2 * l];
        digitBuf[i - 1] = pairs[2 * l + 1];
        if (i > 10) {
            const std::uint32_t h = high % 100;
            high /= 100;
            digitBuf[i - 10] = pairs[2 * h];
            digitBuf[i - 9] = pairs[2 * h + 1];
        }
    }
    digitBuf[0] = static_cast<char>('0' + high);
    while (count > 1 && digitBuf[count - 1] == '0')
        --count;
    const std::string_view digits(digitBuf, count);
    const int exponent = g.exponent;

    if (g.negative)
        *p++ = '-';
    if (exponent < -5 || exponent >= 15) {
        *p++ = digits[0];
        if (digits.size() > 1) {
            *p++ = separator;
            put(digits.substr(1));
        }
        *p++ = 'E';
        *p++ = exponent < 0 ? '-' : '+';
        p = std::to_chars(p, p + 8, std::abs(exponent)).ptr;
    } else if (exponent >= 0) {
        const auto intDigits = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= intDigits) {
            put(digits);
            for (std::size_t i = digits.size(); i < intDigits; ++i)
                *p++ = '0';
        } else {
            put(digits.substr(0, intDigits));
            *p++ = separator;
            put(digits.substr(intDigits));
        }
    } else {
        *p++ = '0';
        *p++ = separator;
        for (int i = 0; i < -exponent - 1; ++i)
            *p++ = '0';
        put(digits);
    }
    return static_cast<std::size_t>(p - out);
}

} // namespace

double shownValueScaledText(double value, int shift, char separator, char* out, std::size_t& length)
{
    if (value != 0 && std::isfinite(value)) {
        GeneralDigits g = generalDigits(value);
        const double shown = valueOf(g);
        // The shown value has at most 15 significant digits; scaled by a power
        // of ten it rounds to the same digits, so its text is those digits
        // with the exponent moved.
        if (g.exponent > -280 && g.exponent < 280) {
            g.exponent += shift;
            length = formatDigitsTo(g, separator, out);
            return shown;
        }
    }
    const double shown = shownValue(value);
    length = formatGeneralTo(shown * kPow10[static_cast<std::size_t>(shift)], separator, out);
    return shown;
}

std::string formatGeneral(double value, char separator)
{
    char buf[kGeneralTextMax];
    return std::string(buf, formatGeneralTo(value, separator, buf));
}

double shownValue(double value)
{
    if (value == 0 || !std::isfinite(value))
        return value == 0 ? 0.0 : value;
    return valueOf(generalDigits(value));
}

namespace {

double storedFromDigits(GeneralDigits g, int scale)
{
    const int decimals = 14 - g.exponent;
    // Texts in exponent notation are read back and stored as a value.
    if (g.exponent < -5 || g.exponent >= 15)
        return storeDecimal(valueOf(g), scale);
    if (decimals > scale) {
        g.digits = dropDigits(g.digits, decimals - scale);
        g.exponent = 14 - scale;
        if (g.digits == 0)
            return 0.0;
    }
    return valueOf(g);
}

} // namespace

double storeShownDecimal(double value, int scale)
{
    if (value == 0 || !std::isfinite(value))
        return value == 0 ? 0.0 : value;
    return storedFromDigits(generalDigits(value), scale);
}

ShownDecimal shownAndStoredDecimal(double value, int scale)
{
    if (value == 0 || !std::isfinite(value)) {
        const double v = value == 0 ? 0.0 : value;
        return {v, v};
    }
    const GeneralDigits g = generalDigits(value);
    return {valueOf(g), storedFromDigits(g, scale)};
}

ShownDecimal shownAndStoredRounded(double rounded, int places, int scale)
{
    if (places <= 15 && scale >= 0 && scale < places && std::isfinite(rounded)) {
        const double p = kPow10[static_cast<std::size_t>(places)];
        const double units = nearestInteger(rounded * p);
        // Exactly the value roundPlaces divides back, of at most 15 digits:
        // its general text is those digits and reads back as itself.
        if (std::fabs(units) < 1e15 && units / p == rounded) {
            if (units == 0)
                return {0.0, 0.0};
            const std::uint64_t count = dropDigits(static_cast<std::uint64_t>(std::fabs(units)), places - scale);
            const double stored = static_cast<double>(count) / kPow10[static_cast<std::size_t>(scale)];
            return {rounded, count == 0 ? 0.0 : std::copysign(stored, rounded)};
        }
    }
    return shownAndStoredDecimal(rounded, scale);
}

std::optional<double> parseNumber(std::string_view text)
{
    text = trimmed(text);
    if (const auto d = scanShortDecimal(text))
        return valueOf(*d);
    std::string s(text);
    if (!s.empty() && s.front() == '+')
        s.erase(0, 1);
    int separators = 0;
    for (char& c : s) {
        if (c == ',' || c == '.') {
            c = '.';
            ++separators;
        }
    }
    if (s.empty() || separators > 1)
        return std::nullopt;
    const std::size_t first = s.front() == '-' ? 1 : 0;
    if (first >= s.size() || !(std::isdigit(static_cast<unsigned char>(s[first])) || s[first] == '.'))
        return std::nullopt;
    double value = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    if (ec != std::errc{} || ptr != s.data() + s.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<double> parsePlainDecimal(std::string_view text)
{
    text = trimmed(text);
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    int digits = 0;
    int separators = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.' || c == ',')
            ++separators;
        else
            return std::nullopt;
    }
    if (digits == 0 || separators > 1)
        return std::nullopt;
    return parseNumber(text);
}

double roundPlaces(double value, int places)
{
    if (places == 0)
        return nearestInteger(value);
    const double scale = kPow10[static_cast<std::size_t>(places)];
    return nearestInteger(value * scale) / scale;
}

double storeDecimal(double value, int scale)
{
    if (!std::isfinite(value))
        return value;
    const double p = kPow10[static_cast<std::size_t>(scale)];
    const double scaled = std::fabs(value * p);
    if (scaled < 1e15) {
        // Away from a half the printed digits and the binary value round alike;
        // only near a half do the printed digits have to decide.
        const double whole = std::floor(scaled);
        const double fraction = scaled - whole;
        if (std::fabs(fraction - 0.5) > 1e-9 + scaled * 1e-14) {
            const double rounded = fraction > 0.5 ? whole + 1 : whole;
            if (rounded == 0)
                return 0.0;
            return std::copysign(rounded / p, value);
        }
    }
    char buf[512];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    return roundDecimalDigits(std::string_view(buf, static_cast<std::size_t>(res.ptr - buf)), scale).value_or(value);
}

std::optional<double> storeDecimalText(std::string_view text, int scale)
{
    text = trimmed(text);
    if (text.find_first_of("eE") != std::string_view::npos) {
        const auto value = parseNumber(text);
        if (!value)
            return std::nullopt;
        return storeDecimal(*value, scale);
    }
    if (auto d = scanShortDecimal(text)) {
        if (d->decimals > scale) {
            d->digits = dropDigits(d->digits, d->decimals - scale);
            d->decimals = scale;
        }
        return valueOf(*d);
    }
    if (!parsePlainDecimal(text))
        return std::nullopt;
    return roundDecimalDigits(text, scale);
}

bool fitsDecimal(double stored, int precision, int scale)
{
    return std::isfinite(stored) && std::fabs(stored) < kPow10[static_cast<std::size_t>(precision - scale)];
}

std::string storedText(double stored)
{
    if (stored == 0)
        return "0";
    char buf[512];
    auto res = std::to_chars(buf, buf + sizeof buf, stored, std::chars_format::fixed);
    return std::string(buf, static_cast<std::size_t>(res.ptr - buf));
}

}
