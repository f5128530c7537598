#include "calc/engine/statistics.h"

#include "calc/engine/number_text.h"

#include <array>
#include <cmath>
#include <limits>

namespace calc {

namespace {

double roundWithAddition(double value, int places, double addition)
{
    constexpr double powers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    const double scale = powers[places];
    return nearestInteger(value * scale + addition) / scale;
}

StatisticRow statistic(const char* code, int lp, double value, char separator)
{
    char text[kGeneralTextMax];
    return StatisticRow{code, lp, value, std::string(text, formatGeneralTo(value, separator, text))};
}

// A rounding rule is a ladder of rungs climbed in order: while the value
// reached so far lies in [from, below), it is rounded again to the rung's
// places (rule A adds a small amount first so that halves go up). A rung
// rounds either the rule's input or the value reached so far.
constexpr double kAlways = -std::numeric_limits<double>::infinity();
constexpr double kNever = std::numeric_limits<double>::infinity();

struct Rung {
    double from = kAlways;
    int places = 0;
    double addition = 0;
    double below = kNever;
};

struct Ladder {
    bool roundsReached = false;  // false: every rung rounds the input
    std::array<Rung, 6> rungs{};
    std::size_t count = 0;
};

double climb(const Ladder& ladder, double input)
{
    double r = input;
    for (std::size_t i = 0; i < ladder.count; ++i) {
        const Rung& g = ladder.rungs[i];
        if (!(r >= g.from && r < g.below))
            continue;
        const double v = ladder.roundsReached ? r : input;
        r = g.addition != 0 ? roundWithAddition(v, g.places, g.addition) : roundPlaces(v, g.places);
    }
    return r;
}

constexpr Ladder kAssigned{false, {{{kAlways, 4, 0.000001}, {0.001, 3, 0.0001}, {1, 2, 0.001}, {10, 1, 0.01}, {100, 0}}}, 5};
constexpr Ladder kSpread{false, {{{0.001, 4}, {0.01, 3}, {1, 2}, {10, 1}, {100, 0}}}, 5};
constexpr Ladder kExpanded{false, {{{0.001, 5}, {0.01, 4}, {0.1, 3}, {1, 2}, {10, 1}, {100, 0}}}, 6};
constexpr Ladder kSd{false, {{{kAlways, 4}, {0.001, 3}, {1, 2}, {10, 1}, {100, 0}}}, 5};
constexpr Ladder kCappedSd{true, {{{kAlways, 4, 0, 0.001}, {0.001, 3}, {1, 2}, {10, 1}, {100, 0}}}, 5};
constexpr Ladder kTargetSpread{true, {{{kAlways, 4}, {0.001, 4}, {0.01, 3}, {1, 2}, {10, 1}, {100, 0}}}, 6};

} // namespace

double roundAssigned(double x) { return climb(kAssigned, x); }
double roundSpread(double s) { return climb(kSpread, s); }
double roundExpanded(double ux) { return climb(kExpanded, 2 * ux); }
double roundSd(double sd) { return climb(kSd, sd); }
double roundCappedSd(double sd) { return climb(kCappedSd, sd); }
double roundTargetSpread(double qpt) { return climb(kTargetSpread, qpt); }

std::vector<StatisticRow> computeStatistics(const FinalValues& fields, const TemplateSettings& tmpl, char separator)
{
    std::vector<StatisticRow> rows;
    rows.reserve(8);

    const double assigned = storeDecimal(roundAssigned(fields.xStar), 5);
    rows.push_back(statistic("[X*]", 1, assigned, separator));

    rows.push_back(statistic("[S*]", 2, storeDecimal(roundSpread(fields.sStar), 5), separator));

    // Both uncertainties reach their column as text.
    const auto viaText = [separator](double v) {
        return storeDecimalText(formatGeneral(v, separator), 5).value_or(storeDecimal(v, 5));
    };
    rows.push_back(statistic("[Ux]", 3, viaText(roundSpread(fields.ux)), separator));
    rows.push_back(statistic("[Ur]", 3, viaText(roundExpanded(fields.ux)), separator));

    // An assigned value of 0 has no relative spread; [RSD] stays 0 rather
    // than dividing by zero. A spread is never negative: below zero (blank-
    // corrected traces) the relative values and the cap take |X|.
    const double magnitude = std::fabs(assigned);
    double rsd = assigned != 0 ? roundPlaces(100 * fields.sd / magnitude, 2) : 0;
    double sd = 0;
    if (rsd > 25) {
        sd = storeDecimal(roundCappedSd(0.25 * magnitude), 5);
        rsd = 25;
    } else {
        sd = storeDecimal(roundSd(fields.sd), 5);
    }
    rows.push_back(statistic("[SD]", 4, sd, separator));

    if (rsd < 25) {
        rsd = assigned != 0 ? roundPlaces(100 * sd / magnitude, 2) : 0;
        if (rsd > 25)
            rsd = 25;
    }
    rows.push_back(statistic("[RSD]", 5, storeDecimal(rsd, 5), separator));

    double rsd2 = 0;
    if (!tmpl.rsd2Zero && tmpl.rsd)
        rsd2 = nearestInteger(storeDecimal(*tmpl.rsd, 5));
    rows.push_back(statistic("[RSD2]", 5, storeDecimal(rsd2, 5), separator));

    rows.push_back(statistic("[Qpt]", 5, storeDecimal(roundTargetSpread(magnitude * rsd2 / 100), 5), separator));
    return rows;
}

std::optional<double> statisticValue(const std::vector<StatisticRow>& rows, const std::string& kodLab)
{
    for (const auto& row : rows)
        if (row.kodLab == kodLab)
            return row.value;
    return std::nullopt;
}

}
