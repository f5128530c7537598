/*
 * Tests the per-laboratory proficiency report against a small database built anew for each
 * backend. Fixture logs in with a chosen permission class and own laboratory. It then inserts four
 * laboratories, two samples of round GM 2021.1 with pH and K results and the calculation's
 * statistics, and one result of another round. Reports are read through labReports, or written as
 * a .docx and a .pdf per laboratory through writeLabReports. The document XML is then opened to
 * check which codes and names appear. The permission rows check each refusal text and that nothing
 * was written before the refusal.
 */
#include "scripteddialogs.h"
#include "testdb.h"

#include "iso/labreport.h"
#include "iso/texts.h"
#include "office/xlsxpackage.h"
#include "iso/drawing/labreportwriters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace iso;

namespace {

// Sample names extend the round name, while the D04 row under GM 2021.2.1 belongs to another round
// and must never surface.
const QString kRound = "GM 2021.1";
const QString kFirst = "GM 2021.1.1";
const QString kSecond = "GM 2021.1.2";

// A null QVariant that still carries the double type, used as the default so omitted uncertainties
// and scores are stored as NULL.
QVariant nullNumber() { return QVariant(QMetaType::fromType<double>()); }

// Three laboratories of round GM 2021.1 (two samples, pH and K) with the
// calculation's statistics and scores, and a laboratory of another round.
struct Fixture {
    TestDb t;
    ScriptedDialogs d;
    store::Session s;
    // Each addRow takes the next value, so every inserted result has its own Id.
    int nextId = 1;
    // t is declared before s, so it is built first and its database exists when s is given *t.db.
    Fixture(const QString& backend, int permissionClass = 1, const QString& ownLab = QString())
        : t(makeTestDb(backend, false)), s(*t.db, d, "2021")
    {
        s.login.loginCode = "op";
        s.login.operatorCode = "op";
        s.login.permissionClass = permissionClass;
        s.login.labCode = ownLab;
        const QStringList names{"Laboratorium Alfa", "Laboratorium Beta", "Laboratorium Gamma", "Laboratorium Delta"};
        const QStringList codes{"A01", "B02", "C03", "D04"};
        for (int i = 0; i < codes.size(); ++i)
            t.db->execute("INSERT INTO TQ_Laboratoria (Nr, Kod_lab, Laboratorium, Rok) VALUES (?, ?, ?, 2021)",
                          {i + 1, codes[i], names[i]});
        for (const QString& sample : {kFirst, kSecond}) {
            // pH: X = 6.5, u(X) = 0.1, U(X) = 0.2, sigma_pt = 0.3.
            addRow(sample, "A01", "pH", 1, 6.1, 0.2, -1.5, -0.8);
            addRow(sample, "B02", "pH", 1, 6.5, 0.2, 0.0, 0.0);
            addRow(sample, "C03", "pH", 1, 7.4, 0.4, 2.5, 1.9);
            // Rows under the bracketed codes hold the round's statistics in order: assigned value,
            // u(X), U(X) and sigma_pt, matching the comment above.
            addRow(sample, "[X*]", "pH", 1, 6.5);
            addRow(sample, "[Ux]", "pH", 1, 0.1);
            addRow(sample, "[Ur]", "pH", 1, 0.2);
            addRow(sample, "[Qpt]", "pH", 1, 0.3);
            // K: A01 the highest.
            addRow(sample, "A01", "K", 2, 19.0, 1.0, 3.4, 2.0);
            addRow(sample, "B02", "K", 2, 15.0, 1.0, 0.0, 0.0);
            addRow(sample, "C03", "K", 2, 14.0, 1.0, -0.9, -0.5);
            addRow(sample, "[X*]", "K", 2, 15.0);
            addRow(sample, "[Ux]", "K", 2, 0.5);
            addRow(sample, "[Ur]", "K", 2, 1.0);
            addRow(sample, "[Qpt]", "K", 2, 1.2);
        }
        addRow("GM 2021.2.1", "D04", "pH", 1, 6.0, 0.2, 0.1, 0.1);
    }
    void addRow(const QString& sample, const QString& lab, const QString& component, int nr, double wynik,
                const QVariant& u = nullNumber(), const QVariant& z2 = nullNumber(), const QVariant& zeta = nullNumber())
    {
        // The same value goes into Wynik_wej and Wynik, and Blok is false for every row.
        t.db->execute("INSERT INTO TQ_Badania (Id, Kod_lab, Kod_operatora, Probka, Skladnik, Nr, Wynik_wej, Wynik, "
                      "Niepewnosc, Z_score2, zeta, Blok, Rok) VALUES (?, ?, 'org1', ?, ?, ?, ?, ?, ?, ?, ?, ?, 2021)",
                      {nextId++, lab, sample, component, nr, wynik, wynik, u, z2, zeta, false});
    }
};

// An unreadable package yields an empty string, so the later contains() checks for the lab's own
// text fail rather than pass silently.
QString documentText(const QString& docx)
{
    QByteArray xml;
    if (!office::readPackageEntry(docx, "word/document.xml", xml))
        return {};
    return QString::fromUtf8(xml);
}

QByteArray fileStart(const QString& path)
{
    QFile f(path);
    // Only the first five bytes are read, enough to compare with the "%PDF-" header; an unopenable
    // file gives an empty array.
    return f.open(QIODevice::ReadOnly) ? f.read(5) : QByteArray();
}

}  // namespace

