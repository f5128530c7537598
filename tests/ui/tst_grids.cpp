/*
 * Qt Test cases that drive the editable data grid and its editors against a fresh test database,
 * run once per backend from testBackends() wherever a _data slot adds one row per backend. Each
 * check compares what the grid's model reports with what a direct query returns, or with the
 * Polish message a refusal produced. ScriptedDialogs stands in for the user: answers are queued
 * into it (yesNo), and what was shown lands in shown, errors and messages. Grid and SheetGrid set
 * a DataSet as a QTableView's model and call ui::bindGrid before opening the data, so the view is
 * wired before any row arrives.
 */
#include "scripteddialogs.h"
#include "testdb.h"

#include "store/dataset.h"
#include "store/dberrors.h"
#include "ui/datefield.h"
#include "ui/gridtools.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using store::DataSet;

// The grids every page edits in: after each action the screen must show
// exactly what the database holds, and a refusal is always told.
class GridTest : public QObject {
    Q_OBJECT
private slots:
    // Each _data slot fills the table that QTest runs its namesake over, and QFETCH reads the
    // columns back by name.
    void actionsKeepScreenEqualToDatabase_data();
    void actionsKeepScreenEqualToDatabase();
    void refusalsAreToldInPolish_data();
    void refusalsAreToldInPolish();
    void unreachableDatabaseIsTold_data();
    void unreachableDatabaseIsTold();
    void refusedMoveRereadsTheRow_data();
    void refusedMoveRereadsTheRow();
    void typedValuesAreCheckedByColumn();
    void datesAreTypedOrLeftEmpty_data();
    void datesAreTypedOrLeftEmpty();
    void yesNoCellsStoreExactlyWhatIsChosen_data();
    void yesNoCellsStoreExactlyWhatIsChosen();
    void typedNumbersKeepEveryDigit_data();
    void typedNumbersKeepEveryDigit();
};

namespace {

// The filter and ORDER BY match databaseRows' query, so the grid and the direct read list the same
// rows in the same order.
const char* const ListSql = "SELECT * FROM TQ_Laboratoria WHERE Rok = 2020 ORDER BY Nr";

void addLabs(store::Database& db)
{
    // Seeds Nr 1 to 5 as "L1"…"L5" / "Lab 1"…"Lab 5", all in 2020, so the rows 0, 2 and 4 chosen
    // in the data table exist.
    for (int nr = 1; nr <= 5; ++nr)
        db.execute("INSERT INTO TQ_Laboratoria (Nr, Kod_lab, Laboratorium, Rok) VALUES (?, ?, ?, 2020)",
                   {nr, QString("L%1").arg(nr), QString("Lab %1").arg(nr)});
}

// The grid's rows as "Nr Kod_lab Laboratorium", read through the view's model.
QStringList screenRows(const QTableView& view, const DataSet& data)
{
    // Reads through view.model() rather than the DataSet, so the rows are what the view itself is
    // handed; the Nr 3 row gives "3 L3 Lab 3".
    QStringList rows;
    QAbstractItemModel* m = view.model();
    // Columns are found with fieldIndex because the grid selects *, so positions follow the
    // table's column order.
    for (int r = 0; r < m->rowCount(); ++r)
        rows << QString("%1 %2 %3")
                    .arg(m->index(r, data.fieldIndex("Nr")).data().toString(),
                         m->index(r, data.fieldIndex("Kod_lab")).data().toString(),
                         m->index(r, data.fieldIndex("Laboratorium")).data().toString());
    return rows;
}

QStringList databaseRows(store::Database& db)
{
    QStringList rows;
    // Only the three compared columns, formatted through QVariant::toString exactly as screenRows
    // does, so equal data gives equal strings.
    QSqlQuery q = db.query("SELECT Nr, Kod_lab, Laboratorium FROM TQ_Laboratoria WHERE Rok = 2020 ORDER BY Nr");
    while (q.next())
        rows << QString("%1 %2 %3").arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString());
    return rows;
}

