/*
 * Checks the iso statistics functions against hand-worked numbers: 95 % points of chi-squared and
 * F, the chi-squared upper tail, homogeneity and stability checks, the median, normalized IQR and
 * MADe, z', zeta and En scores, score classes and a performance summary. Each data-driven slot X
 * is paired with X_data, which declares typed columns and rows. QtTest runs X once per row, and
 * QFETCH reads each column by name and type. The worked numbers in the comments are the source of
 * the expected values, so a change to a formula has to be traced back through them.
 */
#include "iso/homogeneity.h"
#include "iso/performance.h"
#include "iso/quantiles.h"
#include "iso/scores.h"

#include <QtTest>
#include <cmath>

using namespace iso;

// Lets std::vector<double> be a QTest column type; addColumn and QFETCH on it would not compile
// without this registration.
Q_DECLARE_METATYPE(std::vector<double>)

class TestIsoFormulas : public QObject {
    Q_OBJECT
private slots:
    void quantiles_data();
    void quantiles();
    void tailProbabilities_data();
    void tailProbabilities();
    void homogeneity_data();
    void homogeneity();
    void homogeneityNeedsTwoItemsWithDuplicates();
    void stability_data();
    void stability();
    void robustSpread_data();
    void robustSpread();
    void scoresWithAssignedUncertainty_data();
    void scoresWithAssignedUncertainty();
    void scoreClasses_data();
    void scoreClasses();
    void performanceSummary();
};

void TestIsoFormulas::quantiles_data()
{
    QTest::addColumn<bool>("chiSquared");
    QTest::addColumn<double>("d1");
    QTest::addColumn<double>("d2");
    QTest::addColumn<double>("expected");
    // Standard 95 % points.
    QTest::newRow("chi2(1)") << true << 1.0 << 0.0 << 3.841459;
    QTest::newRow("chi2(2)") << true << 2.0 << 0.0 << 5.991465;
    QTest::newRow("chi2(9)") << true << 9.0 << 0.0 << 16.918978;
    QTest::newRow("chi2(29)") << true << 29.0 << 0.0 << 42.556968;
    QTest::newRow("F(1,2)") << false << 1.0 << 2.0 << 18.51282;
    QTest::newRow("F(2,3)") << false << 2.0 << 3.0 << 9.552094;
    QTest::newRow("F(9,10)") << false << 9.0 << 10.0 << 3.020383;
}

void TestIsoFormulas::quantiles()
{
    QFETCH(bool, chiSquared);
    QFETCH(double, d1);
    QFETCH(double, d2);
    QFETCH(double, expected);
    // The tolerance is relative, 5e-6 of the expected value; for F(1,2) = 18.51282 that allows
    // about 9.3e-5.
    const double q = chiSquared ? chiSquaredQuantile(0.95, d1) : fQuantile(0.95, d1, d2);
    QVERIFY2(std::fabs(q - expected) < 5e-6 * expected, qPrintable(QString::number(q, 'g', 10)));
    // And back: the distribution function gives 0.95 at the quantile.
    const double p = chiSquared ? chiSquaredCdf(q, d1) : fCdf(q, d1, d2);
    // The round trip through the CDF is held to 1e-9, far tighter than the table values, so
    // quantile and CDF must invert each other exactly rather than merely both be near the table.
    QVERIFY(std::fabs(p - 0.95) < 1e-9);
}

void TestIsoFormulas::tailProbabilities_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("k");
    QTest::addColumn<double>("expected");
    // With even degrees of freedom the tail has a closed form:
    // k = 2: exp(-x/2); k = 4: exp(-x/2)(1 + x/2).
    QTest::newRow("k=2") << 3.0 << 2.0 << std::exp(-1.5);
    // The same tail, 19.5 on 4 degrees of freedom, is what the performance summary below expects
    // for four scores whose squares sum to 19.5.
    QTest::newRow("k=4, far tail") << 19.5 << 4.0 << std::exp(-9.75) * (1 + 9.75);
    QTest::newRow("k=4, near") << 1.0 << 4.0 << std::exp(-0.5) * 1.5;
    QTest::newRow("k=10") << 30.0 << 10.0 << 0.0008566412;
    // At x = 0 the upper tail is 1 for any k, here an odd k that has no closed form above.
    QTest::newRow("x=0") << 0.0 << 3.0 << 1.0;
}

