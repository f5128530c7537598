// The registration page of one laboratory with 60 components in each of its
// eleven sheets (and the hidden sections): refresh of all fourteen sections,
// "Rejestracja", and "Zapisz" after typing, on SQLite and (when
// VELTRA_TEST_PG names a server, "host:port", user postgres) PostgreSQL.
// The results change before every iteration, so every refresh reads new data.
#include "sheets/sheettypes.h"
#include "sheets/widgets/registrationpage.h"
#include "store/dataset.h"
#include "store/installer.h"

#include <QApplication>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUuid>
#include "benchdb.h"

#include <benchmark/benchmark.h>

namespace {

using QuietDialogs = BenchDialogs;

constexpr int kComponents = 60;
const QString kYear = "2026";
const QString kLab = "LAB001";

void fill(store::Database& db)
{
    // The schema is prepared first, outside the transaction; all inserted rows then share one
    // commit.
    store::prepareDatabase(db, kYear);
    store::Transaction tx(db);
    int id = 1;
    for (const sheets::SheetType& type : sheets::sheetTypes()) {
        // Each sheet type gets one row in TQ_Probki for round 1 of kYear.
        const QString round = sheets::roundCode(type.prefix, kYear, "1");
        db.execute("INSERT INTO TQ_Probki (Probka, Nr, Rok, Status, Termin_badan) VALUES (?, ?, ?, 'Ge', ?)",
                   {round, type.nr, kYear, QDateTime(QDate(2099, 12, 31), QTime(0, 0))});
        // Section 1 holds kComponents rows; type 1 adds sections 2 and 3 and type 2 adds section
        // 2, with 10 rows each, so type 1 gets 60 + 10 + 10 = 80 rows. Ids count on from 1 across
        // all sheets.
        QList<int> sections{1};
        if (type.nr == 1)
            sections << 2 << 3;
        if (type.nr == 2)
            sections << 2;
        for (int sek : sections)
            for (int lp = 1; lp <= (sek == 1 ? kComponents : 10); ++lp)
                db.execute("INSERT INTO TQ_Arkusze (Id, Runda, Nr, Sek, Lp, Kod_lab, Laboratorium, Rok, Skladnik, "
                           "Jedn) VALUES (?, ?, ?, ?, ?, ?, 'Laboratorium benchmarku', 2026, ?, 'mg/kg')",
                           {id++, round, type.nr, sek, lp, kLab, QString("Składnik %1").arg(lp)});
    }
    tx.commit();
}

void newResults(store::Database& db)
{
    // One UPDATE without WHERE puts the same four random values in every row: bounded(1000) / 10.0
    // gives 0.0 to 99.9, bounded(100) / 100.0 gives 0.00 to 0.99.
    auto* rng = QRandomGenerator::global();
    db.execute("UPDATE TQ_Arkusze SET Wynik1 = ?, Niepewn1 = ?, Wynik2 = ?, Wynik3 = ?",
               {rng->bounded(1000) / 10.0, rng->bounded(100) / 100.0, rng->bounded(1000) / 10.0,
                rng->bounded(1000) / 10.0});
}

// Members are built in declaration order: dialogs, then the session that refers to them, then the
// page built on the session.
struct Page {
    QuietDialogs dialogs;
    store::Session session;
    sheets::RegistrationPage page;
    // The comma expression runs prepare() on the session before the page is constructed, so the
    // page starts with the login fields already set.
    explicit Page(store::Database& db) : session(db, dialogs, kYear), page((prepare(session), session))
    {
        page.resize(1280, 720);
        page.applyPermissions();
    }
    static int prepare(store::Session& s)
    {
        s.login.loginCode = s.login.operatorCode = "bench";
        s.login.labCode = kLab;
        s.login.permissionClass = 3;
        return 0;
    }
};

enum class Step { Refresh, Register, Save };

void run(benchmark::State& state, store::Database& db, Step step)
{
    Page p(db);
    for (auto _ : state) {
        // Setup outside the measured time: new results, and for Register and Save a refresh first
        // so the page holds them.
        state.PauseTiming();
        newResults(db);
        if (step != Step::Refresh)
            p.page.refresh();
        if (step == Step::Save) {
            p.page.startRegistration();
            // One typed value in the current row of every sheet.
            for (const sheets::SheetType& type : sheets::sheetTypes()) {
                // Section 1 of each sheet; the text is set as typed, with a comma.
                store::DataSet* d = p.page.section(type.nr, 1);
                d->setData(d->index(d->current(), d->fieldIndex("Wynik1")), "12,345", Qt::EditRole);
            }
        }
        state.ResumeTiming();
        // Only this one call per iteration is timed.
        switch (step) {
        case Step::Refresh: p.page.refresh(); break;
        case Step::Register: p.page.startRegistration(); break;
        case Step::Save: p.page.save(); break;
        }
        state.PauseTiming();
        // A registration started in the timed part is saved untimed, so the next iteration does
        // not start with one still open.
        if (step == Step::Register)
            p.page.save();
        // Queued Qt events are handled untimed, so they do not pile up across iterations.
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

void on(benchmark::State& state, BenchDatabase::Backend backend, Step step)
{
    // The database, its rows and the Page are set up once per benchmark run, before the timed
    // loop.
    BenchDatabase b(backend);
    if (!b.skipUnlessAvailable(state))
        return;
    fill(b.db());
    run(state, b.db(), step);
}

void onSqlite(benchmark::State& state, Step step)
{
    on(state, BenchDatabase::Backend::SQLite, step);
}

void onPostgres(benchmark::State& state, Step step)
{
    on(state, BenchDatabase::Backend::PostgreSQL, step);
}

// Six benchmarks, each step on each backend, reported in milliseconds.
void BM_RefreshSqlite(benchmark::State& s) { onSqlite(s, Step::Refresh); }
void BM_RegisterSqlite(benchmark::State& s) { onSqlite(s, Step::Register); }
void BM_SaveSqlite(benchmark::State& s) { onSqlite(s, Step::Save); }
void BM_RefreshPostgres(benchmark::State& s) { onPostgres(s, Step::Refresh); }
void BM_RegisterPostgres(benchmark::State& s) { onPostgres(s, Step::Register); }
void BM_SavePostgres(benchmark::State& s) { onPostgres(s, Step::Save); }
BENCHMARK(BM_RefreshSqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegisterSqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveSqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshPostgres)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegisterPostgres)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavePostgres)->Unit(benchmark::kMillisecond);

}  // namespace
