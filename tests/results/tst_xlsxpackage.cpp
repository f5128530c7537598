/*
 * Tests the xlsx package layer: cell-name conversion, template filling, row insertion, reference
 * shifting and refusal of unusable files. Templates are built with libxlsxwriter, so they hold
 * styles, a merged heading, a picture, column formats and print settings. libzip lists the package
 * members and readPackageEntry reads each one, so the output can be compared with the template
 * member by member. XlsxTemplate opens a file, takes writes, inserts and merges in memory, and
 * saveAs writes a new package. XlsxSheetReader reads a package back to check values, text flags,
 * style indices and the raw sheet XML.
 */
#include "office/xlsxpackage.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <xlsxwriter.h>
#include <zip.h>

#include <sys/stat.h>

using office::XlsxSheetReader;
using office::XlsxTemplate;

namespace {

// A 1x1 PNG picture.
const QByteArray kPng = QByteArray::fromHex(
    "89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c4"
    "890000000d49444154789c6360f8cfc0f01f0005000201a9c5b0ad0000000049454e44ae426082");

// A template as an organiser would keep it: styled cells, a merged heading, a
// picture, frames around the value cells, print settings.
void makeTemplate(const QString& path)
{
    // libxlsxwriter counts rows and columns from 0, while the tests count from 1. So row 11,
    // column 2 here is C12 in the tests.
    lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Arkusz");
    lxw_format* bold = workbook_add_format(wb);
    format_set_bold(bold);
    lxw_format* frame = workbook_add_format(wb);
    format_set_border(frame, LXW_BORDER_THIN);
    format_set_num_format(frame, "0.000");
    lxw_format* column = workbook_add_format(wb);
    format_set_italic(column);
    // A1:F1 is merged with the heading in bold.
    worksheet_merge_range(ws, 0, 0, 0, 5, "Arkusz wyników", bold);
    worksheet_write_string(ws, 11, 0, "Ca", nullptr);
    worksheet_write_string(ws, 11, 1, "mg/kg", nullptr);
    // C12 is a blank cell with a frame and a number format, and C13 and D13 are framed numbers.
    worksheet_write_blank(ws, 11, 2, frame);
    worksheet_write_number(ws, 12, 2, 99, frame);
    worksheet_write_number(ws, 12, 3, 5, frame);
    // Column J (index 9) gets an italic default style, which a new cell written in that column
    // should take.
    worksheet_set_column(ws, 9, 9, 12, column);
    worksheet_set_landscape(ws);
    worksheet_fit_to_pages(ws, 1, 0);
    // Print area A1:K71 is kept as a defined name in the workbook part, and the row-insert test
    // expects it to grow.
    worksheet_print_area(ws, 0, 0, 70, 10);
    const std::string png = kPng.toStdString();
    worksheet_insert_image_buffer(ws, 1, 7, reinterpret_cast<const unsigned char*>(png.data()), png.size());
    // Closing writes the file, and nothing is on disk before this call.
    workbook_close(wb);
}

// Maps every member name to its bytes: libzip supplies the names, then each member is read through
// readPackageEntry. A file libzip cannot open gives an empty map.
QMap<QString, QByteArray> entries(const QString& path)
{
    QMap<QString, QByteArray> out;
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!z)
        return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        const QString name = QString::fromUtf8(zip_get_name(z, zip_uint64_t(i), 0));
        QByteArray data;
        office::readPackageEntry(path, name, data);
        out.insert(name, data);
    }
    // zip_discard closes the archive without writing anything back.
    zip_discard(z);
    return out;
}

}  // namespace

class TestXlsxPackage : public QObject {
    Q_OBJECT

private slots:
    void cellNames_data();
    void cellNames();
    void filledTemplateKeepsEverythingElse();
    void shiftedReferences_data();
    void shiftedReferences();
    void insertedRowsMoveWhatLiesBelow();
    void refusals_data();
    void refusals();
    void unboundedInputRefused_data();
    void unboundedInputRefused();

private:
    // Shared by all test functions of the object and removed with it.
    QTemporaryDir m_dir;
};

