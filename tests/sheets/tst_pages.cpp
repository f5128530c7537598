/*
 * Exercises the laboratories page and the rounds page together over a seeded test database, once
 * per backend, with every dialog answered from the scripted queues in ScriptedDialogs. Each test
 * builds a Fixture, which seeds three laboratories, one template row, three rounds and one
 * operator, then creates both pages and runs applyPermissions and reloadLists on each. Tests find
 * widgets by object name and queue dialog answers before the click that asks for them. They then
 * check widget state, the pages' datasets and values read back from the database. Data functions
 * pair backends with permission classes or with the row to delete.
 */
#include "builtinpasswords.h"
#include "scripteddialogs.h"
#include "testdb.h"

#include "admin/widgets/labspage.h"
#include "sheets/generation.h"
#include "sheets/widgets/roundspage.h"
#include "store/dataset.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include "ui/datefield.h"
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

namespace {

// The session year; it matches the Rok value written into every seeded row.
const QString kYear = "2021";

// Members are built in declaration order, so the database and the dialogs exist before the session
// that refers to them. The pages come after the session and are destroyed before it.
struct Fixture {
    TestDb t;
    ScriptedDialogs d;
    store::Session s;
    std::unique_ptr<admin::LabsPage> labs;
    std::unique_ptr<sheets::RoundsPage> rounds;
    Fixture(const QString& backend, int permissionClass) : t(makeTestDb(backend, false)), s(*t.db, d, kYear)
    {
        s.login.loginCode = "org";
        s.login.permissionClass = permissionClass;
        store::Database& db = *t.db;
        // Nr runs 1, 2, 3, so ordered by Nr the laboratories sit at rows 0, 1, 2 and row 1 is
        // LAB02, which later tests rely on.
        int nr = 1;
        for (const QString code : {"LAB01", "LAB02", "LAB03"})
            db.execute("INSERT INTO TQ_Laboratoria (Nr, Kod_lab, Laboratorium, Rok) VALUES (?, ?, ?, 2021)",
                       {nr++, code, "Lab " + code});
        db.execute("INSERT INTO TQ_Szablony (Id, Runda, Nr, Sek, Lp, Skladnik) VALUES (1, 'GM wzór.1', 1, 1, 1, 'pH')");
        // Three rounds with no Status, 'Ge' and 'Ba'; roundColours expects a different background
        // for each.
        db.execute("INSERT INTO TQ_Probki (Probka, Nr, Rok) VALUES ('GM 2021.1', 1, '2021')");
        db.execute("INSERT INTO TQ_Probki (Probka, Nr, Rok, Status) VALUES ('GO 2021.1', 2, '2021', 'Ge')");
        db.execute("INSERT INTO TQ_Probki (Probka, Nr, Rok, Status) VALUES ('NW 2021.1', 6, '2021', 'Ba')");
        // The only operator belongs to LAB02, so the first laboratory shows none until the
        // all-operators box is ticked.
        db.execute("INSERT INTO TQ_Personel (Operator, Kod_operatora, Kod_lab, Haslo, Klasa_up) "
                   "VALUES ('Jan Stary', 'jan', 'LAB02', 'janhaslo1', 3)");
        labs = std::make_unique<admin::LabsPage>(s);
        rounds = std::make_unique<sheets::RoundsPage>(s);
        // Both pointers are cast to ui::Page so the braced list has a single element type.
        for (ui::Page* p : {static_cast<ui::Page*>(labs.get()), static_cast<ui::Page*>(rounds.get())}) {
            p->applyPermissions();
            p->reloadLists();
        }
    }
    // Aborts the whole run through qFatal instead of returning null, so callers may dereference
    // the result without checking.
    template <typename T> T* on(QWidget* page, const QString& name)
    {
        T* w = page->findChild<T*>(name);
        if (!w)
            qFatal("no widget %s", qPrintable(name));
        return w;
    }
};

// Reads the dynamic "colour" property; the result is an empty string while the property is unset.
QString indicator(QLabel* l)
{
    return l->property("colour").toString();
}

// Linear scan that returns the first row whose field matches, or -1 when no row does.
int rowOf(const store::DataSet& d, const QString& field, const QString& value)
{
    for (int r = 0; r < d.size(); ++r)
        if (d.value(r, field).toString() == value)
            return r;
    return -1;
}

}  // namespace

