/*
 * Checks the pivot tables built from one sample's calculation rows: the mean, z-score, zeta and
 * methods tables. Their cell texts, colours, headings and notes are covered, along with export to
 * a workbook and to clipboard texts. Formatting helpers are tested on literal values. Table tests
 * build a pivotfixture::Fixture per backend and year and compare the grid row by row through
 * shown(). Exported workbooks are read back by unpacking their XML parts with the external unzip
 * tool, then matching cells and styles with regular expressions.
 */
#include "pivotfixture.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace results;
using namespace pivotfixture;

namespace {

// Runs "unzip -p" to print one entry of the package, waiting at most 30 seconds. A timeout or a
// nonzero exit gives an empty string, so later content checks fail instead of reading garbage.
QString part(const QString& file, const QString& name)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), file, name});
    if (!unzip.waitForFinished(30000) || unzip.exitCode() != 0)
        return {};
    return QString::fromUtf8(unzip.readAllStandardOutput());
}

// Matches the cell element whose r attribute is exactly ref, either self-closing or up to its
// first closing tag. The quote after the reference stops "D2" from matching "D20". A cell that was
// not written gives an empty string.
QString xmlCell(const QString& sheet, const QString& ref)
{
    const QRegularExpression re(QStringLiteral("<c r=\"%1\"[^>]*(/>|>.*?</c>)").arg(ref));
    return re.match(sheet).captured(0);
}

// Every row of a table as the grid shows it, cells joined by "|".
QStringList shown(const PivotTable& t)
{
    QStringList rows;
    for (int r = 0; r < t.rows.size(); ++r) {
        QStringList cells;
        for (int c = 0; c < t.columns.size(); ++c)
            cells << cellText(t, r, c);
        rows << cells.join('|');
    }
    return rows;
}

// The number format of a cell: its style's format code ("0.00" also when
// given as the spreadsheet's built-in format 2).
QString cellFormat(const QString& file, const QString& sheet, const QString& ref)
{
    // The cell's s attribute is a zero-based index into the style list. A cell with no style gives
    // an empty result.
    const QRegularExpressionMatch style = QRegularExpression(" s=\"(\\d+)\"").match(xmlCell(sheet, ref));
    if (!style.hasMatch())
        return {};
    const QString styles = part(file, "xl/styles.xml");
    const QString xfs = QRegularExpression("<cellXfs[^>]*>(.*?)</cellXfs>").match(styles).captured(1);
    // The xf entries are counted in document order, and the one at the style's index is kept. With
    // s="3", the fourth xf's numFmtId is used.
    QRegularExpressionMatchIterator it = QRegularExpression("<xf [^>]*numFmtId=\"(\\d+)\"").globalMatch(xfs);
    QString id;
    for (int i = 0; it.hasNext(); ++i) {
        const QString found = it.next().captured(1);
        if (i == style.captured(1).toInt())
            id = found;
    }
    // A custom format is looked up in the numFmt list. Built-in format 2 is reported as "0.00",
    // and any other built-in id is returned as its number.
    const QRegularExpressionMatch code =
        QRegularExpression(QStringLiteral("<numFmt numFmtId=\"%1\" formatCode=\"([^\"]+)\"").arg(id)).match(styles);
    if (code.hasMatch())
        return code.captured(1);
    return id == "2" ? QStringLiteral("0.00") : id;
}

// The mean table's columns: the laboratory code, then for each component a value column with a '_'
// prefix and an "np_" uncertainty column, in component order.
const QStringList kMeanColumns{"Kod_lab",       "_pH",           "np_pH", "_AzotanyNO3", "np_AzotanyNO3",
                               "_CorgmetTiurina", "np_CorgmetTiurina"};

}  // namespace

class TestPivot : public QObject {
    Q_OBJECT

private slots:
    void columnName_data();
    void columnName();
    void decimalTexts_data();
    void decimalTexts();
    void meanCellText_data();
    void meanCellText();
    void scoreColours_data();
    void scoreColours();
    void meanTable_data();
    void meanTable();
    void meanColours();
    void scoreTables_data();
    void scoreTables();
    void methodsTable_data();
    void methodsTable();
    void emptyTable_data();
    void emptyTable();
    void exportedWorkbooksReadBack_data();
    void exportedWorkbooksReadBack();
    void clipboardTexts();
    void readerHeadings_data();
    void readerHeadings();
    void highRsdFromExactly25_data();
    void highRsdFromExactly25();
    void letterCase_data();
    void letterCase();
    void scoresWithoutMeaning_data();
    void scoresWithoutMeaning();
};

