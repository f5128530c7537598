#pragma once

#include <QString>
#include <functional>
#include <QStringList>

namespace store {
class Database;
}

namespace results {

// A rectangle read from a workbook for "Import danych": cell (row, column)
// counts from 1 as the page's grid does, row 1 holding the title, row 2 the
// component names, rows 4 and below a laboratory each. Texts are whole: a
// number reads in the workstation's form (decimal comma), an empty cell or
// one beyond the sheet's used range as an empty text.
class ImportGrid {
public:
    ImportGrid() = default;
    ImportGrid(int rows, int columns);
    int rows() const { return m_rows; }
    int columns() const { return m_columns; }
    QString cell(int row, int column) const;
    void setCell(int row, int column, const QString& text);
    // Where the rectangle lies on the sheet: grid cell (1, 1) is the sheet's
    // cell (rowOffset + 1, columnOffset + 1).
    void setOrigin(int rowOffset, int columnOffset)
    {
        m_rowOffset = rowOffset;
        m_columnOffset = columnOffset;
    }
    // The sheet's name of a grid cell ("B8"), for messages the user checks
    // against the workbook.
    QString sheetCellName(int row, int column) const;

private:
    int m_rows = 0;
    int m_columns = 0;
    int m_rowOffset = 0;
    int m_columnOffset = 0;
    QStringList m_cells;
};

// Reads `rows` x `columns` cells from (rowOffset + 1, columnOffset + 1) on,
// of the worksheet the workbook opens on (the active one as saved, else the
// first): ".xlsx" with our own reader, ".xls" with FreeXL, by the file's
// extension. On failure false with a Polish reason in `error`.
bool readImportGrid(const QString& path, int rows, int columns, int rowOffset, int columnOffset, ImportGrid& grid,
                    QString* error);

// The sample code of the title cell: "Wyniki badań dla próbki " taken away.
QString sampleFromTitle(const QString& title);

struct ImportRequest {
    bool withUncertainty = true;  // results and uncertainties in column pairs
    QString sample;               // Probka
    QString operatorCode;         // Kod_operatora
    QString year;                 // Rok
};

struct ImportOutcome {
    int imported = 0;  // rows appended
    int firstId = 0;   // Id of the first of them
    QString error;     // the refusal; nothing appended then
    bool ok() const { return error.isEmpty(); }
};

// A value the import takes up, as it walks the grid component by component
// and row by row; a value refused by its column is the last one walked.
struct ImportStep {
    QString component;  // row 2 of the component's column
    QString lab;        // column 1 of the row
    QString value;      // the result as read
    int row = 0;        // grid cell of the value
    int column = 0;
};
using ImportWalk = std::function<void(const ImportStep&)>;

// Appends the grid's results to TQ_Badania in one transaction: one row per
// value in rows 4 and below with a laboratory code, a value not beginning
// with "<" or ">". With uncertainty, component k takes columns 2k and 2k + 1
// (an odd last column is left out). A value that is no number, or a text
// that does not fit its column, refuses the whole import with a message
// naming the cell. Database errors are thrown.
ImportOutcome importGrid(store::Database& db, const ImportGrid& grid, const ImportRequest& request,
                         const ImportWalk& walk = {});

}  // namespace results
