#pragma once

#include "sheets/sheettypes.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <utility>

namespace store {
class Database;
}
namespace office {
class XlsxTemplate;
}

namespace sheets {

// One section-1 row of a sheet as "Wydruk" prints it: the fields' texts as
// the sheet page shows them (numbers with a decimal comma).
struct PrintRow {
    QString component;  // Skladnik
    QString unit;       // Jedn
    QString sign[3];    // zn1..zn3
    QString result[3];  // Wynik1..Wynik3
    QString uncertainty[3];
    QString extraction;  // Mineral_Ekstrakcja
    QString detection;   // Detekcja
    QString remarks;     // Uwagi
};

struct PrintSheet {
    QString round;       // Runda
    QString laboratory;  // Laboratorium
    QString labCode;     // Kod_lab
    QList<PrintRow> rows;  // in Lp order
};

// A field's text as the sheet page shows it: a number with a decimal comma.
QString fieldText(const QVariant& value);

// "F_1_GM 2024.1_L07.xlsx": the template's name, the round, the laboratory.
QString printFileName(const SheetType& type, const QString& round, const QString& labCode);

// The folder the templates are found in: the first of the program's data
// folders (store/datafolders.h) that holds them.
QString templateFolder();

// Writes the sheet into the cells of the type's layout: a result with a sign
// as text ("<0.5"), one without as a number; on type 6 the samples marked
// "x"/"X" are skipped and the last other one stays; the remarks packed from
// the first remark row down.
void fillPrintTemplate(office::XlsxTemplate& workbook, const SheetType& type, const PrintSheet& sheet);

// The section-1 rows of a laboratory's sheet of the type in a round, the
// rows the sheet page shows for that year and round number; empty rows when
// the laboratory has no such sheet. Throws store errors.
PrintSheet loadPrintSheet(store::Database& db, const SheetType& type, const QString& year, const QString& labCode,
                          const QString& roundNumber);

// Copies the type's template from `templateDir` to `outDir` under
// printFileName, fills it and saves it (replacing an earlier print). On
// failure returns false with a Polish reason and leaves no output file.
bool printSheet(const SheetType& type, const PrintSheet& sheet, const QString& templateDir, const QString& outDir,
                QString* outPath, QString* error);

// The template of a type for printing: headings, the components and units in
// Lp order from the first sheet row, frames around the value cells, the
// remark area free, print settings. Written by the template generator.
bool writePrintTemplate(const SheetType& type, const QList<std::pair<QString, QString>>& components,
                        const QString& path, QString* error);

}  // namespace sheets
