#include "iso/performance.h"

#include "iso/quantiles.h"
#include "store/sharedops.h"
#include "store/textkey.h"

#include <QHash>
#include <QSqlQuery>
#include <cmath>
#include <map>

namespace iso {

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

QString roundOf(const QString& sample)
{
    const qsizetype dot = sample.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? sample.left(dot) : sample;
}

// "ekstrakcja + detekcja" of every laboratory, round and component.
QHash<QString, QString> methodCodes(store::Database& db, const QString& lab, const PerformanceQuery& q)
{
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
    while (r.next()) {
        const QString key = store::textKey(kind, r.value(0).toString()) + QChar(0x1F)
                            + store::textKey(kind, r.value(1).toString()) + QChar(0x1F)
                            + store::textKey(kind, r.value(2).toString().trimmed());
        codes.insert(key, r.value(3).toString().trimmed() + QStringLiteral(" + ") + r.value(4).toString().trimmed());
    }
    return codes;
}

}  // namespace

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
    sql += QStringLiteral(" ORDER BY Rok, Probka, Id");
    QHash<QString, QString> methods;
    if (q.grouping == Grouping::Method)
        methods = methodCodes(db, lab, q);
    QVector<ScorePoint> points;
    QSqlQuery r = db.query(sql, params);
    while (r.next()) {
        const QString code = r.value(0).toString();
        if (store::isReservedCode(code))
            continue;
        const int year = r.value(1).toInt();
        const QVariant z = year < 2017 ? r.value(4) : r.value(5);
        if (z.isNull())
            continue;
        ScorePoint p;
        p.year = year;
        p.sample = r.value(2).toString();
        const QString component = r.value(3).toString().trimmed();
        if (q.grouping == Grouping::Component) {
            p.group = p.sample.left(2) + QLatin1Char(' ') + component;
        } else {
            const QString key = store::textKey(kind, code) + QChar(0x1F) + store::textKey(kind, roundOf(p.sample))
                                + QChar(0x1F) + store::textKey(kind, component);
            p.group = methods.value(key);
            if (p.group.isEmpty())
                continue;  // results imported from a workbook have no sheet and so no method
        }
        p.lab = code;
        p.z = z.toDouble();
        points.push_back(p);
    }
    return points;
}

QVector<PerformanceSummary> performance(store::Database& db, const PerformanceQuery& q)
{
    const QVector<ScorePoint> points = scorePoints(db, q);
    const store::Dialect::Kind kind = db.dialect().kind();
    struct Group {
        QString lab, group;
        std::vector<double> z;
    };
    std::map<std::pair<QString, QString>, Group> groups;
    for (const ScorePoint& p : points) {
        Group& g = groups[{store::textKey(kind, p.lab), store::textKey(kind, p.group)}];
        if (g.z.empty()) {
            g.lab = p.lab;
            g.group = p.group;
        }
        g.z.push_back(p.z);
    }
    QVector<PerformanceSummary> rows;
    for (const auto& [key, g] : groups)
        rows.push_back(summarize(g.lab, g.group, g.z));
    return rows;
}

QStringList performanceLines(const QVector<PerformanceSummary>& rows)
{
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
