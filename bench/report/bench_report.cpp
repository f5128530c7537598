// The report of a set of three samples with their tables: 300 laboratories
// and the reserved codes on the year's list, 60 components per sample with
// their eight rows of statistics (55,440 calculation rows), the twelve
// tables as spreadsheets and in the document. Each iteration writes a fresh
// database and report; the counter peak_rss_MiB is the process's peak
// resident memory when the report is written (getrusage), which the report
// must keep under 100 MB. SQLite.
#include "report/report.h"
#include "store/installer.h"
#include "store/sharedops.h"

#include "benchdb.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <random>
#include <sys/resource.h>

namespace {

constexpr int kLabs = 300;
constexpr int kComponents = 60;
const QStringList kSamples{"GM 2021.1.1", "GM 2021.1.2", "GM 2021.1.3"};

void fill(store::Database& db, int seed)
{
    store::ensureSchema(db);
    store::Transaction tx(db);
    std::mt19937 rng(seed);
    std::normal_distribution<double> spread(0.0, 0.06);
    QStringList codes;
    for (int lab = 1; lab <= kLabs; ++lab)
        codes << QString("LAB%1").arg(lab, 3, 10, QChar('0'));
    codes += store::reservedCodes();
    store::PreparedStatement lab(db, "INSERT INTO TQ_Laboratoria (Nr, Kod_lab, Rok) VALUES (?, ?, 2021)");
    for (int i = 0; i < codes.size(); ++i)
        lab.run({i + 1, codes[i]});
    store::PreparedStatement row(db, "INSERT INTO TQ_Badania (Id, Kod_lab, Kod_operatora, Probka, Skladnik, Nr, "
                                     "Wynik_wej, Niepewnosc, Z_score2, zeta, Rok, Blok) "
                                     "VALUES (?, ?, 'b', ?, ?, ?, ?, ?, ?, ?, 2021, ?)");
    int id = 1;
    for (const QString& sample : kSamples)
        for (const QString& code : codes)
            for (int c = 1; c <= kComponents; ++c) {
                const double e = spread(rng);
                const double v = store::roundDecimal(std::pow(10.0, c % 5 - 1) * std::exp(e), 5);
                const bool reserved = store::isReservedCode(code);
                const QVariant none;
                row.run({id++, code, sample, QString("Składnik (%1)").arg(c), c, v,
                         reserved ? none : QVariant(store::roundDecimal(v * 0.1, 5)),
                         reserved ? none : QVariant(std::round(e / 0.03 * 100) / 100),
                         reserved ? none : QVariant(std::round(e / 0.05 * 100) / 100), false});
            }
    tx.commit();
}

double peakResidentMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

void BM_ReportOfThreeSamplesWithTables(benchmark::State& state)
{
    int tables = 0;
    int seed = 2021;
    for (auto _ : state) {
        state.PauseTiming();
        BenchDatabase b(BenchDatabase::Backend::SQLite);
        fill(b.db(), seed++);
        BenchDialogs d;
        store::Session s(b.db(), d, "2021");
        QTemporaryDir dir;
        const QString templatePath = dir.filePath(report::TemplateFileName);
        report::writeReportTemplate(templatePath);
        report::ReportRequest r;
        r.templatePath = templatePath;
        r.outputFolder = dir.filePath("raport");
        r.sampleList = kSamples;
        r.setSize = 3;
        r.tables = true;
        state.ResumeTiming();
        const report::ReportOutcome out = makeReport(s, r, {});
        state.PauseTiming();
        if (!out.ok)
            state.SkipWithError(out.error.toStdString().c_str());
        tables = out.tables;
        state.ResumeTiming();
    }
    state.counters["tables"] = tables;
    state.counters["peak_rss_MiB"] = peakResidentMiB();
}
BENCHMARK(BM_ReportOfThreeSamplesWithTables)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
