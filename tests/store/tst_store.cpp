/*
 * Exercises the store layer with Qt Test: decimal rounding, Polish date text, schema constraints,
 * transactions, identifier allocation, the DataSet grid model, prepared statements, error
 * classification and the Polish sentences users read. Most slots run once per backend named by
 * testBackends(), each on a fresh database from makeTestDb(), and their _data slots share one row
 * layout through promises_data(). ScriptedDialogs records what would be shown and supplies
 * scripted answers, so checks on guarded(), postOrReport() and askBuiltInPassword() read its
 * errors, messages, shown and texts lists. Refusals surface as DbError exceptions, which tests
 * catch directly or route through guarded().
 */
#include "scripteddialogs.h"
#include "testdb.h"

#include "store/dataset.h"
#include "store/decimalround.h"
#include "store/datetext.h"
#include "store/dberrors.h"
#include "store/credentials.h"
#include "store/installer.h"
#include "store/passwords.h"
#include "store/schema.h"
#include "store/sharedops.h"

#include <QSqlError>
#include <QtTest>
#include <QThread>
#include <atomic>

using namespace store;

namespace {

// Declares the single backend column that each per-backend data row fills with one name from
// testBackends().
void addBackendColumn()
{
    QTest::addColumn<QString>("backend");
}

// Builds a null QVariant that still carries the QString type, so a bound parameter is a null text
// rather than an untyped QVariant(); used for NOT NULL checks and for text columns left empty.
QVariant nullText()
{
    return QVariant(QMetaType::fromType<QString>());
}

// Returns true only when execute throws a DbError whose text is non-empty; a statement that
// succeeds, or an error with empty text, gives false. Catching here lets a test go on using the
// same database after a refusal.
bool fails(Database& db, const QString& sql, const QVariantList& params)
{
    try {
        db.execute(sql, params);
        return false;
    } catch (const DbError& e) {
        return !e.text().isEmpty();
    }
}

}  // namespace

// Each private slot is a Qt Test function; a slot named X_data supplies the rows for X, and QFETCH
// inside X reads the current row's columns by name.
class TestStore : public QObject {
    Q_OBJECT
private slots:
    void roundDecimal_data();
    void roundDecimal();
    void roundDecimalText_data();
    void roundDecimalText();
    void datesAsPolishUsersWriteThem_data();
    void datesAsPolishUsersWriteThem();

    // One row per backend, named after it; the other per-backend tests reuse this layout by
    // calling it from their own _data slot.
    void promises_data() { addBackendColumn(); for (auto b : testBackends()) QTest::newRow(qPrintable(b)) << b; }
    void promises();
    void decimalStorage_data();
    void decimalStorage();
    void caseAndYear_data() { promises_data(); }
    void caseAndYear();
    void likeTakesEscapedTextLiterally_data();
    void likeTakesEscapedTextLiterally();
    void seedAndMigration_data() { promises_data(); }
    void seedAndMigration();
    void readWhileOtherStatementsRun_data() { promises_data(); }
    void readWhileOtherStatementsRun();
    void transactionAllOrNothing_data() { promises_data(); }
    void transactionAllOrNothing();
    void nextIdAndHistory_data() { promises_data(); }
    void nextIdAndHistory();
    void twoWorkstationsNeverShareIds_data() { promises_data(); }
    void twoWorkstationsNeverShareIds();
    void dataSetWritesBackExactlyOneRow_data() { promises_data(); }
    void dataSetWritesBackExactlyOneRow();
    void dataSetWithKeyAndConcurrentChange_data() { promises_data(); }
    void dataSetWithKeyAndConcurrentChange();
    void dataSetReadsAViewInBatches_data() { promises_data(); }
    void dataSetReadsAViewInBatches();
    void dataSetAppendNumbersTheRow_data();
    void dataSetAppendNumbersTheRow();
    void serverDateAndErrors_data() { promises_data(); }
    void serverDateAndErrors();
    void preparedStatementBindsAndRefuses_data() { promises_data(); }
    void preparedStatementBindsAndRefuses();
    void reservedCodes();
    void sqlServerScript();
    void builtInPasswords_data();
    void builtInPasswords();
    void refusalsInPolish_data();
    void refusalsInPolish();
    void busyAndReadOnlyDatabases_data() { promises_data(); }
    void busyAndReadOnlyDatabases();
    void lostConnectionIsToldOnce();
};

// Rows pin half-away-from-zero rounding to scale places, judged on the value as typed rather than
// its binary expansion: 2.675 is held in binary slightly below 2.675, yet must round to 2.68, and
// 0.1 + 0.2 rounds at five places to 0.3.
void TestStore::roundDecimal_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("scale");
    QTest::addColumn<double>("expected");
    QTest::newRow("tie up") << 0.125 << 2 << 0.13;
    QTest::newRow("tie away from zero") << -0.125 << 2 << -0.13;
    QTest::newRow("typed text, not binary expansion") << 2.675 << 2 << 2.68;
    QTest::newRow("five places") << 1.000005 << 5 << 1.00001;
    QTest::newRow("below half") << 1.2344999 << 3 << 1.234;
    // 9.9995 at three places carries through every nine, giving 10.0.
    QTest::newRow("carry through nines") << 9.9995 << 3 << 10.0;
    QTest::newRow("small to zero") << 0.0004 << 3 << 0.0;
    QTest::newRow("small tie to unit") << 0.0005 << 3 << 0.001;
    QTest::newRow("already short") << 12.5 << 5 << 12.5;
    QTest::newRow("integer scale") << 2.5 << 0 << 3.0;
    QTest::newRow("large") << 1234567.123456 << 5 << 1234567.12346;
    QTest::newRow("shortest text of 17 digits") << 0.1 + 0.2 << 5 << 0.3;
    // 2 to the power -20 is about 0.00000095367, so at seven places the digit after the seventh is
    // 5 or more and it rounds up to 0.0000010.
    QTest::newRow("power of two") << std::ldexp(1.0, -20) << 7 << 0.0000010;
    // 0.0078125 is 1/128, exact in binary, so the sixth-place tie is a true tie and goes away from
    // zero to 0.007813.
    QTest::newRow("power of two, tie") << 0.0078125 << 6 << 0.007813;
    QTest::newRow("negative power of two") << -std::ldexp(1.0, 10) << 2 << -1024.0;
    // 5e-324 is the smallest positive subnormal double; at five places it becomes zero.
    QTest::newRow("subnormal") << 5e-324 << 5 << 0.0;
}

// QCOMPARE on doubles uses qFuzzyCompare, so expected and actual must agree to about twelve
// significant digits rather than bit for bit.
void TestStore::roundDecimal()
{
    QFETCH(double, value);
    QFETCH(int, scale);
    QFETCH(double, expected);
    QCOMPARE(store::roundDecimal(value, scale), expected);
}

