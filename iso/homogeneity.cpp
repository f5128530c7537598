/*
 * Computes homogeneity and stability checks for a sample's test items and keeps their measurements
 * in TQ_Jednorodnosc. checkHomogeneity turns each item's first two replicates into a mean and a
 * squared difference and derives sx, sw and ss. It compares ss with 0.3 sigma_pt both plainly and
 * against an allowance built from chi-squared and F quantiles. checkStability compares the overall
 * means of two measurement times. sampleStudies reads a sample's measurements and stored sigma_pt
 * through StudyReader, which groups them by component and study before running both checks;
 * verdicts and tab-separated lines turn the results into text.
 */
#include "iso/homogeneity.h"

#include "iso/quantiles.h"
#include "iso/texts.h"
#include "office/xlsxpackage.h"
#include "store/sharedops.h"
#include "store/textkey.h"

#include <QHash>

#include <QDateTime>
#include <QLocale>
#include <QSqlQuery>
#include <cmath>
#include <map>
#include <utility>

namespace iso {

HomogeneityCheck checkHomogeneity(const std::vector<ItemMeasurements>& items, double sigmaPt)
{
    HomogeneityCheck h;
    h.sigmaPt = sigmaPt;
    h.limit = 0.3 * sigmaPt;
    double sumW2 = 0;
    for (const auto& item : items) {
        // Values beyond the second are ignored, and items with fewer than two are not counted in
        // g.
        if (item.values.size() < 2)
            continue;
        const double a = item.values[0], b = item.values[1];
        h.itemMeans.push_back((a + b) / 2);
        sumW2 += (a - b) * (a - b);
    }
    // With fewer than two usable items only the means and limit are filled and both pass flags
    // stay false.
    h.g = int(h.itemMeans.size());
    if (!h.valid())
        return h;
    double sum = 0;
    for (double m : h.itemMeans)
        sum += m;
    h.grandMean = sum / h.g;
    double squares = 0;
    for (double m : h.itemMeans)
        squares += (m - h.grandMean) * (m - h.grandMean);
    // Items (10,12), (11,11), (12,14) give means 11, 11, 13, so sx = sqrt(2.667/2) = 1.155, sw =
    // sqrt(8/6) = 1.155 and ss = sqrt(1.333 - 0.667) = 0.816, which passes for sigma_pt 3 (limit
    // 0.9).
    h.sx = std::sqrt(squares / (h.g - 1));
    h.sw = std::sqrt(sumW2 / (2.0 * h.g));
    // When the within-item spread dominates, the clamp makes ss 0 instead of the root of a
    // negative number.
    h.ss = std::sqrt(std::max(0.0, h.sx * h.sx - h.sw * h.sw / 2));
    h.passes = h.ss <= h.limit;
    // The factors depend on g alone and cost a root search each: a year's
    // studies have a handful of different g among thousands of checks.
    thread_local std::map<int, std::pair<double, double>> factors;
    auto known = factors.find(h.g);
    if (known == factors.end())
        known = factors
                    .emplace(h.g, std::make_pair(chiSquaredQuantile(0.95, h.g - 1) / (h.g - 1),
                                                 (fQuantile(0.95, h.g - 1, h.g) - 1) / 2))
                    .first;
    h.f1 = known->second.first;
    h.f2 = known->second.second;
    // The allowance compares squares: ss^2 against F1 limit^2 + F2 sw^2.
    h.allowance = h.f1 * h.limit * h.limit + h.f2 * h.sw * h.sw;
    h.passesAllowance = h.ss * h.ss <= h.allowance;
    return h;
}

namespace {

// Averages every value of every item, whatever each item's count; with no values n is 0, the mean
// is 0, and valid() then refuses the check.
void meanOf(const std::vector<ItemMeasurements>& items, int& n, double& mean)
{
    double sum = 0;
    n = 0;
    for (const auto& item : items)
        for (double v : item.values) {
            sum += v;
            ++n;
        }
    mean = n ? sum / n : 0;
}

}  // namespace

StabilityCheck checkStability(const std::vector<ItemMeasurements>& first, const std::vector<ItemMeasurements>& second,
                              double sigmaPt)
{
    StabilityCheck st;
    st.sigmaPt = sigmaPt;
    st.limit = 0.3 * sigmaPt;
    meanOf(first, st.n1, st.mean1);
    meanOf(second, st.n2, st.mean2);
    st.difference = std::fabs(st.mean1 - st.mean2);
    // Both times need at least one value before the difference can pass.
    st.passes = st.valid() && st.difference <= st.limit;
    return st;
}

QString studyCode(Study s)
{
    // These codes are what column Badanie holds; an unlisted value gives an empty code.
    switch (s) {
    case Study::Homogeneity: return QStringLiteral("H");
    case Study::StabilityFirst: return QStringLiteral("1");
    case Study::StabilitySecond: return QStringLiteral("2");
    }
    return {};
}

std::vector<ItemMeasurements> readMeasurements(store::Session& s, const QString& sample, const QString& component,
                                               Study study)
{
    QSqlQuery q = s.db.query(QStringLiteral("SELECT Pomiar1, Pomiar2 FROM TQ_Jednorodnosc WHERE Rok = ? AND Probka = ? "
                                            "AND Skladnik = ? AND Badanie = ? ORDER BY Lp"),
                             {s.year.toInt(), sample, component, studyCode(study)});
    std::vector<ItemMeasurements> items;
    while (q.next()) {
        ItemMeasurements item;
        // A NULL replicate is dropped, but the item is still kept so that item positions follow
        // Lp.
        for (int i = 0; i < 2; ++i)
            if (!q.value(i).isNull())
                item.values.push_back(q.value(i).toDouble());
        items.push_back(item);
    }
    return items;
}

void saveMeasurements(store::Session& s, const QString& sample, const QString& component, Study study,
                      const std::vector<ItemMeasurements>& items)
{
    store::Transaction tx(s.db);
    // Delete then insert replaces the set; an empty list leaves only the delete.
    s.db.execute(QStringLiteral("DELETE FROM TQ_Jednorodnosc WHERE Rok = ? AND Probka = ? AND Skladnik = ? AND "
                                "Badanie = ?"),
                 {s.year.toInt(), sample, component, studyCode(study)});
    // One nextId call, then consecutive ids within the same transaction.
    int id = store::nextId(s.db, QStringLiteral("TQ_Jednorodnosc"));
    const QDateTime now = QDateTime::currentDateTime();
    store::PreparedStatement insert(
        s.db, QStringLiteral("INSERT INTO TQ_Jednorodnosc (Id, Rok, Probka, Skladnik, Badanie, Lp, Pomiar1, Pomiar2, "
                             "Kod_operatora, Data) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    int lp = 0;
    const QVariant none(QMetaType::fromType<double>());
    for (const auto& item : items) {
        ++lp;
        // Only the first two values of an item are saved; missing ones go in as typed NULLs.
        insert.run({id++, s.year.toInt(), sample, component, studyCode(study), lp,
                    item.values.size() > 0 ? QVariant(item.values[0]) : none,
                    item.values.size() > 1 ? QVariant(item.values[1]) : none, s.login.operatorCode, now});
    }
    tx.commit();
}

std::optional<double> schemeSigmaPt(store::Session& s, const QString& sample, const QString& component)
{
    // Same code choice as sigmaPtCode; the newest row is taken, and NULL gives no value.
    const QString code = s.assessment == store::Assessment::Newer ? QStringLiteral("[Qpt]") : QStringLiteral("[SD]");
    QSqlQuery q = s.db.query(QStringLiteral("SELECT Wynik_wej FROM TQ_Badania WHERE Rok = ? AND Probka = ? AND "
                                            "Skladnik = ? AND Kod_lab = ? ORDER BY Id DESC"),
                             {s.year.toInt(), sample, component, code});
    if (q.next() && !q.value(0).isNull())
        return q.value(0).toDouble();
    return std::nullopt;
}

QStringList studiedComponents(store::Session& s, const QString& sample)
{
    // Ordering by each component's smallest Id lists components in the order they were first
    // entered.
    QSqlQuery q = s.db.query(QStringLiteral("SELECT Skladnik, min(Id) FROM TQ_Jednorodnosc WHERE Rok = ? AND Probka = ? "
                                            "GROUP BY Skladnik ORDER BY 2"),
                             {s.year.toInt(), sample});
    QStringList list;
    while (q.next())
        list << q.value(0).toString();
    return list;
}

QStringList studiedSamples(store::Session& s)
{
    QSqlQuery q = s.db.query(
        QStringLiteral("SELECT DISTINCT Probka FROM TQ_Jednorodnosc WHERE Rok = ? ORDER BY Probka"), {s.year.toInt()});
    QStringList list;
    while (q.next())
        list << q.value(0).toString();
    return list;
}

bool readMeasurementWorkbook(const QString& path, int firstColumn, std::vector<ItemMeasurements>& items,
                             QString* error)
{
    office::XlsxSheetReader reader;
    if (!reader.open(path, error))
        return false;
    std::vector<ItemMeasurements> read;
    for (int row = 1; row <= reader.lastRow(); ++row) {
        ItemMeasurements item;
        for (int col = std::max(1, firstColumn); col <= reader.lastColumn(); ++col) {
            if (!reader.hasValue(row, col) || reader.isText(row, col))
                continue;
            bool ok = false;
            const double v = reader.text(row, col).toDouble(&ok);
            if (ok)
                item.values.push_back(v);
        }
        if (!item.values.empty())
            read.push_back(item);
    }
    if (read.empty()) {
        if (error)
            *error = QString::fromUtf8(text::NotAWorkbook);
        return false;
    }
    items = std::move(read);
    return true;
}

void StudyReader::addMeasurement(const QString& component, const QString& study, const QVariant& first,
                                 const QVariant& second)
{
    const QString key = store::textKey(m_kind, component);
    auto it = m_index.constFind(key);
    // The first sighting of a key appends a set, so sets keep the order in which components first
    // appear.
    if (it == m_index.constEnd()) {
        it = m_index.insert(key, int(m_sets.size()));
        m_sets.push_back({component, {}});
    }
    // "1" and "2" select the stability times; any other code, "H" included, goes to homogeneity.
    const int kind = study == studyCode(Study::StabilityFirst) ? 1 : study == studyCode(Study::StabilitySecond) ? 2 : 0;
    ItemMeasurements item;
    for (const QVariant* v : {&first, &second})
        if (!v->isNull())
            item.values.push_back(v->toDouble());
    m_sets[*it].study[kind].push_back(item);
}

void StudyReader::addSigma(const QString& component, const QVariant& value)
{
    const QString key = store::textKey(m_kind, component);
    // The first non-null value per key wins, so with rows read newest first the newest stored
    // sigma_pt counts.
    if (!m_sigma.contains(key) && !value.isNull())
        m_sigma.insert(key, value.toDouble());
}

QVector<ComponentStudy> StudyReader::studies() const
{
    QVector<ComponentStudy> list;
    for (const Sets& set : m_sets) {
        ComponentStudy c;
        c.component = set.component;
        const auto found = m_sigma.constFind(store::textKey(m_kind, set.component));
        if (found != m_sigma.constEnd())
            c.sigmaPt = *found;
        // Without sigma_pt the checks still run with 0, so the limit is 0; the verdicts report the
        // missing value before looking at passes.
        const double value = c.sigmaPt.value_or(0);
        c.homogeneity = checkHomogeneity(set.study[0], value);
        c.stability = checkStability(set.study[1], set.study[2], value);
        list.push_back(c);
    }
    return list;
}

QString sigmaPtCode(store::Assessment assessment)
{
    return assessment == store::Assessment::Newer ? QStringLiteral("[Qpt]") : QStringLiteral("[SD]");
}

QVector<ComponentStudy> sampleStudies(store::Session& s, const QString& sample)
{
    // Every set of the sample and the stored sigma_pt of its components,
    // each in one read.
    StudyReader reader(s.db.dialect().kind());
    QSqlQuery q = s.db.query(QStringLiteral("SELECT Skladnik, Badanie, Pomiar1, Pomiar2 FROM TQ_Jednorodnosc WHERE "
                                            "Rok = ? AND Probka = ? ORDER BY Id"),
                             {s.year.toInt(), sample});
    while (q.next())
        reader.addMeasurement(q.value(0).toString(), q.value(1).toString(), q.value(2), q.value(3));
    // A sample with no measurements skips the sigma_pt query and yields no studies.
    if (reader.empty())
        return {};
    QSqlQuery st = s.db.query(QStringLiteral("SELECT Skladnik, Wynik_wej FROM TQ_Badania WHERE Rok = ? AND Probka = ? "
                                             "AND Kod_lab = ? ORDER BY Id DESC"),
                              {s.year.toInt(), sample, sigmaPtCode(s.assessment)});
    while (st.next())
        reader.addSigma(st.value(0).toString(), st.value(1));
    return reader.studies();
}

QString homogeneityVerdict(const ComponentStudy& c)
{
    // Checked in order: too few items, no sigma_pt, the plain check, then the allowance.
    if (!c.homogeneity.valid())
        return QString::fromUtf8(text::TooFewItems);
    if (!c.sigmaPt)
        return QString::fromUtf8(text::NoSigmaPt);
    if (c.homogeneity.passes)
        return QString::fromUtf8(text::Meets);
    // The allowance for few items may still accept what the plain check refuses.
    return QString::fromUtf8(c.homogeneity.passesAllowance ? text::MeetsWithAllowance : text::Fails);
}

QString stabilityVerdict(const ComponentStudy& c)
{
    if (!c.stability.valid())
        return QString::fromUtf8(text::NoStabilityData);
    if (!c.sigmaPt)
        return QString::fromUtf8(text::NoSigmaPt);
    return QString::fromUtf8(c.stability.passes ? text::Meets : text::Fails);
}

namespace {

QString num(double v)
{
    // Six significant digits, e.g. 0.8164966 becomes "0.816497".
    return QString::number(v, 'g', 6);
}

}  // namespace

// One header line, then one line per component with the same 15 fields; empty fields stand where a
// check is invalid or sigma_pt is missing, so the columns stay aligned.
QStringList studyLines(const QVector<ComponentStudy>& studies)
{
    QStringList lines{QStringLiteral("Skladnik\tg\tsx\tsw\tss\tsigma_pt\t0.3sigma_pt\tF1\tF2\tdopuszczalne_ss2\t"
                                     "jednorodnosc\ty1\ty2\t|y1-y2|\tstabilnosc")};
    for (const auto& c : studies) {
        const auto& h = c.homogeneity;
        const auto& st = c.stability;
        QStringList f{c.component, QString::number(h.g)};
        if (h.valid())
            f << num(h.sx) << num(h.sw) << num(h.ss);
        else
            f << QString() << QString() << QString();
        f << (c.sigmaPt ? num(*c.sigmaPt) : QString()) << (c.sigmaPt ? num(0.3 * *c.sigmaPt) : QString());
        if (h.valid())
            f << num(h.f1) << num(h.f2) << num(h.allowance);
        else
            f << QString() << QString() << QString();
        f << homogeneityVerdict(c);
        if (st.valid())
            f << num(st.mean1) << num(st.mean2) << num(st.difference);
        else
            f << QString() << QString() << QString();
        f << stabilityVerdict(c);
        lines << f.join(QLatin1Char('\t'));
    }
    return lines;
}

}  // namespace iso
