/*
 * Builds a YearToolbox for the session's year from one TQ_Badania query and one TQ_Jednorodnosc
 * query. Each calculation row is filed under its sample's textKey. Rows with a z-score or z-score2
 * also become ScorePoints for the component and method groupings, which summarizePoints turns into
 * the year's performance summaries. Then, for each sample of calc::sampleList, its rows go through
 * a SampleReader, and the sample's homogeneity measurements are completed with sigma_pt values
 * taken from the same rows.
 */
#include "iso/yeartoolbox.h"

#include "calc/calculation.h"
#include "store/textkey.h"

#include <QHash>
#include <QSqlQuery>

#include <algorithm>

namespace iso {

namespace {

// A calculation row as the pieces of the toolbox take it.
struct Row {
    int id = 0;
    QString lab;
    // Kept as QVariant so a NULL column stays distinguishable; the score filter below tests zScore
    // and zScore2 with isNull.
    QVariant skladnik, nr, zn, blok, wynik, niepewnosc, zScore, zScore2;
};

}  // namespace

YearToolbox yearToolbox(store::Session& s)
{
    const store::Dialect::Kind kind = s.db.dialect().kind();
    const int year = s.year.toInt();
    YearToolbox out;

    // The year's rows in the order the performance takes them (sample, Id),
    // and by sample as each sample's own query would find them.
    QHash<QString, std::vector<Row>> bySample;
    QVector<ScorePoint> byComponent, byMethod;
    PerformanceQuery q;
    q.fromYear = q.toYear = year;
    q.grouping = Grouping::Method;
    // Method codes are needed only for the method grouping; the component grouping gets the empty
    // hash `none`.
    const QHash<QString, QString> methods = methodCodes(s.db, q);
    const QHash<QString, QString> none;
    {
        QSqlQuery r = s.db.query(QStringLiteral("SELECT Id, Kod_lab, Probka, Skladnik, Nr, Zn, Blok, Wynik_wej, Niepewnosc, "
                                                "Z_score, Z_score2 FROM TQ_Badania WHERE Rok = ? ORDER BY Probka, Id"),
                                 {year});
        QString lastSample, lastKey;
        std::vector<Row>* rows = nullptr;
        // Reused for every row; scorePointOf fills it and returns whether the row yields a point.
        ScorePoint p;
        while (r.next()) {
            Row row{r.value(0).toInt(), r.value(1).toString(), r.value(3), r.value(4), r.value(5), r.value(6),
                    r.value(7), r.value(8), r.value(9), r.value(10)};
            const QString sample = r.value(2).toString();
            // ORDER BY Probka keeps one spelling's rows together, so the hash is looked up only
            // when the sample text changes. Spellings sharing a textKey append to the same vector
            // one after another, which is why that vector is re-sorted by Id later.
            if (!rows || sample != lastSample) {
                lastSample = sample;
                rows = &bySample[store::textKey(kind, sample)];
            }
            // Rows without a score are left out by the performance's own query.
            if (!row.zScore.isNull() || !row.zScore2.isNull()) {
                const QString skladnik = row.skladnik.toString();
                if (scorePointOf(kind, Grouping::Component, none, row.lab, year, sample, skladnik, row.zScore,
                                 row.zScore2, p))
                    byComponent.push_back(p);
                if (scorePointOf(kind, Grouping::Method, methods, row.lab, year, sample, skladnik, row.zScore,
                                 row.zScore2, p))
                    byMethod.push_back(p);
            }
            // Moved only after the score step has read its fields.
            rows->push_back(std::move(row));
        }
    }
    out.byComponent = summarizePoints(kind, byComponent);
    out.byMethod = summarizePoints(kind, byMethod);

    // The measurements of the year, by sample.
    QHash<QString, StudyReader> studies;
    {
        QSqlQuery r = s.db.query(QStringLiteral("SELECT Probka, Skladnik, Badanie, Pomiar1, Pomiar2 FROM TQ_Jednorodnosc "
                                                "WHERE Rok = ? ORDER BY Id"),
                                 {year});
        while (r.next()) {
            const QString key = store::textKey(kind, r.value(0).toString());
            auto it = studies.find(key);
            if (it == studies.end())
                it = studies.insert(key, StudyReader(kind));
            it->addMeasurement(r.value(1).toString(), r.value(2).toString(), r.value(3), r.value(4));
        }
    }

    // A row counts as a sigma_pt row when its laboratory code has this textKey.
    const QString sigmaKey = store::textKey(kind, sigmaPtCode(s.assessment));
    for (const QString& sample : calc::sampleList(s)) {
        SampleToolbox t;
        t.sample = sample;
        const QString key = store::textKey(kind, sample);
        // operator[] yields an empty vector for a listed sample with no rows, so the reader gets
        // nothing to add.
        std::vector<Row>& rows = bySample[key];
        // Spellings of one sample that differ in letter case meet here: Id order.
        if (!std::is_sorted(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.id < b.id; }))
            std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.id < b.id; });
        SampleReader reader(kind, s.assessment, calc::componentList(s.db, sample));
        for (const Row& row : rows)
            reader.add(row.lab, row.skladnik, row.nr, row.zn, row.blok, row.wynik, row.niepewnosc);
        t.data = reader.take();
        const auto found = studies.find(key);
        // With no measurements, t.studies stays empty and no sigma values are looked up.
        if (found != studies.end() && !found->empty()) {
            // The newest sigma_pt row of a component counts.
            for (auto it = rows.rbegin(); it != rows.rend(); ++it)
                if (store::textKey(kind, it->lab) == sigmaKey)
                    found->addSigma(it->skladnik.toString(), it->wynik);
            t.studies = found->studies();
        }
        out.samples.push_back(t);
    }
    return out;
}

}  // namespace iso
