// The schema console: its buttons, run in their order on an empty database,
// give the declared schema; alterations keep rows and widths; drops ask twice.
#include "scripteddialogs.h"
#include "testdb.h"

#include "store/console.h"
#include "store/credentials.h"
#include "store/schema.h"

#include <QSqlField>
#include <QSqlRecord>
#include <QtTest>
#include <cmath>

using namespace store;

namespace {

// Declares the one column every data function here begins with; dropAsksTwice_data and
// copyStatement_data call it first and then add their own columns after it, so the column order
// their QFETCHes rely on starts with backend.
void backendColumn()
{
    QTest::addColumn<QString>("backend");
}

// Linear scan over consoleButtons() matching both the row label and the caption. A pair that is
// not there ends the whole test run through qFatal instead of returning, so callers always get a
// reference to a real button.
const ConsoleButton& findButton(const QString& row, const QString& caption)
{
    for (const auto& b : consoleButtons())
        if (b.row == row && b.caption == caption)
            return b;
    qFatal("no console button %s %s", qPrintable(row), qPrintable(caption));
}

// Tables the console makes: every declared one but the working tables and
// the password tables, which every start of the program makes, and the tables
// of the ISO 13528 toolbox, which only the program's own schema creation makes.
bool consoleMakes(const Table& t)
{
    static const QStringList toolbox{"TQ_Jednorodnosc", "TQ_Ewaluacje", "TQ_Ewaluacje_dane"};
    // The "_test" suffix is matched ignoring case, so a name ending in "_TEST" is left out as
    // well; the password tables and the three toolbox tables are left out by exact name.
    return !t.name.endsWith("_test", Qt::CaseInsensitive) && t.name != PasswordTable && t.name != LoginAttemptsTable
           && !toolbox.contains(t.name);
}

// One small value per column type, used for the required columns of a probe row; a type outside
// the five listed cases gets an empty QVariant.
QVariant probeValue(const Column& c)
{
    switch (c.type) {
    case ColumnType::Int: return 1;
    case ColumnType::Varchar: return QString("a");
    case ColumnType::Decimal: return 1.0;
    case ColumnType::DateTime: return QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7));
    case ColumnType::Bit: return true;
    }
    return {};
}

// One row with the required columns only; the rest take their defaults.
void insertProbeRow(Database& db, const Table& t)
{
    // Builds three parallel lists (names, "?" marks, values) from the not-null columns only, so
    // every optional column takes its declared default; the Bit default check in
    // compareWithDeclaration reads exactly those defaults.
    QStringList names, marks;
    QVariantList values;
    for (const auto& c : t.columns) {
        if (!c.notNull)
            continue;
        names << c.name;
        marks << "?";
        values << probeValue(c);
    }
    // A table with no required column gets DEFAULT VALUES, since an INSERT with an empty column
    // list is not valid SQL.
    if (names.isEmpty())
        db.execute(QString("INSERT INTO %1 DEFAULT VALUES").arg(t.name));
    else
        db.execute(QString("INSERT INTO %1 (%2) VALUES (%3)").arg(t.name, names.join(", "), marks.join(", ")), values);
}

// Sets the column in every row to v; any DbError counts as a refusal and is swallowed, so the
// caller only gets a bool. With a single probe row in the table, this tests exactly one value.
bool accepts(Database& db, const Table& t, const Column& c, const QVariant& v)
{
    try {
        db.execute(QString("UPDATE %1 SET %2 = ?").arg(t.name, c.name), {v});
        return true;
    } catch (const DbError&) {
        return false;
    }
}

QVariant stored(Database& db, const Table& t, const Column& c)
{
    // Arguments fill placeholders by number, not by position in the text, so t.name still goes to
    // %1 after FROM and the column to %2. With one row, scalar returns the value last written.
    return db.scalar(QString("SELECT %2 FROM %1").arg(t.name, c.name));
}