// A column name is '_' followed by the trimmed name with brackets, commas, blanks, hyphens, dots
// and '<' removed. Slashes become '_', and letters and digits, Polish ones included, stay as they
// are.
void TestPivot::columnName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("column");
    QTest::newRow("brackets") << "Azotany(NO3)" << "_AzotanyNO3";
    QTest::newRow("method in brackets") << "Corg(metTiurina)" << "_CorgmetTiurina";
    QTest::newRow("outer blanks") << "  pH  " << "_pH";
    QTest::newRow("slash and blanks") << "P2O5, mg/100 g" << "_P2O5mg_100g";
    QTest::newRow("hyphen and dot") << "N-NH4 w.s." << "_NNH4ws";
    QTest::newRow("less than") << "<0.5 mm" << "_05mm";
    QTest::newRow("Polish letters stay") << "Zasolenie(Stężsoli)" << "_ZasolenieStężsoli";
}

void TestPivot::columnName()
{
    QFETCH(QString, name);
    QFETCH(QString, column);
    QCOMPARE(componentColumnName(name), column);
}

void TestPivot::decimalTexts_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");
    QTest::newRow("tie up") << 2.675 << 2 << "2.68";
    QTest::newRow("tie negative away") << -2.675 << 2 << "-2.68";
    QTest::newRow("below tie") << 2.67499 << 2 << "2.67";
    QTest::newRow("carry through") << 99.995 << 2 << "100.00";
    QTest::newRow("carry to a new digit") << 9.5 << 0 << "10";
    QTest::newRow("pads") << 0.5 << 3 << "0.500";
    QTest::newRow("small up") << 0.0005 << 3 << "0.001";
    QTest::newRow("negative to zero unsigned") << -0.0004 << 3 << "0.000";
    QTest::newRow("zero") << 0.0 << 2 << "0.00";
    QTest::newRow("large whole") << 1234567.5 << 0 << "1234568";
    QTest::newRow("stored five places") << 12.34565 << 4 << "12.3457";
}

void TestPivot::decimalTexts()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, text);
    QCOMPARE(decimalText(value, decimals), text);
}

// Laboratory rows always get 3 decimals and a comma, with any Zn sign in front, and NULL stays a
// null text. Reserved codes take their decimals from the value's size: below 1 gives 3, from 1 to
// below 10 gives 2, from 10 to below 100 gives 1, and from 100 gives 0. 9.995 is below 10, so it
// takes 2 decimals and rounds to "10,00". [RSD] always gets 2 decimals, while [RSD2] follows the
// size rule.
void TestPivot::meanCellText_data()
{
    QTest::addColumn<QString>("lab");
    QTest::addColumn<QVariant>("zn");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("lab 3 decimals") << "L001" << nullText() << QVariant(12.3456) << "12,346";
    QTest::newRow("lab half away") << "L001" << nullText() << QVariant(1.2345) << "1,235";
    QTest::newRow("lab negative half away") << "L001" << nullText() << QVariant(-1.2345) << "-1,235";
    QTest::newRow("lab large keeps 3") << "L001" << nullText() << QVariant(150.5) << "150,500";
    QTest::newRow("lab sign") << "L001" << QVariant("<") << QVariant(0.5) << "<0,500";
    QTest::newRow("lab NULL") << "L001" << nullText() << QVariant(nullNumber()) << QString();
    QTest::newRow("reserved below 1") << "[X*]" << nullText() << QVariant(0.12345) << "0,123";
    QTest::newRow("reserved negative") << "[X*]" << nullText() << QVariant(-0.5) << "-0,500";
    QTest::newRow("reserved 1 to 10") << "[X*]" << nullText() << QVariant(2.675) << "2,68";
    QTest::newRow("reserved just below 10") << "[X*]" << nullText() << QVariant(9.995) << "10,00";
    QTest::newRow("reserved exactly 1") << "[S*]" << nullText() << QVariant(1.0) << "1,00";
    QTest::newRow("reserved 10 to 100") << "[X*]" << nullText() << QVariant(12.25) << "12,3";
    QTest::newRow("reserved exactly 10") << "[SD]" << nullText() << QVariant(10.0) << "10,0";
    QTest::newRow("reserved from 100") << "[X*]" << nullText() << QVariant(150.5) << "151";
    QTest::newRow("RSD small") << "[RSD]" << nullText() << QVariant(0.125) << "0,13";
    QTest::newRow("RSD large") << "[RSD]" << nullText() << QVariant(150.5) << "150,50";
    QTest::newRow("RSD2 by magnitude") << "[RSD2]" << nullText() << QVariant(10.0) << "10,0";
}

