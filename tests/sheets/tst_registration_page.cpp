/*
 * Exercises the registration page of the sheets module through its widgets against a seeded test
 * database: reading and registration modes, deadlines, approvals, edits, cell colours, printing
 * and laboratory reports. Each test builds a Fixture, which inserts two round samples with their
 * sheet rows for laboratories L01 and L02, logs in with a chosen permission class and then builds
 * the page with a clock read from the fixture's `today` field. ScriptedDialogs is given queued
 * answers (yesNo, texts) before an action, and the test afterwards reads the messages, errors and
 * questions it collected. Data-driven tests repeat over every backend from testBackends(); the
 * others use sqlite only.
 */
#include "scripteddialogs.h"
#include "testdb.h"

#include "demo/demodata.h"
#include "office/xlsxpackage.h"
#include "sheets/printing.h"
#include "sheets/sheetops.h"
#include "sheets/sheetpage.h"
#include "sheets/widgets/registrationpage.h"
#include "sheets/widgets/sheetview.h"
#include "store/dataset.h"
#include "store/datetext.h"
#include "ui/frozentableview.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTemporaryDir>
#include <QDir>
#include <QtTest>

using namespace sheets;

namespace {

// Passed to the session as its year; the fixture's SQL writes the literal 2021 into Rok, so the
// two have to agree.
const QString kYear = "2021";
// Termin_badan of every inserted sample. Tests move Fixture::today around it: the deadline day
// itself still counts as open and the day after is closed.
const QDate kDeadline(2021, 5, 31);

// Two laboratories with sheets of round 1: mineral soils (three rows) and
// dry plant material (two rows), the round's deadline 2021-05-31.
struct Fixture {
    // Declared first because members are built in declaration order and `s` binds to `*t.db` in
    // the initialiser list.
    TestDb t;
    // Declared before `s`, which keeps a reference to it.
    ScriptedDialogs d;
    // Built from the database, the dialogs and the year; its login fields are filled in the
    // constructor body, before the page exists.
    store::Session s;
    // Held by pointer so the page is built only after the rows are inserted, and destroyed first,
    // before the session and database it uses.
    std::unique_ptr<RegistrationPage> page;
    // What the page's clock returns; tests change it and call refresh() to place the page before,
    // on or after the deadline.
    QDate today = kDeadline;

    // `backend` picks the database, `permissionClass` goes into the login, and `ownLab` is the
    // login's laboratory code.
    Fixture(const QString& backend, int permissionClass, const QString& ownLab = "L01")
        : t(makeTestDb(backend)), s(*t.db, d, kYear)
    {
        s.login.loginCode = "op";
        s.login.operatorCode = "op";
        s.login.labCode = ownLab;
        // Set before the page is built, since applyPermissions() below reads the login.
        s.login.permissionClass = permissionClass;
        store::Database& db = *t.db;
        // Sheet types 1 and 4 of the round, both with status 'Ge' and a deadline at midnight of
        // kDeadline.
        db.execute("INSERT INTO TQ_Probki (Probka, Nr, Rok, Status, Termin_badan) VALUES (?, 1, '2021', 'Ge', ?)",
                   {"GM 2021.1", QDateTime(kDeadline, QTime(0, 0))});
        db.execute("INSERT INTO TQ_Probki (Probka, Nr, Rok, Status, Termin_badan) VALUES (?, 4, '2021', 'Ge', ?)",
                   {"RM 2021.1", QDateTime(kDeadline, QTime(0, 0))});
        // Ids run in insertion order: L01 gets 1–3 on sheet 1 and 4–5 on sheet 4, L02 gets 6–8 and
        // 9–10. Tests rely on this, e.g. stored(4, …) is L01's first row on sheet 4 and stored(2,
        // …) its second row on sheet 1.
        int id = 1;
        for (const QString lab : {"L01", "L02"}) {
            for (int lp = 1; lp <= 3; ++lp)
                addRow(id++, "GM 2021.1", 1, lp, lab, QString("Składnik %1 %2").arg(lp).arg(lab));
            for (int lp = 1; lp <= 2; ++lp)
                addRow(id++, "RM 2021.1", 4, lp, lab, QString("Roślina %1").arg(lp));
        }
        // The page reads its data at construction, so it is created only once both samples and all
        // ten rows exist.
        page = std::make_unique<RegistrationPage>(s);
        // Captures `this`, so each call reads the current `today`; a test that changes it sees the
        // new day at the next refresh.
        page->setToday([this](store::Database&) { return today; });
        page->resize(1200, 700);
        // Applied after the login is complete, so the buttons follow the fixture's permission
        // class.
        page->applyPermissions();
    }
    // Writes one row in section 1 with unit mg/kg. Only Lp 1 gets "O" in Mineral_Ekstrakcja; the
    // others get a typed null, which the colour and print tests depend on.
    void addRow(int id, const QString& round, int nr, int lp, const QString& lab, const QString& component)
    {
        t.db->execute("INSERT INTO TQ_Arkusze (Id, Runda, Nr, Sek, Lp, Kod_lab, Laboratorium, Rok, Skladnik, Jedn, "
                      "Mineral_Ekstrakcja) VALUES (?, ?, ?, 1, ?, ?, ?, 2021, ?, 'mg/kg', ?)",
                      {id, round, nr, lp, lab, "Laboratorium " + lab, component,
                       lp == 1 ? QVariant("O") : QVariant(QMetaType::fromType<QString>())});
    }
    // Finds the button by object name and returns null when no child has that name.
    QPushButton* button(const char* name) { return page->findChild<QPushButton*>(name); }
    // Reads the mode indicator's "colour" property; tests expect "#008000" in reading mode and
    // "#FF0000" in registration mode.
    QString indicator() { return page->findChild<QLabel*>("modeIndicator")->property("colour").toString(); }
    // The first section of sheet type `nr`, matching Sek = 1 in every inserted row.
    store::DataSet& sheet(int nr) { return *page->section(nr, 1); }
    // Reads the committed value straight from the table, bypassing the page's data set, so it
    // shows what a save actually wrote. The field name is spliced into the SQL text, so only
    // literal column names are passed.
    QVariant stored(int id, const char* field)
    {
        return t.db->scalar(QString("SELECT %1 FROM TQ_Arkusze WHERE Id = ?").arg(field), {id});
    }
};

QStringList backends()
{
    return testBackends();
}

// The user clicks a cell of a sheet grid.
void clickCell(SheetView* v, int row, const char* field)
{
    // Looks the column up by field name so the helper does not depend on column order.
    const QModelIndex cell = v->data().index(row, v->data().fieldIndex(field));
    // Scrolls first so visualRect() gives a rectangle inside the viewport; an off-screen cell's
    // centre would miss the grid.
    v->grid()->scrollTo(cell);
    // A real mouse click on the viewport, so the page reacts as to a user choosing the cell rather
    // than to a programmatic current-index change.
    QTest::mouseClick(v->grid()->viewport(), Qt::LeftButton, {}, v->grid()->visualRect(cell).center());
}

}  // namespace