// Holds the table of the database against its declaration: the same
// columns, nullability, widths refused one past the limit, decimals rounded
// to their scale, defaults, and uniqueness.
void compareWithDeclaration(Database& db, const Table& declared)
{
    // QVERIFY2 and QCOMPARE return only from this helper on failure, which is why
    // buttonsGiveTheDeclaredSchema checks QTest::currentTestFailed after each call.
    QVERIFY2(db.hasTable(declared.name), qPrintable(declared.name));
    // PostgreSQL keeps unquoted names in lower case.
    const QSqlRecord rec = db.handle().record(declared.name.toLower());
    // Names are lower-cased and sorted on both sides, so neither column order nor the case a
    // backend reports makes a difference.
    QStringList actual, expected;
    for (int i = 0; i < rec.count(); ++i)
        actual << rec.fieldName(i).toLower();
    for (const auto& c : declared.columns)
        if (!(declared.name == "TQ_Personel" && c.name == "Haslo_old"))
            expected << c.name.toLower();
    actual.sort();
    expected.sort();
    QCOMPARE(actual, expected);
    for (const auto& c : declared.columns) {
        // Since the name lists already matched, the only declared column this can skip is
        // Haslo_old of TQ_Personel.
        const int i = rec.indexOf(c.name);
        if (i < 0)
            continue;
        QVERIFY2((rec.field(i).requiredStatus() == QSqlField::Required) == c.notNull,
                 qPrintable(declared.name + "." + c.name));
    }

    // The probe row is needed because an UPDATE on an empty table touches nothing and would never
    // be refused, so the width and range checks would prove nothing.
    insertProbeRow(db, declared);
    for (const auto& c : declared.columns) {
        if (rec.indexOf(c.name) < 0)
            continue;
        const QString what = declared.name + "." + c.name;
        // A nullable bit column left out of the probe row must read 0 (not null) when declared
        // with default 0, and null otherwise.
        if (c.type == ColumnType::Bit && !c.notNull) {
            const QVariant v = stored(db, declared, c);
            QVERIFY2(c.defaultZero ? (!v.isNull() && !v.toBool()) : v.isNull(), qPrintable(what));
        }
        if (c.type == ColumnType::Varchar) {
            // Exactly width characters are taken and width+1 refused. The stored length still
            // equals width afterwards, which shows the refused update left the earlier value in
            // place.
            QVERIFY2(accepts(db, declared, c, QString(c.width, 'x')), qPrintable(what));
            QVERIFY2(!accepts(db, declared, c, QString(c.width + 1, 'x')), qPrintable(what));
            QCOMPARE(stored(db, declared, c).toString().size(), c.width);
        }
        if (c.type == ColumnType::Decimal) {
            // For decimal(10,3): largest is 10^7 − 10^−3 = 9999999.999 and is accepted, 10^7 is
            // refused, and 0.123456789 is stored rounded to the scale as 0.123.
            const double largest = std::pow(10.0, c.width - c.scale) - std::pow(10.0, -c.scale);
            QVERIFY2(accepts(db, declared, c, largest), qPrintable(what));
            QVERIFY2(!accepts(db, declared, c, std::pow(10.0, c.width - c.scale)), qPrintable(what));
            QVERIFY2(accepts(db, declared, c, 0.123456789), qPrintable(what));
            QVERIFY2(qFuzzyCompare(stored(db, declared, c).toDouble(), roundDecimal(0.123456789, c.scale)),
                     qPrintable(what + " " + stored(db, declared, c).toString()));
        }
    }
    bool hasUnique = false;
    for (const auto& c : declared.columns)
        hasUnique = hasUnique || c.unique || c.primaryKey;
    // Two identical probe rows in an emptied table: the second must be refused exactly when some
    // column is unique or a primary key.
    db.execute("DELETE FROM " + declared.name);
    insertProbeRow(db, declared);
    bool second = true;
    try {
        insertProbeRow(db, declared);
    } catch (const DbError&) {
        second = false;
    }
    QVERIFY2(second != hasUnique, qPrintable(declared.name));
    // Leaves the table empty again for whatever the caller checks next.
    db.execute("DELETE FROM " + declared.name);
}

}  // namespace

