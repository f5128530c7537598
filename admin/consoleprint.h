#pragma once

#include "store/dataset.h"

#include <QString>

namespace admin {

// "Wydruk" of the console table: a workbook whose row 1 holds the field
// names and each further row one record, every value by its column's type
// (varchar as text, datetime as its text, decimal as a number, int as an
// integer; bit stays empty). A table outside the declaration is written by
// the table it was copied from (archive copies, TQ_lab_kopia), otherwise by
// the type of each value read. An empty table gives an empty workbook. Returns false with the reason in
// `error` when the file cannot be written.
bool writeConsoleTable(const store::DataSet& table, const QString& path, QString* error = nullptr);

}  // namespace admin
