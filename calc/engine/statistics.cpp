#include "calc/engine/statistics.h"

#include "calc/engine/number_text.h"

#include <cmath>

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

} // namespace

double roundAssigned(double x)
{
    double r = roundWithAddition(x, 4, 0.000001);
    if (r >= 0.001)
        r = roundWithAddition(x, 3, 0.0001);
    if (r >= 1)
        r = roundWithAddition(x, 2, 0.001);
    if (r >= 10)
        r = roundWithAddition(x, 1, 0.01);
    if (r >= 100)
        r = roundPlaces(x, 0);
    return r;
}

double roundSpread(double s)
{
    double r = s;
    if (r >= 0.001)
        r = roundPlaces(s, 4);
    if (r >= 0.01)
        r = roundPlaces(s, 3);
    if (r >= 1)
        r = roundPlaces(s, 2);
    if (r >= 10)
        r = roundPlaces(s, 1);
    if (r >= 100)
        r = roundPlaces(s, 0);
    return r;
}

double roundExpanded(double ux)
{
    const double u = 2 * ux;
    double r = u;
    if (r >= 0.001)
        r = roundPlaces(u, 5);
    if (r >= 0.01)
        r = roundPlaces(u, 4);
    if (r >= 0.1)
        r = roundPlaces(u, 3);
    if (r >= 1)
        r = roundPlaces(u, 2);
    if (r >= 10)
        r = roundPlaces(u, 1);
    if (r >= 100)
        r = roundPlaces(u, 0);
    return r;
}

double roundSd(double sd)
{
    double r = roundPlaces(sd, 4);
    if (r >= 0.001)
        r = roundPlaces(sd, 3);
    if (r >= 1)
        r = roundPlaces(sd, 2);
    if (r >= 10)
        r = roundPlaces(sd, 1);
    if (r >= 100)
        r = roundPlaces(sd, 0);
    return r;
}

double roundCappedSd(double sd)
{
    double r = sd;
    if (r < 0.001)
        r = roundPlaces(r, 4);
    if (r >= 0.001)
        r = roundPlaces(r, 3);
    if (r >= 1)
        r = roundPlaces(r, 2);
    if (r >= 10)
        r = roundPlaces(r, 1);
    if (r >= 100)
        r = roundPlaces(r, 0);
    return r;
}

double roundTargetSpread(double qpt)
{
    double r = roundPlaces(qpt, 4);
    if (r >= 0.001)
        r = roundPlaces(r, 4);
    if (r >= 0.01)
        r = roundPlaces(r, 3);
    if (r >= 1)
        r = roundPlaces(r, 2);
    if (r >= 10)
        r = roundPlaces(r, 1);
    if (r >= 100)
        r = roundPlaces(r, 0);
    return r;
}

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