class TestIsoLabReport : public QObject {
    Q_OBJECT
private slots:
    void reportHoldsTheLabsOwnFiguresOnly_data();
    void reportHoldsTheLabsOwnFiguresOnly();
    void everyLaboratoryOfTheRoundInOneGo_data();
    void everyLaboratoryOfTheRoundInOneGo();
    void laboratoryOperatorGetsOnlyItsOwn_data();
    void laboratoryOperatorGetsOnlyItsOwn();
};

void TestIsoLabReport::reportHoldsTheLabsOwnFiguresOnly_data()
{
    QTest::addColumn<QString>("backend");
    for (const QString& b : testBackends())
        QTest::newRow(qPrintable(b)) << b;
}

void TestIsoLabReport::reportHoldsTheLabsOwnFiguresOnly()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    QString refusal;
    // The code is asked in lower case yet matches A01, so the lookup must ignore case.
    const QVector<LabReport> reports = labReports(f.s, kRound, {"a01"}, &refusal);
    QVERIFY(refusal.isEmpty());
    QCOMPARE(reports.size(), 1);
    const LabReport& r = reports.first();
    QCOMPARE(r.labName, QString("Laboratorium Alfa"));
    // Four lines, two samples times two components, in sample order, with pH before K within a
    // sample.
    QCOMPARE(r.lines.size(), 4);
    const LabComponentLine& ph = r.lines.first();
    QCOMPARE(ph.sample, kFirst);
    QCOMPARE(ph.component, QString("pH"));
    QCOMPARE(*ph.x, 6.1);
    QCOMPARE(*ph.z, -1.5);
    QCOMPARE(*ph.zeta, -0.8);
    // -0.4 against sqrt(0.3² + 0.1²), sqrt(0.1² + 0.1²) and sqrt(0.2² + 0.2²).
    QCOMPARE(*ph.zPrime, -1.26);
    QCOMPARE(*ph.zetaU, -2.83);
    QCOMPARE(*ph.en, -1.41);
    // A01 has the lowest pH result of 6.1, 6.5 and 7.4, and the highest K result of 19, 15 and 14,
    // giving positions 1 and 3.
    QCOMPARE(ph.position, 1);
    QCOMPARE(ph.allZ, (std::vector<double>{-1.5, 0.0, 2.5}));
    const LabComponentLine& k = r.lines[1];
    QCOMPARE(k.component, QString("K"));
    QCOMPARE(k.position, 3);
    // Its performance: both samples of each component.
    QCOMPARE(r.performance.size(), 2);
    // Performance groups by component, with n = 2 because both samples count.
    QCOMPARE(r.performance[0].group, QString("GM K"));
    QCOMPARE(r.performance[0].n, 2);
    QCOMPARE(r.performance[0].above3, 2);

    // The document names its own laboratory and no other, in the text and
    // in the charts' captions.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The target folder does not exist yet, so the writer must create it.
    LabReportRequest request{kRound, {"A01"}, dir.filePath("raporty")};
    const LabReportOutcome out = writeLabReports(f.s, request, iso::labReportWriters());
    QVERIFY2(out.ok, qPrintable(out.error));
    // Files are named by lab code, an underscore and the round.
    const QString base = QDir(request.folder).filePath("A01_GM 2021.1");
    QCOMPARE(out.files, (QStringList{base + ".docx", base + ".pdf"}));
    QCOMPARE(fileStart(base + ".pdf"), QByteArray("%PDF-"));
    const QString xml = documentText(base + ".docx");
    // Numbers appear with a decimal comma, and z = 3.4 is written with two decimals.
    for (const QString& own : {QString("A01"), QString("Laboratorium Alfa"), QString("-1,26"), QString("-2,83"),
                               QString("-1,41"), QString("6,1"), QString("3,40"), QString("GM K")})
        QVERIFY2(xml.contains(own), qPrintable(own));
    // Neither the other labs of the round nor D04 of another round may appear anywhere in the
    // document.
    for (const QString& other : {QString("B02"), QString("C03"), QString("D04"), QString("Beta"), QString("Gamma")})
        QVERIFY2(!xml.contains(other), qPrintable(other));
    // Every picture block must decode as a PNG, and no block's text may name another laboratory.
    const QVector<office::DocumentBlock> blocks = labReportBlocks(r, iso::positionChartPng);
    int pictures = 0;
    for (const office::DocumentBlock& b : blocks) {
        if (b.kind == office::DocumentBlock::Kind::Picture) {
            ++pictures;
            QVERIFY(!QImage::fromData(b.png, "PNG").isNull());
        }
        for (const QString& other : {QString("B02"), QString("C03")})
            QVERIFY(!b.text.contains(other));
    }
    QCOMPARE(pictures, 2);  // pH and K
}

