// The performance chart of one component with 60 and 500 laboratories: its
// rows read from TQ_Badania (SQLite, and PostgreSQL when VELTRA_TEST_PG names
// a server), and the chart drawn into a 1600 by 1000 picture.
#include "charts/chartdata.h"
#include "charts/drawing/performancechart.h"
#include "store/installer.h"

#include <QRandomGenerator>
#include "benchdb.h"

#include <benchmark/benchmark.h>

namespace {

const QString kYear = "2026";
const QString kSample = "GM 2026.1.1";

// Prepares the year's database, then writes one pH row of kSample per laboratory in one
// transaction. Each row has uncertainty 0.3 and a result from 6.00 to 7.99: bounded(200) gives 0
// to 199, divided by 100 and added to 6.
void fill(store::Database& db, int laboratories)
{
    store::prepareDatabase(db, kYear);
    store::Transaction tx(db);
    auto* rng = QRandomGenerator::global();
    int id = 1;
    auto add = [&](const QString& lab, double w, const QVariant& wynik) {
        db.execute("INSERT INTO TQ_Badania (Id, Kod_lab, Kod_operatora, Probka, Skladnik, Nr, Wynik_wej, Niepewnosc, "
                   "Wynik, Blok, Rok) VALUES (?, ?, 'bench', ?, 'pH', 1, ?, ?, ?, ?, 2026)",
                   {id++, lab, kSample, w, 0.3, wynik, false});
    };
    for (int i = 0; i < laboratories; ++i) {
        const double w = 6 + rng->bounded(200) / 100.0;
        add(QString("LAB%1").arg(i + 1, 3, 10, QLatin1Char('0')), w, w);
    }
    // The bracketed rows are stored beside the laboratories in the same component, each with input
    // and result 7.
    for (const char* code : {"[X*]", "[S*]", "[Ux]", "[Ur]", "[SD]", "[RSD]"})
        add(QString::fromLatin1(code), 7, 7);
    // The [Qpt] row carries 0.4 as its input value and a null result.
    add("[Qpt]", 0.4, QVariant(QMetaType::fromType<double>()));
    tx.commit();
}

charts::ChartOptions options()
{
    charts::ChartOptions o;
    o.hideGross = true;
    return o;
}

// The database is filled once, before timing starts. Each iteration times only loadChart reading
// the same rows. When skipUnlessAvailable returns false, nothing is filled or timed.
void read(benchmark::State& state, BenchDatabase::Backend backend)
{
    BenchDatabase b(backend);
    if (!b.skipUnlessAvailable(state))
        return;
    fill(b.db(), int(state.range(0)));
    for (auto _ : state) {
        const charts::ChartData d = charts::loadChart(b.db(), kYear, kSample, {QString("pH"), 1}, options());
        benchmark::DoNotOptimize(d.points.size());
    }
}

void BM_ReadSqlite(benchmark::State& s) { read(s, BenchDatabase::Backend::SQLite); }
void BM_ReadPostgres(benchmark::State& s) { read(s, BenchDatabase::Backend::PostgreSQL); }

// Draws from data built in memory, with no database, so only the rendering is timed. The points
// are scattered like those of fill, and the image is rebuilt every iteration.
void BM_Render(benchmark::State& state)
{
    charts::ChartData d;
    d.title = kSample + " składnik: pH";
    d.year = kYear;
    d.x = 7;
    d.ur = 0.2;
    d.s = d.qpt = 0.4;
    d.axisStep = charts::axisStep(d.x);
    auto* rng = QRandomGenerator::global();
    for (int i = 0; i < state.range(0); ++i) {
        const double w = 6 + rng->bounded(200) / 100.0;
        d.points.push_back({QString("LAB%1").arg(i + 1, 3, 10, QLatin1Char('0')), w, 0.3, false, w});
    }
    for (auto _ : state) {
        const QImage image = charts::renderChart(d);
        benchmark::DoNotOptimize(image.constBits());
    }
}

// state.range(0) gives the number of laboratories, here 60 or 500.
BENCHMARK(BM_ReadSqlite)->Arg(60)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPostgres)->Arg(60)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Render)->Arg(60)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace
