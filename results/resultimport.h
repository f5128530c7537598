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
// one beyond the sheet's used range as an empty text, a formula as its last
// result. A cell that holds no text or plain number (an error, a date, a
// boolean) shows what it holds and carries the reason the import refuses it.
class ImportGrid {
public:
    ImportGrid() = default;
    ImportGrid(int rows, int columns);
    int rows() const { return m_rows; }
    int columns() const { return m_columns; }
    QString cell(int row, int column) const;
    void setCell(int row, int column, const QString& text);
    // Why the import cannot take the cell's value ("zawiera błąd #DIV/0!");
    // empty for a text, a number or an empty cell.
    QString refusal(int row, int column) const;
    void setRefusal(int row, int column, const QString& reason);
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
    QStringList m_refusals;
};

// Reads `rows` x `columns` cells from (rowOffset + 1, columnOffset + 1) on,
// of the worksheet the workbook opens on (the active one as saved, else the
// first): ".xlsx" with our own reader, ".xls" with FreeXL, by the file's
// extension; both hand their cells to one rule that makes the grid's text.
// A file that cannot be read whole (damaged) is refused whole. On failure
// false with a Polish reason in `error`, and `grid` unchanged. Bounded: a
// rectangle beyond kMaxImportRows x kMaxImportColumns, a file that is no
// regular file or is too large, and a package part that unpacks beyond the
// limits of store/inputlimits.h are refused with a message naming the limit;
// only the part of the rectangle within the cells the sheet stores is
// walked. `progress` (row, rows) follows the walk.
using ReadProgress = std::function<void(int, int)>;
bool readImportGrid(const QString& path, int rows, int columns, int rowOffset, int columnOffset, ImportGrid& grid,
                    QString* error, const ReadProgress& progress = {});

// The sample code of the title cell: "Wyniki badań dla próbki " taken away.
QString sampleFromTitle(const QString& title);

struct ImportRequest {
    bool withUncertainty = true;  // results and uncertainties in column pairs
    QString sample;               // Probka
    QString operatorCode;         // Kod_operatora
    QString year;                 // Rok
    // What to do with results the sample (in the year) already holds for a
    // laboratory and component being imported: without it nothing is written
    // and the outcome says how many there are; with it they are deleted in
    // the import's transaction, so that a second import replaces the first
    // instead of doubling it.
    bool replaceExisting = false;
};

struct ImportOutcome {
    int imported = 0;  // rows appended
    int firstId = 0;   // Id of the first of them
    int existing = 0;  // results of the same laboratories and components found in the sample
    QString error;     // the refusal; nothing appended then
    bool ok() const { return error.isEmpty(); }
};

// "Próbka <kod> zawiera już <N> wyników tych laboratoriów."
QString existingResultsText(const QString& sample, int count);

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
// (an odd last column is left out). A value that is no number, a cell the
// grid marks as refused, or a text that does not fit its column, refuses the
// whole import with a message naming the cell; so do results already in the
// sample unless the request replaces them (laboratory codes and component
// names compared as the database compares texts: ignoring letter case).
// Database errors are thrown.
ImportOutcome importGrid(store::Database& db, const ImportGrid& grid, const ImportRequest& request,
                         const ImportWalk& walk = {});

}  // namespace results
