// The administrator window as the administrator uses it.
#include "scripteddialogs.h"
#include "testdb.h"

#include "app/adminwindow.h"
#include "app/qtdialogs.h"
#include "store/console.h"
#include "store/dialect.h"
#include "store/schema.h"

#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

using app::Admin;

namespace {

// Builds a session on the test database for year "2021" with ScriptedDialogs recording every box,
// logs it in as "admin" with permission class 0 and then attaches the window. Members are built in
// declaration order, so t exists before s takes *t.db and d exists before s takes it. The login
// fields are set in the body before attach(), so the window is attached to a session that already
// carries them.
struct Fixture {
    TestDb t;
    ScriptedDialogs d;
    store::Session s;
    Admin w;
    explicit Fixture(TestDb db) : t(std::move(db)), s(*t.db, d, "2021")
    {
        s.login.loginCode = s.login.operatorCode = "admin";
        s.login.permissionClass = 0;
        w.attach(s);
    }
    // Looks the button up by object name; a wrong name gives nullptr, so the following click
    // crashes the test rather than failing a comparison.
    QPushButton* button(const QString& name) { return w.findChild<QPushButton*>(name); }
};

// One part of a saved workbook, as the spreadsheet application reads it.
QString workbookPart(const QString& file, const QString& name)
{
    QProcess unzip;
    // With -p, unzip writes the named member of the archive to standard output instead of
    // extracting it, so the XML part is read without touching the disk.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), file, name});
    // A timeout after 30 s, a missing unzip tool or a missing member all give an empty string,
    // which the callers' isEmpty checks turn into a failure.
    if (!unzip.waitForFinished(30000) || unzip.exitCode() != 0)
        return {};
    return QString::fromUtf8(unzip.readAllStandardOutput());
}

// The <c> element of a cell in the sheet XML; empty when the cell was not written.
QString sheetCell(const QString& sheet, int row, int field)
{
    // Builds a one-letter column reference, so field 0 in row 1 is "A1" and field 3 in row 2 is
    // "D2"; beyond the 26th field there is no two-letter column.
    const QString ref = QString(QChar('A' + field)) + QString::number(row);
    // The closing quote after the reference keeps "D2" from matching "D20". The alternation takes
    // either a self-closing cell or everything up to the first </c>, which the lazy .*? stops at.
    const QRegularExpression re(QStringLiteral("<c r=\"%1\"[^>]*(/>|>.*?</c>)").arg(ref));
    // captured(0) of a failed match is an empty string, which is what marks a cell as not written.
    return re.match(sheet).captured(0);
}

}  // namespace

class TestAdminWindow : public QObject {
    Q_OBJECT
private slots:
    void frame();
    void boxesComeUpOverTheAdministratorWindow();
    void consoleButtonsOnAnEmptyDatabase_data() { backends(); }
    void consoleButtonsOnAnEmptyDatabase();
    void copyUnderASuffix_data();
    void copyUnderASuffix();
    void dropAskedTwice_data() { backends(); }
    void dropAskedTwice();
    void editAndQuery_data() { backends(); }
    void editAndQuery();
    void copyPagesBetweenConnections_data();
    void copyPagesBetweenConnections();
    void printWritesTheConsoleTable_data() { backends(); }
    void printWritesTheConsoleTable();
    void printWritesTablesOutsideTheSchema_data();
    void printWritesTablesOutsideTheSchema();

private:
    // Adds a single "backend" column and one row per name from testBackends(), named after it;
    // each test with a `_data` slot that calls this runs once per backend.
    void backends()
    {
        QTest::addColumn<QString>("backend");
        for (const auto& b : testBackends())
            QTest::newRow(qPrintable(b)) << b;
    }
};

