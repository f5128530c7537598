/*
 * Gives each benchmark its own database: on SQLite a file in a temporary directory owned by this
 * object, on PostgreSQL a randomly named database created through the server's postgres database
 * and dropped in the destructor.
 */
#include "benchdb.h"

#include <QProcessEnvironment>
#include <QUuid>

BenchDatabase::BenchDatabase(Backend backend)
{
    if (backend == Backend::SQLite) {
        m_dir = std::make_unique<QTemporaryDir>();
        store::ConnectionParams p;
        p.database = m_dir->filePath("bench.sqlite");
        m_db = store::Database::open(p);
        return;
    }
    const QString server = QProcessEnvironment::systemEnvironment().value("VELTRA_TEST_PG");
    if (server.isEmpty())
        return;
    m_server.driver = "QPSQL";
    m_server.host = server.section(':', 0, 0);
    // For "db:5433" the host is db and the port 5433; without a colon the port text is empty and
    // becomes 0.
    m_server.port = server.section(':', 1, 1).toInt();
    m_server.user = "postgres";
    m_server.database = "postgres";
    m_name = "veltra_b_" + QUuid::createUuid().toString(QUuid::Id128).left(12);
    store::Database::open(m_server)->execute("CREATE DATABASE " + m_name);
    store::ConnectionParams p = m_server;
    p.database = m_name;
    m_db = store::Database::open(p);
}

BenchDatabase::~BenchDatabase()
{
    // The own connection closes before the drop, which runs on a new one.
    m_db.reset();
    if (!m_name.isEmpty())
        store::Database::open(m_server)->execute("DROP DATABASE " + m_name + " WITH (FORCE)");
}

bool BenchDatabase::skipUnlessAvailable(benchmark::State& state)
{
    if (available())
        return true;
    state.SkipWithError("VELTRA_TEST_PG not set");
    for (auto _ : state) {
    }
    return false;
}
