/*
 * Drives the calculations page and the cycles page of a round of proficiency results against a
 * test database, once for each backend that testBackends() lists. Each test builds a Fixture,
 * inserts rows with addRound or raw SQL, then builds both pages on the one session and calls
 * reloadSamples before checking anything. ScriptedDialogs stands in for every prompt: answers
 * (texts, yesNo) are queued before the action that asks for them, and what the code showed (shown,
 * errors, messages) is read back afterwards. The checks cover shared lists, steps and full
 * calculation, password-guarded correction, the spreadsheet printout, formatting, trial-table
 * routing, score-gap messages, a cancellable full calculation and grid widths.
 */
#include "builtinpasswords.h"
#include "scripteddialogs.h"
#include "testdb.h"
#include "windowprobe.h"

#include "calc/calculation.h"
#include "calc/widgets/calculationspage.h"
#include "calc/widgets/cyclespage.h"
#include "ui/samplelists.h"
#include "store/dataset.h"

#include <QCheckBox>
#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using namespace calc;

namespace {

// Passed to the session as its year; the SQL in this file writes Rok 2021 literally, so both must
// agree.
const QString kYear = "2021";

struct Fixture {
    TestDb t;
    ScriptedDialogs d;
    // Declared after t and d on purpose: members are built in declaration order, and this
    // constructor reads *t.db and d.
    store::Session s;
    explicit Fixture(const QString& backend) : t(makeTestDb(backend, false)), s(*t.db, d, kYear)
    {
        // The inserted rows carry Kod_operatora 'org1', matching this login.
        s.login.loginCode = "org1";
        s.login.operatorCode = "org1";
        s.login.permissionClass = 1;
    }
    void addResult(int id, const QString& sample, const QString& lab, const QString& component, int nr, double wynik,
                   const QVariant& blok = false)
    {
        // Dane holds the result as text with a decimal comma, so 2.5 is stored as "2,5".
        // Niepewnosc is always 0.5. The bound list follows the placeholders in order, and blok is
        // a QVariant so a caller can pass true.
        t.db->execute("INSERT INTO TQ_Badania (Id, Kod_lab, Kod_operatora, Probka, Skladnik, Nr, Wynik_wej, Niepewnosc, "
                      "Dane, Blok, Rok) VALUES (?, ?, 'org1', ?, ?, ?, ?, 0.5, ?, ?, 2021)",
                      {id, lab, sample, component, nr, wynik, QString::number(wynik).replace('.', ','), blok});
    }
    // Two samples; the first has pH (eight results of case 22) and K2O.
    void addRound()
    {
        // Laboratories L1 to L8 get these values in order with ids 1 to 8, so L5 holds 100, the
        // value the step test expects to be replaced.
        const QList<double> values{1, 2, 3, 4, 100, 2.5, 3.5, 1.5};
        int id = 1;
        for (int i = 0; i < values.size(); ++i)
            addResult(id++, "GM 2021.1.1", QString("L%1").arg(i + 1), "pH", 1, values[i]);
        // Id 9, blocked: the K2O component has one result but no working rows.
        addResult(id++, "GM 2021.1.1", "L9", "K2O", 2, 12.5, true);
        // Id 10, the second sample, so the samples list has two rows; the first sample ends up
        // with nine rows, eight pH and one K2O.
        addResult(id++, "GM 2021.1.2", "L1", "pH", 1, 5);
    }
};

// Reads one field from every row, in the data set's row order; indexOf on the result gives the row
// of a laboratory, or -1 when it is absent.
QStringList column(const store::DataSet& d, const QString& field)
{
    QStringList values;
    for (int r = 0; r < d.size(); ++r)
        values << d.value(r, field).toString();
    return values;
}

}  // namespace

