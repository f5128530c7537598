/*
 * Reads a sample's calculation rows into data per component and derives ISO 13528 checks from it.
 * SampleReader keys components by a normalised Skladnik and Nr, keeps the reserved-code rows
 * ([X*], [Ux], [Ur] and the sigma code of the assessment) as the component's statistics and the
 * usable laboratory rows as results; readSample feeds it rows in Id order. The score functions,
 * the assigned-value check, the pivot table and the estimator comparison then work on that data
 * alone, rounding each score to two places through ratio.
 */
#include "iso/scores.h"

#include "calc/engine/worksheet.h"
#include "store/sharedops.h"
#include "store/textkey.h"

#include <QHash>
#include <QSqlQuery>
#include <algorithm>
#include <cmath>

namespace iso {

namespace {

// A NULL Skladnik gets a fixed control character instead of a textKey, and a NULL Nr an empty
// number, so the constructor and add build equal keys for the same row.
QString componentKey(store::Dialect::Kind kind, const QVariant& skladnik, const QVariant& nr)
{
    return (skladnik.isNull() ? QStringLiteral("\x1E") : store::textKey(kind, skladnik.toString())) + QChar(0x1F)
           + (nr.isNull() ? QString() : QString::number(nr.toInt()));
}

std::optional<double> twoPlaces(double value)
{
    // A non-finite quotient becomes empty rather than being rounded.
    if (!std::isfinite(value))
        return std::nullopt;
    return calc::roundPlaces(value, 2);
}

std::optional<double> ratio(double difference, double denominator)
{
    // The negated test also rejects a NaN denominator; e.g. sigma_pt = 0 with u(x_pt) = 0 gives an
    // empty score.
    if (!(denominator > 0))
        return std::nullopt;
    return twoPlaces(difference / denominator);
}

}  // namespace

SampleReader::SampleReader(store::Dialect::Kind kind, store::Assessment assessment,
                           const QVector<calc::Component>& components)
    : m_kind(kind),
      m_sigmaCode(assessment == store::Assessment::Newer ? QStringLiteral("[Qpt]") : QStringLiteral("[SD]"))
{
    for (const calc::Component& c : components) {
        const QString key = componentKey(kind, c.skladnik, c.nr);
        // A component listed twice keeps its first entry, so the rows of both land in one
        // ComponentData.
        if (m_index.contains(key))
            continue;
        m_index.insert(key, int(m_list.size()));
        ComponentData d;
        d.component = c;
        m_list.push_back(d);
    }
}

void SampleReader::add(const QString& lab, const QVariant& skladnik, const QVariant& nr, const QVariant& zn,
                       const QVariant& blok, const QVariant& wynik, const QVariant& niepewnosc)
{
    const auto it = m_index.constFind(componentKey(m_kind, skladnik, nr));
    // Rows of components outside the list, and rows without a Wynik_wej, are dropped.
    if (it == m_index.constEnd() || wynik.isNull())
        return;
    ComponentData& d = m_list[*it];
    const double value = wynik.toDouble();
    if (store::isReservedCode(lab)) {
        // The first row of each statistic in Id order wins; later duplicates are ignored. Reserved
        // codes that match none of the four branches are dropped by the return.
        auto keep = [&](std::optional<double>& slot) {
            if (!slot)
                slot = value;
        };
        if (lab.compare(QLatin1String("[X*]"), Qt::CaseInsensitive) == 0)
            keep(d.xpt);
        else if (lab.compare(QLatin1String("[Ux]"), Qt::CaseInsensitive) == 0)
            keep(d.uxpt);
        else if (lab.compare(QLatin1String("[Ur]"), Qt::CaseInsensitive) == 0)
            keep(d.Uxpt);
        else if (lab.compare(m_sigmaCode, Qt::CaseInsensitive) == 0)
            keep(d.sigmaPt);
        return;
    }
    // The rows the statistics take: no sign, not blocked (NULL counts as
    // blocked, as in the working list).
    if (!zn.isNull() || blok.isNull() || blok.toBool())
        return;
    LabResult r;
    r.lab = lab;
    r.x = value;
    // Without Niepewnosc the result has no expanded uncertainty, which later leaves zeta and E_n
    // empty for it.
    if (!niepewnosc.isNull())
        r.expanded = niepewnosc.toDouble();
    d.labs.push_back(r);
}

QVector<ComponentData> readSample(store::Session& s, const QString& sample)
{
    // The component list is read first so that the reader knows every key before the rows arrive.
    SampleReader reader(s.db.dialect().kind(), s.assessment, calc::componentList(s.db, sample));
    QSqlQuery q = s.db.query(QStringLiteral("SELECT Kod_lab, Skladnik, Nr, Zn, Blok, Wynik_wej, Niepewnosc FROM TQ_Badania "
                                            "WHERE Rok = ? AND Probka = ? ORDER BY Id"),
                             {s.year.toInt(), sample});
    while (q.next())
        reader.add(q.value(0).toString(), q.value(1), q.value(2), q.value(3), q.value(4), q.value(5), q.value(6));
    return reader.take();
}

std::optional<double> zPrime(double x, double xpt, double sigmaPt, double uxpt)
{
    // E.g. x = 10.5, x_pt = 10, sigma_pt = 0.4, u(x_pt) = 0.3: the denominator is 0.5 and z' =
    // 1.00.
    return ratio(x - xpt, std::sqrt(sigmaPt * sigmaPt + uxpt * uxpt));
}

std::optional<double> zetaWithAssigned(double x, std::optional<double> expanded, double xpt, double uxpt)
{
    if (!expanded)
        return std::nullopt;
    // The expanded uncertainty is halved to a standard one; e.g. U = 0.6 and u(x_pt) = 0.4 give a
    // denominator of 0.5.
    const double u = *expanded / 2;
    return ratio(x - xpt, std::sqrt(u * u + uxpt * uxpt));
}

std::optional<double> enScore(double x, std::optional<double> expanded, double xpt, double Uxpt)
{
    if (!expanded)
        return std::nullopt;
    // E_n combines the two expanded uncertainties directly, without halving.
    return ratio(x - xpt, std::sqrt(*expanded * *expanded + Uxpt * Uxpt));
}

AssignedValueCheck checkAssignedValue(const ComponentData& c)
{
    AssignedValueCheck a;
    a.component = c.name();
    a.xpt = c.xpt;
    a.uxpt = c.uxpt;
    a.sigmaPt = c.sigmaPt;
    // x_pt is not needed for the check; the result is known only when u(x_pt) and a positive
    // sigma_pt are stored.
    a.known = c.uxpt && c.sigmaPt && *c.sigmaPt > 0;
    if (a.known) {
        a.ratio = *c.uxpt / *c.sigmaPt;
        // E.g. u(x_pt) = 0.12 and sigma_pt = 0.5 give a ratio of 0.24 and pass; 0.2 would give 0.4
        // and fail.
        a.adequate = *c.uxpt <= 0.3 * *c.sigmaPt;
    }
    return a;
}

QString uncertaintyScoreTitle(UncertaintyScore kind)
{
    switch (kind) {
    case UncertaintyScore::ZPrime: return QStringLiteral("z'");
    case UncertaintyScore::Zeta: return QString::fromUtf8("ζ (u(xpt))");
    case UncertaintyScore::En: return QStringLiteral("En");
    }
    return {};
}

results::PivotTable uncertaintyScoreTable(store::Session& s, const QString& sample, UncertaintyScore kind)
{
    return uncertaintyScoreTable(readSample(s, sample), sample, results::pivotInput(s, sample).laboratories,
                                 s.db.dialect().kind(), kind);
}

results::PivotTable uncertaintyScoreTable(const QVector<ComponentData>& data, const QString& sample,
                                          const QStringList& laboratories, store::Dialect::Kind dk,
                                          UncertaintyScore kind)
{
    results::PivotTable t;
    // z' is shown as the z table is; zeta and E_n share the zeta kind.
    t.kind = kind == UncertaintyScore::ZPrime ? results::PivotKind::ZScore : results::PivotKind::Zeta;
    t.columns << QStringLiteral("Kod_lab");
    // Scores by laboratory and component.
    QHash<QString, QVector<std::optional<double>>> byLab;
    for (int i = 0; i < data.size(); ++i) {
        const ComponentData& c = data[i];
        // A column is added even for a component without statistics, so column i + 1 always
        // belongs to data[i]; that column's cells stay empty.
        t.columns << results::componentColumnName(c.name());
        if (!c.xpt || !c.uxpt || !c.sigmaPt) {
            t.notes << QStringLiteral("%1, %2: brak statystyk obliczenia.").arg(sample, c.name());
            continue;
        }
        for (const LabResult& r : c.labs) {
            std::optional<double> score;
            switch (kind) {
            case UncertaintyScore::ZPrime: score = zPrime(r.x, *c.xpt, *c.sigmaPt, *c.uxpt); break;
            case UncertaintyScore::Zeta: score = zetaWithAssigned(r.x, r.expanded, *c.xpt, *c.uxpt); break;
            // Without a stored [Ur], E_n uses twice u(x_pt) as the expanded uncertainty of the
            // assigned value.
            case UncertaintyScore::En: score = enScore(r.x, r.expanded, *c.xpt, c.Uxpt.value_or(2 * *c.uxpt)); break;
            }
            // Laboratories are keyed by textKey, and each row is sized to all components so that
            // index i is valid. A cell is overwritten only while it is empty, so a later result
            // fills it if an earlier one gave no score.
            auto& row = byLab[store::textKey(dk, r.lab)];
            row.resize(data.size());
            if (!row[i])
                row[i] = score;
        }
    }
    // An empty cell is a null QVariant of type double rather than an untyped null.
    const QVariant none(QMetaType::fromType<double>());
    // Rows follow the year's list; laboratories with results that are not on it get no row, nor do
    // listed ones without results.
    for (const QString& code : laboratories) {
        if (store::isReservedCode(code))
            continue;
        const auto it = byLab.constFind(store::textKey(dk, code));
        if (it == byLab.constEnd())
            continue;
        QVariantList row{code};
        for (const auto& v : *it)
            row << (v ? QVariant(*v) : none);
        t.rows.push_back(row);
    }
    return t;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return std::nan("");
    std::sort(v.begin(), v.end());
    const std::size_t k = v.size() / 2;
    // E.g. {1, 3, 5, 7}: k = 2 and the median is (3 + 5) / 2 = 4.
    return v.size() % 2 ? v[k] : (v[k - 1] + v[k]) / 2;
}

double quantile(std::vector<double> v, double p)
{
    if (v.empty())
        return std::nan("");
    std::sort(v.begin(), v.end());
    // E.g. four sorted values and p = 0.75: h = 2.25, so the result is v[2] + 0.25 (v[3] - v[2]);
    // hi is clamped so that p = 1 returns the largest value.
    const double h = (double(v.size()) - 1) * p;
    const std::size_t lo = std::size_t(std::floor(h));
    const std::size_t hi = std::min(lo + 1, v.size() - 1);
    return v[lo] + (h - double(lo)) * (v[hi] - v[lo]);
}

double normalizedIqr(const std::vector<double>& v)
{
    return 0.7413 * (quantile(v, 0.75) - quantile(v, 0.25));
}

double made(const std::vector<double>& v)
{
    // An empty input gives a NaN median and so a NaN MADe.
    const double m = median(v);
    std::vector<double> deviations;
    deviations.reserve(v.size());
    for (double x : v)
        deviations.push_back(std::fabs(x - m));
    // E.g. {1, 2, 3, 4, 10}: the median is 3, the deviations {2, 1, 0, 1, 7} have median 1, so
    // MADe = 1.483.
    return 1.483 * median(deviations);
}

int scoreClass(double z)
{
    const double a = std::fabs(z);
    // The bounds belong to the lower class: |z| = 2 is class 0 and |z| = 3 class 1.
    return a <= 2 ? 0 : (a <= 3 ? 1 : 2);
}

QString estimatorName(Estimator e)
{
    switch (e) {
    case Estimator::AlgorithmA: return QStringLiteral("Algorytm A");
    case Estimator::MedianNiqr: return QStringLiteral("Mediana, nIQR");
    case Estimator::MedianMade: return QStringLiteral("Mediana, MADe");
    }
    return {};
}

EstimatorComparison compareEstimators(const ComponentData& c)
{
    EstimatorComparison e;
    e.component = c.name();
    e.n = int(c.labs.size());
    std::vector<double> values;
    std::vector<calc::SourceRow> rows;
    for (const LabResult& r : c.labs) {
        values.push_back(r.x);
        calc::SourceRow row;
        row.kodLab = r.lab.toStdString();
        row.wynikWej = r.x;
        row.niepewnosc = r.expanded;
        rows.push_back(row);
    }
    // Algorithm A runs with default options; its entry is filled only when the engine reports a
    // calculation, taking [X*] as x_pt and [S*] as s.
    const calc::CalculationRun run = calc::runCalculation(rows, calc::CalculationOptions{});
    if (run.outcome.calculated) {
        e.estimates[0] = {true, *calc::statisticValue(run.outcome.statistics, "[X*]"),
                          *calc::statisticValue(run.outcome.statistics, "[S*]")};
    }
    // The median estimators need at least one result.
    if (!values.empty()) {
        const double m = median(values);
        e.estimates[1] = {true, m, normalizedIqr(values)};
        e.estimates[2] = {true, m, made(values)};
    }
    for (const LabResult& r : c.labs) {
        VerdictDifference d;
        d.lab = r.lab;
        d.x = r.x;
        bool differs = false;
        // -2 marks that no estimator has been seen yet; class -1 marks an empty z (s not
        // positive), so a laboratory with a score from one estimator and none from another is
        // listed too.
        int first = -2;
        for (int k = 0; k < EstimatorCount; ++k) {
            const Estimate& est = e.estimates[k];
            if (!est.available)
                continue;
            d.z[k] = ratio(r.x - est.xpt, est.s);
            d.cls[k] = d.z[k] ? scoreClass(*d.z[k]) : -1;
            if (first == -2)
                first = d.cls[k];
            else if (d.cls[k] != first)
                differs = true;
        }
        if (differs)
            e.differing.push_back(d);
    }
    return e;
}

QVector<EstimatorComparison> compareEstimators(store::Session& s, const QString& sample)
{
    QVector<EstimatorComparison> list;
    // The sample is read once and each of its components compared in list order.
    for (const ComponentData& c : readSample(s, sample))
        list.push_back(compareEstimators(c));
    return list;
}

}  // namespace iso
