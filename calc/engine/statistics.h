#pragma once

// The published statistics of a sample and component and the scores of a
// laboratory row, from the final values of the robust iteration.

#include "calc/engine/number_text.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace calc {

// Rounding rules of the stored statistics. Every "round to k places" is ties
// to even (roundPlaces); the rules differ in their size thresholds, in what a
// stage rounds and in rule A's small additions that make halves round up.
double roundAssigned(double x);        // A: [X*]
double roundSpread(double s);          // B: [S*], [Ux]
double roundExpanded(double ux);       // C: [Ur] from Ux (rounds 2 x Ux)
double roundSd(double sd);             // D: [SD]
double roundCappedSd(double sd);       // D, capped variant (0.25 x X)
double roundTargetSpread(double qpt);  // E: [Qpt]

struct StatisticRow {
    std::string kodLab;  // reserved code, "[X*]" ...
    int lp = 0;
    double value = 0;    // Wynik_wej as decimal(12,5) holds it
    std::string dane;    // the value as text
};

// Final values of the iteration as the value fields hold them.
struct FinalValues {
    double xStar = 0;
    double sStar = 0;
    double ux = 0;
    double sd = 0;
};

struct TemplateSettings {
    std::optional<double> rsd;  // TQ_Szablony.RSD in percent; none when the template has no row
    bool rsd2Zero = false;      // the "RSD2 = 0" box
};

// The eight reserved rows in the order they are appended:
// [X*], [S*], [Ux], [Ur], [SD], [RSD], [RSD2], [Qpt].
std::vector<StatisticRow> computeStatistics(const FinalValues& fields, const TemplateSettings& tmpl, char separator);

struct Scores {
    // decimal(9,2) values; empty where no finite score exists
    std::optional<double> zScore, zeta, zScore2, zeta2;
    bool tooLarge = false;  // a score left empty because decimal(9,2) cannot hold it
};

// One score as decimal(9,2) stores it: NaN where no finite score exists, and
// also where the column cannot hold it, which sets tooLarge.
inline double storedScore(double difference, double denominator, bool& tooLarge)
{
    if (denominator == 0 || !std::isfinite(denominator))
        return std::numeric_limits<double>::quiet_NaN();
    // A whole number of hundredths is already what decimal(9,2) stores (zero
    // without a sign); only huge or non-finite quotients take the text rule.
    const double hundredths = nearestInteger(difference * 100 / denominator);
    const double value = std::fabs(hundredths) < 1e14 ? (hundredths == 0 ? 0.0 : hundredths / 100)
                                                        : storeDecimal(hundredths / 100, 2);
    if (!(std::fabs(value) < 1e7)) {
        tooLarge = true;
        return std::numeric_limits<double>::quiet_NaN();
    }
    return value;
}

// Scores of one laboratory result x (Wynik_wej) with its expanded uncertainty
// (Niepewnosc, coverage factor 2), against the stored [X*], [SD] and [Qpt].
// Inline, so that a loop over many rows keeps the values in registers.
inline Scores computeScores(double x, std::optional<double> niepewnosc, double assigned, double sd, double qpt)
{
    const double u = niepewnosc.value_or(0) / 2;
    const double difference = x - assigned;
    const double q = nearestInteger(qpt * 1000) / 1000;  // roundPlaces(qpt, 3)
    Scores s;
    const double z = storedScore(difference, sd, s.tooLarge);
    const double zeta = storedScore(difference, std::sqrt(u * u + sd * sd), s.tooLarge);
    const double z2 = q == 0 ? 0.0 : storedScore(difference, q, s.tooLarge);
    if (!std::isnan(z))
        s.zScore = z;
    if (!std::isnan(zeta)) {
        s.zeta = zeta;
        s.zeta2 = zeta;
    }
    if (!std::isnan(z2))
        s.zScore2 = z2;
    return s;
}

// Stored values of the reserved rows by code; nullopt if absent.
std::optional<double> statisticValue(const std::vector<StatisticRow>& rows, const std::string& kodLab);

}
