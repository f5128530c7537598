/*
 * Tests the charts page as a user would use it. The page follows the sample and component chosen
 * in the shared ui::SampleLists, showing them in read-only fields. Only the "Wykres" button reads
 * the radio buttons, check box and factor box and reloads the chart. Copy, print and save act on
 * the last drawn ChartData. The file chooser and print preview are replaced by lambdas so no
 * dialog opens. Messages and errors are collected by the fixture's ScriptedDialogs.
 */
#include "chartfixture.h"

#include "ui/samplelists.h"
#include "charts/widgets/chartspage.h"
#include "charts/drawing/performancechart.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace charts;
using namespace chartfixture;

namespace {

// Two components of the sample; pH with four laboratories around X = 2.
void fill(Fixture& f)
{
    // Around X = 2, SD is 0.5 and Qpt is 0.3, so the year decides which one the band uses.
    f.addReserved(2, 0.1, 0.5, 0.3);
    f.addLab("L002", 2.1, 0.2);
    // L001 (25) and L004 (0.15) lie outside 20 and 0.2 with x10, but inside with x100. L003 has no
    // uncertainty.
    f.addLab("L001", 25, 1.0);
    f.addLab("L003", 1.9, nullNumber());
    f.addLab("L004", 0.15, 0.01);
    // K2O number 2 is a second component with a single laboratory and no reserved rows.
    f.add("L001", 40.0, 1.0, 40.0, "K2O", 2);
}

}  // namespace

class TestChartsPage : public QObject {
    Q_OBJECT

private slots:
    void controlsAndDrawing();
    void copyPrintAndSave();
    void nothingChosenOrDrawn();
};

void TestChartsPage::controlsAndDrawing()
{
    // The year is 2017, so s comes from [Qpt] (0.3).
    Fixture f("sqlite", "2017");
    fill(f);
    ChartsPage page(f.s);
    page.resize(1200, 800);
    // The list is shared through the session. Selecting a sample in it fills the page's fields.
    auto lists = ui::SampleLists::shared(f.s);
    lists->reloadSamples();
    QVERIFY(lists->selectSample(kSample));
    QCOMPARE(page.findChild<QLineEdit*>("sampleField")->text(), kSample);
    QCOMPARE(page.findChild<QLineEdit*>("componentField")->text(), QString("pH"));
    QVERIFY(page.findChild<QLineEdit*>("sampleField")->isReadOnly());
    // Initial choices: by code, gross errors shown with x10 ready, the band at 2s.
    QVERIFY(page.findChild<QRadioButton*>("inOrderRadio")->isChecked());
    QVERIFY(!page.findChild<QCheckBox*>("hideGrossBox")->isChecked());
    QCOMPARE(page.findChild<QComboBox*>("grossFactorBox")->currentText(), QString("x10"));
    QCOMPARE(page.findChild<QGroupBox*>("sdGroup")->title(), QString("SD:"));
    QVERIFY(page.findChild<QRadioButton*>("sd2Radio")->isChecked());
    QCOMPARE(page.findChild<QPushButton*>("printButton")->text(), QString("  Wydruk  "));
    QCOMPARE(page.chart()->title(), QString("Wykres"));

    page.findChild<QPushButton*>("drawButton")->click();
    // Any message or error shown during drawing fails the test, and the dialog texts are printed.
    QVERIFY2(f.d.messages.isEmpty() && f.d.errors.isEmpty(), qPrintable(f.d.shown.join('\n')));
    QCOMPARE(page.chart()->title(), QString("GM 2021.1.1 składnik: pH"));
    QCOMPARE(page.laboratoriesDrawn(), 4);
    QCOMPARE(page.findChild<QLabel*>("countLabel")->text(), QString("Laboratoriów na wykresie: 4"));
    QCOMPARE(page.chart()->data().points.first().kodLab, QString("L001"));
    QCOMPARE(page.chart()->data().s, 0.3);  // 2017: [Qpt]
    // The factor 2 comes from the default choice, sd2Radio.
    QCOMPARE(page.chart()->data().sdFactor, 2);

    // "rosnąco", "bez błędnych" with x10 and "x1": the choices reach the chart.
    page.findChild<QRadioButton*>("ascendingRadio")->click();
    page.findChild<QCheckBox*>("hideGrossBox")->click();
    page.findChild<QRadioButton*>("sd1Radio")->click();
    // Choices alone do not redraw.
    QCOMPARE(page.chart()->data().sdFactor, 2);
    page.findChild<QPushButton*>("drawButton")->click();
    const ChartData& d = page.chart()->data();
    QCOMPARE(d.sdFactor, 1);
    QStringList order, hidden;
    for (const ChartPoint& p : d.points) {
        order << p.kodLab;
        if (p.excluded)
            hidden << p.kodLab;
    }
    // Ascending order uses each result, not the drawn value. Hidden L004 (0.15) comes first, even
    // though it is drawn at X = 2, above L003 at 1.9.
    QCOMPARE(order, QStringList({"L004", "L003", "L002", "L001"}));
    QCOMPARE(hidden, QStringList({"L004", "L001"}));
    QCOMPARE(page.findChild<QLabel*>("countLabel")->text(),
             QString("Laboratoriów na wykresie: 4\n(ukryte błędy grube: 2)"));
    // At x100 both L001 and L004 lie within range, so nothing is hidden after redrawing.
    page.findChild<QComboBox*>("grossFactorBox")->setCurrentText("x100");
    page.findChild<QPushButton*>("drawButton")->click();
    for (const ChartPoint& p : page.chart()->data().points)
        QVERIFY(!p.excluded);

    // Another component chosen in the shared list: the field follows, the
    // chart waits for "Wykres".
    lists->setComponentRow(1);
    QCOMPARE(page.findChild<QLineEdit*>("componentField")->text(), QString("K2O"));
    QCOMPARE(page.chart()->title(), QString("GM 2021.1.1 składnik: pH"));
    page.findChild<QPushButton*>("drawButton")->click();
    QCOMPARE(page.chart()->title(), QString("GM 2021.1.1 składnik: K2O"));
    QCOMPARE(page.laboratoriesDrawn(), 1);

    // Buttons follow the operator's rights.
    f.s.login.permissionClass = 4;
    page.applyPermissions();
    QVERIFY(!page.findChild<QPushButton*>("drawButton")->isEnabled());
    f.s.login.permissionClass = 1;
    page.applyPermissions();
    QVERIFY(page.findChild<QPushButton*>("drawButton")->isEnabled());
}

