#pragma once

#include "store/database.h"

#include <QList>
#include <QString>

#include <utility>

namespace demo {

struct DemoSummary {
    int laboratories = 0;
    int operators = 0;
    int templateRows = 0;
    int rounds = 0;
    int sheetRows = 0;
    int resultSheets = 0;    // laboratories' sheets with entered results
    int approvedSheets = 0;  // of those, approved
};

// Fills the database with a realistic scheme year (and the laboratories of
// the year before): laboratories, operators of every class, templates of all
// eleven sheet types for rounds 1 and 2, rounds, and in the generated rounds
// the results most laboratories entered (a few gross errors, some missing
// uncertainties, some limits "<", method codes), some sheets approved. All
// or nothing; rows already present are left alone.
// Skladnik and Jedn of the demonstration template of a sheet type, in Lp
// order: also the rows of the print templates.
QList<std::pair<QString, QString>> demoComponents(int nr);

DemoSummary fillDemoData(store::Database& db, const QString& year);

// Declared and generated rounds of the demonstration year (inside the
// transaction of fillDemoData).
void addDemoRounds(store::Database& db, const QString& year, DemoSummary& summary);

// Results of the laboratories in a freshly generated round (inside the same
// transaction), reproducible from the round's code.
void enterDemoResults(store::Database& db, const QString& round, DemoSummary& summary);

}  // namespace demo