void TestIsoFormulas::tailProbabilities()
{
    QFETCH(double, x);
    QFETCH(double, k);
    QFETCH(double, expected);
    const double p = chiSquaredUpperTail(x, k);
    // The floor of 1e-3 keeps tiny tails from getting a vanishing tolerance: for k = 10 the
    // expected 8.566e-4 is raised to 1e-3, giving an absolute bound of 1e-10.
    QVERIFY2(std::fabs(p - expected) < 1e-7 * std::max(expected, 1e-3), qPrintable(QString::number(p, 'g', 10)));
}

namespace {

// Wraps each inner vector as one item, so items may carry unequal numbers of values, unlike the
// strict pairs built in homogeneity().
std::vector<ItemMeasurements> items(const std::vector<std::vector<double>>& values)
{
    std::vector<ItemMeasurements> list;
    for (const auto& v : values)
        list.push_back({v});
    return list;
}

}  // namespace

void TestIsoFormulas::homogeneity_data()
{
    QTest::addColumn<std::vector<double>>("duplicates");  // item by item, two values each
    QTest::addColumn<double>("sigmaPt");
    QTest::addColumn<double>("sx2");
    QTest::addColumn<double>("sw2");
    QTest::addColumn<bool>("passes");
    QTest::addColumn<bool>("passesAllowance");
    // Worked by hand for the items (10, 11), (12, 12), (11, 13): means 10.5,
    // 12, 12, sx^2 = 1.5 / 2 = 0.75; w = 1, 0, 2, sw^2 = 5 / 6; ss^2 = 0.75 -
    // 5 / 12 = 1 / 3. With g = 3: F1 = 5.991465 / 2, F2 = (9.552094 - 1) / 2,
    // so the allowance is 0.09 sigma_pt^2 F1 + 5 / 6 F2 >= 3.56.
    const std::vector<double> a{10, 11, 12, 12, 11, 13};
    // With sigma_pt = 2 the limit is 0.6, and ss = sqrt(1/3) = 0.577 stays under it.
    QTest::newRow("within 0.3 sigma_pt") << a << 2.0 << 0.75 << 5.0 / 6 << true << true;
    // With sigma_pt = 1.8 the limit drops to 0.54, below ss = 0.577, so only the allowance check
    // passes.
    QTest::newRow("only with the allowance") << a << 1.8 << 0.75 << 5.0 / 6 << false << true;
    // (10, 10.1), (12, 12.1), (14, 14.1): sx^2 = 4, sw^2 = 0.03 / 6; ss^2 =
    // 3.9975 against an allowance of 0.09 F1 + 0.005 F2 = 0.291.
    const std::vector<double> b{10, 10.1, 12, 12.1, 14, 14.1};
    // Here the limit is 0.3 while ss is about 2.0, and ss^2 is far above the allowance of 0.291.
    QTest::newRow("neither") << b << 1.0 << 4.0 << 0.005 << false << false;
}

void TestIsoFormulas::homogeneity()
{
    QFETCH(std::vector<double>, duplicates);
    QFETCH(double, sigmaPt);
    QFETCH(double, sx2);
    QFETCH(double, sw2);
    QFETCH(bool, passes);
    QFETCH(bool, passesAllowance);
    std::vector<ItemMeasurements> list;
    // Consecutive values form one item each; an odd trailing value would be dropped because the
    // loop needs i + 1 inside the vector.
    for (std::size_t i = 0; i + 1 < duplicates.size(); i += 2)
        list.push_back({{duplicates[i], duplicates[i + 1]}});
    const HomogeneityCheck h = checkHomogeneity(list, sigmaPt);
    QCOMPARE(h.g, 3);
    QVERIFY(std::fabs(h.sx * h.sx - sx2) < 1e-9);
    QVERIFY(std::fabs(h.sw * h.sw - sw2) < 1e-9);
    // ss^2 is expected to be sx^2 minus half of sw^2, e.g. 0.75 - (5/6) / 2 = 1/3.
    QVERIFY(std::fabs(h.ss * h.ss - (sx2 - sw2 / 2)) < 1e-9);
    // f1 and f2 depend only on g = 3, so they are the same in every row: 5.991465 / 2 and
    // (9.552094 - 1) / 2.
    QVERIFY(std::fabs(h.f1 - 2.9957323) < 1e-6);
    QVERIFY(std::fabs(h.f2 - 4.276047) < 1e-6);
    const double limit = 0.3 * sigmaPt;
    QVERIFY(std::fabs(h.allowance - (h.f1 * limit * limit + h.f2 * sw2)) < 1e-9);
    QCOMPARE(h.passes, passes);
    QCOMPARE(h.passesAllowance, passesAllowance);
}

