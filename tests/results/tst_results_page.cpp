/*
 * Qt Test suite that drives a ResultsPage against a fixture database for each backend from
 * testBackends(). Each test builds a Fixture for "2021", a QTabWidget whose tab order the page
 * switches by, and the page itself. It then reloads the shared sample list and selects kSample,
 * since the page builds from the sample chosen there. The tests check the built tables' text,
 * colours, column widths and notes, and the workbook and clipboard output of printing. They also
 * check the no-sample messages and the laboratory order and progress the shared laboratory list
 * imposes. The fixture's `d` collects errors, shown wait texts, open waits and messages for the
 * checks.
 */
#include "pivotfixture.h"

#include "admin/labs.h"
#include "ui/samplelists.h"
#include "results/widgets/resultspage.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using namespace results;
using namespace pivotfixture;

// Each slot with a matching _data function runs once per row that function adds.
class TestResultsPage : public QObject {
    Q_OBJECT

private slots:
    void buildsShowsAndPrints_data();
    void buildsShowsAndPrints();
    void noSampleIsTold();
    void scoresWithoutMeaningAreNoted_data();
    void scoresWithoutMeaningAreNoted();
    void tablesFollowTheChosenLaboratoryOrder_data();
    void tablesFollowTheChosenLaboratoryOrder();
};

// One row per backend, tagged with the backend's name, so every check runs on each database.
void TestResultsPage::buildsShowsAndPrints_data()
{
    QTest::addColumn<QString>("backend");
    for (const QString& b : testBackends())
        QTest::newRow(qPrintable(b)) << b;
}

