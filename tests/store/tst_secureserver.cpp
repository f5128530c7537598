/*
 * Tests the securing of a PostgreSQL scheme database: how identifiers are quoted, whether SCRAM
 * verifiers made in the program match the server's, and what each operator's server role and the
 * gate role may read, write and call once a demo database is secured. SecuredDb builds and secures
 * a fresh database. DirectConnection logs a role straight in to the server, so the server's grants
 * and row rules decide every answer, not the program. laboratoryWrites keeps one SecuredDb in
 * m_writes for all its rows and frees it in cleanupTestCase. Tests that need a server skip unless
 * PostgreSQL is among the test backends.
 */
#include "testdb.h"

#include "demo/democalc.h"
#include "demo/demodata.h"
#include "store/credentials.h"
#include "store/dialect.h"
#include "store/secureserver.h"

#include <QDate>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <QtTest>

using namespace store;

namespace {

// Each test below that talks to a server checks this first and skips without it; the quoting and
// known-verifier tests need no server.
bool hasPg()
{
    return testBackends().contains("postgres");
}

// Demo data and calculations are filled for the current calendar year, given as its four-digit
// number.
QString thisYear()
{
    return QString::number(QDate::currentDate().year());
}

// A connection of a role straight to the server, not through the program.
class DirectConnection {
public:
    // Registers a QPSQL connection under a unique name, so it can exist next to the owner's, to
    // the owner's host, port and database but as the given role. A failed open is only recorded,
    // for the test to report through error().
    DirectConnection(const Database& owner, const QString& role, const QString& password)
        : m_name("direct-" + QUuid::createUuid().toString(QUuid::Id128))
    {
        QSqlDatabase c = QSqlDatabase::addDatabase("QPSQL", m_name);
        c.setHostName(owner.params().host);
        c.setPort(owner.params().port);
        c.setDatabaseName(owner.params().database);
        c.setUserName(role);
        c.setPassword(password);
        m_open = c.open();
        m_error = c.lastError().text();
    }
    // The inner block drops the QSqlDatabase handle before removeDatabase, so no copy of the
    // connection is alive when it is removed.
    ~DirectConnection()
    {
        {
            QSqlDatabase c = QSqlDatabase::database(m_name, false);
            c.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    bool open() const { return m_open; }
    QString error() const { return m_error; }
    // Runs `sql`; returns the rows affected, or -1 when the server refuses.
    int run(const QString& sql, const QVariantList& params = {}, QString* refusal = nullptr)
    {
        // Parameters bind by position in list order. A failed prepare skips exec through the &&
        // and is reported like a server refusal.
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        bool ok = q.prepare(sql);
        for (const QVariant& p : params)
            q.addBindValue(p);
        ok = ok && q.exec();
        if (!ok) {
            if (refusal)
                *refusal = q.lastError().databaseText();
            return -1;
        }
        // For a SELECT the result is the number of rows returned, otherwise the rows changed. A
        // read showing three rows gives 3, and an UPDATE whose WHERE matches nothing visible gives
        // 0, not -1.
        return q.isSelect() ? q.size() : q.numRowsAffected();
    }
    // Unlike run, the query comes back whatever happened, so callers check isActive() and
    // lastError() themselves and can walk the rows.
    QSqlQuery select(const QString& sql)
    {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        q.exec(sql);
        return q;
    }

private:
    QString m_name;
    bool m_open = false;
    QString m_error;
};

// The demonstration scheme year (laboratories GDA01, OLS02, ... with
// sheets, results and calculations), an archive copy of the calculation
// rows, a wrong password counted for another laboratory's operator, then
// secured.
struct SecuredDb {
    TestDb t;
    SecureServerReport report;

    // Order matters: the data, calculations and the archive copy exist before securing, so
    // secureServer has to cover tables it merely finds. The wrong password counted here is the
    // first of the two gateOnlyThrottles expects for ols02.
    SecuredDb() : t(makeTestDb("postgres"))
    {
        demo::fillDemoData(*t.db, thisYear());
        demo::addDemoCalculations(*t.db, thisYear());
        t.db->execute(t.db->dialect().copyTable("TQ_Badania", "TQ_Badania_240101"));
        recordWrongPassword(*t.db, "ols02");
        // The gate's password. Tests log in with "bramka2026", the folded form, just as
        // "Gdansk0001" is used as "gdansk0001".
        report = secureServer(*t.db, "Bramka2026");
    }
    Database& db() { return *t.db; }
    // Tests never spell a role name themselves; they always take it from operatorRoleName.
    QString role(const QString& code) { return operatorRoleName(db(), code); }
    // The operator's role may log in: an organiser gives it a password.
    void givePassword(const QString& code, const QString& password) { setServerPassword(db(), code, password); }
};

// Seen through the owner's connection, so the list also holds tables the tested roles cannot read.
// Names come back lower case, sorted.
QStringList schemaTables(Database& db)
{
    QStringList names;
    QSqlQuery q = db.query("SELECT tablename FROM pg_tables WHERE schemaname = current_schema() ORDER BY tablename");
    while (q.next())
        names << q.value(0).toString();
    return names;
}

int count(Database& db, const QString& sql, const QVariantList& params = {})
{
    return db.scalar(sql, params).toInt();
}

// pg_has_role with MEMBER is true for direct membership and for membership through other roles.
bool memberOf(Database& db, const QString& role, const QString& group)
{
    return db.scalar("SELECT pg_has_role(?, ?, 'MEMBER')", {role, group}).toBool();
}

bool roleExists(Database& db, const QString& role)
{
    return count(db, "SELECT count(*) FROM pg_roles WHERE rolname = ?", {role}) > 0;
}

bool canLogin(Database& db, const QString& role)
{
    return db.scalar("SELECT rolcanlogin FROM pg_roles WHERE rolname = ?", {role}).toBool();
}

}  // namespace

// m_writes outlives the rows of laboratoryWrites and is released in cleanupTestCase, after every
// slot has run.
class TestSecureServer : public QObject {
    Q_OBJECT
private slots:
    void identifierQuoting_data();
    void identifierQuoting();
    void verifierOfKnownPasswords_data();
    void verifierOfKnownPasswords();
    void verifierAsTheServerMakesIt_data();
    void verifierAsTheServerMakesIt();
    void refusedOnSqlite();
    void laboratoryReadsOnlyItsOwnRows();
    void laboratoryWrites_data();
    void laboratoryWrites();
    void gateOnlyThrottles();
    void rolesFollowOperators();
    void secondRunIsHarmless();
    void cleanupTestCase() { m_writes.reset(); }

private:
    // Built by the first row of laboratoryWrites and shared by all the later ones.
    std::unique_ptr<SecuredDb> m_writes;
};

void TestSecureServer::identifierQuoting_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("quoted");
    // Each expected value is the name in double quotes with every inner quote doubled. In the last
    // row the semicolon and the dashes therefore stay inside one identifier.
    QTest::newRow("plain") << "abc" << "\"abc\"";
    QTest::newRow("slash and case") << "Baza/Kod" << "\"Baza/Kod\"";
    QTest::newRow("inner quote") << "a\"b" << "\"a\"\"b\"";
    QTest::newRow("quote trick") << "x\"; DROP ROLE y; --" << "\"x\"\"; DROP ROLE y; --\"";
}

void TestSecureServer::identifierQuoting()
{
    QFETCH(QString, name);
    QFETCH(QString, quoted);
    QCOMPARE(quoteIdentifier(name), quoted);
}

void TestSecureServer::verifierOfKnownPasswords_data()
{
    // Made by PostgreSQL 15 (password_encryption scram-sha-256) from the
    // password as the login folds it.
    QTest::addColumn<QString>("typed");
    // A verifier reads SCRAM-SHA-256$iterations:salt$storedKey:serverKey with base64 parts; the
    // test takes the salt back out of it.
    QTest::addColumn<QString>("verifier");
    QTest::newRow("ascii, typed in capitals")
        << "Talvik2026"
        << "SCRAM-SHA-256$4096:/qsaVk71u3R5FAZa1FEu4A==$lqrEW9VwD5M1gr/wTkTJLzQC9Vno9yMhQLRSOakEqjM=:"
           "5Of79Os2Ah31eWyTK9OCOzzV16bI5GtgrrtdqwNrr1k=";
    QTest::newRow("Polish letters")
        << QString::fromUtf8("ZAŻÓŁĆ123")
        << "SCRAM-SHA-256$4096:Nct6rhRKpGLYlyWpWHaJNw==$p5WCbs27gsrKHGM2PZkqDXYJMTOCa0A+IZj7c4RLdfo=:"
           "wLKIY75rOm+UNhYKv6XhhrTdecAxvYfR71I9iIMTijI=";
}

void TestSecureServer::verifierOfKnownPasswords()
{
    QFETCH(QString, typed);
    QFETCH(QString, verifier);
    // section('$', 1, 1) gives "4096:salt" and section(':', 1, 1) the base64 salt. With that same
    // salt the program's verifier must equal the server's byte for byte.
    const QByteArray salt = QByteArray::fromBase64(verifier.section('$', 1, 1).section(':', 1, 1).toLatin1());
    QCOMPARE(scramVerifier(foldedServerPassword(typed), salt), verifier);
    // A new salt every time.
    QVERIFY(scramVerifier(foldedServerPassword(typed)) != scramVerifier(foldedServerPassword(typed)));
}

void TestSecureServer::verifierAsTheServerMakesIt_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("givenToServer");
    // The server is given the text after folding, and the test asserts that
    // foldedServerPassword(typed) yields what the server hashed; for ASCII the folding lowers the
    // case.
    QTest::newRow("ascii") << "Organiz001" << "organiz001";
    // SASLprep on both sides: a ligature becomes its letters, a no-break
    // space a space, a soft hyphen nothing.
    QTest::newRow("ligature") << QString::fromUtf8("\xef\xac\x81ltr1234") << QString::fromUtf8("\xef\xac\x81ltr1234");
    QTest::newRow("no-break space") << QString::fromUtf8("ab\xc2\xa0" "cdefgh") << QString::fromUtf8("ab\xc2\xa0" "cdefgh");
    QTest::newRow("soft hyphen") << QString::fromUtf8("abc\xc2\xad" "defgh") << QString::fromUtf8("abc\xc2\xad" "defgh");
}

