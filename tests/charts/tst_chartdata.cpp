/*
 * Checks that result rows for one sample, component and number become ChartData: its points, the
 * assigned value X, Ur, the band deviation s and the axis step. Fixture writes laboratory and
 * bracket-coded reserved rows into TQ_Badania. In the last test, calc::calculateComponent writes
 * those rows instead. ChartOptions control ordering, hiding of gross errors with their factor, and
 * the band factor. The free functions isGross, axisStep and bandDeviation are also tested alone.
 * Backend rows cover every backend returned by testBackends.
 */
#include "chartfixture.h"

#include "calc/calculation.h"
#include "charts/chartdata.h"

#include <QtTest>

using namespace charts;
using namespace chartfixture;

class TestChartData : public QObject {
    Q_OBJECT

private slots:
    void grossErrors_data();
    void grossErrors();
    void axisStep_data();
    void axisStep();
    void bandByYear_data();
    void bandByYear();
    void laboratoriesAndStatistics_data();
    void laboratoriesAndStatistics();
    void hiddenGrossErrorsLieAtTheAssignedValue_data();
    void hiddenGrossErrorsLieAtTheAssignedValue();
    void chartOfTheFullCalculation_data();
    void chartOfTheFullCalculation();
};

// Both bounds count as in range. With X = 2 and factor 10, the results 20 and 0.2 are kept, while
// 25 and 0.15 are gross.
void TestChartData::grossErrors_data()
{
    QTest::addColumn<double>("w");
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("factor");
    QTest::addColumn<bool>("gross");
    QTest::newRow("x10 above 10X") << 25.0 << 2.0 << 10 << true;
    QTest::newRow("x10 below X/10") << 0.15 << 2.0 << 10 << true;
    QTest::newRow("x10 at 10X") << 20.0 << 2.0 << 10 << false;
    QTest::newRow("x10 at X/10") << 0.2 << 2.0 << 10 << false;
    // A result of the opposite sign to X is gross even when its size lies within the bounds.
    QTest::newRow("x10 negative result") << -0.5 << 2.0 << 10 << true;
    QTest::newRow("x100 keeps 25") << 25.0 << 2.0 << 100 << false;
    QTest::newRow("x100 keeps 0.15") << 0.15 << 2.0 << 100 << false;
    QTest::newRow("x100 above 100X") << 250.0 << 2.0 << 100 << true;
    QTest::newRow("x100 below X/100") << 0.015 << 2.0 << 100 << true;
    QTest::newRow("x100 at 100X") << 200.0 << 2.0 << 100 << false;
    QTest::newRow("x100 at X/100") << 0.02 << 2.0 << 100 << false;
    // A negative assigned value judges results of its own sign by size.
    QTest::newRow("negative X near") << -2.5 << -2.0 << 10 << false;
    // With X = -2 the bounds are -20 and -0.2 by size, so -25 and -0.15 fall outside.
    QTest::newRow("negative X far") << -25.0 << -2.0 << 10 << true;
    QTest::newRow("negative X tiny") << -0.15 << -2.0 << 10 << true;
    QTest::newRow("negative X, positive result") << 2.0 << -2.0 << 10 << true;
    // With X = 0 no bounds can be formed, and no result is marked.
    QTest::newRow("zero X judges nothing") << 5.0 << 0.0 << 10 << false;
}

void TestChartData::grossErrors()
{
    QFETCH(double, w);
    QFETCH(double, x);
    QFETCH(int, factor);
    QFETCH(bool, gross);
    QCOMPARE(isGross(w, x, factor), gross);
}

// The step is 5% of |x|, rounded. For example 7 gives 0.35, 45 gives 2.25 and rounds to 2.2, and
// 130 gives 6.5 and rounds to 6.0, per the row names.
void TestChartData::axisStep_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("step");
    QTest::newRow("0.5") << 0.5 << 0.025;
    QTest::newRow("7") << 7.0 << 0.35;
    QTest::newRow("45: 2.25 ties to even") << 45.0 << 2.2;
    QTest::newRow("130: 6.5 ties to even") << 130.0 << 6.0;
    QTest::newRow("-45 by its size") << -45.0 << 2.2;
    QTest::newRow("-0.5 by its size") << -0.5 << 0.025;
    QTest::newRow("1") << 1.0 << 0.05;
    QTest::newRow("10") << 10.0 << 0.5;
    QTest::newRow("100") << 100.0 << 5.0;
    QTest::newRow("0: the axis chooses") << 0.0 << 0.0;
}

void TestChartData::axisStep()
{
    QFETCH(double, x);
    QFETCH(double, step);
    QCOMPARE(charts::axisStep(x), step);
    // The step is never negative, even for a negative x.
    QVERIFY(charts::axisStep(x) >= 0);
}

