// The mean table of one sample: 300 laboratories and the reserved codes on
// the year's list, 60 components with their eight rows of statistics
// (18,480 calculation rows of the sample, and as many of another sample).
// SQLite.
#include "results/pivot.h"
#include "store/installer.h"
#include "store/sharedops.h"

#include <QTemporaryDir>
#include "benchdb.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

using SilentDialogs = BenchDialogs;

constexpr int kLabs = 300;
constexpr int kComponents = 60;

// Seed 2021 makes every run produce the same data. The laboratories get Nr 1, 2, … in list order,
// with the reserved codes after LAB300.
void fill(store::Database& db)
{
    store::ensureSchema(db);
    store::Transaction tx(db);
    std::mt19937 rng(2021);
    std::normal_distribution<double> spread(0.0, 0.06);
    QStringList codes;
    for (int lab = 1; lab <= kLabs; ++lab)
        codes << QString("LAB%1").arg(lab, 3, 10, QChar('0'));
    codes += store::reservedCodes();
    store::PreparedStatement lab(db, "INSERT INTO TQ_Laboratoria (Nr, Kod_lab, Rok) VALUES (?, ?, 2021)");
    for (int i = 0; i < codes.size(); ++i)
        lab.run({i + 1, codes[i]});
    store::PreparedStatement row(db, "INSERT INTO TQ_Badania (Id, Kod_lab, Kod_operatora, Probka, Skladnik, Nr, "
                                     "Wynik_wej, Niepewnosc, Rok, Blok) VALUES (?, ?, 'b', ?, ?, ?, ?, ?, 2021, ?)");
    int id = 1;
    // Two samples are written, but only the first is pivoted. The second sample's rows sit in the
    // same table, so the pivot must pass over them.
    for (const QString sample : {"GM 2021.1.1", "GM 2021.1.2"})
        for (const QString& code : codes)
            for (int c = 1; c <= kComponents; ++c) {
                // The magnitude cycles with c % 5: component 5 gives 10^-1 = 0.1, and component 4
                // gives 10^3 = 1000. The normal spread (sd 0.06) varies each value around that,
                // and the result is rounded to five decimals.
                const double v = store::roundDecimal(std::pow(10.0, c % 5 - 1) * std::exp(spread(rng)), 5);
                // Uncertainty is a tenth of the value, left null for reserved codes. Blok is
                // always false.
                row.run({id++, code, sample, QString("Składnik (%1)").arg(c), c, v,
                         store::isReservedCode(code) ? QVariant() : QVariant(store::roundDecimal(v * 0.1, 5)), false});
            }
    tx.commit();
}

// Filling the database happens before the loop, so only buildPivot is timed. The session is opened
// once for year 2021 and reused by every iteration.
void BM_MeanTableSqlite(benchmark::State& state)
{
    BenchDatabase b(BenchDatabase::Backend::SQLite);
    store::Database* db = &b.db();
    fill(*db);
    SilentDialogs d;
    store::Session s(*db, d, "2021");
    int rows = 0;
    for (auto _ : state) {
        const results::PivotTable t =
            results::buildPivot(*db, results::PivotKind::Mean, results::pivotInput(s, "GM 2021.1.1"));
        // Holds the row count of the last pivot built.
        rows = int(t.rows.size());
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_MeanTableSqlite)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