void TestXlsxPackage::cellNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    // Columns are bijective base 26: Z is 26, AA is 27, and AZ is 26+26=52. XFD is
    // 24*676+6*26+4=16384, the last column, and 1048576 is the last row.
    QTest::newRow("A1") << "A1" << 1 << 1;
    QTest::newRow("J6") << "J6" << 6 << 10;
    QTest::newRow("Z12") << "Z12" << 12 << 26;
    QTest::newRow("AA3") << "AA3" << 3 << 27;
    QTest::newRow("AZ100") << "AZ100" << 100 << 52;
    QTest::newRow("XFD1048576") << "XFD1048576" << 1048576 << 16384;
}

void TestXlsxPackage::cellNames()
{
    QFETCH(QString, name);
    QFETCH(int, row);
    QFETCH(int, column);
    QCOMPARE(office::XlsxTemplate::cellName(row, column), name);
    QCOMPARE(office::XlsxTemplate::parseCellName(name), std::make_pair(row, column));
    // Parsing ignores letter case.
    QCOMPARE(office::XlsxTemplate::parseCellName(name.toLower()), std::make_pair(row, column));
    // A name lacking either its letters or its digits gives (0,0), not an error.
    QCOMPARE(office::XlsxTemplate::parseCellName(QStringLiteral("12")), std::make_pair(0, 0));
    QCOMPARE(office::XlsxTemplate::parseCellName(QStringLiteral("AB")), std::make_pair(0, 0));
}