class TestConsole : public QObject {
    Q_OBJECT
private slots:
    void statementsParse();
    void buttonsGiveTheDeclaredSchema_data() { backends(); }
    void buttonsGiveTheDeclaredSchema();
    void alterationKeepsRowsAndRefusesWhatDoesNotFit_data() { backends(); }
    void alterationKeepsRowsAndRefusesWhatDoesNotFit();
    void secondCreationFails_data() { backends(); }
    void secondCreationFails();
    void dropAsksTwice_data();
    void dropAsksTwice();
    void copyStatement_data();
    void copyStatement();

private:
    // Adds the backend column and one row per entry of testBackends(); shared by the three tests
    // whose data is the backend alone.
    void backends()
    {
        backendColumn();
        for (const auto& b : testBackends())
            QTest::newRow(qPrintable(b)) << b;
    }
};

void TestConsole::statementsParse()
{
    // "unique not null" after varchar(12) must set both flags and keep the width 12.
    const auto create = ConsoleStatement::parse(
        "CREATE TABLE TQ_Probki (Probka varchar(12) unique not null, Nr int, Rok varchar(4), Status varchar(2))");
    QCOMPARE(create.kind, ConsoleStatement::Kind::Create);
    QCOMPARE(create.columns.size(), size_t(4));
    QVERIFY(create.columns[0].unique && create.columns[0].notNull);
    QCOMPARE(create.columns[0].width, 12);

    // Column definitions after ADD are split at commas even without spaces, giving three columns.
    const auto add = ConsoleStatement::parse("ALTER TABLE TQ_Szablony ADD zn1 varchar(1),zn2 varchar(2),zn3 varchar(3)");
    QCOMPARE(add.kind, ConsoleStatement::Kind::Add);
    QCOMPARE(add.columns.size(), size_t(3));
    QCOMPARE(add.columns[2].name, QString("zn3"));
    QCOMPARE(add.columns[2].width, 3);

    const auto bit = ConsoleStatement::parse("ALTER TABLE TQ_Arkusze ADD Blok bit default 0");
    QVERIFY(bit.columns[0].defaultZero);

    const auto alter = ConsoleStatement::parse("ALTER TABLE TQ_szablony ALTER COLUMN Wynik1 decimal(10,3)");
    QCOMPARE(alter.kind, ConsoleStatement::Kind::AlterColumn);
    // The table name keeps the letter case it was written in ("TQ_szablony").
    QCOMPARE(alter.table, QString("TQ_szablony"));
    QCOMPARE(alter.columns[0].type, ColumnType::Decimal);
    QCOMPARE(alter.columns[0].scale, 3);

    // DROP TABLE is not a statement the parser takes: it throws DbError.
    QVERIFY_THROWS_EXCEPTION(DbError, ConsoleStatement::parse("DROP TABLE TQ_Badania"));
}

void TestConsole::buttonsGiveTheDeclaredSchema()
{
    QFETCH(QString, backend);
    TestDb t = makeEmptyTestDb(backend);
    ScriptedDialogs d;
    int statements = 0;
    // Runs every button in its declared order on an empty database, counting how many statements
    // they hold.
    for (const auto& b : consoleButtons()) {
        runConsoleButton(*t.db, d, b);
        statements += int(b.statements.size());
    }
    QVERIFY2(d.errors.isEmpty(), qPrintable(d.errors.join("\n")));
    // Each statement must yield one "Utworzona" message, so a single skipped or failed statement
    // changes the count.
    QCOMPARE(d.messages.count("Utworzona"), statements);
    QCOMPARE(d.lastCaption, QString("TABELA"));
    for (const auto& table : schemaTables()) {
        if (!consoleMakes(table))
            continue;
        compareWithDeclaration(*t.db, table);
        // Stops at the first table that does not match, since the helper's failures only return
        // from the helper.
        if (QTest::currentTestFailed())
            return;
    }
}