// The rounded column joins the result's sign and digits; it is padded to the requested places, and
// empty when the input is not accepted as a decimal, as with letters, two separators or a bare
// sign. A comma works as separator, a leading plus and zeros are dropped.
void TestStore::roundDecimalText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("places");
    QTest::addColumn<QString>("rounded");  // sign and digits; empty: not a decimal text
    QTest::newRow("half, no places") << "2.5" << 0 << "3";
    QTest::newRow("below half, no places") << "2.4999" << 0 << "2";
    QTest::newRow("half, one place") << "0.25" << 1 << "0.3";
    QTest::newRow("negative half") << "-0.125" << 2 << "-0.13";
    QTest::newRow("comma, three places") << "1,0005" << 3 << "1.001";
    QTest::newRow("padded to four places") << "7.5" << 4 << "7.5000";
    // 999.99995 at four places: the fifth decimal is 5, so .9999 goes up and the carry runs
    // through every digit, giving 1000.0000.
    QTest::newRow("carry into a new digit") << "999.99995" << 4 << "1000.0000";
    // Rounds to zero at six places but keeps its minus sign; the test below still expects the zero
    // flag to be set.
    QTest::newRow("negative to zero keeps its sign") << "-0.0000004" << 6 << "-0.000000";
    QTest::newRow("six places, half") << "0.0000005" << 6 << "0.000001";
    // The value has 18 significant digits, beyond what a double holds, so rounding works on the
    // text's digits: .675 at two places gives .68.
    QTest::newRow("large value") << "123456789012345.675" << 2 << "123456789012345.68";
    QTest::newRow("leading zeros dropped") << "+007.05" << 1 << "7.1";
    QTest::newRow("no integer digits") << ".5" << 0 << "1";
    QTest::newRow("letters") << "1.2x" << 1 << "";
    QTest::newRow("two separators") << "1.2.3" << 1 << "";
    QTest::newRow("sign only") << "-" << 2 << "";
}

// r is optional: present exactly when a rounded text is expected. Its zero flag must be true when
// no digit 1 to 9 is left, so -0.000000 counts as zero despite its sign.
void TestStore::roundDecimalText()
{
    QFETCH(QString, text);
    QFETCH(int, places);
    QFETCH(QString, rounded);
    const auto r = store::roundDecimalText(text.toStdString(), places);
    QCOMPARE(r.has_value(), !rounded.isEmpty());
    if (!r)
        return;
    QCOMPARE(QString::fromStdString((r->negative ? "-" : "") + r->digits), rounded);
    QCOMPARE(r->zero, !rounded.contains(QRegularExpression("[1-9]")));
}

// Checks constraints the schema promises on every backend: column widths, uniqueness that ignores
// letter case, NOT NULL, primary keys and bit defaults. Each refusal goes through fails(), so the
// next statement runs on the same database.
void TestStore::promises()
{
    QFETCH(QString, backend);
    TestDb t = makeTestDb(backend);
    Database& db = *t.db;
    const QString round = "INSERT INTO TQ_Probki (Probka, Nr, Rok) VALUES (?, ?, ?)";
    // This first row is the one the duplicate checks below collide with.
    db.execute(round, {"GM 2021.1", 1, "2021"});
    // Width: Probka is varchar(12).
    QVERIFY(fails(db, round, {"GM 2021.1.123", 1, "2021"}));
    // Exactly 12 characters fit, while the 13-character code on the line above is refused.
    QVERIFY(!fails(db, round, {"GM 2021.1234", 1, "2021"}));
    // Unique, also in another letter case.
    QVERIFY(fails(db, round, {"GM 2021.1", 1, "2021"}));
    // Differs from the stored code only in letter case and must still be refused.
    QVERIFY(fails(db, round, {"gm 2021.1", 1, "2021"}));
    // Not null.
    QVERIFY(fails(db, round, {nullText(), 1, "2021"}));
    QVERIFY(fails(db, "INSERT INTO TQ_Personel (Operator, Kod_operatora, Kod_lab, Haslo) VALUES (?, ?, ?, ?)",
                  {"Jan Kowalski", "jk", "LAB1", nullText()}));
    // An operator's laboratory code is 10 characters, a laboratory's 12.
    QVERIFY(fails(db, "INSERT INTO TQ_Personel (Operator, Kod_operatora, Kod_lab, Haslo) VALUES (?, ?, ?, ?)",
                  {"Jan Kowalski", "jk", "LAB12345678", "haslo1234"}));
    // An 11-character code was refused for an operator above; here 12 characters are accepted for
    // a laboratory.
    QVERIFY(!fails(db, "INSERT INTO TQ_Laboratoria (Kod_lab, Rok) VALUES (?, ?)", {"LAB123456789", 2021}));
    // Signs: zn1..zn3 take 1, 2, 3 characters.
    QVERIFY(fails(db, "INSERT INTO TQ_Szablony (Id, zn1) VALUES (?, ?)", {1, "<<"}));
    // Id 1 is free because the insert with a two-character zn1 was refused; the next check then
    // reuses Id 1 to hit the primary key.
    QVERIFY(!fails(db, "INSERT INTO TQ_Szablony (Id, zn1, zn2, zn3) VALUES (?, ?, ?, ?)", {1, "<", "<<", "<<<"}));
    // Primary key.
    QVERIFY(fails(db, "INSERT INTO TQ_Szablony (Id) VALUES (?)", {1}));
    // Bit columns default to 0; a value typed with quotes travels unchanged.
    db.execute("INSERT INTO TQ_Arkusze (Id, Runda, Kod_lab, Uwagi) VALUES (?, ?, ?, ?)",
               {7, "GM 2021.1", "LAB1", "O'Brien ^ '' ; --"});
    // The text travels as a bound parameter, so quotes, a caret, a semicolon and comment dashes
    // come back exactly as given.
    QCOMPARE(db.scalar("SELECT Uwagi FROM TQ_Arkusze WHERE Id = ?", {7}).toString(), QString("O'Brien ^ '' ; --"));
    // Blok and Blok1 were left out of the insert, so matching both as false shows each defaulted
    // to 0.
    QCOMPARE(db.scalar("SELECT count(*) FROM TQ_Arkusze WHERE Blok = ? AND Blok1 = ?", {false, false}).toInt(), 1);
}

// Per backend, each row inserts one value into a numeric column of TQ_Badania and says whether it
// is accepted and what is read back. Z_score holds 9999999.99 but refuses 9999999.995, which only
// exceeds the limit once rounded to two places, giving 10000000.00.
void TestStore::decimalStorage_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("column");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<double>("stored");
    for (const auto& b : testBackends()) {
        // Each row is named "backend: label" so every case appears once per backend.
        auto row = [&](const char* name, const char* col, double v, bool ok, double s) {
            QTest::newRow(qPrintable(b + ": " + name)) << b << col << v << ok << s;
        };
        row("5 places", "Wynik_wej", 1.000005, true, 1.00001);
        row("5 places negative", "Wynik_wej", -1.000005, true, -1.00001);
        row("score tie", "Z_score", 0.125, true, 0.13);
        row("score negative tie", "Z_score", -2.345, true, -2.35);
        row("score plain", "zeta", 1.5, true, 1.5);
        row("largest score", "Z_score", 9999999.99, true, 9999999.99);
        row("score too large", "Z_score", 10000000.0, false, 0);
        row("score rounds over the limit", "Z_score", 9999999.995, false, 0);
        row("result too large", "Wynik_wej", 12345678.0, false, 0);
    }
}

// Checks the value three ways on a fresh database: a raw insert, an update of the same row, and an
// insert of the value first passed through roundDecimal at the scale the schema description gives.
// Every accepted case must read back the same number, so the database's rounding and roundDecimal
// agree.
void TestStore::decimalStorage()
{
    QFETCH(QString, backend);
    QFETCH(QString, column);
    QFETCH(double, value);
    QFETCH(bool, accepted);
    QFETCH(double, stored);
    TestDb t = makeTestDb(backend);
    const QString sql = QString("INSERT INTO TQ_Badania (Id, Kod_lab, Kod_operatora, Probka, %1) VALUES (1, ?, ?, ?, ?)")
                            .arg(column);
    QCOMPARE(!fails(*t.db, sql, {"L01", "op", "GM 2021.1.1", value}), accepted);
    if (accepted) {
        QCOMPARE(t.db->scalar(QString("SELECT %1 FROM TQ_Badania WHERE Id = 1").arg(column)).toDouble(), stored);
        // An update is rounded the same way.
        t.db->execute(QString("UPDATE TQ_Badania SET %1 = ? WHERE Id = 1").arg(column), {value});
        QCOMPARE(t.db->scalar(QString("SELECT %1 FROM TQ_Badania WHERE Id = 1").arg(column)).toDouble(), stored);
        // Emptying the table frees Id 1 for the second insert below.
        t.db->execute("DELETE FROM TQ_Badania");
    }
    // The program's own writes come rounded by roundDecimal(): the database
    // keeps that value, and still refuses what does not fit.
    const int scale = findTable("TQ_Badania")->column(column)->scale;
    QCOMPARE(!fails(*t.db, sql, {"L01", "op", "GM 2021.1.1", store::roundDecimal(value, scale)}), accepted);
    if (accepted)
        QCOMPARE(t.db->scalar(QString("SELECT %1 FROM TQ_Badania WHERE Id = 1").arg(column)).toDouble(), stored);
}