void TestIsoFormulas::homogeneityNeedsTwoItemsWithDuplicates()
{
    // An item measured once says nothing of the spread within items.
    const HomogeneityCheck one = checkHomogeneity(items({{10, 11}, {12}}), 1);
    QVERIFY(!one.valid());
    // Items whose means agree better than their replicates: ss is 0, not the
    // root of a negative number.
    const HomogeneityCheck h = checkHomogeneity(items({{10, 12}, {12, 10}, {11, 11}}), 1);
    QCOMPARE(h.g, 3);
    QCOMPARE(h.ss, 0.0);
    QVERIFY(h.passes);
    // g = 10: the allowance factors of the common table, 1.88 and 1.01.
    std::vector<std::vector<double>> ten;
    for (int i = 0; i < 10; ++i)
        ten.push_back({10.0 + i % 3, 10.5});
    const HomogeneityCheck g10 = checkHomogeneity(items(ten), 1);
    // Rounding to hundredths compares the factors at the two decimals of the table.
    QCOMPARE(qRound(g10.f1 * 100), 188);
    QCOMPARE(qRound(g10.f2 * 100), 101);
}

void TestIsoFormulas::stability_data()
{
    QTest::addColumn<double>("sigmaPt");
    QTest::addColumn<bool>("passes");
    // Means 10.25 and 10.75: the difference 0.5 against 0.3 sigma_pt.
    QTest::newRow("within") << 2.0 << true;
    QTest::newRow("beyond") << 1.0 << false;
}

void TestIsoFormulas::stability()
{
    QFETCH(double, sigmaPt);
    QFETCH(bool, passes);
    // n counts every value, not items: the second set has one item of two values and one of a
    // single value, so n2 = 3. Sigma_pt 2 gives a limit of 0.6 against the difference of 0.5, and
    // sigma_pt 1 gives 0.3.
    const StabilityCheck st = checkStability(items({{10, 10.5}, {10, 10.5}}), items({{11, 10.5}, {10.75}}), sigmaPt);
    QCOMPARE(st.n1, 4);
    QCOMPARE(st.n2, 3);
    QCOMPARE(st.mean1, 10.25);
    QCOMPARE(st.mean2, 10.75);
    QCOMPARE(st.passes, passes);
    // An empty second set leaves nothing to compare, so the check is invalid.
    QVERIFY(!checkStability(items({{1, 2}}), {}, 1).valid());
}

void TestIsoFormulas::robustSpread_data()
{
    QTest::addColumn<std::vector<double>>("values");
    QTest::addColumn<double>("median");
    QTest::addColumn<double>("niqr");
    // The scale factors appear in the rows: nIQR is 0.7413 times the interquartile range and MADe
    // is 1.483 times the median absolute deviation. In the odd row, the median of the deviations
    // {2, 1, 0, 1, 97} is 1, so the outlier 100 leaves both spreads unaffected.
    QTest::addColumn<double>("made");
    // {1, 2, 3, 4, 100}: quartiles 2 and 4; deviations 2, 1, 0, 1, 97.
    QTest::newRow("odd") << std::vector<double>{100, 2, 4, 1, 3} << 3.0 << 0.7413 * 2 << 1.483 * 1;
    // {1, 2, 3, 4}: quartiles 1.75 and 3.25 by interpolation; deviations
    // 1.5, 0.5, 0.5, 1.5.
    QTest::newRow("even") << std::vector<double>{4, 3, 2, 1} << 2.5 << 0.7413 * 1.5 << 1.483 * 1;
}

void TestIsoFormulas::robustSpread()
{
    QFETCH(std::vector<double>, values);
    QFETCH(double, median);
    QFETCH(double, niqr);
    QFETCH(double, made);
    // The rows feed unsorted values, so median, normalizedIqr and made must sort or select
    // internally.
    QCOMPARE(iso::median(values), median);
    QVERIFY(std::fabs(normalizedIqr(values) - niqr) < 1e-12);
    QVERIFY(std::fabs(iso::made(values) - made) < 1e-12);
}