QToolButton* navButton(QWidget* bar, const char* name)
{
    // Buttons are found by object name, the bar's name plus "_" plus the action: a bar named nav
    // gives "nav_delete".
    return bar->findChild<QToolButton*>(bar->objectName() + "_" + name);
}

// Members are built in declaration order, not initializer order, so host and data exist before
// bar's initializer passes them to makeNavigator.
struct Grid {
    Grid(store::Database& db, ScriptedDialogs& d) : data(db), bar(ui::makeNavigator(&host, "nav", data, d))
    {
        // The model and the grid binding are in place before open, so the first read already
        // reaches a wired view.
        view.setModel(&data);
        ui::bindGrid(&view, data, d);
        data.open("TQ_Laboratoria", ListSql);
    }
    // Moves the current index the way a click does; the tests then check that DataSet::current()
    // followed it.
    void select(int row) { view.selectionModel()->setCurrentIndex(data.index(row, 1), QItemSelectionModel::ClearAndSelect); }
    QWidget host;
    DataSet data;
    QTableView view;
    QWidget* bar;
};

}  // namespace

void GridTest::actionsKeepScreenEqualToDatabase_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("row");
    for (const auto& b : testBackends()) {
        // With five seeded rows, 0, 2 and 4 cover the first, a middle and the last row.
        QTest::newRow(qPrintable(b + ": first")) << b << 0;
        QTest::newRow(qPrintable(b + ": middle")) << b << 2;
        QTest::newRow(qPrintable(b + ": last")) << b << 4;
    }
}

void GridTest::actionsKeepScreenEqualToDatabase()
{
    QFETCH(QString, backend);
    QFETCH(int, row);
    TestDb t = makeTestDb(backend);
    addLabs(*t.db);
    ScriptedDialogs d;
    Grid g(*t.db, d);
    // Editing is only possible once read-only is switched off; chosen is remembered to prove later
    // that exactly this code was deleted.
    g.data.setReadOnly(false);
    const QString chosen = g.data.value(row, "Kod_lab").toString();

    // Delete asks first; No keeps the row.
    g.select(row);
    navButton(g.bar, "delete")->click();
    QCOMPARE(d.shown.last(), QString("?Usunąć bieżący wiersz? [Usuwanie]"));
    QCOMPARE(screenRows(g.view, g.data).size(), 5);

    // Yes deletes exactly the row the user sees, and the grid shows what the table holds.
    d.yesNo << true;
    navButton(g.bar, "delete")->click();
    QCOMPARE(screenRows(g.view, g.data), databaseRows(*t.db));
    // The trailing space ends the match at the code column, so "L1" cannot match inside a longer
    // code.
    QVERIFY(!databaseRows(*t.db).join('|').contains(chosen + " "));
    QCOMPARE(g.view.selectionModel()->currentIndex().row(), g.data.current());
    // After deleting row 4 only rows 0 to 3 remain, so the current row falls to 3; for rows 0 and
    // 2 the index stays and now points at the next row.
    QCOMPARE(g.data.current(), qMin(row, 3));

    // Append, then cancel: the empty row goes away without a word.
    g.select(qMin(row, 3));
    navButton(g.bar, "insert")->click();
    QCOMPARE(g.data.state(), DataSet::State::Insert);
    // During Insert the model counts the four remaining rows plus the empty appended one.
    QCOMPARE(g.view.model()->rowCount(), 5);
    navButton(g.bar, "cancel")->click();
    QCOMPARE(screenRows(g.view, g.data), databaseRows(*t.db));
    QCOMPARE(g.data.state(), DataSet::State::Browse);
    QVERIFY2(d.errors.isEmpty() && d.messages.isEmpty(), qPrintable(d.shown.join('\n')));

    // Append, type, post; then edit a neighbour and move on: the move posts it.
    navButton(g.bar, "insert")->click();
    QVERIFY(g.view.model()->setData(g.data.index(g.data.current(), g.data.fieldIndex("Nr")), "9"));
    QVERIFY(g.view.model()->setData(g.data.index(g.data.current(), g.data.fieldIndex("Kod_lab")), "NEW"));
    // Rok is set because ListSql keeps only 2020; Nr 9 sorts the new row last after the refresh.
    QVERIFY(g.view.model()->setData(g.data.index(g.data.current(), g.data.fieldIndex("Rok")), "2020"));
    navButton(g.bar, "post")->click();
    QVERIFY2(d.errors.isEmpty(), qPrintable(d.errors.join('\n')));
    // Refresh rereads with ORDER BY Nr so the screen order can be compared with the database
    // again.
    g.data.refresh();
    QCOMPARE(screenRows(g.view, g.data), databaseRows(*t.db));
    QVERIFY(g.view.model()->setData(g.data.index(0, g.data.fieldIndex("Laboratorium")), "Zmienione"));
    g.select(1);
    QCOMPARE(g.data.current(), 1);
    // Selecting row 1 must have posted row 0's edit; section(' ', 2) takes the Laboratorium part,
    // and "Zmienione" has no space of its own.
    QCOMPARE(databaseRows(*t.db).first().section(' ', 2), QString("Zmienione"));

    // What the grid holds equals a fresh read, in the same order.
    DataSet fresh(*t.db);
    fresh.open("TQ_Laboratoria", ListSql);
    QCOMPARE(screenRows(g.view, g.data).size(), fresh.size());
    for (int r = 0; r < fresh.size(); ++r)
        for (const char* f : {"Nr", "Kod_lab", "Laboratorium", "Rok"})
            QCOMPARE(g.data.value(r, f), fresh.value(r, f));
}

