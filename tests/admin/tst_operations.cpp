// Archiving, table preview, the history list and the new year, against a
// real database with scripted answers.
#include "builtinpasswords.h"
#include "scripteddialogs.h"
#include "testdb.h"

#include "admin/operations.h"

#include <QSqlQuery>
#include <QtTest>

using namespace admin;

namespace {

// Members are built in declaration order, so `t` and `d` must stay declared before `s`: the
// session is constructed from `*t.db` and `d`. Each test gets a fresh database for its backend and
// a session logged in as "admin" for year "2021". The test reads `d.shown`, `d.errors` and
// `d.messages` afterwards and queues answers in `d.yesNo` and `d.texts` beforehand.
struct Fixture {
    TestDb t;
    ScriptedDialogs d;
    store::Session s;
    // `permissionClass` defaults to 0; the preview rows pass 1 and 2 to check that class 2 is
    // refused while 0 and 1 are served.
    explicit Fixture(const QString& backend, int permissionClass = 0)
        : t(makeTestDb(backend, false)), s(*t.db, d, "2021")
    {
        s.login.loginCode = "admin";
        s.login.operatorCode = "admin";
        s.login.permissionClass = permissionClass;
    }
    // The reference points into `t`, so it is valid only while this Fixture lives.
    store::Database& db() { return *t.db; }
};

// Inserts one laboratory row; an empty name becomes "Lab " plus the code, e.g. code "L1" gives
// "Lab L1". New-year tests pass names so they can check the copied text.
void addLab(store::Database& db, int nr, const QString& code, int year, const QString& name = {})
{
    db.execute("INSERT INTO TQ_Laboratoria (Nr, Kod_lab, Laboratorium, Rok) VALUES (?, ?, ?, ?)",
               {nr, code, name.isEmpty() ? "Lab " + code : name, year});
}

// Collects column 0 of every row as text, in the order the database returns them, so callers can
// compare ordering (the history rows) as well as content.
QStringList strings(store::Database& db, const QString& sql, const QVariantList& params = {})
{
    QStringList values;
    QSqlQuery q = db.query(sql, params);
    while (q.next())
        values << q.value(0).toString();
    return values;
}

// Lowercases every name so that comparisons do not depend on how a backend reports letter case;
// the archiving rows therefore list the expected copies in lowercase.
QStringList tablesOf(store::Database& db)
{
    QStringList names;
    for (const auto& n : db.tables())
        names << n.toLower();
    return names;
}

// Every data function starts with this column, and each test then runs once per name from
// `testBackends()`.
void backendColumn()
{
    QTest::addColumn<QString>("backend");
}

}  // namespace

// Each slot with a `_data` partner runs once per data row; the data functions build rows per
// backend, so every case is checked against each backend.
class TestOperations : public QObject {
    Q_OBJECT
private slots:
    void suffixIsTheDate();
    void archiving_data();
    void archiving();
    // These two tests need no parameters besides the backend, so their data functions reuse
    // `backends()`.
    void archivingTwiceTheSameDay_data() { backends(); }
    void archivingTwiceTheSameDay();
    void preview_data();
    void preview();
    void history_data();
    void history();
    void historyRefusesWhatIsNoDate();
    void newYear_data();
    void newYear();
    void newYearTwice_data() { backends(); }
    void newYearTwice();
    void newYearCopiesNothing_data();
    void newYearCopiesNothing();

private:
    // Adds only the backend column, with one row named after each backend.
    void backends()
    {
        backendColumn();
        for (const auto& b : testBackends())
            QTest::newRow(qPrintable(b)) << b;
    }
};

// The suffix is the date as yyMMdd with leading zeros kept: 2026-01-05 gives "260105" and
// 2009-12-31 gives "091231".
void TestOperations::suffixIsTheDate()
{
    QCOMPARE(archiveSuffix(QDate(2026, 1, 5)), QString("260105"));
    QCOMPARE(archiveSuffix(QDate(2009, 12, 31)), QString("091231"));
}

