/*
 * Tests reading a workbook rectangle into an ImportGrid with readImportGrid, and importing such a
 * grid into TQ_Badania with importGrid. Fixtures are written three ways: libxlsxwriter for .xlsx,
 * XlsWriter for .xls, and raw package parts through office::writePackage when the .xlsx cells need
 * styles or formulas. Fixture helpers count rows and columns from 0, while grid cells are
 * addressed from 1, so fixture cell (r, c) is read as grid cell (r+1, c+1) when no offsets are
 * given. Every test writes into the shared temporary directory and removes its file. Database
 * tests run once per backend from testBackends and check that refused input writes nothing.
 */
#include "results/resultimport.h"
#include "office/xlsxpackage.h"
#include "testdb.h"
#include "xlswriter.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <xlsxwriter.h>

#include <sys/stat.h>

using results::ImportGrid;
using results::ImportRequest;

namespace {

// A results workbook as the organiser prepares it: title, component names in
// row 2, units in row 3, one laboratory a row from row 4; the offsets move
// the table away from A1. Written in the format of the path's extension, so
// that every case runs on both formats.
void makeWorkbook(const QString& path, const QString& badValue = QString(), int rowOffset = 0, int colOffset = 0)
{
    // Cells are gathered first as ((row, column), value) so the same list can feed either writer;
    // a QString value becomes a text cell and anything else a number.
    QList<QPair<QPair<int, int>, QVariant>> cells;
    // The offsets are added here, so the cell positions below are all unshifted; with rowOffset 2
    // and colOffset 1 the title lands at 0-based (2, 1).
    auto text = [&](int r, int c, const QString& s) { cells.append({{r + rowOffset, c + colOffset}, s}); };
    auto number = [&](int r, int c, double v) { cells.append({{r + rowOffset, c + colOffset}, v}); };
    text(0, 0, "Wyniki badań dla próbki GM 2024.1.2");
    // Component names sit in the odd 0-based columns 1, 3 and 5, leaving columns 2 and 4 for the
    // uncertainties in an import that reads them.
    text(1, 1, "pH w H2O");
    text(1, 3, "Fosfor przyswajalny (Egner-Riehm)");  // longer than 12 characters
    text(1, 5, "Żelazo łatwo dostępne");
    text(2, 1, "-");
    text(2, 2, "U");
    text(2, 3, "mg/100 g");
    // L01: both components with uncertainties; the odd last column beside.
    text(3, 0, "L01");
    // Result 6.5 in column 1, uncertainty 0.125 in column 2, then 18.25 with 1.5, and 99 in column
    // 5, which has no uncertainty column beside it.
    number(3, 1, 6.5);
    number(3, 2, 0.125);
    number(3, 3, 18.25);
    number(3, 4, 1.5);
    number(3, 5, 99);
    // L02: "<" skipped, a result typed as text with a comma, no uncertainty.
    text(4, 0, "L02");
    text(4, 1, "<4");
    text(4, 3, "17,5");
    // A row without a laboratory code is never imported.
    number(5, 1, 7);
    number(5, 3, 0.00001);
    // Ł03: ">" skipped, the other result kept.
    text(6, 0, "Ł03");
    number(6, 1, 6.75);
    text(6, 3, ">100");
    // The bad value goes to 0-based (7, 1), which the import names as B8 when there are no
    // offsets.
    if (!badValue.isEmpty()) {
        text(7, 0, "L04");
        text(7, 1, badValue);
    }
    // The extension decides the writer: ".xls" goes through XlsWriter, and ".xlsx", which does not
    // end with ".xls", through libxlsxwriter.
    if (path.endsWith(".xls")) {
        XlsWriter w;
        for (const auto& [at, v] : cells)
            if (v.typeId() == QMetaType::QString)
                w.setText(at.first, at.second, v.toString());
            else
                w.setNumber(at.first, at.second, v.toDouble());
        // A failing QVERIFY here returns from this helper only, not from the calling test.
        QVERIFY(w.save(path));
        return;
    }
    // libxlsxwriter wants a native 8-bit file name and UTF-8 strings; the file is written when
    // workbook_close runs.
    lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    for (const auto& [at, v] : cells)
        if (v.typeId() == QMetaType::QString)
            worksheet_write_string(ws, lxw_row_t(at.first), lxw_col_t(at.second), v.toString().toUtf8().constData(),
                                   nullptr);
        else
            worksheet_write_number(ws, lxw_row_t(at.first), lxw_col_t(at.second), v.toDouble(), nullptr);
    // workbook_close writes the file and frees the workbook, so wb must not be used after it.
    QCOMPARE(workbook_close(wb), LXW_NO_ERROR);
}

// One cell as a spreadsheet program stores it, for fixtures written alike in
// both formats.
struct SheetCell {
    // Date uses the built-in date style and OwnDate a date format defined in the workbook; with
    // formula set, value is the formula's last result.
    enum Kind { Text, Number, Boolean, Error, Date, OwnDate } kind = Text;
    QVariant value;  // QString, double, bool, or the error's name
    bool formula = false;
};
using SheetCells = QMap<QPair<int, int>, SheetCell>;  // (row, column) from 0

// Maps an error name to the code XlsWriter::setError takes; any name other than the two checked
// gets the same code as #N/A.
quint8 errorCode(const QString& name)
{
    return name == "#DIV/0!" ? 0x07 : name == "#VALUE!" ? 0x0F : 0x2A;  // else #N/A
}

// The cells in one worksheet: .xls through XlsWriter, .xlsx written part by
// part as a spreadsheet program writes the same values (texts inline,
// formulas with their last result, dates by their style: the built-in date
// format 14 or a format of the workbook's own).
void writeCells(const QString& path, const SheetCells& cells)
{
    // In .xls both date kinds are written the same way, so OwnDate cases only run on .xlsx.
    if (path.endsWith(".xls")) {
        XlsWriter w;
        for (auto it = cells.constBegin(); it != cells.constEnd(); ++it) {
            const auto [r, c] = it.key();
            const SheetCell& v = it.value();
            switch (v.kind) {
            case SheetCell::Text: w.setText(r, c, v.value.toString()); break;
            case SheetCell::Number: w.setNumber(r, c, v.value.toDouble()); break;
            case SheetCell::Boolean: w.setBoolean(r, c, v.value.toBool()); break;
            case SheetCell::Error: w.setError(r, c, errorCode(v.value.toString())); break;
            case SheetCell::Date:
            // A date is stored as its serial number; 46027.5 carries half a day, read back as
            // 12:00.
            case SheetCell::OwnDate: w.setDate(r, c, v.value.toDouble()); break;
            }
            // The value is set first, then the cell is turned into a formula, so the value serves
            // as the formula's last result.
            if (v.formula)
                w.makeFormula(r, c);
        }
        QVERIFY(w.save(path));
        return;
    }
    // rows collects the sheetData XML. QMap iterates by row, then column, so each row's cells
    // arrive together and a row element opens only when r changes.
    QByteArray rows;
    int lastRow = -1;
    for (auto it = cells.constBegin(); it != cells.constEnd(); ++it) {
        const auto [r, c] = it.key();
        const SheetCell& v = it.value();
        if (r != lastRow) {
            if (lastRow >= 0)
                rows += "</row>";
            // Row and cell references in the XML count from 1, hence r + 1.
            rows += QStringLiteral("<row r=\"%1\">").arg(r + 1).toUtf8();
            lastRow = r;
        }
        // The reference is built from 1-based row and column, matching the row element just
        // opened.
        const QString ref = office::XlsxTemplate::cellName(r + 1, c + 1);
        // The formula text is a fixed placeholder; the reader is expected to use only the cached
        // value in <v>.
        const QString f = v.formula ? QStringLiteral("<f>A1</f>") : QString();
        QString xml;
        switch (v.kind) {
        case SheetCell::Text:
            // A text formula keeps its result as t="str" with a cached <v>, while a plain text is
            // an inline string; both are HTML-escaped so characters such as & stay valid XML.
            xml = v.formula ? QStringLiteral("<c r=\"%1\" t=\"str\">%2<v>%3</v></c>").arg(ref, f, v.value.toString().toHtmlEscaped())
                            : QStringLiteral("<c r=\"%1\" t=\"inlineStr\"><is><t>%2</t></is></c>").arg(ref, v.value.toString().toHtmlEscaped());
            break;
        // 17 significant digits let every double read back exactly.
        case SheetCell::Number: xml = QStringLiteral("<c r=\"%1\">%2<v>%3</v></c>").arg(ref, f).arg(QString::number(v.value.toDouble(), 'g', 17)); break;
        case SheetCell::Boolean:
            // Booleans are stored as 1 or 0 under t="b".
            xml = QStringLiteral("<c r=\"%1\" t=\"b\">%2<v>%3</v></c>").arg(ref, f).arg(v.value.toBool() ? 1 : 0);
            break;
        // An error cell carries its name, such as #N/A, as the value under t="e".
        case SheetCell::Error: xml = QStringLiteral("<c r=\"%1\" t=\"e\">%2<v>%3</v></c>").arg(ref, f, v.value.toString()); break;
        case SheetCell::Date:
        case SheetCell::OwnDate:
            // Style index 1 uses the built-in date format 14, style 2 the workbook's own format
            // 164, both defined in styles.xml below.
            xml = QStringLiteral("<c r=\"%1\" s=\"%2\">%3<v>%4</v></c>")
                      .arg(ref)
                      .arg(v.kind == SheetCell::Date ? 1 : 2)
                      .arg(f, QString::number(v.value.toDouble(), 'g', 17));
            break;
        }
        rows += xml.toUtf8();
    }
    // Closes the last row; with no cells at all, sheetData stays empty.
    if (lastRow >= 0)
        rows += "</row>";
    const QByteArray main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    QString error;
    // The package holds only the parts a reader needs for one sheet: content types, the root
    // relationship to the workbook, the workbook with one sheet, its relationships to that sheet
    // and to the styles, the styles and the sheet. On failure the helper's error text is printed.
    QVERIFY2(office::writePackage(
                 path,
                 {{"[Content_Types].xml",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
                   "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
                   "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
                   "ContentType=\"application/xml\"/><Override PartName=\"/xl/workbook.xml\" "
                   "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/><Override "
                   "PartName=\"/xl/worksheets/sheet1.xml\" "
                   "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/><Override "
                   "PartName=\"/xl/styles.xml\" "
                   "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/></Types>"},
                  {"_rels/.rels", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
                                  "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
                                  "Id=\"rId1\" Type=\"" + rel + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
                  {"xl/workbook.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"" + main
                                          + "\" xmlns:r=\"" + rel
                                          + "\"><sheets><sheet name=\"Arkusz1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
                  {"xl/_rels/workbook.xml.rels",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
                   "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
                   "Type=\"" + rel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" "
                   "Type=\"" + rel + "/styles\" Target=\"styles.xml\"/></Relationships>"},
                  // Styles 0 general, 1 the built-in date, 2 a date format of the workbook's own.
                  {"xl/styles.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><styleSheet xmlns=\"" + main
                                        + "\"><numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"dd\\.mm\\.yyyy\"/></numFmts>"
                                          "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\"/></cellStyleXfs><cellXfs count=\"3\">"
                                          "<xf numFmtId=\"0\" xfId=\"0\"/><xf numFmtId=\"14\" xfId=\"0\" applyNumberFormat=\"1\"/>"
                                          "<xf numFmtId=\"164\" xfId=\"0\" applyNumberFormat=\"1\"/></cellXfs></styleSheet>"},
                  {"xl/worksheets/sheet1.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"" + main
                                                   + "\"><sheetData>" + rows + "</sheetData></worksheet>"}},
                 &error),
             qPrintable(error));
}

// One TQ_Badania row as the tests compare it; uncertainty is an invalid QVariant when the column
// is NULL.
struct Stored {
    int nr;
    QString lab, component;
    double result;
    QVariant uncertainty;
};

// Rows come back in Id order; Probka, Kod_operatora, Rok and Id are selected but not kept.
QList<Stored> stored(store::Database& db)
{
    QList<Stored> out;
    QSqlQuery q = db.query("SELECT Nr, Kod_lab, Skladnik, Wynik_wej, Niepewnosc, Probka, Kod_operatora, Rok, Id "
                           "FROM TQ_Badania ORDER BY Id");
    while (q.next())
        out << Stored{q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(), q.value(3).toDouble(),
                      q.value(4).isNull() ? QVariant() : QVariant(q.value(4).toDouble())};
    return out;
}

}  // namespace

// Lets SheetCell serve as a QTest data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(SheetCell)

class TestResultImport : public QObject {
    Q_OBJECT

private slots:
    void gridReadsTheRectangle_data();
    void gridReadsTheRectangle();
    void unboundedInputRefused_data();
    void unboundedInputRefused();
    void readsTheSheetItOpensOn_data();
    void readsTheSheetItOpensOn();
    void refusedWorkbooks_data();
    void refusedWorkbooks();
    void importAppendsInOneTransaction_data();
    void importAppendsInOneTransaction();
    void cellsReadAlikeInBothFormats_data();
    void cellsReadAlikeInBothFormats();
    void resultsStartOnRowFour_data();
    void resultsStartOnRowFour();
    void resultsAlreadyInTheSample_data();
    void resultsAlreadyInTheSample();
    void existingResultsText_data();
    void existingResultsText();

private:
    // One temporary directory for every test function, removed with the test object; each test
    // uses its own file name and removes the file itself.
    QTemporaryDir m_dir;
};

// Both formats run the same rectangle test.
void TestResultImport::gridReadsTheRectangle_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("xlsx") << "xlsx";
    QTest::newRow("xls") << "xls";
}

// The fixture is shifted two rows down and one column right, and the read uses the same offsets,
// so grid cell (1, 1) holds the title. The fixture fills 7 rows and 6 columns, so 9 by 7 overruns
// it.
void TestResultImport::gridReadsTheRectangle()
{
    QFETCH(QString, format);
    QVERIFY(m_dir.isValid());
    const QString path = m_dir.filePath("wyniki." + format);
    makeWorkbook(path, QString(), 2, 1);
    ImportGrid g;
    QString error;
    // Two rows and a column more than the sheet holds: read as empty.
    QVERIFY2(results::readImportGrid(path, 9, 7, 2, 1, g, &error), qPrintable(error));
    QCOMPARE(g.rows(), 9);
    QCOMPARE(g.columns(), 7);
    QCOMPARE(g.cell(1, 1), QString("Wyniki badań dla próbki GM 2024.1.2"));
    QCOMPARE(results::sampleFromTitle(g.cell(1, 1)), QString("GM 2024.1.2"));
    // The sample code is also found when no space separates it from the word before.
    QCOMPARE(results::sampleFromTitle("Wyniki badań dla próbkiGM 2024.1.2"), QString("GM 2024.1.2"));
    QCOMPARE(g.cell(2, 4), QString("Fosfor przyswajalny (Egner-Riehm)"));  // whole
    QCOMPARE(g.cell(2, 6), QString("Żelazo łatwo dostępne"));
    // Numeric cells reach the grid as text with a decimal comma, so 6.5 reads as "6,5".
    QCOMPARE(g.cell(4, 2), QString("6,5"));
    QCOMPARE(g.cell(4, 3), QString("0,125"));
    QCOMPARE(g.cell(4, 6), QString("99"));
    QCOMPARE(g.cell(5, 2), QString("<4"));
    QCOMPARE(g.cell(5, 4), QString("17,5"));  // a text stays as typed
    QCOMPARE(g.cell(7, 1), QString("Ł03"));
    QCOMPARE(g.cell(7, 4), QString(">100"));
    QCOMPARE(g.cell(6, 4), QString("0,00001"));  // never with an exponent, which no decimal column takes
    // Empty results: L02 has no uncertainty at (5, 3), row 9 lies past the sheet's last row and
    // column 7 past its last column.
    QCOMPARE(g.cell(5, 3), QString());
    QCOMPARE(g.cell(9, 1), QString());
    QCOMPARE(g.cell(4, 7), QString());
    QFile::remove(path);
}

// A rectangle or a file no import needs is refused before anything is made
// for it, with a message naming the limit; a pipe would block the reader.
void TestResultImport::unboundedInputRefused_data()
{
    // Each format runs five cases: three rectangles past the limits, a named pipe and an oversized
    // file.
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("file");  // "workbook", "fifo" or "sparse"
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QString>("message");
    // The expected message gives the limits of 2000 rows and 256 columns; each case checks only
    // that the error contains its text.
    const QString rectangle = "Prostokąt importu może mieć najwyżej 2000 wierszy i 256 kolumn.";
    for (const QString format : {"xlsx", "xls"}) {
        // Rows and columns of two billion each must be refused, although their product lies far
        // beyond the range of int.
        QTest::newRow(qPrintable(format + ": two billion rows and columns"))
            << format << "workbook" << 2000000000 << 2000000000 << rectangle;
        // 2001 rows is one past the row limit; 257 columns on the next row is one past the column
        // limit.
        QTest::newRow(qPrintable(format + ": a row past the limit")) << format << "workbook" << 2001 << 6 << rectangle;
        QTest::newRow(qPrintable(format + ": a column past the limit")) << format << "workbook" << 8 << 257 << rectangle;
        QTest::newRow(qPrintable(format + ": a pipe")) << format << "fifo" << 8 << 6 << "nie jest zwykłym plikiem";
        QTest::newRow(qPrintable(format + ": larger than any workbook"))
            << format << "sparse" << 8 << 6 << "najwyżej 256 MB";
    }
}

void TestResultImport::unboundedInputRefused()
{
    QFETCH(QString, format);
    QFETCH(QString, file);
    QFETCH(int, rows);
    QFETCH(int, columns);
    QFETCH(QString, message);
    QVERIFY(m_dir.isValid());
    const QString path = m_dir.filePath("duzy." + format);
    // The old file is removed first, because mkfifo fails on a path that already exists.
    QFile::remove(path);
    if (file == "workbook") {
        makeWorkbook(path);
    } else if (file == "fifo") {
        // A named pipe at the workbook's path, readable and writable by the owner only.
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    } else {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 256 << 20 is 268435456 bytes; one byte more puts the file just past the size the message
        // names.
        QVERIFY(f.resize((256ll << 20) + 1));  // sparse: takes no disk
    }
    // The grid is filled first so that the refusal can be shown to leave it untouched.
    ImportGrid g(1, 1);
    g.setCell(1, 1, "poprzedni");
    QString error;
    QVERIFY(!results::readImportGrid(path, rows, columns, 0, 0, g, &error));
    QVERIFY2(error.contains(message), qPrintable(error));
    QCOMPARE(g.cell(1, 1), QString("poprzedni"));
    QFile::remove(path);
}

void TestResultImport::readsTheSheetItOpensOn_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("active");
    // Four rows: each format with either of its two sheets active.
    for (const QString& f : {QString("xlsx"), QString("xls")})
        for (int active : {0, 1})
            QTest::newRow(qPrintable(QStringLiteral("%1, sheet %2 active").arg(f).arg(active + 1))) << f << active;
}

