/*
 * Drives the results import page on a small workbook, written as .xlsx through libxlsxwriter or as
 * .xls through XlsWriter. The workbook holds a title with the sample code, one component with an
 * uncertainty column, and two laboratories. A file is first read into the sheet grid, which needs
 * row and column counts. Importing then asks through the scripted dialogs, whose queued yesNo
 * answers decide each question. It walks the values into TQ_Badania and shows the appended rows in
 * a browse-only grid. Re-importing, a non-numeric value, deleting and a cancelled background
 * import are each covered.
 */
#include "results/widgets/importpage.h"
#include "scripteddialogs.h"
#include "store/dataset.h"
#include "testdb.h"
#include "windowprobe.h"
#include "xlswriter.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <xlsxwriter.h>

namespace {

// Title, one component with its uncertainty column, two laboratories; the
// second laboratory's result is `second` (a number, or a text when given).
void makeWorkbook(const QString& path, const QString& second)
{
    bool isNumber = false;
    const double secondValue = second.toDouble(&isNumber);
    // Both writers put the same cells at zero-based positions: the title at A1, "pH" at B2, the
    // laboratory codes in column A of rows 4 and 5, results in column B and the uncertainty in
    // column C.
    if (path.endsWith(".xls")) {
        XlsWriter w;
        w.setText(0, 0, "Wyniki badań dla próbki WO 2024.1.1");
        w.setText(1, 1, "pH");
        w.setText(3, 0, "L01");
        w.setNumber(3, 1, 7.25);
        w.setNumber(3, 2, 0.1);
        w.setText(4, 0, "L02");
        if (isNumber)
            w.setNumber(4, 1, secondValue);
        else
            w.setText(4, 1, second);
        // A failing QVERIFY here returns only from this helper, and the calling test goes on.
        QVERIFY(w.save(path));
        return;
    }
    lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    worksheet_write_string(ws, 0, 0, "Wyniki badań dla próbki WO 2024.1.1", nullptr);
    worksheet_write_string(ws, 1, 1, "pH", nullptr);
    worksheet_write_string(ws, 3, 0, "L01", nullptr);
    worksheet_write_number(ws, 3, 1, 7.25, nullptr);
    worksheet_write_number(ws, 3, 2, 0.1, nullptr);
    worksheet_write_string(ws, 4, 0, "L02", nullptr);
    if (isNumber)
        worksheet_write_number(ws, 4, 1, secondValue, nullptr);
    else
        worksheet_write_string(ws, 4, 1, second.toUtf8().constData(), nullptr);
    // workbook_close writes the file, and its status is compared with LXW_NO_ERROR.
    QCOMPARE(workbook_close(wb), LXW_NO_ERROR);
}

}  // namespace

class TestImportPage : public QObject {
    Q_OBJECT

private slots:
    void readThenImport_data();
    void readThenImport();
    void importLeavesTheWindowFreeAndCancels_data();
    void importLeavesTheWindowFreeAndCancels();
};

// Each backend is paired with both file formats.
void TestImportPage::readThenImport_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("format");
    for (const QString& b : testBackends())
        for (const QString& f : {QString("xlsx"), QString("xls")})
            QTest::newRow(qPrintable(b + " " + f)) << b << f;
}

