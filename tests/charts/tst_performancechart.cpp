#include "charts/drawing/performancechart.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QLegend>
#include <QLegendMarker>
#include <QValueAxis>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QFontMetricsF>
#include <QtTest>

using namespace charts;

namespace {

// Four laboratories around X = 10: one hidden as a gross error, one without
// uncertainty.
ChartData sampleChart()
{
    ChartData d;
    d.title = "GM 2021.1.1 składnik: pH";
    d.year = "2021";
    d.x = 10;
    d.ur = 1.5;
    d.qpt = 1;
    d.s = 1;
    d.sdFactor = 2;
    d.axisStep = axisStep(d.x);
    d.points = {{"L001", 11.0, 2.0, false, 11.0},
                {"L002", 10.0, 0, true, 250.0},
                {"L003", 8.0, 0.0, false, 8.0},
                {"L004", 10.0, 0.5, false, 10.0}};
    return d;
}

bool dark(QRgb c)
{
    return qRed(c) < 90 && qGreen(c) < 90 && qBlue(c) < 90;
}

bool white(QRgb c)
{
    return qRed(c) > 240 && qGreen(c) > 240 && qBlue(c) > 240;
}

bool blue(QRgb c)
{
    return qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60;
}

bool green(QRgb c)
{
    return qGreen(c) > 90 && qRed(c) < 60 && qBlue(c) < 60;
}

}  // namespace

class TestPerformanceChart : public QObject {
    Q_OBJECT

private slots:
    void seriesAxesAndLegend();
    void assignedValueLine_data();
    void assignedValueLine();
    void pixelsOfTheDrawing();
    void largePicturesAndFiles();
    void everyGridLineLabelled_data();
    void everyGridLineLabelled();
};

void TestPerformanceChart::seriesAxesAndLegend()
{
    PerformanceChart chart;
    QCOMPARE(chart.title(), QString("Wykres"));
    chart.setData(sampleChart());
    QCOMPARE(chart.title(), QString("GM 2021.1.1 składnik: pH"));
    QCOMPARE(chart.titleFont().family(), QString("Arial"));
    QCOMPARE(chart.titleFont().pointSize(), 13);
    QVERIFY(chart.titleFont().bold());
    QCOMPARE(chart.legend()->alignment(), Qt::AlignBottom);
    QCOMPARE(chart.backgroundBrush().color(), QColor(Qt::white));

    const auto bottom = chart.axes(Qt::Horizontal);
    QCOMPARE(bottom.size(), 1);
    auto* codes = qobject_cast<QBarCategoryAxis*>(bottom.first());
    QVERIFY(codes);
    QCOMPARE(codes->categories(), QStringList({"L001", "L002", "L003", "L004"}));
    QCOMPARE(codes->titleText(), QString("Kod laboratorium"));
    QCOMPARE(codes->labelsAngle(), -90);
    QVERIFY(codes->titleFont().bold());
    auto* values = qobject_cast<QValueAxis*>(chart.axes(Qt::Vertical).first());
    QVERIFY(values);
    QCOMPARE(values->titleText(), QString("Wyniki"));
    QCOMPARE(values->tickInterval(), 0.5);
    QCOMPARE(chart.valueStep(), 0.5);
    // The band X ± 2s and X ± Ur lie inside the axis.
    QVERIFY(values->min() <= 8 - 0.001 && values->max() >= 13);

    // Legend: the assigned value, X ± Ur, the band and the bars, each once,
    // with their values.
    renderChart(chart, QSize(900, 600));
    QStringList legend;
    for (QLegendMarker* m : chart.legend()->markers())
        if (m->isVisible())
            legend << m->label();
    QCOMPARE(legend, QStringList({"Wartość przypisana X = 10", "X ± U(X), U(X) = 1,5", "X ± 2s (s = Qpt = 1)",
                                  "Wynik laboratorium ± U"}));

    // Drawn again: the old series go, and 2016 names its band [SD].
    ChartData older = sampleChart();
    older.year = "2016";
    older.sdFactor = 1;
    older.points.resize(2);
    chart.setData(older);
    QCOMPARE(chart.series().size(), 6);
    codes = qobject_cast<QBarCategoryAxis*>(chart.axes(Qt::Horizontal).first());
    QCOMPARE(codes->count(), 2);
    renderChart(chart, QSize(900, 600));
    legend.clear();
    for (QLegendMarker* m : chart.legend()->markers())
        if (m->isVisible())
            legend << m->label();
    QVERIFY(legend.contains("X ± s (s = SD = 1)"));
}