void TestPivot::meanCellText()
{
    QFETCH(QString, lab);
    QFETCH(QVariant, zn);
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    const QString got = results::meanCellText(lab, zn, value);
    QCOMPARE(got, text);
    // This distinguishes a null text from an empty one, because the NULL case must stay null.
    QCOMPARE(got.isNull(), text.isNull());
}

// For both z and zeta, an absolute value below 2 gets no background, 2 up to below 3 gets the
// questionable colour, 3 and above the unsatisfactory colour, and NULL the empty-cell colour. The
// text colour is never set.
void TestPivot::scoreColours_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("background");
    const QVariant none;
    for (const int kind : {int(PivotKind::ZScore), int(PivotKind::Zeta)}) {
        const QString k = kind == int(PivotKind::ZScore) ? "z " : "zeta ";
        QTest::newRow(qPrintable(k + "1.99")) << kind << QVariant(1.99) << none;
        QTest::newRow(qPrintable(k + "-1.99")) << kind << QVariant(-1.99) << none;
        QTest::newRow(qPrintable(k + "2.00")) << kind << QVariant(2.0) << QVariant(QuestionableColour);
        QTest::newRow(qPrintable(k + "-2.00")) << kind << QVariant(-2.0) << QVariant(QuestionableColour);
        QTest::newRow(qPrintable(k + "2.99")) << kind << QVariant(2.99) << QVariant(QuestionableColour);
        QTest::newRow(qPrintable(k + "3.00")) << kind << QVariant(3.0) << QVariant(UnsatisfactoryColour);
        QTest::newRow(qPrintable(k + "-3.00")) << kind << QVariant(-3.0) << QVariant(UnsatisfactoryColour);
        QTest::newRow(qPrintable(k + "empty")) << kind << QVariant(nullNumber()) << QVariant(EmptyCellColour);
        QTest::newRow(qPrintable(k + "0")) << kind << QVariant(0.0) << none;
    }
}

void TestPivot::scoreColours()
{
    QFETCH(int, kind);
    QFETCH(QVariant, value);
    QFETCH(QVariant, background);
    PivotTable t;
    t.kind = PivotKind(kind);
    t.columns = {"Kod_lab", "_pH"};
    t.rows = {{"L001", value}};
    const CellColours c = cellColours(t, 0, 1);
    QCOMPARE(c.background.has_value(), background.isValid());
    if (background.isValid())
        QCOMPARE(*c.background, background.toUInt());
    QVERIFY(!c.text);
    // The laboratory code is never marked, whatever it reads as.
    t.rows = {{"3", value}};
    // Column 0 holds the laboratory code, and it is not coloured even when the code reads as the
    // number 3.
    QVERIFY(!cellColours(t, 0, 0).background);
}