void TestSecureServer::verifierAsTheServerMakesIt()
{
    if (!hasPg())
        QSKIP("VELTRA_TEST_PG not set");
    QFETCH(QString, typed);
    QFETCH(QString, givenToServer);
    TestDb t = makeTestDb("postgres", false);
    // The role name is derived from this test database's name, so separate runs do not share a
    // role.
    const QString role = t.pgName + "_wzor";
    // The test's own plain password, for the server to make its verifier.
    const QString create =
        t.db->scalar("SELECT format('CREATE ROLE %I PASSWORD %L', CAST(? AS text), CAST(? AS text))", {role, givenToServer}).toString();
    t.db->execute("SET password_encryption = 'scram-sha-256'");
    t.db->execute(create);
    // PostgreSQL lets only superusers read pg_authid, so the test connection must have that right.
    const QString made = t.db->scalar("SELECT rolpassword FROM pg_authid WHERE rolname = ?", {role}).toString();
    QVERIFY(made.startsWith("SCRAM-SHA-256$4096:"));
    const QByteArray salt = QByteArray::fromBase64(made.section('$', 1, 1).section(':', 1, 1).toLatin1());
    // Reusing the server's salt makes the two comparable. Equality shows that the folding,
    // iteration count and key derivation agree with the server's.
    QCOMPARE(scramVerifier(foldedServerPassword(typed), salt), made);
}

