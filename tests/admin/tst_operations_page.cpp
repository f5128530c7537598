// Page "Operacje" as the organiser uses it.
#include "builtinpasswords.h"
#include "scripteddialogs.h"
#include "testdb.h"

#include "admin/operations.h"
#include "admin/widgets/labspage.h"
#include "admin/widgets/operationspage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

using namespace admin;

namespace {

// The page is created last, after the session is set up and laboratories B (Nr 2) and A (Nr 1) are
// inserted, so it starts with data to show.
struct Fixture {
    TestDb t;
    ScriptedDialogs d;
    store::Session s;
    std::unique_ptr<OperationsPage> page;
    Fixture(const QString& backend, int permissionClass)
        : t(makeTestDb(backend, false)), s(*t.db, d, "2021")
    {
        s.login.loginCode = s.login.operatorCode = "admin";
        s.login.permissionClass = permissionClass;
        for (const auto& [nr, code] : {std::pair{2, "B"}, std::pair{1, "A"}})
            t.db->execute("INSERT INTO TQ_Laboratoria (Nr, Kod_lab, Rok) VALUES (?, ?, 2021)", {nr, code});
        page = std::make_unique<OperationsPage>(s);
    }
};

// Reads one named field from every row of a DataSet as text, in row order.
QStringList column(store::DataSet& data, const QString& field)
{
    QStringList values;
    for (int r = 0; r < data.size(); ++r)
        values << data.value(r, field).toString();
    return values;
}

}  // namespace

// Drives the Operacje page and the laboratories page through their widgets, with scripted answers
// standing in for the user.
class TestOperationsPage : public QObject {
    Q_OBJECT
private slots:
    void archivingControls();
    void archivingFromThePage_data() { backends(); }
    void archivingFromThePage();
    void preview_data();
    void preview();
    void history_data() { backends(); }
    void history();
    void newYearControls_data() { backends(); }
    void newYearControls();

private:
    void backends()
    {
        QTest::addColumn<QString>("backend");
        for (const auto& b : testBackends())
            QTest::newRow(qPrintable(b)) << b;
    }
};

// The page must have three tabs, eight boxes with three ticked, and a suffix defaulting to today's
// yyMMdd. The suffix button restores that default after it is overwritten with "x".
void TestOperationsPage::archivingControls()
{
    Fixture f("sqlite", 0);
    auto& p = *f.page;
    QCOMPARE(p.tabs()->count(), 3);
    QCOMPARE(p.tabs()->tabText(0), QString("Archiwizacja danych"));
    QCOMPARE(p.tabs()->tabText(1), QString("Podgląd tabeli"));
    QCOMPARE(p.tabs()->tabText(2), QString("Historia"));
    QStringList captions, ticked;
    for (auto* b : p.archiveBoxes()) {
        captions << b->text();
        if (b->isChecked())
            ticked << b->text();
    }
    QCOMPARE(captions, (QStringList{"Badania", "Arkusze", "Szablony", "Rundy", "Personel", "Laboratoria",
                                    "Składniki", "Pilot"}));
    QCOMPARE(ticked, (QStringList{"Badania", "Arkusze", "Rundy"}));
    QCOMPARE(p.suffixField()->text(), QDate::currentDate().toString("yyMMdd"));
    p.findChild<QPushButton*>("tickAllButton")->click();
    for (auto* b : p.archiveBoxes())
        QVERIFY(b->isChecked());
    p.findChild<QPushButton*>("clearBoxesButton")->click();
    for (auto* b : p.archiveBoxes())
        QVERIFY(!b->isChecked());
    p.suffixField()->setText("x");
    p.findChild<QPushButton*>("suffixButton")->click();
    QCOMPARE(p.suffixField()->text(), QDate::currentDate().toString("yyMMdd"));
}