// Each slot with a _data partner runs once per row the partner adds, so most tests repeat for
// every backend.
class TestCalcPages : public QObject {
    Q_OBJECT

private slots:
    void listsAreSharedAndDriveTheWorkingList_data();
    void listsAreSharedAndDriveTheWorkingList();
    void stepsAndFullCalculationShowTheirValues_data();
    void stepsAndFullCalculationShowTheirValues();
    void correctionNeedsThePassword_data();
    void correctionNeedsThePassword();
    void printWritesTheWorkingList_data();
    void printWritesTheWorkingList();
    void formatRowAndAllResults_data();
    void formatRowAndAllResults();
    void trialBoxRoutesEveryButton_data();
    void trialBoxRoutesEveryButton();
    void trialCopyReplacesTheSamplesRows_data();
    void trialCopyReplacesTheSamplesRows();
    void pagesTellScoresWithoutMeaning_data();
    void pagesTellScoresWithoutMeaning();
    void fullCalculationLeavesTheWindowFreeAndCancels_data();
    void fullCalculationLeavesTheWindowFreeAndCancels();
    void gridsReadWholeOnASmallScreen();
};

void TestCalcPages::listsAreSharedAndDriveTheWorkingList_data()
{
    QTest::addColumn<QString>("backend");
    for (const QString& b : testBackends())
        QTest::newRow(qPrintable(b)) << b;
}

// Both pages share one set of sample and component lists, so a choice on either page moves the
// working list of the cycles page and the results of the calculations page.
void TestCalcPages::listsAreSharedAndDriveTheWorkingList()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    f.addRound();
    CalculationsPage calculations(f.s);
    CyclesPage cycles(f.s);
    // Only the calculations page reloads, yet the cycles page sees the data too, because the lists
    // are one object.
    calculations.reloadSamples();
    QCOMPARE(&calculations.lists(), &cycles.lists());
    QCOMPARE(calculations.lists().samples()->rowCount(), 2);
    QCOMPARE(calculations.lists().currentSample(), QStringLiteral("GM 2021.1.1"));
    QCOMPARE(calculations.findChild<QLineEdit*>("sampleField")->text(), QStringLiteral("GM 2021.1.1"));
    // Two components of the current sample: pH and K2O.
    QCOMPARE(calculations.lists().components()->rowCount(), 2);
    // The eight unblocked pH rows of the first sample.
    QCOMPARE(cycles.working().size(), 8);
    QCOMPARE(calculations.results().size(), 8);

    // A component chosen on one page is the current one on the other.
    cycles.findChild<QTableView*>("cyclesComponentGrid")
        ->setCurrentIndex(cycles.lists().components()->index(1, 0));
    // Row 1 of the component grid is K2O; the check relies on that order.
    QCOMPARE(calculations.findChild<QLineEdit*>("componentField")->text(), QStringLiteral("K2O"));
    QCOMPARE(cycles.working().size(), 0);  // its only result is blocked
    QCOMPARE(calculations.results().size(), 1);
    // The results list keeps blocked rows and draws them maroon on peach.
    const QModelIndex cell = calculations.results().index(0, 0);
    QCOMPARE(calculations.results().data(cell, Qt::BackgroundRole).value<QColor>(), QColor(247, 220, 200));
    QCOMPARE(calculations.results().data(cell, Qt::ForegroundRole).value<QColor>(), QColor(128, 0, 0));

    // Ticked on the calculations page and read on the cycles page, which shows that the flag lives
    // in the shared lists.
    calculations.findChild<QCheckBox*>("rsd2ZeroBox")->setChecked(true);
    QCOMPARE(cycles.rsdLabel()->text(), QStringLiteral("RSD = 0"));
    QVERIFY(cycles.lists().rsd2Zero());
}

void TestCalcPages::stepsAndFullCalculationShowTheirValues_data()
{
    listsAreSharedAndDriveTheWorkingList_data();
}

