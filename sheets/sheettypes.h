#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace sheets {

// One row of the sheet-type table: everything that differs between the
// eleven materials. Every page and operation reads it from here.
struct SheetType {
    int nr;                 // Nr of rounds, templates and sheets, 1..11
    QString prefix;         // material prefix of the round code
    QString caption;        // sheet page caption
    QString heading;        // bold heading at the top of the sheet page
    QString formMark;       // label in the top left corner
    QString printTemplate;  // spreadsheet template for printing
};

const std::vector<SheetType>& sheetTypes();
const SheetType* sheetTypeByNr(int nr);
const SheetType* sheetTypeByPrefix(const QString& prefix);
QStringList sheetPrefixes();  // "GM", "GO", ... in the order of Nr

// Round code: prefix, a blank, the year, a point, the round number.
QString roundCode(const QString& prefix, const QString& year, const QString& roundNumber);
// Sample code: round code, a point, the sample number 1..3.
QString sampleCode(const QString& round, int sample);

}  // namespace sheets