// Index 5 is "Laboratoria" in the caption order checked in `archivingControls`, so only that table
// is copied, with its two rows.
void TestOperationsPage::archivingFromThePage()
{
    QFETCH(QString, backend);
    Fixture f(backend, 0);
    auto& p = *f.page;
    p.tickAll(false);
    p.archiveBoxes()[5]->setChecked(true);  // "Laboratoria"
    p.suffixField()->setText("s1");
    p.findChild<QPushButton*>("archiveButton")->click();
    QVERIFY(f.d.errors.isEmpty());
    QCOMPARE(f.t.db->scalar("SELECT count(*) FROM TQ_Laboratoria_s1").toInt(), 2);
    // The list is read again only on request.
    QVERIFY(p.tableList()->findItems("TQ_Laboratoria_s1", Qt::MatchFixedString).isEmpty());
    // Reading the list again shows its own wait notice, after which the new copy is listed.
    p.findChild<QPushButton*>("listTablesButton")->click();
    QCOMPARE(f.d.shown.last(), QString("WAIT: Odczyt tabel danych, proszę czekać..."));
    const auto items = p.tableList()->findItems("TQ_Laboratoria_s1", Qt::MatchFixedString);
    QCOMPARE(items.size(), 1);
    // Emitting `itemClicked` stands for a click. The preview button takes the table's name as
    // caption and the second tab comes to the front.
    emit p.tableList()->itemClicked(items.first());
    QCOMPARE(p.previewButton()->text().toLower(), QString("tq_laboratoria_s1"));
    QCOMPARE(p.tabs()->currentIndex(), 1);
    p.previewButton()->click();
    // Previewing the copy shows its two rows.
    QCOMPARE(p.preview().size(), 2);
}

// `shown` is every message joined with "|". Class 2 expects the refusal twice: once for the
// caption click and once for the chosen table.
void TestOperationsPage::preview_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("permissionClass");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QString>("shown");
    for (const auto& b : testBackends()) {
        QTest::addRow("%s class 1", qPrintable(b)) << b << 1 << QStringList{"B", "A"} << "";
        // Refused before anything else, the design caption too.
        QTest::addRow("%s class 2", qPrintable(b))
            << b << 2 << QStringList{}
            << "Nie masz uprawnień do podglądu tabeli.|Nie masz uprawnień do podglądu tabeli.";
    }
}

// Clicking while the button still shows the design caption must open nothing; the test then
// previews TQ_Laboratoria sorted by Nr DESC.
void TestOperationsPage::preview()
{
    QFETCH(QString, backend);
    QFETCH(int, permissionClass);
    QFETCH(QStringList, codes);
    QFETCH(QString, shown);
    Fixture f(backend, permissionClass);
    auto& p = *f.page;
    // The design caption shows nothing.
    p.previewButton()->click();
    QVERIFY(!p.preview().isOpen());
    p.chooseTable("TQ_Laboratoria");
    // Nr DESC over B (2) and A (1) gives B, A.
    p.sortField()->setText("Nr DESC");
    p.previewButton()->click();
    QCOMPARE(f.d.shown.join("|"), shown);
    QCOMPARE(column(p.preview(), "Kod_lab"), codes);
    if (codes.isEmpty())
        return;
    // A sort field that names no column: told, and the grid keeps its rows.
    p.sortField()->setText("Nr; DELETE FROM TQ_Laboratoria");
    // The bad sort field gives one error, the grid keeps B, A, and the table still holds both
    // rows.
    p.previewButton()->click();
    QCOMPARE(f.d.errors.size(), 1);
    QCOMPARE(column(p.preview(), "Kod_lab"), codes);
    QCOMPARE(f.t.db->scalar("SELECT count(*) FROM TQ_Laboratoria").toInt(), 2);
}

