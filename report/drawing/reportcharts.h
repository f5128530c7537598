#pragma once

#include "charts/chartdata.h"
#include "report/report.h"

#include <functional>

namespace report {

// The report's charts as the charts page draws them, with the options
// `options` gives at the time each chart is drawn (the initial ones of the
// charts page without it), as PNG pictures of 1600 by 1000 pixels. The
// session must outlive what is returned.
ReportCharts performanceCharts(store::Session& s, std::function<charts::ChartOptions()> options = {});

}  // namespace report