void TestResultsPage::buildsShowsAndPrints()
{
    QFETCH(QString, backend);
    Fixture f(backend, "2021");
    auto* tabs = new QTabWidget;
    for (const char* caption : {"Średnia", "Z-score", "Zeta", "Metody badań", "Obraz"})
        tabs->addTab(new QWidget, QString::fromUtf8(caption));
    ResultsPage page(f.s, tabs);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList opened;
    // Workbooks go into the temporary directory, and the callback only records each path the page
    // would open, so the test can inspect them.
    page.setPrintTarget(dir.path(), [&](const QString& file) { opened << file; });
    ui::SampleLists::shared(f.s)->reloadSamples();
    QVERIFY(ui::SampleLists::shared(f.s)->selectSample(kSample));
    // The page's label follows the selection in the shared list without any call on the page.
    QCOMPARE(page.findChild<QLabel*>("sampleLabel")->text(), kSample);

    // "Oblicz": the four tables, then the mean page shown.
    page.findChild<QPushButton*>("calculateButton")->click();
    // Checked first so that a failed build reports the collected errors rather than a later
    // mismatch.
    QVERIFY2(f.d.errors.isEmpty(), qPrintable(f.d.errors.join('\n')));
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(page.table(PivotKind::Mean).rows.size(), 6);
    QCOMPARE(page.table(PivotKind::Methods).rows.size(), 2);
    QCOMPARE(page.progressBar()->value(), page.progressBar()->maximum());
    // The two wait texts must appear back to back, and zero open waits means every wait shown was
    // closed again.
    const int meanWait = f.d.shown.indexOf("WAIT: Proszę czekać, trwa obliczanie wyników...");
    QVERIFY(meanWait >= 0);
    QCOMPARE(f.d.shown.value(meanWait + 1), QString("WAIT: Proszę czekać, jeszcze chwila ..."));
    QCOMPARE(f.d.openWaits, 0);
    QAbstractItemModel* mean = page.grid(PivotKind::Mean)->model();
    QCOMPARE(mean->headerData(3, Qt::Horizontal).toString(), QString("_AzotanyNO3"));
    // Means use a decimal comma and three decimals; the z-score table below uses two.
    QCOMPARE(mean->index(0, 3).data().toString(), QString("12,346"));
    QCOMPARE(mean->index(1, 3).data(Qt::BackgroundRole).value<QColor>(), QColor(215, 215, 215));
    QCOMPARE(mean->index(2, 1).data(Qt::BackgroundRole).value<QColor>(), QColor(255, 255, 170));
    QCOMPARE(mean->index(2, 1).data(Qt::ForegroundRole).value<QColor>(), QColor(128, 0, 0));
    QCOMPARE(mean->index(0, 1).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    // Component columns at most 50 pixels; the laboratory codes whole, and
    // what a narrow column cuts told on hovering.
    QTableView* meanGrid = page.grid(PivotKind::Mean);
    // Width of the widest laboratory code in the grid's own font; the first column must be wider
    // so codes are never cut.
    int codes = 0;
    for (int r = 0; r < mean->rowCount(); ++r)
        codes = std::max(codes, meanGrid->fontMetrics().horizontalAdvance(mean->index(r, 0).data().toString()));
    QVERIFY2(meanGrid->columnWidth(0) > codes, qPrintable(QString::number(meanGrid->columnWidth(0))));
    for (int c = 1; c < mean->columnCount(); ++c)
        QVERIFY(meanGrid->columnWidth(c) <= 50);
    QCOMPARE(mean->index(0, 3).data(Qt::ToolTipRole).toString(), QString("12,346"));
    QVERIFY(mean->headerData(3, Qt::Horizontal, Qt::ToolTipRole).toString().contains("_AzotanyNO3"));
    QAbstractItemModel* z = page.grid(PivotKind::ZScore)->model();
    QCOMPARE(z->index(0, 2).data().toString(), QString("2,00"));
    QCOMPARE(z->index(0, 2).data(Qt::BackgroundRole).value<QColor>(), QColor(255, 255, 128));
    QCOMPARE(z->index(0, 3).data(Qt::BackgroundRole).value<QColor>(), QColor(255, 128, 128));
    // An invalid role value means no background is set for this cell at all, unlike the coloured
    // cells beside it.
    QVERIFY(!z->index(0, 1).data(Qt::BackgroundRole).isValid());

    // "RSD": the mean table again with [RSD] and [SD].
    page.setRsd(RsdSwitch::Rsd);
    page.findChild<QPushButton*>("meanButton")->click();
    QCOMPARE(mean->index(4, 0).data().toString(), QString("[RSD]"));
    QCOMPARE(mean->index(4, 1).data(Qt::BackgroundRole).value<QColor>(), QColor(239, 186, 61));

    // "Wydruk" of the mean table: the workbook opened, the table on the clipboard.
    tabs->setCurrentIndex(0);
    // Cleared so the clipboard checks can only pass on what the print put there.
    QApplication::clipboard()->clear();
    page.findChild<QPushButton*>("meanPrint")->click();
    QCOMPARE(opened.size(), 1);
    QVERIFY(QFileInfo(opened[0]).size() > 0);
    // The file name holds the table's tab caption and the sample the table was built for.
    QVERIFY(opened[0].endsWith("Średnia GM 2021.1.1.xlsx"));
    const QMimeData* clip = QApplication::clipboard()->mimeData();
    QVERIFY(clip);
    QVERIFY(clip->text().startsWith("Kod_lab\t_pH\tnp_pH\t"));
    QVERIFY(clip->html().contains("<td>12,346</td>"));
    page.findChild<QPushButton*>("zetaPrint")->click();
    QCOMPARE(opened.size(), 2);
    QVERIFY(opened[1].endsWith("Zeta GM 2021.1.1.xlsx"));
    // Another sample chosen since: the file is still named after the
    // sample the table holds.
    QVERIFY(ui::SampleLists::shared(f.s)->selectSample(kRound + ".2"));
    page.findChild<QPushButton*>("zetaPrint")->click();
    QCOMPARE(opened.size(), 3);
    QVERIFY2(opened[2].endsWith("Zeta GM 2021.1.1.xlsx"), qPrintable(opened[2]));
}

void TestResultsPage::noSampleIsTold()
{
    // Runs on sqlite only; no sample is ever selected here.
    Fixture f("sqlite", "2021");
    auto* tabs = new QTabWidget;
    for (const char* caption : {"Średnia", "Z-score", "Zeta", "Metody badań"})
        tabs->addTab(new QWidget, QString::fromUtf8(caption));
    ResultsPage page(f.s, tabs);
    // No file should be written or opened; the callback fails the test if it is reached.
    page.setPrintTarget(QString(), [](const QString&) { QFAIL("nothing to open"); });
    // Building without a sample returns false, still switches to the zeta tab (index 2) and adds
    // exactly one message.
    QVERIFY(!page.build(PivotKind::Zeta));
    QCOMPARE(tabs->currentIndex(), 2);
    QCOMPARE(f.d.messages.size(), 1);
    QVERIFY(f.d.messages[0].startsWith("Nie wybrano próbki"));
    // A table never built is not printed.
    QVERIFY(page.print(PivotKind::Zeta).isEmpty());
    QCOMPARE(f.d.messages.size(), 2);
}

void TestResultsPage::scoresWithoutMeaningAreNoted_data()
{
    QTest::addColumn<QString>("backend");
    for (const QString& b : testBackends())
        QTest::newRow(qPrintable(b)) << b;
}

// A component without a target RSD: its z-scores (stored as 0) are shown
// empty and grey, with the note under the table; other tables have none.
void TestResultsPage::scoresWithoutMeaningAreNoted()
{
    QFETCH(QString, backend);
    Fixture f(backend, "2021");
    // Reserved rows give the component an SD but a zero RSD2 and Qpt, which is the case the note
    // reports.
    f.addReserved("[SD]", "Azotany(NO3)", 2, 1.0);
    f.addReserved("[RSD2]", "Azotany(NO3)", 2, 0.0);
    f.addReserved("[Qpt]", "Azotany(NO3)", 2, 0.0);
    auto* tabs = new QTabWidget;
    for (const char* caption : {"Średnia", "Z-score", "Zeta", "Metody badań"})
        tabs->addTab(new QWidget, QString::fromUtf8(caption));
    ResultsPage page(f.s, tabs);
    ui::SampleLists::shared(f.s)->reloadSamples();
    QVERIFY(ui::SampleLists::shared(f.s)->selectSample(kSample));
    QVERIFY(page.build(PivotKind::ZScore));
    QAbstractItemModel* z = page.grid(PivotKind::ZScore)->model();
    // The stored zero is shown as an empty cell in the same grey the mean table uses.
    QCOMPARE(z->index(0, 2).data().toString(), QString());
    QCOMPARE(z->index(0, 2).data(Qt::BackgroundRole).value<QColor>(), QColor(215, 215, 215));
    QLabel* note = page.notesLabel(PivotKind::ZScore);
    QVERIFY(!note->isHidden());
    // The note text must equal calc::scoreGapLine's line for this sample, this component and the
    // stored-zero gap.
    QCOMPARE(note->text(), calc::scoreGapLine(kSample, {QString("Azotany(NO3)"), 2}, calc::ScoreGap::Rsd2ZeroStored));
    QVERIFY(page.build(PivotKind::Zeta));
    // The zeta table gets no note for this gap.
    QVERIFY(page.notesLabel(PivotKind::Zeta)->isHidden());
}

void TestResultsPage::tablesFollowTheChosenLaboratoryOrder_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<bool>("byCode");
    QTest::addColumn<QString>("first");
    for (const QString& b : testBackends()) {
        // Ordering by number puts L002 first once L001 is moved to 20; ordering by code keeps L001
        // first.
        QTest::addRow("%s Nr", qPrintable(b)) << b << false << "L002";
        QTest::addRow("%s Kod lab.", qPrintable(b)) << b << true << "L001";
    }
}

