/*
 * Summarises each laboratory's z scores over time, grouped either by the sample's first two
 * characters plus component or by analytical method. scorePoints reads the matching z rows, and
 * scorePointOf picks each row's z column and group and drops rows it cannot place. summarizePoints
 * gathers the points per laboratory and group, and summarize turns each group into counts, mean,
 * RSZ, SSZ and its tail probability. performance chains the two, and performanceLines prints the
 * rows as tab-separated text.
 */
#include "iso/performance.h"

#include "iso/quantiles.h"
#include "store/sharedops.h"
#include "store/textkey.h"

#include <QHash>
#include <QSqlQuery>
#include <cmath>
#include <algorithm>
#include <map>
#include <tuple>

namespace iso {

// A score beyond 3 counts in above2 as well. Example: z {1, -3.5} gives sum -2.5, ssz 13.25,
// above2 1, above3 1, meanZ -1.25 and rsz -2.5/√2 ≈ -1.77. With no scores only n, lab and group
// are set, and the rest keep their defaults.
PerformanceSummary summarize(const QString& lab, const QString& group, const std::vector<double>& z)
{
    PerformanceSummary p;
    p.lab = lab;
    p.group = group;
    p.n = int(z.size());
    double sum = 0;
    for (double v : z) {
        sum += v;
        p.ssz += v * v;
        if (std::fabs(v) > 2)
            ++p.above2;
        if (std::fabs(v) > 3)
            ++p.above3;
    }
    if (p.n > 0) {
        p.meanZ = sum / p.n;
        p.rsz = sum / std::sqrt(double(p.n));
        p.sszTail = chiSquaredUpperTail(p.ssz, p.n);
    }
    return p;
}

namespace {

// Text before the last dot: "R1.3" gives "R1". A sample with no dot, or with only a leading one,
// stays whole.
QString roundOf(const QString& sample)
{
    const qsizetype dot = sample.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? sample.left(dot) : sample;
}

QString methodKeyOf(store::Dialect::Kind kind, const QString& lab, const QString& round, const QString& component)
{
    return store::textKey(kind, lab) + QChar(0x1F) + store::textKey(kind, round) + QChar(0x1F)
           + store::textKey(kind, component);
}

}  // namespace

// The method is the two method columns, each trimmed, joined by " + "; a null column leaves its
// side empty. Rows with the same lab, round and component key overwrite earlier ones, so the last
// row read wins. Each filter is added only when its query field is set.
QHash<QString, QString> methodCodes(store::Database& db, const PerformanceQuery& q)
{
    const QString& lab = q.lab;
    const store::Dialect::Kind kind = db.dialect().kind();
    QString sql = QStringLiteral("SELECT Kod_lab, Runda, Skladnik, Mineral_Ekstrakcja, Detekcja FROM TQ_Arkusze WHERE "
                                 "(Mineral_Ekstrakcja IS NOT NULL OR Detekcja IS NOT NULL)");
    QVariantList params;
    if (!lab.isEmpty()) {
        sql += QStringLiteral(" AND Kod_lab = ?");
        params << lab;
    }
    if (q.fromYear) {
        sql += QStringLiteral(" AND Rok >= ?");
        params << q.fromYear;
    }
    if (q.toYear) {
        sql += QStringLiteral(" AND Rok <= ?");
        params << q.toYear;
    }
    QHash<QString, QString> codes;
    QSqlQuery r = db.query(sql, params);
    while (r.next())
        codes.insert(methodKeyOf(kind, r.value(0).toString(), r.value(1).toString(), r.value(2).toString().trimmed()),
                     r.value(3).toString().trimmed() + QStringLiteral(" + ") + r.value(4).toString().trimmed());
    return codes;
}

bool scorePointOf(store::Dialect::Kind kind, Grouping grouping, const QHash<QString, QString>& methods,
                  const QString& code, int year, const QString& sample, const QString& skladnik,
                  const QVariant& zScore, const QVariant& zScore2, ScorePoint& p)
{
    if (store::isReservedCode(code))
        return false;
    // 2017 splits the two assessments: earlier years take Z_score, later years Z_score2. The SQL
    // keeps rows that have either column, so a row whose chosen column is null is dropped here.
    const QVariant& z = year < 2017 ? zScore : zScore2;
    if (z.isNull())
        return false;
    p.year = year;
    p.sample = sample;
    const QString component = skladnik.trimmed();
    if (grouping == Grouping::Component) {
        // Example: sample "GL.3" with component " Cu" gives the group "GL Cu".
        p.group = p.sample.left(2) + QLatin1Char(' ') + component;
    } else {
        p.group = methods.value(methodKeyOf(kind, code, roundOf(p.sample), component));
        if (p.group.isEmpty())
            return false;  // results imported from a workbook have no sheet and so no method
    }
    p.lab = code;
    p.z = z.toDouble();
    return true;
}

QVector<ScorePoint> scorePoints(store::Database& db, const PerformanceQuery& q)
{
    const QString& lab = q.lab;
    const store::Dialect::Kind kind = db.dialect().kind();
    // The z of the year's assessment: Z_score before 2017, Z_score2 after.
    QString sql = QStringLiteral("SELECT Kod_lab, Rok, Probka, Skladnik, Z_score, Z_score2 FROM TQ_Badania WHERE "
                                 "(Z_score IS NOT NULL OR Z_score2 IS NOT NULL)");
    QVariantList params;
    if (!lab.isEmpty()) {
        sql += QStringLiteral(" AND Kod_lab = ?");
        params << lab;
    }
    if (q.fromYear) {
        sql += QStringLiteral(" AND Rok >= ?");
        params << q.fromYear;
    }
    if (q.toYear) {
        sql += QStringLiteral(" AND Rok <= ?");
        params << q.toYear;
    }
    // Ordering by year, sample and Id fixes the order of the points, and so which spelling names
    // each group.
    sql += QStringLiteral(" ORDER BY Rok, Probka, Id");
    QHash<QString, QString> methods;
    // Method codes are read only when grouping by method needs them.
    if (q.grouping == Grouping::Method)
        methods = methodCodes(db, q);
    QVector<ScorePoint> points;
    QSqlQuery r = db.query(sql, params);
    // p is filled anew by each accepted row before it is copied in.
    ScorePoint p;
    while (r.next())
        if (scorePointOf(kind, q.grouping, methods, r.value(0).toString(), r.value(1).toInt(), r.value(2).toString(),
                         r.value(3).toString(), r.value(4), r.value(5), p))
            points.push_back(p);
    return points;
}

QVector<PerformanceSummary> summarizePoints(store::Dialect::Kind kind, const QVector<ScorePoint>& points)
{
    // Grouped in a hash as the points come, ordered by both keys at the end:
    // the order a map of the keys gives, without a tree walk per point.
    struct Group {
        QString labKey, groupKey;
        QString lab, group;
        std::vector<double> z;
    };
    std::vector<Group> groups;
    QHash<QString, std::size_t> index;
    QString lastLab, lastGroup;
    std::size_t last = 0;
    for (const ScorePoint& p : points) {
        // The hash is consulted only when lab or group changes from the previous point; a run of
        // points for the same pair goes straight to the cached index.
        if (groups.empty() || p.lab != lastLab || p.group != lastGroup) {
            const QString labKey = store::textKey(kind, p.lab);
            const QString groupKey = store::textKey(kind, p.group);
            // Keys fold lab and group through textKey, so spellings it treats alike merge, named
            // as first seen.
            const QString key = labKey + QChar(0x1F) + groupKey;
            auto it = index.constFind(key);
            if (it == index.constEnd()) {
                it = index.insert(key, groups.size());
                groups.push_back({labKey, groupKey, p.lab, p.group, {}});
            }
            last = *it;
            lastLab = p.lab;
            lastGroup = p.group;
        }
        groups[last].z.push_back(p.z);
    }
    // The pointers stay valid because groups no longer grows, and sorting them avoids moving the z
    // vectors.
    std::vector<const Group*> ordered;
    ordered.reserve(groups.size());
    for (const Group& g : groups)
        ordered.push_back(&g);
    std::sort(ordered.begin(), ordered.end(), [](const Group* a, const Group* b) {
        return std::tie(a->labKey, a->groupKey) < std::tie(b->labKey, b->groupKey);
    });
    QVector<PerformanceSummary> rows;
    rows.reserve(qsizetype(ordered.size()));
    for (const Group* g : ordered)
        rows.push_back(summarize(g->lab, g->group, g->z));
    return rows;
}

QVector<PerformanceSummary> performance(store::Database& db, const PerformanceQuery& q)
{
    return summarizePoints(db.dialect().kind(), scorePoints(db, q));
}

QStringList performanceLines(const QVector<PerformanceSummary>& rows)
{
    // A header, then one tab-separated row per summary: scores with two decimals, the tail with
    // four significant digits.
    QStringList lines{QStringLiteral("Kod_lab\tGrupa\tn\tsrednia_z\tRSZ\tSSZ\tP(chi2>SSZ)\t|z|>2\t|z|>3")};
    for (const auto& p : rows)
        lines << QStringList{p.lab,
                             p.group,
                             QString::number(p.n),
                             QString::number(p.meanZ, 'f', 2),
                             QString::number(p.rsz, 'f', 2),
                             QString::number(p.ssz, 'f', 2),
                             QString::number(p.sszTail, 'g', 4),
                             QString::number(p.above2),
                             QString::number(p.above3)}
                     .join(QLatin1Char('\t'));
    return lines;
}

}  // namespace iso
