// What every program does with its database before any other work: the
// configuration it reads, the file it may create, the schema, the file's
// layout and the first rows, also with several workstations at once.
#include "scripteddialogs.h"
#include "testdb.h"

#include "app/core/controlrow.h"
#include "app/core/login.h"
#include "store/dberrors.h"
#include "store/installer.h"
#include "store/profile.h"
#include "store/schema.h"
#include "store/sharedops.h"

#include <QFile>
#include <QMutex>
#include <QRegularExpression>
#include <QThread>
#include <QUuid>
#include <QtTest>
#include <sqlite3.h>
#include <cmath>
#include <random>
#include <vector>

using namespace store;

namespace {

void backends()
{
    QTest::addColumn<QString>("backend");
    for (const auto& b : testBackends())
        QTest::newRow(qPrintable(b)) << b;
}

int count(Database& db, const QString& table)
{
    return db.scalar("SELECT count(*) FROM " + table).toInt();
}

// What one start-up writes into an empty database.
void verifyOneInit(Database& db)
{
    QVERIFY(schemaIsCurrent(db));
    QCOMPARE(count(db, "TQ_Personel"), 1);
    QCOMPARE(count(db, "TQ_Pilot"), 1);
    QCOMPARE(count(db, "TQ_Ustawienia"), 1);
    QCOMPARE(count(db, "TQ_Laboratoria"), 1 + int(reservedCodes().size()));
}

// Sets environment variables for one test and puts the old values back.
class EnvironmentGuard {
public:
    EnvironmentGuard()
    {
        for (const char* n : {"VELTRA_CONFIG", "VELTRA_PROFILE", "VELTRA_DB1_DRIVER", "VELTRA_DB1_NAME",
                              "VELTRA_DB1_HOST", "VELTRA_DB1_PORT", "VELTRA_DB1_USER", "VELTRA_DB1_PASSWORD",
                              "VELTRA_DB1_OPTIONS", "VELTRA_DB2_DRIVER", "VELTRA_DB2_PORT"}) {
            m_saved.push_back({n, qgetenv(n), qEnvironmentVariableIsSet(n)});
            qunsetenv(n);
        }
    }
    ~EnvironmentGuard()
    {
        for (const auto& s : m_saved) {
            if (s.set)
                qputenv(s.name, s.value);
            else
                qunsetenv(s.name);
        }
    }

private:
    struct Saved {
        const char* name;
        QByteArray value;
        bool set;
    };
    std::vector<Saved> m_saved;
};

// A plain SQLite connection, as any other SQLite tool opens the file:
// nothing of this program is registered on it.
class PlainSqlite {
public:
    explicit PlainSqlite(const QString& path)
    {
        m_rc = sqlite3_open_v2(path.toUtf8().constData(), &m_h, SQLITE_OPEN_READWRITE, nullptr);
    }
    ~PlainSqlite() { sqlite3_close(m_h); }
    bool opened() const { return m_rc == SQLITE_OK; }
    // Empty on success, else SQLite's message.
    QString exec(const QString& sql)
    {
        char* message = nullptr;
        const int rc = sqlite3_exec(m_h, sql.toUtf8().constData(), nullptr, nullptr, &message);
        const QString text = message ? QString::fromUtf8(message) : QStringLiteral("error %1").arg(rc);
        sqlite3_free(message);
        return rc == SQLITE_OK ? QString() : text;
    }
    double real(const QString& sql)
    {
        sqlite3_stmt* st = nullptr;
        double v = -1;
        if (sqlite3_prepare_v2(m_h, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK
            && sqlite3_step(st) == SQLITE_ROW)
            v = sqlite3_column_double(st, 0);
        sqlite3_finalize(st);
        return v;
    }

private:
    sqlite3* m_h = nullptr;
    int m_rc = SQLITE_ERROR;
};

// An INSERT into `t` that fills its required columns (made unique by `n`)
// and gives every decimal column `decimalText`.
QString insertWithDecimals(const Table& t, int n, const QString& decimalText)
{
    QStringList names, values;
    for (const auto& c : t.columns) {
        QString v;
        if (c.type == ColumnType::Decimal)
            v = decimalText;
        else if (c.notNull || c.primaryKey)
            v = c.type == ColumnType::Varchar ? QString("'x%1'").arg(n) : QString::number(n);
        if (v.isEmpty())
            continue;
        names << c.name;
        values << v;
    }
    return QString("INSERT INTO %1 (%2) VALUES (%3)").arg(t.name, names.join(", "), values.join(", "));
}

// The file's own definitions, as the layout compares them.
QStringList definitions(Database& db)
{
    QStringList d;
    QSqlQuery q = db.query("SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY type, name");
    while (q.next())
        d << q.value(0).toString() + " " + q.value(1).toString() + ": " + q.value(2).toString().remove('"');
    return d;
}

}  // namespace

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void calculationRowsKeepRoomOnTheirPages();
    void startUpPreparesAnEmptyDatabase_data() { backends(); }
    void startUpPreparesAnEmptyDatabase();
    void manyWorkstationsStartAtOnce_data() { backends(); }
    void manyWorkstationsStartAtOnce();
    void schemaCheckTakesNoWriteLock();
    void sqliteFileWithoutTheProgram();
    void olderLayoutIsMigrated();
    void roundingTriggersAgreeWithRoundAndSlowOnesAreRebuilt();
    void newerLayoutIsRefused();
    void portSettings_data();
    void portSettings();
    void newDatabaseFile_data();
    void newDatabaseFile();
    void namedFileGetsNoFolders();
    void emptyFileIsNoDatabase();
    void testDatabasesAreDropped();
};