// Each row gives the suffix typed, the names ticked, the lowercase tables expected to appear
// (sorted) and a fragment of the single error expected, with "" meaning no error at all.
void TestOperations::archiving_data()
{
    backendColumn();
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QStringList>("ticked");
    QTest::addColumn<QStringList>("made");
    QTest::addColumn<QString>("error");
    // The expected copies below are written in sorted order because `archiving()` sorts the names
    // it finds before comparing.
    const QStringList atStart{"TQ_Badania", "TQ_Arkusze", "TQ_Probki"};
    for (const auto& b : testBackends()) {
        QTest::addRow("%s boxes at start", qPrintable(b))
            << b << "261212" << atStart << QStringList{"tq_arkusze_261212", "tq_badania_261212", "tq_probki_261212"}
            << "";
        // Eight names in mixed case are expected to give eight lowercase copies with suffix "a1",
        // so ticked names are matched regardless of case.
        QTest::addRow("%s every box, in any letter case", qPrintable(b))
            << b << "a1"
            << QStringList{"tq_pilot", "TQ_SKLADNIKI", "TQ_Laboratoria", "TQ_Personel", "TQ_Szablony", "TQ_Probki",
                           "TQ_Arkusze", "TQ_Badania"}
            << QStringList{"tq_arkusze_a1", "tq_badania_a1", "tq_laboratoria_a1", "tq_personel_a1", "tq_pilot_a1",
                           "tq_probki_a1", "tq_skladniki_a1", "tq_szablony_a1"}
            << "";
        // Ticking these two is expected to make nothing and report nothing.
        QTest::addRow("%s history and settings are never archived", qPrintable(b))
            << b << "261212" << QStringList{"TQ_Historia", "TQ_Ustawienia"} << QStringList{} << "";
        // Nothing ticked: no copy and no message.
        QTest::addRow("%s no box", qPrintable(b)) << b << "261212" << QStringList{} << QStringList{} << "";
        // A suffix of only a space counts as empty here: no copy and no error either.
        QTest::addRow("%s empty suffix", qPrintable(b)) << b << " " << atStart << QStringList{} << "";
        // A suffix carrying SQL must be refused with a message naming the suffix ("Rozszerzenie"),
        // and no table may be created.
        QTest::addRow("%s suffix that is no name", qPrintable(b))
            << b << "1; DROP TABLE TQ_Pilot" << atStart << QStringList{} << "Rozszerzenie";
        // A trailing line break is refused in the same way, so the suffix check covers the whole
        // string, end included.
        QTest::addRow("%s suffix ending in a line break", qPrintable(b))
            << b << "261212\n" << atStart << QStringList{} << "Rozszerzenie";
        // One character over the backend's limit for the longest copy's name
        // (TQ_Arkusze_, TQ_Badania_: 11 characters before the suffix).
        const int limit = b == "postgres" ? 63 : 128;
        // For postgres this is 53 letters, and with the 11-character prefix the name becomes 64,
        // one over 63. The other backends work the same way against 128.
        QTest::addRow("%s suffix too long for a table name", qPrintable(b))
            << b << QString(limit - 10, QLatin1Char('a')) << atStart << QStringList{} << "jest za długie";
        // The program keeps TQ_Badania_test as the cycles page's working table.
        QTest::addRow("%s suffix test", qPrintable(b))
            << b << "test" << QStringList{"TQ_Badania"} << QStringList{} << "Kopia TQ_Badania_test już istnieje.";
    }
}

