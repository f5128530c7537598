#pragma once

#include "store/database.h"

#include <QString>

namespace demo {

struct DemoSummary {
    int laboratories = 0;
    int operators = 0;
    int templateRows = 0;
    int rounds = 0;
    int sheetRows = 0;
};

// Fills the database with a realistic scheme year (and the laboratories of
// the year before): laboratories, operators of every class, templates of all
// eleven sheet types for rounds 1 and 2. All or nothing; rows already
// present are left alone.
DemoSummary fillDemoData(store::Database& db, const QString& year);

// Declared and generated rounds of the demonstration year (inside the
// transaction of fillDemoData).
void addDemoRounds(store::Database& db, const QString& year, DemoSummary& summary);

}  // namespace demo
