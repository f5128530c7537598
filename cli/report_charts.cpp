#include "cli/commands.h"

namespace cli {

// The charts are drawn by the chart renderer, which this program does not
// link yet: a report asked for charts says so.
report::ReportCharts reportCharts(store::Session&)
{
    return {};
}

}  // namespace cli