void TestResultImport::readsTheSheetItOpensOn()
{
    // Two sheets, each with its own title: the import reads the sheet the
    // workbook opens on, as it was saved.
    QFETCH(QString, format);
    QFETCH(int, active);
    QVERIFY(m_dir.isValid());
    const QString path = m_dir.filePath("arkusze." + format);
    const QStringList titles = {"Wyniki badań dla próbki GM 2024.1.1", "Wyniki badań dla próbki GM 2024.1.2"};
    if (format == "xls") {
        XlsWriter w;
        // XlsWriter starts with one sheet; addSheet adds the second, and the last argument of
        // setText and setNumber picks the sheet by index.
        w.addSheet("Próbka 2");
        for (int n = 0; n < 2; ++n) {
            w.setText(0, 0, titles[n], n);
            // Sheet 0 holds 1.5 and sheet 1 holds 2.5, so the number read shows which sheet was
            // taken.
            w.setNumber(3, 1, n + 1.5, n);
        }
        w.setActiveSheet(active);
        QVERIFY(w.save(path));
    } else {
        lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
        lxw_worksheet* sheets[2] = {workbook_add_worksheet(wb, "Próbka 1"), workbook_add_worksheet(wb, "Próbka 2")};
        for (int n = 0; n < 2; ++n) {
            worksheet_write_string(sheets[n], 0, 0, titles[n].toUtf8().constData(), nullptr);
            worksheet_write_number(sheets[n], 3, 1, n + 1.5, nullptr);
        }
        worksheet_activate(sheets[active]);
        QCOMPARE(workbook_close(wb), LXW_NO_ERROR);
    }
    ImportGrid g;
    QString error;
    // Four rows by two columns reach both the title at (1, 1) and the number at (4, 2).
    QVERIFY2(results::readImportGrid(path, 4, 2, 0, 0, g, &error), qPrintable(error));
    QCOMPARE(g.cell(1, 1), titles[active]);
    QCOMPARE(g.cell(4, 2), QString(active ? "2,5" : "1,5"));
    QFile::remove(path);
}