// Seeds two laboratories, one sample and one result, and snapshots the table names. It then runs
// one archiving pass and checks that exactly the expected tables appeared, with the same row
// counts as their sources.
void TestOperations::archiving()
{
    QFETCH(QString, backend);
    QFETCH(QString, suffix);
    QFETCH(QStringList, ticked);
    QFETCH(QStringList, made);
    QFETCH(QString, error);
    Fixture f(backend);
    addLab(f.db(), 1, "L1", 2021);
    addLab(f.db(), 2, "L2", 2021);
    f.db().execute("INSERT INTO TQ_Probki (Probka, Nr, Rok) VALUES (?, ?, ?)", {"GM 2021.1", 1, "2021"});
    f.db().execute("INSERT INTO TQ_Badania (Kod_lab, Kod_operatora, Probka, Wynik, Id) VALUES (?, ?, ?, ?, ?)",
                   {"L1", "op", "GM 2021.1.1", 1.25, 1});
    // The fixture database already holds tables, so only the difference from this snapshot counts
    // as made by the archiving.
    const QStringList before = tablesOf(f.db());

    const ArchiveOutcome out = archiveTables(f.db(), f.d, suffix, ticked);
    // The wait notice must be the first thing shown, and `openWaits` back at 0 shows it was closed
    // again, including on refused rows.
    QCOMPARE(f.d.shown.first(), QString("WAIT: Archiwizacja danych, proszę czekać..."));
    QCOMPARE(f.d.openWaits, 0);
    QStringList added;
    for (const auto& n : tablesOf(f.db()))
        if (!before.contains(n))
            added << n;
    // Sorted because the order of `tables()` is not relied on.
    added.sort();
    QCOMPARE(added, made);
    // The outcome's list of copies must agree with what actually appeared in the database.
    QCOMPARE(out.copied.size(), made.size());
    // When refusal is expected, all reasons arrive in one error, so exactly one is allowed.
    if (error.isEmpty()) {
        QVERIFY2(f.d.errors.isEmpty(), qPrintable(f.d.errors.join("\n")));
    } else {
        QCOMPARE(f.d.errors.size(), 1);
        QVERIFY2(f.d.errors.first().contains(error), qPrintable(f.d.errors.first()));
    }
    // `section('_', 0, 1)` keeps the first two parts, e.g. "tq_arkusze_261212" gives "tq_arkusze";
    // each copy must hold as many rows as its source.
    for (const auto& copy : made) {
        const QString source = copy.section('_', 0, 1);
        QCOMPARE(f.db().scalar("SELECT count(*) FROM " + copy).toInt(),
                 f.db().scalar("SELECT count(*) FROM " + source).toInt());
    }
    // Checks that a value, and not only the row count, reached the copy: the 1.25 inserted above.
    if (made.contains("tq_badania_261212"))
        QCOMPARE(f.db().scalar("SELECT Wynik FROM TQ_Badania_261212 WHERE Id = 1").toDouble(), 1.25);
}

// A second archiving with the same suffix must refuse both tables and leave the earlier copies
// untouched.
void TestOperations::archivingTwiceTheSameDay()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    addLab(f.db(), 1, "L1", 2021);
    const QStringList boxes{"TQ_Laboratoria", "TQ_Pilot"};
    QCOMPARE(archiveTables(f.db(), f.d, "261212", boxes).copied.size(), 2);
    // A second laboratory is added after the first copy; if the second run overwrote the copy, it
    // would hold 2 rows instead of the 1 checked below.
    addLab(f.db(), 2, "L2", 2021);

    const ArchiveOutcome second = archiveTables(f.db(), f.d, "261212", boxes);
    QVERIFY(second.copied.isEmpty());
    // Both tables are refused, yet a single error names both copies.
    QCOMPARE(second.refused.size(), 2);
    // Told, once, and the copies of the morning stay as they were.
    QCOMPARE(f.d.errors.size(), 1);
    QVERIFY(f.d.errors.first().contains("Kopia TQ_Laboratoria_261212 już istnieje."));
    QVERIFY(f.d.errors.first().contains("Kopia TQ_Pilot_261212 już istnieje."));
    QCOMPARE(f.db().scalar("SELECT count(*) FROM TQ_Laboratoria_261212").toInt(), 1);
}