void GridTest::refusalsAreToldInPolish_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("message");
    for (const auto& b : testBackends()) {
        // Eleven letters, one over the ten the message names.
        QTest::newRow(qPrintable(b + ": too long"))
            << b << "Kod_operatora" << QVariant("ABCDEFGHIJK")
            << "Tekst za długi: Kod_operatora przyjmuje najwyżej 10 znaków.";
        // The expected refusal implies that the code "admin" is already held by another operator
        // in the test database.
        QTest::newRow(qPrintable(b + ": duplicate")) << b << "Kod_operatora" << QVariant("admin")
                                                     << "Taki kod już istnieje: Kod_operatora.";
        // A null QVariant leaves the required Kod_lab empty.
        QTest::newRow(qPrintable(b + ": required")) << b << "Kod_lab" << QVariant()
                                                    << "Pole wymagane: Kod_lab.";
        QTest::newRow(qPrintable(b + ": not a number")) << b << "Klasa_up" << QVariant("trzy")
                                                        << "To nie jest liczba: Klasa_up.";
    }
}

void GridTest::refusalsAreToldInPolish()
{
    QFETCH(QString, backend);
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    QFETCH(QString, message);
    TestDb t = makeTestDb(backend);
    t.db->execute("INSERT INTO TQ_Personel (Operator, Kod_operatora, Kod_lab, Haslo, Klasa_up) "
                  "VALUES ('Jan', 'jan', 'L01', 'haslo1234', 3)");
    DataSet ops(*t.db);
    // Opens only Jan's row through a bound parameter, so setValue below edits that row.
    ops.open("TQ_Personel", "SELECT * FROM TQ_Personel WHERE Kod_operatora = ?", {"jan"});
    ops.setValue(field, value);
    ScriptedDialogs d;
    // postOrReport returns false and reports once through d.errors; startsWith is used because the
    // shown text can continue after the message.
    QVERIFY(!ops.postOrReport(d));
    QCOMPARE(d.errors.size(), 1);
    QVERIFY2(d.errors.first().startsWith(message), qPrintable(d.errors.first()));
    // The row keeps what was typed and stays in edit mode.
    QCOMPARE(ops.state(), DataSet::State::Edit);
    QCOMPARE(ops.value(field).toString(), value.toString());
    // Still exactly one row coded 'jan', so the refused value never reached the table.
    QCOMPARE(t.db->scalar("SELECT count(*) FROM TQ_Personel WHERE Kod_operatora = 'jan'").toInt(), 1);

    // The same refusal straight from the database reads the same way.
    if (field == "Kod_operatora" && message.startsWith("Taki")) {
        try {
            t.db->execute("UPDATE TQ_Personel SET Kod_operatora = 'admin' WHERE Kod_operatora = 'jan'");
            QFAIL("the database took a duplicate");
        } catch (const store::DbError& e) {
            QCOMPARE(e.kind(), store::DbErrorKind::Duplicate);
            // describeError puts the same sentence first, then a blank line before further text.
            QVERIFY2(store::describeError(e).startsWith(message + "\n\n"), qPrintable(store::describeError(e)));
        }
    }
}

