// The registration page's work for one laboratory whose sheets have 60
// components each, in a database holding the sheets of 60 laboratories for
// two rounds of all eleven sheet types (about 80,000 sheet rows):
// - loading the fourteen section data sets (the refresh),
// - typing a whole sheet: every row edited and posted as the cursor leaves it,
// - "Zapisz": the edited current row of each of the fourteen data sets posted,
// - "Wyczyść" of the mineral-soils sheet with its hidden sections,
// - the approval (test, question, write).
// SQLite always; PostgreSQL when VELTRA_TEST_PG names a server ("host:port",
// user postgres). Each runs on the schema as declared (argument 0) and with
// an index on TQ_Arkusze (Kod_lab, Rok, Nr, Sek) (argument 1), which the
// declared schema does not have. Data changed by an iteration are put back,
// untimed, before the next one.
#include "sheets/sections.h"
#include "sheets/sheetops.h"
#include "store/dataset.h"
#include "store/installer.h"
#include "store/sharedops.h"

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QUuid>
#include "benchdb.h"

#include <benchmark/benchmark.h>
#include <memory>

namespace {

using YesDialogs = BenchDialogs;

constexpr int kLabs = 60;
constexpr int kComponents = 60;
constexpr int kHiddenRows = 10;
const QString kYear = "2021";
const QString kLab = "LAB030";

QString labCode(int i)
{
    return QString("LAB%1").arg(i, 3, 10, QChar('0'));
}

void fill(store::Database& db)
{
    store::ensureSchema(db);
    store::Transaction tx(db);
    store::PreparedStatement insert(db, "INSERT INTO TQ_Arkusze (Id, Runda, Nr, Sek, Lp, Kod_lab, Laboratorium, Rok, "
                                        "Skladnik, Jedn, Mineral_Ekstrakcja, Detekcja) VALUES (?, ?, ?, ?, ?, ?, ?, "
                                        "2021, ?, 'mg/kg', ?, ?)");
    int id = 1;
    for (int round = 1; round <= 2; ++round)
        for (int lab = 1; lab <= kLabs; ++lab)
            for (const auto& type : sheets::sheetTypes()) {
                const QString runda = sheets::roundCode(type.prefix, kYear, QString::number(round));
                for (const sheets::Section& s : sheets::sectionsOf(type))
                    for (int lp = 1; lp <= (s.sek == 1 ? kComponents : kHiddenRows); ++lp)
                        insert.run({id++, runda, type.nr, s.sek, lp, labCode(lab), "Laboratorium " + labCode(lab),
                                    QString("Składnik %1").arg(lp), "WK", QVariant()});
            }
    for (const auto& type : sheets::sheetTypes())
        db.execute("INSERT INTO TQ_Probki (Probka, Nr, Rok, Termin_badan) VALUES (?, ?, ?, ?)",
                   {sheets::roundCode(type.prefix, kYear, "1"), type.nr, kYear, QDateTime(QDate(2021, 6, 30), QTime())});
    tx.commit();
}

// Puts back the sheets of the laboratory as generated.
void reset(store::Database& db)
{
    db.execute("UPDATE TQ_Arkusze SET zn1 = NULL, Wynik1 = NULL, Niepewn1 = NULL, zn2 = NULL, Wynik2 = NULL, "
               "Niepewn2 = NULL, zn3 = NULL, Wynik3 = NULL, Niepewn3 = NULL, Detekcja = NULL, Uwagi = NULL, "
               "Zatwierdzil2 = NULL, Data_zatw = NULL WHERE Kod_lab = ?",
               {kLab});
}

// The results of a sheet of the laboratory written at once (untimed setup).
void fillResults(store::Database& db, int nr)
{
    db.execute("UPDATE TQ_Arkusze SET Wynik1 = 10.125, Niepewn1 = 0.51, Wynik2 = 11.25, Niepewn2 = 0.52, "
               "Wynik3 = 12.375, Niepewn3 = 0.53, Detekcja = 'ICP-OES' WHERE Kod_lab = ? AND Nr = ?",
               {kLab, nr});
}

// A whole sheet typed in: three results with uncertainties on every row.
void typeResults(store::Database& db, store::Session& session, int nr)
{
    const sheets::SectionQuery q = sheets::sectionQuery(session.login, {sheets::SheetSource::Sheets, kYear, kLab, "1"},
                                                        {nr, 1});
    store::DataSet data(db);
    data.open(q.table, q.sql, q.params);
    for (int row = 0; row < data.size(); ++row) {
        data.setCurrent(row);  // posts the row before
        for (int k = 1; k <= 3; ++k) {
            data.setValue(QString("Wynik%1").arg(k), 10.0 + row + k * 0.125);
            data.setValue(QString("Niepewn%1").arg(k), 0.5 + k * 0.01);
        }
        data.setValue("Detekcja", "ICP-OES");
    }
    data.post();
}

// The database of each backend, filled once for all benchmarks of it and
// dropped before the program ends.
std::unique_ptr<BenchDatabase> g_backends[2];

BenchDatabase* backend(bool postgres)
{
    std::unique_ptr<BenchDatabase>& b = g_backends[postgres ? 1 : 0];
    if (b)
        return b.get();
    b = std::make_unique<BenchDatabase>(postgres ? BenchDatabase::Backend::PostgreSQL : BenchDatabase::Backend::SQLite);
    if (!b->available()) {
        b.reset();
        return nullptr;
    }
    fill(b->db());
    return b.get();
}

template <typename Body>
void run(benchmark::State& state, bool postgres, Body body)
{
    BenchDatabase* b = backend(postgres);
    if (!b) {
        state.SkipWithError("VELTRA_TEST_PG not set");
        for (auto _ : state) {
        }
        return;
    }
    if (state.range(0))
        b->db().execute("CREATE INDEX IF NOT EXISTS bench_sheet_rows ON TQ_Arkusze (Kod_lab, Rok, Nr, Sek)");
    else
        b->db().execute("DROP INDEX IF EXISTS bench_sheet_rows");
    YesDialogs dialogs;
    store::Session session(b->db(), dialogs, kYear);
    session.login.loginCode = "bench";
    session.login.labCode = kLab;
    session.login.permissionClass = 3;
    try {
        body(state, b->db(), session);
    } catch (const store::DbError& e) {
        state.SkipWithError(e.text().toUtf8().constData());
    }
}

// "Odśwież listę": the fourteen sections of the laboratory opened.
void loadSections(benchmark::State& state, store::Database& db, store::Session& session)
{
    int rows = 0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<store::DataSet>> sets;
        rows = 0;
        for (const sheets::Section& s : sheets::sections()) {
            const sheets::SectionQuery q =
                sheets::sectionQuery(session.login, {sheets::SheetSource::Sheets, kYear, "any", "1"}, s);
            auto data = std::make_unique<store::DataSet>(db);
            data->open(q.table, q.sql, q.params);
            rows += data->size();
            sets.push_back(std::move(data));
        }
        benchmark::DoNotOptimize(rows);
    }
    if (rows != 11 * kComponents + 3 * kHiddenRows)
        state.SkipWithError("wrong number of rows");
    state.counters["rows"] = rows;
}

