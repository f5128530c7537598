#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QVariant>

// Workbooks of the older binary format (.xls: a BIFF8 "Workbook" stream in a
// compound document) for tests that read such files. One worksheet of text
// and number cells, written as a spreadsheet program writes them: texts in
// the shared string table, numbers as RK values where they fit and as
// 8-byte floats otherwise.
class XlsWriter {
public:
    // Cells count from 0 (A1 is 0, 0), on sheet 0 unless another is named.
    // A text given twice is stored once.
    void setText(int row, int column, const QString& text, int sheet = 0);
    void setNumber(int row, int column, double value, int sheet = 0);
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
    struct Sheet {
        QString name;
        QMap<QPair<int, int>, QVariant> cells;  // (row, column) -> QString or double
    };
    QList<Sheet> m_sheets{{QStringLiteral("Arkusz1"), {}}};
    int m_activeSheet = 0;
    bool m_protected = false;
    int m_dimRows = -1;
    int m_dimColumns = -1;
};