// `codes` are the laboratory codes in the order expected, and `told` is the prefix of the one
// message expected once the wait notices are removed.
void TestOperations::preview_data()
{
    backendColumn();
    QTest::addColumn<int>("permissionClass");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("sort");
    QTest::addColumn<QStringList>("codes");  // empty: nothing shown
    QTest::addColumn<QString>("told");
    for (const auto& b : testBackends()) {
        // No sort is given, so `preview()` sorts the result itself before comparing.
        QTest::addRow("%s class 0", qPrintable(b)) << b << 0 << "TQ_Laboratoria" << "" << QStringList{"A", "B", "C"}
                                                   << "";
        QTest::addRow("%s class 1, sorted", qPrintable(b))
            << b << 1 << "tq_laboratoria" << "Nr desc" << QStringList{"C", "B", "A"} << "";
        // Surrounding spaces and two sort columns are accepted; every row has Rok 2021, so
        // `Kod_lab ASC` decides: A, B, C.
        QTest::addRow("%s two sort columns", qPrintable(b))
            << b << 0 << "TQ_Laboratoria" << " Rok DESC , Kod_lab ASC" << QStringList{"A", "B", "C"} << "";
        // Class 2 is refused with a message and gets no SQL, while classes 0 and 1 are served.
        QTest::addRow("%s class 2", qPrintable(b)) << b << 2 << "TQ_Laboratoria" << "" << QStringList{}
                                                   << "Nie masz uprawnień do podglądu tabeli.";
        // The placeholder caption "Tabela" gives empty SQL and no message.
        QTest::addRow("%s design caption", qPrintable(b)) << b << 0 << "Tabela" << "" << QStringList{} << "";
        QTest::addRow("%s no such table", qPrintable(b))
            << b << 0 << "TQ_Nic" << "" << QStringList{} << "ERROR: Tabela TQ_Nic nie istnieje.";
        // The password tables are refused by name, and the next row checks that a lowercase name
        // is refused too.
        QTest::addRow("%s passwords", qPrintable(b))
            << b << 0 << "TQ_Hasla" << "" << QStringList{} << "ERROR: Tabela TQ_Hasla nie jest dostępna w podglądzie.";
        QTest::addRow("%s wrong passwords, other letter case", qPrintable(b))
            << b << 1 << "tq_logowania" << "" << QStringList{} << "ERROR: Tabela";
        // A sort field must name a column of the table; the next two rows check that SQL text and
        // a subquery are refused the same way.
        QTest::addRow("%s sort by no column", qPrintable(b))
            << b << 0 << "TQ_Laboratoria" << "Wiek" << QStringList{} << "ERROR: Pole sortowania \"Wiek\"";
        QTest::addRow("%s sort field with SQL", qPrintable(b))
            << b << 0 << "TQ_Laboratoria" << "Nr; DROP TABLE TQ_Pilot" << QStringList{} << "ERROR: Pole sortowania";
        QTest::addRow("%s sort field with an expression", qPrintable(b))
            << b << 0 << "TQ_Laboratoria" << "(select 1)" << QStringList{} << "ERROR: Pole sortowania";
    }
}

// Labs are inserted as B, A, C with Nr 2, 1, 3, so insertion order matches neither code nor Nr
// order. "Nr desc" therefore has to give C, B, A through the sort itself.
void TestOperations::preview()
{
    QFETCH(QString, backend);
    QFETCH(int, permissionClass);
    QFETCH(QString, table);
    QFETCH(QString, sort);
    QFETCH(QStringList, codes);
    QFETCH(QString, told);
    Fixture f(backend, permissionClass);
    addLab(f.db(), 2, "B", 2021);
    addLab(f.db(), 1, "A", 2021);
    addLab(f.db(), 3, "C", 2021);
    const QString sql = tablePreviewSql(f.s, table, sort);
    // The list to choose from never offers the password tables.
    const QStringList listed = databaseTables(f.db(), f.d);
    QVERIFY(listed.contains("TQ_Pilot", Qt::CaseInsensitive));
    QVERIFY(!listed.contains("TQ_Hasla", Qt::CaseInsensitive));
    QVERIFY(!listed.contains("TQ_Logowania", Qt::CaseInsensitive));
    // Listing the tables may show a wait notice; removing those leaves only what the preview
    // itself reported.
    f.d.shown.removeIf([](const QString& m) { return m.startsWith("WAIT"); });
    if (told.isEmpty())
        QVERIFY2(f.d.shown.isEmpty(), qPrintable(f.d.shown.join("\n")));
    else
        QVERIFY2(f.d.shown.size() == 1 && f.d.shown.first().startsWith(told), qPrintable(f.d.shown.join("\n")));
    // The table named in the DROP TABLE sort rows must still exist afterwards.
    QVERIFY(f.db().hasTable("TQ_Pilot"));
    // Rows that expect nothing shown also expect empty SQL, and there is nothing to run.
    if (codes.isEmpty()) {
        QVERIFY(sql.isEmpty());
        return;
    }
    QSqlQuery q = f.db().query(sql);
    QStringList shown;
    while (q.next())
        shown << q.value("Kod_lab").toString();
    // Without a sort field the row order is not fixed, so the codes are sorted before comparing.
    if (sort.isEmpty())
        shown.sort();
    QCOMPARE(shown, codes);
}

