#include "calc/stats_command.h"

namespace calc {

int runStatsCommand(const QStringList&, QTextStream&, QTextStream&, QTextStream& err)
{
    err << "stats: not available yet\n";
    return 2;
}

}