void TestAdminWindow::frame()
{
    // The window is never attached here, so every check is on its state before any connection.
    Admin w;
    QCOMPARE(w.windowTitle(), QString("Administrator"));
    QCOMPARE(w.size(), QSize(1280, 712));
    QStringList pages, menus;
    for (int i = 0; i < w.pages()->count(); ++i)
        pages << w.pages()->tabText(i);
    QCOMPARE(pages, (QStringList{"Tabele", "Edycja", "Import danych", "Kopia", "Zapytanie"}));
    for (QAction* a : w.menuBar()->actions())
        menus << a->text();
    QCOMPARE(menus, (QStringList{"Operacje", "Inne", "Wyjście"}));
    QVERIFY(w.findChild<QPushButton*>("printButton")->isEnabled());
    // Buttons before a connection do nothing.
    w.findChild<QPushButton*>("console_1")->click();
    QVERIFY(w.tableNameField()->text().isEmpty());
}

void TestAdminWindow::boxesComeUpOverTheAdministratorWindow()
{
    // The window's own dialogs belong to the main window; the administrator
    // window is a top-level window of its own.
    TestDb t = makeTestDb("sqlite");
    QWidget mainWindow;
    // QtDialogs is given the separate main window as parent, so the test can tell which widget
    // really owns the box.
    app::QtDialogs d(&mainWindow);
    store::Session s(*t.db, d, "2021");
    Admin w;
    w.attach(s);
    w.show();
    QWidget* owner = nullptr;
    QString text;
    // execCommand() blocks in the modal box's own event loop, and this zero-delay timer runs
    // inside that loop. It records the box's parent and text and closes it with Ok so the call
    // returns.
    QTimer::singleShot(0, &w, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        owner = box->parentWidget();
        text = box->text();
        box->done(QMessageBox::Ok);
    });
    w.commandField()->setText("no such statement");
    w.execCommand();
    QVERIFY(text.startsWith("Błąd Exec"));
    // The box is expected to belong to the administrator window, not to the widget QtDialogs was
    // built with.
    QCOMPARE(owner, static_cast<QWidget*>(&w));
}

void TestAdminWindow::consoleButtonsOnAnEmptyDatabase()
{
    QFETCH(QString, backend);
    Fixture f(makeEmptyTestDb(backend));
    const auto& buttons = store::consoleButtons();
    // Buttons are named from 1, "console_1" to "console_N", where N is the size of
    // consoleButtons().
    for (int i = 1; i <= int(buttons.size()); ++i)
        f.button(QString("console_%1").arg(i))->click();
    QVERIFY2(f.d.errors.isEmpty(), qPrintable(f.d.errors.join("\n")));
    // Comparing as a set allows any number of messages but requires every one to be "Utworzona".
    QCOMPARE(QSet<QString>(f.d.messages.begin(), f.d.messages.end()), QSet<QString>{"Utworzona"});
    QCOMPARE(f.d.lastCaption, QString("TABELA"));
    // The last creation button named its table.
    QCOMPARE(f.w.tableNameField()->text(), QString("TQ_Historia"));
    QCOMPARE(f.w.editTableButton()->text(), QString("TQ_Historia"));
    // A second creation: refused, and said so.
    f.button("console_1")->click();
    QCOMPARE(f.d.errors.size(), 1);
    QVERIFY(f.d.errors.first().startsWith("Błąd.\n"));
    // listTables() is expected to clear the table name field and list the tables the buttons
    // created.
    f.w.listTables();
    QVERIFY(f.w.tableNameField()->text().isEmpty());
    QVERIFY(!f.w.tableList()->findItems("TQ_Badania", Qt::MatchFixedString).isEmpty());
}

void TestAdminWindow::copyUnderASuffix_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("suffix");
    for (const auto& b : testBackends()) {
        QTest::addRow("%s empty suffix", qPrintable(b)) << b << "";
        QTest::addRow("%s kopia", qPrintable(b)) << b << "kopia";
    }
}