// Each golden row lists the laboratories and then the reserved rows. L003 has no rows and L004 has
// rows only for another sample, so neither appears. In 2021 the reserved labels read [Xpt] and
// [Uxpt], while 2020 keeps [X*] and [Ur]. [X*] at 6.815 shows "6,82" and at 12.25 shows "12,3",
// following the size rule for reserved values.
void TestPivot::meanTable_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("year");
    QTest::addColumn<bool>("rsd");
    QTest::addColumn<QStringList>("golden");
    const QStringList labs{"L001|6,500|0,200|12,346|1,500|<1,250|0,500", "L002|7,125||||2,000|0,300"};
    for (const QString& b : testBackends()) {
        QTest::newRow(qPrintable(b + " 2021 RSD2"))
            << b << "2021" << false
            << labs + QStringList{"[Xpt]|6,82||12,3|||", "[Uxpt]|0,123|||||", "[RSD2]|10,0|||||",
                                  "[Qpt]|0,680|||||"};
        // "RSD": the list's [RSD2] and [Qpt] read [RSD] and [SD], in their places.
        QTest::newRow(qPrintable(b + " 2021 RSD"))
            << b << "2021" << true
            << labs + QStringList{"[Xpt]|6,82||12,3|||", "[Uxpt]|0,123|||||", "[RSD]|25,50||3,10|||",
                                  "[SD]|1,70|||||"};
        QTest::newRow(qPrintable(b + " 2020 labels"))
            << b << "2020" << false
            << labs + QStringList{"[X*]|6,82||12,3|||", "[Ur]|0,123|||||", "[RSD2]|10,0|||||",
                                  "[Qpt]|0,680|||||"};
    }
}

void TestPivot::meanTable()
{
    QFETCH(QString, backend);
    QFETCH(QString, year);
    QFETCH(bool, rsd);
    QFETCH(QStringList, golden);
    Fixture f(backend, year);
    // Sample codes carry their year only by convention: the year of the rows decides.
    const PivotTable t = f.build(PivotKind::Mean, rsd ? RsdSwitch::Rsd : RsdSwitch::Rsd2);
    QCOMPARE(t.columns, kMeanColumns);
    QCOMPARE(shown(t), golden);
    // An empty cell is NULL, not an empty text.
    QVERIFY(t.rows[1][3].isNull());
}

// Runs on sqlite only and is skipped when no backend is configured. Under the RSD switch the rows
// are L001, L002, [Xpt], [Uxpt], [RSD] and [SD], and column 3 is _AzotanyNO3.
void TestPivot::meanColours()
{
    if (testBackends().isEmpty())
        QSKIP("no backend");
    Fixture f("sqlite", "2021");
    const PivotTable t = f.build(PivotKind::Mean, RsdSwitch::Rsd);
    // L002 without Azotany: grey, text as the grid draws it.
    QCOMPARE(cellColours(t, 1, 3), (CellColours{EmptyCellColour, std::nullopt}));
    QCOMPARE(cellColours(t, 0, 1), (CellColours{}));
    // Reserved rows: light yellow with dark red text, empty cells included.
    QCOMPARE(cellColours(t, 2, 0), (CellColours{ReservedRowColour, ReservedTextColour}));
    QCOMPARE(cellColours(t, 2, 2), (CellColours{ReservedRowColour, ReservedTextColour}));
    // [RSD]: 25,50 is 25 or more, 3,10 is not; the code does not read as a number.
    QCOMPARE(shown(t)[4].section('|', 0, 0), QString("[RSD]"));
    QCOMPARE(cellColours(t, 4, 1), (CellColours{HighRsdColour, ReservedTextColour}));
    QCOMPARE(cellColours(t, 4, 3), (CellColours{ReservedRowColour, ReservedTextColour}));
    QCOMPARE(cellColours(t, 4, 0), (CellColours{ReservedRowColour, ReservedTextColour}));
}

// In the 2021 z table, L001 shows 1.99, 2.00 and -3.00 from Z_score2. In 2016 only pH's Z_score of
// 5.00 is filled. The zeta column is the same in both years.
void TestPivot::scoreTables_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("year");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("golden");
    for (const QString& b : testBackends()) {
        // The newer assessment shows Z_score2, the older Z_score; zeta always.
        QTest::newRow(qPrintable(b + " z 2021")) << b << "2021" << int(PivotKind::ZScore)
                                                 << QStringList{"L001|1,99|2,00|-3,00", "L002|-1,99||"};
        QTest::newRow(qPrintable(b + " z 2016")) << b << "2016" << int(PivotKind::ZScore)
                                                 << QStringList{"L001|5,00||", "L002|||"};
        QTest::newRow(qPrintable(b + " zeta 2021")) << b << "2021" << int(PivotKind::Zeta)
                                                    << QStringList{"L001|0,50|3,00|-2,00", "L002|||2,50"};
    }
}

