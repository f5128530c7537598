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
#include <benchmark/benchmark.h>

namespace {

class QuietDialogs : public store::Dialogs {
public:
    bool askYesNo(const QString&, const QString&) override { return true; }
    std::optional<QString> askText(const QString&, const QString&, const QString&, bool) override { return {}; }
    void message(const QString&, const QString&) override {}
    void error(const QString& text) override { qFatal("%s", qPrintable(text)); }
    void showWait(const QString&) override {}
    void closeWait() override {}
};

constexpr int kComponents = 60;
const QString kYear = "2026";
const QString kLab = "LAB001";

void fill(store::Database& db)
{
    store::prepareDatabase(db, kYear);
    store::Transaction tx(db);
    int id = 1;
    for (const sheets::SheetType& type : sheets::sheetTypes()) {
        const QString round = sheets::roundCode(type.prefix, kYear, "1");
        db.execute("INSERT INTO TQ_Probki (Probka, Nr, Rok, Status, Termin_badan) VALUES (?, ?, ?, 'Ge', ?)",
                   {round, type.nr, kYear, QDateTime(QDate(2099, 12, 31), QTime(0, 0))});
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
    auto* rng = QRandomGenerator::global();
    db.execute("UPDATE TQ_Arkusze SET Wynik1 = ?, Niepewn1 = ?, Wynik2 = ?, Wynik3 = ?",
               {rng->bounded(1000) / 10.0, rng->bounded(100) / 100.0, rng->bounded(1000) / 10.0,
                rng->bounded(1000) / 10.0});
}

struct Page {
    QuietDialogs dialogs;
    store::Session session;
    sheets::RegistrationPage page;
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
        state.PauseTiming();
        newResults(db);
        if (step != Step::Refresh)
            p.page.refresh();
        if (step == Step::Save) {
            p.page.startRegistration();
            // One typed value in the current row of every sheet.
            for (const sheets::SheetType& type : sheets::sheetTypes()) {
                store::DataSet* d = p.page.section(type.nr, 1);
                d->setData(d->index(d->current(), d->fieldIndex("Wynik1")), "12,345", Qt::EditRole);
            }
        }
        state.ResumeTiming();
        switch (step) {
        case Step::Refresh: p.page.refresh(); break;
        case Step::Register: p.page.startRegistration(); break;
        case Step::Save: p.page.save(); break;
        }
        state.PauseTiming();
        if (step == Step::Register)
            p.page.save();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

std::unique_ptr<store::Database> sqlite(QTemporaryDir& dir)
{
    store::ConnectionParams p;
    p.database = dir.filePath("bench.sqlite");
    auto db = store::Database::open(p);
    fill(*db);
    return db;
}

struct PgDatabase {
    store::ConnectionParams admin;
    QString name;
    std::unique_ptr<store::Database> db;
    PgDatabase()
    {
        const QString server = QProcessEnvironment::systemEnvironment().value("VELTRA_TEST_PG");
        if (server.isEmpty())
            return;
        admin.driver = "QPSQL";
        admin.host = server.section(':', 0, 0);
        admin.port = server.section(':', 1, 1).toInt();
        admin.user = "postgres";
        admin.database = "postgres";
        name = "veltra_b_" + QUuid::createUuid().toString(QUuid::Id128).left(12);
        store::Database::open(admin)->execute("CREATE DATABASE " + name);
        store::ConnectionParams q = admin;
        q.database = name;
        db = store::Database::open(q);
        fill(*db);
    }
    ~PgDatabase()
    {
        if (!db)
            return;
        db.reset();
        store::Database::open(admin)->execute("DROP DATABASE " + name + " WITH (FORCE)");
    }
};

void onSqlite(benchmark::State& state, Step step)
{
    QTemporaryDir dir;
    auto db = sqlite(dir);
    run(state, *db, step);
}

void onPostgres(benchmark::State& state, Step step)
{
    PgDatabase pg;
    if (!pg.db) {
        state.SkipWithError("VELTRA_TEST_PG not set");
        for (auto _ : state) {
        }
        return;
    }
    run(state, *pg.db, step);
}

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

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
