/*
 * Rounds decimal text by working on its digit string: the sign is set aside, digits past the
 * places kept are cut, and a carry runs leftward when the first cut digit is 5 or more.
 * roundDecimal turns a double into its shortest fixed text with to_chars, rounds that text, and
 * parses the result back.
 */
#include "store/decimalround.h"

#include <charconv>
#include <cmath>

namespace store {

std::optional<RoundedDecimal> roundDecimalText(std::string_view s, int places)
{
    if (places < 0)
        return std::nullopt;
    RoundedDecimal r;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        r.negative = s.front() == '-';
        s.remove_prefix(1);
    }
    const auto sep = s.find_first_of(".,");
    std::string_view intPart = s.substr(0, sep);
    std::string_view fracPart = sep == std::string_view::npos ? std::string_view{} : s.substr(sep + 1);
    // A text holding only a sign or only a separator has no digits and is refused; "5." and ".5"
    // are taken.
    if (intPart.empty() && fracPart.empty())
        return std::nullopt;
    for (const std::string_view part : {intPart, fracPart})
        for (const char c : part)
            if (c < '0' || c > '9')
                return std::nullopt;
    while (intPart.size() > 1 && intPart.front() == '0')
        intPart.remove_prefix(1);

    const auto kept = static_cast<std::size_t>(places);
    bool up = false;
    if (fracPart.size() > kept) {
        r.cut = true;
        // Only the first cut digit decides, and it works on the magnitude, so "-2.675" at 2 places
        // becomes "-2.68".
        up = fracPart[kept] >= '5';
        fracPart = fracPart.substr(0, kept);
    }
    // The kept digits without the point, the integer part never empty.
    std::string digits;
    digits.reserve(intPart.size() + kept + 2);
    if (intPart.empty())
        digits += '0';
    digits += intPart;
    digits += fracPart;
    digits.append(kept - fracPart.size(), '0');
    if (up) {
        std::size_t i = digits.size();
        // The carry can run off the front: "9.995" at 2 gives "999" plus one, so "000" with a '1'
        // inserted, then "10.00".
        while (i > 0 && digits[i - 1] == '9')
            digits[--i] = '0';
        if (i > 0)
            ++digits[i - 1];
        else
            digits.insert(digits.begin(), '1');
    }
    // Tested after rounding, so "-0.004" at 2 places is zero with negative still set.
    r.zero = digits.find_first_not_of('0') == std::string::npos;
    if (places > 0)
        digits.insert(digits.size() - kept, 1, '.');
    r.digits = std::move(digits);
    return r;
}

double roundDecimal(double value, int scale)
{
    if (!std::isfinite(value) || value == 0.0)
        return value;
    // The shortest text that reads back as the same double is what the user
    // typed or what a decimal column would have received; round its digits.
    char buf[400];
    const char* end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed).ptr;
    const auto rounded = roundDecimalText(std::string_view(buf, static_cast<std::size_t>(end - buf)), scale);
    // A text with nothing cut is already within the scale, so the double is returned untouched.
    if (!rounded || !rounded->cut)
        return value;
    double r = 0;
    const std::string& d = rounded->digits;
    std::from_chars(d.data(), d.data() + d.size(), r);
    return rounded->negative ? -r : r;
}

}  // namespace store