void TestPivot::scoreTables()
{
    QFETCH(QString, backend);
    QFETCH(QString, year);
    QFETCH(int, kind);
    QFETCH(QStringList, golden);
    Fixture f(backend, year);
    const PivotTable t = f.build(PivotKind(kind));
    // Score tables carry a single column per component, with no "np_" columns.
    QCOMPARE(t.columns, (QStringList{"Kod_lab", "_pH", "_AzotanyNO3", "_CorgmetTiurina"}));
    QCOMPARE(shown(t), golden);
}

void TestPivot::methodsTable_data()
{
    QTest::addColumn<QString>("backend");
    for (const QString& b : testBackends())
        QTest::newRow(qPrintable(b)) << b;
}

void TestPivot::methodsTable()
{
    QFETCH(QString, backend);
    Fixture f(backend, "2021");
    const PivotTable t = f.build(PivotKind::Methods);
    // The methods table pairs an "e_" extraction column and a "d_" detection column for each
    // component, filled from the round's sheet rows.
    QCOMPARE(t.columns, (QStringList{"Kod_lab", "e_pH", "d_pH", "e_AzotanyNO3", "d_AzotanyNO3", "e_CorgmetTiurina",
                                     "d_CorgmetTiurina"}));
    // L001 found under the names with brackets; its Corg row has no result.
    // L002's sheet has no result, L003 has no calculation rows of the round,
    // L004 only of the round's second sample.
    QCOMPARE(shown(t), (QStringList{"L001|E-pH|D-pH|E-NO3|D-NO3||", "L004|E4|||||"}));
}

// Each row is named after the backend and the table's title from pivotTitle.
void TestPivot::emptyTable_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("kind");
    for (const QString& b : testBackends())
        for (const int k : {int(PivotKind::Mean), int(PivotKind::ZScore), int(PivotKind::Zeta), int(PivotKind::Methods)})
            QTest::newRow(qPrintable(b + " " + pivotTitle(PivotKind(k)))) << b << k;
}

void TestPivot::emptyTable()
{
    QFETCH(QString, backend);
    QFETCH(int, kind);
    Fixture f(backend, "2021");
    // This leaves L003, which has no calculation rows, and [SD] and [RSD] on the list. Every kind
    // then comes out without rows, while its columns are still built and its message names the
    // sample.
    f.db().execute("DELETE FROM TQ_Laboratoria WHERE Kod_lab IN ('L001', 'L002', 'L004', '[X*]', '[Ur]', '[RSD2]', "
                   "'[Qpt]')");
    const PivotTable t = f.build(PivotKind(kind));
    QVERIFY(t.empty());
    QVERIFY(t.columns.size() > 1);
    QVERIFY(emptyTableMessage(PivotKind(kind), kSample).contains(kSample));
}

void TestPivot::exportedWorkbooksReadBack_data()
{
    QTest::addColumn<QString>("backend");
    for (const QString& b : testBackends())
        QTest::newRow(qPrintable(b)) << b;
}