void TestConsole::alterationKeepsRowsAndRefusesWhatDoesNotFit()
{
    QFETCH(QString, backend);
    TestDb t = makeEmptyTestDb(backend);
    ScriptedDialogs d;
    // The table is created through its own button first, so the eight alteration buttons below
    // work on a table that already holds two rows.
    runConsoleButton(*t.db, d, findButton("TQ_Szablony", "Szablony"));
    auto& db = *t.db;
    db.execute("INSERT INTO TQ_Szablony (Skladnik, Wynik1, Id) VALUES (?, ?, ?)", {"Azot", 12.34, 1});
    db.execute("INSERT INTO TQ_Szablony (Skladnik, Wynik1, Id) VALUES (?, ?, ?)", {"Fosfor", 5.5, 2});
    for (const char* caption : {"1", "2", "3", "4", "5", "6", "7", "8"})
        runConsoleButton(db, d, findButton("TQ_Szablony", caption));
    QVERIFY2(d.errors.isEmpty(), qPrintable(d.errors.join("\n")));
    QCOMPARE(db.scalar("SELECT count(*) FROM TQ_Szablony").toInt(), 2);
    QCOMPARE(db.scalar("SELECT Skladnik FROM TQ_Szablony WHERE Id = 1").toString(), QString("Azot"));
    // Widened to 40: a long name now fits.
    const QString longName(30, 'N');
    db.execute("UPDATE TQ_Szablony SET Skladnik = ? WHERE Id = 2", {longName});

    // The shared "8" narrows Skladnik to 22, which that row does not fit:
    // refused, and the table stays as it was, rows and width.
    d.errors.clear();
    // The "8" on the row shared with TQ_Arkusze hits a table the empty database does not have,
    // hence a second error beside the refused narrowing.
    runConsoleButton(db, d, findButton("TQ_Szablony, TQ_Arkusze", "8"));
    QCOMPARE(d.errors.size(), 2);  // TQ_Arkusze does not exist either
    QVERIFY(d.errors.first().startsWith("Błąd."));
    QCOMPARE(db.scalar("SELECT Skladnik FROM TQ_Szablony WHERE Id = 2").toString(), longName);
    QCOMPARE(db.scalar("SELECT count(*) FROM TQ_Szablony").toInt(), 2);
    // The width is still 40 after the refused narrowing: 40 characters fit, 41 are refused.
    db.execute("UPDATE TQ_Szablony SET Skladnik = ? WHERE Id = 2", {QString(40, 'x')});
    QVERIFY_THROWS_EXCEPTION(DbError,
                             db.execute("UPDATE TQ_Szablony SET Skladnik = ? WHERE Id = 2", {QString(41, 'x')}));

    // Once the rows fit, the narrowing goes through and still holds.
    db.execute("UPDATE TQ_Szablony SET Skladnik = ? WHERE Id = 2", {"Potas"});
    // Run straight from a parsed statement, without the button and its dialogs.
    runConsoleStatement(db, ConsoleStatement::parse("ALTER TABLE TQ_Szablony ALTER COLUMN Skladnik varchar(22)"));
    QVERIFY_THROWS_EXCEPTION(DbError,
                             db.execute("UPDATE TQ_Szablony SET Skladnik = ? WHERE Id = 2", {QString(23, 'x')}));
    // A decimal gains a place: the values stay; new ones round to three places.
    runConsoleStatement(db, ConsoleStatement::parse("ALTER TABLE TQ_szablony ALTER COLUMN Wynik1 decimal(10,3)"));
    // The stored 12.34 survives the change to decimal(10,3); a new value of 1.23456 is then kept
    // at three places as 1.235.
    QCOMPARE(db.scalar("SELECT Wynik1 FROM TQ_Szablony WHERE Id = 1").toDouble(), 12.34);
    db.execute("UPDATE TQ_Szablony SET Wynik1 = ? WHERE Id = 1", {1.23456});
    QCOMPARE(db.scalar("SELECT Wynik1 FROM TQ_Szablony WHERE Id = 1").toDouble(), 1.235);
    // The key survives the rebuild.
    QVERIFY_THROWS_EXCEPTION(DbError, db.execute("INSERT INTO TQ_Szablony (Id) VALUES (?)", {1}));
}

void TestConsole::secondCreationFails()
{
    QFETCH(QString, backend);
    TestDb t = makeEmptyTestDb(backend);
    ScriptedDialogs d;
    const auto& create = findButton("TQ_Probki", "Probki");
    // The first run returns 1 and reports "Utworzona"; running the same button again returns 0 and
    // adds one error starting "Błąd.\n".
    QCOMPARE(runConsoleButton(*t.db, d, create), 1);
    QCOMPARE(d.messages, QStringList{"Utworzona"});
    QCOMPARE(runConsoleButton(*t.db, d, create), 0);
    QCOMPARE(d.errors.size(), 1);
    QVERIFY(d.errors.first().startsWith("Błąd.\n"));
}

