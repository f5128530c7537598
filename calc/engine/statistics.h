#pragma once

// The published statistics of a sample and component and the scores of a
// laboratory row, from the final values of the robust iteration.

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

// Scores of one laboratory result x (Wynik_wej) with its expanded uncertainty
// (Niepewnosc, coverage factor 2), against the stored [X*], [SD] and [Qpt].
Scores computeScores(double x, std::optional<double> niepewnosc, double assigned, double sd, double qpt);

// Stored values of the reserved rows by code; nullopt if absent.
std::optional<double> statisticValue(const std::vector<StatisticRow>& rows, const std::string& kodLab);

}
