/*
 * Exercises the iso functions directly against a test database, once for each backend testBackends
 * lists. Fixture builds the database, scripted dialogs and a session logged in as org1, and
 * inserts TQ_Badania rows with ids counting up from 1. Statistics such as [X*], [Ux], [Ur], [SD]
 * and [Qpt] are rows of the same table under bracketed laboratory codes. Each case fills rows,
 * calls one function and checks its values against numbers worked out by hand. The last case
 * checks that yearToolbox, which reads a whole year at once, agrees with the per-sample and
 * per-query functions.
 */
#include "scripteddialogs.h"
#include "testdb.h"

#include "calc/calculation.h"
#include "iso/evaluation.h"
#include "iso/homogeneity.h"
#include "iso/performance.h"
#include "iso/scores.h"
#include "iso/texts.h"
#include "iso/yeartoolbox.h"
#include "office/spreadsheet.h"

#include <QtTest>

using namespace iso;

namespace {

// These are typed nulls: the QVariant is null yet carries the QString or double type, unlike a
// default QVariant, which has none.
QVariant nullText() { return QVariant(QMetaType::fromType<QString>()); }
QVariant nullNumber() { return QVariant(QMetaType::fromType<double>()); }

// Members are built in declaration order, so t and d exist before s receives the database and the
// dialogs. Moving s above them would hand the session an unbuilt database.
struct Fixture {
    TestDb t;
    ScriptedDialogs d;
    store::Session s;
    // The next TQ_Badania id, which addRow increments after each insert.
    int nextId = 1;
    Fixture(const QString& backend, const QString& year) : t(makeTestDb(backend, false)), s(*t.db, d, year)
    {
        s.login.loginCode = "org1";
        s.login.operatorCode = "org1";
        // These session login fields are why records written through the session name org1.
        s.login.permissionClass = 1;
    }
    store::Database& db() { return *t.db; }
    void addLab(int nr, const QString& code)
    {
        // Laboratories are listed under the session's year.
        db().execute("INSERT INTO TQ_Laboratoria (Nr, Kod_lab, Rok) VALUES (?, ?, ?)", {nr, code, s.year.toInt()});
    }
    // A calculation row; scores as an earlier calculation left them.
    void addRow(const QString& sample, const QString& lab, const QString& component, int nr, double wynik,
                const QVariant& niepewnosc = nullNumber(), const QVariant& zn = nullText(), bool blok = false,
                const QVariant& zScore = nullNumber(), const QVariant& zScore2 = nullNumber(), int year = 0)
    {
        // A year of 0 means the session's year. Scores are stored as given, so a case can set up
        // what an earlier calculation left.
        db().execute("INSERT INTO TQ_Badania (Id, Kod_lab, Kod_operatora, Probka, Skladnik, Nr, Wynik_wej, Niepewnosc, "
                     "Zn, Blok, Rok, Z_score, Z_score2) VALUES (?, ?, 'org1', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                     {nextId++, lab, sample, component, nr, wynik, niepewnosc, zn, blok, year ? year : s.year.toInt(),
                      zScore, zScore2});
    }
    int count(const QString& sql, const QVariantList& params = {}) { return db().scalar(sql, params).toInt(); }
};

// Wraps each list of replicate values as one item.
std::vector<ItemMeasurements> items(const std::vector<std::vector<double>>& values)
{
    std::vector<ItemMeasurements> list;
    for (const auto& v : values)
        list.push_back({v});
    return list;
}

// Returns the given column of the row whose first column is the laboratory code. A missing row
// gives the text "no row", which is neither null nor a number, so a check on it fails instead of
// passing.
QVariant cell(const results::PivotTable& t, const QString& lab, int column)
{
    for (const auto& row : t.rows)
        if (row.at(0).toString() == lab)
            return row.at(column);
    return QStringLiteral("no row");
}

}  // namespace