void GridTest::unreachableDatabaseIsTold_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("database");
    QTest::addColumn<int>("port");
    // A file in a folder that does not exist, and a loopback port where nothing is expected to
    // listen; the port is not used for SQLite.
    QTest::newRow("sqlite, no such folder") << "QSQLITE" << "/nonexistent-veltra/x/y.sqlite" << 0;
    QTest::newRow("postgres, nobody listening") << "QPSQL" << "talvik" << 1;
}

void GridTest::unreachableDatabaseIsTold()
{
    QFETCH(QString, driver);
    QFETCH(QString, database);
    QFETCH(int, port);
    store::ConnectionParams p;
    p.driver = driver;
    p.database = database;
    // Host, port and user matter only to the server driver.
    if (driver == "QPSQL") {
        p.host = "127.0.0.1";
        p.port = port;
        p.user = "nobody";
    }
    try {
        store::Database::open(p);
        QFAIL("opened");
    } catch (const store::DbError& e) {
        QCOMPARE(e.kind(), store::DbErrorKind::CannotOpen);
        const QString shown = store::describeError(e);
        QVERIFY2(shown.startsWith("Nie można otworzyć bazy danych.\n\n"), qPrintable(shown));
        // The prefix is 33 characters, so more than 40 needs at least 8 characters of further
        // text.
        QVERIFY(shown.size() > 40);  // the server's own text stays below
    }
}

void GridTest::refusedMoveRereadsTheRow_data()
{
    QTest::addColumn<QString>("backend");
    for (const auto& b : testBackends())
        QTest::newRow(qPrintable(b)) << b;
}

void GridTest::refusedMoveRereadsTheRow()
{
    QFETCH(QString, backend);
    TestDb t = makeTestDb(backend);
    t.db->execute("INSERT INTO TQ_Probki (Probka, Nr, Rok) VALUES ('GM 2026.1', 1, '2026')");
    t.db->execute("INSERT INTO TQ_Probki (Probka, Nr, Rok) VALUES ('GM 2026.2', 1, '2026')");
    // Ordered by Probka, row 1 is "GM 2026.2", whose rename to the existing "GM 2026.1" causes the
    // refusal.
    t.db->execute("INSERT INTO TQ_Probki (Probka, Nr, Rok) VALUES ('GO 2026.1', 2, '2026')");
    ScriptedDialogs d;
    QWidget host;
    DataSet rounds(*t.db);
    QTableView view(&host);
    view.setModel(&rounds);
    ui::bindGrid(&view, rounds, d);
    rounds.open("TQ_Probki", "SELECT * FROM TQ_Probki ORDER BY Probka");
    rounds.setReadOnly(false);

    // A code that exists already, then a move to another row.
    view.selectionModel()->setCurrentIndex(rounds.index(1, 0), QItemSelectionModel::ClearAndSelect);
    QVERIFY(view.model()->setData(rounds.index(1, rounds.fieldIndex("Probka")), "GM 2026.1"));
    // Moving away triggers the post of row 1, which the database refuses as a duplicate.
    view.selectionModel()->setCurrentIndex(rounds.index(2, 0), QItemSelectionModel::ClearAndSelect);
    QCOMPARE(d.errors.size(), 1);
    QVERIFY2(d.errors.first().startsWith("Taki kod już istnieje: Probka."), qPrintable(d.errors.first()));
    // The screen shows what the table holds: no second "GM 2026.1".
    QCOMPARE(rounds.current(), 1);
    QCOMPARE(view.selectionModel()->currentIndex().row(), 1);
    // After the refusal the row is reread rather than left in Edit, so row 1 reads "GM 2026.2"
    // again.
    QCOMPARE(rounds.state(), DataSet::State::Browse);
    QStringList shown;
    for (int r = 0; r < view.model()->rowCount(); ++r)
        shown << view.model()->index(r, rounds.fieldIndex("Probka")).data().toString();
    QCOMPARE(shown, (QStringList{"GM 2026.1", "GM 2026.2", "GO 2026.1"}));
}