void TestSecureServer::refusedOnSqlite()
{
    TestDb t = makeTestDb("sqlite");
    // A SQLite file must never be reported as secured, and securing it must throw DbError carrying
    // exactly SecureSqliteRefusal.
    QVERIFY(!isSecureServer(*t.db));
    try {
        secureServer(*t.db);
        QFAIL("secured a SQLite file");
    } catch (const DbError& e) {
        QCOMPARE(e.text(), QString::fromUtf8(SecureSqliteRefusal));
    }
}

void TestSecureServer::laboratoryReadsOnlyItsOwnRows()
{
    if (!hasPg())
        QSKIP("VELTRA_TEST_PG not set");
    SecuredDb s;
    QVERIFY(isSecureServer(s.db()));
    s.givePassword("gda01", "Gdansk0001");
    // Only gda01 has been given a password; its role logs in with the folded form of it.
    DirectConnection lab(s.db(), s.role("gda01"), "gdansk0001");
    QVERIFY2(lab.open(), qPrintable(lab.error()));

    // Tables without a laboratory's rows the laboratory may read.
    const QStringList shared{"tq_pilot", "tq_probki"};
    QStringList readable;
    // Each table either refuses the laboratory with "permission denied", or yields only GDA01
    // rows, or is one of the shared tables without that column.
    for (const QString& table : schemaTables(s.db())) {
        QSqlQuery q = lab.select("SELECT * FROM " + table);
        if (!q.isActive()) {
            QVERIFY2(q.lastError().databaseText().contains("permission denied"),
                     qPrintable(table + ": " + q.lastError().databaseText()));
            continue;
        }
        readable << table;
        // PostgreSQL folds unquoted names to lower case, so the column is looked up as kod_lab.
        const int labColumn = q.record().indexOf("kod_lab");
        QVERIFY2(labColumn >= 0 || shared.contains(table), qPrintable(table + " is readable"));
        int rows = 0;
        while (q.next()) {
            ++rows;
            if (labColumn >= 0)
                QCOMPARE(q.value(labColumn).toString(), QString("GDA01"));
        }
        // The visible rows must be all of the laboratory's rows. In tq_personel, other GDA01
        // operators' rows are subtracted, since only the login's own row is visible there.
        if (labColumn >= 0)
            QCOMPARE(rows, count(s.db(), "SELECT count(*) FROM " + table + " WHERE Kod_lab = 'GDA01'")
                               - (table == "tq_personel" ? count(s.db(), "SELECT count(*) FROM TQ_Personel WHERE "
                                                                         "Kod_lab = 'GDA01' AND Kod_operatora <> 'gda01'")
                                                         : 0));
    }
    // Its own operator row only by the columns without the password.
    QCOMPARE(readable, (QStringList{"tq_arkusze", "tq_laboratoria", "tq_pilot", "tq_probki"}));
    // The sheets are there to be read, and the passwords are not.
    QVERIFY(count(s.db(), "SELECT count(*) FROM TQ_Arkusze WHERE Kod_lab = 'GDA01'") > 0);
    // run gives -1 on refusal. A whole-table read of TQ_Hasla and any read of the Haslo column are
    // refused, while the listed TQ_Personel columns give exactly one row, gda01's.
    QCOMPARE(lab.run("SELECT Skrot FROM TQ_Hasla"), -1);
    QCOMPARE(lab.run("SELECT Haslo FROM TQ_Personel"), -1);
    QSqlQuery own = lab.select("SELECT Kod_operatora, Kod_lab, Klasa_up, Status, Operator FROM TQ_Personel");
    QVERIFY(own.next());
    QCOMPARE(own.value(0).toString(), QString("gda01"));
    QVERIFY(!own.next());
    QCOMPARE(lab.select("SELECT current_lab()").next(), true);
}