// Relies on rows makeTestDb seeds: an operator with code ADMIN and class 0, and one laboratory
// under the code looked up next.
void TestStore::caseAndYear()
{
    QFETCH(QString, backend);
    TestDb t = makeTestDb(backend);
    Database& db = *t.db;
    QCOMPARE(db.scalar("SELECT Klasa_up FROM TQ_Personel WHERE Kod_operatora = ?", {"ADMIN"}).toInt(), 0);
    QCOMPARE(db.scalar("SELECT count(*) FROM TQ_Laboratoria WHERE Kod_lab = ?", {"vimrawl"}).toInt(), 1);
    db.execute("INSERT INTO TQ_Probki (Probka, Nr, Rok) VALUES (?, ?, ?)", {"GM 2021.1", 1, "2021"});
    // Rok of TQ_Probki is text; it matches a year given as a number or as text.
    QCOMPARE(db.scalar("SELECT count(*) FROM TQ_Probki WHERE Rok = ?", {2021}).toInt(), 1);
    QCOMPARE(db.scalar("SELECT count(*) FROM TQ_Probki WHERE Rok = ?", {"2021"}).toInt(), 1);
    // Rok of TQ_Laboratoria is a number; it matches the selector's text.
    const QString year = QString::number(QDate::currentDate().year());
    // The seed writes laboratories for the current year, as seedAndMigration checks, so today's
    // year given as text must match at least one.
    QVERIFY(db.scalar("SELECT count(*) FROM TQ_Laboratoria WHERE Rok = ?", {year}).toInt() > 0);
    // LIKE through the dialect ignores letter case as well.
    QCOMPARE(db.scalar("SELECT count(*) FROM TQ_Probki WHERE " + db.dialect().like("Probka"), {"gm%.1"}).toInt(), 1);
}

// Each tail starts with a character that LIKE or some dialects treat specially (percent,
// underscore, backslash, opening bracket), or with a plain letter for comparison.
void TestStore::likeTakesEscapedTextLiterally_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("tail");
    for (const auto& b : testBackends())
        for (const char* tail : {"%1", "_1", "\\1", "[1", "x1"})
            QTest::newRow(qPrintable(b + ": " + tail)) << b << QString(tail);
}

// The codes include R1 and Ry1, which an unescaped pattern would also catch: unescaped, %1 matches
// all seven codes, since every one ends in 1. After escapeLike exactly one row, R followed by the
// tail, must match.
void TestStore::likeTakesEscapedTextLiterally()
{
    QFETCH(QString, backend);
    QFETCH(QString, tail);
    TestDb t = makeTestDb(backend);
    Database& db = *t.db;
    for (const QString code : {"R%1", "R_1", "R\\1", "R[1", "Rx1", "R1", "Ry1"})
        db.execute("INSERT INTO TQ_Probki (Probka, Nr, Rok) VALUES (?, 1, '2021')", {code});
    // Ends with the text as typed, wildcards and all: exactly one round.
    const QString pattern = "%" + db.dialect().escapeLike(tail);
    QCOMPARE(db.scalar("SELECT count(*) FROM TQ_Probki WHERE " + db.dialect().like("Probka"), {pattern}).toInt(), 1);
    // Reading the single match back shows it is the row whose code ends with the tail as typed,
    // not some other row.
    QCOMPARE(db.scalar("SELECT Probka FROM TQ_Probki WHERE " + db.dialect().like("Probka"), {pattern}).toString(),
             "R" + tail);
}

// Starts from an unseeded database, seeds it, then rebuilds TQ_Badania in an older shape to check
// that ensureSchema brings it up to date without losing data.
void TestStore::seedAndMigration()
{
    QFETCH(QString, backend);
    TestDb t = makeTestDb(backend, false);
    Database& db = *t.db;
    const QString year = QString::number(QDate::currentDate().year());
    // seedIfEmpty returns true only when it actually wrote the seed.
    QVERIFY(seedIfEmpty(db, year));
    QVERIFY(!seedIfEmpty(db, year));  // only once
    QCOMPARE(db.scalar("SELECT count(*) FROM TQ_Pilot").toInt(), 1);
    QCOMPARE(db.scalar("SELECT count(*) FROM TQ_Ustawienia").toInt(), 1);
    // The first password is kept only as a hash.
    QVERIFY(isPasswordPlaceholder(db.scalar("SELECT Haslo FROM TQ_Personel WHERE Kod_operatora = ? AND Klasa_up = 0",
                                            {InitialLogin})));
    // verifyPassword takes the backend kind along with the stored hash, and InitialPassword must
    // verify against what seeding wrote.
    QVERIFY(verifyPassword(db.kind(), storedPasswordHash(db, InitialLogin), InitialPassword));
    QCOMPARE(db.scalar("SELECT count(*) FROM TQ_Laboratoria WHERE Rok = ? AND Kod_lab = ?", {year, OrganiserLab})
                 .toInt(), 1);
    // Besides the organiser, the seed adds eight laboratory codes beginning with an opening
    // bracket for the year.
    QCOMPARE(db.scalar("SELECT count(*) FROM TQ_Laboratoria WHERE Rok = ? AND Kod_lab LIKE '[%'", {year}).toInt(), 8);
    QVERIFY(ensureSchema(db).isEmpty());  // nothing to do on a current database

    // An older database: TQ_Badania without the later bit and score columns.
    db.execute("DROP TABLE TQ_Badania");
    db.execute("CREATE TABLE TQ_Badania (Kod_lab varchar(12) NOT NULL, Kod_operatora varchar(10) NOT NULL, "
               "Probka varchar(12) NOT NULL, Id int NOT NULL PRIMARY KEY, Wynik_wej numeric(12,5))");
    // A row written before migration must keep its result and gain defaults for the added columns.
    db.execute("INSERT INTO TQ_Badania (Kod_lab, Kod_operatora, Probka, Id, Wynik_wej) VALUES (?, ?, ?, ?, ?)",
               {"L01", "op", "GM 2021.1.1", 1, 2.5});
    // ensureSchema returns what it ran, so a non-empty list shows it found work on the older
    // table.
    const QStringList run = ensureSchema(db);
    QVERIFY(!run.isEmpty());
    // Rows older than a bit column are not blocked: they get its default 0.
    QCOMPARE(db.scalar("SELECT Blok FROM TQ_Badania WHERE Id = 1").toBool(), false);
    QCOMPARE(db.scalar("SELECT Wynik_wej FROM TQ_Badania WHERE Id = 1").toDouble(), 2.5);
    // zeta2 exists only after migration; 1.005 must read back as 1.01, so the added column rounds
    // to two places with the tie going up.
    db.execute("INSERT INTO TQ_Badania (Kod_lab, Kod_operatora, Probka, Id, zeta2) VALUES (?, ?, ?, ?, ?)",
               {"L02", "op", "GM 2021.1.1", 2, 1.005});
    QCOMPARE(db.scalar("SELECT zeta2 FROM TQ_Badania WHERE Id = 2").toDouble(), 1.01);
    // Both the migrated row and the new one count as not blocked.
    QCOMPARE(db.scalar("SELECT count(*) FROM TQ_Badania WHERE Blok = ?", {false}).toInt(), 2);
}