// Typing a whole sheet of 60 rows, each row posted as the cursor leaves it
// (opening the section included).
void postSheet(benchmark::State& state, store::Database& db, store::Session& session)
{
    for (auto _ : state) {
        state.PauseTiming();
        reset(db);
        state.ResumeTiming();
        typeResults(db, session, 4);
    }
    state.counters["rows"] = kComponents;
    if (db.scalar("SELECT count(Wynik3) FROM TQ_Arkusze WHERE Kod_lab = ? AND Nr = 4 AND Runda = 'RM 2021.1'", {kLab})
            .toInt()
        != kComponents)
        state.SkipWithError("rows not written");
}

// "Zapisz": a value typed in the current row of each of the fourteen open
// data sets, then every data set posted (opening them is not timed).
void save(benchmark::State& state, store::Database& db, store::Session& session)
{
    for (auto _ : state) {
        state.PauseTiming();
        reset(db);
        std::vector<std::unique_ptr<store::DataSet>> sets;
        for (const sheets::Section& s : sheets::sections()) {
            const sheets::SectionQuery q =
                sheets::sectionQuery(session.login, {sheets::SheetSource::Sheets, kYear, kLab, "1"}, s);
            auto data = std::make_unique<store::DataSet>(db);
            data->open(q.table, q.sql, q.params);
            data->setCurrent(data->size() / 2);
            data->setValue("Wynik1", 12.345);
            sets.push_back(std::move(data));
        }
        state.ResumeTiming();
        for (auto& data : sets)
            data->post();
    }
}

// "Wyczyść" of the mineral-soils sheet and its hidden sections.
void clearSheet(benchmark::State& state, store::Database& db, store::Session& session)
{
    for (auto _ : state) {
        state.PauseTiming();
        reset(db);
        fillResults(db, 1);
        state.ResumeTiming();
        const sheets::ClearResult r =
            sheets::clearSheetPage(session, {{sheets::SheetSource::Sheets, kYear, kLab, "1"}, 1});
        if (r.rows != kComponents)
            state.SkipWithError("wrong number of rows cleared");
    }
}

// The approval box: the sheet test over the stored sheet, the question, the write.
void approve(benchmark::State& state, store::Database& db, store::Session& session)
{
    for (auto _ : state) {
        state.PauseTiming();
        reset(db);
        fillResults(db, 4);
        state.ResumeTiming();
        const sheets::ApprovalResult r =
            sheets::pressApproval(session, {{sheets::SheetSource::Sheets, kYear, kLab, "1"}, 4});
        if (r.outcome != sheets::ApprovalOutcome::Approved)
            state.SkipWithError("not approved");
    }
}

void BM_LoadSectionsSqlite(benchmark::State& s) { run(s, false, loadSections); }
void BM_LoadSectionsPostgres(benchmark::State& s) { run(s, true, loadSections); }
void BM_PostSheetSqlite(benchmark::State& s) { run(s, false, postSheet); }
void BM_PostSheetPostgres(benchmark::State& s) { run(s, true, postSheet); }
void BM_SaveSqlite(benchmark::State& s) { run(s, false, save); }
void BM_SavePostgres(benchmark::State& s) { run(s, true, save); }
void BM_ClearSheetSqlite(benchmark::State& s) { run(s, false, clearSheet); }
void BM_ClearSheetPostgres(benchmark::State& s) { run(s, true, clearSheet); }
void BM_ApproveSqlite(benchmark::State& s) { run(s, false, approve); }
void BM_ApprovePostgres(benchmark::State& s) { run(s, true, approve); }
BENCHMARK(BM_LoadSectionsSqlite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSectionsPostgres)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// Each iteration of these takes a second or more: a few are enough.
BENCHMARK(BM_PostSheetSqlite)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostSheetPostgres)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveSqlite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavePostgres)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClearSheetSqlite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClearSheetPostgres)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApproveSqlite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApprovePostgres)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (auto& b : g_backends)
        b.reset();
    return 0;
}
