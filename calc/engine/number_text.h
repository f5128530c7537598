#pragma once

// Numbers as the workstation shows them and as the database stores them.

#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace calc {

// The workstation's general format: at most 15 significant digits, no trailing
// zeros, fixed notation from 0.00001 up to 15 integer digits and "1.5E-6" style
// outside that range. `separator` is the workstation's decimal separator.
std::string formatGeneral(double value, char separator);

// formatGeneral into a buffer of at least kGeneralTextMax characters; returns
// the length written.
inline constexpr std::size_t kGeneralTextMax = 32;
std::size_t formatGeneralTo(double value, char separator, char* out);

// What the general-format text of `value` reads back as with parseNumber, and
// what storeDecimalText stores from it, found without writing the text.
double shownValue(double value);
double storeShownDecimal(double value, int scale);
// Both of the above from one formatting of the value.
struct ShownDecimal {
    double shown = 0, stored = 0;
};
ShownDecimal shownAndStoredDecimal(double value, int scale);
// The same for a value that roundPlaces(value, places) gave: while it holds
// at most 15 significant digits, its count of 10^-places is the text's digits
// and the storage rounds that integer (places up to 15, scale below places).
ShownDecimal shownAndStoredRounded(double rounded, int places, int scale);
// shownValue(value), with the general text of that shown value times
// 10^shift (0 to 6) written to `out` (kGeneralTextMax), from one formatting.
double shownValueScaledText(double value, int shift, char separator, char* out, std::size_t& length);

// Reads a number typed or shown with either '.' or ',' as the decimal separator
// (an exponent is accepted so that formatGeneral's own texts read back).
// Surrounding blanks are ignored; anything else gives nullopt.
std::optional<double> parseNumber(std::string_view text);

// Like parseNumber, but only plain decimals: optional sign, digits, one
// separator. This is what a user may type as a result.
std::optional<double> parsePlainDecimal(std::string_view text);

// The nearest integer, ties to even: std::nearbyint in the default rounding
// mode, without its library call. Below 2^52 adding and taking away 2^52
// leaves no fraction; from 2^52 on every double is an integer already.
inline double nearestInteger(double value)
{
    constexpr double twoTo52 = 4503599627370496.0;
    const double magnitude = std::fabs(value);
    if (!(magnitude < twoTo52))
        return value;
    return std::copysign((magnitude + twoTo52) - twoTo52, value);
}

// Rounds to `places` decimals with ties to even: value * 10^places rounded to
// an integer in the processor's default mode, divided back.
double roundPlaces(double value, int places);

// What a decimal(p, scale) column holds after being given `value`: rounded to
// `scale` places, half away from zero. A double has no decimal digits of its
// own, so the digits rounded are those of its shortest round-trip text (what
// the value prints as), not of its binary expansion: 2.675 stores as 2.68 at
// two places although the nearest double lies just below 2.675.
double storeDecimal(double value, int scale);

// The same storage for a value given as text (a result's Dane, a field's
// text): the typed digits themselves are rounded.
std::optional<double> storeDecimalText(std::string_view text, int scale);

// Whether a decimal(precision, scale) column can hold the (already rounded) value.
bool fitsDecimal(double stored, int precision, int scale);

// Shortest plain-decimal text of a stored value ("1.23", "0.00004", "10"),
// never exponent notation; -0 is written as 0.
std::string storedText(double stored);

}