// Walks the cycles page through a reset, one step and a full calculation, then resets again,
// checking the fields and the working list after each.
void TestCalcPages::stepsAndFullCalculationShowTheirValues()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    f.addRound();
    CalculationsPage calculations(f.s);
    CyclesPage cycles(f.s);
    calculations.reloadSamples();
    // After a reset xStar shows the placeholder "X" and the step counter is 0.
    cycles.runStep(Step::Reset);
    QCOMPARE(cycles.fields().xStar, std::string("X"));
    QCOMPARE(cycles.fields().krok, std::string("0"));
    cycles.runStep(Step::OneStep);
    // The median start: 100 is replaced by the upper limit and marked.
    QCOMPARE(cycles.fields().krok, std::string("1"));
    // p is the number of results taken into the calculation, here all eight.
    QCOMPARE(cycles.fields().p, std::string("8"));
    QVERIFY(cycles.fields().xStar != std::string("X"));
    // L5 is the laboratory that reported 100.
    const int row = column(cycles.working(), "Kod_lab").indexOf("L5");
    QCOMPARE(cycles.working().value(row, "Status").toString(), QStringLiteral("zm"));
    QCOMPARE(cycles.working().data(cycles.working().index(row, 7), Qt::BackgroundRole).value<QColor>(),
             QColor(255, 255, 170));

    cycles.calculate();
    // The full calculation appends eight reserved rows, one per statistic row, to the eight
    // results: 16 in all.
    QCOMPARE(cycles.working().size(), 16);
    QVERIFY(column(cycles.working(), "Kod_lab").contains("[X*]"));
    const int reserved = column(cycles.working(), "Kod_lab").indexOf("[X*]");
    // QCOMPARE on doubles uses Qt's fuzzy comparison, so the expected 2.83 need not be bit-exact.
    QCOMPARE(cycles.working().value(reserved, "Wynik_wej").toDouble(), 2.83);
    QCOMPARE(cycles.working().data(cycles.working().index(reserved, 0), Qt::BackgroundRole).value<QColor>(),
             QColor(255, 255, 170));
    QCOMPARE(cycles.fields().marker, 'm');
    QVERIFY(f.d.errors.isEmpty());

    // "Zeruj" removes the reserved rows again.
    cycles.runStep(Step::Reset);
    // Back to the eight results alone.
    QCOMPARE(cycles.working().size(), 8);
}

void TestCalcPages::correctionNeedsThePassword_data()
{
    // Two rows per backend: the real correction password and a wrong one.
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("password");
    for (const QString& b : testBackends()) {
        QTest::newRow(qPrintable(b + " right")) << b << QString(CorrectionPassword);
        QTest::newRow(qPrintable(b + " wrong")) << b << "abc";
    }
}

// Correction asks for a password; only the right one puts the working list into edit mode, and
// saving writes the row back to TQ_Badania.
void TestCalcPages::correctionNeedsThePassword()
{
    QFETCH(QString, backend);
    QFETCH(QString, password);
    const bool right = password == CorrectionPassword;
    Fixture f(backend);
    f.addRound();
    CalculationsPage calculations(f.s);
    CyclesPage cycles(f.s);
    calculations.reloadSamples();
    QLabel* indicator = cycles.findChild<QLabel*>("cyclesIndicator");
    // Queued before startCorrection, which prompts for it.
    f.d.texts << password;
    cycles.startCorrection("GM 2021.1.1");
    QCOMPARE(cycles.findChild<QLineEdit*>("cyclesSampleField")->text(), QStringLiteral("GM 2021.1.1"));
    QCOMPARE(cycles.working().state() == store::DataSet::State::Edit, right);
    if (!right) {
        // With the wrong password no further dialog, such as an error box, may appear.
        QCOMPARE(f.d.shown.size(), 1);  // the password prompt, nothing else
        return;
    }
    // The indicator is red while the list is being edited and turns green once the save succeeds.
    QCOMPARE(indicator->property("colour").toString().toUpper(), QStringLiteral("#FF0000"));
    // A value its column cannot take is refused in Polish; the row keeps it.
    cycles.working().setValue("Status", "zmx");
    cycles.save();
    // The refused save reports exactly one error and the list stays in edit mode, so the value can
    // be corrected and saved again.
    QCOMPARE(f.d.errors.size(), 1);
    QCOMPARE(cycles.working().state(), store::DataSet::State::Edit);
    cycles.working().setValue("Status", "zm");
    cycles.save();
    QCOMPARE(cycles.working().state(), store::DataSet::State::Browse);
    QCOMPARE(indicator->property("colour").toString().toUpper(), QStringLiteral("#008000"));
    // Only the corrected row carries 'zm'.
    QCOMPARE(f.t.db->scalar("SELECT count(*) FROM TQ_Badania WHERE Status = 'zm'").toInt(), 1);

    // Removing a row prompts for the password again.
    f.d.texts << password;
    cycles.removeRow();
    // The sample had nine rows (eight pH, one K2O), so eight left means exactly one was deleted.
    QCOMPARE(f.t.db->scalar("SELECT count(*) FROM TQ_Badania WHERE Probka = 'GM 2021.1.1'").toInt(), 8);
}

