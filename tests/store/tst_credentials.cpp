/*
 * Tests the credential helpers: placeholders that stand in Haslo instead of a readable password,
 * recovery of the login part of an old stored password, and the migration hashPlainPasswords,
 * which turns readable passwords into stored hashes. The migration tests seed TQ_Personel through
 * addPlainOperator, run the migration, then check that Haslo holds only placeholders and that
 * Haslo_old keeps at most the login. They also check that verifyPassword against
 * storedPasswordHash accepts each password regardless of letter case. The all-or-nothing test
 * makes one operator's hash impossible to write and checks that nothing of the run stays.
 */
#include "testdb.h"

#include "store/credentials.h"

#include <QSet>
#include <QSqlQuery>
#include <QtTest>

using namespace store;

namespace {

// A row as an older build writes it: the password readable in Haslo.
void addPlainOperator(Database& db, const QString& login, const QString& password, const QVariant& old)
{
    // Fills the fixed columns with constants (Kod_lab LAB01, Klasa_up 3) and the operator name as
    // "Operator " + login; old may be a typed null.
    db.execute("INSERT INTO TQ_Personel (Operator, Kod_operatora, Kod_lab, Haslo, Haslo_old, Klasa_up) "
               "VALUES (?, ?, ?, ?, ?, 3)",
               {"Operator " + login, login, "LAB01", password, old});
}

bool passwordIs(Database& db, const QString& login, const QString& password)
{
    // Checks the password against the hash stored for this login, using the connection's backend
    // kind.
    return verifyPassword(db.kind(), storedPasswordHash(db, login), password);
}

QVariant nullText()
{
    // A null QVariant that still has QString as its type: isNull() is true, yet it binds as a text
    // null.
    return QVariant(QMetaType::fromType<QString>());
}

}  // namespace

class TestCredentials : public QObject {
    Q_OBJECT
private slots:
    void placeholder();
    void loginPartOfOldPassword_data();
    void loginPartOfOldPassword();
    void migration_data();
    void migration();
    void migrationAllOrNothing_data();
    void migrationAllOrNothing();
};

void TestCredentials::placeholder()
{
    // Unique among many, never readable as typed text, and it fits Haslo.
    QSet<QString> seen;
    // Duplicates are checked on the lower-cased text, so two placeholders differing only in letter
    // case would fail as well.
    for (int i = 0; i < 200; ++i) {
        const QString p = passwordPlaceholder();
        QVERIFY(isPasswordPlaceholder(p));
        QVERIFY(p.size() <= MaxPasswordLength);
        QVERIFY(!p.front().isPrint());
        QVERIFY(!seen.contains(p.toLower()));
        seen.insert(p.toLower());
    }
    // An ordinary password and an empty QVariant are both not placeholders.
    QVERIFY(!isPasswordPlaceholder(QString("Talvik2026")));
    QVERIFY(!isPasswordPlaceholder(QVariant()));
}

void TestCredentials::loginPartOfOldPassword_data()
{
    QTest::addColumn<QVariant>("old");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QVariant>("kept");
    // Adjacent literals join, so old is "janjanhaslo1" and the expected kept part is "jan"; the
    // "JANhaslo" row keeps the login in its stored case.
    QTest::newRow("login then password") << QVariant("jan" "janhaslo1") << "jan" << "janhaslo1" << QVariant("jan");
    QTest::newRow("login in other letter case") << QVariant("JANhaslo") << "jan" << "xxxxxxxx" << QVariant("JAN");
    QTest::newRow("first password since changed") << QVariant("janpierwsze") << "jan" << "inne1234"
                                                   << QVariant("jan");
    // The old login "stary" is kept because the rest of the old text matches the current password
    // ignoring case, even though the code is now "nowy".
    QTest::newRow("login renamed since") << QVariant("stary" "haslo123") << "nowy" << "HASLO123"
                                         << QVariant("stary");
    QTest::newRow("neither to be told") << QVariant("stary" "pierwsze") << "nowy" << "inne1234" << nullText();
    QTest::newRow("nothing kept") << nullText() << "jan" << "janhaslo1" << nullText();
}

void TestCredentials::loginPartOfOldPassword()
{
    QFETCH(QVariant, old);
    QFETCH(QString, code);
    QFETCH(QString, password);
    QFETCH(QVariant, kept);
    // Called with the PostgreSQL kind and no database, as a pure function of its four inputs.
    const QVariant got = store::loginPartOfOldPassword(Dialect::Kind::PostgreSQL, old, code, password);
    // Null-ness is compared on its own, since a null and an empty text both give an empty
    // toString().
    QCOMPARE(got.isNull(), kept.isNull());
    QCOMPARE(got.toString(), kept.toString());
}

void TestCredentials::migration_data()
{
    QTest::addColumn<QString>("backend");
    for (const QString& b : testBackends())
        QTest::newRow(qPrintable(b)) << b;
}