void TestAdminWindow::copyUnderASuffix()
{
    QFETCH(QString, backend);
    QFETCH(QString, suffix);
    // The test expects TQ_Pilot to hold only the row inserted next, because the copy must read
    // back 3 as its only value.
    Fixture f(makeTestDb(backend, false));
    f.t.db->execute("INSERT INTO TQ_Pilot (Wersja_programu) VALUES (?)", {3});
    f.w.tableNameField()->setText("TQ_Pilot");
    f.w.suffixField()->setText(suffix);
    f.w.commandField()->setText("as it was");
    // With an empty suffix, nothing is written and the command field keeps "as it was"; with
    // "kopia" the statement names TQ_Pilot_kopia.
    f.button("copyWriteButton")->click();
    if (suffix.isEmpty()) {
        QCOMPARE(f.w.commandField()->text(), QString("as it was"));
        return;
    }
    QVERIFY(f.w.commandField()->text().contains("TQ_Pilot_kopia"));
    f.button("copyRunButton")->click();
    QVERIFY(f.d.errors.isEmpty());
    QCOMPARE(f.t.db->scalar("SELECT Wersja_programu FROM TQ_Pilot_kopia").toInt(), 3);
    // The same copy again: refused, and told.
    f.button("copyRunButton")->click();
    QCOMPARE(f.d.errors.size(), 1);
    QVERIFY(f.d.errors.first().startsWith("Błąd."));
}

void TestAdminWindow::dropAskedTwice()
{
    QFETCH(QString, backend);
    Fixture f(makeTestDb(backend, false));
    f.w.tableNameField()->setText("TQ_Pilot");
    // ScriptedDialogs answers the two confirmations from this queue in order. The test expects
    // yes, yes to keep the table and the name.
    f.d.yesNo << true << true;
    f.w.dropTable();
    QVERIFY(f.t.db->hasTable("TQ_Pilot"));
    QCOMPARE(f.w.tableNameField()->text(), QString("TQ_Pilot"));
    // With yes, then no, the table is dropped, the message is "Usunięta" and the name field is
    // cleared.
    f.d.yesNo << true << false;
    f.w.dropTable();
    QVERIFY(!f.t.db->hasTable("TQ_Pilot"));
    QCOMPARE(f.d.messages.last(), QString("Usunięta"));
    QVERIFY(f.w.tableNameField()->text().isEmpty());
}

void TestAdminWindow::editAndQuery()
{
    QFETCH(QString, backend);
    Fixture f(makeTestDb(backend, false));
    // The rows are inserted out of order (3, 1, 2), so the first query row can only be L1 if ORDER
    // BY took effect.
    for (int nr : {3, 1, 2})
        f.t.db->execute("INSERT INTO TQ_Laboratoria (Nr, Kod_lab, Rok) VALUES (?, ?, 2021)",
                        {nr, QString("L%1").arg(nr)});
    f.w.listTables();
    auto items = f.w.tableList()->findItems("TQ_Laboratoria", Qt::MatchFixedString);
    QCOMPARE(items.size(), 1);
    emit f.w.tableList()->itemClicked(items.first());
    // Names are compared in lower case because backends may report a table name in a different
    // case than it was created with.
    QCOMPARE(f.w.editTableButton()->text().toLower(), QString("tq_laboratoria"));
    QCOMPARE(f.w.findChild<QLineEdit*>("sqlTableField")->text().toLower(), QString("tq_laboratoria"));
    f.w.findChild<QLineEdit*>("whereField")->setText("Nr > 1");
    f.w.editTableButton()->click();
    // The where filter "Nr > 1" keeps Nr 2 and 3: two rows.
    QCOMPARE(f.w.consoleTable()->size(), 2);

    f.w.findChild<QPlainTextEdit*>("queryField")->setPlainText("SELECT Kod_lab FROM TQ_Laboratoria ORDER BY Nr");
    f.button("queryRunButton")->click();
    // The model pointer is taken once, so the check after the failing query shows that the same
    // model still holds the earlier three rows.
    auto* model = f.w.findChild<QTableView*>("queryGrid")->model();
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(model->index(0, 0).data().toString(), QString("L1"));
    f.w.findChild<QPlainTextEdit*>("queryField")->setPlainText("SELECT nothing FROM nowhere");
    f.button("queryRunButton")->click();
    QCOMPARE(f.d.errors.size(), 1);
    QCOMPARE(model->rowCount(), 3);
}

