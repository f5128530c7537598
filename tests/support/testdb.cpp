#include "testdb.h"

#include "store/installer.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDate>
#include <QProcessEnvironment>
#include <QUuid>

namespace {

store::ConnectionParams pgParams(const QString& database)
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

}  // namespace

QStringList testBackends()
{
    QStringList b{"sqlite"};
    if (!QProcessEnvironment::systemEnvironment().value("VELTRA_TEST_PG").isEmpty())
        b << "postgres";
    return b;
}

TestDb makeTestDb(const QString& backend, bool seed)
{
    TestDb t;
    t.backend = backend;
    if (backend == "postgres") {
        const QString name = "veltra_t_" + QUuid::createUuid().toString(QUuid::Id128).left(12);
        {
            auto admin = store::Database::open(pgParams("postgres"));
            admin->execute("CREATE DATABASE " + name);
        }
        t.db = store::Database::open(pgParams(name));
    } else {
        t.dir = std::make_unique<QTemporaryDir>();
        store::ConnectionParams p;
        p.driver = "QSQLITE";
        p.database = t.dir->filePath("test.sqlite");
        t.db = store::Database::open(p);
    }
    store::ensureSchema(*t.db);
    if (seed)
        store::seedIfEmpty(*t.db, QString::number(QDate::currentDate().year()));
    return t;
}

std::unique_ptr<store::Database> reopen(const TestDb& t)
{
    return store::Database::open(t.db->params());
}