// Lists are read row by row while each row looks something up or writes:
// every row must still arrive.
void TestStore::readWhileOtherStatementsRun()
{
    QFETCH(QString, backend);
    TestDb t = makeTestDb(backend);
    Database& db = *t.db;
    for (int i = 1; i <= 5; ++i)
        db.execute("INSERT INTO TQ_Probki (Probka, Nr, Rok) VALUES (?, ?, '2021')", {QString("GM 2021.%1").arg(i), i});
    // Each iteration runs a lookup and an update on the same Database while q is still being read;
    // all five codes must still arrive and every update must land.
    QSqlQuery q = db.query("SELECT Probka FROM TQ_Probki WHERE Rok = ? ORDER BY Probka", {"2021"});
    QStringList seen;
    while (q.next()) {
        seen << q.value(0).toString();
        // Each row is still found by its own code while the outer read is open.
        QCOMPARE(db.scalar("SELECT count(*) FROM TQ_Probki WHERE Probka = ?", {seen.last()}).toInt(), 1);
        db.execute("UPDATE TQ_Probki SET Status = 'Ge' WHERE Probka = ?", {seen.last()});
    }
    QCOMPARE(seen.size(), 5);
    QCOMPARE(db.scalar("SELECT count(*) FROM TQ_Probki WHERE Status = 'Ge'").toInt(), 5);
}

// Nests a transaction inside another and then fails on a duplicate. Leaving the try block destroys
// tx without commit, and the count of zero shows that everything, the nested commit included, was
// rolled back.
void TestStore::transactionAllOrNothing()
{
    QFETCH(QString, backend);
    TestDb t = makeTestDb(backend);
    Database& db = *t.db;
    const QString sql = "INSERT INTO TQ_Probki (Probka, Nr, Rok) VALUES (?, 1, '2021')";
    try {
        Transaction tx(db);
        db.execute(sql, {"GM 2021.1"});
        {
            Transaction inner(db);  // nested: commits with the outer one
            db.execute(sql, {"GM 2021.2"});
            inner.commit();
        }
        db.execute(sql, {"GM 2021.1"});  // duplicate: the whole operation fails
        tx.commit();
        QFAIL("duplicate accepted");
    } catch (const DbError&) {
    }
    // Zero rows: the first insert and the nested one went back with the duplicate.
    QCOMPARE(db.scalar("SELECT count(*) FROM TQ_Probki").toInt(), 0);
    {
        Transaction tx(db);
        db.execute(sql, {"GM 2021.1"});
        tx.commit();
    }
    QCOMPARE(db.scalar("SELECT count(*) FROM TQ_Probki").toInt(), 1);
    // After the commit no transaction is left open on the Database.
    QVERIFY(!db.inTransaction());
}

// nextId is called inside a transaction each time; an empty table gives 1, and a table holding Id
// 41 gives 42.
void TestStore::nextIdAndHistory()
{
    QFETCH(QString, backend);
    TestDb t = makeTestDb(backend);
    Database& db = *t.db;
    {
        Transaction tx(db);
        QCOMPARE(nextId(db, "TQ_Arkusze"), 1);  // an empty table numbers from 1
        tx.commit();
    }
    db.execute("INSERT INTO TQ_Badania (Id, Kod_lab, Kod_operatora, Probka) VALUES (?, ?, ?, ?)",
               {41, "L01", "op", "GM 2021.1.1"});
    {
        Transaction tx(db);
        QCOMPARE(nextId(db, "TQ_Badania"), 42);
        tx.commit();
    }

    // appendHistory writes TQ_Historia rows numbered by Lp from 1, with a status code per event,
    // the login code in the letter case the session holds, and the time.
    ScriptedDialogs dialogs;
    // The Session bundles the database, the dialogs and the year for appendHistory.
    Session s(db, dialogs, "2021");
    s.login.loginCode = "AdMin";  // as typed
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    appendHistory(s, history::Login);
    appendHistory(s, history::Generation);
    QSqlQuery q = db.query("SELECT Lp, Status, Operator, Data FROM TQ_Historia ORDER BY Lp");
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 1);
    QCOMPARE(q.value(1).toString(), QString("LOG"));
    QCOMPARE(q.value(2).toString(), QString("AdMin"));
    QVERIFY(q.value(3).toDateTime() >= before.addSecs(-1));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 2);
    QCOMPARE(q.value(1).toString(), QString("GEN"));
    QVERIFY(!q.next());
}

// Two connections act as two workstations: the main one keeps its transaction open after nextId,
// while a thread opens its own connection from the same parameters and calls nextId on the same
// table. The thread must block until the main commit, then number after both of A's rows.
void TestStore::twoWorkstationsNeverShareIds()
{
    QFETCH(QString, backend);
    TestDb t = makeTestDb(backend);
    const ConnectionParams params = t.db->params();
    // Workstation A allocates and holds its transaction open; workstation B,
    // allocating meanwhile, must wait and then number after A's rows.
    Transaction tx(*t.db);
    const int first = nextId(*t.db, "TQ_Arkusze");
    // second stays 0 until the thread commits; it is atomic because the main thread reads it while
    // the other may write it.
    std::atomic<int> second{0};
    // failure is written only by the thread and read only after wait() returns, so the join orders
    // the two accesses.
    QString failure;
    QThread* other = QThread::create([&] {
        try {
            auto db = Database::open(params);
            Transaction otx(*db);
            const int id = nextId(*db, "TQ_Arkusze");
            db->execute("INSERT INTO TQ_Arkusze (Id, Runda, Kod_lab) VALUES (?, 'GM 2021.1', 'B')", {id});
            otx.commit();
            second = id;
        } catch (const DbError& e) {
            failure = e.text();
        }
    });
    other->start();
    QTest::qWait(300);  // B is now waiting for A's lock
    // Still 0 after 300 ms shows B has not finished while A holds its transaction.
    QCOMPARE(second.load(), 0);
    // A stores the Id nextId gave it and the one after, so once A commits, B's nextId must see
    // both rows.
    t.db->execute("INSERT INTO TQ_Arkusze (Id, Runda, Kod_lab) VALUES (?, 'GM 2021.1', 'A')", {first});
    t.db->execute("INSERT INTO TQ_Arkusze (Id, Runda, Kod_lab) VALUES (?, 'GM 2021.1', 'A')", {first + 1});
    tx.commit();
    // Up to 20 seconds for B to finish after A's commit; the thread object is deleted only once it
    // has ended.
    QVERIFY(other->wait(20000));
    delete other;
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // With A holding first and first + 1, B must get first + 2: on an empty table A takes 1 and 2
    // and B gets 3.
    QCOMPARE(second.load(), first + 2);
}