void TestAdminWindow::copyPagesBetweenConnections_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("range");
    QTest::addColumn<int>("copied");
    for (const auto& b : testBackends()) {
        // Range "0" copies all three rows, "2" copies two, and the non-number "dwa" copies none
        // and reports one error.
        QTest::addRow("%s every row", qPrintable(b)) << b << "0" << 3;
        QTest::addRow("%s two rows", qPrintable(b)) << b << "2" << 2;
        QTest::addRow("%s not a number", qPrintable(b)) << b << "dwa" << 0;
    }
}

void TestAdminWindow::copyPagesBetweenConnections()
{
    QFETCH(QString, backend);
    QFETCH(QString, range);
    QFETCH(int, copied);
    Fixture f(makeTestDb(backend, false));
    TestDb other = makeTestDb(backend, false);
    for (int nr : {1, 2, 3})
        other.db->execute("INSERT INTO TQ_Pilot (Wersja_programu, Status) VALUES (?, ?)", {nr, "x"});
    // The parameters are captured by value, so the factory can open a fresh connection to the
    // other database each time the window asks for one.
    const auto params = other.db->params();
    f.w.setSecondConnection([params] { return store::Database::open(params); });

    // "Kopia": connection 2 into the console table of connection 1.
    f.w.tableNameField()->setText("TQ_Pilot");
    // Loading TQ_Pilot into the console table comes first; the copy buttons work on that loaded
    // table.
    f.w.editTableButton()->click();
    f.button("copyLoadButton")->click();
    f.w.findChild<QLineEdit*>("rangeField")->setText(range);
    f.button("copyImportButton")->click();
    QCOMPARE(f.d.errors.size(), copied == 0 ? 1 : 0);
    // The target starts with no rows here, so its count after the import equals the rows copied,
    // e.g. 2 for range "2".
    QCOMPARE(f.t.db->scalar("SELECT count(*) FROM TQ_Pilot").toInt(), copied);
    QCOMPARE(f.w.consoleTable()->size(), copied);

    // "Import specjalny": the console table back into connection 2.
    if (copied == 0)
        return;
    f.button("importLoadButton")->click();
    f.button("importSpecialButton")->click();
    QVERIFY(f.d.errors.isEmpty());
    // Importing the console table back appends to the three source rows, giving 5 for range "2"
    // and 6 for range "0".
    QCOMPARE(other.db->scalar("SELECT count(*) FROM TQ_Pilot").toInt(), 3 + copied);
}