void TestIsoLabReport::everyLaboratoryOfTheRoundInOneGo_data()
{
    // Reuses the same backend column.
    reportHoldsTheLabsOwnFiguresOnly_data();
}

void TestIsoLabReport::everyLaboratoryOfTheRoundInOneGo()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    // The pseudo-lab rows and D04 of another round are left out of the round's laboratories.
    QCOMPARE(roundLaboratories(f.s, kRound), (QStringList{"A01", "B02", "C03"}));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QList<std::pair<int, int>> steps;
    // An empty list asks for every laboratory of the round, and the callback receives (done,
    // total) as each report is finished.
    const LabReportOutcome out = writeLabReports(f.s, {kRound, {}, dir.path()}, iso::labReportWriters(),
                                                 [&](int done, int total) { steps << std::make_pair(done, total); });
    QVERIFY2(out.ok, qPrintable(out.error));
    QCOMPARE(out.reports, 3);
    const QStringList labs{"A01", "B02", "C03"};
    QStringList expected;
    for (const QString& lab : labs)
        expected << QDir(dir.path()).filePath(lab + "_GM 2021.1.docx") << QDir(dir.path()).filePath(lab + "_GM 2021.1.pdf");
    // Files are listed by lab, with the .docx before the .pdf.
    QCOMPARE(out.files, expected);
    QStringList written = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    QCOMPARE(written, (QStringList{"A01_GM 2021.1.docx", "A01_GM 2021.1.pdf", "B02_GM 2021.1.docx", "B02_GM 2021.1.pdf",
                                   "C03_GM 2021.1.docx", "C03_GM 2021.1.pdf"}));
    QCOMPARE(steps.last(), std::make_pair(3, 3));
    // Each holds its own code and none of the others'.
    for (const QString& lab : labs) {
        const QString xml = documentText(QDir(dir.path()).filePath(lab + "_GM 2021.1.docx"));
        for (const QString& other : labs)
            QCOMPARE(xml.contains(other), other == lab);
    }
}