class TestPages : public QObject {
    Q_OBJECT
private slots:
    void roundColours_data() { backends(); }
    void roundColours();
    void roundEditing_data();
    void roundEditing();
    void sharedLaboratoryDrivesOneLabRun_data() { backends(); }
    void sharedLaboratoryDrivesOneLabRun();
    void laboratoryAndOperatorEditModes_data() { backends(); }
    void laboratoryAndOperatorEditModes();
    void operatorButtonsFollowTheClass_data();
    void operatorButtonsFollowTheClass();
    void laboratoryListStaysTrue_data();
    void laboratoryListStaysTrue();

private:
    // Adds one data row per test backend, named after the backend.
    void backends()
    {
        QTest::addColumn<QString>("backend");
        for (const auto& b : testBackends())
            QTest::newRow(qPrintable(b)) << b;
    }
};

void TestPages::roundColours()
{
    QFETCH(QString, backend);
    Fixture f(backend, 0);
    QTableView* grid = f.on<QTableView>(f.rounds.get(), "roundsGrid");
    const store::DataSet& rounds = f.rounds->rounds();
    auto background = [&](const QString& code) {
        // Uses the dataset row as the grid's model row, which assumes the grid shows rows in
        // dataset order.
        return grid->model()->index(rowOf(rounds, "Probka", code), 0).data(Qt::BackgroundRole);
    };
    QCOMPARE(background("GO 2021.1").value<QColor>(), QColor("#FFFFAA"));
    QCOMPARE(background("NW 2021.1").value<QColor>(), QColor("#B7F9B5"));
    // The round with no Status gets a plain grey background.
    QCOMPARE(background("GM 2021.1").value<QColor>(), QColor(215, 215, 215));
    // The Probka column is headed "Runda".
    QCOMPARE(grid->model()->headerData(rounds.fieldIndex("Probka"), Qt::Horizontal).toString(), QString("Runda"));
    QVERIFY(grid->isColumnHidden(rounds.fieldIndex("Nr")));
    QVERIFY(f.on<ui::DateField>(f.rounds.get(), "deadlineEdit")->lineEdit()->text().isEmpty());
    QVERIFY(!f.on<QCheckBox>(f.rounds.get(), "templateRoundBox")->isEnabled());
    QVERIFY(f.on<QCheckBox>(f.rounds.get(), "allLabsBox")->isChecked());
    QCOMPARE(f.on<QComboBox>(f.rounds.get(), "numberBox")->currentText(), QString("1"));
    QCOMPARE(f.on<QComboBox>(f.rounds.get(), "prefixBox")->currentText(), QString());
}

// Only class 0 may edit a round; classes 1 and 2 see no red indicator and a read-only deadline
// field.
void TestPages::roundEditing_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("permissionClass");
    QTest::addColumn<bool>("saved");
    for (const auto& b : testBackends()) {
        QTest::newRow(qPrintable(b + ": class 0")) << b << 0 << true;
        QTest::newRow(qPrintable(b + ": class 1")) << b << 1 << false;
        QTest::newRow(qPrintable(b + ": class 2")) << b << 2 << false;
    }
}

// The save button is pressed in every class and always turns the indicator green. The stored date
// stays null when editing was not allowed.
void TestPages::roundEditing()
{
    QFETCH(QString, backend);
    QFETCH(int, permissionClass);
    QFETCH(bool, saved);
    Fixture f(backend, permissionClass);
    QLabel* light = f.on<QLabel>(f.rounds.get(), "roundsIndicator");
    store::DataSet& rounds = f.rounds->rounds();
    rounds.setCurrent(rowOf(rounds, "Probka", "GM 2021.1"));
    f.on<QPushButton>(f.rounds.get(), "roundsEditButton")->click();
    QCOMPARE(indicator(light), saved ? QString("#FF0000") : QString());
    auto* deadline = f.on<ui::DateField>(f.rounds.get(), "deadlineEdit");
    QCOMPARE(deadline->isReadOnly(), !saved);
    QCOMPARE(deadline->lineEdit()->text(), QString());  // no deadline yet: an empty field
    if (saved) {
        // A date typed either way is shown as Polish users write it.
        deadline->lineEdit()->setText("31.05.2021");
        // QLineEdit::setText does not emit textEdited, so the signal is sent by hand to look like
        // typing.
        emit deadline->lineEdit()->textEdited("31.05.2021");
        deadline->commit();
        QCOMPARE(deadline->lineEdit()->text(), QString("31.05.2021"));
    }
    f.on<QPushButton>(f.rounds.get(), "roundsSaveButton")->click();
    QCOMPARE(indicator(light), QString("#008000"));
    const QVariant stored = f.t.db->scalar("SELECT Termin_badan FROM TQ_Probki WHERE Probka = 'GM 2021.1'");
    // A default QDate is null, which is how an unset Termin_badan reads back.
    QCOMPARE(stored.toDate(), saved ? QDate(2021, 5, 31) : QDate());
}

void TestPages::sharedLaboratoryDrivesOneLabRun()
{
    QFETCH(QString, backend);
    Fixture f(backend, 0);
    // Choosing a laboratory on the laboratories page selects it on the rounds page.
    QTableView* labsOnLabsPage = f.on<QTableView>(f.labs.get(), "labsGrid");
    QTableView* labsOnRoundsPage = f.on<QTableView>(f.rounds.get(), "labsGrid");
    // Both grids share one model, so moving the current row on one page moves it on the other.
    QCOMPARE(labsOnLabsPage->model(), labsOnRoundsPage->model());
    // Row 1 holds LAB02 in Nr order.
    labsOnLabsPage->selectionModel()->setCurrentIndex(labsOnLabsPage->model()->index(1, 1),
                                                      QItemSelectionModel::ClearAndSelect);
    QCOMPARE(labsOnRoundsPage->selectionModel()->currentIndex().row(), 1);
    QCOMPARE(f.labs->laboratories().currentCode(), QString("LAB02"));
    QCOMPARE(f.on<QLineEdit>(f.labs.get(), "field_Kod_lab")->text(), QString("LAB02"));

    // With the box cleared, generation covers only the current laboratory; the queued yes answers
    // its confirmation.
    f.on<QCheckBox>(f.rounds.get(), "allLabsBox")->setChecked(false);
    store::DataSet& rounds = f.rounds->rounds();
    rounds.setCurrent(rowOf(rounds, "Probka", "GM 2021.1"));
    f.d.yesNo << true;
    f.on<QPushButton>(f.rounds.get(), "generateButton")->click();
    // Sheet rows are written for LAB02 alone, and there is a single row in the whole table.
    QCOMPARE(f.t.db->scalar("SELECT count(*) FROM TQ_Arkusze WHERE Kod_lab = 'LAB02'").toInt(), 1);
    QCOMPARE(f.t.db->scalar("SELECT count(*) FROM TQ_Arkusze").toInt(), 1);
    QVERIFY(f.d.messages.contains("Wygeneruję dla wybranego Laboratorium."));

    // Deleting the round takes it off the list.
    f.d.texts << sheets::SheetDeletionPassword;
    f.d.yesNo << true << false;
    f.on<QPushButton>(f.rounds.get(), "deleteButton")->click();
    QCOMPARE(rowOf(rounds, "Probka", "GM 2021.1"), -1);
    QCOMPARE(f.t.db->scalar("SELECT count(*) FROM TQ_Arkusze").toInt(), 0);

    // "Dodaj rundę" without a material.
    f.on<QPushButton>(f.rounds.get(), "addRoundButton")->click();
    QCOMPARE(f.d.messages.last(), QString("Nie wybrano arkusza."));
    f.on<QComboBox>(f.rounds.get(), "prefixBox")->setCurrentText("RA");
    f.d.yesNo << true << false;
    f.on<QPushButton>(f.rounds.get(), "addRoundButton")->click();
    // The new round is numbered 1 for RA in the session year and becomes the current row.
    QVERIFY(rowOf(rounds, "Probka", "RA 2021.1") >= 0);
    QCOMPARE(rounds.value("Probka").toString(), QString("RA 2021.1"));  // ready to generate
}