// Each slot builds its own Fixture, so the tests share no database or page state; the `_data`
// slots reuse the one-column backend table where only the backend varies.
class RegistrationPageTest : public QObject {
    Q_OBJECT
private slots:
    void modesFollowTheStateTable_data();
    void modesFollowTheStateTable();
    void deadlineDayOpenNextDayClosed_data();
    void deadlineDayOpenNextDayClosed();
    void approvedSheetStaysReadOnly();
    void passedTestShowsWhileTheApprovalIsAsked();
    void firstTestMarksTheFailingRow();
    void methodPanelLeavesItsColumnsInSight_data();
    void methodPanelLeavesItsColumnsInSight();
    void laboratoryWithdrawsItsApprovalUntilTheDeadline_data() { modesFollowTheStateTable_data(); }
    void laboratoryWithdrawsItsApprovalUntilTheDeadline();
    void unlockedApprovalLastsUntilTheLaboratoryChanges_data() { modesFollowTheStateTable_data(); }
    void unlockedApprovalLastsUntilTheLaboratoryChanges();
    void entryAfterAnApprovalGivenMeanwhileIsRefused_data() { modesFollowTheStateTable_data(); }
    void entryAfterAnApprovalGivenMeanwhileIsRefused();
    void clearKeepsRegistrationMode_data() { modesFollowTheStateTable_data(); }
    void clearKeepsRegistrationMode();
    void methodButtonsWaitForTheUsersColumn();
    void refusedSaveKeepsTypingAndStays_data();
    void refusedSaveKeepsTypingAndStays();
    void laboratorySeesOnlyItsOwnSheets();
    void cellColoursFollowTheRules();
    void methodPanelWritesOnlyWhereTheGridTakesTyping();
    void typedNumbersAreCheckedAndStoredRounded();
    void signCellsTakeOnlyTheSheetsSigns_data();
    void signCellsTakeOnlyTheSheetsSigns();
    void invalidatedResultIsStoredAsTrue_data();
    void invalidatedResultIsStoredAsTrue();
    void unlockedApprovalReopensApprovedSheets_data();
    void unlockedApprovalReopensApprovedSheets();
    void printWritesTheShownSheetAndOpensIt_data();
    void printWritesTheShownSheetAndOpensIt();
    void laboratoryReportOfTheShownRound_data();
    void laboratoryReportOfTheShownRound();
};

// One row per available backend, named after it; several other `_data` slots delegate here.
void RegistrationPageTest::modesFollowTheStateTable_data()
{
    QTest::addColumn<QString>("backend");
    for (const auto& b : backends())
        QTest::newRow(qPrintable(b)) << b;
}

// Walks the page through its mode changes with permission class 1, checking indicator, buttons,
// read-only state and stored values at each step.
void RegistrationPageTest::modesFollowTheStateTable()
{
    QFETCH(QString, backend);
    Fixture f(backend, 1);
    // Sheets show only the selected laboratory's rows: 3 on sheet 1 and 2 on sheet 4.
    f.page->setLaboratory("L01");
    // Refresh: reading mode.
    QCOMPARE(f.sheet(1).size(), 3);
    QCOMPARE(f.sheet(4).size(), 2);
    QCOMPARE(f.indicator(), QString("#008000"));
    QVERIFY(!f.button("saveButton")->isEnabled());
    QVERIFY(f.button("registerButton")->isEnabled());
    QVERIFY(f.sheet(1).readOnly());
    // The header field of the sheet view shows the chosen laboratory's code.
    QCOMPARE(f.page->view(1)->findChild<QLineEdit*>("field_Kod_lab")->text(), QString("L01"));

    // "Rejestracja": red, "Zapisz" on, grids editable, approval boxes off, "REJ" written.
    f.button("registerButton")->click();
    QCOMPARE(f.indicator(), QString("#FF0000"));
    QVERIFY(f.button("saveButton")->isEnabled());
    QVERIFY(!f.sheet(1).readOnly());
    for (int nr : {1, 4})
        QVERIFY(!f.page->view(nr)->approvalBox()->isEnabled());
    // Entering registration writes exactly one 'REJ' entry into TQ_Historia.
    QCOMPARE(f.t.db->scalar("SELECT count(*) FROM TQ_Historia WHERE Status = 'REJ'").toInt(), 1);

    // Typing, then "Zapisz": stored, green, read-only, boxes on.
    QVERIFY(f.sheet(1).setData(f.sheet(1).index(0, f.sheet(1).fieldIndex("Wynik1")), "5,25", Qt::EditRole));
    f.button("saveButton")->click();
    QCOMPARE(f.stored(1, "Wynik1").toDouble(), 5.25);
    QCOMPARE(f.indicator(), QString("#008000"));
    QVERIFY(!f.button("saveButton")->isEnabled());
    QVERIFY(f.sheet(1).readOnly());
    QVERIFY(f.page->view(4)->approvalBox()->isEnabled());

    // A page change in registration mode saves and leaves it.
    f.button("registerButton")->click();
    QVERIFY(f.sheet(4).setData(f.sheet(4).index(1, f.sheet(4).fieldIndex("Niepewn2")), "0.5", Qt::EditRole));
    // Switching to another tab while registering saves the pending edit (id 5 is L01's second row
    // on sheet 4) and returns to reading mode.
    f.page->sheetTabs()->setCurrentIndex(3);
    QCOMPARE(f.stored(5, "Niepewn2").toDouble(), 0.5);
    QCOMPARE(f.indicator(), QString("#008000"));
    QVERIFY(f.d.errors.isEmpty());

    // The organiser's own laboratory is never registered on sheets.
    f.page->setLaboratory("VimraWL");
    // Enabled by hand so the click reaches the page's own check for this laboratory, whatever the
    // permissions left enabled.
    f.button("registerButton")->setEnabled(true);
    f.button("registerButton")->click();
    QCOMPARE(f.d.messages.last(), QString("Wpis niemożliwy w ramach VimraWL."));
    QCOMPARE(f.indicator(), QString("#008000"));
}

// Three days around the deadline: the deadline day is still open, the next is closed.
void RegistrationPageTest::deadlineDayOpenNextDayClosed_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<bool>("open");
    QTest::newRow("the day before") << kDeadline.addDays(-1) << true;
    QTest::newRow("the deadline day") << kDeadline << true;
    QTest::newRow("the next day") << kDeadline.addDays(1) << false;
}

