#include "charts/drawing/performancechart.h"

#include "calc/engine/number_text.h"

#include <QBarCategoryAxis>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QImageWriter>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace charts {

namespace {

const QColor kResultBlue(0, 0, 255);
const QColor kBarGreen(0, 128, 0);
const QColor kUrRed(255, 0, 0);
const QColor kBandBlue(0, 0, 255);
// More ticks than this on the value axis run into each other; the step is
// then taken a round multiple larger.
constexpr int kMaxTicks = 30;

QFont headingFont()
{
    QFont f(QStringLiteral("Arial"), 13);
    f.setBold(true);
    return f;
}

QString number(double v)
{
    return QString::fromStdString(calc::formatGeneral(v, ','));
}

// Decimals that show a step exactly (up to 6).
int decimalsOf(double step)
{
    for (int d = 0; d < 6; ++d) {
        const double scaled = step * std::pow(10.0, d);
        if (std::fabs(scaled - std::round(scaled)) < 1e-6 * std::max(1.0, scaled))
            return d;
    }
    return 6;
}

QLineSeries* flatLine(const QString& name, const QPen& pen, double value, int count)
{
    auto* s = new QLineSeries;
    s->setName(name);
    s->setPen(pen);
    s->append(-0.5, value);
    s->append(count - 0.5, value);
    return s;
}

}  // namespace

// The laboratories' marks, painted over the lines in one pass: hundreds of
// laboratories stay one item instead of a series each. Positions come from
// the chart's own mapping, so they sit exactly on the categories.
class ResultMarks : public QGraphicsItem {
public:
    ResultMarks(PerformanceChart* chart) : QGraphicsItem(chart), m_chart(chart) {}

    void plotAreaChanged()
    {
        prepareGeometryChange();
        update();
    }
    QRectF boundingRect() const override { return m_chart->rect(); }
    void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        const ChartData& d = m_chart->data();
        const QRectF area = m_chart->plotArea();
        if (!m_chart->drawn() || area.isEmpty())
            return;
        p->save();
        p->setClipRect(area);
        p->setRenderHint(QPainter::Antialiasing, false);
        const int n = int(d.points.size());
        const double category = n > 0 ? area.width() / n : area.width();
        const double marker = std::clamp(category * 0.6, 3.0, 9.0);
        const double cap = std::clamp(category * 0.5, 3.0, 10.0);
        p->setPen(QPen(kBarGreen, 1));
        for (int i = 0; i < n; ++i) {
            const ChartPoint& pt = d.points[i];
            if (pt.excluded || pt.u == 0)
                continue;
            const QPointF top = m_chart->positionOf(i, pt.w + std::fabs(pt.u));
            const QPointF bottom = m_chart->positionOf(i, pt.w - std::fabs(pt.u));
            p->drawLine(top, bottom);
            p->drawLine(QPointF(top.x() - cap / 2, top.y()), QPointF(top.x() + cap / 2, top.y()));
            p->drawLine(QPointF(bottom.x() - cap / 2, bottom.y()), QPointF(bottom.x() + cap / 2, bottom.y()));
        }
        for (int i = 0; i < n; ++i) {
            const ChartPoint& pt = d.points[i];
            const QPointF c = m_chart->positionOf(i, pt.w);
            const QRectF box(c.x() - marker / 2, c.y() - marker / 2, marker, marker);
            if (pt.excluded) {
                p->fillRect(box, Qt::white);
            } else {
                p->fillRect(box, kResultBlue);
            }
        }
        // The assigned value lies over everything, as its line is drawn last:
        // 3 pixels high, whole pixels of the picture.
        const double y = m_chart->positionOf(0, d.x).y();
        const QTransform t = p->worldTransform();
        const QPointF from = t.map(QPointF(area.left(), y));
        const QPointF to = t.map(QPointF(area.right(), y));
        const double thickness = std::max(1.0, std::round(3 * t.m22() / m_chart->lineScale()));
        p->resetTransform();
        p->fillRect(QRectF(from.x(), std::round(from.y() - thickness / 2), to.x() - from.x(), thickness), Qt::black);
        p->restore();
        paintCodes(p, area, category);
    }

private:
    // The laboratory codes upright under their positions, in the axis's font.
    void paintCodes(QPainter* p, const QRectF& area, double category)
    {
        const auto bottom = m_chart->axes(Qt::Horizontal);
        if (bottom.isEmpty())
            return;
        const QFont font = bottom.first()->labelsFont();
        const QFontMetricsF metrics(font);
        p->save();
        p->setRenderHint(QPainter::TextAntialiasing);
        p->setFont(font);
        p->setPen(QColor(60, 60, 60));
        const ChartData& d = m_chart->data();
        const double top = area.bottom() + 7;
        for (int i = 0; i < d.points.size(); ++i) {
            const double x = m_chart->positionOf(i, d.x).x();
            const double length = metrics.horizontalAdvance(d.points[i].kodLab);
            p->save();
            p->translate(x, top);
            p->rotate(-90);
            p->drawText(QRectF(-length - 2, -category / 2, length + 2, category), Qt::AlignRight | Qt::AlignVCenter,
                        d.points[i].kodLab);
            p->restore();
        }
        p->restore();
    }

    PerformanceChart* m_chart;
};

