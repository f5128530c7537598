/*
 * Checks the approval list of a round and the saving of one approval. A fixture writes the round's
 * sample row with its test deadline, a year's laboratory list and sheets of four rows for five
 * laboratory codes. confirmations returns the rows shown to the user, one per laboratory. The
 * approval flag and date come from the laboratory's first sheet row, and the deadline from the
 * sample row. saveConfirmation writes an edited flag and date back to the row whose Id the
 * Confirmation carries.
 */
#include "scripteddialogs.h"
#include "testdb.h"

#include "results/confirmations.h"

#include <QtTest>

using namespace results;

namespace {

const QString kRound = "GM 2021.1";

// Each instance builds a fresh test database for one backend, with the session set to the year
// 2021.
struct Fixture {
    TestDb t;
    ScriptedDialogs d;
    store::Session s;
    int nextId = 1;
    explicit Fixture(const QString& backend) : t(makeTestDb(backend, false)), s(*t.db, d, "2021")
    {
        // The round's row in TQ_Probki carries the deadline 2021-04-30 that every confirmation
        // shows.
        db().execute("INSERT INTO TQ_Probki (Probka, Nr, Rok, Status, Termin_badan) VALUES (?, 1, '2021', 'Ge', ?)",
                     {kRound, QDateTime(QDate(2021, 4, 30), QTime(0, 0))});
        int nr = 1;
        // L004 is left off this list even though it gets sheets below, and [X*] is on the list.
        for (const QString lab : {"L001", "L002", "L003", "[X*]"})
            db().execute("INSERT INTO TQ_Laboratoria (Nr, Kod_lab, Laboratorium, Rok) VALUES (?, ?, ?, 2021)",
                         {nr++, lab, "Laboratorium " + lab});
        // Two sections each; the approval sits on section 1's first row.
        addSheet("L002", "False", QVariant());
        addSheet("L001", "True", QDateTime(QDate(2021, 4, 20), QTime(10, 15)));
        addSheet("L003", QVariant(), QVariant());
        addSheet("L004", "True", QDateTime(QDate(2021, 4, 21), QTime(9, 0)));  // not on the year's list
        addSheet("[X*]", QVariant(), QVariant());
    }
    store::Database& db() { return *t.db; }
    // Writes four rows for one laboratory: sections 1 and 2, each with positions 1 and 2. Only
    // section 1, position 1 gets the flag and date. The other rows get nulls typed as QString and
    // QDateTime, so each backend is sent a typed NULL.
    void addSheet(const QString& lab, const QVariant& flag, const QVariant& when)
    {
        for (int sek = 1; sek <= 2; ++sek)
            for (int lp = 1; lp <= 2; ++lp) {
                const bool first = sek == 1 && lp == 1;
                db().execute("INSERT INTO TQ_Arkusze (Id, Runda, Kod_lab, Rok, Nr, Sek, Lp, Skladnik, Zatwierdzil2, "
                             "Data_zatw) VALUES (?, ?, ?, 2021, 1, ?, ?, 'pH', ?, ?)",
                             {nextId++, kRound, lab, sek, lp,
                              first ? flag : QVariant(QMetaType::fromType<QString>()),
                              first ? when : QVariant(QMetaType::fromType<QDateTime>())});
            }
    }
};

}  // namespace

class TestConfirmations : public QObject {
    Q_OBJECT

private slots:
    void roundCode_data();
    void roundCode();
    void oneRowPerLaboratory_data();
    void oneRowPerLaboratory();
    void editWritesTheApprovalRow_data();
    void editWritesTheApprovalRow();
};

// The code is the prefix, a space, the year, a dot and the number. An empty number leaves the
// trailing dot, as in "GO 2021.".
void TestConfirmations::roundCode_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("code");
    QTest::newRow("GM 1") << "GM" << "1" << "GM 2021.1";
    QTest::newRow("UW 5") << "UW" << "5" << "UW 2021.5";
    QTest::newRow("number empty") << "GO" << "" << "GO 2021.";
}

void TestConfirmations::roundCode()
{
    QFETCH(QString, prefix);
    QFETCH(QString, number);
    QFETCH(QString, code);
    QCOMPARE(confirmationRound(prefix, "2021", number), code);
}

void TestConfirmations::oneRowPerLaboratory_data()
{
    QTest::addColumn<QString>("backend");
    for (const QString& b : testBackends())
        QTest::newRow(qPrintable(b)) << b;
}

// Each confirmation is flattened into one '|'-joined line. Its colour is printed as six hex digits
// padded with zeros.
void TestConfirmations::oneRowPerLaboratory()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    const QVector<Confirmation> list = confirmations(f.s, kRound);
    QStringList rows;
    for (const Confirmation& c : list)
        rows << QString("%1|%2|%3|%4|%5|%6|%7")
                    .arg(c.runda, c.kodLab, c.laboratorium, c.zatwierdzil.toString(),
                         c.dataZatw.toDateTime().toString("yyyy-MM-dd hh:mm"),
                         c.terminBadan.toDateTime().toString("yyyy-MM-dd"))
                    .arg(confirmationColour(c), 6, 16, QLatin1Char('0'));
    // L004 is absent because it is not on the year's list, and [X*] is absent although it is. The
    // approved L001 gets a different colour from the unapproved L002 and the empty L003.
    QCOMPARE(rows, (QStringList{"GM 2021.1|L001|Laboratorium L001|True|2021-04-20 10:15|2021-04-30|b7f9b5",
                                "GM 2021.1|L002|Laboratorium L002|False||2021-04-30|dbc5bf",
                                "GM 2021.1|L003|Laboratorium L003|||2021-04-30|dbc5bf"}));
    // Codes are matched whole. "GM 2021." is not treated as a prefix of "GM 2021.1", and a round
    // with no sheets yields no rows.
    QVERIFY(confirmations(f.s, "GM 2021.").isEmpty());
    QVERIFY(confirmations(f.s, "GM 2021.2").isEmpty());
}

void TestConfirmations::editWritesTheApprovalRow_data()
{
    oneRowPerLaboratory_data();
}

void TestConfirmations::editWritesTheApprovalRow()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    // Index 2 is L003 in the order the previous test checks.
    Confirmation c = confirmations(f.s, kRound)[2];
    QCOMPARE(c.kodLab, QString("L003"));
    c.zatwierdzil = "True";
    c.dataZatw = QDateTime(QDate(2021, 4, 25), QTime(8, 30));
    saveConfirmation(f.s, c);
    const Confirmation back = confirmations(f.s, kRound)[2];
    QVERIFY(back.approved());
    QCOMPARE(back.dataZatw.toDateTime(), QDateTime(QDate(2021, 4, 25), QTime(8, 30)));
    // Only the approval row changed.
    QCOMPARE(f.db().scalar("SELECT count(*) FROM TQ_Arkusze WHERE Zatwierdzil2 = 'True'").toInt(), 3);
    // A row gone is refused with the laboratory named, nothing written.
    f.db().execute("DELETE FROM TQ_Arkusze WHERE Id = ?", {c.id});
    try {
        saveConfirmation(f.s, c);
        QFAIL("a missing row was not refused");
    } catch (const store::DbError& e) {
        QVERIFY(e.text().contains("L003"));
    }
}

QTEST_GUILESS_MAIN(TestConfirmations)
#include "tst_confirmations.moc"