void RegistrationPageTest::deadlineDayOpenNextDayClosed()
{
    QFETCH(QDate, today);
    QFETCH(bool, open);
    // A laboratory login (class 3); only the day changes between rows.
    Fixture f("sqlite", 3);
    f.today = today;
    // Records the deadline the page announces on refresh; the last emission carries it as ISO date
    // text.
    QSignalSpy shown(f.page.get(), &RegistrationPage::deadlineShown);
    f.page->refresh();
    QCOMPARE(shown.last().first().toString(), QString("2021-05-31"));
    QCOMPARE(f.button("registerButton")->isEnabled(), open);
    // The approval box of the current view follows the same day rule as the register button.
    QCOMPARE(f.page->activeView()->approvalBox()->isEnabled(), open);
    // "Odblokuj Rejestrację" opens it again until the next check.
    f.d.yesNo << true;
    f.page->unlockRegistration();
    QVERIFY(f.button("registerButton")->isEnabled());
}

// Flagging one row (id 4, Lp 1 of L01 on sheet 4) as approved makes the whole sheet 4 view count
// as approved.
void RegistrationPageTest::approvedSheetStaysReadOnly()
{
    Fixture f("sqlite", 3);
    f.t.db->execute("UPDATE TQ_Arkusze SET Zatwierdzil2 = 'True' WHERE Kod_lab = 'L01' AND Nr = 4 AND Lp = 1");
    f.page->refresh();
    QVERIFY(!f.page->view(4)->clearButton()->isEnabled());
    QVERIFY(f.page->view(1)->clearButton()->isEnabled());
    QVERIFY(f.page->view(4)->approvalBox()->isChecked());
    // Registration opens sheet 1 but leaves sheet 4 read-only, so setData is refused and id 4
    // stays empty.
    f.button("registerButton")->click();
    QVERIFY(!f.sheet(1).readOnly());
    QVERIFY(f.sheet(4).readOnly());
    QVERIFY(!f.sheet(4).setData(f.sheet(4).index(0, f.sheet(4).fieldIndex("Wynik1")), "1", Qt::EditRole));
    QVERIFY(f.stored(4, "Wynik1").isNull());
}

// Approving sheet 4: the validation run before the question must already have passed, and the time
// shown afterwards follows the Polish format.
void RegistrationPageTest::passedTestShowsWhileTheApprovalIsAsked()
{
    Fixture f("sqlite", 3);
    SheetView* rm = f.page->view(4);
    f.page->sheetTabs()->setCurrentWidget(rm);
    QString asked;
    // Runs while the dialog is waiting for its answer and records the view's validation colour at
    // that moment.
    f.d.whileAsking = [&](const QString&) { asked = rm->validationColour(); };
    f.d.yesNo << true;
    // Emitted directly, so the approval path runs without clicking the box.
    emit rm->approvalBox()->approvalPressed();
    QCOMPARE(f.stored(4, "Zatwierdzil2").toString(), QString("True"));
    QCOMPARE(asked, QString(page::ReadingColour));
    QCOMPARE(rm->validationColour(), QString(page::ReadingColour));
    // The time of the approval as Polish users write it, whatever text the driver hands over.
    const QString when = rm->approvalTime()->text();
    QVERIFY2(QRegularExpression("^\\d\\d\\.\\d\\d\\.\\d{4}( \\d\\d:\\d\\d)?$").match(when).hasMatch(), qPrintable(when));
    QCOMPARE(store::parseTypedDateTime(when).date(), QDate::currentDate());
}

// Id 3, the third L01 row of sheet 1, gets a result; the test then expects validation to stop on
// that row.
void RegistrationPageTest::firstTestMarksTheFailingRow()
{
    // A result without its uncertainty on the third row of a page nobody has clicked yet.
    Fixture f("sqlite", 3);
    f.t.db->execute("UPDATE TQ_Arkusze SET Wynik1 = 5.2 WHERE Id = 3");
    f.page->refresh();
    SheetView* gm = f.page->view(1);
    f.page->sheetTabs()->setCurrentWidget(gm);
    // Shown and events processed so the grid has geometry before the test button selects and
    // scrolls to a cell.
    f.page->show();
    QCoreApplication::processEvents();
    gm->testButton()->click();
    QCOMPARE(f.d.messages.size(), 1);
    QCOMPARE(gm->validationColour(), QString(page::RegistrationColour));
    // The failing row (index 2) becomes current in the data set, and the grid's current cell is on
    // a visible column and selected.
    QCOMPARE(gm->data().current(), 2);
    const QModelIndex marked = gm->grid()->selectionModel()->currentIndex();
    QCOMPARE(marked.row(), 2);
    QVERIFY(!gm->grid()->isColumnHidden(marked.column()));
    QVERIFY(gm->grid()->selectionModel()->isSelected(marked));
}

// A wide window on the first row and a small window on the last row (index 2), where the panel has
// least room.
void RegistrationPageTest::methodPanelLeavesItsColumnsInSight_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("row");
    QTest::newRow("wide window, first row") << QSize(1500, 800) << 0;
    QTest::newRow("1280x720 less the side panel, last row") << QSize(1100, 620) << 2;
}

// Opens the method panel on a chosen row and checks that the Mineral_Ekstrakcja and Detekcja cells
// of that row stay fully visible.
void RegistrationPageTest::methodPanelLeavesItsColumnsInSight()
{
    QFETCH(QSize, size);
    QFETCH(int, row);
    Fixture f("sqlite", 3);
    f.page->resize(size);
    SheetView* gm = f.page->view(1);
    f.page->sheetTabs()->setCurrentWidget(gm);
    f.page->show();
    // Waits for real exposure so the mapped rectangles below come from a laid-out window.
    QVERIFY(QTest::qWaitForWindowExposed(f.page.get()));
    gm->data().setCurrent(row);
    gm->methodsButton()->click();
    QVERIFY(gm->methodPanel()->isVisible());
    // Panel, viewport and frozen view are all mapped to the view's coordinates so their rectangles
    // can be compared.
    const QRect panel(gm->methodPanel()->mapTo(gm, QPoint(0, 0)), gm->methodPanel()->size());
    const QRect seen(gm->grid()->viewport()->mapTo(gm, QPoint(0, 0)), gm->grid()->viewport()->size());
    QWidget* frozen = gm->grid()->frozenView();
    const QRect fixedColumns(frozen->mapTo(gm, QPoint(0, 0)), frozen->size());
    for (const char* field : {"Mineral_Ekstrakcja", "Detekcja"}) {
        const QModelIndex cell = gm->data().index(row, gm->data().fieldIndex(field));
        // visualRect() is relative to the viewport, so it is shifted by the viewport's origin
        // within the view.
        const QRect r = gm->grid()->visualRect(cell).translated(seen.topLeft());
        QVERIFY2(!r.intersects(panel), field);
        // The frozen view overlays the fixed columns of the grid; a cell beneath it would be
        // covered even when inside the viewport.
        QVERIFY2(!r.intersects(fixedColumns), field);
        QVERIFY2(seen.contains(r), field);
    }
    gm->methodPanel()->findChild<QToolButton*>("panelClose")->click();
    QVERIFY(!gm->methodPanel()->isVisible());
}