// Each row gives the date typed, the order chosen and the Lp values expected, in order.
void TestOperations::history_data()
{
    backendColumn();
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("order");
    QTest::addColumn<QStringList>("lps");
    for (const auto& b : testBackends()) {
        QTest::addRow("%s every entry by date", qPrintable(b)) << b << "" << "Data" << QStringList{"1", "2", "3", "4", "5"};
        // Entries 2, 3 and 4 fall on 15 March at 00:00:00, 08:30 and 23:59:59. Entry 1, one second
        // before midnight, and entry 5, at midnight of the 16th, fall outside.
        QTest::addRow("%s a whole day", qPrintable(b)) << b << "2021-03-15" << "Data" << QStringList{"2", "3", "4"};
        // A leading space and a midnight time must still select the whole day.
        QTest::addRow("%s a day with its time typed", qPrintable(b))
            << b << " 2021-03-15 00:00:00" << "Data" << QStringList{"2", "3", "4"};
        // The same day written day-first with dots gives the same three entries.
        QTest::addRow("%s a day typed as dd.mm.rrrr", qPrintable(b)) << b << "15.03.2021" << "Data" << QStringList{"2", "3", "4"};
        // A valid day with no entries gives an empty list, not an error.
        QTest::addRow("%s a day without entries", qPrintable(b)) << b << "2021-03-17" << "Data" << QStringList{};
        // Operators are sorted by name and ties by date: entries 2 and 4 share an operator and
        // keep date order.
        QTest::addRow("%s operator, date", qPrintable(b))
            << b << "" << "Operator, Data" << QStringList{"2", "4", "3", "1", "5"};
        // For the shared operator, status "BAD" (entry 4) comes before "GEN" (entry 2).
        QTest::addRow("%s operator, status", qPrintable(b))
            << b << "" << "Operator, Status" << QStringList{"4", "2", "3", "1", "5"};
        // Within 15 March: BAD, GEN, LOG, giving entries 4, 2, 3.
        QTest::addRow("%s status, date", qPrintable(b))
            << b << "2021-03-15" << "Status, Data" << QStringList{"4", "2", "3"};
        // "+RD" (entry 5) is expected first, then BAD and GEN, then the two LOG entries ordered by
        // operator.
        QTest::addRow("%s status, operator", qPrintable(b))
            << b << "" << "Status, Operator" << QStringList{"5", "4", "2", "3", "1"};
        // An order not on the list gives the default date order, which here equals Lp order, and
        // the SQL text is not run.
        QTest::addRow("%s unknown order", qPrintable(b))
            << b << "" << "Lp; DROP TABLE TQ_Historia" << QStringList{"1", "2", "3", "4", "5"};
    }
}

