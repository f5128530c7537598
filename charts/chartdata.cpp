/*
 * Reads everything one performance chart needs for a sample and component from TQ_Badania.
 * loadChart() first runs one query for the statistics rows [X*], [Ur], [SD] and [Qpt], then a
 * second one for the laboratories' rows, and fills the ChartData. The small helpers derive the
 * title, the axis step, the gross-error test and the band deviation. number() turns the database
 * values into doubles, giving 0 when a value is null or cannot be parsed.
 */
#include "charts/chartdata.h"

#include "calc/engine/number_text.h"
#include "store/session.h"
#include "store/sharedops.h"
#include "store/textkey.h"

#include <QSqlQuery>

#include <algorithm>
#include <cmath>

namespace charts {

namespace {

double number(const QVariant& v)
{
    // A null value counts as 0, like a missing statistic.
    if (v.isNull())
        return 0;
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (ok)
        return d;
    // Some drivers hand exact decimals over as text.
    const QByteArray text = v.toString().toLatin1();
    return calc::parseNumber(std::string_view(text.constData(), std::size_t(text.size()))).value_or(0);
}

}  // namespace

int ChartData::excludedCount() const
{
    return int(std::count_if(points.begin(), points.end(), [](const ChartPoint& p) { return p.excluded; }));
}

QString chartTitle(const QString& sample, const QString& componentName)
{
    return sample + QStringLiteral(" składnik: ") + componentName;
}

double axisStep(double x)
{
    const double a = std::fabs(x);
    // Example: x = -37.4 gives a = 37.4 and b = 1.87; since a < 100 this rounds to one place, 1.9.
    // x = 0 gives 0.
    const double b = a / 20;
    if (a < 1)
        return calc::roundPlaces(b, 3);
    if (a < 10)
        return calc::roundPlaces(b, 2);
    if (a < 100)
        return calc::roundPlaces(b, 1);
    return calc::roundPlaces(b, 0);
}

bool isGross(double w, double x, int factor)
{
    if (x == 0 || factor <= 0)
        return false;
    const double a = std::fabs(x);
    // The sign of w is flipped for a negative x. Example with factor 10: x = 5 makes w = 60 gross
    // (50 < 60) and w = 0.4 gross (0.5 > 0.4); x = -5 with w = -60 gives v = 60, also gross.
    const double v = x < 0 ? -w : w;
    return factor * a < v || a / factor > v;
}

double bandDeviation(const QString& year, double sd, double qpt)
{
    return store::assessmentForYear(year) == store::Assessment::Older ? sd : qpt;
}

ChartData loadChart(store::Database& db, const QString& year, const QString& sample, const calc::Component& component,
                    const ChartOptions& options)
{
    ChartData data;
    data.year = year;
    data.sample = sample;
    data.component = component.skladnik.toString();
    data.title = chartTitle(sample, data.component);
    // Any factor other than 1 is taken as 2.
    data.sdFactor = options.sdFactor == 1 ? 1 : 2;

    // The statistics: the first row of each code, 0 when it has none.
    {
        const QStringList codes{"[X*]", "[Ur]", "[SD]", "[Qpt]"};
        QVariantList params{sample};
        QString sql = QStringLiteral("SELECT Kod_lab, Wynik_wej FROM TQ_Badania WHERE Probka = ?");
        sql += calc::componentCondition(component, params);
        // The code placeholders come after the sample and the component's values, so the codes are
        // appended to params last, matching their order in the SQL.
        sql += QStringLiteral(" AND Kod_lab IN (?, ?, ?, ?) ORDER BY Id");
        for (const QString& c : codes)
            params << c;
        QSqlQuery q = db.query(sql, params);
        double values[4] = {0, 0, 0, 0};
        bool seen[4] = {false, false, false, false};
        while (q.next()) {
            // Reserved codes compare as the database compared them in the query.
            int i = -1;
            for (int k = 0; k < codes.size(); ++k)
                if (store::textKey(db, codes[k]) == store::textKey(db, q.value(0).toString()))
                    i = k;
            // With ORDER BY Id, the first row of each code wins and later duplicates are ignored.
            if (i < 0 || seen[i])
                continue;
            seen[i] = true;
            values[i] = number(q.value(1));
        }
        data.x = values[0];
        data.ur = values[1];
        data.sd = values[2];
        data.qpt = values[3];
    }
    data.s = bandDeviation(year, data.sd, data.qpt);
    data.axisStep = axisStep(data.x);

    // The laboratories: rows with a working value; the statistics of the
    // older assessment and the common ones are left out by code, [Qpt] and
    // [RSD2] have no working value.
    QVariantList params{sample};
    QString sql = QStringLiteral("SELECT Kod_lab, Wynik_wej, Niepewnosc FROM TQ_Badania WHERE Probka = ?");
    sql += calc::componentCondition(component, params);
    sql += QStringLiteral(" AND Wynik IS NOT NULL");
    sql += store::excludeCodes(QStringLiteral("Kod_lab"), store::statisticsListExclusions(), params);
    sql += options.ascending ? QStringLiteral(" ORDER BY Wynik_wej, Kod_lab, Id")
                             : QStringLiteral(" ORDER BY Kod_lab, Id");
    QSqlQuery q = db.query(sql, params);
    while (q.next()) {
        ChartPoint p;
        p.kodLab = q.value(0).toString();
        // Any other reserved row that carries a working value is still not a laboratory.
        if (store::isReservedCode(p.kodLab))
            continue;
        p.result = number(q.value(1));
        p.w = p.result;
        p.u = number(q.value(2));
        // Any grossFactor other than 100 is treated as 10. An excluded point is drawn at X with no
        // bar, while result keeps the reported value.
        if (options.hideGross && isGross(p.w, data.x, options.grossFactor == 100 ? 100 : 10)) {
            p.excluded = true;
            p.w = data.x;
            p.u = 0;
        }
        data.points.push_back(p);
    }
    return data;
}

}  // namespace charts