// The year alone picks the source of s: 2016 uses [SD] and 2017 uses [Qpt]. The factor does not
// change s and is carried separately in sdFactor.
void TestChartData::bandByYear_data()
{
    QTest::addColumn<QString>("year");
    QTest::addColumn<int>("factor");
    QTest::addColumn<double>("s");
    QTest::newRow("2016 x2: [SD]") << "2016" << 2 << 1.7;
    QTest::newRow("2016 x1: [SD]") << "2016" << 1 << 1.7;
    QTest::newRow("2017 x2: [Qpt]") << "2017" << 2 << 0.68;
    QTest::newRow("2017 x1: [Qpt]") << "2017" << 1 << 0.68;
}

void TestChartData::bandByYear()
{
    QFETCH(QString, year);
    QFETCH(int, factor);
    QFETCH(double, s);
    Fixture f("sqlite", year);
    // SD (1.7) and Qpt (0.68) are given different values, so it is clear which reserved row was
    // read.
    f.addReserved(6.8, 0.12, 1.7, 0.68);
    f.addLab("L001", 7.0, 0.2);
    ChartOptions o;
    o.sdFactor = factor;
    const ChartData d = loadChart(f.db(), year, kSample, {QString("pH"), 1}, o);
    QCOMPARE(d.s, s);
    QCOMPARE(d.sdFactor, factor);
    QCOMPARE(d.sd, 1.7);
    QCOMPARE(d.qpt, 0.68);
    QCOMPARE(bandDeviation(year, 1.7, 0.68), s);
}

// "kolejno" orders the points by laboratory code. "rosnąco" orders them by working value: L002
// 6.125, then L003 6.9, then L001 7.5.
void TestChartData::laboratoriesAndStatistics_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<bool>("ascending");
    QTest::addColumn<QStringList>("codes");
    for (const QString& b : testBackends()) {
        QTest::newRow(qPrintable(b + " kolejno")) << b << false << QStringList{"L001", "L002", "L003"};
        QTest::newRow(qPrintable(b + " rosnąco")) << b << true << QStringList{"L002", "L003", "L001"};
    }
}

void TestChartData::laboratoriesAndStatistics()
{
    QFETCH(QString, backend);
    QFETCH(bool, ascending);
    QFETCH(QStringList, codes);
    Fixture f(backend, "2021");
    // L003 is inserted first, so code order differs from insertion order. Reserved rows between
    // the laboratories must not appear as points.
    f.addLab("L003", 6.9, 0.2);
    f.addReserved(6.815, 0.12345, 1.7, 0.68);
    f.addLab("L001", 7.5, nullNumber());  // no uncertainty: a bar of height 0
    f.addLab("L002", 6.125, 0.3);
    f.add("L004", 9.0, 0.1, nullNumber());  // left out of the statistics
    f.add("L005", 5.0, 0.1, 5.0, "K2O", 2);  // another component
    f.add("L006", 5.0, 0.1, 5.0, "pH", 1, "GM 2021.1.2");  // another sample

    ChartOptions o;
    o.ascending = ascending;
    const ChartData d = loadChart(f.db(), "2021", kSample, {QString("pH"), 1}, o);
    QCOMPARE(d.title, QString("GM 2021.1.1 składnik: pH"));
    // X and Ur come from the reserved rows without rounding.
    QCOMPARE(d.x, 6.815);
    QCOMPARE(d.ur, 0.12345);
    QCOMPARE(d.s, 0.68);
    // The step is 5% of 6.815, which is 0.34075, rounded to 0.34.
    QCOMPARE(d.axisStep, 0.34);
    QStringList drawn;
    for (const ChartPoint& p : d.points) {
        drawn << p.kodLab;
        QVERIFY(!p.excluded);
        QCOMPARE(p.w, p.result);
    }
    QCOMPARE(drawn, codes);
    const auto l001 =
        std::find_if(d.points.begin(), d.points.end(), [](const ChartPoint& p) { return p.kodLab == "L001"; });
    QCOMPARE(l001->w, 7.5);
    // A null uncertainty reads as 0, drawn as a bar of no height.
    QCOMPARE(l001->u, 0.0);

    // Without any statistics every value reads as 0.
    const ChartData none = loadChart(f.db(), "2021", kSample, {QString("K2O"), 2}, o);
    QCOMPARE(none.points.size(), 1);
    QCOMPARE(none.x, 0.0);
    QCOMPARE(none.ur, 0.0);
    QCOMPARE(none.s, 0.0);
    QCOMPARE(none.axisStep, 0.0);
}