// Five entries straddle 15 March by one second on each side to test the whole-day bounds.
void TestOperations::history()
{
    QFETCH(QString, backend);
    QFETCH(QString, date);
    QFETCH(QString, order);
    QFETCH(QStringList, lps);
    Fixture f(backend);
    struct Entry {
        int lp;
        QDateTime when;
        const char* status;
        const char* op;
    };
    const Entry entries[] = {
        {1, QDateTime(QDate(2021, 3, 14), QTime(23, 59, 59)), "LOG", "ola"},
        {2, QDateTime(QDate(2021, 3, 15), QTime(0, 0, 0)), "GEN", "adam"},
        {3, QDateTime(QDate(2021, 3, 15), QTime(8, 30, 0)), "LOG", "jan"},
        {4, QDateTime(QDate(2021, 3, 15), QTime(23, 59, 59)), "BAD", "adam"},
        {5, QDateTime(QDate(2021, 3, 16), QTime(0, 0, 0)), "+RD", "zenon"},
    };
    for (const auto& e : entries)
        f.db().execute("INSERT INTO TQ_Historia (Lp, Data, Status, Operator) VALUES (?, ?, ?, ?)",
                       {e.lp, e.when, e.status, e.op});
    QVariantList params;
    // `historySql` appends the date bounds to `params`, and the query must be run with them.
    const QString sql = historySql(date, order, params);
    QCOMPARE(strings(f.db(), sql, params), lps);
}

// An impossible date (30 February) and a quoted SQL string both throw `DbError`, and nothing is
// appended to `params` before the throw.
void TestOperations::historyRefusesWhatIsNoDate()
{
    QVariantList params;
    QVERIFY_THROWS_EXCEPTION(store::DbError, historySql("2021-02-30", "Data", params));
    QVERIFY_THROWS_EXCEPTION(store::DbError, historySql("' OR 1=1 --", "Data", params));
    QVERIFY(params.isEmpty());
}

// `answers` feed the yes/no questions in order, `password` the one text prompt, and `outcome` is
// the enum stored as int. `targetCodes` are uppercased and sorted, and `lastShown` is the final
// message.
void TestOperations::newYear_data()
{
    backendColumn();
    QTest::addColumn<QString>("target");
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QStringList>("targetCodes");  // Kod_lab of the target year afterwards
    QTest::addColumn<QString>("lastShown");
    const QString pw = NewYearPassword;
    // The enum values are stored as int so that they fit a plain int column.
    const int generated = int(NewYearOutcome::Generated), declined = int(NewYearOutcome::Declined);
    for (const auto& b : testBackends()) {
        // 2022 already holds "b", so three answers are needed: generate a new list anyway, a
        // second question, then no to giving up. A, C and [X*] are added and B is kept.
        QTest::addRow("%s some laboratories present", qPrintable(b))
            << b << "2022" << QList<bool>{true, true, false} << pw << generated
            << QStringList{"A", "B", "C", "[X*]"} << "Nowy rok wygenerowano.";
        // Nothing to copy: refused before any question, never reported done.
        QTest::addRow("%s the same year", qPrintable(b))
            << b << "2021" << QList<bool>{} << pw << int(NewYearOutcome::NothingAdded)
            << QStringList{"A", "C", "[X*]"} << newYearSameYearText("2021");
        // 2023 is empty, so the question about an existing list is not asked and two answers
        // suffice.
        QTest::addRow("%s an empty target", qPrintable(b))
            << b << "2023" << QList<bool>{true, false} << pw << generated << QStringList{"A", "C", "[X*]"}
            << "Nowy rok wygenerowano.";
        // Answering yes to the third question gives up: Declined, and 2022 still holds only B.
        QTest::addRow("%s giving up", qPrintable(b))
            << b << "2022" << QList<bool>{true, true, true} << pw << declined << QStringList{"B"}
            << "?Chcesz zrezygnować ? [Generowanie nowego roku laboratoriów]";
        // Saying no to the first question stops at once.
        QTest::addRow("%s the list is there already: no", qPrintable(b))
            << b << "2022" << QList<bool>{false} << pw << declined << QStringList{"B"}
            << "?Czy wygenerować nową listę ? [Pozycje laboratoriów nowego roku już są.]";
        // A wrong password ends with the password prompt as the last thing shown, and nothing is
        // added.
        QTest::addRow("%s wrong password", qPrintable(b))
            << b << "2022" << QList<bool>{true, true, false} << "nrk2013" << int(NewYearOutcome::WrongPassword)
            << QStringList{"B"} << "INPUT: Hasło";
        // An empty year is refused before any question, and `newYear()` returns before reading the
        // target year.
        QTest::addRow("%s no year", qPrintable(b))
            << b << "" << QList<bool>{} << pw << int(NewYearOutcome::NoYear) << QStringList{} << "Nie wybrano roku.";
    }
}

