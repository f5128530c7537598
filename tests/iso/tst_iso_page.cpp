/*
 * Drives the ISO page widget against each test database backend, checking what it shows and writes
 * from rows put into TQ_Badania and TQ_Laboratoria. Each test builds a database, a ScriptedDialogs
 * that records errors and messages and takes queued texts as answers, and a Session logged in as
 * operator org1. The page is built from that session, and reloadLists and setSample run before any
 * grid, entry or export is used. The first test covers homogeneity entry, the assigned-value and
 * score grids, score export and the performance chart. The second writes per-laboratory reports
 * into a folder given through the dialogs.
 */
#include "scripteddialogs.h"
#include "testdb.h"

#include "iso/texts.h"
#include "iso/widgets/isopage.h"
#include "results/pivot.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QLineSeries>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QTableWidget>
#include <QtTest>

using namespace iso;

class TestIsoPage : public QObject {
    Q_OBJECT
private slots:
    void showsVerdictsAndExports_data();
    void showsVerdictsAndExports();
    void labReportsOfTheSamplesRound_data() { showsVerdictsAndExports_data(); }
    void labReportsOfTheSamplesRound();
};

void TestIsoPage::showsVerdictsAndExports_data()
{
    // One row per backend from testBackends, so every test here runs once for each database;
    // labReportsOfTheSamplesRound_data reuses this table.
    QTest::addColumn<QString>("backend");
    for (const QString& b : testBackends())
        QTest::newRow(qPrintable(b)) << b;
}

void TestIsoPage::showsVerdictsAndExports()
{
    QFETCH(QString, backend);
    TestDb t = makeTestDb(backend, false);
    ScriptedDialogs d;
    store::Session s(*t.db, d, "2021");
    s.login.operatorCode = "org1";
    s.login.permissionClass = 1;
    const QString sample = "GM 2021.1.1";
    int id = 1;
    // Inserts one TQ_Badania row of sample GM 2021.1.1 with the next Id and Blok false; an omitted
    // uncertainty is written as a null double.
    auto row = [&](const QString& lab, const QString& component, int nr, double value, const QVariant& u = {}) {
        t.db->execute("INSERT INTO TQ_Badania (Id, Kod_lab, Kod_operatora, Probka, Skladnik, Nr, Wynik_wej, Niepewnosc, "
                      "Blok, Rok) VALUES (?, ?, 'org1', ?, ?, ?, ?, ?, ?, 2021)",
                      {id++, lab, sample, component, nr, value, u.isValid() ? u : QVariant(QMetaType::fromType<double>()),
                       false});
    };
    t.db->execute("INSERT INTO TQ_Laboratoria (Nr, Kod_lab, Rok) VALUES (1, 'L1', 2021)");
    // pH: u(x_pt) = 0.5 against sigma_pt = 1, flagged; L1 is 3.5 above.
    row("[X*]", "pH", 1, 10);
    row("[Ux]", "pH", 1, 0.5);
    row("[Ur]", "pH", 1, 1);
    row("[Qpt]", "pH", 1, 1);
    // The only real laboratory: 13.5 is 3.5 above the 10 of [X*], with uncertainty 0.6, and these
    // feed the z' and En values checked below.
    row("L1", "pH", 1, 13.5, 0.6);

    IsoPage page(s);
    // Exports go to the system temporary folder, and the opener only records the paths it is
    // given, so exportScores can be checked by what it asked to open.
    page.setPrintFolder(QDir::tempPath());
    QStringList opened;
    page.setOpener([&](const QString& f) { opened << f; });
    page.reloadLists();
    page.setSample(sample);
    page.componentField()->setText("pH");
    // Typed items with a decimal comma, as the workstation shows numbers.
    const QStringList typed{"10", "11", "12", "12", "11", "13"};
    // Six items fill rows 0 to 2 in two columns, with i / 2 as the row and i % 2 as the column;
    // for example i = 5 puts 13 at row 2, column 1.
    for (int i = 0; i < typed.size(); ++i)
        page.entryGrid()->setItem(i / 2, i % 2, new QTableWidgetItem(typed[i]));
    // Row 3 has a value in column 0 only, and saveEntry must read its decimal comma as 11.5.
    page.entryGrid()->setItem(3, 0, new QTableWidgetItem("11,5"));
    page.saveEntry();
    QCOMPARE(d.errors, QStringList());
    QCOMPARE(page.studyGrid()->rowCount(), 1);
    QCOMPARE(page.studyGrid()->item(0, 0)->text(), QString("pH"));
    QCOMPARE(page.studyGrid()->item(0, 1)->text(), QString("3"));  // the single value is no duplicate
    // ss = 0.577 above 0.3 sigma_pt = 0.3, within the allowance for 3 items.
    QCOMPARE(page.studyGrid()->item(0, 9)->text(), QString::fromUtf8(text::MeetsWithAllowance));
    QCOMPARE(page.studyGrid()->item(0, 5)->text(), QString("1"));

    // What is not a number is refused and nothing is written.
    page.entryGrid()->setItem(0, 0, new QTableWidgetItem("1O"));
    page.saveEntry();
    QCOMPARE(d.messages.last(), QString::fromUtf8(text::NotANumber).arg(1).arg("1O"));
    // Still the four rows left by the first save, so the refused save wrote nothing.
    QCOMPARE(t.db->scalar("SELECT count(*) FROM TQ_Jednorodnosc").toInt(), 4);

    page.showAssigned();
    QCOMPARE(page.assignedGrid()->item(0, 5)->text(), QString::fromUtf8(text::UncertaintyTooLarge));
    QCOMPARE(page.assignedGrid()->item(0, 0)->background().color(), QColor(results::UnsatisfactoryColour));
    // z' = 3.5 / sqrt(1 + 0.25) = 3.13: an action signal.
    QCOMPARE(page.scoreGrid()->item(0, 1)->text(), QString("3,13"));
    QCOMPARE(page.scoreGrid()->item(0, 1)->background().color(), QColor(results::UnsatisfactoryColour));
    // En = 3.5 / sqrt(0.36 + 1) = 3.00, judged against 1.
    page.scoreBox()->setCurrentIndex(int(UncertaintyScore::En));
    QCOMPARE(page.scoreGrid()->item(0, 1)->text(), QString("3,00"));
    // exportScores returns the path it wrote and hands that same path to the opener exactly once.
    const QString path = page.exportScores();
    QVERIFY(QFile::exists(path));
    QCOMPARE(opened, QStringList{path});
    QFile::remove(path);
    // The scheme's own rows are as they were.
    QCOMPARE(t.db->scalar("SELECT count(*) FROM TQ_Badania").toInt(), 5);

    // The laboratory's z over rounds, with the lines at -3, -2, 2 and 3.
    t.db->execute("UPDATE TQ_Badania SET Z_score2 = 2.5 WHERE Kod_lab = 'L1'");
    page.labField()->setText("L1");
    page.showPerformance();
    QCOMPARE(page.performanceGrid()->rowCount(), 1);
    QCOMPARE(page.performanceGrid()->item(0, 1)->text(), QString("GM pH"));
    // Selecting the row fills the chart: the first series holds the z points, and the other four
    // are level lines, each read by its first point.
    page.performanceGrid()->setCurrentCell(0, 0);
    const QList<QAbstractSeries*> series = page.chart()->chart()->series();
    QCOMPARE(series.size(), 5);
    const auto* z = qobject_cast<QLineSeries*>(series.first());
    QVERIFY(z);
    // One round, so a single point at x 0 carrying the 2.5 set above.
    QCOMPARE(z->points(), (QList<QPointF>{QPointF(0, 2.5)}));
    QList<double> levels;
    for (int i = 1; i < series.size(); ++i)
        levels << qobject_cast<QLineSeries*>(series[i])->at(0).y();
    QCOMPARE(levels, (QList<double>{-3, -2, 2, 3}));
}