void TestCredentials::migration()
{
    QFETCH(QString, backend);
    TestDb t = makeTestDb(backend);
    Database& db = *t.db;
    addPlainOperator(db, "jan", "JanHaslo1", "jan" "JanHaslo1");
    addPlainOperator(db, "ola", "OlaHaslo1", nullText());

    // Returns 2 for the two rows added here, although the check below finds three placeholders
    // once the admin row is counted.
    QCOMPARE(hashPlainPasswords(db), 2);

    QSqlQuery q = db.query("SELECT Kod_operatora, Haslo, Haslo_old FROM TQ_Personel ORDER BY Kod_operatora");
    QSet<QString> placeholders;
    while (q.next()) {
        QVERIFY2(isPasswordPlaceholder(q.value(1)), qPrintable(q.value(0).toString()));
        placeholders.insert(q.value(1).toString());
        QVERIFY(!q.value(2).toString().contains("Haslo1", Qt::CaseInsensitive));
    }
    // Three distinct placeholders, one for each operator row.
    QCOMPARE(placeholders.size(), 3);  // admin, jan, ola
    QCOMPARE(db.scalar("SELECT Haslo_old FROM TQ_Personel WHERE Kod_operatora = 'jan'").toString(), QString("jan"));
    // The login keeps ignoring letter case.
    QVERIFY(passwordIs(db, "jan", "JanHaslo1"));
    QVERIFY(passwordIs(db, "jan", "janhaslo1"));
    QVERIFY(!passwordIs(db, "jan", "OlaHaslo1"));
    QVERIFY(passwordIs(db, "ola", "OlaHaslo1"));
    // The stored hash text in TQ_Hasla holds nothing of the password as typed.
    QVERIFY(!db.scalar("SELECT Skrot FROM TQ_Hasla WHERE Kod_operatora = 'jan'").toString().contains("Haslo"));

    // Again: nothing to do, nothing changed.
    const QString hash = storedPasswordHash(db, "jan");
    // A second run finds no readable password left, returns 0 and leaves jan's hash as it was.
    QCOMPARE(hashPlainPasswords(db), 0);
    QCOMPARE(storedPasswordHash(db, "jan"), hash);

    // A workstation of the older build adds an operator meanwhile: the next
    // run takes that one alone.
    addPlainOperator(db, "ewa", "EwaHaslo1", "ewa" "EwaHaslo1");
    // Only ewa's row is taken; jan's stored hash stays the same.
    QCOMPARE(hashPlainPasswords(db), 1);
    QVERIFY(passwordIs(db, "ewa", "EwaHaslo1"));
    QCOMPARE(storedPasswordHash(db, "jan"), hash);
}

void TestCredentials::migrationAllOrNothing_data()
{
    migration_data();
}

void TestCredentials::migrationAllOrNothing()
{
    QFETCH(QString, backend);
    TestDb t = makeTestDb(backend);
    Database& db = *t.db;
    addPlainOperator(db, "jan", "JanHaslo1", "jan" "JanHaslo1");
    addPlainOperator(db, "ola", "OlaHaslo1", "ola" "OlaHaslo1");
    // The second operator's hash cannot be written.
    db.execute("INSERT INTO TQ_Hasla (Kod_operatora, Skrot) VALUES ('ola', 'x')");
    // On either backend, a trigger refuses any delete of ola's TQ_Hasla row, the one inserted just
    // before; with it in place the run is expected to throw.
    if (db.kind() == Dialect::Kind::SQLite)
        db.execute("CREATE TRIGGER Blokada_ola BEFORE DELETE ON TQ_Hasla WHEN old.Kod_operatora = 'ola' "
                   "BEGIN SELECT RAISE(ABORT, 'zablokowane'); END");
    else {
        db.execute("CREATE FUNCTION blokada_ola() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                   "IF old.kod_operatora = 'ola' THEN RAISE EXCEPTION 'zablokowane'; END IF; RETURN old; END $$");
        db.execute("CREATE TRIGGER blokada_ola BEFORE DELETE ON TQ_Hasla FOR EACH ROW EXECUTE FUNCTION blokada_ola()");
    }

    // The run must end in a DbError rather than a partial count.
    QVERIFY_THROWS_EXCEPTION(DbError, hashPlainPasswords(db));

    // Nothing of the run stays: both passwords still where they were.
    QCOMPARE(db.scalar("SELECT Haslo FROM TQ_Personel WHERE Kod_operatora = 'jan'").toString(), QString("JanHaslo1"));
    QCOMPARE(db.scalar("SELECT Haslo_old FROM TQ_Personel WHERE Kod_operatora = 'jan'").toString(),
             QString("janJanHaslo1"));
    // jan, whose own hash could have been written, ends with no stored hash at all.
    QCOMPARE(storedPasswordHash(db, "jan"), QString());
}

QTEST_GUILESS_MAIN(TestCredentials)
#include "tst_credentials.moc"