void TestXlsxPackage::filledTemplateKeepsEverythingElse()
{
    QVERIFY(m_dir.isValid());
    const QString tpl = m_dir.filePath(QStringLiteral("F_1.xlsx"));
    // The output name holds spaces and a dot, so saving must cope with such names.
    const QString out = m_dir.filePath(QStringLiteral("F_1_GM 2024.1_007.xlsx"));
    makeTemplate(tpl);
    // This snapshot is compared at the end with both the output and the template.
    const auto before = entries(tpl);
    QVERIFY(before.contains(QStringLiteral("xl/media/image1.png")));

    office::XlsxSheetReader original;
    QString error;
    QVERIFY2(original.open(tpl, &error), qPrintable(error));

    office::XlsxTemplate t;
    QVERIFY2(t.open(tpl, &error), qPrintable(error));
    t.setText(6, 2, QStringLiteral("GM 2024.1"));              // B6: a new cell in a new row
    t.setText(12, 3, QStringLiteral("<0.5"));                  // C12: a blank framed cell
    t.setNumber(13, 3, 12.25);                                 // C13: a framed number replaced
    t.setNumber(12, 4, 7);                                     // D12: a new cell after C12
    t.setText(12, 1, QStringLiteral("Żółć & <uwagi> \"x\"  ")); // A12: a text replaced
    t.setText(12, 10, QStringLiteral("ICP-OES"));              // J12: takes the column's style
    t.setText(80, 1, QStringLiteral("Uwaga"));                 // beyond the used range
    t.setText(13, 4, QString());                               // D13: emptied
    // Written twice: the later value wins and a file already there is replaced.
    QVERIFY2(t.saveAs(out, &error), qPrintable(error));
    t.setNumber(13, 3, 12.5);
    // The second save writes over the first output, now with C13 at 12.5.
    QVERIFY2(t.saveAs(out, &error), qPrintable(error));

    office::XlsxSheetReader back;
    QVERIFY2(back.open(out, &error), qPrintable(error));
    // isText tells a string cell from a numeric one, and an emptied cell reads as empty and not
    // text.
    struct Expect {
        int row, column;
        QString text;
        bool isText;
    };
    const QList<Expect> expected = {
        {6, 2, QStringLiteral("GM 2024.1"), true},
        {12, 3, QStringLiteral("<0.5"), true},
        {13, 3, QStringLiteral("12.5"), false},
        {12, 4, QStringLiteral("7"), false},
        {12, 1, QStringLiteral("Żółć & <uwagi> \"x\"  "), true},
        {12, 10, QStringLiteral("ICP-OES"), true},
        {80, 1, QStringLiteral("Uwaga"), true},
        {13, 4, QString(), false},
        {12, 2, QStringLiteral("mg/kg"), true},          // untouched
        {1, 1, QStringLiteral("Arkusz wyników"), true},  // untouched
    };
    for (const Expect& e : expected) {
        const QString at = office::XlsxTemplate::cellName(e.row, e.column);
        // On failure, the message names the cell and what was read there.
        QVERIFY2(back.text(e.row, e.column) == e.text, qPrintable(at + QStringLiteral(": ") + back.text(e.row, e.column)));
        QVERIFY2(back.isText(e.row, e.column) == e.isText, qPrintable(at));
    }
    // Written cells keep their styles; new ones take the column's.
    QCOMPARE(back.style(12, 3), original.style(12, 3));
    QCOMPARE(back.style(13, 3), original.style(13, 3));
    QCOMPARE(back.style(13, 4), original.style(13, 4));
    // A framed cell must keep a real style, not the default index 0.
    QVERIFY(back.style(12, 3) > 0);
    QCOMPARE(back.style(12, 1), original.style(12, 1));
    QVERIFY(back.style(12, 10) > 0);
    // Neither row 6 nor column B has a style, so B6 gets index 0.
    QCOMPARE(back.style(6, 2), 0);
    // lastRow follows the farthest written cell, row 80, which lies beyond the template's print
    // area.
    QCOMPARE(back.lastRow(), 80);

    // Cells stay in order within their rows, rows within the sheet.
    const QString sheet = QString::fromUtf8(back.sheetXml());
    // Each reference is parsed into a (row, column) pair, which orders by row first and then by
    // column. So every cell must compare strictly greater than the one before it.
    QRegularExpression refs(QStringLiteral("<c r=\"([A-Z]+)(\\d+)\""));
    std::pair<int, int> last{0, 0};
    for (auto it = refs.globalMatch(sheet); it.hasNext();) {
        const auto m = it.next();
        const auto at = office::XlsxTemplate::parseCellName(m.captured(1) + m.captured(2));
        QVERIFY2(at > last, qPrintable(m.captured(0)));
        last = at;
    }
    // The used range reaches column J through the J12 text and row 80 through the note.
    QVERIFY(sheet.contains(QStringLiteral("<dimension ref=\"A1:J80\"")));
    // Merged cells, print settings and the picture stay in the sheet.
    for (const char* kept : {"<mergeCell ref=\"A1:F1\"", "<pageSetup", "orientation=\"landscape\"", "fitToPage=\"1\"",
                             "<drawing ", "<cols>"})
        QVERIFY2(sheet.contains(QLatin1String(kept)), kept);

    // Every other part of the package is the template's, byte for byte.
    const auto after = entries(out);
    // QMap keys come sorted, so equal key lists mean the same member names.
    QCOMPARE(after.keys(), before.keys());
    for (auto it = before.begin(); it != before.end(); ++it)
        if (it.key() != QLatin1String("xl/worksheets/sheet1.xml"))
            QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key()));
    // The template itself is untouched.
    QCOMPARE(entries(tpl), before);
}