// A laboratory login on the deadline day: an approved sheet can be withdrawn and approved again,
// and on the next day every path that would write is refused.
void RegistrationPageTest::laboratoryWithdrawsItsApprovalUntilTheDeadline()
{
    QFETCH(QString, backend);
    Fixture f(backend, 3);
    f.t.db->execute("UPDATE TQ_Arkusze SET Zatwierdzil2 = 'True' WHERE Kod_lab = 'L01' AND Nr = 4 AND Lp = 1");
    f.page->refresh();
    SheetView* rm = f.page->view(4);
    f.page->sheetTabs()->setCurrentWidget(rm);
    // Approved, the deadline day: the box is there to withdraw; "Wyczyść" is not.
    QVERIFY(rm->approvalBox()->isChecked());
    QVERIFY(rm->approvalBox()->isEnabled());
    QVERIFY(!rm->clearButton()->isEnabled());
    // Answering No to the approval question stores 'False' and enables "Wyczyść" again.
    f.d.yesNo << false;
    emit rm->approvalBox()->approvalPressed();
    QCOMPARE(f.stored(4, "Zatwierdzil2").toString(), QString("False"));
    QVERIFY(rm->clearButton()->isEnabled());
    // Approved again: the box rests until the next refresh, then offers the withdrawal again.
    f.d.yesNo << true;
    emit rm->approvalBox()->approvalPressed();
    QCOMPARE(f.stored(4, "Zatwierdzil2").toString(), QString("True"));
    QVERIFY(!rm->approvalBox()->isEnabled());
    f.page->refresh();
    QVERIFY(rm->approvalBox()->isEnabled());

    // The next day every sheet is only to be looked at, on every page and every path.
    f.today = kDeadline.addDays(1);
    f.page->refresh();
    for (int nr : {1, 4}) {
        QVERIFY(!f.page->view(nr)->approvalBox()->isEnabled());
        QVERIFY(!f.page->view(nr)->clearButton()->isEnabled());
    }
    QVERIFY(!f.button("registerButton")->isEnabled());
    // Called directly, bypassing the disabled button, to show that the sections themselves stay
    // read-only after the deadline, section 2 of sheet 1 included.
    f.page->startRegistration();
    QVERIFY(f.sheet(1).readOnly());
    QVERIFY(f.page->section(1, 2)->readOnly());
    f.d.yesNo << true;
    emit f.page->view(1)->approvalBox()->approvalPressed();
    QVERIFY(f.stored(1, "Zatwierdzil2").isNull());
    // The refusal names the round and the deadline in ISO form through the
    // SheetClosedAfterDeadline template.
    QCOMPARE(f.d.messages.last(), QString(SheetClosedAfterDeadline).arg("GM 2021.1", "2021-05-31"));
    f.page->view(1)->findChild<QPushButton*>("det_P")->click();
    QCOMPARE(f.d.messages.last(), QString(SheetClosedAfterDeadline).arg("GM 2021.1", "2021-05-31"));
    // save() reports success because nothing was written, and the earlier approval of id 4 is
    // unchanged.
    QVERIFY(f.page->save());
    QVERIFY(f.stored(1, "Detekcja").isNull());
    QCOMPARE(f.stored(4, "Zatwierdzil2").toString(), QString("True"));
}

// With the organiser's class 1 after the deadline, unlockApproval() reopens the approval box and
// time, and the unlock survives tab changes and refreshes.
void RegistrationPageTest::unlockedApprovalLastsUntilTheLaboratoryChanges()
{
    QFETCH(QString, backend);
    Fixture f(backend, 1);
    f.today = kDeadline.addDays(1);
    f.t.db->execute("UPDATE TQ_Arkusze SET Zatwierdzil2 = 'True' WHERE Kod_lab = 'L01' AND Nr = 4 AND Lp = 1");
    f.page->refresh();
    SheetView* rm = f.page->view(4);
    f.page->sheetTabs()->setCurrentWidget(rm);
    QVERIFY(!rm->approvalBox()->isEnabled());
    f.page->unlockApproval();
    // Page changes and refreshes keep it.
    f.page->sheetTabs()->setCurrentIndex(0);
    f.page->sheetTabs()->setCurrentWidget(rm);
    f.page->refresh();
    QVERIFY(rm->approvalBox()->isEnabled());
    QVERIFY(rm->clearButton()->isEnabled());
    QVERIFY(!rm->approvalTime()->isReadOnly());
    f.d.yesNo << false;
    emit rm->approvalBox()->approvalPressed();
    QCOMPARE(f.stored(4, "Zatwierdzil2").toString(), QString("False"));
    // Another laboratory ends it, and so does leaving the page.
    f.page->setLaboratory("L02");
    QVERIFY(!rm->approvalBox()->isEnabled());
    QVERIFY(rm->approvalTime()->isReadOnly());
    f.page->unlockApproval();
    // leave() returns true here because nothing is pending.
    QVERIFY(f.page->leave());
    QVERIFY(!rm->approvalBox()->isEnabled());
    QVERIFY(rm->approvalTime()->isReadOnly());
}

// A typed value on id 1 is refused at save time because another connection approved that row
// meanwhile.
void RegistrationPageTest::entryAfterAnApprovalGivenMeanwhileIsRefused()
{
    QFETCH(QString, backend);
    Fixture f(backend, 3);
    f.button("registerButton")->click();
    store::DataSet& gm = f.sheet(1);
    QVERIFY(gm.setData(gm.index(0, gm.fieldIndex("Wynik1")), "5", Qt::EditRole));
    // The laboratory's other workstation approves the sheet as it stands.
    const std::unique_ptr<store::Database> other = reopen(f.t);
    other->execute("UPDATE TQ_Arkusze SET Zatwierdzil2 = 'True' WHERE Id = 1");
    // save() returns false, reports one error containing ApprovedSheetNotChanged, and writes
    // nothing to id 1.
    QVERIFY(!f.page->save());
    QCOMPARE(f.d.errors.size(), 1);
    QVERIFY2(f.d.errors.first().contains(QString::fromUtf8(ApprovedSheetNotChanged)), qPrintable(f.d.errors.first()));
    QVERIFY(f.stored(1, "Wynik1").isNull());
}