// These TQ_Laboratoria rows are identical and have no key, so DataSet must find a row by its
// values; each post and remove must still touch exactly one of them.
void TestStore::dataSetWritesBackExactlyOneRow()
{
    QFETCH(QString, backend);
    TestDb t = makeTestDb(backend);
    Database& db = *t.db;
    // Tables without a key can hold identical rows: a post changes one of them.
    for (int i = 0; i < 2; ++i)
        db.execute("INSERT INTO TQ_Laboratoria (Nr, Kod_lab, Laboratorium, Rok) VALUES (5, 'DUP', 'Twin', 2020)");
    DataSet ds(db);
    ds.open("TQ_Laboratoria", "SELECT * FROM TQ_Laboratoria WHERE Rok = ? ORDER BY Nr", {2020});
    QCOMPARE(ds.size(), 2);
    ds.setCurrent(0);
    ds.setValue("Laboratorium", "Changed");
    QCOMPARE(ds.state(), DataSet::State::Edit);
    ds.setCurrent(1);  // moving posts the edited row
    QCOMPARE(ds.state(), DataSet::State::Browse);
    QCOMPARE(db.scalar("SELECT count(*) FROM TQ_Laboratoria WHERE Laboratorium = 'Changed'").toInt(), 1);
    QCOMPARE(db.scalar("SELECT count(*) FROM TQ_Laboratoria WHERE Laboratorium = 'Twin'").toInt(), 1);

    // Delete one of two identical rows.
    db.execute("INSERT INTO TQ_Laboratoria (Nr, Kod_lab, Laboratorium, Rok) VALUES (5, 'DUP', 'Twin', 2020)");
    // refresh runs the query again, so the row inserted behind the data set's back now appears.
    ds.refresh();
    // twin ends as the last row still named Twin; either identical row serves.
    int twin = -1;
    for (int r = 0; r < ds.size(); ++r)
        if (ds.value(r, "Laboratorium").toString() == "Twin")
            twin = r;
    ds.setCurrent(twin);
    ds.remove();
    QCOMPARE(db.scalar("SELECT count(*) FROM TQ_Laboratoria WHERE Laboratorium = 'Twin'").toInt(), 1);

    // Append, then a refused post keeps the row in insert state, loses
    // nothing typed and says why in Polish.
    ds.append();
    // 15 characters, over the 12 that Kod_lab takes.
    ds.setValue("Kod_lab", "TOO-LONG-CODE-X");
    ds.setValue("Rok", 2020);
    ScriptedDialogs d;
    // Unlike post(), which throws DbError, postOrReport shows the refusal through the dialogs and
    // returns false.
    QVERIFY(!ds.postOrReport(d));
    QCOMPARE(d.errors, QStringList{"Tekst za długi: Kod_lab przyjmuje najwyżej 12 znaków."});
    QCOMPARE(ds.state(), DataSet::State::Insert);
    QCOMPARE(ds.value("Kod_lab").toString(), QString("TOO-LONG-CODE-X"));
    // Correcting the field and posting again inserts the row still pending in insert state.
    ds.setValue("Kod_lab", "NEW1");
    ds.post();
    QCOMPARE(db.scalar("SELECT count(*) FROM TQ_Laboratoria WHERE Kod_lab = 'NEW1' AND Rok = 2020").toInt(), 1);
    // An empty text is stored as NULL.
    ds.setValue("Telefon", "");
    // This post updates the row just inserted, found again although the table has no key.
    ds.post();
    QVERIFY(db.scalar("SELECT Telefon FROM TQ_Laboratoria WHERE Kod_lab = 'NEW1'").isNull());
}

// A read-only DataSet with a batch of 10 loads rows on demand through canFetchMore and fetchMore:
// 25 rows arrive as 10, 20, then 25, and each fetch emits one rowsInserted for the new range.
// Making the set editable, or opening an editable one, reads every row at once.
void TestStore::dataSetReadsAViewInBatches()
{
    QFETCH(QString, backend);
    // Unseeded, so the 25 rows inserted here are the whole table.
    TestDb t = makeTestDb(backend, false);
    Database& db = *t.db;
    {
        Transaction tx(db);
        for (int i = 1; i <= 25; ++i)
            db.execute("INSERT INTO TQ_Laboratoria (Nr, Kod_lab, Rok) VALUES (?, ?, 2020)", {i, QString("L%1").arg(i)});
        tx.commit();
    }
    const QString sql = "SELECT * FROM TQ_Laboratoria ORDER BY Nr";
    DataSet view(db);
    view.setReadOnly(true);
    view.setFetchBatch(10);
    view.open("TQ_Laboratoria", sql);
    QCOMPARE(view.rowCount(), 10);
    QVERIFY(view.canFetchMore());
    QSignalSpy inserted(&view, &QAbstractItemModel::rowsInserted);
    view.fetchMore();
    QCOMPARE(view.rowCount(), 20);
    QCOMPARE(inserted.size(), 1);
    // rowsInserted carries parent, first and last, so arguments 1 and 2 are the new rows 10
    // through 19.
    QCOMPARE(inserted[0][1].toInt(), 10);
    QCOMPARE(inserted[0][2].toInt(), 19);
    QCOMPARE(view.value(19, "Kod_lab").toString(), QString("L20"));
    view.fetchMore();
    // The last fetch brings only the 5 remaining rows, after which nothing is left to fetch.
    QCOMPARE(view.rowCount(), 25);
    QVERIFY(!view.canFetchMore());
    QCOMPARE(view.value(24, "Kod_lab").toString(), QString("L25"));
    // Opened again: the first batch only.
    view.refresh();
    QCOMPARE(view.rowCount(), 10);
    QVERIFY(view.canFetchMore());
    // Editing works on every row: the rest is read first.
    view.setReadOnly(false);
    QCOMPARE(view.rowCount(), 25);
    QVERIFY(!view.canFetchMore());

    // A data set that may be edited reads every row at once.
    DataSet editable(db);
    editable.setFetchBatch(10);
    editable.open("TQ_Laboratoria", sql);
    QCOMPARE(editable.rowCount(), 25);
    QVERIFY(!editable.canFetchMore());
}

// With Id as key, a post changes only the current row and the shown value is already rounded to
// the column; without a key, a post after another connection changed the row must throw and leave
// that change in place.
void TestStore::dataSetWithKeyAndConcurrentChange()
{
    QFETCH(QString, backend);
    TestDb t = makeTestDb(backend);
    Database& db = *t.db;
    db.execute("INSERT INTO TQ_Arkusze (Id, Runda, Kod_lab, Wynik1) VALUES (1, 'GM 2021.1', 'L01', 1.5)");
    db.execute("INSERT INTO TQ_Arkusze (Id, Runda, Kod_lab, Wynik1) VALUES (2, 'GM 2021.1', 'L01', 1.5)");
    DataSet ds(db);
    ds.open("TQ_Arkusze", "SELECT * FROM TQ_Arkusze ORDER BY Id");
    ds.setCurrent(1);
    // 2.3456 at three places: the fourth decimal is 6, so it becomes 2.346.
    ds.setValue("Wynik1", 2.3456);
    QCOMPARE(ds.value("Wynik1").toDouble(), 2.346);  // shown as the column stores it
    ds.post();
    QCOMPARE(db.scalar("SELECT Wynik1 FROM TQ_Arkusze WHERE Id = 2").toDouble(), 2.346);
    QCOMPARE(db.scalar("SELECT Wynik1 FROM TQ_Arkusze WHERE Id = 1").toDouble(), 1.5);

    // A row without a key changed by another workstation after it was read:
    // the post is refused instead of overwriting some other row.
    DataSet rounds(db);
    db.execute("INSERT INTO TQ_Probki (Probka, Nr, Rok) VALUES ('GM 2021.1', 1, '2021')");
    rounds.open("TQ_Probki", "SELECT * FROM TQ_Probki");
    // reopen gives a second connection to the same test database, acting as the other workstation.
    auto other = reopen(t);
    other->execute("UPDATE TQ_Probki SET Status = 'Ge'");
    // rounds still holds the row as it was read before the update, so the post must notice the
    // stored row no longer matches.
    rounds.setValue("Status", "Ba");
    QVERIFY_THROWS_EXCEPTION(DbError, rounds.post());
    QCOMPARE(db.scalar("SELECT Status FROM TQ_Probki").toString(), QString("Ge"));
}

// Per backend, the append test runs on both TQ_Szablony and TQ_Arkusze.
void TestStore::dataSetAppendNumbersTheRow_data()
{
    addBackendColumn();
    QTest::addColumn<QString>("table");
    for (auto b : testBackends())
        for (const char* table : {"TQ_Szablony", "TQ_Arkusze"})
            QTest::newRow(qPrintable(b + ": " + table)) << b << QString(table);
}