void TestXlsxPackage::shiftedReferences_data()
{
    QTest::addColumn<QString>("ref");
    QTest::addColumn<QString>("shifted");  // rows from 70 down moved by 3
    // Rows at or below 70 move by 3, so $K$71 becomes $K$74 while $A$1 stays.
    QTest::newRow("print area") << "Arkusz!$A$1:$K$71" << "Arkusz!$A$1:$K$74";
    // The digits in the quoted sheet name must not be taken for rows. Only 83 moves, to 86, and 69
    // stays above the insertion.
    QTest::newRow("quoted sheet with digits") << "'F_1 2024'!$A$69:$J$83" << "'F_1 2024'!$A$69:$J$86";
    // Whole rows 10 and 11 lie above 70 and are unchanged.
    QTest::newRow("print titles") << "F_1!$10:$11" << "F_1!$10:$11";
    // Row 70 itself counts as below the insertion and moves to 73.
    QTest::newRow("rows at the insertion") << "$70:$71" << "$73:$74";
    // Each area of a comma-separated list is shifted on its own.
    QTest::newRow("two areas") << "F_1!$A$1:$B$2,F_1!$A$80" << "F_1!$A$1:$B$2,F_1!$A$83";
    // Column-only ranges have no rows to move.
    QTest::newRow("columns only") << "F_1!$A:$C" << "F_1!$A:$C";
    // A reference with no $ and no sheet moves too, from 99 to 102.
    QTest::newRow("plain cell") << "AB99" << "AB102";
}

void TestXlsxPackage::shiftedReferences()
{
    QFETCH(QString, ref);
    QFETCH(QString, shifted);
    // The arguments are the reference, the first row that moves and the number of rows inserted.
    QCOMPARE(XlsxTemplate::shiftedReference(ref, 70, 3), shifted);
}