PerformanceChart::PerformanceChart(QGraphicsItem* parent) : QChart(parent)
{
    setTitle(QStringLiteral("Wykres"));
    setTitleFont(headingFont());
    setBackgroundBrush(Qt::white);
    setBackgroundPen(Qt::NoPen);
    setBackgroundRoundness(0);
    setDropShadowEnabled(false);
    setPlotAreaBackgroundVisible(false);
    setAnimationOptions(QChart::NoAnimation);
    setLocale(QLocale(QLocale::Polish, QLocale::Poland));
    setLocalizeNumbers(true);
    setMargins(QMargins(6, 6, 6, 6));
    legend()->setAlignment(Qt::AlignBottom);
    legend()->setVisible(true);
    m_marks = new ResultMarks(this);
    // Over the series, under the legend.
    m_marks->setZValue(4.5);
    connect(this, &QChart::plotAreaChanged, this, [this] {
        fitLabels();
        m_marks->plotAreaChanged();
    });
}

double PerformanceChart::stepFor(int maxIntervals) const
{
    // b, then 2b, 5b, 10b, 20b...: the first step whose grid lines fit.
    static const double multiples[] = {1, 2, 5};
    double step = m_baseStep;
    auto intervals = [&](double st) { return std::ceil(m_valueHigh / st - 1e-9) - std::floor(m_valueLow / st + 1e-9); };
    // A plot not laid out yet (a few pixels high) still gets a few lines.
    const int most = std::max(4, maxIntervals);
    for (int k = 1; intervals(step) > most && step < (m_valueHigh - m_valueLow) && k < 60; ++k)
        step = m_baseStep * multiples[k % 3] * std::pow(10.0, k / 3);
    return step;
}

void PerformanceChart::setValueStep(QValueAxis* values, double step)
{
    if (step == m_valueStep)
        return;
    m_valueStep = step;
    values->setRange(std::floor(m_valueLow / step + 1e-9) * step, std::ceil(m_valueHigh / step - 1e-9) * step);
    values->setTickInterval(step);
    values->setLabelFormat(QStringLiteral("%.%1f").arg(decimalsOf(step)));
}

void PerformanceChart::fitLabels()
{
    // Every grid line of the values carries its label: the lines are drawn
    // as far apart as a label is high, at b or the least multiple of b
    // (2b, 5b, 10b...) that gives that room; labels closer together would
    // overlap and the chart would drop every other one.
    const auto vertical = axes(Qt::Vertical);
    auto* values = vertical.isEmpty() ? nullptr : qobject_cast<QValueAxis*>(vertical.first());
    if (values && m_baseStep > 0 && plotArea().height() > 0 && m_stepChanges < 4) {
        // The labels change the room of the plot, which changes the step:
        // a smaller step is taken only with room to spare, and only a few
        // changes per drawing, so that the layout settles.
        const qreal room = QFontMetricsF(values->labelsFont()).height() * 1.3;
        double step = stepFor(std::min(kMaxTicks, int(plotArea().height() / room)));
        if (step < m_valueStep)
            step = std::min(m_valueStep, stepFor(std::min(kMaxTicks, int(plotArea().height() / (room * 1.25)))));
        if (step != m_valueStep)
            ++m_stepChanges;
        setValueStep(values, step);
    }

    const auto bottom = axes(Qt::Horizontal);
    if (bottom.isEmpty() || plotArea().width() <= 0)
        return;
    // Upright codes side by side: each as high as the room of one laboratory allows.
    const int n = std::max<int>(1, int(m_data.points.size()));
    const int pixels = std::clamp(int(plotArea().width() / n * 0.7), 5, 12);
    QFont f = bottom.first()->labelsFont();
    if (f.pixelSize() == pixels)
        return;
    f.setPixelSize(pixels);
    bottom.first()->setLabelsFont(f);
}

PerformanceChart::~PerformanceChart() = default;