void TestCalcPages::printWritesTheWorkingList_data()
{
    listsAreSharedAndDriveTheWorkingList_data();
}

// Prints the working list to a spreadsheet file in a temporary folder and reads its XML parts back
// with the external unzip tool, which must be on PATH.
void TestCalcPages::printWritesTheWorkingList()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    f.addRound();
    CalculationsPage calculations(f.s);
    CyclesPage cycles(f.s);
    calculations.reloadSamples();
    QTemporaryDir dir;
    QString opened;
    // The callback only records the path it receives, so the test can check that the file print()
    // returns is the one handed on.
    cycles.setPrintTarget(dir.path(), [&](const QString& file) { opened = file; });
    const QString file = cycles.print();
    QVERIFY(!file.isEmpty());
    QCOMPARE(opened, file);
    QProcess unzip;
    // An .xlsx file is a zip archive; its text cells live in the shared strings part.
    unzip.start("unzip", {"-p", file, "xl/sharedStrings.xml"});
    QVERIFY(unzip.waitForFinished(30000));
    const QString strings = QString::fromUtf8(unzip.readAllStandardOutput());
    for (const QString& field : workingListPrintFields())
        QVERIFY2(strings.contains("<t>" + field + "</t>"), qPrintable(field));
    QVERIFY(strings.contains("<t>GM 2021.1.1</t>"));
    unzip.start("unzip", {"-p", file, "xl/worksheets/sheet1.xml"});
    QVERIFY(unzip.waitForFinished(30000));
    const QString sheet = QString::fromUtf8(unzip.readAllStandardOutput());
    // Only the current sample's unblocked pH rows are printed; the blocked K2O row and the second
    // sample are not.
    QVERIFY(sheet.contains("<row r=\"9\""));   // a header and eight rows
    QVERIFY(!sheet.contains("<row r=\"10\""));
    // 100 is written as a numeric cell value, not as text.
    QVERIFY(sheet.contains("<v>100</v>"));
}

void TestCalcPages::formatRowAndAllResults_data()
{
    QTest::addColumn<QString>("backend");
    for (const QString& b : testBackends())
        QTest::newRow(qPrintable(b)) << b;
}

// "Wszystkie" adds the signed results to the results list; "S" formats the
// current row's Dane alone, a sign kept in front of the number.
void TestCalcPages::formatRowAndAllResults()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    f.addRound();
    // Id 20, laboratory L20, a result of 0.5 with the sign '<' in Zn and "<0,5" in Dane.
    f.t.db->execute("INSERT INTO TQ_Badania (Id, Kod_lab, Kod_operatora, Probka, Skladnik, Nr, Wynik_wej, Dane, Zn, "
                    "Blok, Rok) VALUES (20, 'L20', 'org1', 'GM 2021.1.1', 'pH', 1, 0.5, '<0,5', '<', ?, 2021)",
                    {false});
    // Gives L6 a value with more digits, so formatting has work to do.
    f.t.db->execute("UPDATE TQ_Badania SET Dane = '2,51234' , Wynik_wej = 2.51234 WHERE Kod_lab = 'L6'");
    CalculationsPage calculations(f.s);
    calculations.reloadSamples();
    store::DataSet& results = calculations.results();
    QCOMPARE(results.size(), 8);
    // A signed result is not in the results list until "Wszystkie" is pressed.
    QVERIFY(!column(results, "Kod_lab").contains("L20"));
    calculations.findChild<QPushButton*>("allResultsButton")->click();
    QCOMPARE(results.size(), 9);
    QVERIFY(column(results, "Kod_lab").contains("L20"));

    struct Case {
        const char* lab;
        QString expected;
    };
    // The expected text comes from formatDane itself, so this checks which row is formatted and
    // that the sign stays, not the formatting rule.
    const Case cases[] = {
        {"L6", formatDane("L6", 2.51234)},
        {"L20", "<" + formatDane("L20", 0.5)},
    };
    for (const Case& c : cases) {
        // Taken again before each case, because the previous case changed one row.
        const QStringList before = column(results, "Dane");
        const int row = column(results, "Kod_lab").indexOf(c.lab);
        QVERIFY2(row >= 0, c.lab);
        results.setCurrent(row);
        calculations.findChild<QPushButton*>("formatRowButton")->click();
        QCOMPARE(results.value(row, "Dane").toString(), c.expected);
        // The database row is updated too, found by laboratory, sample and component.
        QCOMPARE(f.t.db->scalar("SELECT Dane FROM TQ_Badania WHERE Kod_lab = ? AND Probka = 'GM 2021.1.1' "
                                "AND Skladnik = 'pH'",
                                {QString(c.lab)})
                     .toString(),
                 c.expected);
        // Every other row as it was.
        const QStringList after = column(results, "Dane");
        for (int r = 0; r < after.size(); ++r)
            if (r != row)
                QCOMPARE(after[r], before[r]);
    }
    QCOMPARE(f.d.errors.size(), 0);
}