void TestStartup::startUpPreparesAnEmptyDatabase()
{
    QFETCH(QString, backend);
    TestDb t = makeEmptyTestDb(backend);
    QCOMPARE(t.db->tables(), QStringList{});

    // What the window runs when it connects.
    auto db = openPrepared(t.db->params(), "2021");
    for (const auto& table : schemaTables())
        QVERIFY2(db->hasTable(table.name), qPrintable(table.name));
    verifyOneInit(*db);

    // The first operator can log in at once.
    ScriptedDialogs d;
    Session s(*db, d, "2021");
    app::ControlRow controlRow(*db);
    const app::LoginResult r = app::login(s, controlRow, {InitialLogin, InitialPassword, {}, {}});
    QCOMPARE(r.outcome, app::LoginOutcome::LoggedIn);
    QCOMPARE(d.errors, QStringList{});

    // A second start finds everything done.
    QVERIFY(!prepareDatabase(*db, "2021"));
    QVERIFY(ensureSchema(*db).isEmpty());
}

void TestStartup::manyWorkstationsStartAtOnce()
{
    QFETCH(QString, backend);
    TestDb t = makeEmptyTestDb(backend);
    const ConnectionParams params = t.db->params();
    QMutex mutex;
    QStringList failures;
    std::vector<QThread*> starts;
    for (int i = 0; i < 8; ++i)
        starts.push_back(QThread::create([&] {
            try {
                openPrepared(params, "2021");
            } catch (const DbError& e) {
                QMutexLocker lock(&mutex);
                failures << e.text();
            }
        }));
    for (QThread* s : starts)
        s->start();
    for (QThread* s : starts) {
        s->wait();
        delete s;
    }
    QCOMPARE(failures, QStringList{});
    verifyOneInit(*t.db);
}

// A second program starting while a long operation writes (SQLite lets one
// writer in at a time) reads the schema version without waiting for it.
void TestStartup::schemaCheckTakesNoWriteLock()
{
    TestDb t = makeTestDb("sqlite");
    Transaction longOperation(*t.db);
    t.db->execute("INSERT INTO TQ_Probki (Probka, Nr, Rok) VALUES ('GM 2021.1', 1, '2021')");

    ConnectionParams p = t.db->params();
    p.options = "QSQLITE_BUSY_TIMEOUT=0";  // a lock it needed would fail at once
    auto second = Database::open(p);
    QVERIFY(ensureSchema(*second).isEmpty());
    QVERIFY(!prepareDatabase(*second, "2021"));
    QCOMPARE(count(*second, "TQ_Personel"), 1);
    longOperation.commit();
}