// The mean table and the z table are exported, and their XML is read back. D2 is L001's Azotany,
// F2 L001's Corg, B4 [Xpt]'s pH, and column 7 is np_CorgmetTiurina.
void TestPivot::exportedWorkbooksReadBack()
{
    QFETCH(QString, backend);
    Fixture f(backend, "2021");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    const QString mean = dir.filePath("srednia.xlsx");
    QString error;
    QVERIFY2(exportPivot(f.build(PivotKind::Mean), mean, &error), qPrintable(error));
    QString sheet = part(mean, "xl/worksheets/sheet1.xml");
    QString strings = part(mean, "xl/sharedStrings.xml");
    QVERIFY(!sheet.isEmpty());
    QVERIFY(strings.contains("<t>Kod_lab</t>") && strings.contains("<t>np_AzotanyNO3</t>"));
    // Numbers with a decimal point and the format "0.000"; a signed text stays text.
    QVERIFY(xmlCell(sheet, "D2").contains("<v>12.346</v>"));
    // No t="s" type means the cell is stored as a number rather than a shared string.
    QVERIFY(!xmlCell(sheet, "D2").contains("t=\"s\""));
    QVERIFY(xmlCell(sheet, "F2").contains("t=\"s\""));
    QVERIFY(strings.contains("<t>&lt;1,250</t>"));
    QVERIFY(xmlCell(sheet, "B4").contains("<v>6.82</v>"));
    // Each number with the decimals the grid shows: 12,346 and 6,82.
    QCOMPARE(cellFormat(mean, sheet, "D2"), QString("0.000"));
    QCOMPARE(cellFormat(mean, sheet, "B4"), QString("0.00"));
    // The sheet named after the table, the field names kept in view, the
    // columns as wide as their texts.
    QVERIFY(part(mean, "xl/workbook.xml").contains("name=\"Średnia GM 2021.1.1\""));
    QVERIFY(sheet.contains("<pane xSplit=\"1\" ySplit=\"1\""));
    const QRegularExpressionMatch width =
        QRegularExpression("<col min=\"7\" max=\"7\" width=\"([0-9.]+)\"").match(sheet);
    QVERIFY2(width.hasMatch(), qPrintable(sheet.left(600)));
    // The column is at least as wide as the 17 characters of its field name.
    QVERIFY(width.captured(1).toDouble() >= QString("np_CorgmetTiurina").size());
    // On paper every page of the wide table carries the field names and the
    // laboratory codes, across A4 with its gridlines.
    QVERIFY(part(mean, "xl/workbook.xml").contains("!$A:$A,"));
    QVERIFY(part(mean, "xl/workbook.xml").contains("!$1:$1</definedName>"));
    QVERIFY(sheet.contains("orientation=\"landscape\""));
    QVERIFY(sheet.contains("gridLines=\"1\""));

    const QString z = dir.filePath("z.xlsx");
    QVERIFY2(exportPivot(f.build(PivotKind::ZScore), z, &error), qPrintable(error));
    sheet = part(z, "xl/worksheets/sheet1.xml");
    QVERIFY(xmlCell(sheet, "B2").contains("<v>1.99</v>"));
    // -3.0 is written as "-3", but its format still shows "0.00".
    QVERIFY(xmlCell(sheet, "D2").contains("<v>-3</v>"));
    QCOMPARE(cellFormat(z, sheet, "D2"), QString("0.00"));
    QVERIFY(part(z, "xl/workbook.xml").contains("name=\"Z-score GM 2021.1.1\""));
    // An empty score is not written at all.
    QVERIFY(xmlCell(sheet, "C3").isEmpty());
    QVERIFY(!xmlCell(sheet, "B3").isEmpty());
}

void TestPivot::clipboardTexts()
{
    PivotTable t;
    t.kind = PivotKind::Mean;
    t.columns = {"Kod_lab", "_pH"};
    t.rows = {{"L<1>", nullText()}, {"[X*]", "6,82"}};
    // Plain text is tab-separated with one line per row, including the header. A null cell is
    // empty.
    QCOMPARE(pivotPlainText(t), QString("Kod_lab\t_pH\nL<1>\t\n[X*]\t6,82\n"));
    // The CSV: decimal points, nothing quoted for its comma.
    QCOMPARE(pivotCsv(t), QString("Kod_lab,_pH\nL<1>,\n[X*],6.82\n"));
    // HTML escapes '<' and '>' in the cells and draws the table with a border.
    QCOMPARE(pivotHtml(t), QString("<table border=\"1\"><tr><th>Kod_lab</th><th>_pH</th></tr>"
                                   "<tr><td>L&lt;1&gt;</td><td></td></tr><tr><td>[X*]</td><td>6,82</td></tr></table>"));
}