void TestResultImport::refusedWorkbooks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    // A text file named as a workbook is refused by the reader of the format its extension names.
    QTest::newRow("text as xlsx") << "a.xlsx" << QByteArray("Kod_lab;Wynik\n") << "nie jest skoroszytem";
    QTest::newRow("text as xls") << "a.xls" << QByteArray("Kod_lab;Wynik\n") << "nie jest skoroszytem .xls";
    // These eight bytes followed by zeros, 512 bytes in all, under an .xlsx name, must be reported
    // as password-protected.
    QTest::newRow("protected xlsx") << "b.xlsx" << (QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(504, '\0'))
                                    << "chroniony hasłem";
    // Any other extension is refused, with a message naming both accepted formats.
    QTest::newRow("other extension") << "c.csv" << QByteArray("x") << "ani .xlsx";
    // Empty content means no file is written at all.
    QTest::newRow("missing") << "brak.xlsx" << QByteArray() << "Brak pliku";

    XlsWriter w;
    w.setText(0, 0, "Wyniki badań dla próbki GM 2024.1.2");
    w.setText(3, 0, "L01");
    w.setNumber(3, 1, 6.5);
    // A small, valid .xls whose bytes are then damaged in several ways.
    const QByteArray good = w.toBytes();
    QTest::newRow("xls cut short") << "d.xls" << good.left(good.size() / 2) << "uszkodzony";
    QTest::newRow("xls, document of another kind")
        << "e.xls" << w.toBytes("WordDocument") << "nie jest skoroszytem .xls";
    // A compound document whole and sound around a workbook that breaks off
    // within its sheet: the cells before the break must not pass for all.
    const QByteArray stream = w.workbookStream();
    QTest::newRow("xls, sheet without its end") << "h.xls" << XlsWriter::compoundDocument("Workbook", stream.left(stream.size() - 4))
                                              << "uszkodzony";
    QTest::newRow("xls, sheet broken off within a cell")
        << "i.xls" << XlsWriter::compoundDocument("Workbook", stream.left(stream.size() - 9)) << "uszkodzony";
    QTest::newRow("xls, sheet broken off after a row")
        << "j.xls" << XlsWriter::compoundDocument("Workbook", stream.left(stream.size() - 18)) << "uszkodzony";
    XlsWriter beyond = w;
    // The declared range ends before the cells written on row index 3.
    beyond.setDimension(2, 1);  // cells outside the used range it declares
    QTest::newRow("xls, cells beyond its range") << "f.xls" << beyond.toBytes() << "uszkodzony";
    XlsWriter locked = w;
    // The same workbook marked as protected must give the password message rather than a damage
    // message.
    locked.setProtected(true);
    QTest::newRow("protected xls") << "g.xls" << locked.toBytes() << "chroniony hasłem";
}