// Covers reading, a refused and an accepted import, the walk fields, the browse-only grid, a
// re-import refused and then accepted, a non-numeric cell and the delete questions.
void TestImportPage::readThenImport()
{
    QFETCH(QString, backend);
    QFETCH(QString, format);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString base = dir.filePath("wyniki");
    makeWorkbook(base + "." + format, "7.5");

    TestDb t = makeTestDb(backend);
    ScriptedDialogs d;
    store::Session s(*t.db, d, "2024");
    s.login.operatorCode = "op";
    s.login.permissionClass = 1;
    results::ImportPage page(s);
    // With permission class 1, applyPermissions leaves the delete button disabled.
    page.applyPermissions();
    QVERIFY(!page.findChild<QPushButton*>("deleteButton")->isEnabled());
    QCOMPARE(page.findChild<QPushButton*>("importButton")->text(), QString("Import danych 2024"));

    auto* component = page.findChild<QLineEdit*>("walkComponentField");
    auto* lab = page.findChild<QLineEdit*>("walkLabField");
    auto* value = page.findChild<QLineEdit*>("walkValueField");
    QVERIFY(component && lab && value);
    // The walk fields only display the component, laboratory and value being taken, so they must
    // not be editable.
    QVERIFY(component->isReadOnly() && lab->isReadOnly() && value->isReadOnly());

    page.findChild<QLineEdit*>("nameField")->setText(base);
    // The radio button's object name is the format followed by "Button", for example "xlsxButton".
    page.findChild<QRadioButton*>(format + "Button")->click();
    page.findChild<QPushButton*>("readButton")->click();
    // A read without row and column counts is refused with a message.
    QCOMPARE(d.messages.last(), QString("Brak wpisu ilości wierszy lub kolumn."));
    page.findChild<QLineEdit*>("rowsField")->setText("6");
    page.findChild<QLineEdit*>("columnsField")->setText("3");
    page.findChild<QPushButton*>("readButton")->click();
    // The successful read adds no message, so only the earlier refusal is recorded.
    QVERIFY2(d.messages.size() == 1, qPrintable(d.messages.join("|")));
    // The sample code is taken from the title text in A1.
    QCOMPARE(page.findChild<QLineEdit*>("sampleField")->text(), QString("WO 2024.1.1"));
    auto* grid = page.findChild<QTableWidget*>("sheetGrid");
    QCOMPARE(grid->rowCount(), 6);
    // Numbers are shown with a decimal comma. Row 5 lies beyond the cells written, which stop at
    // zero-based row 4, so it is empty.
    QCOMPARE(grid->item(3, 1)->text(), QString("7,25"));
    QCOMPARE(grid->item(5, 2)->text(), QString());  // beyond the used range
    QCOMPARE(component->text(), QString());

    // Refused at the question: nothing.
    page.findChild<QPushButton*>("importButton")->click();
    QCOMPARE(t.db->scalar("SELECT count(*) FROM TQ_Badania").toInt(), 0);
    QCOMPARE(component->text(), QString());
    // One "yes" is queued, so the next import question is accepted.
    d.yesNo << true;
    page.findChild<QPushButton*>("importButton")->click();
    QVERIFY2(d.errors.isEmpty(), qPrintable(d.errors.join("|")));
    QCOMPARE(d.messages.last(), QString("Zaimportowano wierszy: 2."));
    // Two rows are written, one for each laboratory, under the session year 2024.
    QCOMPARE(t.db->scalar("SELECT count(*) FROM TQ_Badania WHERE Probka = 'WO 2024.1.1' AND Rok = 2024").toInt(), 2);
    // The walk ends on the last value taken.
    QCOMPARE(component->text(), QString("pH"));
    QCOMPARE(lab->text(), QString("L02"));
    QCOMPARE(value->text(), QString("7,5"));

    // "Tabela SQL:" with its navigator: the appended rows, looked at only.
    auto* sql = page.findChild<QTableView*>("sqlGrid");
    QCOMPARE(sql->model()->rowCount(), 2);
    QCOMPARE(sql->model()->headerData(0, Qt::Horizontal).toString(), QString("Id"));
    const store::DataSet& appended = page.appended();
    QCOMPARE(appended.value(0, "Kod_lab").toString(), QString("L01"));
    QCOMPARE(appended.value(1, "Wynik_wej").toDouble(), 7.5);
    // Shown as the workstation writes numbers: a decimal comma.
    const QModelIndex result = sql->model()->index(1, appended.fieldIndex("Wynik_wej"));
    // The grid's delegate formats numbers for the Polish locale, so 7.5 is displayed as "7,5".
    QCOMPARE(qobject_cast<QStyledItemDelegate*>(sql->itemDelegate())
                 ->displayText(result.data(), QLocale(QLocale::Polish, QLocale::Poland)),
             QString("7,5"));
    // The navigator offers the browse buttons only. No insert, delete, edit, post or cancel
    // buttons exist.
    for (const char* name : {"first", "prior", "next", "last", "refresh"})
        QVERIFY2(page.findChild<QToolButton*>(QString("sqlNavigator_") + name), name);
    for (const char* name : {"insert", "delete", "edit", "post", "cancel"})
        QVERIFY2(!page.findChild<QToolButton*>(QString("sqlNavigator_") + name), name);
    // The navigator moves the dataset's current row and the grid's current index together.
    page.findChild<QToolButton*>("sqlNavigator_last")->click();
    QCOMPARE(appended.current(), 1);
    QCOMPARE(sql->currentIndex().row(), 1);
    page.findChild<QToolButton*>("sqlNavigator_first")->click();
    QCOMPARE(appended.current(), 0);
    QCOMPARE(sql->currentIndex().row(), 0);

    // Again: the sample already holds these results. "Nie" writes nothing;
    // "Tak" replaces them, and the grid shows the second import's rows.
    const QString already = "?Próbka WO 2024.1.1 zawiera już 2 wyniki tych laboratoriów. Importować mimo to? "
                            "[Import do tabeli]";
    // shown is cleared so the exact sequence of questions asked by this import can be compared.
    d.shown.clear();
    // "Yes" to the import question and "no" to the question about existing results. Nothing is
    // written, and the grid still shows the first import, whose first Id is 1.
    d.yesNo << true << false;
    page.findChild<QPushButton*>("importButton")->click();
    QCOMPARE(d.shown, (QStringList{"?Czy importować dane ? [Import do tabeli]", already}));
    QCOMPARE(t.db->scalar("SELECT count(*) FROM TQ_Badania").toInt(), 2);
    QCOMPARE(appended.value(0, "Id").toInt(), 1);
    // Two "yes" answers replace the earlier results. The count stays 2, and the new rows get Ids
    // above the first import's 1 and 2.
    d.yesNo << true << true;
    page.findChild<QPushButton*>("importButton")->click();
    QVERIFY(d.shown.contains(already));
    QCOMPARE(d.messages.last(), QString("Zaimportowano wierszy: 2. Zastąpiono poprzednich wyników: 2."));
    QCOMPARE(t.db->scalar("SELECT count(*) FROM TQ_Badania").toInt(), 2);
    QCOMPARE(sql->model()->rowCount(), 2);
    QVERIFY(appended.value(0, "Id").toInt() > 2);

    // A value that is no number: the walk stops on it, its cell is named,
    // nothing is appended and the grid keeps the last import.
    makeWorkbook(base + "." + format, "7,5 pH");
    // Re-reading the changed file clears the walk fields.
    page.findChild<QPushButton*>("readButton")->click();
    QCOMPARE(component->text(), QString());
    d.yesNo << true;
    page.findChild<QPushButton*>("importButton")->click();
    // The value sits at zero-based row 4, column 1, which the message names as cell B5.
    QVERIFY2(d.messages.last().contains("B5"), qPrintable(d.messages.last()));
    QCOMPARE(lab->text(), QString("L02"));
    QCOMPARE(value->text(), QString("7,5 pH"));
    QCOMPARE(t.db->scalar("SELECT count(*) FROM TQ_Badania").toInt(), 2);
    QCOMPARE(sql->model()->rowCount(), 2);

    // "Usuń" asks twice and deletes nothing.
    d.yesNo << true << false;
    // The first question is answered "yes" and the second "no", so nothing is deleted.
    page.askDelete();
    QCOMPARE(t.db->scalar("SELECT count(*) FROM TQ_Badania").toInt(), 2);
    QVERIFY(d.shown.contains("?Chcesz zrezygnować ? [Usunięcie badań.]"));
}