// A unit from the sheets is appended in brackets. Corg has no unit set, so it gets no brackets,
// and each uncertainty column is headed "U".
void TestPivot::readerHeadings_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("headings");
    for (const QString& b : testBackends()) {
        QTest::newRow(qPrintable(b + " mean"))
            << b << int(PivotKind::Mean)
            << QStringList{"Kod lab.", "pH [-]", "U", "Azotany(NO3) [mg/kg]", "U", "Corg(metTiurina)", "U"};
        QTest::newRow(qPrintable(b + " z"))
            << b << int(PivotKind::ZScore) << QStringList{"Kod lab.", "pH", "Azotany(NO3)", "Corg(metTiurina)"};
        QTest::newRow(qPrintable(b + " methods"))
            << b << int(PivotKind::Methods)
            << QStringList{"Kod lab.",
                           "pH ekstrakcja",
                           "pH detekcja",
                           "Azotany(NO3) ekstrakcja",
                           "Azotany(NO3) detekcja",
                           "Corg(metTiurina) ekstrakcja",
                           "Corg(metTiurina) detekcja"};
    }
}

// A reader sees the components' names and units above the columns, the
// field names stay the columns' names.
void TestPivot::readerHeadings()
{
    QFETCH(QString, backend);
    QFETCH(int, kind);
    QFETCH(QStringList, headings);
    Fixture f(backend, "2021");
    // Units are set on the sheet rows of pH and Azotany only, so Corg's heading stays bare.
    f.db().execute("UPDATE TQ_Arkusze SET Jedn = '-' WHERE Skladnik = 'pH'");
    f.db().execute("UPDATE TQ_Arkusze SET Jedn = 'mg/kg' WHERE Skladnik = 'Azotany(NO3)'");
    const PivotTable t = f.build(PivotKind(kind));
    QCOMPARE(t.headings, headings);
    QCOMPARE(t.headings.size(), t.columns.size());
    QCOMPARE(t.sample, kSample);
}

void TestPivot::highRsdFromExactly25_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<double>("rsd");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("high");
    for (const QString& b : testBackends()) {
        // The calculation caps [RSD] at 25: many components sit exactly there.
        QTest::newRow(qPrintable(b + " exactly 25")) << b << 25.0 << "25,00" << true;
        QTest::newRow(qPrintable(b + " just below")) << b << 24.99 << "24,99" << false;
        QTest::newRow(qPrintable(b + " above")) << b << 31.5 << "31,50" << true;
    }
}

void TestPivot::highRsdFromExactly25()
{
    QFETCH(QString, backend);
    QFETCH(double, rsd);
    QFETCH(QString, text);
    QFETCH(bool, high);
    Fixture f(backend, "2021");
    f.db().execute("UPDATE TQ_Badania SET Wynik_wej = ? WHERE Kod_lab = '[RSD]' AND Nr = 1", {rsd});
    const PivotTable t = f.build(PivotKind::Mean, RsdSwitch::Rsd);
    // Under the RSD switch, row 4 is [RSD] and column 1 is pH.
    QCOMPARE(t.rows[4][0].toString(), QString("[RSD]"));
    QCOMPARE(cellText(t, 4, 1), text);
    QCOMPARE(cellColours(t, 4, 1), (CellColours{high ? HighRsdColour : ReservedRowColour, ReservedTextColour}));
}

void TestPivot::letterCase_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("row");
    for (const QString& b : testBackends()) {
        QTest::newRow(qPrintable(b + " mean")) << b << int(PivotKind::Mean) << "L003|5,000|0,100||||";
        QTest::newRow(qPrintable(b + " z")) << b << int(PivotKind::ZScore) << "L003|1,50||";
        QTest::newRow(qPrintable(b + " zeta")) << b << int(PivotKind::Zeta) << "L003|0,50||";
        QTest::newRow(qPrintable(b + " methods")) << b << int(PivotKind::Methods) << "L003|E3|D3||||";
    }
}

// Results typed "l003" under "PH" are the list's L003 and the component pH,
// as the database compares them: the tables show them in L003's row.
void TestPivot::letterCase()
{
    QFETCH(QString, backend);
    QFETCH(int, kind);
    QFETCH(QString, row);
    Fixture f(backend, "2021");
    // A lower-case laboratory code and a different-case component are added to the fixture's rows.
    f.addResult("l003", "PH", 1, 5.0, 0.1, nullText(), 1.5, 0.5, nullNumber());
    const QStringList rows = shown(f.build(PivotKind(kind)));
    QVERIFY2(rows.contains(row), qPrintable(rows.join('\n')));
    // Exactly one row starts with L003 in any letter case, so no separate "l003" row is made.
    QCOMPARE(rows.filter(QRegularExpression("^L003\\|", QRegularExpression::CaseInsensitiveOption)).size(), 1);
}