// Rows inserted into a template move the cells, merged cells, page breaks,
// used range and print area below them, and take the model row's styles;
// a wrapped cell gets a style of its own with the rest of its old one.
void TestXlsxPackage::insertedRowsMoveWhatLiesBelow()
{
    QVERIFY(m_dir.isValid());
    const QString tpl = m_dir.filePath(QStringLiteral("wstaw.xlsx"));
    const QString out = m_dir.filePath(QStringLiteral("wstaw_wynik.xlsx"));
    makeTemplate(tpl);
    office::XlsxSheetReader original;
    QString error;
    QVERIFY2(original.open(tpl, &error), qPrintable(error));

    XlsxTemplate t;
    QVERIFY2(t.open(tpl, &error), qPrintable(error));
    // Row 1 holds only the heading, so searching from row 2 finds row 12. From row 14 down nothing
    // is filled, which gives 0.
    QCOMPARE(t.nextFilledRow(2), 12);
    QCOMPARE(t.nextFilledRow(14), 0);
    t.mergeCells(13, 1, 13, 2);  // beside C13
    t.mergeCells(12, 5, 14, 6);  // across the insertion
    // A manual break is placed at row 12 before the insertion.
    t.addRowBreak(12);
    // This inserts two rows at 13, styled after model row 12, so the old row 13 becomes 15.
    t.insertRows(13, 2, 12);
    QCOMPARE(t.rowBreaks(), QList<int>{14});  // above the old row 13, it moves with it
    t.addRowBreak(20);
    // One row inserted at 16 moves the break at 20 to 21, while 14 stays.
    t.insertRows(16, 1);
    QCOMPARE(t.rowBreaks(), (QList<int>{14, 21}));
    // The old row 13 now sits at 15.
    QCOMPARE(t.nextFilledRow(13), 15);
    // Only row 13 gets a custom height, and row 14 keeps the sheet default.
    t.setRowHeight(13, 45);
    QCOMPARE(t.rowHeight(13), 45.0);
    QCOMPARE(t.rowHeight(14), t.defaultRowHeight());
    t.setText(13, 1, QStringLiteral("Długa uwaga"));
    // Wrapping gives A13 a new style: its old one with wrapping turned on.
    t.setWrapped(13, 1);
    // A13:B13 moved to row 15, so B15 reports column 1 as the merge's first. E12:F14 spans both
    // insertions and grows 14→16→17.
    QCOMPARE(t.mergedRange(15, 2).firstColumn, 1);
    QCOMPARE(t.mergedRange(13, 5).lastRow, 17);
    QVERIFY2(t.saveAs(out, &error), qPrintable(error));

    office::XlsxSheetReader back;
    QVERIFY2(back.open(out, &error), qPrintable(error));
    QCOMPARE(back.text(12, 1), QStringLiteral("Ca"));
    // The old C13 and D13 values now sit on row 15, keeping their original styles.
    QCOMPARE(back.text(15, 3), QStringLiteral("99"));
    QCOMPARE(back.text(15, 4), QStringLiteral("5"));
    QCOMPARE(back.style(15, 3), original.style(13, 3));
    QCOMPARE(back.style(14, 3), original.style(12, 3));  // as the model row
    QVERIFY(back.text(14, 3).isEmpty());
    QCOMPARE(back.text(13, 1), QStringLiteral("Długa uwaga"));
    // A13 first took A12's style from the model row, and wrapping then replaced it with a new
    // style.
    QVERIFY(back.style(13, 1) != original.style(12, 1));
    const QString sheet = QString::fromUtf8(back.sheetXml());
    // A1:F1 lies above the insertion and stays put, while the other two merges appear at their new
    // places.
    for (const char* moved : {"<mergeCell ref=\"A1:F1\"", "<mergeCell ref=\"A15:B15\"", "<mergeCell ref=\"E12:F17\"",
                              "customHeight=\"1\""})
        QVERIFY2(sheet.contains(QLatin1String(moved)), moved);
    // Attributes in any order.
    for (const char* brk : {"<brk [^>]*id=\"14\"", "<brk [^>]*id=\"21\"", "<brk [^>]*man=\"1\""})
        QVERIFY2(QRegularExpression(QLatin1String(brk)).match(sheet).hasMatch(), brk);
    // The worksheet schema fixes the element order: mergeCells before pageMargins, and rowBreaks
    // after pageSetup but before drawing.
    QVERIFY(sheet.indexOf(QStringLiteral("<mergeCells")) < sheet.indexOf(QStringLiteral("<pageMargins")));
    QVERIFY(sheet.indexOf(QStringLiteral("<rowBreaks")) > sheet.indexOf(QStringLiteral("<pageSetup")));
    QVERIFY(sheet.indexOf(QStringLiteral("<rowBreaks")) < sheet.indexOf(QStringLiteral("<drawing")));
    QByteArray workbook, styles;
    QVERIFY(office::readPackageEntry(out, QStringLiteral("xl/workbook.xml"), workbook));
    // The print area grew from row 71 to 74 through the two inserts of 2 and 1 rows.
    QVERIFY2(workbook.contains("$A$1:$K$74"), workbook.constData());
    QVERIFY(office::readPackageEntry(out, QStringLiteral("xl/styles.xml"), styles));
    QVERIFY(styles.contains("wrapText=\"1\""));

    // Lines of a text wrapped in columns of the default width (8.43).
    QCOMPARE(t.estimatedLines(QStringLiteral("krótka"), 1, 2), 1);
    // Forty characters over two default-width columns take three lines.
    QCOMPARE(t.estimatedLines(QString(40, QLatin1Char('x')), 1, 2), 3);
    // A newline forces a second line.
    QCOMPARE(t.estimatedLines(QStringLiteral("raz\ndwa"), 1, 2), 2);
    // Lines break between words, so these three words need two lines.
    QCOMPARE(t.estimatedLines(QStringLiteral("aaaaaaa bbbbbbb cccccccc"), 1, 2), 2);
    // The files are removed so the shared directory does not fill up.
    QFile::remove(tpl);
    QFile::remove(out);
}

void TestXlsxPackage::refusals_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    // A plain text file is not a zip package.
    QTest::newRow("text file") << QByteArray("Skladnik;Wynik\nCa;12\n") << "nie jest skoroszytem .xlsx";
    // A fixed header followed by zeros; the reader must give its protected-file message for it.
    QTest::newRow("protected") << (QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(504, '\0'))
                               << "chroniony hasłem";
    // Empty content means the file is not created at all.
    QTest::newRow("missing") << QByteArray() << "Brak";
}