void TestIsoFormulas::scoresWithAssignedUncertainty_data()
{
    QTest::addColumn<double>("x");
    // Optional quantities travel as QVariant, where an invalid QVariant stands for an absent
    // value, so a missing score compares equal to a missing expectation.
    QTest::addColumn<QVariant>("expanded");
    QTest::addColumn<QVariant>("zPrime");
    QTest::addColumn<QVariant>("zeta");
    QTest::addColumn<QVariant>("en");
    // x_pt = 10, sigma_pt = 1, u(x_pt) = 0.3, U(x_pt) = 0.6.
    // x = 12: z' = 2 / sqrt(1.09) = 1.9157; with U = 0.8, u = 0.4:
    // zeta = 2 / sqrt(0.16 + 0.09) = 4, En = 2 / sqrt(0.64 + 0.36) = 2.
    QTest::newRow("with uncertainty") << 12.0 << QVariant(0.8) << QVariant(1.92) << QVariant(4.0) << QVariant(2.0);
    // Without an uncertainty only z' is defined.
    QTest::newRow("without") << 12.0 << QVariant() << QVariant(1.92) << QVariant() << QVariant();
    // x = 9.7, U = 0: zeta = -0.3 / 0.3, En = -0.3 / 0.6.
    QTest::newRow("below") << 9.7 << QVariant(0.0) << QVariant(-0.29) << QVariant(-1.0) << QVariant(-0.5);
}

void TestIsoFormulas::scoresWithAssignedUncertainty()
{
    QFETCH(double, x);
    QFETCH(QVariant, expanded);
    QFETCH(QVariant, zPrime);
    QFETCH(QVariant, zeta);
    QFETCH(QVariant, en);
    const std::optional<double> U = expanded.isValid() ? std::optional<double>(expanded.toDouble()) : std::nullopt;
    auto asVariant = [](std::optional<double> v) { return v ? QVariant(*v) : QVariant(); };
    // The expected values carry two decimals (1.9157 is expected as 1.92), so the exact QCOMPARE
    // holds only if the scores come back rounded.
    QCOMPARE(asVariant(iso::zPrime(x, 10, 1, 0.3)), zPrime);
    // With U = 0 the lab's own u is 0, so zeta = -0.3 / sqrt(0 + 0.09) = -1.0; with no U, zeta and
    // En are absent.
    QCOMPARE(asVariant(zetaWithAssigned(x, U, 10, 0.3)), zeta);
    QCOMPARE(asVariant(enScore(x, U, 10, 0.6)), en);
    // No spread at all: no score rather than an infinite one.
    QVERIFY(!iso::zPrime(x, 10, 0, 0));
}

void TestIsoFormulas::scoreClasses_data()
{
    QTest::addColumn<double>("z");
    QTest::addColumn<int>("cls");
    // The boundaries are inclusive: |z| <= 2 is class 0, 2 < |z| <= 3 is class 1, and above 3 is
    // class 2, with the sign ignored.
    QTest::newRow("2 is satisfactory") << 2.0 << 0;
    QTest::newRow("-2 is satisfactory") << -2.0 << 0;
    QTest::newRow("2.01 questionable") << 2.01 << 1;
    QTest::newRow("3 questionable") << 3.0 << 1;
    QTest::newRow("-3.01 unsatisfactory") << -3.01 << 2;
}

void TestIsoFormulas::scoreClasses()
{
    QFETCH(double, z);
    QFETCH(int, cls);
    QCOMPARE(scoreClass(z), cls);
}

void TestIsoFormulas::performanceSummary()
{
    // For the scores 1, -2.5, 3.5 and 0: the mean is 2 / 4 = 0.5, rsz = 2 / sqrt(4) = 1, and ssz =
    // 1 + 6.25 + 12.25 + 0 = 19.5, whose chi-squared tail on 4 degrees of freedom is exp(-9.75)(1
    // + 9.75). Only 2.5 and 3.5 exceed 2, and only 3.5 exceeds 3.
    const PerformanceSummary p = summarize("L1", "GM pH", {1, -2.5, 3.5, 0});
    QCOMPARE(p.n, 4);
    QCOMPARE(p.meanZ, 0.5);
    QCOMPARE(p.rsz, 1.0);  // 2 / sqrt(4)
    QCOMPARE(p.ssz, 19.5);
    QVERIFY(std::fabs(p.sszTail - std::exp(-9.75) * 10.75) < 1e-12);
    QCOMPARE(p.above2, 2);
    QCOMPARE(p.above3, 1);
}

// Runs without a GUI application; these tests need only the core event loop.
QTEST_GUILESS_MAIN(TestIsoFormulas)
#include "tst_iso_formulas.moc"
