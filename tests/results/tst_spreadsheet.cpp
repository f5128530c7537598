/*
 * Checks the spreadsheet writer from outside: which typed texts it turns into numbers, and what a
 * saved workbook really holds. Each saved file is read back one member at a time with the unzip
 * tool, and single cell elements are cut out of the sheet XML with a regular expression. The data
 * path is save writes the file, part pulls one member out as text, and cell isolates one cell in
 * it. A failed save must return false and fill the error string.
 */
#include "office/spreadsheet.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using office::SpreadsheetWriter;

namespace {

// One part of the saved package, as the spreadsheet application reads it.
QString part(const QString& file, const QString& name)
{
    // unzip -p writes the member to standard output. A timeout after 30 seconds or a nonzero exit
    // gives an empty string, so a missing part shows as empty text rather than an error.
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), file, name});
    if (!unzip.waitForFinished(30000) || unzip.exitCode() != 0)
        return {};
    return QString::fromUtf8(unzip.readAllStandardOutput());
}

// The <c> element of a cell ("B2") in the sheet XML.
QString cell(const QString& sheet, const QString& ref)
{
    // The quote after the reference keeps A1 from matching A10. The lazy .*? stops at the nearest
    // closing tag, so one cell never takes in the cells after it. A cell absent from the sheet
    // yields an empty capture.
    const QRegularExpression re(QStringLiteral("<c r=\"%1\"[^>]*(/>|>.*?</c>)").arg(ref));
    return re.match(sheet).captured(0);
}

}  // namespace

class TestSpreadsheet : public QObject {
    Q_OBJECT

private slots:
    void textBecomesNumberWhenPlainDecimal_data();
    void textBecomesNumberWhenPlainDecimal();
    void writtenCellsReadBack();
    void unwritableFileIsReported();
};

void TestSpreadsheet::textBecomesNumberWhenPlainDecimal_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("number");
    QTest::addColumn<double>("value");
    // Both a point and a comma count as the decimal separator, so "0,25" gives 0.25, and a leading
    // minus is accepted.
    QTest::newRow("point") << "12.5" << true << 12.5;
    QTest::newRow("comma") << "0,25" << true << 0.25;
    QTest::newRow("negative") << "-3" << true << -3.0;
    // A comparison sign, a second separator, an empty string or letters keep the text as text, and
    // value is then unused.
    QTest::newRow("below a limit") << "<0.5" << false << 0.0;
    QTest::newRow("above a limit") << ">12" << false << 0.0;
    QTest::newRow("two separators") << "1.2.3" << false << 0.0;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("name") << "Kod_lab" << false << 0.0;
}

void TestSpreadsheet::textBecomesNumberWhenPlainDecimal()
{
    QFETCH(QString, text);
    QFETCH(bool, number);
    QFETCH(double, value);
    const auto n = office::SpreadsheetWriter::numberOfText(text);
    QCOMPARE(n.has_value(), number);
    // The value is compared only when a number is expected, since dereferencing an empty optional
    // is undefined.
    if (number)
        QCOMPARE(*n, value);
}

void TestSpreadsheet::writtenCellsReadBack()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("lista.xlsx"));
    office::SpreadsheetWriter w;
    // Row 1 holds headings. Row 2 mixes Polish letters, a decimal typed as text, and a text
    // starting with '<' that must be escaped in XML.
    w.writeText(1, 1, QStringLiteral("Kod_lab"));
    w.writeText(1, 2, QStringLiteral("Wynik_wej"));
    w.writeText(2, 1, QStringLiteral("Łódź-01"));
    w.writeText(2, 2, QStringLiteral("12.5"));
    w.writeText(2, 3, QStringLiteral("<0,5"));
    // Row 3 covers the typed writers, and A3 is left unwritten so the sheet must hold no element
    // for it.
    w.writeNumber(3, 2, 0.03161);
    w.writeInteger(3, 3, 42);
    w.writeCurrency(3, 4, 19.99);
    w.writeNumber(4, 2, 1234.5);
    // A format set after the number is written must still reach the cell's style and the styles
    // part.
    w.setNumberFormat(4, 2, QStringLiteral("0,000"));
    QString error;
    QVERIFY2(w.save(file, &error), qPrintable(error));

    const QString sheet = part(file, QStringLiteral("xl/worksheets/sheet1.xml"));
    const QString strings = part(file, QStringLiteral("xl/sharedStrings.xml"));
    const QString styles = part(file, QStringLiteral("xl/styles.xml"));
    QVERIFY(!sheet.isEmpty());
    // Texts are shared strings; the digits typed as text became a number.
    QVERIFY(cell(sheet, "A1").contains("t=\"s\""));
    QVERIFY(strings.contains(QStringLiteral("<t>Kod_lab</t>")));
    QVERIFY(strings.contains(QStringLiteral("<t>Łódź-01</t>")));
    // The '<' is stored as &lt;, and "<0,5" stays a shared string because the sign stops number
    // conversion.
    QVERIFY(strings.contains(QStringLiteral("<t>&lt;0,5</t>")));
    QVERIFY(!cell(sheet, "B2").contains("t=\"s\""));
    QVERIFY(cell(sheet, "B2").contains("<v>12.5</v>"));
    QVERIFY(cell(sheet, "C2").contains("t=\"s\""));
    // The stored value uses a point, as the XML value form requires.
    QVERIFY(cell(sheet, "B3").contains("<v>0.03161</v>"));
    QVERIFY(cell(sheet, "C3").contains("<v>42</v>"));
    QVERIFY(cell(sheet, "D3").contains("<v>19.99</v>"));
    // Currency and custom-format cells carry a style index attribute.
    QVERIFY(cell(sheet, "D3").contains(" s=\""));
    QVERIFY(cell(sheet, "B4").contains(" s=\""));
    QVERIFY(styles.contains(QStringLiteral("formatCode=\"0,000\"")));
    // An unwritten cell has no element, so cell() finds nothing.
    QVERIFY(cell(sheet, "A3").isEmpty());
}

void TestSpreadsheet::unwritableFileIsReported()
{
    QTemporaryDir dir;
    office::SpreadsheetWriter w;
    w.writeText(1, 1, QStringLiteral("x"));
    QString error;
    // The folders in this path do not exist inside the temporary directory, so the file cannot be
    // created.
    QVERIFY(!w.save(dir.filePath(QStringLiteral("no/such/folder/a.xlsx")), &error));
    // Only one word of the message is checked, so the wording around it can change.
    QVERIFY(error.contains(QStringLiteral("skoroszytu")));
}

QTEST_GUILESS_MAIN(TestSpreadsheet)
#include "tst_spreadsheet.moc"