class TestIsoDb : public QObject {
    Q_OBJECT
private slots:
    void studiesUseTheYearsSigmaPt_data();
    void studiesUseTheYearsSigmaPt();
    void workbookOfItemsAndReplicates();
    void assignedValueAndItsScores_data();
    void assignedValueAndItsScores();
    void estimatorsBesideTheSchemesAlgorithm_data();
    void estimatorsBesideTheSchemesAlgorithm();
    void performanceOverRoundsAndYears_data();
    void performanceOverRoundsAndYears();
    void yearReadOnceGivesWhatEachSampleGives_data();
    void yearReadOnceGivesWhatEachSampleGives();
    void evaluationRecordIsRerunAndCompared_data();
    void evaluationRecordIsRerunAndCompared();
};

void TestIsoDb::studiesUseTheYearsSigmaPt_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("year");
    QTest::addColumn<QString>("verdict");
    for (const QString& b : testBackends()) {
        // [Qpt] = 2 from 2017: ss = 0.577 <= 0.6. [SD] = 0.2 before: only the
        // allowance for three items accepts it.
        QTest::newRow(qPrintable(b + " 2021 [Qpt]")) << b << "2021" << QString::fromUtf8(text::Meets);
        QTest::newRow(qPrintable(b + " 2016 [SD]")) << b << "2016" << QString::fromUtf8(text::MeetsWithAllowance);
    }
}

// Homogeneity item means 10.5, 12 and 12 give ss = sqrt(1/3). Whether that meets the verdict
// depends on which statistic the year takes as sigma_pt.
void TestIsoDb::studiesUseTheYearsSigmaPt()
{
    QFETCH(QString, backend);
    QFETCH(QString, year);
    QFETCH(QString, verdict);
    Fixture f(backend, year);
    const QString sample = QString("GM %1.1.1").arg(year);
    // Both [Qpt] and [SD] rows are present, so the year alone decides which one is used.
    f.addRow(sample, "[Qpt]", "pH", 1, 2);
    f.addRow(sample, "[SD]", "pH", 1, 0.2);
    // A first entry, then the corrected one replaces it whole.
    saveMeasurements(f.s, sample, "pH", Study::Homogeneity, items({{1, 2}, {3, 4}, {5, 6}, {7, 8}}));
    saveMeasurements(f.s, sample, "pH", Study::Homogeneity, items({{10, 11}, {12, 12}, {11, 13}}));
    // Stability means are 10.25 before and 10.75 after; the second entry has one item with a
    // single replicate.
    saveMeasurements(f.s, sample, "pH", Study::StabilityFirst, items({{10, 10.5}, {10, 10.5}}));
    saveMeasurements(f.s, sample, "pH", Study::StabilitySecond, items({{11, 10.5}, {10.75}}));
    // Three H rows remain, not seven: the corrected three items replaced the first four.
    QCOMPARE(f.count("SELECT count(*) FROM TQ_Jednorodnosc WHERE Badanie = 'H'"), 3);

    const QVector<ComponentStudy> studies = sampleStudies(f.s, sample);
    QCOMPARE(studies.size(), 1);
    const ComponentStudy& c = studies.first();
    QCOMPARE(c.component, QString("pH"));
    QCOMPARE(c.homogeneity.g, 3);
    QVERIFY(std::fabs(c.homogeneity.ss - std::sqrt(1.0 / 3)) < 1e-9);
    QCOMPARE(homogeneityVerdict(c), verdict);
    // |10.25 - 10.75| = 0.5 against 0.6 and 0.06.
    QCOMPARE(stabilityVerdict(c), QString::fromUtf8(year == "2021" ? text::Meets : text::Fails));
    // Another sample of the year has no sigma_pt yet.
    const QString other = QString("GM %1.1.2").arg(year);
    saveMeasurements(f.s, other, "pH", Study::Homogeneity, items({{10, 11}, {12, 12}}));
    const QVector<ComponentStudy> uncalculated = sampleStudies(f.s, other);
    QCOMPARE(uncalculated.size(), 1);
    // The other sample has no [Qpt] or [SD] rows, so the verdict states that sigma_pt is missing
    // rather than failing.
    QCOMPARE(homogeneityVerdict(uncalculated.first()), QString::fromUtf8(text::NoSigmaPt));
    // Both samples with saved studies are listed, the first before the other.
    QCOMPARE(studiedSamples(f.s), (QStringList{sample, other}));
}