void TestPerformanceChart::assignedValueLine_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("900 x 600") << QSize(900, 600);
    QTest::newRow("1600 x 1000, texts enlarged") << QSize(1600, 1000);
}

// The assigned value: a black line 3 pixels high across the plot, with
// white above and below it, between the laboratories' positions.
void TestPerformanceChart::assignedValueLine()
{
    QFETCH(QSize, size);
    const ChartData d = sampleChart();
    PerformanceChart chart;
    chart.setData(d);
    const QImage image = renderChart(chart, size);
    QCOMPARE(image.size(), size);
    QVERIFY(white(image.pixel(2, 2)));
    const qreal scale = renderScale(size);
    const QRectF area(chart.plotArea().topLeft() * scale, chart.plotArea().size() * scale);
    const QPointF first = chart.positionOf(0, d.x) * scale;
    const QPointF second = chart.positionOf(1, d.x) * scale;
    QVERIFY(first.x() > area.left() && second.x() > first.x());
    const int y = qRound(first.y());
    for (const int x : {qRound(area.left() + 3), qRound((first.x() + second.x()) / 2), qRound(area.right() - 3)}) {
        QStringList rows;
        int run = 0;
        for (int row = y - 5; row <= y + 5; ++row) {
            run += dark(image.pixel(x, row)) ? 1 : 0;
            rows << QColor(image.pixel(x, row)).name();
        }
        QVERIFY2(run == 3, qPrintable(QString("x %1, y %2: %3").arg(x).arg(y).arg(rows.join(' '))));
        QVERIFY(dark(image.pixel(x, y)));
        QVERIFY(white(image.pixel(x, y - 4)));
        QVERIFY(white(image.pixel(x, y + 4)));
    }
}

void TestPerformanceChart::pixelsOfTheDrawing()
{
    const ChartData d = sampleChart();
    PerformanceChart chart;
    chart.setData(d);
    const QImage image = renderChart(chart, QSize(900, 600));
    const QRectF area = chart.plotArea();
    QVERIFY(area.width() > 400 && area.height() > 200);

    // L001: its blue marker at w, its green bar up to w + U.
    const QPointF l001 = chart.positionOf(0, 11.0);
    QVERIFY(blue(image.pixel(l001.toPoint())));
    const QPointF barTop = chart.positionOf(0, 12.8);
    QVERIFY(green(image.pixel(qRound(barTop.x() - 0.5), qRound(barTop.y()))));
    // The hidden result of L002 is white at X, cut by the line; L004 at X
    // is blue there.
    const QPointF l002 = chart.positionOf(1, d.x);
    QVERIFY(white(image.pixel(qRound(l002.x()), qRound(l002.y()) - 3)));
    QVERIFY(white(image.pixel(qRound(l002.x()), qRound(l002.y()) + 3)));
    const QPointF l004 = chart.positionOf(3, d.x);
    QVERIFY(blue(image.pixel(qRound(l004.x()), qRound(l004.y()) - 3)));
    // The hints under the pointer.
    QCOMPARE(chart.hintAt(l001), QString("L001: 11 ± 2"));
    QCOMPARE(chart.hintAt(l002), QString("L002: 250 (ukryty błąd gruby)"));
    QCOMPARE(chart.hintAt(chart.positionOf(2, 12.0)), QString("L003: 8"));
    QVERIFY(chart.hintAt(QPointF(1, 1)).isEmpty());
    // L003 without uncertainty: a marker and no bar.
    const QPointF l003 = chart.positionOf(2, 8.0);
    QVERIFY(blue(image.pixel(l003.toPoint())));
    QVERIFY(!green(image.pixel(qRound(l003.x()), qRound(l003.y()) - 12)));
}

void TestPerformanceChart::largePicturesAndFiles()
{
    // Seventy laboratories: every code on the axis, the picture on white.
    ChartData d = sampleChart();
    d.points.clear();
    for (int i = 0; i < 70; ++i)
        d.points.push_back({QString("L%1").arg(i + 1, 3, 10, QLatin1Char('0')), 9.0 + (i % 7) * 0.3, 0.4, false, 0});
    const QImage big = renderChart(d);
    QCOMPARE(big.size(), QSize(1600, 1000));
    QVERIFY(white(big.pixel(5, 5)));
    QVERIFY(white(big.pixel(1595, 995)));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString error;
    const QString png = dir.filePath("wykres.png");
    QVERIFY2(saveChartPng(d, png, &error), qPrintable(error));
    QImage read(png);
    QCOMPARE(read.size(), QSize(1600, 1000));
    const QString pdf = dir.filePath("wykres.pdf");
    QVERIFY2(saveChartPdf(d, pdf, &error), qPrintable(error));
    QFile f(pdf);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray head = f.read(8);
    QVERIFY(head.startsWith("%PDF"));
    // An A4 page on its side, as the chart is wider than high: 842 by 595
    // points, the chart over all of it within the margins.
    f.seek(0);
    const QByteArray all = f.readAll();
    QVERIFY2(all.contains("/MediaBox [0 0 842") || all.contains("/MediaBox [0 0 841."), all.left(2000).constData());
    const QRectF printable(0, 0, 2700, 1900);
    QCOMPARE(chartRectOnPage(printable), printable);

    // A folder that does not exist is refused with a message.
    error.clear();
    QVERIFY(!saveChartPng(d, dir.filePath("brak/wykres.png"), &error));
    QVERIFY(error.startsWith("Nie zapisano wykresu"));
    error.clear();
    QVERIFY(!saveChartPdf(d, dir.filePath("brak/wykres.pdf"), &error));
    QVERIFY(error.startsWith("Nie zapisano wykresu"));
}

void TestPerformanceChart::everyGridLineLabelled_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("gross");
    QTest::newRow("small picture, one gross result") << QSize(640, 400) << 100.0;
    QTest::newRow("large picture, one gross result") << QSize(1600, 1000) << 100.0;
    QTest::newRow("small picture, close results") << QSize(640, 400) << 11.5;
}

// The grid lines of the values are b or a multiple of b apart, and each is
// far enough from the next for its label to be shown.
void TestPerformanceChart::everyGridLineLabelled()
{
    QFETCH(QSize, size);
    QFETCH(double, gross);
    ChartData d = sampleChart();
    d.points[1] = {"L002", gross, 0, false, gross};
    PerformanceChart chart;
    chart.setData(d);
    renderChart(chart, size);
    auto* values = qobject_cast<QValueAxis*>(chart.axes(Qt::Vertical).first());
    QVERIFY(values);
    const double step = chart.valueStep();
    QCOMPARE(values->tickInterval(), step);
    const double multiple = step / d.axisStep;
    QVERIFY2(std::fabs(multiple - std::round(multiple)) < 1e-9, qPrintable(QString::number(multiple)));
    const qreal apart = std::fabs(chart.positionOf(0, d.x).y() - chart.positionOf(0, d.x + step).y());
    QVERIFY2(apart >= QFontMetricsF(values->labelsFont()).height(),
             qPrintable(QStringLiteral("%1 px for a step of %2").arg(apart).arg(step)));
}

QTEST_MAIN(TestPerformanceChart)
#include "tst_performancechart.moc"