void TestAdminWindow::printWritesTheConsoleTable()
{
    QFETCH(QString, backend);
    Fixture f(makeTestDb(backend, false));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList opened;
    // Printed files go under the "wydruki" path, and the callback records each file the window
    // would open instead of opening it.
    f.w.setPrintTarget(dir.filePath("wydruki"), [&](const QString& file) { opened << file; });
    // Skladnik is NULL, Wynik is left out and so NULL, and Blok is a bit set to true; each of
    // these must produce no cell.
    f.t.db->execute("INSERT INTO TQ_Badania (Id, Kod_lab, Kod_operatora, Data, Probka, Skladnik, Wynik_wej, Rok, "
                    "Nr, Dane, Blok) VALUES (1, 'L01', 'op', ?, 'GM 2021.1.1', NULL, 12.5, 2021, 3, '12.5', ?)",
                    {QDateTime(QDate(2021, 3, 4), QTime(10, 5)), true});

    // Nothing opened yet: nothing to print.
    QVERIFY(f.w.print().isEmpty());
    f.w.tableNameField()->setText("TQ_Badania");
    f.w.editTableButton()->click();
    QCOMPARE(f.w.consoleTable()->size(), 1);
    f.button("printButton")->click();
    QCOMPARE(opened.size(), 1);
    const QString file = opened.first();
    QVERIFY(file.startsWith(dir.filePath("wydruki")));
    QVERIFY(QFileInfo::exists(file));

    // sheet1.xml holds the cells; sharedStrings.xml holds the text a cell with t="s" refers to by
    // index.
    const QString sheet = workbookPart(file, "xl/worksheets/sheet1.xml");
    const QString strings = workbookPart(file, "xl/sharedStrings.xml");
    QVERIFY(!sheet.isEmpty());
    const store::DataSet& t = *f.w.consoleTable();
    const QStringList fields = t.fieldNames();
    // Row 1: every field name as text.
    for (int c = 0; c < fields.size(); ++c) {
        // Row 1 is the header: one shared-string cell per field name, in the console table's field
        // order.
        QVERIFY2(sheetCell(sheet, 1, c).contains("t=\"s\""), qPrintable(fields[c]));
        QVERIFY2(strings.contains("<t>" + fields[c] + "</t>"), qPrintable(fields[c]));
    }
    // Row 2: the record, each value by its column's type.
    struct Case {
        const char* field;
        const char* expected;  // a fragment of the cell, or nullptr for no cell
        bool text;
    };
    const Case cases[] = {
        {"Kod_lab", "t=\"s\"", true},          // varchar
        {"Dane", "<v>12.5</v>", false},         // varchar of a plain decimal: a number
        {"Wynik_wej", "<v>12.5</v>", false},    // decimal
        {"Nr", "<v>3</v>", false},              // int
        {"Rok", "<v>2021</v>", false},          // int
        {"Data", "t=\"s\"", true},             // datetime as its text
        {"Blok", nullptr, false},               // bit: left empty
        {"Skladnik", nullptr, false},           // NULL: left empty
        {"Wynik", nullptr, false},              // NULL decimal: left empty
    };
    for (const Case& c : cases) {
        const int field = t.fieldIndex(c.field);
        QVERIFY2(field >= 0, c.field);
        const QString cell = sheetCell(sheet, 2, field);
        if (!c.expected) {
            QVERIFY2(cell.isEmpty(), c.field);
            continue;
        }
        QVERIFY2(cell.contains(c.expected), qPrintable(QString("%1: %2").arg(c.field, cell)));
        // The text flag is checked separately so that a number cell that also carried t="s" still
        // fails.
        QCOMPARE(cell.contains("t=\"s\""), c.text);
    }
    QVERIFY(strings.contains("<t>L01</t>"));
    // The datetime row value is written as text in "yyyy-MM-dd hh:mm:ss" form.
    QVERIFY(strings.contains("<t>2021-03-04 10:05:00</t>"));
    // Row 3 must not exist: there is only one record.
    QVERIFY(sheetCell(sheet, 3, 0).isEmpty());

    // An empty table: a workbook without a single cell, not even the names.
    f.w.findChild<QLineEdit*>("whereField")->setText("Id > 1");
    f.w.editTableButton()->click();
    QCOMPARE(f.w.consoleTable()->size(), 0);
    f.button("printButton")->click();
    QCOMPARE(opened.size(), 2);
    const QString empty = workbookPart(opened.last(), "xl/worksheets/sheet1.xml");
    QVERIFY(!empty.isEmpty());
    QVERIFY(!empty.contains("<c "));
    QCOMPARE(f.d.errors.size(), 0);
}

void TestAdminWindow::printWritesTablesOutsideTheSchema_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("table");
    // Each entry is "field=fragment"; an empty fragment means the cell must not be written.
    QTest::addColumn<QStringList>("cells");  // field=fragment of its cell in row 2; an empty fragment: no cell
    // The same expectations serve both archive copies of TQ_Badania, since they are built from its
    // schema definition.
    const QStringList badania{"Kod_lab=t=\"s\"", "Wynik_wej=<v>12.5</v>", "Nr=<v>3</v>", "Data=t=\"s\"", "Blok="};
    for (const auto& b : testBackends()) {
        QTest::newRow(qPrintable(b + ": archive copy")) << b << "TQ_Badania_261212" << badania;
        QTest::newRow(qPrintable(b + ": archive copy of the test table")) << b << "TQ_Badania_test_261212" << badania;
        QTest::newRow(qPrintable(b + ": new year's working copy"))
            << b << "TQ_lab_kopia" << QStringList{"Kod_lab=t=\"s\"", "Nr=<v>3</v>", "Rok=<v>2021</v>"};
        QTest::newRow(qPrintable(b + ": a table of the administrator's own"))
            << b << "TQ_Notatki" << QStringList{"Kod=t=\"s\"", "Ile=<v>4</v>", "Wart=<v>2.5</v>"};
    }
}