void TestStartup::sqliteFileWithoutTheProgram()
{
    QTemporaryDir dir;
    ConnectionParams p;
    p.database = dir.filePath("plain.sqlite");
    openPrepared(p, "2021");

    PlainSqlite plain(p.database);
    QVERIFY(plain.opened());
    int tablesWithDecimals = 0;
    for (const Table& t : schemaTables()) {
        const Column* decimal = nullptr;
        for (const auto& c : t.columns)
            if (c.type == ColumnType::Decimal && !decimal)
                decimal = &c;
        if (!decimal)
            continue;
        ++tablesWithDecimals;
        // Written by another tool: taken, and stored to the column's places.
        QCOMPARE(plain.exec(insertWithDecimals(t, 1, "12.3456789")), QString());
        QCOMPARE(plain.real(QString("SELECT %1 FROM %2").arg(decimal->name, t.name)),
                 roundDecimal(12.3456789, decimal->scale));
        // What decimal(p,s) cannot hold is refused, on insert and on update.
        const QString tooLarge = "1" + QString(decimal->width - decimal->scale, '0');
        QVERIFY(plain.exec(insertWithDecimals(t, 2, tooLarge)).contains("CHECK constraint failed"));
        QVERIFY(plain.exec(QString("UPDATE %1 SET %2 = %3").arg(t.name, decimal->name, tooLarge))
                    .contains("CHECK constraint failed"));
    }
    QVERIFY(tablesWithDecimals >= 4);
}

// A login role of the test server, dropped when the test ends (after the
// database declared below it).
struct TestRole {
    QString name = "veltra_r_" + QUuid::createUuid().toString(QUuid::Id128).left(12);
    TestRole() { Database::open(testPgParams("postgres"))->execute("CREATE ROLE " + name + " LOGIN"); }
    ~TestRole()
    {
        try {
            Database::open(testPgParams("postgres"))->execute("DROP ROLE " + name);
        } catch (...) {
        }
    }
};

// On PostgreSQL the calculation tables leave half of each page free for the
// rewrite every row gets; a database made before gets the setting at the next
// start, its rows untouched. A workstation whose login may not alter the
// tables starts as before and leaves the setting to another.
void TestStartup::calculationRowsKeepRoomOnTheirPages()
{
    if (!testBackends().contains("postgres"))
        QSKIP("needs PostgreSQL (VELTRA_TEST_PG)");
    TestRole role;
    TestDb t = makeTestDb("postgres", false);
    Database& db = *t.db;
    const QString options = "SELECT coalesce(array_to_string(reloptions, ','), '') FROM pg_class WHERE relname = ?";
    for (const QString table : {"tq_badania", "tq_badania_test"})
        QCOMPARE(db.scalar(options, {table}).toString(), QStringLiteral("fillfactor=50"));
    QCOMPARE(db.scalar(options, {"tq_arkusze"}).toString(), QString());

    db.execute("INSERT INTO TQ_Badania (Id, Kod_lab, Kod_operatora, Probka) VALUES (1, 'L01', 'op', 'GM 2021.1.1')");
    db.execute("ALTER TABLE TQ_Badania RESET (fillfactor)");
    db.execute("GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO " + role.name);
    {
        ConnectionParams p = testPgParams(t.pgName);
        p.user = role.name;
        auto other = Database::open(p);
        QVERIFY(schemaIsCurrent(*other));
        QVERIFY(ensureSchema(*other).isEmpty());
    }
    QVERIFY(!schemaIsCurrent(db));
    QCOMPARE(ensureSchema(db), QStringList{"ALTER TABLE TQ_Badania SET (fillfactor = 50)"});
    QVERIFY(schemaIsCurrent(db));
    QCOMPARE(db.scalar(options, {"tq_badania"}).toString(), QStringLiteral("fillfactor=50"));
    QCOMPARE(count(db, "TQ_Badania"), 1);
}