void TestIsoDb::workbookOfItemsAndReplicates()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("jednorodnosc.xlsx");
    office::SpreadsheetWriter w;
    // A heading row, then the item number in column A and its replicates.
    w.writeText(1, 1, "Próbka");
    w.writeText(1, 2, "Pomiar 1");
    w.writeText(1, 3, "Pomiar 2");
    const double values[3][2] = {{10.12, 10.2}, {9.98, 10.04}, {10.31, 10.25}};
    for (int i = 0; i < 3; ++i) {
        // Column 1 numbers the items 1 to 3, and columns 2 and 3 hold the two replicates expected
        // back unchanged.
        w.writeInteger(i + 2, 1, i + 1);
        w.writeNumber(i + 2, 2, values[i][0]);
        w.writeNumber(i + 2, 3, values[i][1]);
    }
    QVERIFY(w.save(path));
    std::vector<ItemMeasurements> read;
    QString error;
    QVERIFY2(readMeasurementWorkbook(path, 2, read, &error), qPrintable(error));
    QCOMPARE(read.size(), std::size_t(3));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(read[i].values, (std::vector<double>{values[i][0], values[i][1]}));

    // Headings alone hold no measurement.
    office::SpreadsheetWriter empty;
    empty.writeText(1, 1, "Próbka");
    const QString emptyPath = dir.filePath("pusty.xlsx");
    QVERIFY(empty.save(emptyPath));
    // A workbook holding only a heading is refused with the NotAWorkbook text, and the three items
    // already in read are left as they were.
    QVERIFY(!readMeasurementWorkbook(emptyPath, 1, read, &error));
    QCOMPARE(error, QString::fromUtf8(text::NotAWorkbook));
    QCOMPARE(read.size(), std::size_t(3));
}

void TestIsoDb::assignedValueAndItsScores_data()
{
    QTest::addColumn<QString>("backend");
    for (const QString& b : testBackends())
        QTest::newRow(qPrintable(b)) << b;
}

