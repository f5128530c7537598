#include "results/widgets/importpage.h"
#include "scripteddialogs.h"
#include "testdb.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <xlsxwriter.h>

class TestImportPage : public QObject {
    Q_OBJECT

private slots:
    void readThenImport_data();
    void readThenImport();
};

void TestImportPage::readThenImport_data()
{
    QTest::addColumn<QString>("backend");
    for (const QString& b : testBackends())
        QTest::newRow(qPrintable(b)) << b;
}

void TestImportPage::readThenImport()
{
    QFETCH(QString, backend);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString base = dir.filePath("wyniki");
    lxw_workbook* wb = workbook_new(QFile::encodeName(base + ".xlsx").constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    worksheet_write_string(ws, 0, 0, "Wyniki badań dla próbki WO 2024.1.1", nullptr);
    worksheet_write_string(ws, 1, 1, "pH", nullptr);
    worksheet_write_string(ws, 3, 0, "L01", nullptr);
    worksheet_write_number(ws, 3, 1, 7.25, nullptr);
    worksheet_write_number(ws, 3, 2, 0.1, nullptr);
    worksheet_write_string(ws, 4, 0, "L02", nullptr);
    worksheet_write_number(ws, 4, 1, 7.5, nullptr);
    workbook_close(wb);

    TestDb t = makeTestDb(backend);
    ScriptedDialogs d;
    store::Session s(*t.db, d, "2024");
    s.login.operatorCode = "op";
    s.login.permissionClass = 1;
    results::ImportPage page(s);
    page.applyPermissions();
    QVERIFY(!page.findChild<QPushButton*>("deleteButton")->isEnabled());
    QCOMPARE(page.findChild<QPushButton*>("importButton")->text(), QString("Import danych 2024"));

    page.findChild<QLineEdit*>("nameField")->setText(base);
    page.findChild<QPushButton*>("readButton")->click();
    QCOMPARE(d.messages.last(), QString("Brak wpisu ilości wierszy lub kolumn."));
    page.findChild<QLineEdit*>("rowsField")->setText("6");
    page.findChild<QLineEdit*>("columnsField")->setText("3");
    page.findChild<QPushButton*>("readButton")->click();
    QCOMPARE(page.findChild<QLineEdit*>("sampleField")->text(), QString("WO 2024.1.1"));
    auto* grid = page.findChild<QTableWidget*>("sheetGrid");
    QCOMPARE(grid->rowCount(), 6);
    QCOMPARE(grid->item(3, 1)->text(), QString("7,25"));

    // Refused at the question: nothing.
    page.findChild<QPushButton*>("importButton")->click();
    QCOMPARE(t.db->scalar("SELECT count(*) FROM TQ_Badania").toInt(), 0);
    d.yesNo << true;
    page.findChild<QPushButton*>("importButton")->click();
    QVERIFY2(d.errors.isEmpty(), qPrintable(d.errors.join("|")));
    QCOMPARE(d.messages.last(), QString("Zaimportowano wierszy: 2."));
    QCOMPARE(t.db->scalar("SELECT count(*) FROM TQ_Badania WHERE Probka = 'WO 2024.1.1' AND Rok = 2024").toInt(), 2);
    auto* sql = page.findChild<QTableWidget*>("sqlGrid");
    QCOMPARE(sql->rowCount(), 2);
    // Again: the grid shows only the second import's rows.
    d.yesNo << true;
    page.findChild<QPushButton*>("importButton")->click();
    QCOMPARE(t.db->scalar("SELECT count(*) FROM TQ_Badania").toInt(), 4);
    QCOMPARE(sql->rowCount(), 2);

    // "Usuń" asks twice and deletes nothing.
    d.yesNo << true << false;
    page.askDelete();
    QCOMPARE(t.db->scalar("SELECT count(*) FROM TQ_Badania").toInt(), 4);
    QVERIFY(d.shown.contains("?Chcesz zrezygnować ? [Usunięcie badań.]"));
}

QTEST_MAIN(TestImportPage)
#include "tst_importpage.moc"
