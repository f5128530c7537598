// A scheme year on the database: 300 laboratories, 40 components, 3 samples,
// 10 rounds (360,000 calculation rows). Times the transfer of one round
// (36,000 rows) and "Obliczenia pełne" of the whole year. SQLite always;
// PostgreSQL when VELTRA_TEST_PG names a server ("host:port", user postgres).
//
// The year's calculation runs at 1x and 4x the laboratories (or at the
// factors listed in VELTRA_BENCH_SCALES, "1,16"), and reports its peak
// memory (peak_MiB: the process's high-water mark, reset just before the
// run). Its floor, in the same run and on the same rows: one batched UPDATE
// pass over every row of the year writing the columns the calculation
// writes, in one transaction. VELTRA_BENCH_DUMP=FILE writes every row after
// the calculation (all columns but the creation time) for comparing builds.
#include "calc/calculation.h"
#include "calc/transfer.h"
#include "sheets/sheettypes.h"
#include "store/boundvalues.h"
#include "store/dialect.h"
#include "store/installer.h"
#include "store/sharedops.h"

#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QUuid>
#include "benchdb.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QSqlRecord>
#include <QTextStream>

#include <cmath>
#include <malloc.h>
#include <algorithm>
#include <fstream>
#include <optional>
#include <random>
#include <string>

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
void fillSheets(store::Database& db, int scale = 1)
{
    const int labs = kLabs * scale;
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
        for (int lab = 1; lab <= labs; ++lab) {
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

// What the preparation left in memory is given back (the page cache of the
// connection, freed heap), then the process's peak resident memory is
// reset (Linux): the peak after that is the measured run's own, with the
// program's libraries.
void resetPeakMemory(store::Database& db)
{
    if (db.dialect().kind() == store::Dialect::Kind::SQLite)
        db.execute("PRAGMA shrink_memory");
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

double peakMemoryMiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

void transferYear(store::Database& db)
{
    YesDialogs dialogs;
    store::Session s = session(db, dialogs);
    db.execute("DELETE FROM TQ_Badania");
    db.execute("UPDATE TQ_Probki SET Status = 'Ge'");
    for (int r = 1; r <= kRounds; ++r)
        calc::transferRound(s, roundOf(r));
}

void dumpRows(store::Database& db, const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    QTextStream out(&f);
    QSqlQuery q = db.query("SELECT * FROM TQ_Badania ORDER BY Id");
    const QSqlRecord rec = q.record();
    while (q.next()) {
        QStringList fields;
        for (int i = 0; i < rec.count(); ++i)
            if (rec.fieldName(i).compare("Data", Qt::CaseInsensitive) != 0)
                fields << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
        out << fields.join('\t') << '\n';
    }
}

void calculateYear(benchmark::State& state, store::Database& db)
{
    YesDialogs dialogs;
    store::Session s = session(db, dialogs);
    for (auto _ : state) {
        state.PauseTiming();
        transferYear(db);
        resetPeakMemory(db);
        state.ResumeTiming();
        const calc::SeriesResult r = calc::calculateYear(s, {});
        state.counters["components"] = r.calculated;
    }
    state.counters["peak_MiB"] = peakMemoryMiB();
    state.counters["rows"] = db.scalar("SELECT count(*) FROM TQ_Badania").toInt();
    const QString dump = QProcessEnvironment::systemEnvironment().value("VELTRA_BENCH_DUMP");
    if (!dump.isEmpty())
        dumpRows(db, dump);
}

// The floor of the calculation's writes: every row of the year given the
// working values, scores and formatted result, in batched UPDATEs by Id.
void updateFloor(benchmark::State& state, store::Database& db)
{
    const QStringList columns{"Wynik", "Obliczenia", "Status", "Z_score", "zeta", "Z_score2", "zeta2", "Dane"};
    const QStringList types{"NUMERIC", "NUMERIC", "TEXT", "NUMERIC", "NUMERIC", "NUMERIC", "NUMERIC", "TEXT"};
    const int batch = std::clamp(store::maxBoundValues(db) / int(columns.size() + 1), 1, 500);
    for (auto _ : state) {
        state.PauseTiming();
        transferYear(db);
        std::vector<int> ids;
        {
            QSqlQuery q = db.query("SELECT Id FROM TQ_Badania ORDER BY Id");
            while (q.next())
                ids.push_back(q.value(0).toInt());
        }
        resetPeakMemory(db);
        state.ResumeTiming();
        store::Transaction tx(db);
        std::optional<store::PreparedStatement> full;
        for (std::size_t from = 0; from < ids.size(); from += batch) {
            const int n = int(std::min<std::size_t>(batch, ids.size() - from));
            std::optional<store::PreparedStatement> last;
            if (n == batch && !full)
                full.emplace(db, db.dialect().updateRowsByKey("TQ_Badania", "Id", columns, types, n));
            if (n != batch)
                last.emplace(db, db.dialect().updateRowsByKey("TQ_Badania", "Id", columns, types, n));
            QVariantList values;
            values.reserve(n * 9);
            for (int i = 0; i < n; ++i) {
                const int id = ids[from + i];
                const double v = store::roundDecimal(1 + (id % 997) / 1000.0, 3);
                values << id << v << v << QVariant(QMetaType::fromType<QString>()) << store::roundDecimal(v - 1, 3)
                       << store::roundDecimal(v / 2, 3) << QVariant(QMetaType::fromType<double>())
                       << QVariant(QMetaType::fromType<double>()) << QString("LAB %1").arg(v);
            }
            (n == batch ? *full : *last).run(values);
        }
        tx.commit();
    }
    state.counters["peak_MiB"] = peakMemoryMiB();
    state.counters["rows"] = db.scalar("SELECT count(*) FROM TQ_Badania").toInt();
}

template <typename Body>
void on(benchmark::State& state, BenchDatabase::Backend backend, Body body, int scale = 1)
{
    BenchDatabase b(backend);
    if (!b.skipUnlessAvailable(state))
        return;
    fillSheets(b.db(), scale);
    body(state, b.db());
}

// The year sizes: VELTRA_BENCH_SCALES ("1,16") or 1 and 4.
void yearSizes(benchmark::internal::Benchmark* b)
{
    const QString listed = QProcessEnvironment::systemEnvironment().value("VELTRA_BENCH_SCALES", "1,4");
    for (const QString& n : listed.split(',', Qt::SkipEmptyParts))
        b->Arg(n.toInt());
}

template <typename Body>
void onSqlite(benchmark::State& state, Body body, int scale = 1)
{
    on(state, BenchDatabase::Backend::SQLite, body, scale);
}

template <typename Body>
void onPostgres(benchmark::State& state, Body body, int scale = 1)
{
    on(state, BenchDatabase::Backend::PostgreSQL, body, scale);
}

void BM_TransferSqlite(benchmark::State& state) { onSqlite(state, transferOneRound); }
void BM_TransferPostgres(benchmark::State& state) { onPostgres(state, transferOneRound); }
void BM_CalculateYearSqlite(benchmark::State& state) { onSqlite(state, calculateYear, int(state.range(0))); }
void BM_CalculateYearPostgres(benchmark::State& state) { onPostgres(state, calculateYear, int(state.range(0))); }
BENCHMARK(BM_TransferSqlite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TransferPostgres)->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_UpdateFloorSqlite(benchmark::State& state) { onSqlite(state, updateFloor, int(state.range(0))); }
void BM_UpdateFloorPostgres(benchmark::State& state) { onPostgres(state, updateFloor, int(state.range(0))); }
BENCHMARK(BM_CalculateYearSqlite)->Unit(benchmark::kMillisecond)->Iterations(1)->Apply(yearSizes);
BENCHMARK(BM_UpdateFloorSqlite)->Unit(benchmark::kMillisecond)->Iterations(1)->Apply(yearSizes);
BENCHMARK(BM_CalculateYearPostgres)->Unit(benchmark::kMillisecond)->Iterations(1)->Apply(yearSizes);
BENCHMARK(BM_UpdateFloorPostgres)->Unit(benchmark::kMillisecond)->Iterations(1)->Apply(yearSizes);

}  // namespace