void PerformanceChart::setData(const ChartData& data)
{
    removeAllSeries();
    for (QAbstractAxis* a : axes()) {
        removeAxis(a);
        delete a;
    }
    m_data = data;
    m_drawn = true;
    setTitle(data.title);

    const int n = int(data.points.size());
    const int count = std::max(n, 1);
    const double spread = data.sdFactor * data.s;

    // Categories: the laboratory codes, one per position. The axis needs
    // distinct texts; a code listed twice is told apart by invisible marks.
    auto* codes = new QBarCategoryAxis;
    QStringList labels;
    for (const ChartPoint& p : data.points) {
        QString label = p.kodLab.isEmpty() ? QStringLiteral(" ") : p.kodLab;
        while (labels.contains(label))
            label += QChar(0x200B);
        labels << label;
    }
    if (labels.isEmpty())
        labels << QStringLiteral(" ");
    codes->append(labels);
    codes->setTitleText(QStringLiteral("Kod laboratorium"));
    codes->setTitleFont(headingFont());
    codes->setLabelsAngle(-90);
    // Every code stays readable in full; the size follows the room each
    // laboratory gets (fitLabels).
    codes->setTruncateLabels(false);
    // The axis keeps the room of its labels but hides those that would reach
    // past its ends; the marks paint every code themselves.
    codes->setLabelsBrush(Qt::transparent);
    QFont labelFont(QStringLiteral("Arial"));
    labelFont.setPixelSize(12);
    codes->setLabelsFont(labelFont);
    codes->setGridLineVisible(false);
    addAxis(codes, Qt::AlignBottom);

    // Values: everything drawn fits, with a little room.
    double lo = std::min({data.x, data.x - std::fabs(data.ur), data.x - std::fabs(spread)});
    double hi = std::max({data.x, data.x + std::fabs(data.ur), data.x + std::fabs(spread)});
    for (const ChartPoint& p : data.points) {
        lo = std::min(lo, p.w - std::fabs(p.u));
        hi = std::max(hi, p.w + std::fabs(p.u));
    }
    double pad = (hi - lo) * 0.05;
    if (pad <= 0)
        pad = std::max(std::fabs(data.x) * 0.1, 1.0);
    lo -= pad;
    hi += pad;
    auto* values = new QValueAxis;
    values->setTitleText(QStringLiteral("Wyniki"));
    values->setTitleFont(headingFont());
    values->setLabelsFont(QFont(QStringLiteral("Arial"), 9));
    values->setTruncateLabels(false);
    m_baseStep = data.axisStep;
    m_valueLow = lo;
    m_valueHigh = hi;
    m_valueStep = 0;
    m_stepChanges = 0;
    if (m_baseStep > 0) {
        values->setTickType(QValueAxis::TicksDynamic);
        values->setTickAnchor(0);
        setValueStep(values, stepFor(kMaxTicks));
    } else {
        values->setRange(lo, hi);
        values->applyNiceNumbers();
    }
    addAxis(values, Qt::AlignLeft);

    auto add = [&](QLineSeries* s, bool inLegend) {
        addSeries(s);
        s->attachAxis(codes);
        s->attachAxis(values);
        for (QLegendMarker* m : legend()->markers(s))
            m->setVisible(inLegend);
    };
    // The assigned value first: the marks are placed by its mapping.
    add(flatLine(QStringLiteral("Wartość przypisana X = %1").arg(number(data.x)), QPen(Qt::black, 3 / m_lineScale),
                 data.x, count),
        true);
    add(flatLine(QStringLiteral("X ± U(X), U(X) = %1").arg(number(data.ur)), QPen(kUrRed, 1 / m_lineScale),
                 data.x + data.ur, count),
        true);
    add(flatLine(QString(), QPen(kUrRed, 1 / m_lineScale), data.x - data.ur, count), false);
    const QString deviation = store::assessmentForYear(data.year) == store::Assessment::Older ? QStringLiteral("SD")
                                                                                              : QStringLiteral("Qpt");
    const QString band = data.sdFactor == 1 ? QStringLiteral("X ± s") : QStringLiteral("X ± %1s").arg(data.sdFactor);
    add(flatLine(QStringLiteral("%1 (s = %2 = %3)").arg(band, deviation, number(data.s)),
                 QPen(kBandBlue, 1.5 / m_lineScale), data.x + spread, count),
        true);
    add(flatLine(QString(), QPen(kBandBlue, 1.5 / m_lineScale), data.x - spread, count), false);
    // The bars' entry of the legend; the marks themselves are painted over the lines.
    auto* bars = new QLineSeries;
    bars->setName(QStringLiteral("Wynik laboratorium ± U"));
    bars->setPen(QPen(kBarGreen, 2 / m_lineScale));
    add(bars, true);
    fitLabels();
    m_marks->plotAreaChanged();
}

void PerformanceChart::setLineScale(qreal scale)
{
    if (scale <= 0 || scale == m_lineScale)
        return;
    m_lineScale = scale;
    if (m_drawn)
        setData(ChartData(m_data));
}