// A row appended in a grid without its Id (a template row typed in) takes
// the next identifier on every backend, and stays editable by it.
void TestStore::dataSetAppendNumbersTheRow()
{
    QFETCH(QString, backend);
    QFETCH(QString, table);
    TestDb t = makeTestDb(backend);
    Database& db = *t.db;
    // Ids 7 and 41 leave a gap, so the next Id must be 42, after the highest, not 8.
    for (int id : {7, 41})
        db.execute("INSERT INTO " + table + " (Id, Runda, Kod_lab, Skladnik, Nr, Sek, Lp) VALUES (?, ?, ?, ?, 1, 1, ?)",
                   {id, "GM wzór.1", "L01", QString("S%1").arg(id), id});
    DataSet ds(db);
    ds.open(table, "SELECT * FROM " + table + " ORDER BY Id");

    // Id is left unset, so post must fetch the next identifier and store it in the row.
    ds.append();
    ds.setValue("Runda", "GM wzór.1");
    ds.setValue("Kod_lab", "L01");
    ds.setValue("Skladnik", "Nowy");
    ds.post();
    QCOMPARE(ds.state(), DataSet::State::Browse);
    // The new Id is in the data set's row too, not only in the table, which lets the next post
    // find the row.
    QCOMPARE(ds.value("Id").toInt(), 42);
    QCOMPARE(db.scalar("SELECT Skladnik FROM " + table + " WHERE Id = 42").toString(), QString("Nowy"));

    // This second post updates the appended row, located by the Id it just received.
    ds.setValue("Skladnik", "Zmieniony");
    ds.post();
    QCOMPARE(db.scalar("SELECT Skladnik FROM " + table + " WHERE Id = 42").toString(), QString("Zmieniony"));

    // An Id typed in is the row's own.
    ds.append();
    // An Id given explicitly is kept; no number is drawn.
    ds.setValue("Id", 100);
    ds.setValue("Runda", "GM wzór.1");
    ds.setValue("Kod_lab", "L01");
    ds.setValue("Skladnik", "Wpisany");
    ds.post();
    QCOMPARE(db.scalar("SELECT Skladnik FROM " + table + " WHERE Id = 100").toString(), QString("Wpisany"));
    // Four rows: 7, 41, 42 and 100.
    QCOMPARE(db.scalar("SELECT count(*) FROM " + table).toInt(), 4);
}

// serverDate and serverDateTime return text starting with a yyyy-MM-dd date, and serverDate must
// equal the local date.
void TestStore::serverDateAndErrors()
{
    QFETCH(QString, backend);
    TestDb t = makeTestDb(backend);
    const QRegularExpression date("^\\d{4}-\\d{2}-\\d{2}$");
    QVERIFY(date.match(serverDate(*t.db)).hasMatch());
    QVERIFY(date.match(serverDateTime(*t.db).left(10)).hasMatch());
    QCOMPARE(serverDate(*t.db), QDate::currentDate().toString("yyyy-MM-dd"));

    ScriptedDialogs d;
    // Reading a table that does not exist makes every call of failing throw a DbError.
    auto failing = [&] { t.db->execute("SELECT * FROM TQ_Nie_ma"); };
    // guarded returns false on a failure; with Ignore nothing is shown, with FixedMessage only the
    // given text goes to messages, and with ServerText one error carrying the server's wording,
    // which names the table.
    QVERIFY(!guarded(d, OnError::Ignore, failing));
    QVERIFY(d.shown.isEmpty());
    QVERIFY(!guarded(d, OnError::FixedMessage, failing, QStringLiteral("Błąd.")));
    QCOMPARE(d.messages, QStringList{QStringLiteral("Błąd.")});
    QVERIFY(!guarded(d, OnError::ServerText, failing));
    QCOMPARE(d.errors.size(), 1);
    QVERIFY(d.errors.first().contains("tq_nie_ma", Qt::CaseInsensitive));
    // A body that does not throw makes guarded return true.
    QVERIFY(guarded(d, OnError::ServerText, [] {}));
}

