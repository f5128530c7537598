// veltra-cli report as a batch job runs it: in a working folder, with the
// template beside the program unless the working folder holds one.
#include "clirun.h"
#include "reportfixture.h"

#include "office/docx.h"
#include "store/installer.h"

#include <QDir>
#include <QProcess>
#include <QtTest>

using namespace reportfixture;

class TestReportCli : public QObject {
    Q_OBJECT
private slots:
    void report_data();
    void report();
};

namespace {

using Run = CliRun;

// Runs the built command-line program in workDir and returns its exit code and output.
Run runCli(const QString& workDir, const QStringList& args)
{
    return ::runCli(VELTRA_CLI, workDir, args);
}

// The rows of the report fixture in an SQLite file of its own.
QString makeScheme(const QString& folder)
{
    store::ConnectionParams p;
    p.database = QDir(folder).filePath("scheme.sqlite");
    // Opens a new SQLite file prepared for kYear, which the schema rows below rely on.
    auto db = store::openPrepared(p, kYear);
    int id = 1;
    // Nine laboratories, L01 to L09.
    for (int i = 1; i <= 9; ++i)
        db->execute("INSERT INTO TQ_Laboratoria (Nr, Kod_lab, Rok) VALUES (?, ?, 2021)",
                    {i, QStringLiteral("L%1").arg(i, 2, 10, QLatin1Char('0'))});
    // Each sample gets nine pH results, 6.1 to 6.9, with z-scores from -2.0 to 2.0 in steps of
    // 0.5.
    for (const QString& sample : {kFirst, kSecond})
        for (int i = 1; i <= 9; ++i)
            db->execute("INSERT INTO TQ_Badania (Id, Kod_lab, Kod_operatora, Probka, Skladnik, Nr, Wynik_wej, Wynik, "
                        "Z_score2, Blok, Rok) VALUES (?, ?, 'org1', ?, 'pH', 1, ?, ?, ?, ?, 2021)",
                        {id++, QStringLiteral("L%1").arg(i, 2, 10, QLatin1Char('0')), sample, 6.0 + i / 10.0,
                         6.0 + i / 10.0, (i - 5) * 0.5, false});
    return p.database;
}

}  // namespace

void TestReportCli::report_data()
{
    QTest::addColumn<QStringList>("args");  // after --db FILE; "OUT" stands for the output folder
    QTest::addColumn<bool>("ownTemplate");  // the working folder holds a template of its own
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("printed");
    QTest::addColumn<QString>("firstLine");  // of the report; empty: no report
    QTest::addColumn<int>("spreadsheets");
    QTest::addColumn<int>("pictures");
    const QStringList common{"report", "--year", "2021", "--sample", kFirst, "--out", "OUT"};
    // Starting at kFirst, a set of 3 has only two samples, so 2 × 4 spreadsheets are written and
    // no pictures.
    QTest::newRow("the template beside the program, a set of 3 from the second-to-last sample")
        << common + QStringList{"--set", "3", "--tables"} << false << 0 << "Raport wykonany."
        << "Sprawozdanie z badania biegłości — runda GM 2021.1.1" << 8 << 0;
    // Only pH has results, so the two samples give two pictures.
    QTest::newRow("charts drawn off screen")
        << common + QStringList{"--set", "2", "--charts"} << false << 0 << "Raport wykonany."
        << "Sprawozdanie z badania biegłości — runda GM 2021.1.1" << 0 << 2;
    // The working folder's template has its X1PROBA and X2ARKUSZ replaced by the sample code and
    // its material name, and the program prints the document's file name.
    QTest::newRow("the working folder's template first")
        << common << true << 0 << "GM 2021.1.1.docx" << "Własny szablon GM 2021.1.1: GLEBY MINERALNE" << 0 << 0;
    QTest::newRow("a sample without results")
        << QStringList{"report", "--year", "2021", "--sample", "GM 2021.1.3", "--out", "OUT"} << false << 1
        << "nie ma wyników" << "" << 0 << 0;
    // A set of 4 is refused with exit code 2, a message naming --set, and no output.
    QTest::newRow("a set of 4") << common + QStringList{"--set", "4"} << false << 2 << "--set" << "" << 0 << 0;
}

void TestReportCli::report()
{
    QFETCH(QStringList, args);
    QFETCH(bool, ownTemplate);
    QFETCH(int, exitCode);
    QFETCH(QString, printed);
    QFETCH(QString, firstLine);
    QFETCH(int, spreadsheets);
    QFETCH(int, pictures);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString scheme = makeScheme(dir.path());
    const QString out = dir.filePath("raporty");
    // Only an argument that is exactly "OUT" is replaced by the real output folder.
    args.replaceInStrings(QRegularExpression("^OUT$"), out);
    if (ownTemplate)
        QVERIFY(docxfixture::writeDocx(dir.filePath(report::TemplateFileName),
                                       docxfixture::paragraph("Własny szablon X1PROBA: X2ARKUSZ")));

    // --db and the scheme file come before the subcommand and its arguments.
    const Run r = runCli(dir.path(), QStringList{"--db", scheme} + args);
    QVERIFY2(r.exitCode == exitCode, qPrintable(r.out + r.err));
    QVERIFY2((r.out + r.err).contains(printed), qPrintable(r.out + r.err));
    QCOMPARE(QDir(out).entryList({"*.xlsx"}).size(), spreadsheets);
    const QString document = QDir(out).filePath("GM 2021.1.1.docx");
    // A document must exist exactly when the row expects a first line.
    QCOMPARE(QFileInfo::exists(document), !firstLine.isEmpty());
    if (!firstLine.isEmpty()) {
        office::DocxDocument doc;
        QVERIFY(doc.open(document));
        QCOMPARE(doc.bodyLines().value(0), firstLine);
        // Each picture shows up in the body as a line starting "[obraz: ".
        QCOMPARE(doc.bodyLines().filter("[obraz: ").size(), pictures);
    }
}

QTEST_GUILESS_MAIN(TestReportCli)
#include "tst_report_cli.moc"