void TestIsoDb::assignedValueAndItsScores()
{
    QFETCH(QString, backend);
    Fixture f(backend, "2021");
    const QString sample = "GM 2021.1.1";
    for (const char* lab : {"L1", "L2", "L3", "L4"})
        f.addLab(f.nextId, lab);
    // pH: x_pt = 10, u = 0.3 (= 0.3 sigma_pt), U = 0.6, sigma_pt = 1.
    // P: u = 0.5 against sigma_pt = 1: the assigned value is not good enough.
    for (const auto& [component, nr, ux] : {std::tuple{"pH", 1, 0.3}, std::tuple{"P", 2, 0.5}}) {
        // Each component gets [X*] 10, [Ux] u, [Ur] 2u, [SD] 5 and [Qpt] 1. The scores below only
        // come out with sigma_pt = 1, so [Qpt] is the one used here, as the 2021 case of
        // studiesUseTheYearsSigmaPt expects.
        f.addRow(sample, "[X*]", component, nr, 10);
        f.addRow(sample, "[Ux]", component, nr, ux);
        f.addRow(sample, "[Ur]", component, nr, 2 * ux);
        f.addRow(sample, "[SD]", component, nr, 5);
        f.addRow(sample, "[Qpt]", component, nr, 1);
        // L1 and L2 both deviate by 12 - 10 = 2; L1 states 0.8 and L2 no uncertainty. Their stored
        // scores 0.4 and 2.0 must not be touched.
        f.addRow(sample, "L1", component, nr, 12, 0.8, nullText(), false, 0.4, 2.0);
        f.addRow(sample, "L2", component, nr, 12, nullNumber(), nullText(), false, 0.4, 2.0);
        f.addRow(sample, "L3", component, nr, 15, 0.8, nullText(), true);      // blocked
        f.addRow(sample, "L4", component, nr, 1, 0.8, QVariant("<"), false);  // a limit
    }
    const QString scoresSql = "SELECT sum(Z_score2) + sum(Z_score) FROM TQ_Badania";
    // The sum of every stored score before the reads, compared again at the end.
    const double storedBefore = f.db().scalar(scoresSql).toDouble();

    const QVector<ComponentData> data = readSample(f.s, sample);
    QCOMPARE(data.size(), 2);
    const AssignedValueCheck ph = checkAssignedValue(data[0]);
    const AssignedValueCheck p = checkAssignedValue(data[1]);
    QVERIFY(ph.known && ph.adequate);
    QVERIFY(p.known && !p.adequate);
    QCOMPARE(data[0].labs.size(), std::size_t(2));

    const results::PivotTable zp = uncertaintyScoreTable(f.s, sample, UncertaintyScore::ZPrime);
    QCOMPARE(zp.columns, (QStringList{"Kod_lab", "_pH", "_P"}));
    QCOMPARE(zp.rows.size(), 2);  // the blocked and the signed result are not scored
    // Scores are rounded to two decimals: 2 / sqrt(1.09) = 1.9157 gives 1.92.
    QCOMPARE(cell(zp, "L1", 1), QVariant(1.92));   // 2 / sqrt(1 + 0.09)
    QCOMPARE(cell(zp, "L2", 2), QVariant(1.79));   // 2 / sqrt(1 + 0.25)
    const results::PivotTable zeta = uncertaintyScoreTable(f.s, sample, UncertaintyScore::Zeta);
    // 0.16 is (0.8 / 2)^2, the laboratory's 0.8 halved, and 0.09 is the assigned value's u = 0.3
    // squared: 2 / 0.5 = 4.
    QCOMPARE(cell(zeta, "L1", 1), QVariant(4.0));  // 2 / sqrt(0.16 + 0.09)
    QVERIFY(cell(zeta, "L2", 1).isNull());         // no uncertainty given
    const results::PivotTable en = uncertaintyScoreTable(f.s, sample, UncertaintyScore::En);
    // 0.64 is the laboratory's 0.8 squared and 0.36 is [Ur] = 0.6 squared; for P, [Ur] is 1.
    QCOMPARE(cell(en, "L1", 1), QVariant(2.0));    // 2 / sqrt(0.64 + 0.36)
    QCOMPARE(cell(en, "L1", 2), QVariant(1.56));   // 2 / sqrt(0.64 + 1)
    QVERIFY(cell(en, "L2", 2).isNull());

    // Exported like the scheme's own tables.
    QTemporaryDir dir;
    // The same tables go to a workbook and to CSV text whose first line is the column names.
    QVERIFY(results::exportPivot(en, dir.filePath("en.xlsx")));
    QVERIFY(results::pivotCsv(zp).startsWith("Kod_lab,_pH,_P"));
    // Nothing is written over the scheme's scores.
    QCOMPARE(f.db().scalar(scoresSql).toDouble(), storedBefore);
}

void TestIsoDb::estimatorsBesideTheSchemesAlgorithm_data()
{
    QTest::addColumn<QString>("backend");
    for (const QString& b : testBackends())
        QTest::newRow(qPrintable(b)) << b;
}

void TestIsoDb::estimatorsBesideTheSchemesAlgorithm()
{
    QFETCH(QString, backend);
    Fixture f(backend, "2021");
    const QString sample = "GM 2021.1.1";
    const QList<double> values{10, 10, 10, 10.1, 9.9, 10.2, 9.8, 10.3, 9.7, 10.45};
    for (int i = 0; i < values.size(); ++i)
        f.addRow(sample, QString("L%1").arg(i + 1, 2, 10, QLatin1Char('0')), "pH", 1, values[i], 0.2);
    // The scheme's own calculation stores Algorithm A's [X*] and [S*].
    calc::calculateComponent(f.s, sample, calc::Component{QString("pH"), 1}, {});
    const double xStar = f.db().scalar("SELECT Wynik_wej FROM TQ_Badania WHERE Kod_lab = '[X*]'").toDouble();
    const double sStar = f.db().scalar("SELECT Wynik_wej FROM TQ_Badania WHERE Kod_lab = '[S*]'").toDouble();

    const QVector<EstimatorComparison> list = compareEstimators(f.s, sample);
    QCOMPARE(list.size(), 1);
    const EstimatorComparison& e = list.first();
    QCOMPARE(e.n, 10);
    // Index 0 is the scheme's own estimate, read back from the stored [X*] and [S*]. Indexes 1 and
    // 2 use the median, with the nIQR and MADe spreads given by the factors 0.7413 and 1.483.
    QVERIFY(e.estimates[0].available);
    QCOMPARE(e.estimates[0].xpt, xStar);
    QCOMPARE(e.estimates[0].s, sStar);
    // Median 10; quartiles 9.925 and 10.175; deviations' median 0.15.
    QCOMPARE(e.estimates[1].xpt, 10.0);
    QVERIFY(std::fabs(e.estimates[1].s - 0.7413 * 0.25) < 1e-12);
    QVERIFY(std::fabs(e.estimates[2].s - 1.483 * 0.15) < 1e-12);
    // 10.45 is satisfactory against Algorithm A (about 1.6), questionable
    // against the median with nIQR (2.43) and with MADe (2.02).
    QCOMPARE(e.differing.size(), 1);
    const VerdictDifference& d = e.differing.first();
    QCOMPARE(d.lab, QString("L10"));
    QCOMPARE(d.cls[0], 0);
    // z = 0.45 / 0.1853 = 2.43 and 0.45 / 0.2225 = 2.02, rounded to two decimals. cls 0 is
    // satisfactory and 1 questionable.
    QCOMPARE(*d.z[1], 2.43);
    QCOMPARE(*d.z[2], 2.02);
    QCOMPARE(d.cls[1], 1);
    QCOMPARE(d.cls[2], 1);
}

void TestIsoDb::performanceOverRoundsAndYears_data()
{
    QTest::addColumn<QString>("backend");
    for (const QString& b : testBackends())
        QTest::newRow(qPrintable(b)) << b;
}

void TestIsoDb::performanceOverRoundsAndYears()
{
    QFETCH(QString, backend);
    Fixture f(backend, "2021");
    // 2016 is scored by Z_score, 2021 by Z_score2; the other column is ignored.
    f.addRow("GM 2016.1.1", "L1", "pH", 1, 5, nullNumber(), nullText(), false, 2.5, 9.0, 2016);
    f.addRow("GM 2021.1.1", "L1", "pH", 1, 5, nullNumber(), nullText(), false, 9.0, -1.0, 2021);
    // The component spelled PH still falls into the GM pH group.
    f.addRow("GM 2021.2.1", "L1", "PH", 1, 5, nullNumber(), nullText(), false, 9.0, 3.5, 2021);
    f.addRow("GM 2021.2.1", "L1", "P", 2, 5, nullNumber(), nullText(), false, 9.0, 0.5, 2021);
    f.addRow("GO 2021.1.1", "L1", "pH", 1, 5, nullNumber(), nullText(), false, 9.0, 1.0, 2021);
    f.addRow("GM 2021.1.1", "L2", "pH", 1, 5, nullNumber(), nullText(), false, 9.0, 0.1, 2021);
    f.addRow("GM 2021.1.1", "[X*]", "pH", 1, 5, nullNumber(), nullText(), false, 9.0, 9.0, 2021);
    // Methods from the sheets of L1's rounds.
    int id = 1;
    for (const auto& [round, year, component, extraction] :
         {std::tuple{"GM 2016.1", 2016, "pH", "E1"}, std::tuple{"GM 2021.1", 2021, "pH", "E1"},
          std::tuple{"GM 2021.2", 2021, "pH", "E1"}, std::tuple{"GM 2021.2", 2021, "P", "E2"}})
        f.db().execute("INSERT INTO TQ_Arkusze (Id, Runda, Kod_lab, Rok, Nr, Sek, Lp, Skladnik, Mineral_Ekstrakcja, "
                       "Detekcja) VALUES (?, ?, 'L1', ?, 1, 1, 1, ?, ?, 'D1')",
                       {id++, round, year, component, extraction});

    PerformanceQuery q;
    // Only the laboratory is set, so L2's and [X*]'s rows stay out.
    q.lab = "L1";
    const QVector<PerformanceSummary> byComponent = performance(f.db(), q);
    QStringList groups;
    for (const auto& p : byComponent)
        groups << p.group;
    // A group joins the round's prefix and the component, and the groups come out sorted.
    QCOMPARE(groups, (QStringList{"GM P", "GM pH", "GO pH"}));
    const PerformanceSummary& gm = byComponent[1];
    // GM pH holds 2.5 from 2016 and -1 and 3.5 from 2021: ssz = 6.25 + 1 + 12.25 = 19.5. Two
    // values exceed 2 and one exceeds 3.
    QCOMPARE(gm.n, 3);
    QCOMPARE(gm.ssz, 2.5 * 2.5 + 1 + 3.5 * 3.5);
    QCOMPARE(gm.above2, 2);
    QCOMPARE(gm.above3, 1);

    q.grouping = Grouping::Method;
    const QVector<PerformanceSummary> byMethod = performance(f.db(), q);
    // A method is extraction plus detection from L1's sheets: E1 + D1 covers the three pH results
    // and E2 + D1 the P result. GO 2021.1 has no sheet and so falls in no method group.
    QCOMPARE(byMethod.size(), 2);
    QCOMPARE(byMethod[0].group, QString("E1 + D1"));
    QCOMPARE(byMethod[0].n, 3);
    QCOMPARE(byMethod[1].group, QString("E2 + D1"));

    // Every laboratory, one year.
    PerformanceQuery all;
    all.fromYear = all.toYear = 2021;
    const QVector<PerformanceSummary> year = performance(f.db(), all);
    QCOMPARE(year.size(), 4);  // L1: GM P, GM pH, GO pH; L2: GM pH
    QCOMPARE(year.last().lab, QString("L2"));
    // L1's GM pH for 2021 counts GM 2021.1.1 and GM 2021.2.1; the 2016 result lies outside the
    // year.
    QCOMPARE(year[1].n, 2);
}

