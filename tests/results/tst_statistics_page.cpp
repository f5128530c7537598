/*
 * Drives the statistics page against a test database on each backend. It fills one round's sample,
 * two laboratories and their sheets, then picks the round in the page's combo boxes and lists
 * approvals. It then unlocks the grid and edits cells, checking that each edit reaches the sheet
 * table and that bad input is refused. Dialog answers come from a scripted queue, and errors the
 * page reports are collected there. The steps must run in order: the confirmations button enables
 * only once a prefix is chosen, and the grid stays read-only until unlock is answered yes.
 */
#include "scripteddialogs.h"
#include "testdb.h"

#include "results/widgets/statisticspage.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

using namespace results;

class TestStatisticsPage : public QObject {
    Q_OBJECT

private slots:
    void listColoursAndEdits_data();
    void listColoursAndEdits();
};

void TestStatisticsPage::listColoursAndEdits_data()
{
    QTest::addColumn<QString>("backend");
    // One data row per backend, so the same scenario runs on each.
    for (const QString& b : testBackends())
        QTest::newRow(qPrintable(b)) << b;
}

void TestStatisticsPage::listColoursAndEdits()
{
    QFETCH(QString, backend);
    TestDb t = makeTestDb(backend, false);
    ScriptedDialogs d;
    store::Session s(*t.db, d, "2021");
    store::Database& db = *t.db;
    // The round's number 2 and year 2021 make up the name the page must find, 'GO 2021.2'.
    db.execute("INSERT INTO TQ_Probki (Probka, Nr, Rok, Status) VALUES ('GO 2021.2', 2, '2021', 'Ge')");
    int id = 1;
    // id rises after every sheet insert and also numbers the laboratories. So L001 gets Nr 1 with
    // sheets 11, 22 and 33, and L002 gets Nr 4 with sheets 41, 52 and 63. Only L001's first sheet
    // starts approved.
    for (const QString lab : {"L001", "L002"}) {
        db.execute("INSERT INTO TQ_Laboratoria (Nr, Kod_lab, Laboratorium, Rok) VALUES (?, ?, ?, 2021)",
                   {id, lab, "Lab " + lab});
        for (int sek = 1; sek <= 3; ++sek)
            db.execute("INSERT INTO TQ_Arkusze (Id, Runda, Kod_lab, Rok, Nr, Sek, Lp, Zatwierdzil2) "
                       "VALUES (?, 'GO 2021.2', ?, 2021, 2, ?, 1, ?)",
                       {id++ * 10 + sek, lab, sek,
                        sek == 1 && lab == "L001" ? QVariant("True") : QVariant(QMetaType::fromType<QString>())});
    }
    StatisticsPage page(s);
    auto* button = page.findChild<QPushButton*>("confirmationsButton");
    QVERIFY(!button->isEnabled());
    page.findChild<QComboBox*>("prefixBox")->setCurrentText("GO");
    QVERIFY(button->isEnabled());
    // The spy is attached before the number is chosen, so exactly that one change is counted.
    QSignalSpy refresh(&page, &StatisticsPage::roundNumberChanged);
    page.findChild<QComboBox*>("roundNumberBox")->setCurrentText("2");
    QCOMPARE(refresh.count(), 1);
    QCOMPARE(page.round(), QString("GO 2021.2"));
    button->click();
    auto* model = qobject_cast<QStandardItemModel*>(page.grid()->model());
    // The list has one row per laboratory, not per sheet.
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(model->item(0, 4)->text(), QString("L001"));
    // L001 has an approved sheet and L002 none, so their rows get different backgrounds.
    QCOMPARE(model->item(0, 0)->background().color(), QColor(183, 249, 181));
    QCOMPARE(model->item(1, 5)->background().color(), QColor(219, 197, 191));
    QCOMPARE(page.grid()->editTriggers(), QAbstractItemView::NoEditTriggers);

    // Unlocked after the question; the approval of L002 written to its approval row.
    d.yesNo.enqueue(true);
    page.unlock();
    QVERIFY(page.grid()->editTriggers() != QAbstractItemView::NoEditTriggers);
    // Column 4 holds the laboratory code and stays read-only even when the grid is unlocked.
    QVERIFY(!(model->item(1, 4)->flags() & Qt::ItemIsEditable));
    // Setting the text triggers the page's write, which updates only L002's first sheet and leaves
    // sheets 2 and 3 null.
    model->item(1, 3)->setText("True");
    QVERIFY2(d.errors.isEmpty(), qPrintable(d.errors.join('\n')));
    QCOMPARE(db.scalar("SELECT Zatwierdzil2 FROM TQ_Arkusze WHERE Kod_lab = 'L002' AND Sek = 1").toString(),
             QString("True"));
    QVERIFY(db.scalar("SELECT Zatwierdzil2 FROM TQ_Arkusze WHERE Kod_lab = 'L002' AND Sek = 2").isNull());
    // Once approved, L002's row takes the same background as L001's.
    QCOMPARE(model->item(1, 0)->background().color(), QColor(183, 249, 181));
    // Typed as Polish users write it, and shown so.
    model->item(1, 2)->setText("01.05.2021 12:00");
    QCOMPARE(db.scalar("SELECT Data_zatw FROM TQ_Arkusze WHERE Kod_lab = 'L002' AND Sek = 1").toDateTime(),
             QDateTime(QDate(2021, 5, 1), QTime(12, 0)));
    // Not a date: told, the cell shows the stored value again.
    model->item(1, 2)->setText("jutro");
    // The bad text raises exactly one error, and the item is refilled with the stored value.
    QCOMPARE(d.errors.size(), 1);
    QCOMPARE(model->item(1, 2)->text(), QString("01.05.2021 12:00"));
}

QTEST_MAIN(TestStatisticsPage)
#include "tst_statistics_page.moc"