// Clearing sheet 1 in registration mode keeps the mode and keeps the typing on sheet 4.
void RegistrationPageTest::clearKeepsRegistrationMode()
{
    QFETCH(QString, backend);
    Fixture f(backend, 3);
    f.button("registerButton")->click();
    store::DataSet& rm = f.sheet(4);
    QVERIFY(rm.setData(rm.index(0, rm.fieldIndex("Wynik1")), "2,5", Qt::EditRole));
    // Written directly into the table, so the check below shows that the clear acts on stored
    // data.
    f.t.db->execute("UPDATE TQ_Arkusze SET Wynik1 = 1 WHERE Id = 2");
    // Yes then No, for the questions the clear asks.
    f.d.yesNo << true << false;
    f.page->view(1)->clearButton()->click();
    QVERIFY(f.stored(2, "Wynik1").isNull());
    // The unsaved 2,5 on sheet 4 ends up stored as 2.5 once the clear has run.
    QCOMPARE(f.stored(4, "Wynik1").toDouble(), 2.5);
    QCOMPARE(f.indicator(), QString("#FF0000"));
    QVERIFY(f.button("saveButton")->isEnabled());
    QVERIFY(!f.sheet(1).readOnly());
    QVERIFY(!rm.readOnly());
}

// A method button writes nothing until the user has clicked a cell; afterwards it writes into the
// clicked row.
void RegistrationPageTest::methodButtonsWaitForTheUsersColumn()
{
    Fixture f("sqlite", 3);
    // Shown so the simulated mouse click lands on a real viewport.
    f.page->show();
    f.button("registerButton")->click();
    SheetView* gm = f.page->view(1);
    QPushButton* icp = gm->findChild<QPushButton*>("det_ICP-OES");
    icp->click();
    for (int row = 0; row < f.sheet(1).size(); ++row)
        QVERIFY(f.sheet(1).value(row, "Detekcja").isNull());
    clickCell(gm, 2, "Wynik1");
    icp->click();
    QCOMPARE(f.sheet(1).value(2, "Detekcja").toString(), QString("ICP-OES"));
}

// One row per available backend.
void RegistrationPageTest::refusedSaveKeepsTypingAndStays_data()
{
    QTest::addColumn<QString>("backend");
    for (const auto& b : backends())
        QTest::newRow(qPrintable(b)) << b;
}

// A row deleted by another workstation makes the save fail, and every later attempt to discard the
// typing is refused.
void RegistrationPageTest::refusedSaveKeepsTypingAndStays()
{
    QFETCH(QString, backend);
    Fixture f(backend, 3);
    f.button("registerButton")->click();
    store::DataSet& gm = f.sheet(1);
    QVERIFY(gm.setData(gm.index(1, gm.fieldIndex("Wynik2")), "7,5", Qt::EditRole));
    // Another workstation deletes the row meanwhile: the post finds nothing.
    f.t.db->execute("DELETE FROM TQ_Arkusze WHERE Id = 2");
    f.button("saveButton")->click();
    QCOMPARE(f.d.errors.size(), 1);
    QVERIFY2(f.d.errors.first().contains("Arkusz „Gleby min.”, składnik „Składnik 2 L01”"),
             qPrintable(f.d.errors.first()));
    QVERIFY(f.d.errors.first().contains("usunięty na innym stanowisku"));
    // Still registering, the typed value still on screen.
    QCOMPARE(f.indicator(), QString("#FF0000"));
    QVERIFY(f.button("saveButton")->isEnabled());
    QCOMPARE(gm.value(1, "Wynik2").toDouble(), 7.5);
    // Neither a page change nor a refresh nor another round number throws it away.
    f.page->sheetTabs()->setCurrentIndex(3);
    QCOMPARE(f.page->sheetTabs()->currentIndex(), 0);
    QVERIFY(!f.page->refresh());
    QVERIFY(!f.page->leave());
    QCOMPARE(gm.value(1, "Wynik2").toDouble(), 7.5);
    // Four errors: the save, the tab change, the refresh and leave() each report one.
    QCOMPARE(f.d.errors.size(), 4);
}

// A laboratory login with own code L02 asks for L01: setLaboratory() returns true, yet the page
// keeps L02 and shows only its three rows.
void RegistrationPageTest::laboratorySeesOnlyItsOwnSheets()
{
    Fixture f("sqlite", 3, "L02");
    QVERIFY(f.page->setLaboratory("L01"));
    QCOMPARE(f.page->laboratory(), QString("L02"));
    for (int r = 0; r < f.sheet(1).size(); ++r)
        QCOMPARE(f.sheet(1).value(r, "Kod_lab").toString(), QString("L02"));
    QCOMPARE(f.sheet(1).size(), 3);
}

// Checks the background colour rules per column and row, and the three-decimal display of results.
void RegistrationPageTest::cellColoursFollowTheRules()
{
    Fixture f("sqlite", 1);
    // Id 2 is row 1 of L01's sheet 1: it gets detection 'P' and its Blok2 flag set.
    f.t.db->execute("UPDATE TQ_Arkusze SET Detekcja = 'P', Blok2 = ? WHERE Id = 2", {true});
    f.page->refresh();
    store::DataSet& gm = f.sheet(1);
    auto colour = [&](int row, const char* field) {
        return gm.index(row, gm.fieldIndex(field)).data(Qt::BackgroundRole).value<QColor>();
    };
    QCOMPARE(colour(0, "zn1"), QColor("#FFFFAA"));
    QCOMPARE(colour(0, "Wynik1"), QColor("#FFFFAA"));
    QCOMPARE(colour(0, "Niepewn1"), QColor("#D3D768"));
    QCOMPARE(colour(0, "Uwagi"), QColor("#D0DEF9"));
    // Row 0 has "O" from addRow; row 1 has nothing and is coloured as an empty cell to fill.
    QCOMPARE(colour(0, "Mineral_Ekstrakcja"), QColor("#FFFFFF"));  // "O" from the template
    QCOMPARE(colour(1, "Mineral_Ekstrakcja"), QColor("#FFFFAA"));
    QCOMPARE(colour(1, "Detekcja"), QColor("#FFFFFF"));
    QCOMPARE(colour(0, "Detekcja"), QColor("#FFFFAA"));
    QCOMPARE(colour(1, "Wynik2"), QColor("#FF8080"));  // invalidated: the last rule wins
    QCOMPARE(colour(0, "Wynik2"), QColor("#FFFFAA"));
    // Results are shown with three decimals.
    f.t.db->execute("UPDATE TQ_Arkusze SET Wynik1 = 2.5 WHERE Id = 1");
    f.page->refresh();
    // The display follows the current locale with three decimals, so 2.5 shows as "2,500" or
    // "2.500".
    QCOMPARE(gm.index(0, gm.fieldIndex("Wynik1")).data().toString(), QLocale().toString(2.5, 'f', 3));
}

