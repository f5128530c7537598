#pragma once

#include "charts/chartdata.h"

#include <QChart>
#include <QImage>
#include <QSize>

class QPagedPaintDevice;
class QValueAxis;
class QPainter;

namespace charts {

class ResultMarks;

// The performance chart of one sample and component: every laboratory's
// result as a blue square with its uncertainty as a green bar from w - U to
// w + U, excluded results white at the assigned value, the assigned value as
// a black 3-pixel line, X ± Ur in thin red and X ± f·s in blue. The
// laboratories sit one per category of the bottom axis, labelled with their
// codes turned upright.
class PerformanceChart : public QChart {
    Q_OBJECT
public:
    explicit PerformanceChart(QGraphicsItem* parent = nullptr);
    ~PerformanceChart() override;

    // Clears the chart and draws `data`.
    void setData(const ChartData& data);
    const ChartData& data() const { return m_data; }
    bool drawn() const { return m_drawn; }

    // Where the value `value` of the laboratory at position `index` (0 for
    // the first) lies, in the chart's own coordinates.
    QPointF positionOf(double index, double value) const;
    // Lines are drawn `scale` times thinner, for a chart painted enlarged
    // by that much: the assigned value stays 3 pixels of the picture.
    void setLineScale(qreal scale);
    qreal lineScale() const { return m_lineScale; }
    // The laboratory under a point of the plot (chart coordinates), as a
    // hint: its code, result and uncertainty; empty outside the plot.
    QString hintAt(const QPointF& position) const;
    // The step of the value axis in use (0: the axis chose its own).
    double valueStep() const { return m_valueStep; }

private:
    void fitLabels();
    double stepFor(int maxIntervals) const;
    void setValueStep(QValueAxis* values, double step);

    ChartData m_data;
    bool m_drawn = false;
    double m_valueStep = 0;
    double m_baseStep = 0;  // b of the data
    int m_stepChanges = 0;  // since the data were set
    double m_valueLow = 0, m_valueHigh = 0;  // what the value axis must show
    qreal m_lineScale = 1;
    ResultMarks* m_marks = nullptr;
};

// The chart of `data` as a picture on white. Large pictures are drawn at a
// scale that keeps the texts readable when the picture is shrunk into a
// document.
QImage renderChart(const ChartData& data, QSize size = QSize(1600, 1000));
// Lays out `chart` at `size` / renderScale(size) and paints it on white.
QImage renderChart(PerformanceChart& chart, QSize size);
// The scale renderChart draws a picture of `size` at.
qreal renderScale(QSize size);
// Paints the chart into `target` of a painter (a printer's page, a PDF).
void paintChart(QPainter& painter, const QRectF& target, const ChartData& data);
// The chart on its page, as printed: the rectangle of the page's printable
// area the chart takes (all of it).
QRectF chartRectOnPage(const QRectF& printable);

// An A4 landscape page with margins of 10 mm, the chart's page: the chart
// is wider than high.
void setChartPageLayout(QPagedPaintDevice& device);
// The chart on the device's page (a printer's or a PDF's), filling it. False when the device cannot be painted.
bool paintChartPage(QPagedPaintDevice& device, const ChartData& data);

bool saveChartPng(const ChartData& data, const QString& path, QString* error = nullptr);
// A4, margins 10 mm.
bool saveChartPdf(const ChartData& data, const QString& path, QString* error = nullptr);

}  // namespace charts