void TestXlsxPackage::refusals()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QVERIFY(m_dir.isValid());
    const QString path = m_dir.filePath(QStringLiteral("zly.xlsx"));
    // Data rows share one path, so each row starts from nothing.
    QFile::remove(path);
    if (!content.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QString error;
    office::XlsxSheetReader r;
    QVERIFY(!r.open(path, &error));
    QVERIFY2(error.contains(message), qPrintable(error));
    office::XlsxTemplate t;
    error.clear();
    QVERIFY(!t.open(path, &error));
    // The template's wording is not fixed here; it only has to give some message.
    QVERIFY2(!error.isEmpty(), "silent refusal");
    const QString out = m_dir.filePath(QStringLiteral("wynik.xlsx"));
    // A template that failed to open must not save, and must leave no output file behind.
    QVERIFY(!t.saveAs(out, &error));
    QVERIFY(!QFile::exists(out));
    QFile::remove(path);
}

// Files no workbook is, each refused at once and in little memory: a part
// that unpacks a thousandfold (a few kilobytes holding megabytes of blank
// XML), a pipe and a device (which would block or never end), and a
// package larger than any workbook (sparse: it takes no disk).
void TestXlsxPackage::unboundedInputRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("zip bomb") << "bomb" << "rozpakowuje się do ponad 100 razy";
    QTest::newRow("pipe") << "fifo" << "nie jest zwykłym plikiem";
    QTest::newRow("device") << "device" << "nie jest zwykłym plikiem";
    QTest::newRow("oversized") << "sparse" << "najwyżej 256 MB";
}

void TestXlsxPackage::unboundedInputRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QVERIFY(m_dir.isValid());
    QString path = m_dir.filePath(QStringLiteral("duzy.xlsx"));
    QFile::remove(path);
    // The sheet part gets 8 MiB of trailing blanks. Deflate packs them so small that the file
    // stays under 200 KB.
    if (kind == "bomb") {
        makeTemplate(path);
        const QString part = QStringLiteral("xl/worksheets/sheet1.xml");
        QByteArray xml;
        QVERIFY(office::readPackageEntry(path, part, xml));
        xml.append(QByteArray(8 << 20, ' '));  // blanks after the root: still well-formed XML
        int code = 0;
        zip_t* z = zip_open(QFile::encodeName(path).constData(), 0, &code);
        QVERIFY(z);
        // The last argument 0 tells libzip not to free the buffer, and xml outlives zip_close,
        // which writes the archive.
        zip_source_t* src = zip_source_buffer(z, xml.constData(), zip_uint64_t(xml.size()), 0);
        QVERIFY(zip_file_add(z, part.toUtf8().constData(), src, ZIP_FL_OVERWRITE) >= 0);
        QVERIFY(zip_close(z) == 0);
        // This confirms the ratio is real: under 200 KB on disk holding over 8 MB of XML.
        QVERIFY(QFileInfo(path).size() < 200 * 1024);
    } else if (kind == "fifo") {
        // Opening a named pipe for reading would wait for a writer.
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    } else if (kind == "device") {
        // /dev/zero reads endlessly and never reaches end of file.
        path = QStringLiteral("/dev/zero");
    } else {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 256ll << 20 is 256 MiB, and one byte more crosses the limit.
        QVERIFY(f.resize((256ll << 20) + 1));
    }
    QString error;
    office::XlsxSheetReader r;
    QVERIFY(!r.open(path, &error));
    QVERIFY2(error.contains(message), qPrintable(error));
    QByteArray part;
    // readPackageEntry refuses the same files and leaves the buffer empty.
    QVERIFY(!office::readPackageEntry(path, QStringLiteral("xl/worksheets/sheet1.xml"), part, &error));
    QVERIFY(part.isEmpty());
    // Only files made in the temporary directory are removed, never /dev/zero.
    if (path.startsWith(m_dir.path()))
        QFile::remove(path);
}

QTEST_GUILESS_MAIN(TestXlsxPackage)
#include "tst_xlsxpackage.moc"