void TestResultImport::refusedWorkbooks()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QVERIFY(m_dir.isValid());
    const QString path = m_dir.filePath(name);
    // Writing nothing for empty content gives the missing-file case.
    if (!content.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // Prefilled so that each refusal can be shown to leave the grid's content in place.
    ImportGrid g(2, 2);
    g.setCell(1, 1, "poprzedni");
    QString error;
    QVERIFY(!results::readImportGrid(path, 5, 5, 0, 0, g, &error));
    QVERIFY2(error.contains(message), qPrintable(error));
    QCOMPARE(g.cell(1, 1), QString("poprzedni"));  // the grid keeps what it had
    QFile::remove(path);
}

void TestResultImport::importAppendsInOneTransaction_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("format");
    for (const QString& b : testBackends())
        for (const QString& f : {QString("xlsx"), QString("xls")})
            QTest::newRow(qPrintable(b + " " + f)) << b << f;
}

void TestResultImport::importAppendsInOneTransaction()
{
    QFETCH(QString, backend);
    QFETCH(QString, format);
    QVERIFY(m_dir.isValid());
    // A fresh database for the backend; t owns it and db is only a reference into it.
    TestDb t = makeTestDb(backend);
    store::Database& db = *t.db;
    const QString path = m_dir.filePath("import." + format);
    makeWorkbook(path);
    ImportGrid g;
    QString error;
    // Seven rows and six columns cover the whole fixture, including the 99 in its last column.
    QVERIFY2(results::readImportGrid(path, 7, 6, 0, 0, g, &error), qPrintable(error));
    // The sample is taken from the title read into the grid, here GM 2024.1.2.
    ImportRequest req{true, results::sampleFromTitle(g.cell(1, 1)), "op1", "2024"};

    // With uncertainty, six columns: two components; column 6 is left out.
    auto outcome = results::importGrid(db, g, req);
    QVERIFY2(outcome.ok(), qPrintable(outcome.error));
    // Four results: L01's two, L02's text "17,5" and Ł03's pH; "<4" and ">100" are skipped and the
    // row without a code is ignored.
    QCOMPARE(outcome.imported, 4);
    const QString longName = "Fosfor przyswajalny (Egner-Riehm)";
    const QList<Stored> expected = {
        {1, "L01", "pH w H2O", 6.5, 0.125},   {1, "Ł03", "pH w H2O", 6.75, QVariant()},
        {2, "L01", longName, 18.25, 1.5},     {2, "L02", longName, 17.5, QVariant()},
    };
    // Rows are matched in any order, with fuzzy comparison for the doubles.
    QList<Stored> rows = stored(db);
    QCOMPARE(rows.size(), 4);
    // An empty uncertainty cell stays NULL.
    auto same = [](const Stored& a, const Stored& b) {
        return a.nr == b.nr && a.lab == b.lab && a.component == b.component && qFuzzyCompare(a.result, b.result)
               && a.uncertainty.isNull() == b.uncertainty.isNull()
               && (a.uncertainty.isNull() || qFuzzyCompare(a.uncertainty.toDouble(), b.uncertainty.toDouble()));
    };
    for (const Stored& e : expected)
        QVERIFY2(std::any_of(rows.begin(), rows.end(), [&](const Stored& r) { return same(r, e); }),
                 qPrintable(e.lab + " " + e.component));
    // The 99 in the sixth column, without an uncertainty column, is never stored.
    QVERIFY(std::none_of(rows.begin(), rows.end(), [](const Stored& r) { return qFuzzyCompare(r.result, 99.0); }));
    // The year is passed as the string "2024" and matched here as the number 2024.
    QCOMPARE(db.scalar("SELECT count(*) FROM TQ_Badania WHERE Probka = ? AND Kod_operatora = ? AND Rok = ?",
                       {"GM 2024.1.2", "op1", 2024}).toInt(), 4);

    // Twice: not doubled. Refused unless asked to replace; then the four
    // rows are replaced by four with new ids.
    const int lastId = db.scalar("SELECT max(Id) FROM TQ_Badania").toInt();
    // Without replaceExisting the second import is refused with a count of the results already
    // present, and the table keeps its four rows.
    outcome = results::importGrid(db, g, req);
    QCOMPARE(outcome.existing, 4);
    QCOMPARE(outcome.error, results::existingResultsText("GM 2024.1.2", 4));
    QCOMPARE(db.scalar("SELECT count(*) FROM TQ_Badania").toInt(), 4);
    req.replaceExisting = true;
    outcome = results::importGrid(db, g, req);
    QVERIFY2(outcome.ok(), qPrintable(outcome.error));
    QCOMPARE(outcome.imported, 4);
    QCOMPARE(outcome.existing, 4);
    // New rows start right after the old highest Id, even though the old rows are gone.
    QCOMPARE(outcome.firstId, lastId + 1);
    QCOMPARE(db.scalar("SELECT count(*) FROM TQ_Badania WHERE Id > ?", {lastId}).toInt(), 4);
    QCOMPARE(db.scalar("SELECT count(*) FROM TQ_Badania").toInt(), 4);
    req.replaceExisting = false;

    // Without uncertainty: every column from 2 on is a result, "<"/">" skipped.
    db.execute("DELETE FROM TQ_Badania");
    // Without uncertainty every column from 2 on holds a result, so Nr counts those columns from
    // 1: column 6, Żelazo łatwo dostępne, gets Nr 5.
    req.withUncertainty = false;
    outcome = results::importGrid(db, g, req);
    QVERIFY2(outcome.ok(), qPrintable(outcome.error));
    // L01: 5 values; L02: 17,5; Ł03: 6,75.
    QCOMPARE(outcome.imported, 7);
    QCOMPARE(db.scalar("SELECT count(*) FROM TQ_Badania WHERE Nr = 5 AND Skladnik = ?", {"Żelazo łatwo dostępne"})
                 .toInt(), 1);
    QVERIFY(db.scalar("SELECT count(*) FROM TQ_Badania WHERE Niepewnosc IS NOT NULL").toInt() == 0);

    // A bad number anywhere: a message naming the cell, nothing appended.
    db.execute("DELETE FROM TQ_Badania");
    // Three malformed values, each of which must fail the whole import.
    for (const QString& bad : {QString("6.5.1"), QString("abc"), QString("123456789012345")}) {
        makeWorkbook(path, bad);
        // Eight rows now, to reach the added L04 row.
        QVERIFY2(results::readImportGrid(path, 8, 6, 0, 0, g, &error), qPrintable(error));
        req.withUncertainty = true;
        outcome = results::importGrid(db, g, req);
        QVERIFY2(!outcome.ok(), qPrintable(bad));
        // Row index 7 with column index 1 is row 8, column B on the sheet.
        QVERIFY2(outcome.error.contains("B8"), qPrintable(outcome.error));
        QCOMPARE(outcome.imported, 0);
        QCOMPARE(db.scalar("SELECT count(*) FROM TQ_Badania").toInt(), 0);
    }
    // The cell is named where it lies on the sheet, whatever the offsets.
    makeWorkbook(path, "abc", 2, 1);
    QVERIFY2(results::readImportGrid(path, 8, 6, 2, 1, g, &error), qPrintable(error));
    outcome = results::importGrid(db, g, req);
    QVERIFY2(!outcome.ok() && outcome.error.contains("C10"), qPrintable(outcome.error));
    QCOMPARE(db.scalar("SELECT count(*) FROM TQ_Badania").toInt(), 0);
    // A component name that does not fit its column is refused, not cut.
    makeWorkbook(path);
    QVERIFY(results::readImportGrid(path, 7, 6, 0, 0, g, &error));
    // 41 characters replace the pH name, which lies in cell B2.
    g.setCell(2, 2, QString(41, QChar('N')));
    outcome = results::importGrid(db, g, req);
    QVERIFY2(!outcome.ok() && outcome.error.contains("B2"), qPrintable(outcome.error));
    QCOMPARE(db.scalar("SELECT count(*) FROM TQ_Badania").toInt(), 0);
    QFile::remove(path);
}