void TestIsoDb::evaluationRecordIsRerunAndCompared_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<bool>("rsd2Zero");
    for (const QString& b : testBackends()) {
        QTest::newRow(qPrintable(b)) << b << false;
        QTest::newRow(qPrintable(b + " RSD2 = 0")) << b << true;
    }
}

void TestIsoDb::evaluationRecordIsRerunAndCompared()
{
    QFETCH(QString, backend);
    QFETCH(bool, rsd2Zero);
    Fixture f(backend, "2021");
    const QString sample = "GM 2021.1.1";
    const QList<double> values{10, 10, 10, 10.1, 9.9, 10.2, 9.8, 10.3, 9.7, 10.45};
    for (int i = 0; i < values.size(); ++i)
        f.addRow(sample, QString("L%1").arg(i + 1, 2, 10, QLatin1Char('0')), "pH", 1, values[i], 0.2);
    // A signed result takes no part and is not recorded.
    f.addRow(sample, "L11", "pH", 1, 9, 0.2, QVariant("<"));
    // The template's RSD is part of what the calculation read.
    f.db().execute("INSERT INTO TQ_Szablony (Id, Runda, Nr, Sek, Lp, Skladnik, RSD) VALUES (1, 'GM wzór.1', 1, 1, 1, "
                   "'pH', 3)");
    calc::CalculationSettings settings;
    settings.rsd2Zero = rsd2Zero;
    // rsd2Zero is passed to the calculation and must come back in the record as given.
    const calc::SeriesResult r = calculateWithRecord(f.s, settings, sample);
    QVERIFY(r.ok);
    // No dialog reported an error during the calculation.
    QCOMPARE(f.d.errors, QStringList());

    const QVector<EvaluationRecord> records = evaluationRecords(f.db(), 2021);
    QCOMPARE(records.size(), 1);
    const EvaluationRecord& rec = records.first();
    QCOMPARE(rec.who, QString("org1"));
    QCOMPARE(rec.version, programVersion());
    QCOMPARE(rec.scope, sample);
    QCOMPARE(rec.rsd2Zero, rsd2Zero);
    QCOMPARE(rec.rows, 10 + 8);  // the results taking part and the eight statistics
    // The input hash is 64 characters long and differs from the output hash.
    QCOMPARE(rec.inputHash.size(), 64);
    QVERIFY(rec.inputHash != rec.outputHash);
    // The record holds what the calculation stored.
    QCOMPARE(f.db().scalar("SELECT Z_score2 FROM TQ_Ewaluacje_dane WHERE Kod_lab = 'L10'").toDouble(),
             f.db().scalar("SELECT Z_score2 FROM TQ_Badania WHERE Kod_lab = 'L10'").toDouble());
    QCOMPARE(f.db().scalar("SELECT Wynik_wej FROM TQ_Ewaluacje_dane WHERE Kod_lab = '[Qpt]'").toDouble(),
             f.db().scalar("SELECT Wynik_wej FROM TQ_Badania WHERE Kod_lab = '[Qpt]'").toDouble());

    // While nothing has changed, the stored inputs and outputs are intact and a rerun reproduces
    // them with no differences.
    const Rerun same = rerunAndCompare(f.db(), rec.id);
    QVERIFY(same.found && same.inputsIntact && same.outputsIntact && same.outputsMatch);
    QCOMPARE(same.differences.size(), 0);

    // A stored score changed since: the record no longer holds what it did,
    // the engine still gives what was recorded, and the score is listed.
    f.db().execute("UPDATE TQ_Ewaluacje_dane SET Z_score = 9.99 WHERE Kod_lab = 'L10'");
    const Rerun changed = rerunAndCompare(f.db(), rec.id);
    QVERIFY(changed.inputsIntact);
    QVERIFY(!changed.outputsIntact);
    QVERIFY(changed.outputsMatch);
    QCOMPARE(changed.differences.size(), 1);
    QCOMPARE(changed.differences.first().code, QString("L10"));
    QCOMPARE(changed.differences.first().what, QString("Z_score"));
    // The difference names the laboratory, the field and the value now held in the record, 9.99.
    QCOMPARE(changed.differences.first().recorded, QString("9.99"));
    // Stored rows that were changed no longer give the recorded inputs.
    f.db().execute("UPDATE TQ_Ewaluacje_dane SET Wynik_wej = 10.46 WHERE Kod_lab = 'L10'");
    // Once a recorded input changes, the inputs no longer check out. An id past the only record is
    // not found.
    QVERIFY(!rerunAndCompare(f.db(), rec.id).inputsIntact);
    QVERIFY(!rerunAndCompare(f.db(), rec.id + 1).found);
}