void TestSecureServer::laboratoryWrites_data()
{
    QTest::addColumn<QString>("sql");
    // -2: allowed, with whatever row count the data gives.
    QTest::addColumn<int>("rows");  // -1: refused
    QTest::addColumn<QString>("unchanged");  // a query whose answer must stay as it was

    // The count and sum of OLS02's sheets; every row touching the other laboratory's sheets must
    // leave both as they were.
    const QString otherSheets = "SELECT count(*), sum(coalesce(Wynik1, 0)) FROM TQ_Arkusze WHERE Kod_lab = 'OLS02'";
    QTest::newRow("own results") << "UPDATE TQ_Arkusze SET Uwagi = 'poprawione' WHERE Kod_lab = 'GDA01'" << -2
                                 << otherSheets;
    // Expected 0, not -1: the update runs but finds none of the other laboratory's rows, because
    // the role cannot see them.
    QTest::newRow("another laboratory's results") << "UPDATE TQ_Arkusze SET Wynik1 = 1 WHERE Kod_lab = 'OLS02'" << 0
                                                  << otherSheets;
    QTest::newRow("own rows given away") << "UPDATE TQ_Arkusze SET Kod_lab = 'OLS02' WHERE Kod_lab = 'GDA01'" << -1
                                         << otherSheets;
    QTest::newRow("another laboratory's sheet added")
        << "INSERT INTO TQ_Arkusze (Id, Runda, Kod_lab, Nr) VALUES (999999, 'GM 2000.1', 'OLS02', 1)" << -1
        << otherSheets;
    QTest::newRow("another laboratory's sheet deleted") << "DELETE FROM TQ_Arkusze WHERE Kod_lab = 'OLS02'" << -1
                                                        << otherSheets;
    QTest::newRow("own block lifted") << "UPDATE TQ_Arkusze SET Blok = false WHERE Kod_lab = 'GDA01'" << -1
                                      << "SELECT count(*) FROM TQ_Arkusze WHERE Blok";
    QTest::newRow("round status") << "UPDATE TQ_Probki SET Status = 'Ba'" << -1
                                  << "SELECT string_agg(coalesce(Status, '-'), ',' ORDER BY Probka) FROM TQ_Probki";
    // A locking read of a table the role may read is allowed, though it changes nothing.
    QTest::newRow("round lock") << "SELECT Probka FROM TQ_Probki FOR UPDATE" << -2
                                << "SELECT count(*) FROM TQ_Probki";
    QTest::newRow("calculation rows") << "UPDATE TQ_Badania SET Wynik = 0" << -1
                                      << "SELECT sum(Wynik) FROM TQ_Badania";
    QTest::newRow("own laboratory's details") << "UPDATE TQ_Laboratoria SET Laboratorium = 'x'" << -1
                                              << "SELECT string_agg(Laboratorium, ',' ORDER BY Nr) FROM TQ_Laboratoria";
    QTest::newRow("own class") << "UPDATE TQ_Personel SET Klasa_up = 0" << -1
                               << "SELECT sum(Klasa_up) FROM TQ_Personel";
    QTest::newRow("an operator added")
        << "INSERT INTO TQ_Personel (Operator, Kod_operatora, Kod_lab, Haslo, Klasa_up) VALUES ('x', 'x', 'GDA01', 'x', 0)"
        << -1 << "SELECT count(*) FROM TQ_Personel";
    QTest::newRow("history written directly")
        << "INSERT INTO TQ_Historia (Lp, Status, Operator) VALUES (1, 'LOG', 'gda01')" << -1
        << "SELECT count(*) FROM TQ_Historia";
    QTest::newRow("history under another login")
        << "SELECT veltra_append_history(localtimestamp, 'LOG', 'ols02')" << -1 << "SELECT count(*) FROM TQ_Historia";
    QTest::newRow("another operator's password")
        << "SELECT veltra_set_password('ols02', 'SCRAM-SHA-256$4096:AAAA$AAAA:AAAA')" << -1
        << "SELECT count(*) FROM TQ_Hasla";
    // Allowed for the laboratory, yet the row count of TQ_Logowania, which holds ols02's counted
    // wrong password, must stay.
    QTest::newRow("another operator's wrong passwords cleared") << "SELECT veltra_clear_wrong_passwords()" << -2
                                                                << "SELECT count(*) FROM TQ_Logowania";
    QTest::newRow("calculation settings") << "DELETE FROM TQ_Ustawienia" << -1 << "SELECT count(*) FROM TQ_Ustawienia";
    // The archive copy, made before securing, is covered as well.
    QTest::newRow("archive copy") << "DELETE FROM TQ_Badania_240101" << -1
                                  << "SELECT count(*) FROM TQ_Badania_240101";
    QTest::newRow("a table of its own") << "CREATE TABLE TQ_Moje (a int)" << -1
                                        << "SELECT count(*) FROM pg_tables WHERE tablename = 'tq_moje'";
}

