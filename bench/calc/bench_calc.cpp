// Full calculation of one sample and component for growing numbers of results,
// on a new data set every iteration (so that branch prediction never learns
// the sort), beside a floor: one sort of the values and the linear passes of
// the same number of steps.

#include "calc/engine/number_text.h"
#include "calc/engine/worksheet.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

namespace {

// Results spread log-normally around an assigned value, reported with two
// decimals, about 3 % of them gross errors (a wrong unit or a slipped digit).
std::vector<calc::SourceRow> realisticResults(int n, unsigned seed)
{
    std::mt19937 rng(12345u + static_cast<unsigned>(n) * 7919u + seed);
    std::normal_distribution<double> spread(0.0, 0.08);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    const double grossFactors[] = {0.1, 0.2, 5.0, 10.0};
    std::vector<calc::SourceRow> rows;
    rows.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        double value = 12.5 * std::exp(spread(rng));
        if (uniform(rng) < 0.03)
            value *= grossFactors[static_cast<int>(uniform(rng) * 4) % 4];
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", value);
        calc::SourceRow row;
        row.kodLab = "L" + std::to_string(i + 1);
        row.dane = text;
        row.wynikWej = calc::storeDecimalText(row.dane, 5);
        if (uniform(rng) < 0.9)
            row.niepewnosc = calc::storeDecimal(value * 0.15, 5);
        rows.push_back(std::move(row));
    }
    return rows;
}

void fullCalculation(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    calc::CalculationOptions options;
    options.tmpl.rsd = 10;
    long steps = 0;
    unsigned seed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto rows = realisticResults(n, ++seed);
        state.ResumeTiming();
        calc::CalculationRun run = calc::runCalculation(rows, options);
        steps += run.outcome.steps + 1;
        benchmark::DoNotOptimize(run);
    }
    state.counters["steps"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kAvgIterations);
    state.SetComplexityN(state.range(0));
}

// The floor: what any implementation must do at least. One sort of the
// reported values, then per step one pass that winsorises at the limits and
// sums the values and their squares. The steps are those the full
// calculation takes on the same data set (counted outside the timing).
void floorOfCalculation(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    calc::CalculationOptions options;
    long stepsTotal = 0;
    unsigned seed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto rows = realisticResults(n, ++seed);
        const int steps = calc::runCalculation(rows, options).outcome.steps + 1;
        std::vector<double> values;
        values.reserve(rows.size());
        for (const auto& r : rows)
            values.push_back(*r.wynikWej);
        state.ResumeTiming();
        std::sort(values.begin(), values.end());
        double x = values[values.size() / 2];
        double s = 1.483 * std::fabs(values[values.size() / 4] - x);
        for (int k = 0; k < steps; ++k) {
            const double lo = x - 1.5 * s, hi = x + 1.5 * s;
            double sum = 0, squares = 0;
            for (double v : values) {
                const double w = std::clamp(v, lo, hi);
                sum += w;
                squares += w * w;
            }
            x = sum / static_cast<double>(n);
            s = 1.134 * std::sqrt(std::max(0.0, (squares - sum * x) / static_cast<double>(n - 1)));
        }
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(s);
        stepsTotal += steps;
    }
    state.counters["steps"] = benchmark::Counter(static_cast<double>(stepsTotal), benchmark::Counter::kAvgIterations);
}

} // namespace

BENCHMARK(fullCalculation)
    ->Arg(10)->Arg(30)->Arg(100)->Arg(300)->Arg(1000)->Arg(10000)->Arg(100000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oNLogN);
BENCHMARK(floorOfCalculation)
    ->Arg(10)->Arg(30)->Arg(100)->Arg(300)->Arg(1000)->Arg(10000)->Arg(100000)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