void TestPages::laboratoryAndOperatorEditModes()
{
    QFETCH(QString, backend);
    Fixture f(backend, 0);
    QWidget* page = f.labs.get();
    QWidget* labNavigator = f.on<QWidget>(page, "labsNavigator");
    QWidget* opNavigator = f.on<QWidget>(page, "operatorsNavigator");
    QVERIFY(labNavigator->isHidden());
    QVERIFY(opNavigator->isHidden());

    // Entering edit mode shows EditWarning, reveals the navigator and turns the indicator red.
    f.on<QPushButton>(page, "labsEditButton")->click();
    QCOMPARE(f.d.messages.last(), QString(admin::EditWarning));
    QVERIFY(!labNavigator->isHidden());
    QCOMPARE(indicator(f.on<QLabel>(page, "labsIndicator")), QString("#FF0000"));
    QLineEdit* head = f.on<QLineEdit>(page, "field_Kierownik");
    QVERIFY(!head->isReadOnly());
    head->setText("dr Nowak");
    // The signal is emitted by hand so the page sees an edit, as in roundEditing.
    emit head->textEdited("dr Nowak");
    f.on<QPushButton>(page, "labsSaveButton")->click();
    QVERIFY(labNavigator->isHidden());
    QCOMPARE(indicator(f.on<QLabel>(page, "labsIndicator")), QString("#008000"));
    QCOMPARE(f.t.db->scalar("SELECT count(*) FROM TQ_Laboratoria WHERE Kierownik = 'dr Nowak'").toInt(), 1);

    // Operators of the current laboratory; "wszyscy" shows everyone's.
    store::DataSet& ops = f.labs->operators();
    // The current laboratory after loading is LAB01, which has no operators.
    QCOMPARE(ops.size(), 0);  // LAB01 has none
    f.on<QCheckBox>(page, "allOperatorsBox")->setChecked(true);
    QCOMPARE(ops.size(), 1);
    // No Haslo column is present while the list is being browsed.
    QCOMPARE(ops.fieldIndex("Haslo"), -1);

    // "Dodaj operatora" leaves the edit list open, passwords shown.
    f.d.texts << "Ewa Nowa" << "ewa" << "ewahaslo" << "2";
    f.on<QPushButton>(page, "addOperatorButton")->click();
    QVERIFY(!opNavigator->isHidden());
    QCOMPARE(indicator(f.on<QLabel>(page, "operatorsIndicator")), QString("#FF0000"));
    QVERIFY(ops.fieldIndex("Haslo") >= 0);
    // After the add, the list holds only the new operator, even though it showed everyone's
    // before.
    QCOMPARE(ops.size(), 1);
    QCOMPARE(ops.value("Kod_operatora").toString(), QString("ewa"));
    // Blocking: "b" in the Status cell, then "Zapisz".
    ops.setValue("Status", "b");
    f.on<QPushButton>(page, "operatorsSaveButton")->click();
    QVERIFY(opNavigator->isHidden());
    // The block is checked in the database through admin::operatorBlocked, not in the dataset.
    QVERIFY(admin::operatorBlocked(*f.t.db, "ewa"));
    // Saving leaves edit mode and hides the Haslo column again.
    QCOMPARE(ops.fieldIndex("Haslo"), -1);
}