void TestSecureServer::laboratoryWrites()
{
    if (!hasPg())
        QSKIP("VELTRA_TEST_PG not set");
    QFETCH(QString, sql);
    QFETCH(int, rows);
    QFETCH(QString, unchanged);
    // One secured database for the rows of this table: each row leaves
    // the rows it checks as they were.
    if (!m_writes) {
        m_writes = std::make_unique<SecuredDb>();
        // Given once, together with the shared database; each row then opens its own login as the
        // role.
        m_writes->givePassword("gda01", "Gdansk0001");
    }
    SecuredDb& s = *m_writes;
    DirectConnection lab(s.db(), s.role("gda01"), "gdansk0001");
    QVERIFY2(lab.open(), qPrintable(lab.error()));
    // Runs the row's check on the owner's connection and joins the first row's values with '|'. A
    // count of 12 and a sum of 345.6 thus compare as "12|345.6".
    auto state = [&] {
        QSqlQuery q = s.db().query(unchanged);
        q.next();
        QStringList values;
        for (int i = 0; i < q.record().count(); ++i)
            values << q.value(i).toString();
        return values.join('|');
    };
    const QString before = state();
    QString refusal;
    const int done = lab.run(sql, {}, &refusal);
    // -2 accepts any count of zero or more; otherwise the exact value must match, with -1 meaning
    // refused.
    if (rows == -2)
        QVERIFY2(done >= 0, qPrintable(refusal));  // allowed; the row count is the data's
    else
        QCOMPARE(done, rows);
    // Checked even after an allowed statement, so one that changed the watched rows still fails.
    QCOMPARE(state(), before);
}

