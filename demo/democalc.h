#pragma once

#include "store/database.h"

#include <QString>

namespace demo {

struct DemoCalculationSummary {
    int resultsEntered = 0;     // sheet results typed in by the demonstration
    int rowsTransferred = 0;    // calculation rows from the transfers
    int componentsCalculated = 0;
};

// Results on the sheets of two generated rounds of the year (only where a
// sheet row has none yet), both rounds transferred to calculation and the
// first one calculated and formatted: the calculation pages have something
// to show. Rounds already transferred are left alone.
DemoCalculationSummary addDemoCalculations(store::Database& db, const QString& year);

}  // namespace demo