// 2021 holds A, lowercase "c" and [X*] (Nr 1001), and 2022 holds lowercase "b", so codes must be
// compared without regard to case.
void TestOperations::newYear()
{
    QFETCH(QString, backend);
    QFETCH(QString, target);
    QFETCH(QList<bool>, answers);
    QFETCH(QString, password);
    QFETCH(int, outcome);
    QFETCH(QStringList, targetCodes);
    QFETCH(QString, lastShown);
    Fixture f(backend);
    addLab(f.db(), 1, "A", 2021, "Alfa");
    addLab(f.db(), 2, "c", 2021, "Cel");
    addLab(f.db(), 1001, "[X*]", 2021, "Statystyka");
    addLab(f.db(), 7, "b", 2022, "Beta z 2022");
    // Extra columns set on A check that the copy carries more than the inserted fields.
    f.db().execute("UPDATE TQ_Laboratoria SET Kierownik = ?, Email = ? WHERE Kod_lab = ?", {"Nowak", "a@x.pl", "A"});
    for (bool a : answers)
        f.d.yesNo.enqueue(a);
    // The password is queued in every row, even where no prompt is reached.
    f.d.texts.enqueue(password);

    const NewYearResult r = generateNewYear(f.s, target);
    QCOMPARE(int(r.outcome), outcome);
    QVERIFY(!f.d.shown.isEmpty());
    QCOMPARE(f.d.shown.last(), lastShown);
    QVERIFY(f.d.errors.isEmpty());
    if (target.isEmpty())
        return;
    // Uppercased because the seeded codes "c" and "b" are lowercase.
    QStringList codes = strings(f.db(), "SELECT Kod_lab FROM TQ_Laboratoria WHERE Rok = ?", {target.toInt()});
    for (auto& c : codes)
        c = c.toUpper();
    codes.sort();
    QCOMPARE(codes, targetCodes);
    // The rows of the target year keep their values; copies carry every column.
    QCOMPARE(f.db().scalar("SELECT Laboratorium FROM TQ_Laboratoria WHERE Rok = 2022 AND Kod_lab = ?", {"B"}).toString(),
             QString("Beta z 2022"));
    // The same-year row adds nothing, so there is no copy to inspect.
    if (r.outcome == NewYearOutcome::Generated && target != "2021") {
        QSqlQuery q = f.db().query("SELECT Nr, Laboratorium, Kierownik, Email FROM TQ_Laboratoria "
                                   "WHERE Rok = ? AND Kod_lab = ?",
                                   {target.toInt(), "A"});
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        QCOMPARE(q.value(1).toString(), QString("Alfa"));
        QCOMPARE(q.value(2).toString(), QString("Nowak"));
        QCOMPARE(q.value(3).toString(), QString("a@x.pl"));
        // All three 2021 codes are new to 2022, whose only code "b" has no 2021 row, so 3 are
        // added.
        QCOMPARE(r.added, 3);
        // The message just before the final one is the input prompt recorded for the password.
        QCOMPARE(f.d.shown.at(f.d.shown.size() - 2), QString("INPUT: "));
    }
    // The source year is never touched.
    QCOMPARE(f.db().scalar("SELECT count(*) FROM TQ_Laboratoria WHERE Rok = 2021").toInt(), 3);
}

// The first run into an empty 2022 needs two answers. The second run finds A and B already there,
// so it needs three answers and must report NothingAdded.
void TestOperations::newYearTwice()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    addLab(f.db(), 1, "A", 2021);
    addLab(f.db(), 2, "B", 2021);
    f.d.yesNo << true << false;
    f.d.texts << NewYearPassword;
    QCOMPARE(generateNewYear(f.s, "2022").added, 2);
    f.d.yesNo << true << true << false;
    f.d.texts << NewYearPassword;
    const NewYearResult second = generateNewYear(f.s, "2022");
    QCOMPARE(int(second.outcome), int(NewYearOutcome::NothingAdded));
    QCOMPARE(second.added, 0);
    // The final message is the nothing-added text built from the source and target years.
    QCOMPARE(f.d.messages.last(), newYearNothingAddedText("2021", "2022"));
    QCOMPARE(f.db().scalar("SELECT count(*) FROM TQ_Laboratoria WHERE Rok = 2022").toInt(), 2);
    // The working table holds the last source year's rows under the target year.
    QCOMPARE(f.db().scalar("SELECT count(*) FROM TQ_lab_kopia WHERE Rok = 2022").toInt(), 2);
}