// The method panel writes nothing into an approved sheet, and in an open sheet writes the
// detection code into the row of the clicked cell.
void RegistrationPageTest::methodPanelWritesOnlyWhereTheGridTakesTyping()
{
    Fixture f("sqlite", 3);
    f.t.db->execute("UPDATE TQ_Arkusze SET Zatwierdzil2 = 'True' WHERE Kod_lab = 'L01' AND Nr = 4 AND Lp = 1");
    f.page->refresh();
    f.button("registerButton")->click();
    // Dry plant material, approved: the panel writes nothing.
    SheetView* rm = f.page->view(4);
    f.page->sheetTabs()->setCurrentWidget(rm);
    // Row 1 of sheet 4 is id 5, which is not flagged itself; the sheet as a whole counts as
    // approved through id 4.
    rm->grid()->setCurrentIndex(f.sheet(4).index(1, f.sheet(4).fieldIndex("Wynik1")));
    rm->findChild<QPushButton*>("det_W")->click();
    QVERIFY(f.sheet(4).value(1, "Detekcja").isNull());
    // Mineral soils: after a column was entered, the detection code goes into the current row.
    f.page->sheetTabs()->setCurrentIndex(0);
    f.button("registerButton")->click();
    SheetView* gm = f.page->view(1);
    gm->grid()->setCurrentIndex(f.sheet(1).index(2, f.sheet(1).fieldIndex("Wynik1")));
    f.page->show();
    // The current index was set by code before; the real click is what lets the button write.
    clickCell(gm, 2, "Wynik1");
    gm->findChild<QPushButton*>("det_ICP-OES")->click();
    QCOMPARE(f.sheet(1).value(2, "Detekcja").toString(), QString("ICP-OES"));
    f.button("saveButton")->click();
    // Row 2 of L01's sheet 1 is id 3.
    QCOMPARE(f.stored(3, "Detekcja").toString(), QString("ICP-OES"));
}

// Typed numbers are validated and rounded to three decimals: "1,2345" becomes 1.235, while "1,2x"
// and "12345678" are refused and leave that value in place.
void RegistrationPageTest::typedNumbersAreCheckedAndStoredRounded()
{
    Fixture f("sqlite", 3);
    f.button("registerButton")->click();
    store::DataSet& gm = f.sheet(1);
    const QModelIndex cell = gm.index(0, gm.fieldIndex("Wynik1"));
    QVERIFY(gm.setData(cell, "1,2345", Qt::EditRole));
    QVERIFY(!gm.setData(cell, "1,2x", Qt::EditRole));
    QVERIFY(!gm.setData(cell, "12345678", Qt::EditRole));
    QCOMPARE(gm.value(0, "Wynik1").toDouble(), 1.235);
    f.button("saveButton")->click();
    QCOMPARE(f.stored(1, "Wynik1").toDouble(), 1.235);
}


// Each backend times sign cases on sheet 1 and on sheet 6; `none` is a null string-typed QVariant,
// meaning no sign is stored.
void RegistrationPageTest::signCellsTakeOnlyTheSheetsSigns_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("nr");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("refusal");
    const QVariant none(QMetaType::fromType<QString>());
    // The sheet 1 refusal text with %1 for the typed character; sheet 6 has its own text that also
    // lists x.
    const QString gmRefusal = "zn1: znak „%1” jest niedozwolony (dozwolone: <, > lub puste pole).";
    for (const auto& b : backends()) {
        QTest::newRow(qPrintable(b + ": <")) << b << 1 << "<" << QVariant("<") << QString();
        QTest::newRow(qPrintable(b + ": >")) << b << 1 << ">" << QVariant(">") << QString();
        QTest::newRow(qPrintable(b + ": blank is no sign")) << b << 1 << " " << none << QString();
        QTest::newRow(qPrintable(b + ": a letter")) << b << 1 << "a" << none << gmRefusal.arg("a");
        QTest::newRow(qPrintable(b + ": x only on sheet 6")) << b << 1 << "x" << none << gmRefusal.arg("x");
        QTest::newRow(qPrintable(b + ": sheet 6 x")) << b << 6 << "x" << QVariant("x") << QString();
        QTest::newRow(qPrintable(b + ": sheet 6 X")) << b << 6 << "X" << QVariant("X") << QString();
        QTest::newRow(qPrintable(b + ": sheet 6 letter"))
            << b << 6 << "b" << none << "zn1: znak „b” jest niedozwolony (dozwolone: <, >, x lub puste pole).";
    }
}

// Types into the zn1 cell through a real editor and checks both the refusal message and the stored
// sign.
void RegistrationPageTest::signCellsTakeOnlyTheSheetsSigns()
{
    QFETCH(QString, backend);
    QFETCH(int, nr);
    QFETCH(QString, typed);
    QFETCH(QVariant, stored);
    QFETCH(QString, refusal);
    Fixture f(backend, 3);
    f.page->show();
    // Waters (sheet type 6) mark an untested sample with "x".
    f.t.db->execute("INSERT INTO TQ_Probki (Probka, Nr, Rok, Status, Termin_badan) VALUES (?, 6, '2021', 'Ge', ?)",
                    {"NW 2021.1", QDateTime(kDeadline, QTime(0, 0))});
    f.t.db->execute("INSERT INTO TQ_Arkusze (Id, Runda, Nr, Sek, Lp, Kod_lab, Rok, Skladnik) "
                    "VALUES (20, 'NW 2021.1', 6, 1, 1, 'L01', 2021, 'pH')");
    f.page->refresh();
    SheetView* v = f.page->view(nr);
    f.page->sheetTabs()->setCurrentWidget(v);
    f.button("registerButton")->click();
    store::DataSet& sheet = f.sheet(nr);
    const QModelIndex cell = sheet.index(0, sheet.fieldIndex("zn1"));
    v->grid()->setCurrentIndex(cell);
    // Opens the grid's editor so the keystrokes go through the same checks as the user's typing.
    v->grid()->edit(cell);
    auto* editor = qobject_cast<QLineEdit*>(v->grid()->indexWidget(cell));
    QVERIFY(editor);
    QTest::keyClicks(editor, typed);
    // Tab commits the editor; a refusal shows one message and leaves the typed text in the editor.
    QTest::keyClick(editor, Qt::Key_Tab);
    if (refusal.isEmpty()) {
        QVERIFY2(f.d.messages.isEmpty(), qPrintable(f.d.messages.join('|')));
    } else {
        QCOMPARE(f.d.messages, QStringList{refusal});
        QCOMPARE(editor->text(), typed);
    }
    f.page->save();
    const QVariant inTable = f.stored(nr == 6 ? 20 : 1, "zn1");
    // Null and empty text both count as no sign, so a blank " " passes either way.
    QCOMPARE(inTable.isNull() || inTable.toString().isEmpty(), stored.isNull());
    if (!stored.isNull())
        QCOMPARE(inTable.toString(), stored.toString());
}

