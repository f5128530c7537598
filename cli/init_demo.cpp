/*
 * Holds two commands that take no arguments. init only reports the database name, because opening
 * the database did the work. demo fills demonstration data for the session year and prints how
 * many rows of each kind it made.
 */
#include "cli/commands.h"

#include "demo/demodata.h"

namespace cli {

int runInit(Context& c, const QStringList&)
{
    // Opening the database already created the schema and its first rows.
    c.out << "Database ready: " << c.session.db.params().database << "\n";
    return 0;
}

int runDemo(Context& c, const QStringList&)
{
    const demo::DemoSummary s = demo::fillDemoData(c.session.db, c.session.year);
    c.out << "Demonstration data for " << c.session.year << ": " << s.laboratories << " laboratories, "
          << s.operators << " operators, " << s.templateRows << " template rows, " << s.rounds << " rounds, "
          << s.sheetRows << " sheet rows; results entered on " << s.resultSheets << " sheets, " << s.approvedSheets
          << " of them approved\n";
    return 0;
}

}  // namespace cli
