#include "builtinpasswords.h"
#include "clirun.h"
#include "scripteddialogs.h"
#include "testdb.h"

#include "admin/operations.h"
#include "calc/calculation.h"
#include "store/sharedops.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <future>

using namespace calc;

namespace {

const QString kYear = "2021";
const QStringList kSamples{"GM 2021.1.1", "GM 2021.1.2"};

// Dialogs of the first workstation: the other one acts while this one's
// run is under way (at its first progress report).
class InterleavedDialogs : public ScriptedDialogs {
public:
    std::function<void()> meanwhile;
    void progress(int, int) override
    {
        if (auto f = std::exchange(meanwhile, nullptr))
            f();
    }
};

// Two samples of two components, twelve laboratories each; every result
// keeps its value when formatted, so that a run repeated gives what one run
// gives.
void addYear(store::Database& db)
{
    int id = 1;
    store::Transaction tx(db);
    for (const QString& sample : kSamples) {
        for (int nr = 1; nr <= 2; ++nr) {
            for (int lab = 0; lab < 12; ++lab) {
                const double value = 20.0 + nr * 3.1 + lab * 1.3 + (lab == 11 ? 40 : 0);
                db.execute("INSERT INTO TQ_Badania (Id, Kod_lab, Kod_operatora, Probka, Skladnik, Nr, Wynik_wej, "
                           "Niepewnosc, Dane, Blok, Rok) VALUES (?, ?, 'org1', ?, ?, ?, ?, 0.8, ?, ?, 2021)",
                           {id++, QString("L%1").arg(lab + 1, 2, 10, QLatin1Char('0')), sample,
                            nr == 1 ? "pH" : "K2O", nr, value, QString::number(value).replace('.', ','), false});
            }
        }
    }
    db.execute("INSERT INTO TQ_Szablony (Id, Runda, Nr, Sek, Lp, Skladnik, RSD) VALUES (1, 'GM wzór.1', 1, 1, 1, 'pH', 10)");
    tx.commit();
}

// Every row as the calculations leave it, identifiers and times aside.
QStringList snapshot(store::Database& db)
{
    QStringList rows;
    QSqlQuery q = db.query("SELECT Kod_lab, Probka, Skladnik, Nr, Wynik_wej, Wynik, Obliczenia, Status, Z_score, "
                           "zeta, Z_score2, zeta2, Dane, Sek, Lp, Blok FROM TQ_Badania "
                           "ORDER BY Probka, Nr, Kod_lab, Lp");
    while (q.next()) {
        QStringList values;
        for (int i = 0; i < 16; ++i)
            values << q.value(i).toString();
        rows << values.join('|');
    }
    return rows;
}

int reservedRows(store::Database& db)
{
    return db.scalar("SELECT count(*) FROM TQ_Badania WHERE Sek = 99").toInt();
}

// The state one run leaves on a database of its own.
QStringList oneRun(const QString& backend, bool rsd2Zero)
{
    TestDb t = makeTestDb(backend, false);
    addYear(*t.db);
    ScriptedDialogs d;
    store::Session s(*t.db, d, kYear);
    s.login.operatorCode = "org1";
    CalculationSettings settings;
    settings.rsd2Zero = rsd2Zero;
    if (!calculateYear(s, settings).ok)
        qFatal("reference run failed");
    return snapshot(*t.db);
}

bool toldBusy(const QStringList& shown)
{
    for (const QString& line : shown)
        if (line.contains(QStringLiteral("Inna stacja robocza")))
            return true;
    return false;
}

}  // namespace

class TestCalcConcurrency : public QObject {
    Q_OBJECT

private slots:
    void secondWorkstationTakesItsTurn_data();
    void secondWorkstationTakesItsTurn();
    void simultaneousCommandsStoreOneRunAfterAnother_data();
    void simultaneousCommandsStoreOneRunAfterAnother();
    void archiveIsAllOrNothing_data();
    void archiveIsAllOrNothing();
};

void TestCalcConcurrency::secondWorkstationTakesItsTurn_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<bool>("firstWholeYear");
    QTest::addColumn<QString>("second");
    for (const QString& b : testBackends()) {
        for (const bool year : {true, false}) {
            const QString first = year ? " year, then " : " sample, then ";
            for (const char* second : {"year", "sample", "RSD2 = 0", "deletion", "formatting", "trial copy"})
                QTest::newRow(qPrintable(b + first + second)) << b << year << QString(second);
        }
    }
}

