#pragma once
// Homogeneity and stability of a sample's test items (ISO 13528, annex B):
// duplicate measurements of g items per component, checked against the
// scheme's own standard deviation for proficiency assessment.

#include "store/session.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <QStringList>
#include <QVector>
#include <optional>
#include <vector>

namespace iso {

// One test item's measurements; the homogeneity check takes the first two.
struct ItemMeasurements {
    std::vector<double> values;
};

struct HomogeneityCheck {
    int g = 0;                 // items with two replicates
    std::vector<double> itemMeans;
    double grandMean = 0;
    double sx = 0;             // standard deviation of the item means
    double sw = 0;             // within items: sqrt(sum w^2 / 2g)
    double ss = 0;             // between items: sqrt(max(0, sx^2 - sw^2 / 2))
    double sigmaPt = 0;
    double limit = 0;          // 0.3 sigma_pt
    bool passes = false;       // ss <= 0.3 sigma_pt
    double f1 = 0, f2 = 0;     // chi2_0.95(g-1)/(g-1), (F_0.95(g-1, g) - 1)/2
    double allowance = 0;      // F1 (0.3 sigma_pt)^2 + F2 sw^2
    bool passesAllowance = false;  // ss^2 <= allowance
    bool valid() const { return g >= 2; }
};

// Items with fewer than two values are left out; fewer than two items
// give an invalid check.
HomogeneityCheck checkHomogeneity(const std::vector<ItemMeasurements>& items, double sigmaPt);

struct StabilityCheck {
    int n1 = 0, n2 = 0;        // measurements at the two times
    double mean1 = 0, mean2 = 0;
    double difference = 0;     // |mean1 - mean2|
    double sigmaPt = 0;
    double limit = 0;          // 0.3 sigma_pt
    bool passes = false;
    bool valid() const { return n1 > 0 && n2 > 0; }
};

StabilityCheck checkStability(const std::vector<ItemMeasurements>& first, const std::vector<ItemMeasurements>& second,
                              double sigmaPt);

// The kind of a measurement set, column Badanie of TQ_Jednorodnosc.
enum class Study { Homogeneity, StabilityFirst, StabilitySecond };
QString studyCode(Study s);  // "H", "1", "2"

// The sets of a sample and component as stored, in item order.
std::vector<ItemMeasurements> readMeasurements(store::Session& s, const QString& sample, const QString& component,
                                               Study study);
// Replaces the stored set of a sample, component and study in one
// transaction (an empty list deletes it). Throws DbError.
void saveMeasurements(store::Session& s, const QString& sample, const QString& component, Study study,
                      const std::vector<ItemMeasurements>& items);

// The scheme's standard deviation for proficiency assessment of a sample
// and component as the full calculation stored it: [Qpt] in a year of the
// newer assessment, [SD] before. Empty before the calculation.
std::optional<double> schemeSigmaPt(store::Session& s, const QString& sample, const QString& component);

// The components with measurements of a sample, in the order first entered.
QStringList studiedComponents(store::Session& s, const QString& sample);
// Samples of the year with measurements.
QStringList studiedSamples(store::Session& s);

// A workbook of one row per item and one column per replicate: rows
// without a number (headings) are skipped; each other row gives the numbers
// of its cells from `firstColumn` on. False with a Polish reason.
bool readMeasurementWorkbook(const QString& path, int firstColumn, std::vector<ItemMeasurements>& items,
                             QString* error);

// Everything the page and the report show for one component.
struct ComponentStudy {
    QString component;
    std::optional<double> sigmaPt;
    HomogeneityCheck homogeneity;
    StabilityCheck stability;
};
QVector<ComponentStudy> sampleStudies(store::Session& s, const QString& sample);

// "[Qpt]" in the newer assessment, "[SD]" in the older.
QString sigmaPtCode(store::Assessment assessment);

// What sampleStudies makes of a sample's rows, for a caller that reads many
// samples at once: the measurements in the order of Id, then the stored
// sigma_pt rows newest first (the first value of a component counts).
class StudyReader {
public:
    explicit StudyReader(store::Dialect::Kind kind = store::Dialect::Kind::SQLite) : m_kind(kind) {}
    void addMeasurement(const QString& component, const QString& study, const QVariant& first, const QVariant& second);
    void addSigma(const QString& component, const QVariant& value);
    bool empty() const { return m_sets.isEmpty(); }
    QVector<ComponentStudy> studies() const;

private:
    struct Sets {
        QString component;
        std::vector<ItemMeasurements> study[3];
    };
    store::Dialect::Kind m_kind;
    QVector<Sets> m_sets;
    QHash<QString, int> m_index;
    QHash<QString, double> m_sigma;
};

// Polish verdicts: "spełnia" / "nie spełnia", with the reason when a check
// cannot be made.
QString homogeneityVerdict(const ComponentStudy& c);
QString stabilityVerdict(const ComponentStudy& c);

// Lines of text (tab-separated) of a sample's studies, for the command line
// and the report.
QStringList studyLines(const QVector<ComponentStudy>& studies);

}  // namespace iso
