#pragma once

#include "report/report.h"

namespace report {

// The report's charts as the charts page draws them with its initial
// options (by laboratory code, every result, the band of two standard
// deviations), as PNG pictures of 1600 by 1000 pixels. The session must
// outlive what is returned.
ReportCharts performanceCharts(store::Session& s);

}  // namespace report