// While one workstation calculates, another starts a calculation,
// deletion, formatting or trial copy of the same sample: it waits, and told
// in Polish that the sample is being calculated, changes nothing; the rows
// are those of the first run alone. Once that has ended, the second one's
// turn goes through.
void TestCalcConcurrency::secondWorkstationTakesItsTurn()
{
    QFETCH(QString, backend);
    QFETCH(bool, firstWholeYear);
    QFETCH(QString, second);
    const QStringList expected = oneRun(backend, false);

    TestDb t = makeTestDb(backend, false);
    addYear(*t.db);
    InterleavedDialogs d1;
    store::Session s1(*t.db, d1, kYear);
    s1.login.operatorCode = "org1";
    std::unique_ptr<store::Database> other = reopen(t);
    // A short wait: the test needs the refusal, not the patience.
    other->setLockWait(200);
    ScriptedDialogs d2;
    store::Session s2(*other, d2, kYear);
    s2.login.operatorCode = "org2";

    const auto secondRun = [&] {
        d2.texts << SampleDeletionPassword;
        d2.yesNo << true << false;
        if (second == "year")
            return calculateYear(s2, {}).ok;
        if (second == "sample")
            return calculateSample(s2, kSamples[0], {}).ok;
        if (second == "RSD2 = 0")
            return calculateSample(s2, kSamples[0], {true, false}).ok;
        if (second == "deletion")
            return deleteSample(s2, kSamples[0]) == SampleDeletionOutcome::Deleted;
        if (second == "formatting")
            return formatYear(s2) >= 0;
        return store::guarded(d2, store::OnError::ServerText, [&] { copySampleToTrial(s2, kSamples[0]); });
    };
    bool secondDone = true;
    d1.meanwhile = [&] { secondDone = secondRun(); };
    const SeriesResult first = firstWholeYear ? calculateYear(s1, {}) : calculateSample(s1, kSamples[0], {});
    QVERIFY(first.ok);
    QVERIFY(!d1.meanwhile);  // the second workstation did try
    QVERIFY2(!secondDone, qPrintable(d2.shown.join("\n")));
    QVERIFY2(toldBusy(d2.shown), qPrintable(d2.shown.join("\n")));
    QVERIFY2(d1.errors.isEmpty(), qPrintable(d1.errors.join("\n")));
    QCOMPARE(reservedRows(*t.db), firstWholeYear ? 32 : 16);
    if (firstWholeYear)
        QCOMPARE(snapshot(*t.db), expected);
    QCOMPARE(t.db->scalar("SELECT count(*) FROM TQ_Badania_test").toInt(), 0);

    d2.shown.clear();
    QVERIFY2(secondRun(), qPrintable(d2.shown.join("\n")));
    QVERIFY(!toldBusy(d2.shown));
}

void TestCalcConcurrency::simultaneousCommandsStoreOneRunAfterAnother_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<bool>("mixed");
    for (const QString& b : testBackends()) {
        QTest::newRow(qPrintable(b + " eight year calculations")) << b << false;
        QTest::newRow(qPrintable(b + " plain and RSD2 = 0 calculations")) << b << true;
    }
}

// Eight workstations' command lines calculate the year at once. Each one
// either does its run or is told in Polish that another workstation is
// calculating; none meets a deadlock, and the rows are those of one whole
// run (the last), never parts of several or several runs' statistics.
void TestCalcConcurrency::simultaneousCommandsStoreOneRunAfterAnother()
{
    QFETCH(QString, backend);
    QFETCH(bool, mixed);
    const QStringList plain = oneRun(backend, false);
    const QStringList zero = mixed ? oneRun(backend, true) : QStringList();

    TestDb t = makeTestDb(backend, false);
    addYear(*t.db);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList connection;
    QStringList env;
    if (backend == "sqlite") {
        connection = {"--db", t.db->params().database};
    } else {
        const store::ConnectionParams p = t.db->params();
        env = {"VELTRA_DB1_DRIVER=QPSQL", "VELTRA_DB1_NAME=" + p.database, "VELTRA_DB1_HOST=" + p.host,
               "VELTRA_DB1_PORT=" + QString::number(p.port), "VELTRA_DB1_USER=" + p.user};
    }
    std::vector<std::future<CliRun>> runs;
    for (int i = 0; i < 8; ++i) {
        QStringList args = connection + QStringList{"calculate", "--year", kYear};
        if (mixed && i % 2 == 1)
            args << "--rsd2-zero";
        runs.push_back(std::async(std::launch::async, [args, env, &dir] {
            return runCli(VELTRA_CLI, dir.path(), args, env);
        }));
    }
    int done = 0;
    for (auto& f : runs) {
        const CliRun r = f.get();
        QVERIFY2(!r.err.contains("deadlock", Qt::CaseInsensitive), qPrintable(r.err));
        if (r.exitCode == 0)
            ++done;
        else
            QVERIFY2(r.exitCode == 1 && r.err.contains(QStringLiteral("Inna stacja robocza")), qPrintable(r.err));
    }
    QVERIFY(done > 0);
    QCOMPARE(reservedRows(*t.db), 32);
    const QStringList stored = snapshot(*t.db);
    QVERIFY(stored == plain || (mixed && stored == zero));
}

void TestCalcConcurrency::archiveIsAllOrNothing_data()
{
    QTest::addColumn<QString>("backend");
    for (const QString& b : testBackends())
        QTest::newRow(qPrintable(b)) << b;
}

// An archive whose second copy cannot be made (its name is an index's)
// makes none: the first copy goes back too, and the user is told.
void TestCalcConcurrency::archiveIsAllOrNothing()
{
    QFETCH(QString, backend);
    TestDb t = makeTestDb(backend, false);
    addYear(*t.db);
    t.db->execute("CREATE INDEX TQ_Arkusze_x ON TQ_Probki (Probka)");
    ScriptedDialogs d;
    const admin::ArchiveOutcome out = admin::archiveTables(*t.db, d, "x", {"TQ_Badania", "TQ_Arkusze"});
    QVERIFY(out.copied.isEmpty());
    QCOMPARE(d.errors.size(), 1);
    QVERIFY(!t.db->hasTable("TQ_Badania_x"));
    // Once the name is free, the archive is made whole.
    t.db->execute("DROP INDEX TQ_Arkusze_x");
    d.errors.clear();
    QCOMPARE(admin::archiveTables(*t.db, d, "x", {"TQ_Badania", "TQ_Arkusze"}).copied,
             QStringList({"TQ_Badania_x", "TQ_Arkusze_x"}));
    QVERIFY(d.errors.isEmpty());
    QCOMPARE(t.db->scalar("SELECT count(*) FROM TQ_Badania_x").toInt(), 48);
}

QTEST_GUILESS_MAIN(TestCalcConcurrency)
#include "tst_calc_concurrency.moc"