void TestResultImport::cellsReadAlikeInBothFormats_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("format");
    QTest::addColumn<SheetCell>("cell");
    // Grid columns are counted from 1: column 2 holds the result and column 3 the uncertainty.
    QTest::addColumn<int>("column");     // 2: the result of L02, 3: its uncertainty
    QTest::addColumn<QString>("shown");  // in the grid
    QTest::addColumn<QString>("refusal");  // part of the import's message; empty: taken
    QTest::addColumn<QVariant>("stored");  // what the column holds then (null: nothing imported)
    struct Case {
        const char* name;
        SheetCell cell;
        int column;
        QString shown, refusal;
        QVariant stored;
        bool xlsxOnly = false;
    };
    // A null stored value means L02 contributes no row: an empty formula result leaves its result
    // cell empty.
    const QList<Case> cases = {
        {"formula giving a number", {SheetCell::Number, 7.75, true}, 2, "7,75", {}, 7.75},
        {"formula giving a text", {SheetCell::Text, QString("7,5"), true}, 2, "7,5", {}, 7.5},
        {"formula giving an empty text", {SheetCell::Text, QString(), true}, 2, "", {}, QVariant()},
        {"formula giving a number as the uncertainty", {SheetCell::Number, 0.125, true}, 3, "0,125", {}, 0.125},
        {"formula giving an error", {SheetCell::Error, QString("#DIV/0!"), true}, 2, "#DIV/0!", "B7 (Wynik_wej) zawiera błąd #DIV/0!", {}},
        {"error", {SheetCell::Error, QString("#N/A")}, 2, "#N/A", "B7 (Wynik_wej) zawiera błąd #N/A", {}},
        {"error as the uncertainty", {SheetCell::Error, QString("#VALUE!"), true}, 3, "#VALUE!", "C7 (Niepewnosc) zawiera błąd #VALUE!", {}},
        {"boolean", {SheetCell::Boolean, true}, 2, "PRAWDA", "B7 (Wynik_wej) zawiera wartość logiczną", {}},
        {"formula giving a boolean", {SheetCell::Boolean, false, true}, 2, "FAŁSZ", "B7 (Wynik_wej) zawiera wartość logiczną", {}},
        {"date", {SheetCell::Date, 46027.0}, 2, "2026-01-05", "B7 (Wynik_wej) zawiera datę", {}},
        {"formula giving a date", {SheetCell::Date, 46027.5, true}, 3, "2026-01-05 12:00:00", "C7 (Niepewnosc) zawiera datę", {}},
        {"date in a format of the workbook's own", {SheetCell::OwnDate, 46027.0}, 2, "2026-01-05", "B7 (Wynik_wej) zawiera datę", {}, true},
    };
    // One row per backend, format and case; cases marked xlsxOnly skip .xls.
    for (const QString& b : testBackends())
        for (const QString& f : {QString("xlsx"), QString("xls")})
            for (const Case& c : cases)
                if (f == "xlsx" || !c.xlsxOnly)
                    QTest::newRow(qPrintable(QStringLiteral("%1 %2: %3").arg(b, f, c.name)))
                        << b << f << c.cell << c.column << c.shown << c.refusal << c.stored;
}