void TestImportPage::importLeavesTheWindowFreeAndCancels_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<bool>("cancel");
    for (const QString& b : testBackends()) {
        QTest::newRow(qPrintable(b + " run")) << b << false;
        QTest::newRow(qPrintable(b + " Anuluj")) << b << true;
    }
}

// Runs one import per row while the probe checks that the window's event loop stays live and that
// a cancel is offered. A cancelled import must leave TQ_Badania as it was and the grid empty. A
// finished one adds two rows.
void TestImportPage::importLeavesTheWindowFreeAndCancels()
{
    QFETCH(QString, backend);
    QFETCH(bool, cancel);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString base = dir.filePath("wyniki");
    makeWorkbook(base + ".xlsx", "7.5");
    TestDb t = makeTestDb(backend);
    ScriptedDialogs d;
    store::Session s(*t.db, d, "2024");
    s.login.operatorCode = "op";
    s.login.permissionClass = 1;
    results::ImportPage page(s);
    page.findChild<QLineEdit*>("nameField")->setText(base);
    page.findChild<QRadioButton*>("xlsxButton")->click();
    page.findChild<QLineEdit*>("rowsField")->setText("6");
    page.findChild<QLineEdit*>("columnsField")->setText("3");
    page.findChild<QPushButton*>("readButton")->click();
    // The content before the import, compared afterwards in the cancelled case.
    const QStringList before = tableContent(*t.db, "TQ_Badania");

    WindowProbe probe;
    probe.watch(d, cancel);
    // The import question is answered "yes" before the click, so the worker starts and the probe
    // can act.
    d.yesNo << true;
    page.findChild<QPushButton*>("importButton")->click();
    QVERIFY(probe.reached);
    QVERIFY(probe.inEventLoop);
    QVERIFY(probe.timerFired);
    QVERIFY(probe.cancelOffered);
    QVERIFY(!d.cancel);
    QVERIFY2(d.errors.isEmpty(), qPrintable(d.errors.join('\n')));
    // The window showed the walk as the worker took the values.
    QCOMPARE(page.findChild<QLineEdit*>("walkLabField")->text(), cancel ? QString("L01") : QString("L02"));
    if (cancel) {
        QCOMPARE(tableContent(*t.db, "TQ_Badania"), before);
        QVERIFY(!d.messages.contains("Zaimportowano wierszy: 2."));
        // No earlier import ran in this test, so after a cancel the appended grid has no rows.
        QCOMPARE(page.findChild<QTableView*>("sqlGrid")->model()->rowCount(), 0);
    } else {
        // A finished import adds exactly the two laboratories' rows.
        QCOMPARE(t.db->scalar("SELECT count(*) FROM TQ_Badania").toInt(), before.size() + 2);
        QCOMPARE(d.messages.last(), QString("Zaimportowano wierszy: 2."));
        QCOMPARE(page.findChild<QTableView*>("sqlGrid")->model()->rowCount(), 2);
    }
}

QTEST_MAIN(TestImportPage)
#include "tst_importpage.moc"
