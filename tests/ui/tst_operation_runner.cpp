/*
 * Tests ui::runOperation with two checks. In the first, the work runs on a thread other than the
 * test's, through a Session whose database object differs from the caller's but has the same year
 * and operator. The questions and messages it raises are shown on the test's thread, and a failure
 * it does not handle comes back as Failed with one error shown. In the second, pressing cancel at
 * a progress call rolls back the open transaction and returns Cancelled, while a press after the
 * commit leaves the rows and the outcome Finished.
 */
#include "scripteddialogs.h"
#include "testdb.h"

#include "store/session.h"
#include "ui/operationrunner.h"

#include <QThread>
#include <QtTest>

namespace {

// Records on which thread the questions and messages were shown.
struct ThreadDialogs : ScriptedDialogs {
    // One entry per dialog call, in call order, so the comparisons below check both how many calls
    // were made and where each one ran.
    QList<QThread*> threads;
    bool askYesNo(const QString& text, const QString& caption) override
    {
        threads << QThread::currentThread();
        return ScriptedDialogs::askYesNo(text, caption);
    }
    void message(const QString& text, const QString& caption) override
    {
        threads << QThread::currentThread();
        ScriptedDialogs::message(text, caption);
    }
    void error(const QString& text) override
    {
        threads << QThread::currentThread();
        ScriptedDialogs::error(text);
    }
};

// Counts through the test's own connection, so it sees only rows that the worker's connection has
// committed.
int laboratories(store::Database& db)
{
    return db.scalar("SELECT count(*) FROM TQ_Laboratoria").toInt();
}

void addLaboratory(store::Database& db, const QString& code)
{
    db.execute("INSERT INTO TQ_Laboratoria (Nr, Kod_lab, Rok) VALUES (1, ?, 2021)", {code});
}

}  // namespace

class TestOperationRunner : public QObject {
    Q_OBJECT

private slots:
    void workRunsOnItsOwnConnectionAndAsksThroughTheWindow_data();
    void workRunsOnItsOwnConnectionAndAsksThroughTheWindow();
    void cancelTakesBackOnlyWhatIsNotCommitted_data();
    void cancelTakesBackOnlyWhatIsNotCommitted();
};

void TestOperationRunner::workRunsOnItsOwnConnectionAndAsksThroughTheWindow_data()
{
    QTest::addColumn<QString>("backend");
    for (const QString& b : testBackends())
        QTest::newRow(qPrintable(b)) << b;
}

void TestOperationRunner::workRunsOnItsOwnConnectionAndAsksThroughTheWindow()
{
    QFETCH(QString, backend);
    TestDb t = makeTestDb(backend, false);
    ThreadDialogs d;
    store::Session s(*t.db, d, "2021");
    s.login.operatorCode = "org1";
    QThread* workThread = nullptr;
    bool ownConnection = false;
    QString year, operatorCode;
    // Queues the single Yes that the work's askYesNo consumes; without it the row would not be
    // added and the count would stay 0.
    d.yesNo << true;
    const ui::OperationOutcome outcome = ui::runOperation(s, [&](store::Session& own) {
        workThread = QThread::currentThread();
        // Comparing addresses shows the runner passed a separate database object rather than the
        // caller's.
        ownConnection = &own.db != &s.db;
        year = own.year;
        operatorCode = own.login.operatorCode;
        if (own.dialogs.askYesNo("Czy dodać?", "Próba")) {
            store::Transaction tx(own.db);
            addLaboratory(own.db, "L01");
            tx.commit();
        }
        own.dialogs.message("Dodano.", {});
    });
    QCOMPARE(outcome, ui::OperationOutcome::Finished);
    QVERIFY(workThread && workThread != QThread::currentThread());
    QVERIFY(ownConnection);
    QCOMPARE(year, QString("2021"));
    QCOMPARE(operatorCode, QString("org1"));
    // A question is recorded as "?" plus its text and its caption in brackets; a message with an
    // empty caption is recorded as its text alone.
    QCOMPARE(d.shown, (QStringList{"?Czy dodać? [Próba]", "Dodano."}));
    // Both calls made inside the work ran on the test's thread, not on workThread.
    QCOMPARE(d.threads, (QList<QThread*>{QThread::currentThread(), QThread::currentThread()}));
    QCOMPARE(laboratories(*t.db), 1);

    // A refusal the work leaves to the runner is shown, by the window.
    d.threads.clear();
    // The insert runs without a transaction or a catch, so its failure reaches the runner, which
    // must report it.
    const ui::OperationOutcome failed =
        ui::runOperation(s, [&](store::Session& own) { addLaboratory(own.db, "L0123456789ABC"); });  // too long
    QCOMPARE(failed, ui::OperationOutcome::Failed);
    QCOMPARE(d.errors.size(), 1);
    QCOMPARE(d.threads, QList<QThread*>{QThread::currentThread()});
    // Still 1, so the rejected row was not stored next to L01.
    QCOMPARE(laboratories(*t.db), 1);
}

void TestOperationRunner::cancelTakesBackOnlyWhatIsNotCommitted_data()
{
    QTest::addColumn<QString>("backend");
    // Chooses whether the cancel press lands while the transaction is open (progress 1 of 2) or
    // only after the commit (progress 2 of 2).
    QTest::addColumn<bool>("beforeCommit");
    for (const QString& b : testBackends()) {
        QTest::newRow(qPrintable(b + " inside the transaction")) << b << true;
        QTest::newRow(qPrintable(b + " after the commit")) << b << false;
    }
}

void TestOperationRunner::cancelTakesBackOnlyWhatIsNotCommitted()
{
    QFETCH(QString, backend);
    QFETCH(bool, beforeCommit);
    TestDb t = makeTestDb(backend, false);
    ScriptedDialogs d;
    store::Session s(*t.db, d, "2021");
    // "Anuluj" pressed at the first progress.
    d.onProgress = [&](int, int) {
        if (d.cancel)
            d.cancel();
    };
    bool wentOn = false;
    const ui::OperationOutcome outcome = ui::runOperation(s, [&](store::Session& own) {
        store::Transaction tx(own.db);
        addLaboratory(own.db, "L01");
        if (beforeCommit)
            own.dialogs.progress(1, 2);
        addLaboratory(own.db, "L02");
        tx.commit();
        own.dialogs.progress(2, 2);
        wentOn = true;
    });
    if (beforeCommit) {
        QCOMPARE(outcome, ui::OperationOutcome::Cancelled);
        // Zero means L01, written before the press, was rolled back with the uncommitted
        // transaction, and wentOn shows the work stopped at that progress call.
        QCOMPARE(laboratories(*t.db), 0);
        QVERIFY(!wentOn);
    } else {
        // What is committed stays, and the work is not cut short.
        QCOMPARE(outcome, ui::OperationOutcome::Finished);
        QCOMPARE(laboratories(*t.db), 2);
        QVERIFY(wentOn);
    }
    QVERIFY(d.errors.isEmpty());
    QVERIFY(!d.cancel);
}

QTEST_MAIN(TestOperationRunner)
#include "tst_operation_runner.moc"