void TestResultImport::cellsReadAlikeInBothFormats()
{
    // One rule for both formats: a formula counts as its last result; a
    // value no result can be is refused by the import, naming its cell.
    QFETCH(QString, backend);
    QFETCH(QString, format);
    QFETCH(SheetCell, cell);
    QFETCH(int, column);
    QFETCH(QString, shown);
    QFETCH(QString, refusal);
    QFETCH(QVariant, stored);
    QVERIFY(m_dir.isValid());
    const QString path = m_dir.filePath("komorki." + format);
    SheetCells cells;
    // Title at A1, one component "pH" at B2, L01 on sheet row 4 and L02 on sheet row 7, which is
    // why refusals name B7 or C7.
    cells[{0, 0}] = {SheetCell::Text, QString("Wyniki badań dla próbki GM 2024.1.2")};
    cells[{1, 1}] = {SheetCell::Text, QString("pH")};
    cells[{3, 0}] = {SheetCell::Text, QString("L01")};
    cells[{3, 1}] = {SheetCell::Number, 6.5};
    cells[{3, 2}] = {SheetCell::Number, 0.25};
    cells[{6, 0}] = {SheetCell::Text, QString("L02")};
    cells[{6, 1}] = {SheetCell::Number, 7.25};
    cells[{6, 2}] = {SheetCell::Number, 0.5};
    // column - 1 turns the grid column into the 0-based fixture column, so the case cell replaces
    // L02's result or uncertainty.
    cells[{6, column - 1}] = cell;
    writeCells(path, cells);
    // writeCells can fail only inside itself, so the test stops here rather than reading a missing
    // or partial file.
    if (QTest::currentTestFailed())
        return;
    ImportGrid g;
    QString error;
    // Seven rows by three columns: the title, the component, both laboratories and their
    // uncertainties.
    QVERIFY2(results::readImportGrid(path, 7, 3, 0, 0, g, &error), qPrintable(error));
    // The grid holds everything needed, so the file is removed right after reading.
    QFile::remove(path);
    QCOMPARE(g.cell(7, column), shown);
    // Only whether the grid marks the cell as refused is compared; the wording is checked through
    // the import's message.
    QCOMPARE(g.refusal(7, column).isEmpty(), refusal.isEmpty());
    // The ordinary L01 row reads the same whatever cell is tested.
    QCOMPARE(g.cell(4, 2), QString("6,5"));

    TestDb t = makeTestDb(backend);
    const auto outcome = results::importGrid(*t.db, g, {true, "GM 2024.1.2", "op1", "2024"});
    if (!refusal.isEmpty()) {
        QVERIFY2(outcome.error.contains(refusal), qPrintable(outcome.error));
        // A refused cell in L02 also stops L01's result: nothing is written.
        QCOMPARE(t.db->scalar("SELECT count(*) FROM TQ_Badania").toInt(), 0);
        return;
    }
    QVERIFY2(outcome.ok(), qPrintable(outcome.error));
    const QString field = column == 2 ? "Wynik_wej" : "Niepewnosc";
    const QVariant v = t.db->scalar("SELECT " + field + " FROM TQ_Badania WHERE Kod_lab = 'L02'");
    QCOMPARE(v.isNull(), stored.isNull());
    if (!stored.isNull())
        QCOMPARE(v.toDouble(), stored.toDouble());
    // L01 always gives one row; L02 adds a second only when its value was stored.
    QCOMPARE(outcome.imported, stored.isNull() ? 1 : 2);
}