void TestCalcPages::pagesTellScoresWithoutMeaning_data()
{
    listsAreSharedAndDriveTheWorkingList_data();
}

// No template RSD in a year of the newer assessment: every Z_score2 is 0,
// and each calculation button says why, once.
void TestCalcPages::pagesTellScoresWithoutMeaning()
{
    // Each of the three calculation entry points is called in turn; the message list is cleared
    // between calls so that each call's messages are counted on their own.
    QFETCH(QString, backend);
    Fixture f(backend);
    f.addRound();
    CalculationsPage calculations(f.s);
    CyclesPage cycles(f.s);
    calculations.reloadSamples();
    // The expected line names the sample, the component with its number, and the reason.
    const QString line = scoreGapLine("GM 2021.1.1", {QString("pH"), 1}, ScoreGap::NoTargetRsd);
    cycles.calculate();
    QCOMPARE(f.d.messages, QStringList{line});
    f.d.messages.clear();
    calculations.calculateSeries();
    QCOMPARE(f.d.messages, QStringList{line});
    f.d.messages.clear();
    calculations.calculateAll();
    QCOMPARE(f.d.messages, QStringList{line});
    QVERIFY(f.d.errors.isEmpty());
}

// Shows each page at 1100 by 620 and checks every visible column of every non-empty grid against
// its contents.
void TestCalcPages::gridsReadWholeOnASmallScreen()
{
    // 1280x720 less the side panel and the window's frame.
    Fixture f("sqlite");
    f.addRound();
    CalculationsPage calculations(f.s);
    CyclesPage cycles(f.s);
    calculations.reloadSamples();
    // Both cast to QWidget so that the braced list has a single element type.
    for (QWidget* page : {static_cast<QWidget*>(&calculations), static_cast<QWidget*>(&cycles)}) {
        page->resize(1100, 620);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page));
        // findChildren returns QTableView pointers; they are held as QAbstractItemView and cast
        // back below for the column queries.
        for (QAbstractItemView* grid : page->findChildren<QTableView*>()) {
            // Hidden, modelless or empty grids have no cells to measure.
            if (!grid->isVisible() || !grid->model() || grid->model()->rowCount() == 0)
                continue;
            // Marks the first column that is not hidden, which must fit inside the viewport.
            bool first = true;
            for (int c = 0; c < grid->model()->columnCount(); ++c) {
                auto* table = static_cast<QTableView*>(grid);
                if (table->isColumnHidden(c))
                    continue;
                const QString where = grid->objectName() + " " + QString::number(c);
                // Every column as wide as its cells...
                QVERIFY2(table->columnWidth(c) >= grid->sizeHintForColumn(c), qPrintable(where));
                // ...and the first one (the sample, the component, the laboratory) in sight.
                if (first)
                    QVERIFY2(grid->sizeHintForColumn(c) <= grid->viewport()->width(), qPrintable(where));
                first = false;
            }
        }
        // Hidden before the next page is shown.
        page->hide();
    }
}

// QTEST_MAIN only generates main, which creates the application object and runs the slots declared
// in the class, so slots defined below it still run; the .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestCalcPages)
#include "tst_calc_pages.moc"

