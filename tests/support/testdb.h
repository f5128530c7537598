#pragma once

#include "store/database.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// Test databases: a fresh SQLite file always, and a fresh PostgreSQL
// database when VELTRA_TEST_PG names a server ("host:port", user postgres).
struct TestDb {
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<store::Database> db;
    QString backend;  // "sqlite" or "postgres"
};

// Backends available in this environment, for QTest _data() rows.
QStringList testBackends();
// A new, empty database on `backend` with the schema created (and seeded
// unless `seed` is false).
TestDb makeTestDb(const QString& backend, bool seed = true);
// Adds a second connection to the same database (another workstation).
std::unique_ptr<store::Database> reopen(const TestDb& t);
