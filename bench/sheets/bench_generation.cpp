// Generation of one round's sheets for 300 laboratories from a 60-row
// template: 18,000 sheet rows in one transaction. SQLite always; PostgreSQL
// when VELTRA_TEST_PG names a server ("host:port", user postgres).
#include "sheets/generation.h"
#include "store/installer.h"
#include "store/sharedops.h"

#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QUuid>
#include "benchdb.h"

#include <benchmark/benchmark.h>

namespace {

using YesDialogs = BenchDialogs;

constexpr int kLabs = 300;
constexpr int kTemplateRows = 60;
const QString kYear = "2021";
const QString kRound = "GM 2021.1";

// Writes 300 named laboratories, 60 template rows in one section of round 'GM wzór.1', and one
// TQ_Probki row for kRound. All of these are committed in a single transaction.
void fill(store::Database& db)
{
    store::ensureSchema(db);
    store::Transaction tx(db);
    for (int i = 1; i <= kLabs; ++i)
        db.execute("INSERT INTO TQ_Laboratoria (Nr, Kod_lab, Laboratorium, Rok) VALUES (?, ?, ?, ?)",
                   {i, QString("LAB%1").arg(i, 3, 10, QChar('0')), QString("Laboratorium nr %1").arg(i), 2021});
    for (int lp = 1; lp <= kTemplateRows; ++lp)
        db.execute("INSERT INTO TQ_Szablony (Id, Runda, Nr, Sek, Lp, Skladnik, Jedn, Mineral_Ekstrakcja, Detekcja) "
                   "VALUES (?, 'GM wzór.1', 1, 1, ?, ?, 'mg/kg', 'HCl-1M', 'ICP')",
                   {lp, lp, QString("Składnik %1").arg(lp)});
    db.execute("INSERT INTO TQ_Probki (Probka, Nr, Rok) VALUES (?, 1, ?)", {kRound, kYear});
    tx.commit();
}

// The session is created once, with login code "bench". Each iteration first deletes every sheet
// row and resets Status on TQ_Probki, untimed, so every timed generateSheets call starts from the
// same state.
void generate(benchmark::State& state, store::Database& db)
{
    YesDialogs dialogs;
    store::Session session(db, dialogs, kYear);
    session.login.loginCode = "bench";
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        db.execute("DELETE FROM TQ_Arkusze");
        db.execute("UPDATE TQ_Probki SET Status = NULL");
        state.ResumeTiming();
        // Only the rows reported by the last iteration are kept and checked.
        rows = sheets::generateSheets(session, {kRound}).rows;
    }
    // The expected total is 300 laboratories × 60 template rows = 18,000.
    if (rows != kLabs * kTemplateRows)
        state.SkipWithError("wrong number of sheet rows");
    state.counters["rows"] = rows;
}

void BM_GenerateSqlite(benchmark::State& state)
{
    BenchDatabase b(BenchDatabase::Backend::SQLite);
    fill(b.db());
    generate(state, b.db());
}
// MinTime(3.0) repeats iterations until at least three seconds of timed work have run.
BENCHMARK(BM_GenerateSqlite)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_GeneratePostgres(benchmark::State& state)
{
    BenchDatabase b(BenchDatabase::Backend::PostgreSQL);
    // Without a reachable server, the benchmark returns before any schema or data is written.
    if (!b.skipUnlessAvailable(state))
        return;
    fill(b.db());
    generate(state, b.db());
}
BENCHMARK(BM_GeneratePostgres)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