void TestCalcPages::fullCalculationLeavesTheWindowFreeAndCancels_data()
{
    QTest::addColumn<QString>("backend");
    // When true the calculation is cancelled partway through ("Anuluj").
    QTest::addColumn<bool>("cancel");
    for (const QString& b : testBackends()) {
        QTest::newRow(qPrintable(b + " run")) << b << false;
        QTest::newRow(qPrintable(b + " Anuluj")) << b << true;
    }
}

// Runs the full calculation while a probe watches, through the scripted dialogs, whether the
// window stayed responsive and a cancel was offered; a cancelled run must leave TQ_Badania as it
// was, and a finished one must change it.
void TestCalcPages::fullCalculationLeavesTheWindowFreeAndCancels()
{
    QFETCH(QString, backend);
    QFETCH(bool, cancel);
    Fixture f(backend);
    f.addRound();
    CalculationsPage page(f.s);
    page.reloadSamples();
    QCOMPARE(page.results().size(), 8);
    // A snapshot of the whole table to compare after the run.
    const QStringList before = tableContent(*f.t.db, "TQ_Badania");

    WindowProbe probe;
    // Set up before calculateAll, since the probe must be in place while the calculation runs.
    probe.watch(f.d, cancel);
    page.calculateAll();
    QVERIFY(probe.reached);
    QVERIFY(probe.inEventLoop);
    QVERIFY(probe.timerFired);
    QVERIFY(probe.cancelOffered);
    QVERIFY(!f.d.cancel);  // offered only while the calculation ran
    // Every wait dialog that was opened has been closed again.
    QCOMPARE(f.d.openWaits, 0);
    QVERIFY2(f.d.errors.isEmpty(), qPrintable(f.d.errors.join('\n')));
    if (cancel) {
        // Stopped in the middle: every sample taken back.
        QCOMPARE(tableContent(*f.t.db, "TQ_Badania"), before);
        // The results list still shows the eight rows it had before.
        QCOMPARE(page.results().size(), 8);
    } else {
        QVERIFY(tableContent(*f.t.db, "TQ_Badania") != before);
        // The page shows what the calculation wrote: the reserved rows too.
        QVERIFY(column(page.results(), "Kod_lab").contains("[X*]"));
    }
}

void TestCalcPages::trialBoxRoutesEveryButton_data()
{
    // Four rows per backend, one for each calculations-page button that must honour the trial box.
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("button");
    for (const QString& b : testBackends()) {
        QTest::newRow(qPrintable(b + " series")) << b << "seriesButton";
        QTest::newRow(qPrintable(b + " full")) << b << "fullButton";
        QTest::newRow(qPrintable(b + " formatting")) << b << "formatButton";
        QTest::newRow(qPrintable(b + " deletion")) << b << "deleteSampleButton";
    }
}

// "Test obliczeń" ticked on the cycles page: the buttons of the
// calculations page work on the trial table and leave TQ_Badania as it is.
void TestCalcPages::trialBoxRoutesEveryButton()
{
    QFETCH(QString, backend);
    QFETCH(QString, button);
    Fixture f(backend);
    f.addRound();
    // The trial table starts as a copy of the real one, so every button finds the sample there.
    f.t.db->execute("INSERT INTO TQ_Badania_test SELECT * FROM TQ_Badania");
    // One line per row, ordered by Id, holding the columns a calculation, formatting or deletion
    // would change.
    const auto snapshot = [&](const QString& table) {
        QStringList rows;
        QSqlQuery q = f.t.db->query(QString("SELECT Id, Kod_lab, Wynik, Z_score, Dane FROM %1 ORDER BY Id").arg(table));
        while (q.next())
            rows << QString("%1|%2|%3|%4|%5").arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                                  q.value(3).toString(), q.value(4).toString());
        return rows;
    };
    const QStringList real = snapshot("TQ_Badania");
    const QStringList trialBefore = snapshot("TQ_Badania_test");
    CalculationsPage calculations(f.s);
    CyclesPage cycles(f.s);
    calculations.reloadSamples();
    // Ticked on the cycles page; the calculations page's box must follow.
    cycles.findChild<QCheckBox*>("testModeBox")->setChecked(true);
    QVERIFY(calculations.findChild<QCheckBox*>("testModeBox")->isChecked());
    // Every possible answer is queued, since each button asks for a different one and answers it
    // does not ask for are left unused.
    f.d.texts << SampleDeletionPassword;
    f.d.yesNo << true << false;
    calculations.findChild<QPushButton*>(button)->click();
    QVERIFY2(f.d.errors.isEmpty(), qPrintable(f.d.errors.join("\n")));
    QCOMPARE(snapshot("TQ_Badania"), real);
    QVERIFY(snapshot("TQ_Badania_test") != trialBefore);
    // Rows with Sek 99 are counted as the reserved rows.
    const int trialReserved = f.t.db->scalar("SELECT count(*) FROM TQ_Badania_test WHERE Sek = 99").toInt();
    const int trialSample = f.t.db->scalar("SELECT count(*) FROM TQ_Badania_test WHERE Probka = 'GM 2021.1.1'").toInt();
    if (button == "seriesButton" || button == "fullButton")
        QCOMPARE(trialReserved, 8);
    if (button == "deleteSampleButton")
        QCOMPARE(trialSample, 0);
    // The results list shows the trial table's rows.
    if (button != "deleteSampleButton")
        QCOMPARE(calculations.results().size(), button == "formatButton" ? 8 : 16);
}

