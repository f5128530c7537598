// "Import danych" of one sample: 300 laboratories x 60 components with
// uncertainties (18,000 calculation rows), from a grid already read from
// the workbook. Beside it, in the same run, the floor of writing those rows:
// on SQLite one prepared INSERT run per row in one transaction, on
// PostgreSQL one COPY of values already converted. SQLite always;
// PostgreSQL when VELTRA_TEST_PG names a server ("host:port", user postgres).
#include "results/resultimport.h"
#include "store/bulkinsert.h"
#include "store/installer.h"
#include "store/sharedops.h"

#include "benchdb.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace {

constexpr int kLabs = 300;
constexpr int kComponents = 60;
const QString kSample = QStringLiteral("GM 2021.1.1");

// The grid as the import page shows it: title, component names, a header
// row, then a laboratory a row with result and uncertainty pairs.
results::ImportGrid makeGrid()
{
    results::ImportGrid g(3 + kLabs, 1 + 2 * kComponents);
    g.setCell(1, 1, QStringLiteral("Wyniki badań dla próbki ") + kSample);
    for (int c = 1; c <= kComponents; ++c)
        g.setCell(2, 2 * c, QString("Składnik %1").arg(c));
    std::mt19937 rng(2021);
    std::normal_distribution<double> spread(0.0, 0.06);
    for (int lab = 1; lab <= kLabs; ++lab) {
        g.setCell(3 + lab, 1, QString("LAB%1").arg(lab, 3, 10, QChar('0')));
        for (int c = 1; c <= kComponents; ++c) {
            const double v = store::roundDecimal(std::pow(10.0, c % 5 - 1) * std::exp(spread(rng)), 3);
            g.setCell(3 + lab, 2 * c, QString::number(v, 'f', 3).replace('.', ','));
            g.setCell(3 + lab, 2 * c + 1, QString::number(store::roundDecimal(v * 0.1, 4), 'f', 4).replace('.', ','));
        }
    }
    return g;
}

const QStringList kColumns{"Id", "Nr", "Kod_lab", "Skladnik", "Kod_operatora", "Probka", "Wynik_wej", "Niepewnosc", "Rok"};

// The same rows as the import writes them, values converted beforehand.
QList<QVariantList> floorRows()
{
    const results::ImportGrid g = makeGrid();
    QList<QVariantList> rows;
    int id = 1;
    for (int c = 1; c <= kComponents; ++c)
        for (int lab = 1; lab <= kLabs; ++lab)
            rows.append({id++, c, g.cell(3 + lab, 1), g.cell(2, 2 * c), QStringLiteral("op1"), kSample,
                         g.cell(3 + lab, 2 * c).replace(',', '.').toDouble(),
                         g.cell(3 + lab, 2 * c + 1).replace(',', '.').toDouble(), 2021});
    return rows;
}

template <typename Body>
void on(benchmark::State& state, BenchDatabase::Backend backend, Body body)
{
    BenchDatabase b(backend);
    if (!b.skipUnlessAvailable(state))
        return;
    store::ensureSchema(b.db());
    store::Database& db = b.db();
    for (auto _ : state) {
        state.PauseTiming();
        db.execute("DELETE FROM TQ_Badania");
        state.ResumeTiming();
        body(db);
    }
    const int rows = db.scalar("SELECT count(*) FROM TQ_Badania").toInt();
    if (rows != kLabs * kComponents)
        state.SkipWithError("wrong number of rows");
    state.counters["rows"] = rows;
}

void importBody(store::Database& db)
{
    static const results::ImportGrid grid = makeGrid();
    const results::ImportOutcome o = results::importGrid(db, grid, {true, kSample, QStringLiteral("op1"), "2021"});
    if (!o.ok())
        throw store::DbError(o.error);
}

void insertLoopBody(store::Database& db)
{
    static const QList<QVariantList> rows = floorRows();
    store::Transaction tx(db);
    store::PreparedStatement insert(db, "INSERT INTO TQ_Badania (" + kColumns.join(", ")
                                            + ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (const QVariantList& r : rows)
        insert.run(r);
    tx.commit();
}

void copyBody(store::Database& db)
{
    static const QList<QVariantList> rows = floorRows();
    store::Transaction tx(db);
    store::BulkInsert bulk(db, "TQ_Badania", kColumns);
    for (const QVariantList& r : rows)
        for (const QVariant& v : r)
            bulk.add(v);
    bulk.finish();
    tx.commit();
}

void BM_ImportSqlite(benchmark::State& s) { on(s, BenchDatabase::Backend::SQLite, importBody); }
void BM_InsertLoopSqlite(benchmark::State& s) { on(s, BenchDatabase::Backend::SQLite, insertLoopBody); }
void BM_ImportPostgres(benchmark::State& s) { on(s, BenchDatabase::Backend::PostgreSQL, importBody); }
void BM_CopyPostgres(benchmark::State& s) { on(s, BenchDatabase::Backend::PostgreSQL, copyBody); }
BENCHMARK(BM_ImportSqlite)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_InsertLoopSqlite)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ImportPostgres)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CopyPostgres)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
