/*
 * Builds the two callbacks of a ReportCharts: one gives the number of laboratories in a chart, the
 * other renders that chart as PNG bytes. Both read the chart through a single cached load, so
 * asking for a chart's count and then its picture reads the database once. The cache holds one
 * chart and is keyed by sample, component and the options current at the call, so changed options
 * cause a fresh load.
 */
#include "report/drawing/reportcharts.h"

#include "charts/chartdata.h"
#include "charts/drawing/performancechart.h"

#include <QBuffer>
#include <QImage>

#include <memory>

namespace report {

ReportCharts performanceCharts(store::Session& s, std::function<charts::ChartOptions()> options)
{
    // The count and the picture of one chart come from one read.
    struct Last {
        QString key;
        charts::ChartData data;
    };
    // Held by shared pointer so both lambdas, once copied into their std::function members, share
    // one cache that lives as long as they do.
    auto last = std::make_shared<Last>();
    auto load = [&s, last, options](const QString& sample, const calc::Component& c) -> const charts::ChartData& {
        const charts::ChartOptions o = options ? options() : charts::ChartOptions{};
        // The 0x1F separator keeps adjacent parts from running together, so two different option
        // sets never produce the same key.
        const QString key = QStringList{sample, c.skladnik.toString(), c.nr.toString(), QString::number(o.ascending),
                                        QString::number(o.hideGross), QString::number(o.grossFactor),
                                        QString::number(o.sdFactor)}
                                .join(QChar(0x1F));
        if (last->key != key) {
            // Clearing the key first means that if loadChart throws, no later call finds a stale
            // match for the new key.
            last->key.clear();
            last->data = charts::loadChart(s.db, s.year, sample, c, o);
            last->key = key;
        }
        return last->data;
    };
    ReportCharts r;
    r.laboratories = [load](const QString& sample, const calc::Component& c) {
        // Each point of the chart is one laboratory's result, so the point count is the laboratory
        // count.
        return int(load(sample, c).points.size());
    };
    r.png = [load](const QString& sample, const calc::Component& c) {
        const QImage image = charts::renderChart(load(sample, c));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    };
    return r;
}

}  // namespace report