// Classes 0 to 2 enable the operator buttons; 3, 4 and the values -1 and 5 outside that range
// leave them disabled.
void TestPages::operatorButtonsFollowTheClass_data()
{
    QTest::addColumn<int>("permissionClass");
    QTest::addColumn<bool>("enabled");
    for (int c : {0, 1, 2})
        QTest::newRow(qPrintable(QString("class %1").arg(c))) << c << true;
    for (int c : {3, 4, -1, 5})
        QTest::newRow(qPrintable(QString("class %1").arg(c))) << c << false;
}

void TestPages::operatorButtonsFollowTheClass()
{
    QFETCH(int, permissionClass);
    QFETCH(bool, enabled);
    // Run on sqlite only, since the button state comes from the session's class rather than from
    // the backend.
    Fixture f("sqlite", permissionClass);
    for (const char* name : {"operatorsEditButton", "operatorsSaveButton", "addOperatorButton"})
        QCOMPARE(f.on<QPushButton>(f.labs.get(), name)->isEnabled(), enabled);
}

// Each backend deletes the first, the middle and the last of the three seeded laboratories.
void TestPages::laboratoryListStaysTrue_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("row");
    for (const auto& b : testBackends())
        for (int row : {0, 1, 2})
            QTest::newRow(qPrintable(QString("%1: row %2").arg(b).arg(row))) << b << row;
}

// After a delete, both grids must list the stored codes in Nr order. The selection and the form
// must follow the dataset's current row.
void TestPages::laboratoryListStaysTrue()
{
    QFETCH(QString, backend);
    QFETCH(int, row);
    Fixture f(backend, 0);
    QTableView* grid = f.on<QTableView>(f.labs.get(), "labsGrid");
    QTableView* other = f.on<QTableView>(f.rounds.get(), "labsGrid");
    store::DataSet& labs = f.labs->laboratories().model();
    auto shown = [&](QTableView* v) {
        QStringList codes;
        for (int r = 0; r < v->model()->rowCount(); ++r)
            codes << v->model()->index(r, labs.fieldIndex("Kod_lab")).data().toString();
        return codes;
    };
    auto stored = [&] {
        QStringList codes;
        QSqlQuery q = f.t.db->query("SELECT Kod_lab FROM TQ_Laboratoria WHERE Rok = 2021 ORDER BY Nr");
        while (q.next())
            codes << q.value(0).toString();
        return codes;
    };
    f.on<QPushButton>(f.labs.get(), "labsEditButton")->click();
    grid->selectionModel()->setCurrentIndex(labs.index(row, labs.fieldIndex("Kod_lab")),
                                            QItemSelectionModel::ClearAndSelect);
    // The code is read before the delete, because the row at this index changes afterwards.
    const QString doomed = labs.value(row, "Kod_lab").toString();
    f.d.yesNo << true;
    f.on<QToolButton>(f.labs.get(), "labsNavigator_delete")->click();
    QVERIFY(!stored().contains(doomed));
    QCOMPARE(shown(grid), stored());
    QCOMPARE(shown(other), stored());
    QCOMPARE(grid->selectionModel()->currentIndex().row(), labs.current());
    QCOMPARE(f.on<QLineEdit>(f.labs.get(), "field_Kod_lab")->text(), labs.value("Kod_lab").toString());

    // An appended row cancelled at once leaves without a message.
    const int messages = f.d.shown.size();
    f.on<QToolButton>(f.labs.get(), "labsNavigator_insert")->click();
    f.on<QToolButton>(f.labs.get(), "labsNavigator_cancel")->click();
    QCOMPARE(f.d.shown.size(), messages);
    QCOMPARE(shown(grid), stored());
    QCOMPARE(labs.state(), store::DataSet::State::Browse);
}

// QTEST_MAIN creates a QApplication, which the widgets need.
QTEST_MAIN(TestPages)
#include "tst_pages.moc"