QPointF PerformanceChart::positionOf(double index, double value) const
{
    const QList<QAbstractSeries*> all = series();
    if (all.isEmpty())
        return {};
    return const_cast<PerformanceChart*>(this)->mapToPosition(QPointF(index, value), all.first());
}

QString PerformanceChart::hintAt(const QPointF& position) const
{
    const QList<QAbstractSeries*> all = series();
    if (!m_drawn || all.isEmpty() || !plotArea().contains(position))
        return {};
    const QPointF value = const_cast<PerformanceChart*>(this)->mapToValue(position, all.first());
    const int i = int(std::lround(value.x()));
    if (i < 0 || i >= m_data.points.size())
        return {};
    const ChartPoint& p = m_data.points[i];
    if (p.excluded)
        return QStringLiteral("%1: %2 (ukryty błąd gruby)").arg(p.kodLab, number(p.result));
    if (p.u == 0)
        return QStringLiteral("%1: %2").arg(p.kodLab, number(p.w));
    return QStringLiteral("%1: %2 ± %3").arg(p.kodLab, number(p.w), number(p.u));
}

qreal renderScale(QSize size)
{
    return size.width() > 1000 ? size.width() / 1000.0 : 1.0;
}

namespace {

// Puts the chart into a scene of its own for as long as it is painted.
class Stage {
public:
    Stage(PerformanceChart& chart, QSizeF logical) : m_chart(chart)
    {
        if (!chart.scene()) {
            m_scene.addItem(&chart);
            m_owned = true;
        }
        chart.resize(logical);
        if (chart.layout())
            chart.layout()->activate();
        QCoreApplication::sendPostedEvents();
        if (chart.layout())
            chart.layout()->activate();
    }
    ~Stage()
    {
        if (m_owned)
            m_scene.removeItem(&m_chart);
    }
    void paint(QPainter& p, const QRectF& target)
    {
        QGraphicsScene* scene = m_chart.scene();
        scene->render(&p, target, m_chart.mapRectToScene(QRectF(QPointF(0, 0), m_chart.size())), Qt::KeepAspectRatio);
    }

private:
    PerformanceChart& m_chart;
    QGraphicsScene m_scene;
    bool m_owned = false;
};

}  // namespace

QImage renderChart(PerformanceChart& chart, QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    const qreal scale = renderScale(size);
    // The texts grow with the picture, the lines keep their pixels.
    chart.setLineScale(scale);
    Stage stage(chart, QSizeF(size) / scale);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    stage.paint(p, QRectF(QPointF(0, 0), QSizeF(size)));
    p.end();
    return image;
}

QImage renderChart(const ChartData& data, QSize size)
{
    PerformanceChart chart;
    chart.setData(data);
    return renderChart(chart, size);
}

QRectF chartRectOnPage(const QRectF& printable)
{
    // The chart takes the whole page: on a landscape page its shape is
    // close to a screen chart's.
    return printable;
}

void paintChart(QPainter& painter, const QRectF& target, const ChartData& data)
{
    PerformanceChart chart;
    chart.setData(data);
    // Laid out a little narrower than a picture, so that the texts keep a
    // readable size on paper.
    Stage stage(chart, QSizeF(850, 850 * target.height() / std::max<qreal>(1, target.width())));
    painter.save();
    painter.fillRect(target, Qt::white);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    stage.paint(painter, target);
    painter.restore();
}

bool saveChartPng(const ChartData& data, const QString& path, QString* error)
{
    QImageWriter writer(path, "png");
    if (writer.write(renderChart(data)))
        return true;
    if (error)
        *error = QStringLiteral("Nie zapisano wykresu do pliku %1: %2").arg(path, writer.errorString());
    return false;
}

void setChartPageLayout(QPagedPaintDevice& device)
{
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10),
                                     QPageLayout::Millimeter));
}

bool paintChartPage(QPagedPaintDevice& device, const ChartData& data)
{
    QPainter p;
    if (!p.begin(&device))
        return false;
    // The painter starts at the corner of the printable area.
    const QRect printable = device.pageLayout().paintRectPixels(device.logicalDpiX());
    paintChart(p, chartRectOnPage(QRectF(QPointF(0, 0), QSizeF(printable.size()))), data);
    return p.end();
}

bool saveChartPdf(const ChartData& data, const QString& path, QString* error)
{
    QPdfWriter writer(path);
    writer.setResolution(300);
    writer.setTitle(data.title);
    writer.setCreator(QStringLiteral("Veltra"));
    setChartPageLayout(writer);
    if (paintChartPage(writer, data))
        return true;
    if (error)
        *error = QStringLiteral("Nie zapisano wykresu do pliku %1: nie można otworzyć pliku do zapisu.").arg(path);
    return false;
}

}  // namespace charts