void TestIsoDb::yearReadOnceGivesWhatEachSampleGives_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("year");
    for (const QString& b : testBackends()) {
        QTest::newRow(qPrintable(b + " 2021")) << b << "2021";
        QTest::newRow(qPrintable(b + " 2016")) << b << "2016";
    }
}

void TestIsoDb::yearReadOnceGivesWhatEachSampleGives()
{
    QFETCH(QString, backend);
    QFETCH(QString, year);
    Fixture f(backend, year);
    const int y = year.toInt();
    const QString first = QString("GM %1.1.1").arg(year), second = QString("GM %1.1.2").arg(year);
    for (const QString& sample : {first, second}) {
        for (int i = 1; i <= 9; ++i)
            f.addRow(sample, QString("L%1").arg(i), "pH", 1, 6 + i * 0.1, 0.2, nullText(), i == 3, 0.5 * i - 2,
                     1.0 - 0.25 * i);
        // L1 adds a signed K result, followed by the five pH statistics.
        f.addRow(sample, "L1", "K", 2, 12.5, nullNumber(), "<", false, 1.5, -0.5);
        for (const auto& [code, value] : {std::pair{"[X*]", 6.5}, std::pair{"[Ux]", 0.1}, std::pair{"[Ur]", 0.2},
                                          std::pair{"[Qpt]", 0.3}, std::pair{"[SD]", 0.25}})
            f.addRow(sample, code, "pH", 1, value);
    }
    // Another spelling of the first sample, a later sigma_pt, a row of another year.
    f.addRow(first.toLower(), "L10", "PH", 1, 7.25, 0.3, nullText(), false, 2.5, 3.5);
    f.addRow(first, "[QPT]", "pH", 1, 0.35);
    f.addRow(first, "[sd]", "pH", 1, 0.3);
    f.addRow(first, "L1", "pH", 1, 5, nullNumber(), nullText(), false, 1.0, 1.0, y - 1);
    // Studies exist on the first sample only: homogeneity for pH and stability for K, a component
    // with no statistics rows.
    saveMeasurements(f.s, first, "pH", Study::Homogeneity, items({{10, 11}, {12, 12}, {11, 13}}));
    saveMeasurements(f.s, first, "K", Study::StabilityFirst, items({{10, 10.5}}));
    saveMeasurements(f.s, first, "K", Study::StabilitySecond, items({{11, 10.5}}));
    // One sheet of L1 in the year gives the method grouping something to group.
    f.db().execute("INSERT INTO TQ_Arkusze (Id, Runda, Kod_lab, Rok, Nr, Sek, Lp, Skladnik, Mineral_Ekstrakcja, "
                   "Detekcja) VALUES (1, ?, 'L1', ?, 1, 1, 1, 'pH', 'E1', 'D1')",
                   {QString("GM %1.1").arg(year), y});

    // The toolbox reads the year once. Every value below must match the per-sample functions,
    // including on the odd spellings, the late sigma_pt and the previous-year row above.
    const YearToolbox t = yearToolbox(f.s);
    // Same number of samples as the scheme's own sample list.
    QCOMPARE(t.samples.size(), calc::sampleList(f.s).size());
    for (const SampleToolbox& st : t.samples) {
        const QVector<ComponentData> data = readSample(f.s, st.sample);
        QCOMPARE(st.data.size(), data.size());
        for (int i = 0; i < data.size(); ++i) {
            QVERIFY(st.data[i].component == data[i].component);
            QCOMPARE(st.data[i].xpt, data[i].xpt);
            QCOMPARE(st.data[i].uxpt, data[i].uxpt);
            QCOMPARE(st.data[i].Uxpt, data[i].Uxpt);
            QCOMPARE(st.data[i].sigmaPt, data[i].sigmaPt);
            QCOMPARE(st.data[i].labs.size(), data[i].labs.size());
            for (std::size_t k = 0; k < data[i].labs.size(); ++k) {
                QCOMPARE(st.data[i].labs[k].lab, data[i].labs[k].lab);
                QCOMPARE(st.data[i].labs[k].x, data[i].labs[k].x);
                QCOMPARE(st.data[i].labs[k].expanded, data[i].labs[k].expanded);
            }
        }
        const QVector<ComponentStudy> studies = sampleStudies(f.s, st.sample);
        QCOMPARE(st.studies.size(), studies.size());
        for (int i = 0; i < studies.size(); ++i) {
            QCOMPARE(st.studies[i].component, studies[i].component);
            QCOMPARE(st.studies[i].sigmaPt, studies[i].sigmaPt);
            QCOMPARE(st.studies[i].homogeneity.ss, studies[i].homogeneity.ss);
            QCOMPARE(st.studies[i].homogeneity.allowance, studies[i].homogeneity.allowance);
            QCOMPARE(homogeneityVerdict(st.studies[i]), homogeneityVerdict(studies[i]));
            QCOMPARE(stabilityVerdict(st.studies[i]), stabilityVerdict(studies[i]));
        }
    }
    // Ensures the loops above compared real data rather than nothing.
    QVERIFY(!t.samples.isEmpty() && !t.samples.first().studies.isEmpty());
    PerformanceQuery q;
    q.fromYear = q.toYear = y;
    for (const Grouping g : {Grouping::Component, Grouping::Method}) {
        q.grouping = g;
        const QVector<PerformanceSummary> each = performance(f.db(), q);
        const QVector<PerformanceSummary>& once = g == Grouping::Component ? t.byComponent : t.byMethod;
        // Likewise, empty summaries on both sides would match trivially.
        QVERIFY(!each.isEmpty());
        // Both lists must print the same lines through performanceLines, with mean z and ssz equal
        // at each position.
        QCOMPARE(performanceLines(once), performanceLines(each));
        for (int i = 0; i < each.size(); ++i) {
            QCOMPARE(once[i].meanZ, each[i].meanZ);
            QCOMPARE(once[i].ssz, each[i].ssz);
        }
    }
}

QTEST_GUILESS_MAIN(TestIsoDb)
#include "tst_iso_db.moc"