// The bulk writes run prepared statements many times: every kind of value
// they bind arrives as given, a refused run says why and leaves the
// statement usable for the next one.
void TestStore::preparedStatementBindsAndRefuses()
{
    QFETCH(QString, backend);
    TestDb t = makeTestDb(backend);
    Database& db = *t.db;
    // Prepared once and run with different values; run returns the number of rows changed.
    PreparedStatement insert(db, "INSERT INTO TQ_Badania (Id, Kod_lab, Kod_operatora, Probka, Skladnik, Wynik_wej, "
                                 "Niepewnosc, Rok, Nr, Zn, Blok, Data) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    const QDateTime when(QDate(2021, 3, 4), QTime(5, 6, 7));
    // A null typed as double for a numeric column left empty; QVariant() below is an untyped null,
    // used for Nr and Data.
    const QVariant nullDouble(QMetaType::fromType<double>());
    // The first run mixes Polish letters, a null text, a 64-bit Rok, a bool and a date-time, each
    // of which must read back unchanged.
    QCOMPARE(insert.run({1, "Łódź-1", "op", "GM 2021.1.1", nullText(), 1.23456, nullDouble, qlonglong(2021), 1, "<",
                         true, when}),
             1);
    QCOMPARE(insert.run({2, "L02", "op", "GM 2021.1.1", "Azot ogólny", -0.5, 0.1234567, 2021, QVariant(), nullText(),
                         false, QVariant()}),
             1);
    // Reads the nine columns of one Id; an empty list means no row, which the size checks catch.
    const auto row = [&](int id) {
        QSqlQuery q = db.query("SELECT Kod_lab, Skladnik, Wynik_wej, Niepewnosc, Rok, Nr, Zn, Blok, Data "
                               "FROM TQ_Badania WHERE Id = ?",
                               {id});
        QVariantList values;
        if (q.next())
            for (int i = 0; i < 9; ++i)
                values << q.value(i);
        return values;
    };
    const QVariantList first = row(1);
    QCOMPARE(first.size(), 9);
    QCOMPARE(first[0].toString(), QString("Łódź-1"));
    QVERIFY(first[1].isNull());
    QCOMPARE(first[2].toDouble(), 1.23456);
    QVERIFY(first[3].isNull());
    QCOMPARE(first[4].toInt(), 2021);
    QCOMPARE(first[5].toInt(), 1);
    QCOMPARE(first[6].toString(), QString("<"));
    QCOMPARE(first[7].toBool(), true);
    QCOMPARE(first[8].toDateTime(), when);
    const QVariantList second = row(2);
    QCOMPARE(second.size(), 9);
    QCOMPARE(second[1].toString(), QString("Azot ogólny"));
    QCOMPARE(second[2].toDouble(), -0.5);
    QCOMPARE(second[3].toDouble(), 0.12346);  // rounded to the column's 5 places by the database
    QVERIFY(second[5].isNull());
    QVERIFY(second[6].isNull());
    QCOMPARE(second[7].toBool(), false);
    QVERIFY(second[8].isNull());

    struct Refusal {
        const char* name;
        QVariantList values;
        DbErrorKind kind;
    };
    // Each refusal runs on the same statement and must raise a DbError of the listed kind with
    // text: the first reuses Id 1, the rest use Id 3 with one bad value each, a 14-character code,
    // a result over the column's range, a null laboratory.
    const QList<Refusal> refusals{
        {"same key", {1, "L03", "op", "GM 2021.1.1", nullText(), 1.0, nullDouble, 2021, 1, nullText(), false, QVariant()},
         DbErrorKind::Duplicate},
        {"code too long",
         {3, "L0123456789012", "op", "GM 2021.1.1", nullText(), 1.0, nullDouble, 2021, 1, nullText(), false, QVariant()},
         DbErrorKind::TooLong},
        {"result too large",
         {3, "L03", "op", "GM 2021.1.1", nullText(), 12345678.0, nullDouble, 2021, 1, nullText(), false, QVariant()},
         DbErrorKind::OutOfRange},
        {"laboratory missing",
         {3, nullText(), "op", "GM 2021.1.1", nullText(), 1.0, nullDouble, 2021, 1, nullText(), false, QVariant()},
         DbErrorKind::NotNull},
    };
    // Reaching QFAIL means the run was accepted, which fails the test.
    for (const Refusal& r : refusals) {
        try {
            insert.run(r.values);
            QFAIL(r.name);
        } catch (const DbError& e) {
            QVERIFY2(!e.text().isEmpty(), r.name);
            QVERIFY2(e.kind() == r.kind, qPrintable(QString("%1: %2").arg(r.name, e.text())));
        }
    }
    // None of the refused runs stored Id 3, so it is still free here.
    QCOMPARE(insert.run({3, "L03", "op", "GM 2021.1.1", nullText(), 2.0, nullDouble, 2021, 1, nullText(), false, QVariant()}),
             1);
    // The rows a statement changed.
    PreparedStatement update(db, "UPDATE TQ_Badania SET Status = ? WHERE Rok = ?");
    // Three rows have Rok 2021, giving 3; no row has 1999, giving 0 even while binding a null
    // text.
    QCOMPARE(update.run({"zm", 2021}), 3);
    QCOMPARE(update.run({nullText(), 1999}), 0);
    QCOMPARE(db.scalar("SELECT count(*) FROM TQ_Badania WHERE Status = ?", {"zm"}).toInt(), 3);
}

void TestStore::reservedCodes()
{
    // A code in square brackets is reserved, one only containing brackets is not. Each assessment
    // scheme excludes its own two codes from the laboratory list, and 2016 falls under the older
    // scheme, 2017 under the newer. excludeCodes returns a NOT IN clause with one placeholder per
    // code and appends the codes to params for binding.
    QVERIFY(isReservedCode("[X*]"));
    QVERIFY(!isReservedCode("X[1]"));
    QCOMPARE(laboratoryListExclusions(Assessment::Older), (QStringList{"[Qpt]", "[RSD2]"}));
    QCOMPARE(laboratoryListExclusions(Assessment::Newer), (QStringList{"[SD]", "[RSD]"}));
    QCOMPARE(statisticsListExclusions().size(), 6);
    QVERIFY(!statisticsListExclusions().contains("[Qpt]"));
    QCOMPARE(assessmentForYear("2016"), Assessment::Older);
    QCOMPARE(assessmentForYear("2017"), Assessment::Newer);
    QVariantList params;
    QCOMPARE(excludeCodes("Kod_lab", {"[SD]", "[RSD]"}, params), QString(" AND Kod_lab NOT IN (?, ?)"));
    QCOMPARE(params.size(), 2);
}

// Builds the SQL Server schema script without a connection and checks the definitions it emits for
// scale, bit default, width, uniqueness and key.
void TestStore::sqlServerScript()
{
    auto dialect = Dialect::create(Dialect::Kind::SqlServer);
    const QString script = schemaScript(*dialect).join("\n");
    QVERIFY(script.contains("CREATE TABLE TQ_Badania"));
    QVERIFY(script.contains("Wynik_wej decimal(12,5)"));
    QVERIFY(script.contains("Blok bit DEFAULT 0"));
    QVERIFY(script.contains("Probka varchar(12) NOT NULL UNIQUE"));
    QVERIFY(script.contains("Id int NOT NULL PRIMARY KEY"));
    // Style 120 of convert gives yyyy-mm-dd hh:mi:ss, and varchar(10) keeps only its date part.
    QCOMPARE(dialect->serverDateQuery(), QString("Select convert(varchar(10),getDate(),120) date"));
}

// Each built-in password accepts only its own word exactly; another letter case, a trailing blank,
// another password's word or empty text are refused.
void TestStore::builtInPasswords_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    // The enum values travel through the data table as int and are cast back in the test.
    const int admin = int(BuiltInPassword::Administrator), newYear = int(BuiltInPassword::NewYear),
              correction = int(BuiltInPassword::Correction), deletion = int(BuiltInPassword::Deletion);
    QTest::newRow("administrator") << admin << "Ver#2138w" << true;
    QTest::newRow("administrator, other case") << admin << "ver#2138w" << false;
    QTest::newRow("new year") << newYear << "Nrk2013" << true;
    QTest::newRow("new year, with a blank") << newYear << "Nrk2013 " << false;
    QTest::newRow("correction") << correction << "pkt" << true;
    QTest::newRow("correction, another's word") << correction << "kr" << false;
    // One word deletes sheets with their round and a calculation round.
    QTest::newRow("deletion") << deletion << "kr" << true;
    QTest::newRow("deletion, a second word") << deletion << "kx" << false;
    QTest::newRow("deletion, empty") << deletion << "" << false;
}

void TestStore::builtInPasswords()
{
    QFETCH(int, which);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    const auto password = BuiltInPassword(which);
    QCOMPARE(isBuiltInPassword(password, typed), accepted);

    ScriptedDialogs d;
    // One queued answer serves the first prompt; the second call finds none and counts as
    // cancelled, returning false without any message or error.
    d.texts << typed;
    QCOMPARE(askBuiltInPassword(d, password, "Hasło"), accepted);
    // shown records each prompt as INPUT: followed by its title, one entry so far.
    QCOMPARE(d.shown, QStringList{"INPUT: Hasło"});
    QVERIFY(!askBuiltInPassword(d, password, "Hasło"));  // cancelled
    QVERIFY(d.messages.isEmpty() && d.errors.isEmpty());
}

// What the user reads when a database refuses: a Polish sentence, and the
// server's own text below it.
void TestStore::refusalsInPolish_data()
{
    // Each row gives a backend kind, the native code, the server's text and the Polish sentence
    // expected first. Several codes share a sentence: both SQLite lock codes and the PostgreSQL
    // lock timeout give the busy one.
    QTest::addColumn<int>("dialect");
    QTest::addColumn<QString>("code");  // SQLSTATE, or SQLite's result code
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sentence");
    const int lite = int(Dialect::Kind::SQLite), pg = int(Dialect::Kind::PostgreSQL);
    const QString busy = "Inna stacja robocza zajmuje teraz bazę danych. Spróbuj ponownie za chwilę.";
    const QString full = "Brak miejsca na dysku: zmian nie zapisano.";
    // ReadOnlySentence is UTF-8 text from the store library, decoded the same way here and in
    // busyAndReadOnlyDatabases.
    const QString readOnly = QString::fromUtf8(ReadOnlySentence);
    const QString cannotOpen = "Nie można otworzyć bazy danych.";
    QTest::newRow("sqlite locked") << lite << "5" << "database is locked" << busy;
    QTest::newRow("sqlite table locked") << lite << "6" << "database table is locked" << busy;
    QTest::newRow("sqlite disk full") << lite << "13" << "database or disk is full" << full;
    QTest::newRow("sqlite read-only file") << lite << "8" << "attempt to write a readonly database" << readOnly;
    QTest::newRow("sqlite cannot open") << lite << "14" << "unable to open database file" << cannotOpen;
    QTest::newRow("postgres deadlock")
        << pg << "40P01" << "ERROR:  deadlock detected\nDETAIL:  Process 1 waits for ShareLock on transaction 2"
        << "Operację wycofano: dwa stanowiska czekały na siebie nawzajem. Spróbuj ponownie.";
    QTest::newRow("postgres lock timeout") << pg << "55P03" << "ERROR:  canceling statement due to lock timeout"
                                           << busy;
    QTest::newRow("postgres disk full") << pg << "53100" << "ERROR:  could not extend file: No space left on device"
                                        << full;
    QTest::newRow("postgres read-only")
        << pg << "25006" << "ERROR:  cannot execute INSERT in a read-only transaction" << readOnly;
    QTest::newRow("postgres NUL") << pg << "22021" << "ERROR:  invalid byte sequence for encoding \"UTF8\": 0x00"
                                  << "Niedozwolony znak sterujący w tekście: pole.";
    QTest::newRow("postgres connection lost")
        << pg << "57P01" << "FATAL:  terminating connection due to administrator command"
        << "Utracono połączenie z bazą danych.";
}