void TestIsoLabReport::laboratoryOperatorGetsOnlyItsOwn_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("permissionClass");
    QTest::addColumn<QString>("ownLab");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QString>("refusal");  // empty: written
    const QString own = QString::fromUtf8(text::OwnLabReportOnly);
    for (const QString& b : testBackends()) {
        QTest::newRow(qPrintable(b + ": class 3, own")) << b << 3 << "A01" << QStringList{"A01"} << QString();
        // An own-lab code in other letters still counts as the same laboratory.
        QTest::newRow(qPrintable(b + ": class 4, own in other letters")) << b << 4 << "a01" << QStringList{"A01"}
                                                                          << QString();
        QTest::newRow(qPrintable(b + ": class 3, another")) << b << 3 << "A01" << QStringList{"B02"} << own;
        QTest::newRow(qPrintable(b + ": class 3, own and another")) << b << 3 << "A01" << QStringList{"A01", "B02"}
                                                                    << own;
        // An empty request means every laboratory, which class 4 is refused just like class 3
        // would be.
        QTest::newRow(qPrintable(b + ": class 4, every laboratory")) << b << 4 << "A01" << QStringList{} << own;
        // Class -1 has no report rights at all, even for its own laboratory.
        QTest::newRow(qPrintable(b + ": no class")) << b << -1 << "A01" << QStringList{"A01"}
                                                    << QString::fromUtf8(text::NoLabReportRights);
        // Class 2 may write another laboratory's report.
        QTest::newRow(qPrintable(b + ": class 2, another")) << b << 2 << "A01" << QStringList{"B02"} << QString();
        // Class 1 with no own laboratory asks for D04, which has results only in another round, so
        // the refusal text names both the lab and the round.
        QTest::newRow(qPrintable(b + ": class 1, not in the round"))
            << b << 1 << "" << QStringList{"D04"} << QString::fromUtf8(text::LabNotInRound).arg("D04", kRound);
    }
}

void TestIsoLabReport::laboratoryOperatorGetsOnlyItsOwn()
{
    QFETCH(QString, backend);
    QFETCH(int, permissionClass);
    QFETCH(QString, ownLab);
    QFETCH(QStringList, asked);
    QFETCH(QString, refusal);
    Fixture f(backend, permissionClass, ownLab);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath("raporty");
    const LabReportOutcome out = writeLabReports(f.s, {kRound, asked, folder}, iso::labReportWriters());
    QCOMPARE(out.error, refusal);
    QCOMPARE(out.ok, refusal.isEmpty());
    if (refusal.isEmpty()) {
        // A granted request writes two files for each laboratory asked.
        QCOMPARE(out.files.size(), 2 * asked.size());
    } else {
        // Refused before anything was written; the reading refuses alike.
        QVERIFY(!QDir(folder).exists() || QDir(folder).entryList(QDir::Files).isEmpty());
        // The read path is rechecked only for the rows with a class other than 1 and a non-empty
        // request, and it must give the same refusal text with no reports.
        if (permissionClass != 1 && !asked.isEmpty()) {
            QString why;
            QVERIFY(labReports(f.s, kRound, asked, &why).isEmpty());
            QCOMPARE(why, refusal);
        }
    }
}

QTEST_MAIN(TestIsoLabReport)
#include "tst_iso_labreport.moc"