void TestResultImport::resultsStartOnRowFour_data()
{
    QTest::addColumn<QString>("backend");
    for (const QString& b : testBackends())
        QTest::newRow(qPrintable(b)) << b;
}

void TestResultImport::resultsStartOnRowFour()
{
    // Row 2 names the components and row 3 is never imported, whatever it
    // holds: here a code and numbers, as a row of limits might.
    QFETCH(QString, backend);
    // The grid is built by hand: six rows by three columns, with no file involved.
    ImportGrid g(6, 3);
    g.setCell(1, 1, "Wyniki badań dla próbki GM 2024.1.2");
    g.setCell(2, 1, "L00");
    g.setCell(2, 2, "pH");
    const QStringList labs = {"LOQ", "L04", "L05", "L06"};
    for (int row = 3; row <= 6; ++row) {
        g.setCell(row, 1, labs[row - 3]);
        // Each row's result equals its row number, so L04 on row 4 stores 4.
        g.setCell(row, 2, QString::number(row));
        g.setCell(row, 3, "0,1");
    }
    TestDb t = makeTestDb(backend);
    QList<int> walked;
    const auto outcome = results::importGrid(*t.db, g, {true, "GM 2024.1.2", "op1", "2024"},
                                             [&](const results::ImportStep& s) { walked << s.row; });
    QVERIFY2(outcome.ok(), qPrintable(outcome.error));
    QCOMPARE(walked, (QList<int>{4, 5, 6}));
    QStringList stored;
    QSqlQuery q = t.db->query("SELECT Kod_lab, Wynik_wej FROM TQ_Badania ORDER BY Id");
    while (q.next())
        stored << q.value(0).toString() + "=" + QString::number(q.value(1).toDouble());
    QCOMPARE(stored, (QStringList{"L04=4", "L05=5", "L06=6"}));
}