void TestPivot::scoresWithoutMeaning_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("year");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("component");  // the component given statistics
    QTest::addColumn<int>("nr");
    QTest::addColumn<double>("sd");
    QTest::addColumn<double>("rsd2");
    QTest::addColumn<double>("qpt");
    QTest::addColumn<QStringList>("golden");
    // Each row adds [SD], [RSD2] and [Qpt] values for one component and names the ScoreGap note
    // expected, or -1 for none. A no-target or tiny-target row blanks L001's Azotany z, which
    // otherwise shows "2,00", and adds a note. SD 0 leaves the table unchanged but adds a note for
    // zeta and for the older z only.
    QTest::addColumn<int>("gap");  // -1: no note
    const int z = int(PivotKind::ZScore), zeta = int(PivotKind::Zeta);
    for (const QString& b : testBackends()) {
        // Z_score2 is stored as 0 without a target: shown empty, never 0,00.
        QTest::newRow(qPrintable(b + " no target")) << b << "2021" << z << "Azotany(NO3)" << 2 << 1.0 << 0.0 << 0.0
                                                    << QStringList{"L001|1,99||-3,00", "L002|-1,99||"}
                                                    << int(calc::ScoreGap::Rsd2ZeroStored);
        QTest::newRow(qPrintable(b + " tiny target")) << b << "2021" << z << "Azotany(NO3)" << 2 << 1.0 << 10.0
                                                      << 0.0004 << QStringList{"L001|1,99||-3,00", "L002|-1,99||"}
                                                      << int(calc::ScoreGap::TinyTargetSpread);
        QTest::newRow(qPrintable(b + " no target, older")) << b << "2016" << z << "Azotany(NO3)" << 2 << 1.0 << 0.0
                                                           << 0.0 << QStringList{"L001|5,00||", "L002|||"} << -1;
        QTest::newRow(qPrintable(b + " SD 0, zeta")) << b << "2021" << zeta << "Corg(metTiurina)" << 3 << 0.0 << 10.0
                                                     << 0.1 << QStringList{"L001|0,50|3,00|-2,00", "L002|||2,50"}
                                                     << int(calc::ScoreGap::ZeroSd);
        QTest::newRow(qPrintable(b + " SD 0, older z")) << b << "2016" << z << "Corg(metTiurina)" << 3 << 0.0 << 10.0
                                                        << 0.1 << QStringList{"L001|5,00||", "L002|||"}
                                                        << int(calc::ScoreGap::ZeroSd);
        QTest::newRow(qPrintable(b + " SD 0, newer z")) << b << "2021" << z << "Corg(metTiurina)" << 3 << 0.0 << 10.0
                                                        << 0.1 << QStringList{"L001|1,99|2,00|-3,00", "L002|-1,99||"}
                                                        << -1;
    }
}

void TestPivot::scoresWithoutMeaning()
{
    QFETCH(QString, backend);
    QFETCH(QString, year);
    QFETCH(int, kind);
    QFETCH(QString, component);
    QFETCH(int, nr);
    QFETCH(double, sd);
    QFETCH(double, rsd2);
    QFETCH(double, qpt);
    QFETCH(QStringList, golden);
    QFETCH(int, gap);
    Fixture f(backend, year);
    f.addReserved("[SD]", component, nr, sd);
    f.addReserved("[RSD2]", component, nr, rsd2);
    f.addReserved("[Qpt]", component, nr, qpt);
    const PivotTable t = f.build(PivotKind(kind));
    QCOMPARE(shown(t), golden);
    // A note is the single line scoreGapLine gives for the sample, component and gap. With -1, the
    // table must carry no notes at all.
    const QStringList notes = gap < 0 ? QStringList{}
                                      : QStringList{calc::scoreGapLine(kSample, {component, nr}, calc::ScoreGap(gap))};
    QCOMPARE(t.notes, notes);
}

QTEST_GUILESS_MAIN(TestPivot)
#include "tst_pivot.moc"