void TestStartup::olderLayoutIsMigrated()
{
    QTemporaryDir dir;
    ConnectionParams fresh;
    fresh.database = dir.filePath("fresh.sqlite");
    const QStringList current = definitions(*openPrepared(fresh, "2021"));

    ConnectionParams older;
    older.database = dir.filePath("older.sqlite");
    {
        // The earlier layout: the decimal promises kept by the program's own
        // function, no version in the file.
        auto db = Database::open(older);
        Transaction tx(*db);
        for (QString s : schemaScript(db->dialect()))
            db->execute(s.replace(QRegularExpression("\\bround\\(([\\w.]+),"), "veltra_round(\\1,"));
        tx.commit();
        seedIfEmpty(*db, "2021");
        db->execute("INSERT INTO TQ_Badania (Id, Kod_lab, Kod_operatora, Probka, Wynik_wej, Z_score) "
                    "VALUES (1, 'L01', 'op', 'GM 2021.1.1', ?, ?)",
                    {2.675, -0.125});
        db->execute("INSERT INTO TQ_Skladniki (Kod_sklad, Wart_min) VALUES ('pH', 1.005)");
        QCOMPARE(db->scalar("PRAGMA user_version").toInt(), 0);
        QVERIFY(!schemaIsCurrent(*db));

        QVERIFY(!ensureSchema(*db).isEmpty());
        QCOMPARE(db->scalar("PRAGMA user_version").toInt(), 1);
        QCOMPARE(definitions(*db), current);
        // Every row is kept, as stored.
        QCOMPARE(db->scalar("SELECT Wynik_wej FROM TQ_Badania WHERE Id = 1").toDouble(), 2.675);
        QCOMPARE(db->scalar("SELECT Z_score FROM TQ_Badania WHERE Id = 1").toDouble(), -0.13);
        QCOMPARE(db->scalar("SELECT Wart_min FROM TQ_Skladniki").toDouble(), 1.01);
        QCOMPARE(db->scalar("SELECT Kod_operatora FROM TQ_Personel").toString(), QString(InitialLogin));
        QVERIFY(schemaIsCurrent(*db));
    }
    PlainSqlite plain(older.database);
    QCOMPARE(plain.exec("INSERT INTO TQ_Badania (Id, Kod_lab, Kod_operatora, Probka, Wynik) "
                        "VALUES (2, 'L02', 'op', 'GM 2021.1.1', 1.234567)"),
             QString());
    QCOMPARE(plain.real("SELECT Wynik FROM TQ_Badania WHERE Id = 2"), 1.23457);
}