// Three entries on 1 and 2 May; the 2 May ones are inserted with 14:00 before 08:00, so date order
// gives Lp 1, 3, 2.
void TestOperationsPage::history()
{
    QFETCH(QString, backend);
    Fixture f(backend, 0);
    auto& p = *f.page;
    const QDateTime days[] = {QDateTime(QDate(2021, 5, 1), QTime(9, 0)), QDateTime(QDate(2021, 5, 2), QTime(14, 0)),
                              QDateTime(QDate(2021, 5, 2), QTime(8, 0))};
    const char* ops[] = {"zofia", "adam", "ewa"};
    for (int i = 0; i < 3; ++i)
        f.t.db->execute("INSERT INTO TQ_Historia (Lp, Data, Status, Operator) VALUES (?, ?, 'LOG', ?)",
                        {i + 1, days[i], ops[i]});
    p.reloadLists();
    QCOMPARE(column(p.history(), "Lp"), (QStringList{"1", "3", "2"}));
    // Filtering to 2 May leaves entries 3 and 2 in time order.
    p.historyDate()->setText("2021-05-02");
    p.findChild<QPushButton*>("historyListButton")->click();
    QCOMPARE(column(p.history(), "Lp"), (QStringList{"3", "2"}));
    // The same day as Polish users write it.
    p.historyDate()->setText("02.05.2021");
    p.findChild<QPushButton*>("historyListButton")->click();
    QCOMPARE(column(p.history(), "Lp"), (QStringList{"3", "2"}));
    QVERIFY2(f.d.errors.isEmpty(), qPrintable(f.d.errors.join('\n')));
    // Changing the sort choice is expected to reload the list by itself, with no button clicked,
    // while keeping the date filter.
    p.historySort()->setCurrentText("Operator, Data");
    QCOMPARE(column(p.history(), "Operator"), (QStringList{"adam", "ewa"}));
    // "All" clears the date and reloads every entry under the sort chosen.
    p.findChild<QPushButton*>("historyAllButton")->click();
    QVERIFY(p.historyDate()->text().isEmpty());
    QCOMPARE(column(p.history(), "Operator"), (QStringList{"adam", "ewa", "zofia"}));
    // Not a date: told, and the list stays as it was.
    p.historyDate()->setText("2021-05-32");
    // Day 32 is refused with one error, and the three rows shown stay.
    p.findChild<QPushButton*>("historyListButton")->click();
    QCOMPARE(f.d.errors.size(), 1);
    QCOMPARE(p.history().size(), 3);
}

// The new year sits in the laboratory list group of "Laboratoria, operatorzy".
void TestOperationsPage::newYearControls()
{
    // No target year is selected at start, and the list runs from "2013" to next year.
    QFETCH(QString, backend);
    Fixture f(backend, 0);
    LabsPage labs(f.s);
    auto* target = labs.targetYearSelector();
    auto* newList = labs.findChild<QPushButton*>("newYearListButton");
    auto* generate = labs.findChild<QPushButton*>("generateNewYearButton");
    QCOMPARE(target->currentIndex(), -1);
    QCOMPARE(target->itemText(0), QString("2013"));
    QCOMPARE(target->itemText(target->count() - 1), QString::number(QDate::currentDate().year() + 1));
    QVERIFY(!newList->isEnabled());
    QVERIFY(!generate->isEnabled());
    // Typing or stepping through the list must not select a year, so the index stays -1.
    QTest::keyClick(target, Qt::Key_2);
    QTest::keyClick(target, Qt::Key_Down);
    QCOMPARE(target->currentIndex(), -1);

    // Reloading shows the session year 2021, with A and B.
    labs.reloadLaboratories();
    QCOMPARE(column(labs.laboratories().model(), "Kod_lab"), (QStringList{"A", "B"}));
    // Choosing 2022 enables both buttons, and the list, shared with other pages, shows 2022, which
    // is still empty.
    target->setCurrentText("2022");
    QVERIFY(newList->isEnabled() && generate->isEnabled());
    // "Lista nowa" shows the target year, in the list every page shares.
    QCOMPARE(labs.laboratories().model().size(), 0);
    QCOMPARE(LaboratoryList::shared(f.s)->model().size(), 0);

    // 2022 is empty, so two answers and the password suffice.
    f.d.yesNo << true << false;
    f.d.texts << NewYearPassword;
    generate->click();
    QCOMPARE(f.d.messages.last(), QString("Nowy rok wygenerowano."));
    // After generating, the list shows the new 2022 rows; reloading returns to the session year
    // 2021.
    QCOMPARE(column(labs.laboratories().model(), "Kod_lab"), (QStringList{"A", "B"}));
    QCOMPARE(column(labs.laboratories().model(), "Rok"), (QStringList{"2022", "2022"}));
    labs.reloadLaboratories();
    QCOMPARE(column(labs.laboratories().model(), "Rok"), (QStringList{"2021", "2021"}));
}

// Needs a full application because the test builds widgets.
QTEST_MAIN(TestOperationsPage)
#include "tst_operations_page.moc"
