#include "cli/commands.h"

namespace cli {

int runRounds(Context& c, const QStringList&)
{
    c.err << "rounds: not available yet\n";
    return 2;
}

int runSheets(Context& c, const QStringList&)
{
    c.err << "sheets: not available yet\n";
    return 2;
}

}  // namespace cli
