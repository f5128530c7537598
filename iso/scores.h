#pragma once
// What the scheme's own statistics of a sample say under ISO 13528: whether
// the assigned value is known well enough for the scores, the scores that
// take its uncertainty into account (z', zeta with u(x_pt), E_n), and
// whether a laboratory's classification depends on the estimator. Nothing
// here is stored: the scheme's own scores stay as they are.

#include "calc/calculation.h"
#include "results/pivot.h"
#include "store/session.h"

#include <QHash>
#include <QString>
#include <QVector>
#include <optional>
#include <vector>

namespace iso {

// A laboratory's result that the statistics use (no sign, not blocked).
struct LabResult {
    QString lab;
    double x = 0;
    std::optional<double> expanded;  // Niepewnosc, coverage factor 2
};

// One component of a sample: the scheme's stored statistics and the results.
struct ComponentData {
    calc::Component component;
    std::optional<double> xpt;      // [X*]
    std::optional<double> uxpt;     // [Ux]
    std::optional<double> Uxpt;     // [Ur]
    std::optional<double> sigmaPt;  // [Qpt] in the newer assessment, [SD] in the older
    std::vector<LabResult> labs;    // in the order of Id
    QString name() const { return component.skladnik.toString(); }
};

// One read of a sample's calculation rows, grouped by the component list.
QVector<ComponentData> readSample(store::Session& s, const QString& sample);

// What readSample makes of a sample's rows, given one at a time in the
// order of Id (for a caller that reads many samples at once).
class SampleReader {
public:
    SampleReader(store::Dialect::Kind kind, store::Assessment assessment, const QVector<calc::Component>& components);
    // Kod_lab, Skladnik, Nr, Zn, Blok, Wynik_wej, Niepewnosc of a row.
    void add(const QString& lab, const QVariant& skladnik, const QVariant& nr, const QVariant& zn,
             const QVariant& blok, const QVariant& wynik, const QVariant& niepewnosc);
    QVector<ComponentData> take() { return std::move(m_list); }

private:
    store::Dialect::Kind m_kind;
    QString m_sigmaCode;
    QVector<ComponentData> m_list;
    QHash<QString, int> m_index;
};

// Scores of one result, each as 2 decimals (ties to even); empty where the
// denominator is 0 or an uncertainty is missing.
std::optional<double> zPrime(double x, double xpt, double sigmaPt, double uxpt);
std::optional<double> zetaWithAssigned(double x, std::optional<double> expanded, double xpt, double uxpt);
std::optional<double> enScore(double x, std::optional<double> expanded, double xpt, double Uxpt);

// u(x_pt) against 0.3 sigma_pt.
struct AssignedValueCheck {
    QString component;
    std::optional<double> xpt, uxpt, sigmaPt;
    double ratio = 0;        // u(x_pt) / sigma_pt
    bool known = false;      // both values stored and sigma_pt > 0
    bool adequate = false;   // u(x_pt) <= 0.3 sigma_pt
};
AssignedValueCheck checkAssignedValue(const ComponentData& c);

enum class UncertaintyScore { ZPrime, Zeta, En };
QString uncertaintyScoreTitle(UncertaintyScore kind);  // "z'", "zeta (u(xpt))", "En"

// A table like the z table: one row per laboratory of the year's list, one
// column per component; exported and copied by the same functions.
results::PivotTable uncertaintyScoreTable(store::Session& s, const QString& sample, UncertaintyScore kind);
// The same from a sample read once, for the laboratories of the year's list
// in its order (reserved codes are passed over).
results::PivotTable uncertaintyScoreTable(const QVector<ComponentData>& data, const QString& sample,
                                          const QStringList& laboratories, store::Dialect::Kind dialect,
                                          UncertaintyScore kind);

// Robust estimators beside the scheme's Algorithm A.
double median(std::vector<double> v);
// Quartile by linear interpolation between order statistics (the common
// default, "type 7").
double quantile(std::vector<double> v, double p);
double normalizedIqr(const std::vector<double>& v);  // 0.7413 x IQR
double made(const std::vector<double>& v);            // 1.483 x median |x - median|

// Class of a score: 0 for |z| <= 2, 1 for 2 < |z| <= 3, 2 for |z| > 3.
int scoreClass(double z);

enum class Estimator { AlgorithmA, MedianNiqr, MedianMade };
inline constexpr int EstimatorCount = 3;
QString estimatorName(Estimator e);

struct Estimate {
    bool available = false;
    double xpt = 0;
    double s = 0;
};

struct VerdictDifference {
    QString lab;
    double x = 0;
    std::optional<double> z[EstimatorCount];
    int cls[EstimatorCount] = {-1, -1, -1};
};

struct EstimatorComparison {
    QString component;
    int n = 0;
    Estimate estimates[EstimatorCount];
    QVector<VerdictDifference> differing;  // laboratories whose class is not the same for all
};

// Algorithm A through the scheme's own engine (the same iteration, rounding
// and minimum of results as the full calculation), the others on the same
// results. z = (x - x_pt) / s of each estimator, 2 decimals.
EstimatorComparison compareEstimators(const ComponentData& c);
QVector<EstimatorComparison> compareEstimators(store::Session& s, const QString& sample);

}  // namespace iso
