// A scheme year on the database: 300 laboratories, 40 components, 3 samples,
// 10 rounds (360,000 calculation rows). Times the transfer of one round
// (36,000 rows) and "Obliczenia pełne" of the whole year. SQLite always;
// PostgreSQL when VELTRA_TEST_PG names a server ("host:port", user postgres).
#include "calc/calculation.h"
#include "calc/transfer.h"
#include "sheets/sheettypes.h"
#include "store/installer.h"
#include "store/sharedops.h"

#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QUuid>
#include "benchdb.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace {

using YesDialogs = BenchDialogs;

constexpr int kLabs = 300;
constexpr int kComponents = 40;
constexpr int kRounds = 10;
const QString kYear = "2021";

QString roundOf(int r)
{
    return sheets::roundCode(r <= 5 ? "GM" : "GO", kYear, QString::number((r - 1) % 5 + 1));
}

// Sheets of every round with three results per row: realistic scatter and a
// few gross errors, levels differing by component.
void fillSheets(store::Database& db)
{
    store::ensureSchema(db);
    store::Transaction tx(db);
    std::mt19937 rng(2021);
    std::normal_distribution<double> spread(0.0, 0.06);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    store::PreparedStatement insert(db, "INSERT INTO TQ_Arkusze (Id, Runda, Kod_lab, Rok, Nr, Sek, Lp, Skladnik, "
                                        "Wynik1, Wynik2, Wynik3, Niepewn1, Niepewn2, Niepewn3) "
                                        "VALUES (?, ?, ?, 2021, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?)");
    int id = 1;
    for (int r = 1; r <= kRounds; ++r) {
        const QString round = roundOf(r);
        db.execute("INSERT INTO TQ_Probki (Probka, Nr, Rok, Status) VALUES (?, ?, ?, 'Ge')",
                   {round, r <= 5 ? 1 : 2, kYear});
        for (int lab = 1; lab <= kLabs; ++lab) {
            const QString code = QString("LAB%1").arg(lab, 3, 10, QChar('0'));
            for (int c = 1; c <= kComponents; ++c) {
                QVariantList values{id++, round, code, r <= 5 ? 1 : 2, c, QString("Składnik %1").arg(c)};
                QVariantList uncertainties;
                for (int k = 1; k <= 3; ++k) {
                    double v = std::pow(10.0, c % 5 - 1) * (1 + 0.1 * k) * std::exp(spread(rng));
                    if (uniform(rng) < 0.03)
                        v *= uniform(rng) < 0.5 ? 0.2 : 5;
                    values << store::roundDecimal(v, 3);
                    uncertainties << store::roundDecimal(v * 0.1, 4);
                }
                insert.run(values + uncertainties);
            }
        }
    }
    tx.commit();
}

store::Session session(store::Database& db, YesDialogs& d)
{
    store::Session s(db, d, kYear);
    s.login.loginCode = "bench";
    s.login.operatorCode = "bench";
    return s;
}

void transferOneRound(benchmark::State& state, store::Database& db)
{
    YesDialogs dialogs;
    store::Session s = session(db, dialogs);
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        db.execute("DELETE FROM TQ_Badania");
        db.execute("UPDATE TQ_Probki SET Status = 'Ge'");
        state.ResumeTiming();
        rows = calc::transferRound(s, roundOf(1)).rows;
    }
    if (rows != kLabs * kComponents * 3)
        state.SkipWithError("wrong number of calculation rows");
    state.counters["rows"] = rows;
}

void calculateYear(benchmark::State& state, store::Database& db)
{
    YesDialogs dialogs;
    store::Session s = session(db, dialogs);
    for (auto _ : state) {
        state.PauseTiming();
        db.execute("DELETE FROM TQ_Badania");
        db.execute("UPDATE TQ_Probki SET Status = 'Ge'");
        for (int r = 1; r <= kRounds; ++r)
            calc::transferRound(s, roundOf(r));
        state.ResumeTiming();
        const calc::SeriesResult r = calc::calculateYear(s, {});
        state.counters["components"] = r.calculated;
    }
    state.counters["rows"] = db.scalar("SELECT count(*) FROM TQ_Badania").toInt();
}

template <typename Body>
void on(benchmark::State& state, BenchDatabase::Backend backend, Body body)
{
    BenchDatabase b(backend);
    if (!b.skipUnlessAvailable(state))
        return;
    fillSheets(b.db());
    body(state, b.db());
}

template <typename Body>
void onSqlite(benchmark::State& state, Body body)
{
    on(state, BenchDatabase::Backend::SQLite, body);
}

template <typename Body>
void onPostgres(benchmark::State& state, Body body)
{
    on(state, BenchDatabase::Backend::PostgreSQL, body);
}

void BM_TransferSqlite(benchmark::State& state) { onSqlite(state, transferOneRound); }
void BM_TransferPostgres(benchmark::State& state) { onPostgres(state, transferOneRound); }
void BM_CalculateYearSqlite(benchmark::State& state) { onSqlite(state, calculateYear); }
void BM_CalculateYearPostgres(benchmark::State& state) { onPostgres(state, calculateYear); }
BENCHMARK(BM_TransferSqlite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TransferPostgres)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CalculateYearSqlite)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CalculateYearPostgres)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