// One row per available backend.
void RegistrationPageTest::invalidatedResultIsStoredAsTrue_data()
{
    QTest::addColumn<QString>("backend");
    for (const auto& b : backends())
        QTest::newRow(qPrintable(b)) << b;
}

// Invalidating results on an approved sheet shows and opens the block columns; a chosen "Tak" is
// stored as true and a block cell only passed through is stored as false.
void RegistrationPageTest::invalidatedResultIsStoredAsTrue()
{
    QFETCH(QString, backend);
    Fixture f(backend, 1);
    f.page->show();
    // Approving id 1 makes sheet 1 read-only before the invalidation.
    f.t.db->execute("UPDATE TQ_Arkusze SET Zatwierdzil2 = 'True' WHERE Kod_lab = 'L01' AND Nr = 1 AND Lp = 1");
    f.page->refresh();
    QVERIFY(!f.page->view(1)->clearButton()->isEnabled());
    QVERIFY(f.sheet(1).readOnly());
    SheetView* gm = f.page->view(1);
    store::DataSet& sheet = f.sheet(1);
    const int blok2 = sheet.fieldIndex("Blok2");
    QVERIFY(gm->grid()->isColumnHidden(blok2));

    f.d.yesNo << true;
    f.page->invalidateResults();
    // The question text recorded by the dialogs, including its leading "?".
    QVERIFY(f.d.shown.contains("?Czy odblokować arkusze ? [Unieważnienie wyników]"));
    // The block columns are shown and typed into, on the approved sheet too.
    for (const char* field : {"Blok1", "Blok2", "Blok3"})
        QVERIFY2(!gm->grid()->isColumnHidden(sheet.fieldIndex(field)), field);
    QVERIFY(!sheet.readOnly());
    QCOMPARE(f.indicator(), QString("#FF0000"));

    // "Tak" in Blok2 of the second row; Blok1 of the first row only passed through.
    const QModelIndex chosen = sheet.index(1, blok2);
    gm->grid()->setCurrentIndex(chosen);
    gm->grid()->edit(chosen);
    auto* box = qobject_cast<QComboBox*>(gm->grid()->indexWidget(chosen));
    QVERIFY(box);
    box->setCurrentIndex(box->findText("Tak"));
    // Tab commits the combo box choice into the model.
    QTest::keyClick(box, Qt::Key_Tab);
    QCOMPARE(chosen.data().toString(), QString("Tak"));
    const QModelIndex passed = sheet.index(0, sheet.fieldIndex("Blok1"));
    gm->grid()->setCurrentIndex(passed);
    gm->grid()->edit(passed);
    QWidget* editor = gm->grid()->indexWidget(passed);
    QVERIFY(editor);
    // Return closes the Blok1 editor without choosing anything, yet the save stores false rather
    // than null.
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    f.button("saveButton")->click();

    QVERIFY(!f.stored(2, "Blok2").isNull());
    QCOMPARE(f.stored(2, "Blok2").toBool(), true);
    QVERIFY(!f.stored(1, "Blok1").isNull());
    QCOMPARE(f.stored(1, "Blok1").toBool(), false);
    QCOMPARE(f.indicator(), QString("#008000"));
}

// One row per available backend.
void RegistrationPageTest::unlockedApprovalReopensApprovedSheets_data()
{
    QTest::addColumn<QString>("backend");
    for (const auto& b : backends())
        QTest::newRow(qPrintable(b)) << b;
}

// After the deadline, unlockApproval() opens every sheet type's clear button, approval box and
// approval time; the corrected time is saved and a clear keeps the approval.
void RegistrationPageTest::unlockedApprovalReopensApprovedSheets()
{
    QFETCH(QString, backend);
    Fixture f(backend, 1);
    // After the deadline, where only the unlock reopens an approved sheet.
    f.today = kDeadline.addDays(1);
    // All L01 rows of sheet 4 are approved on 2021-05-10 at 09:00 and carry a result of 3.
    f.t.db->execute("UPDATE TQ_Arkusze SET Zatwierdzil2 = 'True', Data_zatw = ?, Wynik1 = 3 "
                    "WHERE Kod_lab = 'L01' AND Nr = 4",
                    {QDateTime(QDate(2021, 5, 10), QTime(9, 0))});
    f.page->refresh();
    SheetView* rm = f.page->view(4);
    f.page->sheetTabs()->setCurrentWidget(rm);
    QVERIFY(!rm->clearButton()->isEnabled());
    QVERIFY(!rm->approvalBox()->isEnabled());
    QVERIFY(rm->approvalTime()->isReadOnly());

    f.page->unlockApproval();
    // Sheet types 1 to 11 all have a view, each with its controls opened by the unlock.
    for (int nr = 1; nr <= 11; ++nr) {
        QVERIFY2(f.page->view(nr)->clearButton()->isEnabled(), qPrintable(QString::number(nr)));
        QVERIFY2(f.page->view(nr)->approvalBox()->isEnabled(), qPrintable(QString::number(nr)));
        QVERIFY2(!f.page->view(nr)->approvalTime()->isReadOnly(), qPrintable(QString::number(nr)));
    }

    // A corrected approval time is stored with the next save.
    rm->approvalTime()->setText("2021-05-12 08:30:00");
    // Marked as modified so editingFinished counts as a change the next save writes.
    rm->approvalTime()->setModified(true);
    emit rm->approvalTime()->editingFinished();
    QVERIFY(f.page->save());
    QCOMPARE(f.stored(4, "Data_zatw").toDateTime(), QDateTime(QDate(2021, 5, 12), QTime(8, 30)));

    // The approved sheet can be cleared; its approval stays.
    f.d.yesNo << true << false;
    rm->clearButton()->click();
    QVERIFY(f.stored(4, "Wynik1").isNull());
    QCOMPARE(f.stored(4, "Zatwierdzil2").toString(), QString("True"));
}

void RegistrationPageTest::printWritesTheShownSheetAndOpensIt_data()
{
    modesFollowTheStateTable_data();
}

