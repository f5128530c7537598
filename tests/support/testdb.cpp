#include "testdb.h"

#include "store/secureserver.h"

#include "store/installer.h"

#include <QDate>
#include <QSqlQuery>
#include <algorithm>
#include <QProcessEnvironment>
#include <QUuid>
#include <cstdio>

store::ConnectionParams testPgParams(const QString& database)
{
    const QString server = QProcessEnvironment::systemEnvironment().value("VELTRA_TEST_PG");
    store::ConnectionParams p;
    p.driver = "QPSQL";
    p.host = server.section(':', 0, 0);
    p.port = server.section(':', 1, 1).toInt();
    p.user = "postgres";
    p.database = database;
    return p;
}

TestDb::TestDb(TestDb&& other) noexcept
    : dir(std::move(other.dir)), db(std::move(other.db)), backend(std::move(other.backend)),
      pgName(std::move(other.pgName))
{
    other.pgName.clear();
}

TestDb& TestDb::operator=(TestDb&& other) noexcept
{
    if (this != &other) {
        drop();
        dir = std::move(other.dir);
        db = std::move(other.db);
        backend = std::move(other.backend);
        pgName = std::move(other.pgName);
        other.pgName.clear();
    }
    return *this;
}

TestDb::~TestDb()
{
    drop();
}

void TestDb::drop() noexcept
{
    db.reset();
    if (pgName.isEmpty())
        return;
    const QString name = pgName;
    pgName.clear();
    try {
        // FORCE ends the connections a test opened with reopen() and still
        // holds (or left in a thread), which would otherwise keep the
        // database alive.
        auto admin = store::Database::open(testPgParams("postgres"));
        admin->execute("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
        // Roles are the server's, not the database's: the roles a secured
        // test database made (named after it) go with it.
        QStringList roles;
        QSqlQuery q = admin->query("SELECT rolname FROM pg_roles WHERE starts_with(rolname, ?) "
                                   "ORDER BY rolname DESC",
                                   {name});
        while (q.next())
            roles << q.value(0).toString();
        // Operators' roles before the groups they belong to.
        std::sort(roles.begin(), roles.end(), [](const QString& a, const QString& b) {
            return a.contains('/') > b.contains('/');
        });
        for (const QString& role : roles)
            admin->execute("DROP ROLE IF EXISTS " + store::quoteIdentifier(role));
    } catch (const store::DbError& e) {
        std::fprintf(stderr, "test database %s not dropped: %s\n", qPrintable(name), qPrintable(e.text()));
    }
}

QStringList testBackends()
{
    QStringList b{"sqlite"};
    if (!QProcessEnvironment::systemEnvironment().value("VELTRA_TEST_PG").isEmpty())
        b << "postgres";
    return b;
}

TestDb makeEmptyTestDb(const QString& backend)
{
    TestDb t;
    t.backend = backend;
    if (backend == "postgres") {
        const QString name = "veltra_t_" + QUuid::createUuid().toString(QUuid::Id128).left(12);
        {
            auto admin = store::Database::open(testPgParams("postgres"));
            admin->execute("CREATE DATABASE " + name);
        }
        t.pgName = name;
        t.db = store::Database::open(testPgParams(name));
    } else {
        t.dir = std::make_unique<QTemporaryDir>();
        store::ConnectionParams p;
        p.driver = "QSQLITE";
        p.database = t.dir->filePath("test.sqlite");
        t.db = store::Database::open(p);
    }
    return t;
}

TestDb makeTestDb(const QString& backend, bool seed)
{
    TestDb t = makeEmptyTestDb(backend);
    store::ensureSchema(*t.db);
    if (seed)
        store::seedIfEmpty(*t.db, QString::number(QDate::currentDate().year()));
    // The whole suite on a secured server (the tests still connect as the
    // owner, so this shows what securing changes for the owner's work).
    if (backend == "postgres" && seed && !qEnvironmentVariableIsEmpty("VELTRA_TEST_PG_SECURE"))
        store::secureServer(*t.db);
    return t;
}

std::unique_ptr<store::Database> reopen(const TestDb& t)
{
    return store::Database::open(t.db->params());
}