void TestStore::refusalsInPolish()
{
    QFETCH(int, dialect);
    QFETCH(QString, code);
    QFETCH(QString, text);
    QFETCH(QString, sentence);
    // Builds a statement error with the row's text and native code, classifies it for the given
    // dialect, and expects the sentence, a blank line, then serverErrorText of the same error.
    const QSqlError e(QString(), text, QSqlError::StatementError, code);
    const DbError refused = classifySqlError(e, serverErrorText(e), Dialect::Kind(dialect));
    QCOMPARE(describeError(refused), sentence + "\n\n" + serverErrorText(e));
}

// A lock held past our wait, and a database that may only be read, provoked
// on the backends themselves.
void TestStore::busyAndReadOnlyDatabases()
{
    // First a second connection with a 50 ms lock wait tries to write while the main connection
    // holds a transaction that has written; guarded must show one error beginning with the busy
    // sentence. Then a connection opened read-only must refuse a write with the read-only
    // sentence.
    QFETCH(QString, backend);
    TestDb t = makeTestDb(backend);
    ConnectionParams params = t.db->params();
    const bool lite = backend == "sqlite";
    {
        ConnectionParams quick = params;
        // QSQLITE_BUSY_TIMEOUT is the Qt SQLite driver's option for how many milliseconds to wait
        // on a lock; PostgreSQL gets lock_timeout instead.
        if (lite)
            quick.options = "QSQLITE_BUSY_TIMEOUT=50";
        auto other = Database::open(quick);
        if (!lite)
            other->execute("SET lock_timeout = 50");
        Transaction holding(*t.db);
        t.db->execute("INSERT INTO TQ_Historia (Lp) VALUES (1)");
        // On PostgreSQL two plain inserts do not block each other, so the exclusive table lock
        // forces the wait.
        if (!lite)
            t.db->execute("LOCK TABLE TQ_Historia IN ACCESS EXCLUSIVE MODE");
        ScriptedDialogs d;
        QVERIFY(!guarded(d, OnError::ServerText, [&] { other->execute("INSERT INTO TQ_Historia (Lp) VALUES (2)"); }));
        QCOMPARE(d.errors.size(), 1);
        QVERIFY2(d.errors.first().startsWith("Inna stacja robocza zajmuje teraz bazę danych."),
                 qPrintable(d.errors.first()));
    }
    // The main connection is writable before the second half changes anything.
    QVERIFY(!t.db->readOnly());
    // SQLite opens the file read-only through a driver option; PostgreSQL makes transactions
    // read-only by default for sessions started afterwards, such as reader.
    if (lite)
        params.options = "QSQLITE_OPEN_READONLY";
    else
        t.db->execute("ALTER DATABASE " + params.database + " SET default_transaction_read_only = on");
    auto reader = Database::open(params);
    QVERIFY(reader->readOnly());
    // Reads still work on the read-only connection: exactly one TQ_Personel row.
    QCOMPARE(reader->scalar("SELECT count(*) FROM TQ_Personel").toInt(), 1);
    ScriptedDialogs d;
    QVERIFY(!guarded(d, OnError::ServerText, [&] { reader->execute("INSERT INTO TQ_Historia (Lp) VALUES (3)"); }));
    QCOMPARE(d.errors.size(), 1);
    QVERIFY2(d.errors.first().startsWith(QString::fromUtf8(ReadOnlySentence)), qPrintable(d.errors.first()));
}

// After the server drops the connection every statement fails; the user is
// told once, in Polish, not once per list that tried to read.
void TestStore::lostConnectionIsToldOnce()
{
    // Needs PostgreSQL, since the session is ended with pg_terminate_backend.
    if (!testBackends().contains("postgres"))
        QSKIP("no PostgreSQL server in this environment");
    TestDb t = makeTestDb("postgres");
    auto dropped = reopen(t);
    // The server process id of dropped's session, so the main connection can end it, waiting up to
    // 10000 ms.
    const int pid = dropped->scalar("SELECT pg_backend_pid()").toInt();
    QVERIFY(t.db->scalar("SELECT pg_terminate_backend(?, 10000)", {pid}).toBool());
    ScriptedDialogs d;
    // Twelve failing reads through guarded must give one error dialog: after the first report of
    // the lost connection, later ones are not shown again.
    for (int i = 0; i < 12; ++i)
        QVERIFY(!guarded(d, OnError::ServerText, [&] { dropped->scalar("SELECT count(*) FROM TQ_Personel"); }));
    QCOMPARE(d.errors.size(), 1);
    QVERIFY2(d.errors.first().startsWith("Utracono połączenie z bazą danych."), qPrintable(d.errors.first()));
    // Preparing a new statement on the dropped connection must also fail, classified as
    // ConnectionLost.
    try {
        PreparedStatement next(*dropped, "SELECT 1");
        QFAIL("a statement was prepared on a closed connection");
    } catch (const DbError& e) {
        QCOMPARE(e.kind(), DbErrorKind::ConnectionLost);
    }
}

// dateTimeText shows dd.MM.yyyy plus HH:mm when there is a time, drops the time at exactly
// midnight and the seconds otherwise, accepts date-times, dates and ISO text from drivers or the
// server, passes other text through and shows a null as empty.
void TestStore::datesAsPolishUsersWriteThem_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("shown");
    const QDateTime approval(QDate(2026, 12, 13), QTime(0, 43, 34));
    QTest::newRow("date and time") << QVariant(approval) << "13.12.2026 00:43";
    QTest::newRow("midnight: the date alone") << QVariant(QDateTime(QDate(2026, 12, 13), QTime(0, 0))) << "13.12.2026";
    QTest::newRow("a date") << QVariant(QDate(2026, 1, 5)) << "05.01.2026";
    QTest::newRow("ISO text of a driver") << QVariant("2026-12-13T00:43:34.000") << "13.12.2026 00:43";
    QTest::newRow("server's date text") << QVariant("2026-12-13") << "13.12.2026";
    QTest::newRow("not a date") << QVariant("GM 2026.1") << "GM 2026.1";
    QTest::newRow("empty") << QVariant(QMetaType::fromType<QDateTime>()) << "";
}

void TestStore::datesAsPolishUsersWriteThem()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, shown);
    QCOMPARE(store::dateTimeText(stored), shown);
    // What is shown is taken back when typed, as is the ISO form.
    if (store::storedDateTime(stored).isValid()) {
        QCOMPARE(store::parseTypedDateTime(shown).date(), store::storedDateTime(stored).date());
        QCOMPARE(store::parseTypedDate(shown.left(10)), store::storedDateTime(stored).date());
        QCOMPARE(store::parseTypedDate(store::storedDateTime(stored).date().toString(Qt::ISODate)),
                 store::storedDateTime(stored).date());
    }
    // Impossible days and hours are rejected as invalid.
    QVERIFY(!store::parseTypedDate("31.02.2026").isValid());
    QVERIFY(!store::parseTypedDateTime("13.12.2026 25:00").isValid());
}

// Runs the tests under QCoreApplication, with no GUI application object.
QTEST_GUILESS_MAIN(TestStore)
#include "tst_store.moc"
