/*
 * Gives the report command the session's performance charts from the report module.
 */
#include "cli/commands.h"

#include "report/drawing/reportcharts.h"

namespace cli {

report::ReportCharts reportCharts(store::Session& s)
{
    return report::performanceCharts(s);
}

}  // namespace cli