void TestCalcPages::trialCopyReplacesTheSamplesRows_data()
{
    listsAreSharedAndDriveTheWorkingList_data();
}

// "Do testu": the current sample's rows go to the trial table in place of
// its earlier trial rows; another sample's trial rows stay.
void TestCalcPages::trialCopyReplacesTheSamplesRows()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    f.addRound();
    // Earlier trial rows: the sample's own (to go) and another sample's.
    f.t.db->execute("INSERT INTO TQ_Badania_test (Id, Kod_lab, Kod_operatora, Probka, Skladnik, Nr, Wynik_wej, Rok, "
                    "Blok) VALUES (1, 'OLD', 'org1', 'GM 2021.1.1', 'pH', 1, 7, 2021, ?), "
                    "(40, 'KEEP', 'org1', 'GM 2021.1.2', 'pH', 1, 7, 2021, ?)",
                    {false, false});
    CalculationsPage calculations(f.s);
    calculations.reloadSamples();
    QPushButton* copy = calculations.findChild<QPushButton*>("trialCopyButton");
    QVERIFY(copy);
    // The button must carry the caption TrialCopyCaption.
    QCOMPARE(copy->text(), QString(TrialCopyCaption));
    copy->click();
    QVERIFY2(f.d.errors.isEmpty(), qPrintable(f.d.errors.join("\n")));
    QCOMPARE(f.d.messages.size(), 1);
    // The count at the end is the nine rows of the sample: eight pH and one K2O.
    QVERIFY2(f.d.messages.first().endsWith(": 9."), qPrintable(f.d.messages.first()));
    // Id is not compared, only the order it gives; the nine columns here match the loop bound
    // below.
    const QString columns = "Kod_lab, Probka, Skladnik, Nr, Wynik_wej, Niepewnosc, Dane, Blok, Rok";
    const auto rows = [&](const QString& table) {
        QStringList out;
        QSqlQuery q = f.t.db->query(
            QString("SELECT %1 FROM %2 WHERE Probka = 'GM 2021.1.1' ORDER BY Id").arg(columns, table));
        while (q.next()) {
            QStringList values;
            for (int i = 0; i < 9; ++i)
                values << q.value(i).toString();
            out << values.join("|");
        }
        return out;
    };
    // Equal lists mean the old 'OLD' row is gone and nothing extra was added for this sample.
    QCOMPARE(rows("TQ_Badania_test"), rows("TQ_Badania"));
    QCOMPARE(f.t.db->scalar("SELECT count(*) FROM TQ_Badania_test WHERE Kod_lab = 'KEEP'").toInt(), 1);
    // Nine copied rows plus the other sample's 'KEEP' row: 10.
    QCOMPARE(f.t.db->scalar("SELECT count(*) FROM TQ_Badania_test").toInt(), 10);
    // A second copy replaces the first: the table does not grow.
    copy->click();
    QCOMPARE(f.t.db->scalar("SELECT count(*) FROM TQ_Badania_test").toInt(), 10);
    QCOMPARE(rows("TQ_Badania_test"), rows("TQ_Badania"));
}
