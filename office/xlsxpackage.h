#pragma once

#include <QByteArray>
#include <QString>

#include <QStringList>

#include <functional>
#include <map>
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
// worksheet that opens first (as XlsxSheetReader picks it). Only that worksheet's cells change: styles, merged cells,
// pictures, print settings and every other part of the package are kept as
// the template has them. A written cell keeps its style.
class XlsxTemplate {
public:
    bool open(const QString& templatePath, QString* error = nullptr);

    void setText(int row, int column, const QString& text);
    void setNumber(int row, int column, double value);

    // Writes the filled copy to `path`, replacing a file there. Nothing is
    // left at `path` on failure.
    bool saveAs(const QString& path, QString* error = nullptr) const;

    // "C", "AB", ... for a column from 1; "C12" for a cell.
    static QString columnName(int column);
    static QString cellName(int row, int column);
    // The row and column of a reference such as "AB12"; {0, 0} when it is none.
    static std::pair<int, int> parseCellName(const QString& ref);

private:
    struct Value {
        bool isText = false;
        QString text;
        double number = 0;
    };
    QString m_template;
    QString m_sheetEntry;  // "xl/worksheets/sheet1.xml"
    QByteArray m_sheetXml;
    std::map<std::pair<int, int>, Value> m_values;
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