void GridTest::typedValuesAreCheckedByColumn()
{
    TestDb t = makeTestDb("sqlite");
    t.db->execute("INSERT INTO TQ_Arkusze (Id, Runda, Kod_lab, Wynik1) VALUES (1, 'GM 2026.1', 'L01', 1.5)");
    DataSet sheet(*t.db);
    sheet.open("TQ_Arkusze", "SELECT * FROM TQ_Arkusze");
    // zn1 accepts only empty, "<" or ">".
    sheet.setChoices("zn1", {QString(), "<", ">"});
    QStringList refusals;
    // Refusal messages are collected in the order they are emitted.
    connect(&sheet, &DataSet::refused, this, [&](const QString& m) { refusals << m; });
    auto type = [&](const char* field, const QVariant& v) {
        // Sets through the DataSet's own setData with EditRole; false means the value was refused.
        return sheet.setData(sheet.index(0, sheet.fieldIndex(field)), v, Qt::EditRole);
    };
    // A decimal comma or point is taken and rounded half away from zero.
    QVERIFY(type("Wynik1", "12,3456"));
    // Wynik1 keeps three decimals: 12.3456 rounds to 12.346.
    QCOMPARE(sheet.value("Wynik1").toDouble(), 12.346);
    QVERIFY(type("Niepewn1", "-0.00005"));
    // Niepewn1 keeps four: -0.00005 rounds away from zero to -0.0001.
    QCOMPARE(sheet.value("Niepewn1").toDouble(), -0.0001);
    // Not a number, too large, too long, not one of the choices: refused, value kept.
    QVERIFY(!type("Wynik1", "12a"));
    // 10000000 exceeds the 9999999.999 limit in the message.
    QVERIFY(!type("Wynik1", "10000000"));
    QVERIFY(!type("Skladnik", QString(23, 'x')));
    QVERIFY(!type("zn1", "="));
    QCOMPARE(refusals, (QStringList{"To nie jest liczba: Wynik1.", "Liczba za duża: Wynik1 przyjmuje najwyżej 9999999,999.",
                                    "Tekst za długi: Skladnik przyjmuje najwyżej 22 znaków.",
                                    "Niedozwolona wartość: zn1 (dozwolone: puste, <, >)."}));
    // The refusals left the earlier accepted value untouched, and post below stores it.
    QCOMPARE(sheet.value("Wynik1").toDouble(), 12.346);
    sheet.post();
    QCOMPARE(t.db->scalar("SELECT Wynik1 FROM TQ_Arkusze WHERE Id = 1").toDouble(), 12.346);
}

void GridTest::datesAreTypedOrLeftEmpty_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QDate>("taken");
    QTest::addColumn<bool>("refused");
    QTest::newRow("iso") << "2026-11-15" << QDate(2026, 11, 15) << false;
    QTest::newRow("polish") << "15.11.2026" << QDate(2026, 11, 15) << false;
    // Eight digits without separators are refused, which leaves the earlier date in place.
    QTest::newRow("digits only") << "20261115" << QDate() << true;
    // Emptying the field is accepted as an edit to an invalid date.
    QTest::newRow("emptied") << "" << QDate() << false;
}

