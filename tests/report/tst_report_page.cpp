/*
 * Drives the report page as a user would, once per test database backend, on top of a shared
 * Fixture whose scripted dialogs record errors, messages and open waits, and which records every
 * chart it draws. Each test builds a ReportPage over the fixture's session and points its output
 * at a temporary directory. A callback collects the files the page would open. The template
 * folders hold a freshly written template. The shared sample lists are set to the first sample
 * before a report is made, and the expected document path carries that sample's code. Results are
 * checked on the page's widgets, the files written, the fixture's records and the database.
 */
#include "reportfixture.h"
#include "windowprobe.h"

#include "ui/samplelists.h"
#include "report/widgets/reportpage.h"
#include "store/dataset.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include "charts/drawing/performancechart.h"
#include "ui/chartoptionsbox.h"

#include <QBuffer>
#include <QRadioButton>
#include <QtTest>

using namespace report;
using namespace reportfixture;

// Each test slot has a matching _data slot that adds one row per backend, and some add a second
// column. QtTest runs the test once per row, and the test reads the row back with QFETCH.
class TestReportPage : public QObject {
    Q_OBJECT

private slots:
    void reportFromThePage_data();
    void reportFromThePage();
    void performanceChartsInTheReport_data();
    void performanceChartsInTheReport();
    void settingsAreEditedAndARefusalIsShown_data();
    void settingsAreEditedAndARefusalIsShown();
    void reportLeavesTheWindowFreeAndCancels_data();
    void reportLeavesTheWindowFreeAndCancels();
};

namespace {

// findChildren searches recursively, so this returns the text of every label anywhere under the
// page. A caption can then be checked without knowing its object name.
QStringList labels(const QWidget& w)
{
    QStringList out;
    for (const QLabel* l : w.findChildren<QLabel*>())
        out << l->text();
    return out;
}

// If no button has this object name, QVERIFY2 records the failure with the name as its message and
// returns from this helper before any click happens.
void click(QWidget& page, const char* name)
{
    auto* b = page.findChild<QPushButton*>(name);
    QVERIFY2(b, name);
    b->click();
}

}  // namespace

// One row per backend, named after the backend so a failure shows which database it came from.
void TestReportPage::reportFromThePage_data()
{
    QTest::addColumn<QString>("backend");
    for (const QString& b : testBackends())
        QTest::newRow(qPrintable(b)) << b;
}

