// The demonstration year's results: entered by most laboratories of each
// generated round (also the rounds handed over to calculation), never by the
// organiser's laboratory, and every sheet approved in it passes the sheet
// test. Its templates preset every method code the sheets cannot be given.
#include "scripteddialogs.h"
#include "testdb.h"

#include "demo/demodata.h"
#include "sheets/sheetops.h"
#include "sheets/sheettest.h"
#include "store/sharedops.h"

#include <QSqlQuery>
#include <QtTest>

using namespace sheets;

class TestDemoResults : public QObject {
    Q_OBJECT
private slots:
    // One data row per backend.
    void results_data()
    {
        QTest::addColumn<QString>("backend");
        for (const auto& b : testBackends())
            QTest::newRow(qPrintable(b)) << b;
    }
    void results();
};

void TestDemoResults::results()
{
    QFETCH(QString, backend);
    TestDb t = makeTestDb(backend, false);
    // A server database goes again however the test ends.
    struct Drop {
        TestDb& t;
        ~Drop()
        {
            if (t.backend != "postgres")
                return;
            store::ConnectionParams p = t.db->params();
            const QString name = p.database;
            // The connection is released first, because PostgreSQL will not drop a database that
            // still has a session.
            t.db.reset();
            p.database = "postgres";
            store::Database::open(p)->execute("DROP DATABASE " + name);
        }
    } drop{t};
    const demo::DemoSummary summary = demo::fillDemoData(*t.db, "2021");
    // Some result sheets come approved, but not all of them.
    QVERIFY(summary.approvedSheets > 0);
    QVERIFY(summary.approvedSheets < summary.resultSheets);

    ScriptedDialogs d;
    store::Session s(*t.db, d, "2021");
    s.login.permissionClass = 0;
    QSqlQuery templates = t.db->query("SELECT Nr, Lp, Skladnik, Mineral_Ekstrakcja, Detekcja FROM TQ_Szablony "
                                      "WHERE Sek = 1 ORDER BY Nr, Runda, Lp");
    // For every template's first section, each method column the sheet type cannot reach must be
    // preset. A failure names the component and the missing columns.
    while (templates.next()) {
        const QStringList missing =
            unreachableMethodColumns(*sheetTypeByNr(templates.value(0).toInt()), templates.value(1),
                                     templates.value(3), templates.value(4));
        QVERIFY2(missing.isEmpty(), qPrintable(templates.value(2).toString() + ": " + missing.join(", ")));
    }

    // Rounds handed over to calculation ("Ba") keep their sheets too.
    QSqlQuery rounds = t.db->query("SELECT Probka, Nr, Status FROM TQ_Probki WHERE Status IN ('Ge', 'Ba') "
                                   "ORDER BY Probka");
    QVector<QPair<QString, int>> generated;
    QStringList statuses;
    while (rounds.next()) {
        generated << qMakePair(rounds.value(0).toString(), rounds.value(1).toInt());
        statuses << rounds.value(2).toString();
    }
    QVERIFY(statuses.contains("Ge") && statuses.contains("Ba"));
    for (const auto& [round, nr] : generated) {
        QSqlQuery labs = t.db->query("SELECT DISTINCT Kod_lab FROM TQ_Arkusze WHERE Runda = ? ORDER BY Kod_lab", {round});
        int withResults = 0, all = 0;
        while (labs.next()) {
            const QString lab = labs.value(0).toString();
            ++all;
            // section('.', -1) takes the text after the last dot, so 'GO 2021.2' gives '2'.
            const SheetRef ref{{SheetSource::Sheets, "2021", lab, round.section('.', -1)}, nr};
            const auto rows = storedSheet(s, ref);
            bool any = false;
            for (const auto& r : rows)
                any = any || !r.value("wynik1").isNull();
            withResults += any;
            // OrganiserLab and OLS02 must have entered nothing.
            if (lab == QLatin1String(store::OrganiserLab) || lab == "OLS02")
                QVERIFY2(!any, qPrintable(round + " " + lab));
            // GDA01 must have results that are still unapproved.
            if (lab == "GDA01")
                QVERIFY2(any && !isApproved(*t.db, ref.selection, nr), qPrintable(round));
            // Every approved sheet must pass the sheet test and carry an approval date.
            if (isApproved(*t.db, ref.selection, nr)) {
                QVERIFY2(testStoredSheet(*sheetTypeByNr(nr), rows).passed, qPrintable(round + " " + lab));
                QVERIFY(!rows.first().value("data_zatw").isNull());
            }
        }
        // Most laboratories, not all of them.
        QVERIFY2(withResults * 10 >= all * 6 && withResults < all, qPrintable(round));
    }
}

QTEST_GUILESS_MAIN(TestDemoResults)
#include "tst_demo_results.moc"
