#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QVariant>

// Workbooks of the older binary format (.xls: a BIFF8 "Workbook" stream in a
// compound document) for tests that read such files. Worksheets of cells
// written as a spreadsheet program writes them: texts in the shared string
// table, numbers as RK values where they fit and as 8-byte floats otherwise,
// booleans and errors as BOOLERR records, formulas with their last result.
class XlsWriter {
public:
    // Cells count from 0 (A1 is 0, 0), on sheet 0 unless another is named.
    // A text given twice is stored once.
    void setText(int row, int column, const QString& text, int sheet = 0);
    void setNumber(int row, int column, double value, int sheet = 0);
    void setBoolean(int row, int column, bool value, int sheet = 0);
    // An error value; `code` as the format stores it (0x07 "#DIV/0!", 0x0F
    // "#VALUE!", 0x2A "#N/A").
    void setError(int row, int column, quint8 code, int sheet = 0);
    // A number shown as a date (the built-in format 14, "m/d/yyyy").
    void setDate(int row, int column, double serial, int sheet = 0);
    // Makes the cell set last at (row, column) a formula whose last result
    // is that value (a text result follows in a STRING record).
    void makeFormula(int row, int column, int sheet = 0);
    // Sheets: "Arkusz1" to begin with; a new one goes last.
    int addSheet(const QString& name);
    // The sheet the workbook opens on.
    void setActiveSheet(int sheet) { m_activeSheet = sheet; }
    // A workbook protected by a password: a FILEPASS record after the first
    // BOF, and the records after it scrambled as encryption leaves them (not
    // a real cipher: nothing can open the file, as without the password).
    void setProtected(bool on) { m_protected = on; }
    // Declares a used range other than the cells' own (to make damaged files).
    void setDimension(int rows, int columns)
    {
        m_dimRows = rows;
        m_dimColumns = columns;
    }

    // The BIFF8 record stream alone.
    QByteArray workbookStream() const;
    // The whole file: the stream in a compound document named `streamName`.
    QByteArray toBytes(const QString& streamName = QStringLiteral("Workbook")) const;
    bool save(const QString& path, const QString& streamName = QStringLiteral("Workbook")) const;

    // A compound document (version 3, 512-byte sectors) holding one stream.
    static QByteArray compoundDocument(const QString& streamName, const QByteArray& stream);

private:
    struct Cell {
        enum Kind { Text, Number, Boolean, Error, Date } kind = Text;
        QVariant value;  // QString, double, bool or the error code
        bool formula = false;
    };
    struct Sheet {
        QString name;
        QMap<QPair<int, int>, Cell> cells;  // (row, column)
    };
    QList<Sheet> m_sheets{{QStringLiteral("Arkusz1"), {}}};
    int m_activeSheet = 0;
    bool m_protected = false;
    int m_dimRows = -1;
    int m_dimColumns = -1;
};