// The rounding triggers test a value quickly before they call round(v, s);
// whatever the test lets pass must be what round(v, s) gives. Triggers of the
// slower form found in a file are rebuilt without touching its layout.
void TestStartup::roundingTriggersAgreeWithRoundAndSlowOnesAreRebuilt()
{
    QTemporaryDir dir;
    ConnectionParams p;
    p.database = dir.filePath("triggers.sqlite");
    {
        auto db = openPrepared(p, "2021");
        const QStringList current = definitions(*db);
        // The slower form: round(v, s) alone in the WHEN.
        QSqlQuery q = db->query("SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'TQ_Badania'");
        QStringList slower;
        while (q.next())
            slower << q.value(0).toString() << q.value(1).toString().replace(
                          QRegularExpression("\\(NEW\\.\\w+ IS NOT round\\(NEW\\.\\w+ \\* \\d+\\) / \\d+\\.0 AND "
                                             "(NEW\\.\\w+ IS NOT round\\(NEW\\.\\w+,\\d+\\))\\)"),
                          "\\1");
        q.finish();
        QCOMPARE(slower.size(), 4);
        QVERIFY(!slower[1].contains(" * "));
        for (int i = 0; i < slower.size(); i += 2) {
            db->execute("DROP TRIGGER " + slower[i]);
            db->execute(slower[i + 1]);
        }
        QVERIFY(!schemaIsCurrent(*db));
        QVERIFY(!ensureSchema(*db).isEmpty());
        QVERIFY(schemaIsCurrent(*db));
        QCOMPARE(definitions(*db), current);
        QCOMPARE(db->scalar("PRAGMA user_version").toInt(), 1);
    }

    // Values already rounded, values with more places, ties of the sixth
    // place, negatives, whole numbers and zeros, written by another tool.
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    QStringList values;
    for (int i = 0; i < 3000; ++i) {
        const double magnitude = std::pow(10.0, int(unit(rng) * 12) - 6);
        double v = unit(rng) * magnitude;
        switch (i % 4) {
        case 1: v = QString::number(v, 'f', 5).toDouble(); break;            // a whole count of 10^-5
        case 2: v = (std::floor(v * 1e5) + 0.5) / 1e5; break;                // a tie of the sixth place
        case 3: v = std::nextafter(QString::number(v, 'f', 5).toDouble(), 1e9); break;  // one ulp off
        }
        if (i % 3 == 0)
            v = -v;
        values << QString("(%1)").arg(QString::number(v, 'g', 17));
    }
    values << "(0)" << "(-0.0)" << "(7)" << "(-123456)" << "(9999999.99999)";
    PlainSqlite plain(p.database);
    QCOMPARE(plain.exec("CREATE TEMP TABLE v (x REAL); INSERT INTO v (x) VALUES " + values.join(", ")), QString());
    QCOMPARE(plain.exec("INSERT INTO TQ_Badania (Id, Kod_lab, Kod_operatora, Probka, Wynik) "
                        "SELECT rowid, 'L' || rowid, 'op', 'GM 2021.1.1', x FROM v"),
             QString());
    const QString disagreeing = "SELECT count(*) FROM TQ_Badania b JOIN v ON v.rowid = b.Id WHERE b.Wynik IS NOT "
                                "round(v.x, 5) OR b.Wynik IS NULL";
    QCOMPARE(plain.real(disagreeing), 0.0);
    // Updates go through the same test.
    QCOMPARE(plain.exec("UPDATE v SET x = -x / 3.7"), QString());
    QCOMPARE(plain.exec("UPDATE TQ_Badania SET Wynik = (SELECT x FROM v WHERE v.rowid = TQ_Badania.Id)"), QString());
    QCOMPARE(plain.real(disagreeing), 0.0);
}

void TestStartup::newerLayoutIsRefused()
{
    TestDb t = makeTestDb("sqlite");
    t.db->execute("PRAGMA user_version = 99");
    QVERIFY_THROWS_EXCEPTION(DbError, ensureSchema(*t.db));
    QVERIFY_THROWS_EXCEPTION(DbError, prepareDatabase(*t.db, "2021"));
}

void TestStartup::portSettings_data()
{
    QTest::addColumn<bool>("fromFile");  // else the environment
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("port");  // -1: refused
    QTest::newRow("environment, a port") << false << "5433" << 5433;
    QTest::newRow("environment, empty") << false << "" << 0;
    QTest::newRow("environment, text") << false << "abc" << -1;
    QTest::newRow("environment, trailing text") << false << "5432x" << -1;
    QTest::newRow("environment, too large") << false << "70000" << -1;
    QTest::newRow("environment, negative") << false << "-1" << -1;
    QTest::newRow("file, a port") << true << "5433" << 5433;
    QTest::newRow("file, text") << true << "abc" << -1;
}

void TestStartup::portSettings()
{
    QFETCH(bool, fromFile);
    QFETCH(QString, value);
    QFETCH(int, port);
    EnvironmentGuard guard;
    QTemporaryDir dir;
    const QString ini = dir.filePath("veltra.ini");
    qputenv("VELTRA_CONFIG", ini.toUtf8());
    if (fromFile) {
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[connection1]\ndriver=QPSQL\nhost=127.0.0.1\nport=" + value.toUtf8() + "\n");
    } else {
        qputenv("VELTRA_DB1_DRIVER", "QPSQL");
        qputenv("VELTRA_DB1_PORT", value.toUtf8());
    }
    try {
        const Profile p = loadProfile();
        QVERIFY2(port >= 0, "an unreadable port was taken");
        QCOMPARE(p.connection1.port, port);
    } catch (const ConfigError& e) {
        QVERIFY2(port < 0, qPrintable(e.text()));
        // The message names the setting and where it came from.
        const QString setting = fromFile ? "connection1/port w pliku " + ini : QString("VELTRA_DB1_PORT");
        QVERIFY2(e.text().contains(setting), qPrintable(e.text()));
        QVERIFY2(e.text().contains(value), qPrintable(e.text()));
    }
}