// Covers the page's fixed texts, the set-size switch, the laboratory grid, the refusal when there
// is no chart renderer, and then a full report that writes its files.
void TestReportPage::reportFromThePage()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    // Chart keys are a sample code and a component joined by '|', the same form in which f.drawn
    // is compared once the report is done.
    f.chartLabs = {{kFirst + "|pH", 8}, {kSecond + "|pH", 8}};
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeReportTemplate(dir.filePath(TemplateFileName)));
    ReportPage page(f.s);
    QStringList opened;
    // Files the page would open are appended to opened instead, so the test can check exactly
    // which document was produced.
    page.setOutputTarget(dir.filePath("raporty"), [&](const QString& file) { opened << file; });
    // The folder "brak" is never created, yet the report below still succeeds. The template is
    // therefore taken from the second folder in the list, after the missing first one is passed
    // over.
    page.setTemplateFolders({dir.filePath("brak"), dir.path()});

    // What the page shows.
    for (const char* text : {"Raportowana runda:", "Ustaw się na pierwszej próbie z danej rundy.", "ilośc prób w serii"})
        QVERIFY2(labels(page).contains(text), qPrintable(text));
    // setBox starts unchecked, and the count box starts on "2" out of its three entries.
    auto* set = page.findChild<QCheckBox*>("setBox");
    QCOMPARE(set->text(), QString("Kpl prób w serii:"));
    QVERIFY(!set->isChecked());
    auto* count = page.findChild<QComboBox*>("setCountBox");
    QCOMPARE(count->count(), 3);
    QCOMPARE(count->currentText(), QString("2"));
    QCOMPARE(page.findChild<QCheckBox*>("tablesBox")->text(), QString("Tabele"));
    QCOMPARE(page.findChild<QCheckBox*>("chartsBox")->text(), QString("Wykresy"));
    QCOMPARE(page.findChild<QPushButton*>("makeReportButton")->text(), QString("Wykonaj raport"));
    // While the box is unchecked the set size is 1. Once it is checked, the size becomes the count
    // box's current value, which is 2 here.
    QCOMPARE(page.setSize(), 1);
    set->setChecked(true);
    QCOMPARE(page.setSize(), 2);

    page.reloadLists();
    // reloadLists fills this grid. The row count is taken right after that reload.
    QTableView* labs = page.findChild<QTableView*>("reportLabsGrid");
    QCOMPARE(labs->model()->rowCount(), 13);  // without [SD] and [RSD] in a year of [Qpt]
    QStringList shown;
    // Only the columns the grid leaves visible are collected. The model may hold more columns than
    // the three names expected.
    for (int c = 0; c < labs->model()->columnCount(); ++c)
        if (!labs->isColumnHidden(c))
            shown << labs->model()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(shown, (QStringList{"Nr", "Kod_lab", "Laboratorium"}));

    // The lists are shared per session, so the page reads this same object. Its sample and
    // component row are set before the report and must be unchanged after it.
    auto lists = ui::SampleLists::shared(f.s);
    lists->reloadSamples();
    QVERIFY(lists->selectSample(kFirst));
    lists->setComponentRow(1);

    // Charts asked for with no renderer: told, nothing written.
    page.setCharts({});
    // When charts are wanted but the renderer list is empty, makeReportClicked returns an empty
    // path, reports an error and opens nothing.
    QVERIFY(page.makeReportClicked().isEmpty());
    QVERIFY2(f.d.errors.join('\n').contains("Wykresy nie są dostępne"), qPrintable(f.d.errors.join('\n')));
    QVERIFY(opened.isEmpty());

    page.setCharts(f.charts());
    // Errors left by the refused attempt are cleared, so the check after the click sees only
    // errors from this run.
    f.d.errors.clear();
    // Going through the button rather than calling makeReportClicked directly also covers its
    // signal connection.
    click(page, "makeReportButton");
    QVERIFY2(f.d.errors.isEmpty(), qPrintable(f.d.errors.join('\n')));
    QCOMPARE(f.d.messages.last(), QString("Raport wykonany."));
    QCOMPARE(opened, QStringList{QDir(dir.filePath("raporty")).filePath("GM 2021.1.1.docx")});
    QCOMPARE(QDir(dir.filePath("raporty")).entryList({"*.xlsx"}).size(), 8);
    // Both chart keys given in chartLabs are drawn, in the order they were listed.
    QCOMPARE(f.drawn, (QStringList{kFirst + "|pH", kSecond + "|pH"}));
    // The progress bar ends full after a successful run.
    QCOMPARE(page.progressBar()->value(), page.progressBar()->maximum());
    // Every wait the run opened in the scripted dialogs has been closed again.
    QCOMPARE(f.d.openWaits, 0);
    // The lists stay where the user left them.
    QCOMPARE(lists->currentSample(), kFirst);
    QCOMPARE(lists->componentRow(), 1);
    // The settings the report read are on screen, on the last row.
    QCOMPARE(page.settings().size(), 1);
    QCOMPARE(page.settings().current(), 0);
    QCOMPARE(page.settings().value("Ilosc").toInt(), TemplateInsertionParagraph);
}

// Two rows per backend: "run" lets the report finish, and "Anuluj" cancels it while it is in
// progress.
void TestReportPage::reportLeavesTheWindowFreeAndCancels_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<bool>("cancel");
    for (const QString& b : testBackends()) {
        QTest::newRow(qPrintable(b + " run")) << b << false;
        QTest::newRow(qPrintable(b + " Anuluj")) << b << true;
    }
}