void GridTest::datesAreTypedOrLeftEmpty()
{
    QFETCH(QString, typed);
    QFETCH(QDate, taken);
    QFETCH(bool, refused);
    ui::DateField field;
    QStringList refusals;
    QList<QDate> edits;
    connect(&field, &ui::DateField::refused, this, [&](const QString& m) { refusals << m; });
    connect(&field, &ui::DateField::dateEdited, this, [&](const QDate& d) { edits << d; });
    field.setDate(QDate(2026, 1, 2));
    field.lineEdit()->setText(typed);
    // setText does not emit textEdited, so the signal a user's typing gives is sent by hand before
    // commit.
    emit field.lineEdit()->textEdited(typed);
    field.commit();
    QCOMPARE(refusals.size(), refused ? 1 : 0);
    // A refusal keeps the date set beforehand, 2026-01-02.
    QCOMPARE(field.date(), refused ? QDate(2026, 1, 2) : taken);
    QCOMPARE(edits.size(), refused ? 0 : 1);

    // An empty field offers today's date; Escape leaves it empty.
    ui::DateField empty;
    empty.show();
    empty.lineEdit()->setFocus();
    QApplication::processEvents();
    // Focus needs an active window, so the checks run only when the line edit really got it.
    if (empty.lineEdit()->hasFocus()) {
        QCOMPARE(empty.lineEdit()->text(), QDate::currentDate().toString("dd.MM.yyyy"));
        QTest::keyClick(empty.lineEdit(), Qt::Key_Escape);
        QCOMPARE(empty.lineEdit()->text(), QString());
        QVERIFY(!empty.date().isValid());
    }
}

namespace {

// One sheet row edited through a grid with the editors of every page.
struct SheetGrid {
    SheetGrid(store::Database& db, ScriptedDialogs& d) : data(db)
    {
        // As in Grid, the binding comes before open; the view is shown and sized so editors open
        // as real widgets that take key clicks.
        view.setModel(&data);
        ui::bindGrid(&view, data, d, false);
        data.open("TQ_Arkusze", "SELECT * FROM TQ_Arkusze ORDER BY Id");
        data.setReadOnly(false);
        view.resize(900, 200);
        view.show();
    }
    // Every SheetGrid check works on row 0, the only seeded row.
    QModelIndex cell(const char* field) { return data.index(0, data.fieldIndex(field)); }
    // Returns the editor open on that cell, or null when none opened.
    QWidget* open(const char* field)
    {
        view.setCurrentIndex(cell(field));
        if (!view.indexWidget(cell(field)))  // Tab may have opened it already
            view.edit(cell(field));
        return view.indexWidget(cell(field));
    }
    DataSet data;
    QTableView view;
};

}  // namespace

void GridTest::yesNoCellsStoreExactlyWhatIsChosen_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("leaveKey");
    for (const auto& b : testBackends()) {
        // Enter and Tab are both ways of leaving a cell editor, and both must behave alike.
        QTest::newRow(qPrintable(b + ": Enter")) << b << int(Qt::Key_Return);
        QTest::newRow(qPrintable(b + ": Tab")) << b << int(Qt::Key_Tab);
    }
}

void GridTest::yesNoCellsStoreExactlyWhatIsChosen()
{
    QFETCH(QString, backend);
    QFETCH(int, leaveKey);
    TestDb t = makeTestDb(backend);
    // Blok1 false, Blok2 true and Blok3 NULL cover both values and the empty one.
    t.db->execute("INSERT INTO TQ_Arkusze (Id, Runda, Kod_lab, Blok1, Blok2, Blok3) VALUES (1, 'GM 2026.1', 'L01', ?, ?, NULL)",
                  {false, true});
    ScriptedDialogs d;
    SheetGrid g(*t.db, d);
    auto leave = [&](QWidget* editor) {
        QTest::keyClick(editor, Qt::Key(leaveKey));
        QCoreApplication::processEvents();  // Enter closes the editor once the event is handled
    };
    QCOMPARE(g.cell("Blok1").data().toString(), QString("Nie"));
    QCOMPARE(g.cell("Blok2").data().toString(), QString("Tak"));
    // NULL shows as empty text, not as "Nie".
    QCOMPARE(g.cell("Blok3").data().toString(), QString());

    // Only passed through: nothing changes, the row is not even edited.
    for (const char* field : {"Blok1", "Blok2", "Blok3"}) {
        QWidget* editor = g.open(field);
        QVERIFY2(editor, field);
        leave(editor);
    }
    // Passing through without choosing must not start an edit, so Blok3 stays NULL instead of
    // turning false.
    QCOMPARE(g.data.state(), DataSet::State::Browse);

    // Chosen: exactly true or false, also where nothing was stored.
    auto choose = [&](const char* field, const char* text) {
        auto* box = qobject_cast<QComboBox*>(g.open(field));
        QVERIFY2(box, field);
        QVERIFY2(box->findText(text) >= 0, text);
        // The choice is made by index of the shown text, just as picking it from the list would.
        box->setCurrentIndex(box->findText(text));
        leave(box);
    };
    choose("Blok1", "Tak");
    choose("Blok3", "Nie");
    QCOMPARE(g.cell("Blok1").data().toString(), QString("Tak"));
    QCOMPARE(g.cell("Blok3").data().toString(), QString("Nie"));
    g.data.post();
    QSqlQuery q = t.db->query("SELECT Blok1, Blok2, Blok3 FROM TQ_Arkusze WHERE Id = 1");
    QVERIFY(q.next());
    for (int i = 0; i < 3; ++i)
        QVERIFY2(!q.value(i).isNull(), qPrintable(QString("Blok%1").arg(i + 1)));
    QCOMPARE(q.value(0).toBool(), true);
    QCOMPARE(q.value(1).toBool(), true);
    QCOMPARE(q.value(2).toBool(), false);
    QVERIFY(d.messages.isEmpty());
}

