#pragma once

#include "store/database.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// Test databases: a fresh SQLite file always, and a fresh PostgreSQL
// database when VELTRA_TEST_PG names a server ("host:port", user postgres).
// Each is removed when its TestDb goes: the SQLite folder with its file, the
// PostgreSQL database with every connection still open to it.
struct TestDb {
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<store::Database> db;
    QString backend;  // "sqlite" or "postgres"
    QString pgName;   // the PostgreSQL database this object drops

    TestDb() = default;
    TestDb(TestDb&& other) noexcept;
    TestDb& operator=(TestDb&& other) noexcept;
    ~TestDb();

private:
    void drop() noexcept;
};

// Backends available in this environment, for QTest _data() rows.
QStringList testBackends();
// A new, empty database on `backend` with the schema created (and seeded
// unless `seed` is false).
TestDb makeTestDb(const QString& backend, bool seed = true);
// A new database without any table, as a fresh server or file gives it.
TestDb makeEmptyTestDb(const QString& backend);
// Adds a second connection to the same database (another workstation).
std::unique_ptr<store::Database> reopen(const TestDb& t);
// Connection parameters of a PostgreSQL database on the test server.
store::ConnectionParams testPgParams(const QString& database);