// A report must keep the window's event loop running and offer a cancel. A cancelled run must
// leave no document, no opened file and no success message. The table TQ_Badania must be untouched
// in both cases.
void TestReportPage::reportLeavesTheWindowFreeAndCancels()
{
    QFETCH(QString, backend);
    QFETCH(bool, cancel);
    Fixture f(backend);
    f.chartLabs = {{kFirst + "|pH", 8}};
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeReportTemplate(dir.filePath(TemplateFileName)));
    ReportPage page(f.s);
    QStringList opened;
    page.setOutputTarget(dir.filePath("raporty"), [&](const QString& file) { opened << file; });
    page.setTemplateFolders({dir.path()});
    page.setCharts(f.charts());
    page.findChild<QCheckBox*>("tablesBox")->setChecked(true);
    page.findChild<QCheckBox*>("chartsBox")->setChecked(true);
    page.reloadLists();
    auto lists = ui::SampleLists::shared(f.s);
    lists->reloadSamples();
    QVERIFY(lists->selectSample(kFirst));
    // This snapshot is compared after the run to show that making a report writes nothing to
    // TQ_Badania.
    const QStringList before = tableContent(f.db(), "TQ_Badania");

    WindowProbe probe;
    // The probe watches the scripted dialogs and is given the cancel flag for this row. Its flags
    // afterwards show that a wait was reached inside an event loop, that a timer fired during it
    // and that a cancel was offered.
    probe.watch(f.d, cancel);
    const QString document = page.makeReportClicked();
    QVERIFY(probe.reached);
    QVERIFY(probe.inEventLoop);
    QVERIFY(probe.timerFired);
    QVERIFY(probe.cancelOffered);
    // The dialogs' cancel request is cleared once the run ends, whether or not it was used.
    QVERIFY(!f.d.cancel);
    QCOMPARE(f.d.openWaits, 0);
    QVERIFY2(f.d.errors.isEmpty(), qPrintable(f.d.errors.join('\n')));
    QCOMPARE(tableContent(f.db(), "TQ_Badania"), before);
    const QString expected = QDir(dir.filePath("raporty")).filePath("GM 2021.1.1.docx");
    // Cancelled: the expected file must not exist, and the returned path is empty.
    if (cancel) {
        QVERIFY(document.isEmpty());
        QVERIFY(opened.isEmpty());
        QVERIFY(!QFile::exists(expected));
        QVERIFY(!f.d.messages.contains("Raport wykonany."));
    } else {
        QCOMPARE(document, expected);
        QCOMPARE(opened, QStringList{expected});
        // The chart was drawn by the window's thread for the worker.
        QCOMPARE(f.drawn, QStringList{kFirst + "|pH"});
    }
}

void TestReportPage::performanceChartsInTheReport_data()
{
    QTest::addColumn<QString>("backend");
    for (const QString& b : testBackends())
        QTest::newRow(qPrintable(b)) << b;
}

// With the set box on and tables off, the report holds only charts, for both samples of the
// series. Their pictures are compared byte for byte with charts rendered directly.
void TestReportPage::performanceChartsInTheReport()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    // Eight laboratories of K in the second sample, nine elsewhere.
    f.db().execute("UPDATE TQ_Badania SET Wynik = NULL WHERE Probka = ? AND Skladnik = 'K' AND Kod_lab = 'L09'",
                   {kSecond});
    QTemporaryDir dir;
    QVERIFY(writeReportTemplate(dir.filePath(TemplateFileName)));
    ReportPage page(f.s);
    page.setOutputTarget(dir.filePath("raporty"), {});
    page.setTemplateFolders({dir.path()});
    // Tables are turned off and the set box on, so the set size is 2. That is why pictures of both
    // GM 2021.1.1 and GM 2021.1.2 appear in the body.
    page.findChild<QCheckBox*>("tablesBox")->setChecked(false);
    page.findChild<QCheckBox*>("setBox")->setChecked(true);
    auto lists = ui::SampleLists::shared(f.s);
    lists->reloadSamples();
    QVERIFY(lists->selectSample(kFirst));
    const QString document = page.makeReportClicked();
    QVERIFY2(!document.isEmpty(), qPrintable(f.d.errors.join('\n')));
    office::DocxDocument doc;
    QVERIFY(doc.open(document));
    // Four picture lines follow the template's insertion paragraph, ordered by component first and
    // then by sample within each component.
    QCOMPARE(doc.bodyLines().mid(TemplateInsertionParagraph, 4),
             (QStringList{"[obraz: GM 2021.1.1 — pH]", "[obraz: GM 2021.1.2 — pH]", "[obraz: GM 2021.1.1 — K]",
                          "[obraz: GM 2021.1.2 — K]"}));
    // image1.png is the first picture in the body, kFirst with pH. Its PNG size must be 1600 by
    // 1000.
    const QByteArray png = docxfixture::entry(document, "word/media/image1.png");
    QCOMPARE(office::DocxDocument::pngSize(png), QSize(1600, 1000));

    // The charts are drawn with the options the page shows, which start as
    // the charts page's do.
    auto* options = page.findChild<ui::ChartOptionsBox*>("chartOptions");
    QVERIFY(options);
    // A default-constructed ChartOptions is the starting state the options box must match, field
    // by field.
    const charts::ChartOptions initial;
    QCOMPARE(options->options().sdFactor, initial.sdFactor);
    QCOMPARE(options->options().hideGross, initial.hideGross);
    QCOMPARE(options->options().ascending, initial.ascending);
    const calc::Component ph{"pH", 1};
    // Renders the chart for kFirst and pH from the database with the given options and encodes it
    // as PNG. The report's embedded picture can then be compared byte for byte.
    auto pictureOf = [&](const charts::ChartOptions& o) {
        const QImage image = charts::renderChart(charts::loadChart(f.db(), f.s.year, kFirst, ph, o));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    };
    QCOMPARE(png, pictureOf(initial));
    // These two radio buttons set sdFactor to 1 and ascending to true, the same values as in
    // chosen below.
    page.findChild<QRadioButton*>("sd1Radio")->setChecked(true);
    page.findChild<QRadioButton*>("ascendingRadio")->setChecked(true);
    const QString again = page.makeReportClicked();
    QVERIFY2(!again.isEmpty(), qPrintable(f.d.errors.join('\n')));
    charts::ChartOptions chosen;
    chosen.sdFactor = 1;
    chosen.ascending = true;
    const QByteArray drawn = docxfixture::entry(again, "word/media/image1.png");
    QCOMPARE(drawn, pictureOf(chosen));
    // Without this check, an option change that had no visible effect would still let the
    // comparison before it pass.
    QVERIFY(drawn != png);
}

