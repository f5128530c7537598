/*
 * Supplies the report's chart callbacks from the chart module. Both callbacks read through one
 * shared single-entry cache, so asking for a chart's laboratory count and then its PNG loads the
 * chart once. The callbacks hold the session by reference, so the session must outlive the
 * returned ReportCharts.
 */
#include "report/widgets/reportcharts.h"

#include "charts/chartdata.h"
#include "charts/widgets/performancechart.h"

#include <QBuffer>
#include <QImage>

#include <memory>

namespace report {

ReportCharts performanceCharts(store::Session& s)
{
    // The count and the picture of one chart come from one read.
    struct Last {
        QString key;
        charts::ChartData data;
    };
    auto last = std::make_shared<Last>();
    auto load = [&s, last](const QString& sample, const calc::Component& c) -> const charts::ChartData& {
        const QString key = sample + QChar(0x1F) + c.skladnik.toString() + QChar(0x1F) + c.nr.toString();
        if (last->key != key) {
            // Cleared before loading, so that if loadChart throws, the old data is never returned
            // later under the new key.
            last->key.clear();
            last->data = charts::loadChart(s.db, s.year, sample, c, charts::ChartOptions{});
            last->key = key;
        }
        return last->data;
    };
    ReportCharts r;
    r.laboratories = [load](const QString& sample, const calc::Component& c) {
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
