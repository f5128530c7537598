// The ISO 13528 toolbox for a whole scheme year against the year's own
// calculation: 100 laboratories, 40 components, 10 rounds of 3 samples
// (120,000 calculation rows), homogeneity measurements of 10 items for
// every sample and component. Times "Obliczenia pełne" alone, the same with
// its evaluation record, and the toolbox: homogeneity and stability, the
// assigned value's check with z', zeta and En, the estimators' comparison
// of every sample, and the performance of every laboratory by component
// and by method. The counters give the toolbox's and the record's cost in
// percent of the calculation. SQLite always; PostgreSQL when VELTRA_TEST_PG
// names a server.
#include "calc/calculation.h"
#include "calc/transfer.h"
#include "iso/evaluation.h"
#include "iso/homogeneity.h"
#include "iso/performance.h"
#include "iso/scores.h"
#include "iso/yeartoolbox.h"
#include "sheets/sheettypes.h"
#include "store/installer.h"
#include "store/sharedops.h"

#include "benchdb.h"

#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace {

constexpr int kLabs = 100;
constexpr int kComponents = 40;
constexpr int kRounds = 10;
constexpr int kItems = 10;
const QString kYear = "2021";

// Rounds 1 to 5 are "GM" and rounds 6 to 10 are "GO", each numbered 1 to 5. For example, r = 7
// gives "GO" with number (6 % 5) + 1 = 2.
QString roundOf(int r)
{
    return sheets::roundCode(r <= 5 ? "GM" : "GO", kYear, QString::number((r - 1) % 5 + 1));
}

