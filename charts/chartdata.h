#pragma once

#include "calc/calculation.h"
#include "store/database.h"

#include <QString>
#include <QVector>

namespace charts {

// What the user chose on the charts page.
struct ChartOptions {
    bool ascending = false;  // "rosnąco": by result; otherwise by laboratory code ("kolejno")
    bool hideGross = false;  // "bez błędnych"
    int grossFactor = 10;    // "x10" or "x100"
    int sdFactor = 2;        // "SD:" "x1" or "x2"
};

// One laboratory on the chart. An excluded (gross) result is drawn white at
// the assigned value with no bar; `result` keeps what the laboratory reported.
struct ChartPoint {
    QString kodLab;
    double w = 0;
    double u = 0;
    bool excluded = false;
    double result = 0;
};

// Everything one chart shows, read once from the calculation rows.
struct ChartData {
    QString title;  // sample + " składnik: " + component name
    QString year;
    double x = 0, ur = 0, sd = 0, qpt = 0;
    double s = 0;         // the band's standard deviation: sd before 2017, qpt from 2017
    double axisStep = 0;  // 0: the axis chooses
    int sdFactor = 2;
    QVector<ChartPoint> points;  // one per laboratory drawn, in query order (excluded ones at x with u = 0)
    QString sample;
    QString component;
    bool empty() const { return points.isEmpty(); }
    // Laboratories hidden as gross errors.
    int excludedCount() const;
};

// The title of a chart: the sample, then " składnik: " and the component's name.
QString chartTitle(const QString& sample, const QString& componentName);

// Step of the value axis: |x| / 20 rounded (ties to even) to 3 decimals below
// 1, 2 below 10, 1 below 100 and to a whole number above. 0 for x = 0.
double axisStep(double x);

// Whether a result is a gross error against the assigned value x with the
// factor 10 or 100: more than factor times x, or less than x / factor. The
// comparison is made on the side of x's sign with |x|, so that a negative
// assigned value judges results of its own sign; with x = 0 there is no
// scale to judge by and no result is gross.
bool isGross(double w, double x, int factor);

// The band's standard deviation for a year: [SD] before 2017, [Qpt] from 2017.
double bandDeviation(const QString& year, double sd, double qpt);

// Reads the chart of a sample and component from TQ_Badania: the
// laboratories' rows with a working value (reserved rows never), in code or
// result order, and the statistics [X*], [Ur], [SD], [Qpt] (0 when missing).
// Throws store::DbError.
ChartData loadChart(store::Database& db, const QString& year, const QString& sample, const calc::Component& component,
                    const ChartOptions& options);

}  // namespace charts