// With X = 2 and x10, every result above 20 or below 0.2 is hidden, while L003 at 20 and L004 at
// 0.2 stay. With x100 the bounds are 200 and 0.02, so only L005 (250) and L006 (0.015) are hidden.
void TestChartData::hiddenGrossErrorsLieAtTheAssignedValue_data()
{
    QTest::addColumn<int>("factor");
    QTest::addColumn<QStringList>("excluded");
    QTest::newRow("x10") << 10 << QStringList{"L001", "L002", "L005", "L006", "L007", "L008"};
    QTest::newRow("x100") << 100 << QStringList{"L005", "L006"};
}

void TestChartData::hiddenGrossErrorsLieAtTheAssignedValue()
{
    QFETCH(int, factor);
    QFETCH(QStringList, excluded);
    Fixture f("sqlite", "2021");
    f.addReserved(2, 0.1, 0.5, 0.4);
    f.addLab("L001", 25, 1.0);
    f.addLab("L002", 0.15, 0.01);
    f.addLab("L003", 20, 1.0);
    f.addLab("L004", 0.2, 0.01);
    f.addLab("L005", 250, 3.0);
    f.addLab("L006", 0.015, 0.001);
    f.addLab("L007", 200, 3.0);
    f.addLab("L008", 0.02, 0.001);

    ChartOptions o;
    o.hideGross = true;
    o.grossFactor = factor;
    const ChartData d = loadChart(f.db(), "2021", kSample, {QString("pH"), 1}, o);
    QCOMPARE(d.points.size(), 8);
    QStringList hidden;
    for (const ChartPoint& p : d.points) {
        if (p.excluded) {
            hidden << p.kodLab;
            // A hidden point is drawn at X with no bar, whatever its own result.
            QCOMPARE(p.w, 2.0);
            QCOMPARE(p.u, 0.0);
        } else {
            QCOMPARE(p.w, p.result);
            QVERIFY(p.u > 0);
        }
    }
    QCOMPARE(hidden, excluded);
    // excludedCount agrees with the number of points marked as excluded.
    QCOMPARE(d.excludedCount(), excluded.size());
    // Without "bez błędnych" nothing is hidden.
    o.hideGross = false;
    for (const ChartPoint& p : loadChart(f.db(), "2021", kSample, {QString("pH"), 1}, o).points)
        QVERIFY(!p.excluded);
}

void TestChartData::chartOfTheFullCalculation_data()
{
    QTest::addColumn<QString>("backend");
    for (const QString& b : testBackends())
        QTest::newRow(qPrintable(b)) << b;
}

void TestChartData::chartOfTheFullCalculation()
{
    QFETCH(QString, backend);
    Fixture f(backend, "2021");
    // The value 100 (L005) is the only result far from the others. The rows start with no working
    // value, and calculateComponent fills them.
    const QList<double> values{1, 2, 3, 4, 100, 2.5, 3.5, 1.5};
    for (int i = 0; i < values.size(); ++i)
        f.add(QString("L%1").arg(i + 1, 3, 10, QLatin1Char('0')), values[i], 0.5, nullNumber());
    const calc::Component ph{QString("pH"), 1};
    QVERIFY(calc::calculateComponent(f.s, kSample, ph, {}).calculated);
    // Calculated twice: the reserved rows of the first run are in the working list.
    QVERIFY(calc::calculateComponent(f.s, kSample, ph, {}).calculated);

    ChartOptions o;
    o.hideGross = true;
    const ChartData d = loadChart(f.db(), "2021", kSample, ph, o);
    QCOMPARE(d.points.size(), values.size());
    for (const ChartPoint& p : d.points)
        QVERIFY2(!p.kodLab.startsWith('['), qPrintable(p.kodLab));
    // X and Qpt are read back from the rows the calculation stored, so the chart is compared with
    // the calculation's own numbers.
    const double x = f.db().scalar("SELECT Wynik_wej FROM TQ_Badania WHERE Kod_lab = '[X*]'").toDouble();
    const double qpt = f.db().scalar("SELECT Wynik_wej FROM TQ_Badania WHERE Kod_lab = '[Qpt]'").toDouble();
    // X between 1 and 4 shows that the outlier 100 did not pull the assigned value.
    QVERIFY(x > 1 && x < 4);
    QCOMPARE(d.x, x);
    QCOMPARE(d.s, qpt);
    QCOMPARE(d.points[4].kodLab, QString("L005"));
    QVERIFY(d.points[4].excluded);
    QCOMPARE(d.points[4].w, x);
    int hidden = 0;
    for (const ChartPoint& p : d.points)
        hidden += p.excluded ? 1 : 0;
    // Only L005 is far enough from X to be hidden with the default factor.
    QCOMPARE(hidden, 1);
}

QTEST_GUILESS_MAIN(TestChartData)
#include "tst_chartdata.moc"
