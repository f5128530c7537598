#pragma once

#include "sheets/sheettypes.h"

#include <QString>
#include <QVariant>
#include <functional>

namespace store {
class DataSet;
class Dialogs;
}  // namespace store

namespace sheets {

// Outcome of "Test poprawności": the first problem met, or a pass.
struct SheetTestResult {
    bool passed = true;
    int row = -1;     // index of the failing row in the section-1 order
    QString message;  // shown to the user; empty on a pass
};

// Reads field `field` of row `row` of the sheet.
using SheetRowValue = std::function<QVariant(int row, const QString& field)>;

// The method columns (Mineral_Ekstrakcja, Detekcja) that a row of section 1
// with Lp `lp` can never be given on a sheet: empty in the template
// (`extraction`, `detection`) while neither the method panel (its rows) nor
// the grid takes a code there. A result in such a row never passes the
// method checks (both codes given, "Inne" described in the remarks). Empty on
// sheet types without those checks.
QStringList unreachableMethodColumns(const SheetType& type, const QVariant& lp, const QVariant& extraction,
                                     const QVariant& detection);

// The sheet test of a sheet type over `rowCount` rows in the order Nr, Sek,
// Lp. Per row, first the three samples: a sign needs a result (but "x"/"X"
// on fertilisers), a result without a sign needs a non-zero uncertainty, and
// then an uncertainty needs a result; then (not on types 6 and 11) the
// method: a row with a result needs both codes, and the code "Inne" a
// description in the remarks. The first failing check of the first failing
// row is the result. Changes nothing.
SheetTestResult testSheet(const SheetType& type, int rowCount, const SheetRowValue& value);
// The same over the rows of the page's section-1 data set.
SheetTestResult testSheet(const SheetType& type, const store::DataSet& section1);

// "Test poprawności" of a sheet page: runs the test on the page's data set,
// shows the problem's message and makes the failing row current. The page
// then turns the validation bar green on a pass, red otherwise (and on
// sheet type 1, testDisablesAllApprovals, disables every approval box first).
SheetTestResult runSheetTest(store::Dialogs& dialogs, const SheetType& type, store::DataSet& section1);

}  // namespace sheets