void TestConsole::dropAsksTwice_data()
{
    backendColumn();
    // answers is the queue of yes/no replies in the order the questions come; dropped is the
    // expected return; shownLast is the start of the last text shown.
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("dropped");
    QTest::addColumn<QString>("shownLast");
    for (const auto& b : testBackends()) {
        QTest::addRow("%s no", qPrintable(b)) << b << QList<bool>{false} << "TQ_Pilot" << false
                                              << "?Czy skasować tabelę ? [Kasowanie tabeli]";
        QTest::addRow("%s yes, then yes to giving up", qPrintable(b))
            << b << QList<bool>{true, true} << "TQ_Pilot" << false << "?Chcesz zrezygnować ? [Kasowanie tabeli]";
        // The lower-case name "tq_pilot" still finds and drops TQ_Pilot.
        QTest::addRow("%s yes, no", qPrintable(b)) << b << QList<bool>{true, false} << "tq_pilot" << true << "Usunięta";
        // A name carrying a second statement is reported as a table that does not exist;
        // dropAsksTwice also checks that TQ_Historia is still there.
        QTest::addRow("%s no such table", qPrintable(b))
            << b << QList<bool>{true, false} << "TQ_Pilot; DROP TABLE TQ_Historia" << false
            << "ERROR: Błąd.\nTabela TQ_Pilot; DROP TABLE TQ_Historia nie istnieje.";
    }
}

void TestConsole::dropAsksTwice()
{
    QFETCH(QString, backend);
    QFETCH(QList<bool>, answers);
    QFETCH(QString, table);
    QFETCH(bool, dropped);
    QFETCH(QString, shownLast);
    TestDb t = makeTestDb(backend, false);
    ScriptedDialogs d;
    // Replies are taken from the queue in order, one for each yes/no question.
    for (bool a : answers)
        d.yesNo.enqueue(a);
    QCOMPARE(dropTableAsked(*t.db, d, table), dropped);
    // TQ_Pilot remains exactly when the drop returned false.
    QCOMPARE(t.db->hasTable("TQ_Pilot"), !dropped);
    QVERIFY(t.db->hasTable("TQ_Historia"));
    QVERIFY(!d.shown.isEmpty());
    QVERIFY2(d.shown.last().startsWith(shownLast), qPrintable(d.shown.last()));
}

void TestConsole::copyStatement_data()
{
    backendColumn();
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("copy");
    for (const auto& b : testBackends()) {
        // An empty suffix must give an empty statement; the suffix "test" must name
        // TQ_Badania_test.
        QTest::addRow("%s empty suffix", qPrintable(b)) << b << "" << "";
        QTest::addRow("%s test", qPrintable(b)) << b << "test" << "TQ_Badania_test";
    }
}

void TestConsole::copyStatement()
{
    QFETCH(QString, backend);
    QFETCH(QString, suffix);
    QFETCH(QString, copy);
    TestDb t = makeEmptyTestDb(backend);
    ScriptedDialogs d;
    runConsoleButton(*t.db, d, findButton("TQ_Badania", "Badania"));
    t.db->execute("INSERT INTO TQ_Badania (Kod_lab, Kod_operatora, Probka, Wynik, Id) VALUES (?, ?, ?, ?, ?)",
                  {"L1", "op", "GM 2021.1.1", 2.5, 7});
    const QString sql = store::copyStatement(t.db->dialect(), "TQ_Badania", suffix);
    // An empty expected copy means only that no statement is given; nothing is executed.
    if (copy.isEmpty()) {
        QVERIFY(sql.isEmpty());
        return;
    }
    QVERIFY(sql.contains(copy));
    t.db->execute(sql);
    // The row with Id 7 and Wynik 2.5 is found in the copy, so the statement carries the rows over
    // and not just the structure.
    QCOMPARE(t.db->scalar("SELECT Wynik FROM " + copy + " WHERE Id = 7").toDouble(), 2.5);
}

QTEST_GUILESS_MAIN(TestConsole)
#include "tst_console.moc"