// Archive copies and the tables made in the SQL page are printed row by
// row as well, not only their field names.
void TestAdminWindow::printWritesTablesOutsideTheSchema()
{
    QFETCH(QString, backend);
    QFETCH(QString, table);
    QFETCH(QStringList, cells);
    Fixture f(makeTestDb(backend, false));
    store::Database& db = *f.t.db;
    // TQ_Notatki is made with plain SQL outside the schema. The other tables are copies of a
    // schema table under a new name, built by the dialect's createTable statements run in order.
    if (table == "TQ_Notatki") {
        db.execute("CREATE TABLE TQ_Notatki (Kod varchar(10), Ile int, Wart decimal(10,2))");
        db.execute("INSERT INTO TQ_Notatki (Kod, Ile, Wart) VALUES ('A1', 4, 2.5)");
    } else if (table == "TQ_lab_kopia") {
        for (const auto& sql : db.dialect().createTable(store::copyOf(*store::findTable("TQ_Laboratoria"), table)))
            db.execute(sql);
        db.execute("INSERT INTO TQ_lab_kopia (Nr, Kod_lab, Rok) VALUES (3, 'L01', 2021)");
    } else {
        // Takes the name before the last underscore: "TQ_Badania_261212" gives "TQ_Badania" and
        // "TQ_Badania_test_261212" gives "TQ_Badania_test". findTable must find that name, as it
        // is dereferenced.
        const QString from = table.left(table.lastIndexOf('_'));
        for (const auto& sql : db.dialect().createTable(store::copyOf(*store::findTable(from), table)))
            db.execute(sql);
        db.execute("INSERT INTO " + table
                       + " (Id, Kod_lab, Kod_operatora, Data, Probka, Wynik_wej, Rok, Nr, Blok) "
                         "VALUES (1, 'L01', 'op', ?, 'GM 2021.1.1', 12.5, 2021, 3, ?)",
                   {QDateTime(QDate(2021, 3, 4), QTime(10, 5)), true});
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList opened;
    // Unlike the test above, files go straight into the temporary directory.
    f.w.setPrintTarget(dir.path(), [&](const QString& file) { opened << file; });
    f.w.tableNameField()->setText(table);
    f.w.editTableButton()->click();
    QCOMPARE(f.w.consoleTable()->size(), 1);
    f.button("printButton")->click();
    QCOMPARE(opened.size(), 1);

    const QString sheet = workbookPart(opened.first(), "xl/worksheets/sheet1.xml");
    const QString strings = workbookPart(opened.first(), "xl/sharedStrings.xml");
    const store::DataSet& t = *f.w.consoleTable();
    for (const QString& c : cells) {
        // Only the first '=' splits the entry, so "Kod_lab=t=\"s\"" gives the name Kod_lab and the
        // fragment t="s".
        const QString name = c.section('=', 0, 0), fragment = c.section('=', 1, -1);
        const int field = t.fieldIndex(name);
        QVERIFY2(field >= 0, qPrintable(name));
        const QString cell = sheetCell(sheet, 2, field);
        if (fragment.isEmpty())
            QVERIFY2(cell.isEmpty(), qPrintable(name + ": " + cell));
        else
            QVERIFY2(cell.contains(fragment), qPrintable(name + ": " + cell));
    }
    // The text value of the single row must reach the shared strings: A1 for TQ_Notatki, L01 for
    // the others.
    QVERIFY(strings.contains(table == "TQ_Notatki" ? "<t>A1</t>" : "<t>L01</t>"));
    QCOMPARE(f.d.errors.size(), 0);
}

// QTEST_MAIN creates a QApplication, which the widgets under test need.
QTEST_MAIN(TestAdminWindow)
#include "tst_adminwindow.moc"
