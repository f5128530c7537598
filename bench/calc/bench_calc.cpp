// Full calculation of one sample and component for growing numbers of results.

#include "calc/engine/number_text.h"
#include "calc/engine/worksheet.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>

namespace {

// Results spread log-normally around an assigned value, reported with two
// decimals, about 3 % of them gross errors (a wrong unit or a slipped digit).
std::vector<calc::SourceRow> realisticResults(int n)
{
    std::mt19937 rng(12345u + static_cast<unsigned>(n));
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
    const auto rows = realisticResults(static_cast<int>(state.range(0)));
    calc::CalculationOptions options;
    options.tmpl.rsd = 10;
    int steps = 0;
    for (auto _ : state) {
        calc::CalculationRun run = calc::runCalculation(rows, options);
        steps = run.outcome.steps;
        benchmark::DoNotOptimize(run);
    }
    state.counters["steps"] = steps + 1;
    state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(fullCalculation)
    ->Arg(10)->Arg(30)->Arg(100)->Arg(300)->Arg(1000)->Arg(10000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oNLogN);

BENCHMARK_MAIN();