void TestSecureServer::gateOnlyThrottles()
{
    if (!hasPg())
        QSKIP("VELTRA_TEST_PG not set");
    SecuredDb s;
    DirectConnection gate(s.db(), s.report.roles.gate, "bramka2026");
    QVERIFY2(gate.open(), qPrintable(gate.error()));
    // The gate may read no table at all; it may only call the throttling functions.
    for (const QString& table : schemaTables(s.db()))
        QVERIFY2(gate.run("SELECT * FROM " + table) == -1, qPrintable(table));
    // A SELECT of one function call returns one row, so 1 means the call was permitted.
    QCOMPARE(gate.run("SELECT veltra_login_wait('ols02')"), 1);
    QCOMPARE(gate.run("SELECT veltra_wrong_password('ols02')"), 1);
    // One wrong password counted in SecuredDb plus the one just recorded make 2.
    QCOMPARE(count(s.db(), "SELECT Bledy FROM TQ_Logowania WHERE Kod_operatora = 'ols02'"), 2);
    QCOMPARE(gate.run("SELECT veltra_clear_wrong_passwords()"), -1);
    QCOMPARE(gate.run("SELECT veltra_set_password('ols02', 'SCRAM-SHA-256$4096:AAAA$AAAA:AAAA')"), -1);
    QCOMPARE(gate.run("SELECT veltra_append_history(localtimestamp, 'LOG', 'ols02')"), -1);
    // Through the program's throttle: five wrong in a row make the login wait.
    for (int i = 0; i < 3; ++i)
        secureRecordWrongPassword(s.db(), "OLS02");
    // Three more through the program bring ols02 to five in a row, so its login must wait. The
    // code was passed as OLS02 and still counts for ols02, while gda01, with none, waits 0.
    QVERIFY(secureLoginWait(s.db(), "ols02") > 0);
    QCOMPARE(secureLoginWait(s.db(), "gda01"), 0);
}