void GridTest::typedNumbersKeepEveryDigit_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("stored");
    QTest::addColumn<QString>("refusal");
    for (const auto& b : testBackends()) {
        QTest::newRow(qPrintable(b + ": fourth place rounds the third"))
            << b << "Wynik1" << "1,2346" << 1.235 << QString();
        QTest::newRow(qPrintable(b + ": fifth place rounds the fourth"))
            << b << "Niepewn1" << "0,12345" << 0.1235 << QString();
        QTest::newRow(qPrintable(b + ": half away from zero")) << b << "Wynik1" << "-2.0005" << -2.001 << QString();
        // In the refusal rows stored is never compared, since the test returns before checking it.
        QTest::newRow(qPrintable(b + ": too large")) << b << "Wynik1" << "99999999" << 1.5
                                                    << "Liczba za duża: Wynik1 przyjmuje najwyżej 9999999,999.";
        QTest::newRow(qPrintable(b + ": not a number")) << b << "Wynik2" << "1,2x" << 0.0
                                                       << "To nie jest liczba: Wynik2.";
    }
}

void GridTest::typedNumbersKeepEveryDigit()
{
    QFETCH(QString, backend);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(double, stored);
    QFETCH(QString, refusal);
    TestDb t = makeTestDb(backend);
    t.db->execute("INSERT INTO TQ_Arkusze (Id, Runda, Kod_lab, Wynik1) VALUES (1, 'GM 2026.1', 'L01', 1.5)");
    ScriptedDialogs d;
    SheetGrid g(*t.db, d);
    // cell and open take a C string, so the name is kept as bytes alive for the whole test.
    const QByteArray name = field.toLatin1();
    auto* editor = qobject_cast<QLineEdit*>(g.open(name.constData()));
    QVERIFY(editor);
    // Selecting everything first makes the typed text replace the old value.
    editor->selectAll();
    QTest::keyClicks(editor, typed);
    QTest::keyClick(editor, Qt::Key_Tab);
    if (!refusal.isEmpty()) {
        // Told, and the typed text stays in its editor to be corrected.
        QCOMPARE(d.messages, QStringList{refusal});
        QCOMPARE(g.view.indexWidget(g.cell(name.constData())), static_cast<QWidget*>(editor));
        QCOMPARE(editor->text(), typed);
        QCOMPARE(g.data.state(), DataSet::State::Browse);
        return;
    }
    QVERIFY2(d.messages.isEmpty(), qPrintable(d.messages.join('|')));
    // The grid holds the rounded value at once, and the table gets it.
    QCOMPARE(g.data.value(0, field).toDouble(), stored);
    g.data.post();
    QCOMPARE(t.db->scalar(QString("SELECT %1 FROM TQ_Arkusze WHERE Id = 1").arg(field)).toDouble(), stored);
}

QTEST_MAIN(GridTest)
#include "tst_grids.moc"