// Rows where the copy adds little or nothing: `targetRows` are codes already in 2022, and `added`
// is the expected count of new rows.
void TestOperations::newYearCopiesNothing_data()
{
    backendColumn();
    QTest::addColumn<QString>("sourceYear");
    QTest::addColumn<QStringList>("targetRows");  // codes already in 2022; "" stands for NULL
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("added");
    QTest::addColumn<QString>("lastMessage");
    for (const auto& b : testBackends()) {
        // A row without a code in the target year must not stop the copy.
        QTest::addRow("%s a NULL code in the target year", qPrintable(b))
            << b << "2021" << QStringList{"", "b"} << int(NewYearOutcome::Generated) << 3
            << "Nowy rok wygenerowano.";
        // Codes compare as the database compares them: "a" is A.
        QTest::addRow("%s every code present", qPrintable(b))
            << b << "2021" << QStringList{"a", "C", "[X*]"} << int(NewYearOutcome::NothingAdded) << 0
            << newYearNothingAddedText("2021", "2022");
        // 2019 has no laboratories, so the empty-source text is expected and nothing is added.
        QTest::addRow("%s a source year without laboratories", qPrintable(b))
            << b << "2019" << QStringList{"b"} << int(NewYearOutcome::NothingAdded) << 0
            << newYearEmptySourceText("2019");
    }
}

// `setYear` makes `sourceYear` the session year before the run, which the 2019 row relies on.
void TestOperations::newYearCopiesNothing()
{
    QFETCH(QString, backend);
    QFETCH(QString, sourceYear);
    QFETCH(QStringList, targetRows);
    QFETCH(int, outcome);
    QFETCH(int, added);
    QFETCH(QString, lastMessage);
    Fixture f(backend);
    f.s.setYear(sourceYear);
    addLab(f.db(), 1, "A", 2021);
    addLab(f.db(), 2, "c", 2021);
    addLab(f.db(), 1001, "[X*]", 2021);
    // The rows use Nr from 50 up, clear of the seeded 1, 2 and 1001. An empty entry becomes a
    // typed null string.
    for (int i = 0; i < targetRows.size(); ++i)
        f.db().execute("INSERT INTO TQ_Laboratoria (Nr, Kod_lab, Rok) VALUES (?, ?, 2022)",
                       {50 + i, targetRows[i].isEmpty() ? QVariant(QMetaType::fromType<QString>()) : targetRows[i]});
    // 2022 always holds rows here, so three answers are queued, as for an existing target.
    f.d.yesNo << true << true << false;
    f.d.texts << NewYearPassword;
    const NewYearResult r = generateNewYear(f.s, "2022");
    QCOMPARE(int(r.outcome), outcome);
    QCOMPARE(r.added, added);
    QVERIFY(!f.d.messages.isEmpty());
    QCOMPARE(f.d.messages.last(), lastMessage);
    // The success text may appear only when the outcome is Generated.
    QVERIFY(!f.d.messages.contains("Nowy rok wygenerowano.") || outcome == int(NewYearOutcome::Generated));
    // The target ends with its own rows plus the added ones, e.g. the NULL-code row gives 2 + 3 =
    // 5.
    QCOMPARE(f.db().scalar("SELECT count(*) FROM TQ_Laboratoria WHERE Rok = 2022").toInt(),
             int(targetRows.size()) + added);
}

// Runs without a GUI application, since these tests create no widgets.
QTEST_GUILESS_MAIN(TestOperations)
#include "tst_operations.moc"