void TestResultsPage::tablesFollowTheChosenLaboratoryOrder()
{
    QFETCH(QString, backend);
    QFETCH(bool, byCode);
    QFETCH(QString, first);
    Fixture f(backend, "2021");
    // L001 last by participant number, first by code.
    f.db().execute("UPDATE TQ_Laboratoria SET Nr = 20 WHERE Kod_lab = 'L001'");
    // The order chosen on the laboratories page, which shares this list.
    const auto labs = admin::LaboratoryList::shared(f.s);
    // Set before the page exists, so the page takes the order from the shared list from its first
    // build.
    labs->setSort(byCode ? admin::LabSort::ByCode : admin::LabSort::ByNr);
    auto* tabs = new QTabWidget;
    for (const char* caption : {"Średnia", "Z-score", "Zeta", "Metody badań", "Obraz"})
        tabs->addTab(new QWidget, QString::fromUtf8(caption));
    ResultsPage page(f.s, tabs);
    ui::SampleLists::shared(f.s)->reloadSamples();
    QVERIFY(ui::SampleLists::shared(f.s)->selectSample(kSample));
    // The spy is attached before the build so it records the first progress step.
    QSignalSpy progress(&page, &ResultsPage::buildProgress);
    QVERIFY(page.build(PivotKind::Mean));
    QStringList laboratories;  // the table's laboratory rows, reserved rows aside
    // Rows whose code starts with '[' are reserved rows and are left out of the order check.
    for (const auto& row : page.table(PivotKind::Mean).rows)
        if (!row.value(0).toString().startsWith('['))
            laboratories << row.value(0).toString();
    QCOMPARE(laboratories.value(0), first);
    // The report page's bar is moved from 1 to the number of laboratories on the list.
    QVERIFY(progress.size() >= 2);
    // (Eight on the list: the reserved pair of the older assessment is left out.)
    QCOMPARE(progress.first(), (QList<QVariant>{1, 8}));
    QCOMPARE(progress.last(), (QList<QVariant>{8, 8}));
}

QTEST_MAIN(TestResultsPage)
#include "tst_results_page.moc"
