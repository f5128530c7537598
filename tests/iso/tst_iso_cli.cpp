// veltra-cli iso as a batch job runs it, on an embedded database file.
#include "clirun.h"

#include "office/spreadsheet.h"
#include "store/installer.h"

#include <QDir>
#include <QtTest>

// Both cases build a scheme file with openPrepared, write TQ_Badania rows directly and then drive
// only the command line against that file.
class TestIsoCli : public QObject {
    Q_OBJECT
private slots:
    void importCalculateAndRerun();
    void laboratoryReportsOfARound();
};

void TestIsoCli::importCalculateAndRerun()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("scheme.sqlite");
    {
        store::ConnectionParams p;
        p.database = file;
        auto db = store::openPrepared(p, "2021");
        db->execute("INSERT INTO TQ_Szablony (Id, Runda, Nr, Sek, Lp, Skladnik, RSD) VALUES (1, 'GM wzór.1', 1, 1, 1, "
                    "'pH', 3)");
        // Ten results around 10, each with uncertainty 0.2 and none blocked. 10.45 is the value
        // the estimators output is checked for.
        const QList<double> values{10, 10, 10, 10.1, 9.9, 10.2, 9.8, 10.3, 9.7, 10.45};
        for (int i = 0; i < values.size(); ++i)
            db->execute("INSERT INTO TQ_Badania (Id, Kod_lab, Kod_operatora, Probka, Skladnik, Nr, Wynik_wej, "
                        "Niepewnosc, Blok, Rok) VALUES (?, ?, 'org1', 'GM 2021.1.1', 'pH', 1, ?, 0.2, ?, 2021)",
                        {i + 1, QString("L%1").arg(i + 1, 2, 10, QLatin1Char('0')), values[i], false});
    }
    auto run = [&](const QStringList& args) { return runCli(VELTRA_CLI, dir.path(), QStringList{"--db", file} + args); };

    // Measurements entered before the round; no record before a calculation.
    office::SpreadsheetWriter w;
    // Row 1 holds headings; rows 2 to 4 hold three items with two replicates each, in columns 1
    // and 2.
    w.writeText(1, 1, "Pomiar 1");
    w.writeText(1, 2, "Pomiar 2");
    const double items[3][2] = {{10, 11}, {12, 12}, {11, 13}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j)
            w.writeNumber(i + 2, j + 1, items[i][j]);
    const QString workbook = dir.filePath("items.xlsx");
    QVERIFY(w.save(workbook));
    CliRun r = run({"iso", "import", "--year", "2021", "--sample", "GM 2021.1.1", "--component", "pH", "--file", workbook});
    QCOMPARE(r.exitCode, 0);
    // The output must mention 3, the number of items stored.
    QVERIFY(r.out.contains("3"));
    // No calculation has run yet, so listing evaluations fails with exit code 1.
    QCOMPARE(run({"iso", "evaluations", "--year", "2021"}).exitCode, 1);

    r = run({"calculate", "--year", "2021", "--sample", "GM 2021.1.1"});
    QCOMPARE(r.exitCode, 0);
    // [Qpt] is about 10 x 3 % = 0.3: ss = 0.577 is above 0.3 sigma_pt = 0.09,
    // but ss^2 = 1/3 is within the allowance 0.09^2 F1 + 5/6 F2 = 3.59.
    r = run({"iso", "homogeneity", "--year", "2021", "--sample", "GM 2021.1.1"});
    QCOMPARE(r.exitCode, 0);
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    // One heading line and one line for pH, whose second field is the three items.
    QVERIFY2(lines[1].startsWith("pH\t3\t"), qPrintable(lines[1]));
    QVERIFY2(lines[1].contains(QString::fromUtf8("spełnia z poprawką")), qPrintable(lines[1]));

    r = run({"iso", "evaluations", "--year", "2021"});
    QCOMPARE(r.exitCode, 0);
    // The calculation run through the command line writes record 1, and its who field reads cli.
    QVERIFY2(r.out.split('\n')[1].startsWith("1\t"), qPrintable(r.out));
    QVERIFY(r.out.contains("\tcli\t"));
    r = run({"iso", "rerun", "--id", "1"});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.contains("Wyniki: zgodne z zapisem"), qPrintable(r.out));
    // Only one record exists, so id 2 is not found and the rerun exits with 1.
    QCOMPARE(run({"iso", "rerun", "--id", "2"}).exitCode, 1);

    r = run({"iso", "estimators", "--year", "2021", "--sample", "GM 2021.1.1"});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.contains("pH\tL10\t10.45\t"), qPrintable(r.out));
    r = run({"iso", "assigned", "--year", "2021", "--sample", "GM 2021.1.1", "--score", "nonsense"});
    // An unknown score name is a usage error with exit code 2.
    QCOMPARE(r.exitCode, 2);
}

void TestIsoCli::laboratoryReportsOfARound()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("scheme.sqlite");
    {
        store::ConnectionParams p;
        p.database = file;
        auto db = store::openPrepared(p, "2021");
        // Eight laboratories, L1 to L8, with results from 10.0 to 10.7 in steps of 0.1.
        for (int i = 0; i < 8; ++i)
            db->execute("INSERT INTO TQ_Badania (Id, Kod_lab, Kod_operatora, Probka, Skladnik, Nr, Wynik_wej, "
                        "Niepewnosc, Blok, Rok) VALUES (?, ?, 'org1', 'GM 2021.1.1', 'pH', 1, ?, 0.2, ?, 2021)",
                        {i + 1, QString("L%1").arg(i + 1), 10 + 0.1 * i, false});
    }
    auto run = [&](const QStringList& args) { return runCli(VELTRA_CLI, dir.path(), QStringList{"--db", file} + args); };
    QCOMPARE(run({"calculate", "--year", "2021", "--sample", "GM 2021.1.1"}).exitCode, 0);

    const QString out = dir.filePath("raporty");
    CliRun r = run({"iso", "lab-report", "--year", "2021", "--round", "GM 2021.1", "--out", out, "--lab", "L3"});
    QCOMPARE(r.exitCode, 0);
    // A single laboratory yields two files, a .docx and a .pdf, printed in that order.
    QCOMPARE(r.out.split('\n', Qt::SkipEmptyParts),
             (QStringList{QDir(out).filePath("L3_GM 2021.1.docx"), QDir(out).filePath("L3_GM 2021.1.pdf")}));
    r = run({"iso", "lab-report", "--year", "2021", "--round", "GM 2021.1", "--out", out});
    QCOMPARE(r.exitCode, 0);
    // Without --lab each of the eight laboratories gets both files: 8 x 2 = 16. The L3 pair from
    // the first run is written again under the same names.
    QCOMPARE(QDir(out).entryList(QDir::Files).size(), 16);
    r = run({"iso", "lab-report", "--year", "2021", "--round", "GM 2021.1", "--out", out, "--lab", "L99"});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(QString::fromUtf8("Laboratorium L99 nie ma wyników w rundzie GM 2021.1.")), qPrintable(r.err));
}

QTEST_GUILESS_MAIN(TestIsoCli)
#include "tst_iso_cli.moc"