void TestStartup::newDatabaseFile_data()
{
    QTest::addColumn<QString>("file");  // under a temporary folder
    QTest::addColumn<bool>("defaultLocation");
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<bool>("goesOn");
    QTest::addColumn<QStringList>("shown");
    const QString question = QString("?%1 [").arg(QString::fromUtf8(CreateDatabaseQuestion));
    QTest::newRow("existing file") << "existing.sqlite" << false << QList<bool>{} << true << QStringList{};
    QTest::newRow("new file, Yes") << "new.sqlite" << false << QList<bool>{true} << true << QStringList{question};
    QTest::newRow("new file, No") << "new.sqlite" << false << QList<bool>{false} << false << QStringList{question};
    QTest::newRow("folder missing") << "no/such/folder/new.sqlite" << false << QList<bool>{true} << false
                                    << QStringList{"ERROR: Folder bazy danych nie istnieje:"};
    QTest::newRow("default location, first start") << "new.sqlite" << true << QList<bool>{} << true
                                                   << QStringList{};
}

void TestStartup::newDatabaseFile()
{
    QFETCH(QString, file);
    QFETCH(bool, defaultLocation);
    QFETCH(QList<bool>, answers);
    QFETCH(bool, goesOn);
    QFETCH(QStringList, shown);
    QTemporaryDir dir;
    QFile existing(dir.filePath("existing.sqlite"));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.close();

    Profile profile;
    profile.connection1.database = dir.filePath(file);
    profile.defaultLocation = defaultLocation;
    ScriptedDialogs d;
    for (bool a : answers)
        d.yesNo.enqueue(a);
    QCOMPARE(confirmEmbeddedFile(profile, d), goesOn);
    QCOMPARE(d.shown.size(), shown.size());
    for (int i = 0; i < shown.size(); ++i)
        QVERIFY2(d.shown[i].startsWith(shown[i]), qPrintable(d.shown[i]));
    // Asking creates nothing: the file comes with the database.
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"existing.sqlite"});
}

void TestStartup::namedFileGetsNoFolders()
{
    EnvironmentGuard guard;
    QTemporaryDir dir;
    qputenv("VELTRA_CONFIG", dir.filePath("none.ini").toUtf8());
    const Profile p = loadProfile(dir.filePath("typo/veltra.sqlite"));
    QVERIFY(!p.defaultLocation);
    QCOMPARE(embeddedFileState(p.connection1), EmbeddedFile::FolderMissing);
    QVERIFY(!QFileInfo::exists(dir.filePath("typo")));
}

// A file of no bytes given as the database (a mistyped name touched by
// another program, a failed copy) is refused: SQLite would take it as an
// empty database and the program would build a new scheme in it.
void TestStartup::emptyFileIsNoDatabase()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("copy.sqlite");
    QFile empty(file);
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    ConnectionParams params;
    params.database = file;
    try {
        openPrepared(params, "2021");
        QFAIL("an empty file was opened as a database");
    } catch (const DbError& e) {
        QCOMPARE(e.kind(), DbErrorKind::CannotOpen);
        QVERIFY2(describeError(e).startsWith("Nie można otworzyć bazy danych.\n\nPlik "), qPrintable(describeError(e)));
        QVERIFY2(e.text().contains("pusty"), qPrintable(e.text()));
    }
    QCOMPARE(QFileInfo(file).size(), 0);
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"copy.sqlite"});
}

void TestStartup::testDatabasesAreDropped()
{
    if (!testBackends().contains("postgres"))
        QSKIP("needs PostgreSQL");
    QString name;
    std::unique_ptr<Database> stillOpen;
    {
        TestDb t = makeTestDb("postgres");
        name = t.pgName;
        stillOpen = reopen(t);  // a second workstation the test forgot to close
    }
    auto admin = Database::open(testPgParams("postgres"));
    QCOMPARE(admin->scalar("SELECT count(*) FROM pg_database WHERE datname = ?", {name}).toInt(), 0);
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