// Creates the schema and registers the 100 laboratories. Each round then gets a sample row with
// status 'Ge' and 100 × 40 sheet rows, so 40,000 sheet rows in one transaction.
void fillYear(store::Database& db)
{
    store::ensureSchema(db);
    store::Transaction tx(db);
    std::mt19937 rng(2021);
    std::normal_distribution<double> spread(0.0, 0.06);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    store::PreparedStatement insert(db, "INSERT INTO TQ_Arkusze (Id, Runda, Kod_lab, Rok, Nr, Sek, Lp, Skladnik, "
                                        "Mineral_Ekstrakcja, Detekcja, Wynik1, Wynik2, Wynik3, Niepewn1, Niepewn2, "
                                        "Niepewn3) VALUES (?, ?, ?, 2021, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (int lab = 1; lab <= kLabs; ++lab)
        db.execute("INSERT INTO TQ_Laboratoria (Nr, Kod_lab, Rok) VALUES (?, ?, 2021)",
                   {lab, QString("LAB%1").arg(lab, 3, 10, QChar('0'))});
    int id = 1;
    for (int r = 1; r <= kRounds; ++r) {
        const QString round = roundOf(r);
        db.execute("INSERT INTO TQ_Probki (Probka, Nr, Rok, Status) VALUES (?, ?, ?, 'Ge')",
                   {round, r <= 5 ? 1 : 2, kYear});
        for (int lab = 1; lab <= kLabs; ++lab) {
            const QString code = QString("LAB%1").arg(lab, 3, 10, QChar('0'));
            for (int c = 1; c <= kComponents; ++c) {
                // The order follows the INSERT's placeholders: Lp takes the component number. The
                // extraction and detection codes cycle with lab % 3 and lab % 4, so the
                // laboratories fall into several methods. The results and uncertainties are
                // appended after these values.
                QVariantList values{id++, round, code, r <= 5 ? 1 : 2, c, QString("Składnik %1").arg(c),
                                    QString("E%1").arg(lab % 3), QString("D%1").arg(lab % 4)};
                QVariantList uncertainties;
                for (int k = 1; k <= 3; ++k) {
                    // The level is 10^(c % 5 − 1): c = 1 gives 1, c = 4 gives 1000, c = 5 gives
                    // 0.1. It is scaled by 1.1, 1.2 or 1.3 for the three results, with about 6 %
                    // log-normal scatter. About 3 % of results become gross, ×0.2 or ×5, and each
                    // uncertainty is a tenth of its value.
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

// Each sample from sampleList and each component gets 10 items of two measurements. The
// measurements lie about 1 % around that component's level and are saved as a homogeneity study.
// The fixed seed repeats the same measurements on every run.
void addStudies(store::Session& s)
{
    std::mt19937 rng(13528);
    std::normal_distribution<double> spread(0.0, 0.01);
    for (const QString& sample : calc::sampleList(s))
        for (int c = 1; c <= kComponents; ++c) {
            std::vector<iso::ItemMeasurements> items;
            const double level = std::pow(10.0, c % 5 - 1);
            for (int i = 0; i < kItems; ++i)
                items.push_back({{level * (1 + spread(rng)), level * (1 + spread(rng))}});
            iso::saveMeasurements(s, sample, QString("Składnik %1").arg(c), iso::Study::Homogeneity, items);
        }
}

// The year is read once, and every figure of the toolbox made from it.
void toolbox(store::Session& s)
{
    // The laboratory list from pivotInput is used only as the rows of the uncertainty score
    // tables.
    const QStringList labs = results::pivotInput(s, QString()).laboratories;
    const iso::YearToolbox year = iso::yearToolbox(s);
    for (const iso::SampleToolbox& t : year.samples) {
        benchmark::DoNotOptimize(t.studies);
        for (const iso::ComponentData& d : t.data) {
            benchmark::DoNotOptimize(iso::checkAssignedValue(d));
            benchmark::DoNotOptimize(iso::compareEstimators(d));
        }
        // One table per score, z', zeta and En, for every sample.
        for (iso::UncertaintyScore k : {iso::UncertaintyScore::ZPrime, iso::UncertaintyScore::Zeta, iso::UncertaintyScore::En})
            benchmark::DoNotOptimize(iso::uncertaintyScoreTable(t.data, t.sample, labs, s.db.dialect().kind(), k));
    }
    benchmark::DoNotOptimize(year.byComponent);
    benchmark::DoNotOptimize(year.byMethod);
}

void yearWithToolbox(benchmark::State& state, BenchDatabase::Backend backend)
{
    BenchDatabase b(backend);
    if (!b.skipUnlessAvailable(state))
        return;
    // The fill, the transfer of all rounds and the studies all happen before the loop, so none of
    // them is timed.
    store::Database& db = b.db();
    fillYear(db);
    BenchDialogs dialogs;
    store::Session s(db, dialogs, kYear);
    s.login.loginCode = "bench";
    s.login.operatorCode = "bench";
    for (int r = 1; r <= kRounds; ++r)
        calc::transferRound(s, roundOf(r));
    addStudies(s);
    double calcMs = 0, recordedMs = 0, toolboxMs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // The three stages run in order on the same session and are each timed separately. The
        // plain calculation comes first, then the calculation with its record on the same rows,
        // then the toolbox reading what they left.
        calc::calculateYear(s, {});
        calcMs = double(t.nsecsElapsed()) / 1e6;
        t.restart();
        iso::calculateWithRecord(s, {});
        recordedMs = double(t.nsecsElapsed()) / 1e6;
        t.restart();
        toolbox(s);
        toolboxMs = double(t.nsecsElapsed()) / 1e6;
    }
    state.counters["calc_ms"] = calcMs;
    state.counters["calc_with_record_ms"] = recordedMs;
    state.counters["toolbox_ms"] = toolboxMs;
    // Both percentages are relative to the plain calculation. For example, calc 2000 ms, record
    // 2300 ms and toolbox 500 ms give record_pct 15 and toolbox_pct 25.
    state.counters["toolbox_pct"] = 100 * toolboxMs / calcMs;
    state.counters["record_pct"] = 100 * (recordedMs - calcMs) / calcMs;
    state.counters["rows"] = db.scalar("SELECT count(*) FROM TQ_Badania").toInt();
}

void BM_IsoYearSqlite(benchmark::State& state) { yearWithToolbox(state, BenchDatabase::Backend::SQLite); }
void BM_IsoYearPostgres(benchmark::State& state) { yearWithToolbox(state, BenchDatabase::Backend::PostgreSQL); }
// Each benchmark runs one iteration, so the counters hold that single run's times.
BENCHMARK(BM_IsoYearSqlite)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_IsoYearPostgres)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