void TestIsoPage::labReportsOfTheSamplesRound()
{
    QFETCH(QString, backend);
    TestDb t = makeTestDb(backend, false);
    ScriptedDialogs d;
    store::Session s(*t.db, d, "2021");
    s.login.operatorCode = "org1";
    s.login.permissionClass = 1;
    int id = 1;
    // Two samples times three labs give six rows with Ids 1 to 6 and values 6.1 to 6.6; the [X*]
    // rows get a null Z_score2 and the others 0.5.
    for (const QString sample : {"GM 2021.1.1", "GM 2021.1.2"})
        for (const QString lab : {"L1", "L2", "[X*]"}) {
            t.db->execute("INSERT INTO TQ_Badania (Id, Kod_lab, Kod_operatora, Probka, Skladnik, Nr, Wynik_wej, Blok, "
                          "Rok, Z_score2) VALUES (?, ?, 'org1', ?, 'pH', 1, ?, ?, 2021, ?)",
                          {id, lab, sample, 6.0 + id / 10.0, false,
                           lab.startsWith('[') ? QVariant(QMetaType::fromType<double>()) : QVariant(0.5)});
            ++id;
        }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    IsoPage page(s);
    page.reloadLists();
    // The second sample is chosen, yet the report file names below carry the round GM 2021.1
    // rather than the sample.
    page.setSample("GM 2021.1.2");

    // No folder chosen: nothing is written.
    QCOMPARE(page.makeLabReports(), QStringList());
    QCOMPARE(d.messages, QStringList());
    QVERIFY(QDir(dir.path()).isEmpty());

    // Queueing the temporary path answers the folder prompt; reports come only for L1 and L2, not
    // [X*], each as a docx and a pdf named by lab code and round.
    d.texts << dir.path();
    QCOMPARE(QFileInfo(page.makeLabReports().value(0)).fileName(), QString("L1_GM 2021.1.docx"));
    QCOMPARE(d.errors, QStringList());
    // The done message counts the 2 laboratories and names the folder.
    QCOMPARE(d.messages, QStringList{QString::fromUtf8(text::LabReportsDone).arg(2).arg(dir.path())});
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name),
             (QStringList{"L1_GM 2021.1.docx", "L1_GM 2021.1.pdf", "L2_GM 2021.1.docx", "L2_GM 2021.1.pdf"}));
}

QTEST_MAIN(TestIsoPage)
#include "tst_iso_page.moc"