void TestSecureServer::rolesFollowOperators()
{
    if (!hasPg())
        QSKIP("VELTRA_TEST_PG not set");
    SecuredDb s;
    Database& db = s.db();
    const SecureRoles g = s.report.roles;
    // Roles of the existing operators, in their classes' groups, shut until
    // they get a password.
    QCOMPARE(s.report.created, (QStringList{"admin", "gda01", "kra13", "ols02", "org1", "org2", "war07"}));
    // Right after securing no role has a password, so every created role is listed as needing one
    // and TQ_Hasla is empty.
    QCOMPARE(s.report.needPassword, s.report.created);
    QVERIFY(memberOf(db, s.role("org2"), g.organiser));
    QVERIFY(memberOf(db, s.role("war07"), g.laboratory));
    QVERIFY(!memberOf(db, s.role("war07"), g.organiser));
    QVERIFY(!canLogin(db, s.role("war07")));
    QCOMPARE(count(db, "SELECT count(*) FROM TQ_Hasla"), 0);

    // The operator row is inserted through the owner's connection. Its role appears at once, in
    // the laboratory group for class 4, with no login; the code "Nowy1" becomes "nowy1".
    db.execute("INSERT INTO TQ_Personel (Operator, Kod_operatora, Kod_lab, Haslo, Klasa_up) VALUES (?, ?, ?, ?, ?)",
               {"Nowy Operator", "Nowy1", "GDA01", passwordPlaceholder(), 4});
    QVERIFY(roleExists(db, s.role("nowy1")));
    QVERIFY(memberOf(db, s.role("nowy1"), g.laboratory));
    QVERIFY(!canLogin(db, s.role("nowy1")));
    // The password also opens the role's login and leaves one TQ_Hasla row for nowy1 whose Skrot
    // is ServerPasswordMark.
    setOperatorPassword(db, "Nowy1", "Nowe12345");
    QVERIFY(canLogin(db, s.role("nowy1")));
    QCOMPARE(count(db, "SELECT count(*) FROM TQ_Hasla WHERE Kod_operatora = 'nowy1' AND Skrot = ?",
                   {QString::fromLatin1(ServerPasswordMark)}),
             1);

    // Changing the class to 1 moves the role from the laboratory group to the organiser group.
    db.execute("UPDATE TQ_Personel SET Klasa_up = 1 WHERE Kod_operatora = 'nowy1'");
    QVERIFY(memberOf(db, s.role("nowy1"), g.organiser));
    QVERIFY(!memberOf(db, s.role("nowy1"), g.laboratory));

    // Changing the code renames the role, keeping its group and its login.
    db.execute("UPDATE TQ_Personel SET Kod_operatora = 'Inny2' WHERE Kod_operatora = 'nowy1'");
    QVERIFY(!roleExists(db, s.role("nowy1")));
    QVERIFY(roleExists(db, s.role("inny2")));
    QVERIFY(memberOf(db, s.role("inny2"), g.organiser));
    QVERIFY(canLogin(db, s.role("inny2")));  // the password goes with the code

    // Status 'b' shuts the login, and NULL opens it again.
    db.execute("UPDATE TQ_Personel SET Status = 'b' WHERE Kod_operatora = 'inny2'");
    QVERIFY(!canLogin(db, s.role("inny2")));
    db.execute("UPDATE TQ_Personel SET Status = NULL WHERE Kod_operatora = 'inny2'");
    QVERIFY(canLogin(db, s.role("inny2")));

    // Deleting the operator row drops its role.
    db.execute("DELETE FROM TQ_Personel WHERE Kod_operatora = 'inny2'");
    QVERIFY(!roleExists(db, s.role("inny2")));
}

void TestSecureServer::secondRunIsHarmless()
{
    if (!hasPg())
        QSKIP("VELTRA_TEST_PG not set");
    SecuredDb s;
    s.givePassword("gda01", "Gdansk0001");
    // A second run with an empty gate password must create nothing new. gda01, given a password in
    // between, no longer needs one, while ols02 still does.
    const SecureServerReport again = secureServer(s.db(), QString());
    QVERIFY(again.created.isEmpty());
    QVERIFY(!again.needPassword.contains("gda01"));
    QVERIFY(again.needPassword.contains("ols02"));
    // The group names are the same as in the first run.
    QCOMPARE(again.roles.laboratory, s.report.roles.laboratory);
    // The password given meanwhile and the gate's stay.
    DirectConnection lab(s.db(), s.role("gda01"), "gdansk0001");
    QVERIFY2(lab.open(), qPrintable(lab.error()));
    // The laboratory still reads just its GDA01 sheets and is still refused TQ_Hasla, so the row
    // rules and grants survive the second run.
    QCOMPARE(lab.run("SELECT * FROM TQ_Arkusze"),
             count(s.db(), "SELECT count(*) FROM TQ_Arkusze WHERE Kod_lab = 'GDA01'"));
    QCOMPARE(lab.run("SELECT * FROM TQ_Hasla"), -1);
    QVERIFY(canLogin(s.db(), s.report.roles.gate));
}

QTEST_GUILESS_MAIN(TestSecureServer)
#include "tst_secureserver.moc"