// Printing fills the print template of the shown sheet, writes it to the print folder and opens it
// through the opener.
void RegistrationPageTest::printWritesTheShownSheetAndOpensIt()
{
    QFETCH(QString, backend);
    Fixture f(backend, 1);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString error;
    const SheetType& gm = *sheetTypeByNr(1);
    // Builds the sheet 1 template from the demo components in the temporary folder, under the
    // template name the sheet type gives.
    QVERIFY2(writePrintTemplate(gm, demo::demoComponents(1), dir.filePath(gm.printTemplate), &error), qPrintable(error));
    QStringList opened;
    f.page->setTemplateFolder(dir.path());
    f.page->setPrintFolder(dir.filePath("wydruki"));
    // Records the files instead of opening them.
    f.page->setOpener([&](const QString& file) { opened << file; });
    f.page->setLaboratory("L01");
    for (const SheetType& t : sheetTypes())
        QCOMPARE(f.page->view(t.nr)->printButton()->isEnabled(), t.nr != 11);

    // Registration mode: refused, nothing written.
    f.button("registerButton")->click();
    QVERIFY(f.sheet(1).setData(f.sheet(1).index(0, f.sheet(1).fieldIndex("zn1")), "<", Qt::EditRole));
    QVERIFY(f.sheet(1).setData(f.sheet(1).index(0, f.sheet(1).fieldIndex("Wynik1")), "0,5", Qt::EditRole));
    QVERIFY(f.sheet(1).setData(f.sheet(1).index(1, f.sheet(1).fieldIndex("Wynik2")), "12,25", Qt::EditRole));
    f.page->view(1)->printButton()->click();
    QCOMPARE(f.d.messages.last(), QString("Włączony tryb edycji. Zapisz najpierw arkusz."));
    QVERIFY(opened.isEmpty());
    // A refused print does not even create the print folder.
    QVERIFY(!QDir(dir.filePath("wydruki")).exists());

    // Saved: the sheet shown goes into the template and is opened.
    f.button("saveButton")->click();
    f.page->view(1)->printButton()->click();
    QCOMPARE(opened.size(), 1);
    // The file name is made of the sheet type, the round and the laboratory code.
    QCOMPARE(QFileInfo(opened[0]).fileName(), QString("F_1_GM 2021.1_L01.xlsx"));
    office::XlsxSheetReader r;
    QVERIFY2(r.open(opened[0], &error), qPrintable(error));
    QCOMPARE(r.text(6, 2), QString("GM 2021.1"));
    QCOMPARE(r.text(6, 10), QString("L01"));
    QCOMPARE(r.text(8, 3), QString("Laboratorium L01"));
    // Row 12 holds sheet row 0: the sign and the result are joined as text, and the decimal point
    // follows the file format, not the locale.
    QCOMPARE(r.text(12, 3), QString("<0.5"));
    QVERIFY(r.isText(12, 3));
    QCOMPARE(r.text(13, 5), QString("12.25"));
    // A result with no sign is written as a number, so 12,25 typed becomes the numeric cell 12.25.
    QVERIFY(!r.isText(13, 5));
    QCOMPARE(r.text(12, 9), QString("O"));
    // Cells the sheet does not fill keep the template's text.
    QCOMPARE(r.text(12, 1), QString("pH w H2O"));  // the template's own

    // A missing template is told.
    QVERIFY(QFile::remove(dir.filePath(gm.printTemplate)));
    f.page->view(1)->printButton()->click();
    QVERIFY2(f.d.messages.last().contains("Brak szablonu"), qPrintable(f.d.messages.last()));
    // The count is still 1, so nothing was opened for the missing template.
    QCOMPARE(opened.size(), 1);
}

// Per backend: permission class, the laboratory chosen on the page and the one whose report is
// expected.
void RegistrationPageTest::laboratoryReportOfTheShownRound_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("permissionClass");
    QTest::addColumn<QString>("chosen");    // the laboratory selector's choice
    QTest::addColumn<QString>("reported");
    for (const auto& b : backends()) {
        // A laboratory's operator gets the own laboratory's whatever is chosen.
        QTest::newRow(qPrintable(b + ": class 3")) << b << 3 << "L02" << "L01";
        // Class 4 with its own laboratory chosen gets the same L01 report.
        QTest::newRow(qPrintable(b + ": class 4")) << b << 4 << "L01" << "L01";
        QTest::newRow(qPrintable(b + ": organiser, another laboratory")) << b << 1 << "L02" << "L02";
    }
}

// Builds the laboratory report of round GM 2021.1 and checks which laboratory it covers.
void RegistrationPageTest::laboratoryReportOfTheShownRound()
{
    QFETCH(QString, backend);
    QFETCH(int, permissionClass);
    QFETCH(QString, chosen);
    QFETCH(QString, reported);
    Fixture f(backend, permissionClass, "L01");
    // The calculation of the round's first sample.
    int id = 1;
    for (const QString lab : {"L01", "L02", "[X*]", "[Qpt]"}) {
        f.t.db->execute("INSERT INTO TQ_Badania (Id, Kod_lab, Kod_operatora, Probka, Skladnik, Nr, Wynik_wej, Blok, Rok, "
                        "Z_score2) VALUES (?, ?, 'op', 'GM 2021.1.1', 'pH', 1, ?, ?, 2021, ?)",
                        {id, lab, 6.0 + id / 10.0, false,
                         lab.startsWith('[') ? QVariant(QMetaType::fromType<double>()) : QVariant(id * 0.5)});
        ++id;
    }
    QVERIFY(f.page->setLaboratory(chosen));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList opened;
    f.page->setOpener([&](const QString& file) { opened << file; });
    // The queued text answers the page's request for an output folder.
    f.d.texts << dir.path();
    const QStringList files = f.page->makeLabReport();
    QCOMPARE(f.d.messages, QStringList());
    const QString base = QDir(dir.path()).filePath(reported + "_GM 2021.1");
    // A .docx and a .pdf named after the reported laboratory and the round, and only the PDF is
    // opened.
    QCOMPARE(files, (QStringList{base + ".docx", base + ".pdf"}));
    QCOMPARE(opened, QStringList{base + ".pdf"});
    QByteArray xml;
    QVERIFY(office::readPackageEntry(base + ".docx", "word/document.xml", xml));
    QVERIFY(xml.contains(reported.toUtf8()));
    // The document must not name the other real laboratory.
    QVERIFY(!xml.contains((reported == "L01" ? "L02" : "L01")));
}

// Creates the application object the widgets need and runs every private slot.
QTEST_MAIN(RegistrationPageTest)
#include "tst_registration_page.moc"
