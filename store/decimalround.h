#pragma once

// Rounding as a decimal(p, s) column does it: half away from zero, on the
// decimal digits of a value rather than on its binary expansion. Plain C++,
// under every layer, so that the numeric engine, the store and the tables
// round alike.

#include <optional>
#include <string>
#include <string_view>

namespace store {

// A decimal text rounded to a number of places.
struct RoundedDecimal {
    bool negative = false;  // the text's sign, kept also when the digits round to zero
    bool zero = false;      // every digit kept is 0
    bool cut = false;       // some digit of the text was beyond the places kept
    // The integer digits (at least one), then '.' and exactly the places kept
    // (no '.' for none): "2.68", "10.0", "3".
    std::string digits;
};

// Rounds "[-|+]digits[(.|,)digits]" half away from zero to `places` (0 or
// more) decimals; nullopt for any other text.
std::optional<RoundedDecimal> roundDecimalText(std::string_view text, int places);

// Decimal(p,s) storage: value rounded to `scale` places, half away from zero,
// taken from its shortest decimal text so that 2.675 rounds as typed.
double roundDecimal(double value, int scale);

}  // namespace store