void TestChartsPage::copyPrintAndSave()
{
    Fixture f("sqlite", "2021");
    fill(f);
    ChartsPage page(f.s);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList asked;
    QString answer;
    // Each request records the caption, suggested file name and filter, then returns the current
    // answer. An empty answer acts as a cancel.
    page.setFileChooser([&](const QString& caption, const QString& suggested, const QString& filter) {
        asked << caption + "|" + QFileInfo(suggested).fileName() + "|" + filter;
        return answer;
    });
    QList<ChartData> previewed;
    page.setPrintPreview([&](const ChartData& d) { previewed << d; });
    auto lists = ui::SampleLists::shared(f.s);
    lists->reloadSamples();
    QVERIFY(lists->selectSample(kSample));
    // draw() returns true once a chart is loaded.
    QVERIFY(page.draw());

    // "Kopiuj": the picture on white on the clipboard.
    QApplication::clipboard()->clear();
    page.findChild<QPushButton*>("copyButton")->click();
    const QImage copied = QApplication::clipboard()->image();
    QVERIFY(!copied.isNull());
    QCOMPARE(copied.size(), QSize(1600, 1000));
    // A corner pixel is white, so the copy includes the white background.
    QCOMPARE(QColor(copied.pixel(3, 3)), QColor(Qt::white));

    page.findChild<QPushButton*>("printButton")->click();
    QCOMPARE(previewed.size(), 1);
    QCOMPARE(previewed[0].title, QString("GM 2021.1.1 składnik: pH"));
    QCOMPARE(previewed[0].points.size(), 4);

    // Saving: the name asked for, the suffix added, a refusal told.
    answer = dir.filePath("wykres");
    // The answer "wykres" has no suffix, so ".png" is appended.
    const QString png = page.savePng();
    QCOMPARE(png, dir.filePath("wykres.png"));
    QCOMPARE(QImage(png).size(), QSize(1600, 1000));
    // The suggested name is built from the sample and the component.
    QCOMPARE(asked.value(0), QString("Zapisz wykres|GM 2021.1.1 pH.png|Obraz PNG (*.png)"));
    answer = dir.filePath("wykres.pdf");
    QCOMPARE(page.savePdf(), answer);
    QVERIFY(QFileInfo(answer).size() > 0);
    answer.clear();
    // A cancelled choice returns an empty path and reports no error.
    QVERIFY(page.savePng().isEmpty());
    QVERIFY(f.d.errors.isEmpty());
    answer = dir.filePath("brak/wykres.png");
    // A missing folder returns an empty path and reports exactly one error.
    QVERIFY(page.savePng().isEmpty());
    QCOMPARE(f.d.errors.size(), 1);
    QVERIFY(f.d.errors[0].startsWith("Nie zapisano wykresu do pliku"));
}

void TestChartsPage::nothingChosenOrDrawn()
{
    Fixture f("sqlite", "2021");
    ChartsPage page(f.s);
    page.setFileChooser([](const QString&, const QString&, const QString&) -> QString {
        return "unused";
    });
    page.setPrintPreview([](const ChartData&) { QFAIL("no chart to preview"); });
    // Before any drawing, copy, print and PDF save each refuse with the same "draw first" message,
    // giving three messages in all. The preview lambda fails the test if it is ever called.
    QVERIFY(!page.copy());
    QVERIFY(!page.print());
    QVERIFY(page.savePdf().isEmpty());
    QCOMPARE(f.d.messages.size(), 3);
    QCOMPARE(f.d.messages[0], QString("Najpierw narysuj wykres przyciskiem \"Wykres\"."));
    // Drawing with no sample chosen fails with its own message and leaves the placeholder title in
    // place.
    QVERIFY(!page.draw());
    QCOMPARE(f.d.messages.size(), 4);
    QVERIFY(f.d.messages[3].startsWith("Nie wybrano próbki i składnika"));
    QCOMPARE(page.chart()->title(), QString("Wykres"));
}

QTEST_MAIN(TestChartsPage)
#include "tst_chartspage.moc"