void TestReportPage::settingsAreEditedAndARefusalIsShown_data()
{
    QTest::addColumn<QString>("backend");
    for (const QString& b : testBackends())
        QTest::newRow(qPrintable(b)) << b;
}

// The settings grid loads on the settings button and is read-only until edit is pressed. The
// indicator turns red while editing and green after a save. A save the database refuses keeps the
// typed value and blocks both the report and leaving the page.
void TestReportPage::settingsAreEditedAndARefusalIsShown()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    // A second settings row for 2021, so the dataset holds two rows and the current one can be
    // checked as the last.
    f.db().execute("INSERT INTO TQ_Ustawienia (Lp, Parametr, Ilosc, Rok) VALUES (2, 'Drugi', 3, '2021')");
    ReportPage page(f.s);
    auto* indicator = page.findChild<QLabel*>("settingsIndicator");
    // After loading, the current row is the last one, index 1.
    click(page, "settingsButton");
    store::DataSet& settings = page.settings();
    QCOMPARE(settings.size(), 2);
    QCOMPARE(settings.current(), 1);
    QVERIFY(settings.readOnly());

    click(page, "settingsEditButton");
    // The indicator's state is read from its "colour" property as a hex text.
    QCOMPARE(indicator->property("colour").toString(), QString("#FF0000"));
    const int ilosc = settings.fieldIndex("Ilosc");
    // Row 1 is the row inserted above, with Lp 2. The save must write 5 into it in the database.
    QVERIFY(settings.setData(settings.index(1, ilosc), 5, Qt::EditRole));
    click(page, "settingsSaveButton");
    QCOMPARE(indicator->property("colour").toString(), QString("#008000"));
    QCOMPARE(f.db().scalar("SELECT Ilosc FROM TQ_Ustawienia WHERE Lp = 2").toInt(), 5);
    QVERIFY(settings.readOnly());

    // A save the database refuses is told in Polish; what was typed stays
    // and the page stays in editing.
    click(page, "settingsEditButton");
    QVERIFY(settings.setData(settings.index(1, ilosc), 7, Qt::EditRole));
    // Dropping the table makes the next save fail inside the database.
    f.db().execute("DROP TABLE TQ_Ustawienia");
    // Exactly one error is reported. The edited value stays in the dataset and the indicator stays
    // red.
    QVERIFY(!page.saveSettings());
    QCOMPARE(f.d.errors.size(), 1);
    QVERIFY(!f.d.errors.first().isEmpty());
    QCOMPARE(settings.value(1, "Ilosc").toInt(), 7);
    QCOMPARE(indicator->property("colour").toString(), QString("#FF0000"));
    // Nor does a report start on it.
    QVERIFY(page.makeReportClicked().isEmpty());
    QVERIFY(!f.d.messages.contains("Raport wykonany."));
    // leave() returns false while the refused edit is still pending.
    QVERIFY(!page.leave());
}

QTEST_MAIN(TestReportPage)
#include "tst_report_page.moc"
