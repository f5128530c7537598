#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace office {

// The worksheet of an .xlsx package that opens first (the active one as
// saved, else the first): its cell values as text.
// Shared strings, inline strings and numbers are read; a formula cell gives
// its cached value. Rows and columns count from 1.
class XlsxSheetReader {
public:
    // Reads the package at `path`; on failure returns false with a Polish
    // reason in `error` (not a spreadsheet, damaged, protected).
    // `progress` (per mille, 1000) follows the reading of the sheet's cells,
    // which for a large sheet takes seconds.
    bool open(const QString& path, QString* error = nullptr, const std::function<void(int, int)>& progress = {});

    QString text(int row, int column) const;
    // Whether the cell holds a text (shared or inline) rather than a number.
    bool isText(int row, int column) const;
    // The style index of the cell (its s attribute); -1 when the cell is absent.
    int style(int row, int column) const;
    bool hasCell(int row, int column) const;
    // The cell's type as stored (its t attribute): empty or "n" a number,
    // "s", "inlineStr" or "str" a text, "b" a boolean, "e" an error, "d" a
    // date in ISO form.
    QString type(int row, int column) const;
    // Whether the cell holds a formula, and whether a value is stored in it
    // (for a formula: its last result).
    bool isFormula(int row, int column) const;
    bool hasValue(int row, int column) const;
    // The number format of a style index (cellXfs of the styles part): its
    // id and, for a format the workbook defines itself, its code; {0, ""}
    // ("General") for a style the workbook does not have.
    std::pair<int, QString> numberFormat(int style) const;
    // The used range as the sheet's cells give it: the last row and column
    // holding a cell; 0 for an empty sheet.
    int lastRow() const { return m_lastRow; }
    int lastColumn() const { return m_lastColumn; }
    // The extent of every stored cell, empty ones and formulas without a
    // result included: nothing lies beyond it.
    int extentRows() const { return m_extentRows; }
    int extentColumns() const { return m_extentColumns; }
    // The worksheet's XML as stored.
    const QByteArray& sheetXml() const { return m_sheetXml; }

private:
    struct Cell {
        QString text;
        QString type;
        bool isText = false;
        bool formula = false;
        bool hasValue = false;
        int style = -1;
    };
    // The stored cell, or nullptr where the sheet has none.
    const Cell* cellAt(int row, int column) const;
    std::map<std::pair<int, int>, Cell> m_cells;
    QList<int> m_styleFormats;         // number format id of each cell style
    std::map<int, QString> m_formats;  // codes of the workbook's own formats
    QByteArray m_sheetXml;
    int m_lastRow = 0;
    int m_lastColumn = 0;
    int m_extentRows = 0;
    int m_extentColumns = 0;
};

// A copy of a template workbook with values written into the cells of the
// worksheet that opens first (as XlsxSheetReader picks it). Styles, merged
// cells, pictures, print settings and every other part of the package are
// kept as the template has them; a written cell keeps its style. Only the
// worksheet changes, unless rows are inserted (the print area and print
// titles of the workbook follow them) or a cell's alignment is changed (a
// style is added).
// Formulas and references of other parts (charts, conditional formats) are
// not moved by an insertion: the templates this fills hold none below it.
class XlsxTemplate {
public:
    XlsxTemplate();
    ~XlsxTemplate();
    XlsxTemplate(const XlsxTemplate&) = delete;
    XlsxTemplate& operator=(const XlsxTemplate&) = delete;

    bool open(const QString& templatePath, QString* error = nullptr);

    void setText(int row, int column, const QString& text);
    void setNumber(int row, int column, double value);

    // The style index of a cell (0 when it has none of its own), and a
    // style given to a cell.
    int cellStyle(int row, int column) const;
    void setCellStyle(int row, int column, int style);

    // The first row at or below `fromRow` with a cell holding a value (a
    // label of the template or a written one); 0 when there is none.
    int nextFilledRow(int fromRow) const;

    // Inserts `count` empty rows before `before`: everything from there down
    // moves down (cells, row heights, merged cells, page breaks, the used
    // range, and the print area and print titles of this sheet). The new
    // rows take the cell styles, the height and the one-row merged cells of
    // `modelRow` (as it is after the move) when it is given.
    void insertRows(int before, int count, int modelRow = 0);

    // Merges the cells of the range; merged cells it overlaps are undone.
    void mergeCells(int firstRow, int firstColumn, int lastRow, int lastColumn);
    // The merged range a cell lies in; {row, column, row, column} when none.
    struct Range {
        int firstRow, firstColumn, lastRow, lastColumn;
    };
    Range mergedRange(int row, int column) const;

    // Row heights in points: as set, else the sheet's default row height.
    double rowHeight(int row) const;
    void setRowHeight(int row, double points);
    // The sheet's default row height in points: one line of the default font.
    double defaultRowHeight() const;

    // The cell's text wraps within its width (its merged range), aligned to
    // the top. The cell keeps the rest of its style.
    void setWrapped(int row, int column);

    // How many lines a text takes when wrapped in the width of the columns
    // given, reckoned from the column widths (in characters of the default
    // font) word by word; a little too many rather than too few.
    int estimatedLines(const QString& text, int firstColumn, int lastColumn) const;

    // A manual page break below `lastRowOfPage`.
    void addRowBreak(int lastRowOfPage);
    // The rows of the manual page breaks: each the last row of a page.
    QList<int> rowBreaks() const;

    // Writes the filled copy to `path`, replacing a file there. Nothing is
    // left at `path` on failure.
    bool saveAs(const QString& path, QString* error = nullptr) const;

    // "C", "AB", ... for a column from 1; "C12" for a cell.
    static QString columnName(int column);
    static QString cellName(int row, int column);
    // The row and column of a reference such as "AB12"; {0, 0} when it is none.
    static std::pair<int, int> parseCellName(const QString& ref);
    // A reference or a range ("$A$1:$J$83", "$10:$11", "A70") with every row
    // at or below `before` moved down by `count`; columns and the rest stay.
    static QString shiftedReference(const QString& ref, int before, int count);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Reads one entry of a zip package; false with a Polish reason in `error`.
bool readPackageEntry(const QString& path, const QString& entry, QByteArray& out, QString* error = nullptr);
// The names of a package's entries; empty with the reason in `error` when
// it cannot be read.
QStringList packageEntryNames(const QString& path, QString* error = nullptr);
// Writes a copy of the package `source` to `path` with `parts` replaced or
// added (by entry name); every other part is carried over byte for byte and
// the source is never changed. Replaces a file at `path`; nothing is left
// there on failure.
bool copyPackage(const QString& source, const QString& path, const std::map<QString, QByteArray>& parts,
                 QString* error = nullptr);
// The same with further parts read from files (entry name -> file path),
// streamed into the package rather than held in memory.
bool copyPackage(const QString& source, const QString& path, const std::map<QString, QByteArray>& parts,
                 const std::map<QString, QString>& fileParts, QString* error = nullptr);
// A new package of `parts`, stored in the order given.
bool writePackage(const QString& path, const std::vector<std::pair<QString, QByteArray>>& parts,
                  QString* error = nullptr);

}  // namespace office
