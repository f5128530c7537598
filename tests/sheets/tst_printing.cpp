/*
 * Tests printing result sheets to xlsx files. writePrintTemplate builds a template for a sheet
 * type from its demo components, printSheet fills a copy of that template with a PrintSheet, and
 * loadPrintSheet reads a PrintSheet from TQ_Arkusze rows. Written files are opened with
 * XlsxSheetReader to check cell text, whether a cell is stored as text or as a number, styles,
 * merges, row heights, page breaks and the print area. All files go under the one QTemporaryDir
 * owned by the test object. A template must be written into the directory passed to printSheet
 * before printing, and tests remove what they wrote afterwards.
 */
#include "demo/demodata.h"
#include "office/xlsxpackage.h"
#include "sheets/printing.h"
#include "sheets/sheettypes.h"
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

using office::XlsxSheetReader;
using office::XlsxTemplate;
using sheets::PrintRow;
using sheets::PrintSheet;

namespace {

// Unit is fixed at mg/kg. QStringList::value returns an empty string past the end, so a short or
// empty list leaves the remaining fields empty; for example {} empties all nine.
PrintRow row(const QString& component, const QStringList& samples, const QString& extraction,
             const QString& detection, const QString& remarks)
{
    // samples: sign, result, uncertainty of samples 1..3.
    PrintRow r;
    r.component = component;
    r.unit = QStringLiteral("mg/kg");
    // Sample k takes indices 3k to 3k+2; for k = 1 that is sign 3, result 4 and uncertainty 5.
    for (int k = 0; k < 3; ++k) {
        r.sign[k] = samples.value(3 * k);
        r.result[k] = samples.value(3 * k + 1);
        r.uncertainty[k] = samples.value(3 * k + 2);
    }
    r.extraction = extraction;
    r.detection = detection;
    r.remarks = remarks;
    return r;
}

// What the worksheet's XML says of rows, merges and page breaks.
struct SheetLayout {
    // Keyed by the row's r attribute, and holding only rows that carry an ht attribute.
    std::map<int, double> heights;  // rows with a height of their own
    QList<office::XlsxTemplate::Range> merges;
    QList<int> breaks;  // the last row of each page
};

// Looks only at start elements. A mergeCell ref such as "A69:J69" is split at the colon, and both
// ends are parsed into row and column numbers.
SheetLayout layoutOf(const QByteArray& xml)
{
    SheetLayout l;
    QXmlStreamReader x(xml);
    while (!x.atEnd()) {
        if (x.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto a = x.attributes();
        if (x.name() == QLatin1String("row") && a.hasAttribute(QLatin1String("ht")))
            l.heights[a.value(QLatin1String("r")).toInt()] = a.value(QLatin1String("ht")).toDouble();
        else if (x.name() == QLatin1String("brk"))
            l.breaks << a.value(QLatin1String("id")).toInt();
        else if (x.name() == QLatin1String("mergeCell")) {
            const QString ref = a.value(QLatin1String("ref")).toString();
            const auto p = office::XlsxTemplate::parseCellName(ref.section(QLatin1Char(':'), 0, 0));
            const auto q = office::XlsxTemplate::parseCellName(ref.section(QLatin1Char(':'), 1, 1));
            l.merges << office::XlsxTemplate::Range{p.first, p.second, q.first, q.second};
        }
    }
    return l;
}

// Pulls the text of the _xlnm.Print_Area defined name out of workbook.xml; it returns an empty
// string if the entry cannot be read or no name matches.
QString printArea(const QString& path)
{
    QByteArray workbook;
    if (!office::readPackageEntry(path, QStringLiteral("xl/workbook.xml"), workbook))
        return QString();
    const QString text = QString::fromUtf8(workbook);
    const QRegularExpression area(QStringLiteral("name=\"_xlnm.Print_Area\"[^>]*>([^<]*)<"));
    return area.match(text).captured(1);
}

// Takes the digits after the last '$'; for "$A$1:$J$72" that is 72, and text without a '$' gives
// 0.
int lastRowOf(const QString& area)
{
    return area.section(QLatin1Char('$'), -1).toInt();
}

// Inputs use decimal commas while stored numbers use points: "6,5" is expected as the number
// "6.5". A sign joins the result as text, so "<" with "0,5" becomes "<0.5".
struct Expect {
    QString cell;
    QString text;  // as stored: a number with a point
    bool isText;
};

}  // namespace

// Registers the types so QList<PrintRow> and QList<Expect> can be used as QTest data columns.
Q_DECLARE_METATYPE(sheets::PrintRow)
Q_DECLARE_METATYPE(Expect)

class TestPrinting : public QObject {
    Q_OBJECT

private slots:
    void templatesFollowTheLayout();
    void layoutCellsOfAPrintedSheet_data();
    void layoutCellsOfAPrintedSheet();
    void remarksWrapAndKeepTheSignatureLast_data();
    void remarksWrapAndKeepTheSignatureLast();
    void sheetReadFromTheDatabase_data();
    void sheetReadFromTheDatabase();
    void refusals();

private:
    QTemporaryDir m_dir;
};

// Every template has its components in Lp order from the first sheet row, and
// leaves the value cells and the remark area empty.
void TestPrinting::templatesFollowTheLayout()
{
    QVERIFY(m_dir.isValid());
    // Types with printing switched off get no template and are skipped.
    for (const sheets::SheetType& t : sheets::sheetTypes()) {
        if (!t.printEnabled)
            continue;
        const QString path = m_dir.filePath(t.printTemplate);
        QString error;
        const auto components = demo::demoComponents(t.nr);
        QVERIFY(!components.isEmpty());
        QVERIFY2(sheets::writePrintTemplate(t, components, path, &error), qPrintable(error));
        office::XlsxSheetReader r;
        QVERIFY2(r.open(path, &error), qPrintable(error));
        // A component or unit column of zero or less falls back to column 1 or 2.
        const int nameColumn = t.print.componentColumn > 0 ? t.print.componentColumn : 1;
        const int unitColumn = t.print.unitColumn > 0 ? t.print.unitColumn : 2;
        for (int i = 0; i < components.size(); ++i) {
            const int row = t.print.firstRow + i;
            QCOMPARE(r.text(row, nameColumn), components[i].first);
            QCOMPARE(r.text(row, unitColumn), components[i].second);
            for (int k = 0; k < 3; ++k) {
                QVERIFY(r.text(row, t.print.resultColumn[k]).isEmpty());
                // A style index above 0 means the cell carries a format other than the default.
                QVERIFY(r.style(row, t.print.resultColumn[k]) > 0);  // framed
            }
        }
        for (int row = t.print.firstRemarkRow; row < t.print.firstRemarkRow + 10; ++row)
            QVERIFY2(r.text(row, 1).isEmpty(), qPrintable(t.printTemplate));
        QVERIFY(r.text(t.print.headerRow, t.print.roundColumn).isEmpty());
        QVERIFY(r.text(t.print.headerRow, t.print.labCodeColumn).isEmpty());
        QVERIFY(r.sheetXml().contains("<pageSetup"));
        // Removed so that each later test writes the template it needs.
        QFile::remove(path);
    }
}

void TestPrinting::layoutCellsOfAPrintedSheet_data()
{
    QTest::addColumn<int>("nr");
    QTest::addColumn<QList<PrintRow>>("rows");
    QTest::addColumn<QList<Expect>>("expected");
    QTest::addColumn<QStringList>("emptyCells");

    QTest::newRow("type 1")
        << 1
        << QList<PrintRow>{
               row("pH w H2O", {"", "6,5", "0,12", "<", "0,5", "", "", "7", "1,25"}, "H2O", "P", "Uwaga pierwsza"),
               row("pH w KCl", {"", "", "", "", "", "", "", "", ""}, "", "", ""),
               row("P2O5", {">", "120", "", "", "18,25", "2", "", "-0,3", ""}, "DL", "ICP-OES", "Uwaga trzecia"),
           }
        << QList<Expect>{
               {"B6", "GM 2024.1", true}, {"C8", "Laboratorium Rolnicze", true}, {"J6", "L07", true},
               {"A12", "pH w H2O", true},  // from the template
               {"C12", "6.5", false},       {"D12", "0.12", false},   {"E12", "<0.5", true},
               {"G12", "7", false},         {"H12", "1.25", false},   {"I12", "H2O", true}, {"J12", "P", true},
               {"C14", ">120", true},       {"E14", "18.25", false},  {"F14", "2", false},
               {"G14", "-0.3", false},      {"I14", "DL", true},      {"J14", "ICP-OES", true},
               {"A69", "Uwaga pierwsza", true}, {"A70", "Uwaga trzecia", true},
           }
        << QStringList{"F12", "C13", "D13", "I13", "J13", "D14", "H14", "A71"};

    // Type 6 has one value pair in E/F and keeps the last sample not signed x or X. N-NH4
    // therefore prints sample 2 as "<0.1" and 0.01, and P2O5 prints sample 3 as 18.4 with no
    // uncertainty. N-NO3 has every sample marked, so E13 and F13 stay empty. The code moves to H6
    // and remarks start at A51.
    QTest::newRow("type 6")
        << 6
        << QList<PrintRow>{
               // The last tested sample stays.
               row("N ogólny", {"", "27,1", "0,4", "x", "", "", "X", "", ""}, "PN-EN 15604", "", "Próbka 1"),
               row("N-NH4", {"", "13,5", "0,2", "<", "0,1", "0,01", "x", "", ""}, "Metoda własna", "", ""),
               row("N-NO3", {"x", "", "", "X", "", "", "x", "", ""}, "", "", ""),
               row("P2O5", {"x", "", "", "", "18", "0,5", "", "18,4", ""}, "", "", "Próbka 3"),
           }
        << QList<Expect>{
               {"B6", "NW 2024.1", true}, {"C8", "Laboratorium Rolnicze", true}, {"H6", "L07", true},
               {"C11", "N ogólny", true}, {"D11", "mg/kg", true}, {"E11", "27.1", false}, {"F11", "0.4", false},
               {"H11", "PN-EN 15604", true},
               {"E12", "<0.1", true}, {"F12", "0.01", false}, {"H12", "Metoda własna", true},
               {"C13", "N-NO3", true},
               {"E14", "18.4", false},
               {"A51", "Próbka 1", true}, {"A52", "Próbka 3", true},
           }
        << QStringList{"E13", "F13", "F14", "A53", "J6"};
}

void TestPrinting::layoutCellsOfAPrintedSheet()
{
    QFETCH(int, nr);
    QFETCH(QList<PrintRow>, rows);
    QFETCH(QList<Expect>, expected);
    QFETCH(QStringList, emptyCells);
    QVERIFY(m_dir.isValid());
    const sheets::SheetType& type = *sheets::sheetTypeByNr(nr);
    QString error;
    QVERIFY2(sheets::writePrintTemplate(type, demo::demoComponents(nr), m_dir.filePath(type.printTemplate), &error),
             qPrintable(error));
    PrintSheet sheet;
    // For type 1 this code must read "GM 2024.1", as B6 expects.
    sheet.round = sheets::roundCode(type.prefix, QStringLiteral("2024"), QStringLiteral("1"));
    sheet.laboratory = QStringLiteral("Laboratorium Rolnicze");
    sheet.labCode = QStringLiteral("L07");
    sheet.rows = rows;
    // A directory per type, so the file count sees only this print.
    QDir out(m_dir.filePath(QStringLiteral("wydruki_%1").arg(nr)));
    QVERIFY(out.mkpath(QStringLiteral(".")));
    QString path;
    // Printed twice: the second print replaces the first.
    QVERIFY2(sheets::printSheet(type, sheet, m_dir.path(), out.path(), &path, &error), qPrintable(error));
    QVERIFY2(sheets::printSheet(type, sheet, m_dir.path(), out.path(), &path, &error), qPrintable(error));
    QCOMPARE(QFileInfo(path).fileName(),
             QStringLiteral("F_%1_%2_L07.xlsx").arg(nr).arg(sheet.round));
    // A single file after two prints: the second wrote over the first under the same name.
    QCOMPARE(out.entryList(QDir::Files).size(), 1);

    office::XlsxSheetReader r;
    QVERIFY2(r.open(path, &error), qPrintable(error));
    for (const Expect& e : expected) {
        // parseCellName turns "C12" into row 12, column 3.
        const auto [rr, cc] = office::XlsxTemplate::parseCellName(e.cell);
        QVERIFY2(r.text(rr, cc) == e.text, qPrintable(e.cell + QStringLiteral(": ") + r.text(rr, cc)));
        QVERIFY2(r.isText(rr, cc) == e.isText, qPrintable(e.cell));
    }
    for (const QString& cell : emptyCells) {
        const auto [rr, cc] = office::XlsxTemplate::parseCellName(cell);
        QVERIFY2(r.text(rr, cc).isEmpty(), qPrintable(cell + QStringLiteral(": ") + r.text(rr, cc)));
    }
    // The template's merged cells and print settings are still there.
    QVERIFY(r.sheetXml().contains("<mergeCell "));
    QVERIFY(r.sheetXml().contains("<pageSetup"));
    QVERIFY(out.removeRecursively());
    QFile::remove(m_dir.filePath(type.printTemplate));
}

void TestPrinting::remarksWrapAndKeepTheSignatureLast_data()
{
    QTest::addColumn<int>("count");
    // With 3, remarks 1, 4, 7 and so on are long; 0 makes none long.
    QTest::addColumn<int>("longEvery");  // every n-th remark 300 characters long; 0: none
    QTest::newRow("14 short: one page as the template") << 14 << 0;
    QTest::newRow("4 long: wrapped on the first page") << 4 << 1;
    QTest::newRow("30, some long: a second page") << 30 << 3;
}

// Remarks wrap in rows as high as their lines; those the remark area cannot
// hold go on a second page, and the signature line still ends the sheet,
// below the last remark, untouched by any of them.
void TestPrinting::remarksWrapAndKeepTheSignatureLast()
{
    QFETCH(int, count);
    QFETCH(int, longEvery);
    QVERIFY(m_dir.isValid());
    const sheets::SheetType& type = *sheets::sheetTypeByNr(1);
    const QString tpl = m_dir.filePath(type.printTemplate);
    QString error;
    QVERIFY2(sheets::writePrintTemplate(type, demo::demoComponents(1), tpl, &error), qPrintable(error));
    PrintSheet sheet;
    sheet.round = QStringLiteral("GM 2024.1");
    sheet.labCode = QStringLiteral("L07");
    QStringList remarks;
    for (int i = 0; i < count; ++i) {
        QString text = QStringLiteral("Uwaga %1").arg(i + 1);
        // Padding is appended until the text reaches 300 characters, then cut to exactly 300.
        if (longEvery > 0 && i % longEvery == 0)
            while (text.size() < 300)
                text += QStringLiteral(" próbka rozpuszczała się długo");
        remarks << text.left(300);
        // Each remark gets its own component row with empty samples, and every text is distinct,
        // so a row search finds each one.
        sheet.rows << row(QStringLiteral("S%1").arg(i), {}, QString(), QString(), remarks.last());
    }
    const QString outDir = m_dir.filePath(QStringLiteral("uwagi"));
    QVERIFY(QDir().mkpath(outDir));
    QString path;
    QVERIFY2(sheets::printSheet(type, sheet, m_dir.path(), outDir, &path, &error), qPrintable(error));

    office::XlsxSheetReader before, after;
    QVERIFY2(before.open(tpl, &error), qPrintable(error));
    QVERIFY2(after.open(path, &error), qPrintable(error));
    const QString signature = QStringLiteral("Data i podpis Kierownika Laboratorium:");
    // Returns the first row whose column-A text equals the whole string, or 0; a remark that was
    // cut or split is not found.
    auto rowOfText = [](const office::XlsxSheetReader& r, const QString& text) {
        for (int row = 1; row <= r.lastRow(); ++row)
            if (r.text(row, 1) == text)
                return row;
        return 0;
    };
    const int first = type.print.firstRemarkRow;
    const int templateSignature = rowOfText(before, signature);
    const int signatureRow = rowOfText(after, signature);
    QVERIFY(templateSignature > first);
    QVERIFY(signatureRow >= templateSignature);

    // Every remark whole, in order, above the signature.
    int last = first - 1;
    QList<int> remarkRows;
    for (const QString& text : remarks) {
        const int at = rowOfText(after, text);
        QVERIFY2(at > last, qPrintable(text));
        remarkRows << (last = at);
    }
    QVERIFY(last < signatureRow);

    const SheetLayout t = layoutOf(before.sheetXml());
    const SheetLayout l = layoutOf(after.sheetXml());
    // The height, in points, assumed for any row that has no ht of its own.
    const double line = 15;
    for (int i = 0; i < remarks.size(); ++i) {
        const int r = remarkRows[i];
        // Merged across the sheet's width, as high as its lines at least.
        bool merged = false;
        for (const auto& m : l.merges)
            merged = merged || (m.firstRow == r && m.lastRow == r && m.firstColumn == 1 && m.lastColumn == 10);
        QVERIFY2(merged, qPrintable(remarks[i]));
        const double height = l.heights.count(r) ? l.heights.at(r) : line;
        // A 300-character remark needs at least three lines, so 45 or more.
        QVERIFY2(height >= line * (remarks[i].size() >= 300 ? 3 : 1), qPrintable(remarks[i]));
    }
    // No merged range reaches into the signature line but its own field.
    for (const auto& m : l.merges)
        if (m.firstRow <= signatureRow && signatureRow <= m.lastRow)
            QVERIFY(m.firstRow == signatureRow && m.lastRow == signatureRow && m.firstColumn > 1);

    const QString area = printArea(path);
    // The print area must end exactly at the signature row, wherever it moved to.
    QCOMPARE(lastRowOf(area), signatureRow);
    auto height = [&](int from, int to) {
        double h = 0;
        for (int r = from; r <= to; ++r)
            h += l.heights.count(r) ? l.heights.at(r) : line;
        return h;
    };
    if (signatureRow == templateSignature) {
        // One page: the signature where it was, the area as high as before.
        QVERIFY(l.breaks.isEmpty());
        QCOMPARE(area, printArea(tpl));
        // The remark area keeps its total height of 15 per row, so any rows made taller for
        // wrapped remarks must be made up by the others.
        QCOMPARE(height(first, signatureRow), line * (templateSignature - first + 1));
        // Row heights match the template only when no remark was long.
        if (longEvery == 0)
            QCOMPARE(l.heights, t.heights);
    } else {
        // The first page ends with the remark area as the template has it,
        // the second carries the rest and then the signature.
        QVERIFY(count > templateSignature - first);
        // Exactly one break, on the row above the template's signature row, which ends the first
        // page.
        QCOMPARE(l.breaks, QList<int>{templateSignature - 1});
        QVERIFY(remarkRows.last() > templateSignature);
        QVERIFY(remarkRows.first() <= templateSignature - 1);
        QCOMPARE(height(first, templateSignature - 1), line * (templateSignature - first));
        QCOMPARE(after.text(templateSignature, 1), QStringLiteral("Uwagi (cd.):"));
        // The template's signature row becomes the continuation heading, styled like the row above
        // the remark area.
        QCOMPARE(after.style(templateSignature, 1), after.style(first - 1, 1));
    }
    QVERIFY(QDir(outDir).removeRecursively());
    QFile::remove(tpl);
}

void TestPrinting::sheetReadFromTheDatabase_data()
{
    QTest::addColumn<QString>("backend");
    for (const QString& b : testBackends())
        QTest::newRow(qPrintable(b)) << b;
}

// The rows hold L07 out of Lp order, a section 2 row, a second laboratory on the same round, and
// L09 under a GO code with the same year and number.
void TestPrinting::sheetReadFromTheDatabase()
{
    QFETCH(QString, backend);
    TestDb t = makeTestDb(backend);
    store::Database& db = *t.db;
    const QString sql = QStringLiteral(
        "INSERT INTO TQ_Arkusze (Id, Kod_lab, Laboratorium, Runda, Nr, Rok, Sek, Lp, Skladnik, Jedn, zn1, Wynik1, "
        "Niepewn1, Wynik2, Mineral_Ekstrakcja, Detekcja, Uwagi) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // Typed null QVariants, so each backend binds a NULL of the column's kind.
    const QVariant none(QMetaType::fromType<QString>());
    const QVariant noNumber(QMetaType::fromType<double>());
    // Out of Lp order, another section and another laboratory beside.
    db.execute(sql, {1, "L07", "Lab Siedem", "GM 2024.1", 1, 2024, 1, 2, "pH w KCl", "-", "<", 0.5, 0.0125, noNumber,
                     "KCl 1M", "P", none});
    db.execute(sql, {2, "L07", "Lab Siedem", "GM 2024.1", 1, 2024, 1, 1, "pH w H2O", "-", none, 6.5, noNumber, 12.0,
                     "H2O", "P", "Uwaga"});
    db.execute(sql, {3, "L07", "Lab Siedem", "GM 2024.1", 1, 2024, 2, 1, "Sekcja 2", "-", none, 1.0, noNumber, noNumber,
                     none, none, none});
    db.execute(sql, {4, "L08", "Lab Osiem", "GM 2024.1", 1, 2024, 1, 1, "pH w H2O", "-", none, 9.0, noNumber, noNumber,
                     none, none, none});
    // The page finds a sheet by its year and round number, whatever material
    // its round code names; so does the print.
    db.execute(sql, {5, "L09", "Lab Dziewięć", "GO 2024.1", 1, 2024, 1, 1, "pH w H2O", "-", none, 7.0, noNumber,
                     noNumber, none, none, none});
    // Expects only L07's section 1 rows, in Lp order, with numbers written with decimal commas:
    // 12.0 reads as "12" and a null number as an empty string.
    const PrintSheet s = sheets::loadPrintSheet(db, *sheets::sheetTypeByNr(1), "2024", "L07", "1");
    QCOMPARE(s.round, QStringLiteral("GM 2024.1"));
    QCOMPARE(s.laboratory, QStringLiteral("Lab Siedem"));
    QCOMPARE(s.rows.size(), 2);
    QCOMPARE(s.rows[0].component, QStringLiteral("pH w H2O"));
    QCOMPARE(s.rows[0].result[0], QStringLiteral("6,5"));
    QCOMPARE(s.rows[0].result[1], QStringLiteral("12"));
    QCOMPARE(s.rows[0].uncertainty[0], QString());
    QCOMPARE(s.rows[0].remarks, QStringLiteral("Uwaga"));
    QCOMPARE(s.rows[1].sign[0], QStringLiteral("<"));
    QCOMPARE(s.rows[1].result[0], QStringLiteral("0,5"));
    QCOMPARE(s.rows[1].uncertainty[0], QStringLiteral("0,0125"));
    QCOMPARE(s.rows[1].extraction, QStringLiteral("KCl 1M"));
    // Round number 2 has no rows for this laboratory, so the result is empty.
    QVERIFY(sheets::loadPrintSheet(db, *sheets::sheetTypeByNr(1), "2024", "L07", "2").rows.isEmpty());
    const PrintSheet other = sheets::loadPrintSheet(db, *sheets::sheetTypeByNr(1), "2024", "L09", "1");
    QCOMPARE(other.round, QStringLiteral("GO 2024.1"));
    QCOMPARE(other.rows.size(), 1);
    QCOMPARE(other.rows[0].result[0], QStringLiteral("7"));
}

// Each case must return false and leave a message in error.
void TestPrinting::refusals()
{
    QVERIFY(m_dir.isValid());
    const sheets::SheetType& type = *sheets::sheetTypeByNr(2);
    PrintSheet sheet;
    sheet.round = QStringLiteral("GO 2024.1");
    sheet.labCode = QStringLiteral("L07");
    QString error, path;
    // No template.
    QVERIFY(!sheets::printSheet(type, sheet, m_dir.filePath(QStringLiteral("brak")), m_dir.path(), &path, &error));
    QVERIFY2(error.contains(QStringLiteral("Brak szablonu")), qPrintable(error));
    // Type 11 is not printed.
    error.clear();
    QVERIFY(!sheets::printSheet(*sheets::sheetTypeByNr(11), sheet, m_dir.path(), m_dir.path(), &path, &error));
    QVERIFY(!error.isEmpty());
    // Components that would run into the remark area.
    QList<std::pair<QString, QString>> many;
    // Sixty components for type 10 are more than fit above the remark area; the call must fail and
    // leave no file.
    for (int i = 0; i < 60; ++i)
        many.append({QStringLiteral("S%1").arg(i), QStringLiteral("%")});
    error.clear();
    QVERIFY(!sheets::writePrintTemplate(*sheets::sheetTypeByNr(10), many, m_dir.filePath("F_10.xlsx"), &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFile::exists(m_dir.filePath("F_10.xlsx")));
}

// No widgets are used, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestPrinting)
#include "tst_printing.moc"
