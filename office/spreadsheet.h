#pragma once

#include <QString>
#include <QVariant>

#include <map>
#include <optional>
#include <utility>

namespace office {

// A new workbook of one sheet, filled cell by cell and written as .xlsx on
// save(). Rows and columns count from 1, as the spreadsheet shows them.
// Every export of the program writes through this class.
class SpreadsheetWriter {
public:
    // A text that is a plain decimal ("12.5", "-3", "0,25") is written as a
    // number, as a spreadsheet takes such a typed text; "<0.5" stays text.
    void writeText(int row, int column, const QString& text);
    void writeNumber(int row, int column, double value);
    void writeInteger(int row, int column, qint64 value);
    // A money value: a number with the currency format.
    void writeCurrency(int row, int column, double value);
    // The number format of a cell, in the spreadsheet's own notation ("0.000").
    void setNumberFormat(int row, int column, const QString& format);
    void clear(int row, int column);

    // The sheet's tab name; made fit for a spreadsheet by sheetName().
    void setSheetName(const QString& name);
    // A column's width in characters of the default font.
    void setColumnWidth(int column, double characters);
    // Rows and columns kept in view while scrolling (a header row, a key column).
    void freeze(int rows, int columns);
    // On paper as a table: A4 landscape with gridlines, the first `rows`
    // rows and `columns` columns printed on every page, so that a page of a
    // wide table still shows which row and column a cell belongs to.
    void printAsTable(int rows, int columns);

    // A name a spreadsheet accepts for a sheet: none of []:*?/\, no
    // apostrophe at either end, at most 31 characters, not empty.
    static QString sheetName(const QString& name);

    // Writes the workbook to `path` (replacing a file there). On failure
    // returns false with the reason in `error`.
    bool save(const QString& path, QString* error = nullptr) const;

    // What a text cell becomes: the number it reads as, if it is a plain decimal.
    static std::optional<double> numberOfText(const QString& text);

private:
    enum class Kind { Text, Number, Integer, Currency };
    struct Cell {
        Kind kind = Kind::Text;
        QString text;
        double number = 0;
        qint64 integer = 0;
        QString format;
    };
    std::map<std::pair<int, int>, Cell> m_cells;
    QString m_sheetName;
    std::map<int, double> m_widths;
    int m_frozenRows = 0, m_frozenColumns = 0;
    bool m_printAsTable = false;
    int m_titleRows = 0, m_titleColumns = 0;
};

}  // namespace office
