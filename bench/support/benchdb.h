#pragma once

#include "store/database.h"
#include "store/dialogs.h"

#include <QString>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

// What every benchmark needs besides its own data: dialogs that answer Yes
// and stop at the first error, and a throw-away database on SQLite (a
// temporary file) or PostgreSQL (a fresh database on the server named by
// VELTRA_TEST_PG, "host:port", user postgres, dropped afterwards).
class BenchDialogs : public store::Dialogs {
public:
    bool askYesNo(const QString&, const QString&) override { return true; }
    std::optional<QString> askText(const QString&, const QString&, const QString&, bool) override { return {}; }
    void message(const QString&, const QString&) override {}
    void error(const QString& text) override { throw store::DbError(text); }
    void showWait(const QString&) override {}
    void closeWait() override {}
};

class BenchDatabase {
public:
    enum class Backend { SQLite, PostgreSQL };
    explicit BenchDatabase(Backend backend);
    ~BenchDatabase();
    BenchDatabase(const BenchDatabase&) = delete;
    BenchDatabase& operator=(const BenchDatabase&) = delete;

    // False when PostgreSQL was asked for and VELTRA_TEST_PG names no server.
    bool available() const { return m_db != nullptr; }
    store::Database& db() { return *m_db; }
    // Marks the benchmark skipped (and runs it empty) when not available.
    bool skipUnlessAvailable(benchmark::State& state);

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    store::ConnectionParams m_server;
    QString m_name;
    std::unique_ptr<store::Database> m_db;
};