void TestResultImport::resultsAlreadyInTheSample_data()
{
    QTest::addColumn<QString>("backend");
    // Each case puts its laboratories under one component in a second workbook.
    QTest::addColumn<QStringList>("labs");     // of the second workbook
    QTest::addColumn<QString>("component");    // its one component
    QTest::addColumn<QString>("sample");
    QTest::addColumn<QString>("year");
    QTest::addColumn<int>("existing");         // results it meets in the database
    struct Case {
        const char* name;
        QStringList labs;
        QString component, sample, year;
        int existing;
    };
    // Laboratory, component and sample match in any letter case, while the year must be equal;
    // "two laboratories" meets pH of L01 and L02 only.
    const QList<Case> cases = {
        {"the same laboratory and component", {"L01"}, "pH", "GM 2024.1.2", "2024", 1},
        {"the laboratory in other letter case", {"l01"}, "pH", "GM 2024.1.2", "2024", 1},
        {"the component in other letter case", {"L01"}, "PH", "GM 2024.1.2", "2024", 1},
        {"the sample in other letter case", {"L01"}, "pH", "gm 2024.1.2", "2024", 1},
        {"two laboratories", {"l02", "L01", "L03"}, "ph", "GM 2024.1.2", "2024", 2},
        {"another component of the laboratory", {"L01"}, "K", "GM 2024.1.2", "2024", 0},
        {"another laboratory", {"L03"}, "pH", "GM 2024.1.2", "2024", 0},
        {"another sample", {"L01"}, "pH", "GM 2024.1.3", "2024", 0},
        {"another year", {"L01"}, "pH", "GM 2024.1.2", "2025", 0},
    };
    for (const QString& b : testBackends())
        for (const Case& c : cases)
            QTest::newRow(qPrintable(b + ": " + c.name))
                << b << c.labs << c.component << c.sample << c.year << c.existing;
}

void TestResultImport::resultsAlreadyInTheSample()
{
    QFETCH(QString, backend);
    QFETCH(QStringList, labs);
    QFETCH(QString, component);
    QFETCH(QString, sample);
    QFETCH(QString, year);
    QFETCH(int, existing);
    TestDb t = makeTestDb(backend);
    store::Database& db = *t.db;
    // The sample holds pH of L01 and L02 and phosphorus of L01.
    ImportGrid first(5, 5);
    first.setCell(2, 2, "pH");
    first.setCell(2, 4, "P");
    first.setCell(4, 1, "L01");
    first.setCell(4, 2, "6,5");
    first.setCell(4, 4, "18");
    first.setCell(5, 1, "L02");
    first.setCell(5, 2, "7");
    auto outcome = results::importGrid(db, first, {true, "GM 2024.1.2", "op1", "2024"});
    QVERIFY2(outcome.ok(), qPrintable(outcome.error));
    QCOMPARE(outcome.existing, 0);

    // Three header rows plus one row per laboratory, with laboratories starting on row 4.
    ImportGrid second(3 + int(labs.size()), 3);
    second.setCell(2, 2, component);
    for (int i = 0; i < labs.size(); ++i) {
        second.setCell(4 + i, 1, labs[i]);
        second.setCell(4 + i, 2, "6,9");
    }
    // A second operator, op2, tells the new rows from the first import's op1 rows.
    results::ImportRequest request{true, sample, "op2", year};
    outcome = results::importGrid(db, second, request);
    QCOMPARE(outcome.existing, existing);
    if (existing == 0) {
        QVERIFY2(outcome.ok(), qPrintable(outcome.error));
        // With nothing to replace, all rows from both imports are kept.
        QCOMPARE(db.scalar("SELECT count(*) FROM TQ_Badania").toInt(), 3 + int(labs.size()));
        return;
    }
    // Asked first: nothing written.
    QCOMPARE(outcome.error, results::existingResultsText(sample, existing));
    QCOMPARE(outcome.imported, 0);
    QCOMPARE(db.scalar("SELECT count(*) FROM TQ_Badania").toInt(), 3);
    // Replaced: those results go, the others stay, nothing is doubled.
    request.replaceExisting = true;
    outcome = results::importGrid(db, second, request);
    QVERIFY2(outcome.ok(), qPrintable(outcome.error));
    QCOMPARE(outcome.existing, existing);
    QCOMPARE(outcome.imported, int(labs.size()));
    // Replacing removes only the matched rows; with three laboratories matching two: 3 - 2 + 3 =
    // 4.
    QCOMPARE(db.scalar("SELECT count(*) FROM TQ_Badania").toInt(), 3 - existing + int(labs.size()));
    // Phosphorus of L01 is never matched by the second workbook, so it always survives.
    QCOMPARE(db.scalar("SELECT count(*) FROM TQ_Badania WHERE Kod_operatora = 'op1' AND Skladnik = 'P'").toInt(), 1);
    QCOMPARE(db.scalar("SELECT count(*) FROM TQ_Badania WHERE Kod_operatora = 'op2'").toInt(), int(labs.size()));
    QCOMPARE(db.scalar("SELECT count(*) FROM TQ_Badania WHERE Kod_operatora = 'op1' AND Skladnik = 'pH'").toInt(),
             2 - existing);
}

void TestResultImport::existingResultsText_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");
    // The noun takes three forms by count: one for 1, one for 3 and 22, one for 5, 12 and 111.
    QTest::newRow("1") << 1 << "Próbka GM 2024.1.2 zawiera już 1 wynik tych laboratoriów.";
    QTest::newRow("3") << 3 << "Próbka GM 2024.1.2 zawiera już 3 wyniki tych laboratoriów.";
    QTest::newRow("5") << 5 << "Próbka GM 2024.1.2 zawiera już 5 wyników tych laboratoriów.";
    QTest::newRow("12") << 12 << "Próbka GM 2024.1.2 zawiera już 12 wyników tych laboratoriów.";
    QTest::newRow("22") << 22 << "Próbka GM 2024.1.2 zawiera już 22 wyniki tych laboratoriów.";
    QTest::newRow("111") << 111 << "Próbka GM 2024.1.2 zawiera już 111 wyników tych laboratoriów.";
}

void TestResultImport::existingResultsText()
{
    QFETCH(int, count);
    QFETCH(QString, text);
    QCOMPARE(results::existingResultsText("GM 2024.1.2", count), text);
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestResultImport)
#include "tst_resultimport.moc"
