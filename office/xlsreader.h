#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <map>
#include <utility>

namespace office {

// The worksheet an .xls workbook (the format of Excel 5 to 2003) opens on,
// read whole from its records: a workbook whose records break off is
// refused rather than read in part. The texts of labels come from FreeXL,
// which reads the shared string table; every other cell, formulas included,
// from the records themselves. Rows and columns count from 0.
class XlsSheetReader {
public:
    // A cell as the file stores it; a formula as its last result.
    struct Cell {
        enum class Kind { Empty, Number, Text, Boolean, Error };
        Kind kind = Kind::Empty;
        double number = 0;  // Number; Boolean: 0 or 1
        QString text;       // Text; Error: the name the sheet shows ("#DIV/0!")
        // Number: its number format, the id and, for a format the workbook
        // defines itself, the code.
        int formatId = 0;
        QString formatCode;
    };

    XlsSheetReader() = default;
    ~XlsSheetReader();
    XlsSheetReader(const XlsSheetReader&) = delete;
    XlsSheetReader& operator=(const XlsSheetReader&) = delete;

    // Reads the workbook at `path`; on failure returns false with a Polish
    // reason in `error` (not a workbook, damaged, protected by a password).
    bool open(const QString& path, QString* error = nullptr);

    // The extent of every stored cell: nothing lies beyond it.
    int extentRows() const { return m_extentRows; }
    int extentColumns() const { return m_extentColumns; }

    // The cell at (row, column); false with the reason in `error` when its
    // text cannot be read (a damaged shared string table).
    bool cell(int row, int column, Cell& out, QString* error = nullptr) const;

    // A cell as its record gives it, before a label's text is looked up.
    struct Stored {
        Cell cell;
        bool label = false;  // a text for FreeXL to give
        int format = 0;      // the cell format (XF) index
    };

private:
    bool refuse(int code, QString* error) const;

    QString m_path;
    const void* m_freexl = nullptr;
    unsigned int m_usedRows = 0;
    unsigned short m_usedColumns = 0;
    std::map<std::pair<int, int>, Stored> m_cells;
    QList<int> m_cellFormats;          // XF: the number format of each
    std::map<int, QString> m_formats;  // FORMAT: codes of the workbook's own
    int m_extentRows = 0, m_extentColumns = 0;
};

}  // namespace office
