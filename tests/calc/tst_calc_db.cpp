/*
 * Exercises the calculation module against a real database on each backend that testBackends()
 * returns: transfer of sheet rows into calculation rows, component, sample and year calculations
 * with the reserved rows they write, Dane formatting, sample deletion, letter case and refused
 * writes. Each test builds a fresh Fixture, whose TestDb, scripted dialogs and 2021 session under
 * operator org1 are shared by the helpers that insert rounds, sheet rows, results and template
 * RSDs. Answers are queued on the scripted dialogs (yesNo, texts) before the call that asks for
 * them, and what was shown, reported or flagged is read back afterwards. Expected statistics come
 * from the case 22 JSON file and are compared after rounding.
 */
#include "builtinpasswords.h"
#include "scripteddialogs.h"
#include "testdb.h"

#include "calc/calculation.h"
#include "calc/transfer.h"
#include "store/sharedops.h"
#include "store/textkey.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace calc;

namespace {

// Year the session opens; addResult and addSheetRow also store it as the integer Rok through
// kYear.toInt().
const QString kYear = "2021";
// Round whose sheet rows a transfer reads; the transfer test expects result columns 1 to 3 to land
// in samples "GM 2021.1.1" to "GM 2021.1.3".
const QString kRound = "GM 2021.1";
// Every row written by addResult belongs to this one sample.
const QString kSample = "GM 2021.1.1";

// A null QVariant that still carries the QString type, for text columns that must receive NULL;
// nullNumber does the same with double.
QVariant nullText() { return QVariant(QMetaType::fromType<QString>()); }
QVariant nullNumber() { return QVariant(QMetaType::fromType<double>()); }

// A NULL or non-numeric scalar reads as 0 through QVariant::toInt.
int count(store::Database& db, const QString& sql, const QVariantList& params = {})
{
    return db.scalar(sql, params).toInt();
}

// The members are constructed in declaration order, so the session is built after the database and
// dialogs it takes by reference; moving s above t or d would hand it unconstructed members.
struct Fixture {
    TestDb t;
    ScriptedDialogs d;
    store::Session s;
    // Login and operator code org1 with permission class 1; tests that need a refused write change
    // operatorCode afterwards.
    explicit Fixture(const QString& backend) : t(makeTestDb(backend, false)), s(*t.db, d, kYear)
    {
        s.login.loginCode = "org1";
        s.login.operatorCode = "org1";
        s.login.permissionClass = 1;
    }
    store::Database& db() { return *t.db; }

    // A NULL status (nullText) gives a round without status, which transferOfEmptyRound still
    // expects to transfer.
    void addRound(const QVariant& status)
    {
        db().execute("INSERT INTO TQ_Probki (Probka, Nr, Rok, Status) VALUES (?, 1, ?, ?)", {kRound, kYear, status});
    }
    // A sheet row: results, uncertainties, signs and blocks of samples 1 to 3.
    void addSheetRow(int id, const QString& lab, int lp, const QString& component, const QVariantList& wyniki,
                     const QVariantList& signs = {nullText(), nullText(), nullText()},
                     const QVariantList& blocks = {false, false, false})
    {
        // Nr and Sek are fixed at 1 and Niepewn3 is always NULL, which is why the transfer test
        // expects the third sample's row to have no uncertainty.
        db().execute("INSERT INTO TQ_Arkusze (Id, Runda, Kod_lab, Rok, Nr, Sek, Lp, Skladnik, Wynik1, Wynik2, Wynik3, "
                     "Niepewn1, Niepewn2, Niepewn3, zn1, zn2, zn3, Blok1, Blok2, Blok3) "
                     "VALUES (?, ?, ?, ?, 1, 1, ?, ?, ?, ?, ?, 0.5, 0.5, NULL, ?, ?, ?, ?, ?, ?)",
                     {id, kRound, lab, kYear.toInt(), lp, component, wyniki[0], wyniki[1], wyniki[2], signs[0],
                      signs[1], signs[2], blocks[0], blocks[1], blocks[2]});
    }
    // A calculation row as a transfer leaves it.
    void addResult(int id, const QString& lab, const QString& component, int nr, const QVariant& wynik,
                   const QVariant& niepewnosc = 0.5, const QVariant& zn = nullText(), const QVariant& blok = false,
                   const QString& table = "TQ_Badania")
    {
        // The table name is spliced in, so the same helper fills TQ_Badania or the test table.
        // Dane is the sign followed by the result with a decimal comma: zn "<" and 12.3 give
        // "<12,3", a null sign and 5.5 give "5,5", and a null result gives a null Dane.
        db().execute(QString("INSERT INTO %1 (Id, Kod_lab, Kod_operatora, Probka, Skladnik, Nr, Wynik_wej, Niepewnosc, "
                             "Dane, Zn, Blok, Rok) VALUES (?, ?, 'org1', ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                         .arg(table),
                     {id, lab, kSample, component, nr, wynik, niepewnosc,
                      wynik.isNull() ? nullText() : QVariant(zn.toString() + wynik.toString().replace('.', ',')), zn,
                      blok, kYear.toInt()});
    }
    // The Id is the current row count plus one, so ids stay distinct only while template rows are
    // added through this helper alone.
    void addTemplateRsd(const QString& component, double rsd)
    {
        db().execute("INSERT INTO TQ_Szablony (Id, Runda, Nr, Sek, Lp, Skladnik, RSD) VALUES (?, 'GM wzór.1', 1, 1, 1, ?, ?)",
                     {count(db(), "SELECT count(*) FROM TQ_Szablony") + 1, component, rsd});
    }
    // Case 22 of the independently computed data sets: eight results.
    void addCase22(const QString& component = "pH", int nr = 1, const QString& table = "TQ_Badania", int firstId = 1)
    {
        // Laboratories L001 to L008 (three digits, zero-padded) get these values in order, with
        // ids firstId to firstId+7; 100 is the one far-off result.
        const QList<double> values{1, 2, 3, 4, 100, 2.5, 3.5, 1.5};
        for (int i = 0; i < values.size(); ++i)
            addResult(firstId + i, QString("L%1").arg(i + 1, 3, 10, QLatin1Char('0')), component, nr, values[i], 0.5,
                      nullText(), false, table);
    }
    // Returns whatever the scalar query yields, without conversion.
    QVariant value(const QString& sql, const QVariantList& params = {}) { return db().scalar(sql, params); }
    // Reserved rows carry a statistic's name such as "[X*]" as Kod_lab and its value in Wynik_wej,
    // so this reads a statistic by name.
    double stat(const QString& code, const QString& table = "TQ_Badania")
    {
        return value(QString("SELECT Wynik_wej FROM %1 WHERE Kod_lab = ?").arg(table), {code}).toDouble();
    }
};

// qFatal stops the whole test binary when the file cannot be opened; unreadable JSON yields an
// empty object, so every expected value would read as 0.
QJsonObject case22()
{
    QFile f(QStringLiteral(VELTRA_CALC_DATA_DIR "/cases/22_one_to_four_and_100.json"));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("case 22 missing");
    return QJsonDocument::fromJson(f.readAll()).object();
}

// Example: 2.345678 at two places becomes 234.5678, rounds to 235 and returns 2.35; QCOMPARE then
// compares the doubles fuzzily.
double rounded(const QVariant& v, int places)
{
    return std::round(v.toDouble() * std::pow(10, places)) / std::pow(10, places);
}

}  // namespace

// Slots come in groups: transfer, calculation, formatting with series and deletion, then key and
// score consistency; most pair a _data slot that adds one row per backend.
class TestCalcDb : public QObject {
    Q_OBJECT

private slots:
    void transfer_data();
    void transfer();
    void transferTwiceOrDeclined_data();
    void transferTwiceOrDeclined();
    void transferOfEmptyRound_data();
    void transferOfEmptyRound();
    void refusedTransferLeavesNothing_data();
    void refusedTransferLeavesNothing();
    void transferKeepsTypedTexts_data();
    void transferKeepsTypedTexts();

    void calculationMatchesIndependentReference_data();
    void calculationMatchesIndependentReference();
    void recalculationReplacesReservedRows_data();
    void recalculationReplacesReservedRows();
    void fewerThanEightOnlyResets_data();
    void fewerThanEightOnlyResets();
    void rsd2ZeroAndTestMode_data();
    void rsd2ZeroAndTestMode();
    void refusedWriteRollsBackTheComponent_data();
    void refusedWriteRollsBackTheComponent();
    void bothBackendsStoreTheSameYear();

    void formatDane_data();
    void formatDane();
    void seriesCalculatesAndFormats_data();
    void seriesCalculatesAndFormats();
    void deleteSample_data();
    void deleteSample();

    void staleScoresAreCleared_data();
    void staleScoresAreCleared();
    void textKeyComparesAsTheDatabase_data();
    void textKeyComparesAsTheDatabase();
    void letterCaseMakesOneComponent_data();
    void letterCaseMakesOneComponent();
    void scoresWithoutMeaningAreTold_data();
    void scoresWithoutMeaningAreTold();
};

// One row per backend; several other _data slots reuse it.
void TestCalcDb::transfer_data()
{
    QTest::addColumn<QString>("backend");
    for (const QString& b : testBackends())
        QTest::newRow(qPrintable(b)) << b;
}

void TestCalcDb::transfer()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    // The round starts with status "Ge", which a transfer moves to "Ba".
    f.addRound("Ge");
    // Results 1 and 3 filled, 2 empty; a single blank as the third sign.
    f.addSheetRow(1, "LAB01", 1, "pH", {5.5, nullNumber(), 6.25}, {nullText(), nullText(), " "});
    // A signed result, a blocked zero result, an empty third.
    f.addSheetRow(2, "LAB01", 2, "P2O5", {12.3, 0, nullNumber()}, {"<", nullText(), nullText()}, {false, true, false});
    // Nothing filled: no calculation row.
    f.addSheetRow(3, "LAB02", 1, "pH", {nullNumber(), nullNumber(), nullNumber()});
    // Another round's sheet stays where it is.
    f.db().execute("INSERT INTO TQ_Arkusze (Id, Runda, Kod_lab, Rok, Lp, Wynik1) VALUES (4, 'GM 2021.2', 'LAB01', 2021, 1, 7)");
    // Answers the one yes/no question the transfer asks before it writes.
    f.d.yesNo << true;

    const TransferResult r = transferRound(f.s, kRound);
    QCOMPARE(r.outcome, TransferOutcome::Transferred);
    // Four rows: sheet row 1 gives results 1 and 3, sheet row 2 gives 12.3 and the blocked zero,
    // sheet row 3 gives none. sheetRows counts the three rows of this round; the other round's row
    // is not read.
    QCOMPARE(r.rows, 4);
    QCOMPARE(r.sheetRows, 3);
    // The text has two blanks between the colon and the count.
    QCOMPARE(transferCountText(r.rows), QStringLiteral("Zaczytano pozycji:  4"));
    QCOMPARE(f.d.messages.last(), QStringLiteral("Zaczytano dane. Przeprowadź obliczenia"));
    QCOMPARE(f.value("SELECT Status FROM TQ_Probki WHERE Probka = ?", {kRound}).toString(), QStringLiteral("Ba"));
    // Each transfer adds one history row with status 'BAD'.
    QCOMPARE(count(f.db(), "SELECT count(*) FROM TQ_Historia WHERE Status = 'BAD'"), 1);

    // Columns are read back by index below, so their order here must match the checks.
    QSqlQuery q = f.db().query("SELECT Id, Kod_lab, Probka, Skladnik, Wynik_wej, Niepewnosc, Dane, Zn, Blok, Nr, Rok, "
                               "Kod_operatora, Wynik, Status FROM TQ_Badania ORDER BY Id");
    struct Expected {
        QString probka, skladnik;
        double wynik;
        QString dane;
        QVariant zn;
        bool blok;
        int nr;
        QVariant niepewnosc;
    };
    // In Id order; the sample suffix comes from the result column and Nr from the sheet row's Lp.
    // The blank third sign stays in Dane (" 6,25") while Zn stays NULL.
    const QList<Expected> expected{
        {"GM 2021.1.1", "pH", 5.5, "5,5", QVariant(), false, 1, 0.5},
        {"GM 2021.1.3", "pH", 6.25, " 6,25", QVariant(), false, 1, QVariant()},
        {"GM 2021.1.1", "P2O5", 12.3, "<12,3", "<", false, 2, 0.5},
        {"GM 2021.1.2", "P2O5", 0, "0", QVariant(), true, 2, 0.5},
    };
    int i = 0;
    while (q.next()) {
        QVERIFY(i < expected.size());
        const Expected& e = expected[i];
        // Ids are assigned from 1 in the order of the expected list.
        QCOMPARE(q.value(0).toInt(), i + 1);
        QCOMPARE(q.value(1).toString(), QStringLiteral("LAB01"));
        QCOMPARE(q.value(2).toString(), e.probka);
        QCOMPARE(q.value(3).toString(), e.skladnik);
        QCOMPARE(q.value(4).toDouble(), e.wynik);
        QCOMPARE(q.value(5).isNull(), e.niepewnosc.isNull());
        QCOMPARE(q.value(6).toString(), e.dane);
        QCOMPARE(q.value(7).isNull(), e.zn.isNull());
        QCOMPARE(q.value(7).toString(), e.zn.toString());
        QCOMPARE(q.value(8).toBool(), e.blok);
        QCOMPARE(q.value(9).toInt(), e.nr);
        QCOMPARE(q.value(10).toInt(), 2021);
        QCOMPARE(q.value(11).toString(), QStringLiteral("org1"));
        // Wynik and Status stay NULL until a calculation runs.
        QVERIFY(q.value(12).isNull());
        QVERIFY(q.value(13).isNull());
        ++i;
    }
    // Fails if the query returned fewer rows than expected.
    QCOMPARE(i, expected.size());
}

void TestCalcDb::transferTwiceOrDeclined_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<bool>("declineFirst");
    for (const QString& b : testBackends()) {
        // A first transfer confirmed, then repeated.
        QTest::newRow(qPrintable(b + " twice")) << b << false;
        // The first transfer's question answered No.
        QTest::newRow(qPrintable(b + " declined")) << b << true;
    }
}

void TestCalcDb::transferTwiceOrDeclined()
{
    QFETCH(QString, backend);
    QFETCH(bool, declineFirst);
    Fixture f(backend);
    f.addRound("Ge");
    f.addSheetRow(1, "LAB01", 1, "pH", {5.5, 5.6, 5.7});
    // Yes for the "twice" row, No for the "declined" row.
    f.d.yesNo << !declineFirst;
    const TransferResult first = transferRound(f.s, kRound);
    // A declined transfer writes no calculation row, no history row, and leaves the round at "Ge".
    if (declineFirst) {
        QCOMPARE(first.outcome, TransferOutcome::Declined);
        QCOMPARE(count(f.db(), "SELECT count(*) FROM TQ_Badania"), 0);
        QCOMPARE(count(f.db(), "SELECT count(*) FROM TQ_Historia"), 0);
        QCOMPARE(f.value("SELECT Status FROM TQ_Probki").toString(), QStringLiteral("Ge"));
        return;
    }
    // The three filled results of the one sheet row.
    QCOMPARE(first.rows, 3);
    // Queued so a question, if asked, is answered Yes; the second transfer must still refuse with
    // the message below.
    f.d.yesNo << true;
    const TransferResult second = transferRound(f.s, kRound);
    QCOMPARE(second.outcome, TransferOutcome::AlreadyTransferred);
    QCOMPARE(f.d.messages.last(), QStringLiteral("Wyniki przekazano już do badań."));
    // Counts unchanged: neither rows nor history are written twice.
    QCOMPARE(count(f.db(), "SELECT count(*) FROM TQ_Badania"), 3);
    QCOMPARE(count(f.db(), "SELECT count(*) FROM TQ_Historia"), 1);
}

void TestCalcDb::transferOfEmptyRound_data()
{
    transfer_data();
}

void TestCalcDb::transferOfEmptyRound()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    f.addRound(nullText());
    f.d.yesNo << true;
    const TransferResult r = transferRound(f.s, kRound);
    QCOMPARE(r.outcome, TransferOutcome::Transferred);
    // A round with no sheet rows still counts as transferred with zero rows and moves to "Ba".
    QCOMPARE(r.rows, 0);
    QCOMPARE(f.value("SELECT Status FROM TQ_Probki").toString(), QStringLiteral("Ba"));
    QCOMPARE(f.d.messages.last(), QStringLiteral("Zaczytano dane. Przeprowadź obliczenia"));
}

// A value that does not fit its calculation column, on the last sheet row:
// the whole transfer is refused, naming that row, the round keeps its
// status and a second attempt starts clean.
void TestCalcDb::refusedTransferLeavesNothing_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QVariantList>("wyniki");
    QTest::addColumn<QVariantList>("signs");
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<QString>("sample");
    // Zn holds one character, so "<<" is refused; the only filled result is column 2, hence sample
    // "GM 2021.1.2".
    for (const QString& b : testBackends()) {
        QTest::newRow(qPrintable(b + ": sign too wide for Zn"))
            << b << QVariantList{nullNumber(), 5.6, nullNumber()} << QVariantList{nullText(), "<<", nullText()}
            << "Tekst za długi: Zn przyjmuje najwyżej 1 znaków." << "GM 2021.1.2";
        // "<" followed by "9999999,999" is 12 characters against Dane's 11; the only filled result
        // is column 3, hence "GM 2021.1.3".
        QTest::newRow(qPrintable(b + ": result too long for Dane"))
            << b << QVariantList{nullNumber(), nullNumber(), 9999999.999} << QVariantList{nullText(), nullText(), "<"}
            << "Tekst za długi: Dane przyjmuje najwyżej 11 znaków." << "GM 2021.1.3";
    }
}

void TestCalcDb::refusedTransferLeavesNothing()
{
    QFETCH(QString, backend);
    QFETCH(QVariantList, wyniki);
    QFETCH(QVariantList, signs);
    QFETCH(QString, sentence);
    QFETCH(QString, sample);
    Fixture f(backend);
    f.addRound("Ge");
    // Thirty valid sheet rows before the bad one yield 90 results that must not survive the
    // refusal.
    for (int i = 1; i <= 30; ++i)
        f.addSheetRow(i, QString("LAB%1").arg(i), 1, "pH", {5.5, 5.6, 5.7});
    f.addSheetRow(31, "LAB99", 2, "P2O5", wyniki, signs);
    f.d.yesNo << true;
    const TransferResult r = transferRound(f.s, kRound);
    QCOMPARE(r.outcome, TransferOutcome::Failed);
    QCOMPARE(f.d.errors.size(), 1);
    // The message starts with the database-independent sentence and then names the failing sheet
    // row.
    QVERIFY2(f.d.errors.first().startsWith(sentence), qPrintable(f.d.errors.first()));
    QVERIFY2(f.d.errors.first().contains(
                 QString("Wiersz arkusza: laboratorium LAB99, składnik „P2O5”, próbka %1").arg(sample)),
             qPrintable(f.d.errors.first()));
    // None of the 90 earlier results stay: the transfer keeps all or nothing.
    QCOMPARE(count(f.db(), "SELECT count(*) FROM TQ_Badania"), 0);
    QCOMPARE(f.value("SELECT Status FROM TQ_Probki").toString(), QStringLiteral("Ge"));
}

void TestCalcDb::transferKeepsTypedTexts_data()
{
    transfer_data();
}

// Laboratory codes, components and signs as users type them, with
// backslashes, tabs, line breaks and Polish letters, arrive unchanged.
void TestCalcDb::transferKeepsTypedTexts()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    f.addRound("Ge");
    struct Sheet {
        QString lab, component;
        QVariantList signs;
    };
    const QList<Sheet> sheets{
        {"Łódź\\1", "Azot\\ogólny", {"\\", " \\", " \t"}},
        {"a\tb\nc\r", "N\tP\n", {"\t", "<", "\t>\t"}},
        {"\\N", "\\.", {"ż", nullText(), ""}},
    };
    // Each sheet row gets its own Lp, i + 1, and the same three results.
    for (int i = 0; i < sheets.size(); ++i)
        f.addSheetRow(i + 1, sheets[i].lab, i + 1, sheets[i].component, {5.5, 5.6, 5.7}, sheets[i].signs);
    f.d.yesNo << true;
    const TransferResult r = transferRound(f.s, kRound);
    QCOMPARE(r.outcome, TransferOutcome::Transferred);
    // Nine rows: three sheet rows times three filled results.
    QCOMPARE(r.rows, 9);
    const QStringList numbers{"5,5", "5,6", "5,7"};
    QSqlQuery q = f.db().query("SELECT Kod_lab, Skladnik, Zn, Dane FROM TQ_Badania ORDER BY Id");
    for (const Sheet& sheet : sheets) {
        for (int k = 0; k < 3; ++k) {
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), sheet.lab);
            QCOMPARE(q.value(1).toString(), sheet.component);
            // The sign without blanks goes to Zn, as typed in front of the number to Dane.
            const QString sign = sheet.signs[k].toString();
            // Zn is NULL exactly when the trimmed sign is empty: " \t" gives a NULL Zn but Dane "
            // \t5,7", and "" gives a NULL Zn and Dane "5,7".
            QCOMPARE(q.value(2).isNull(), sign.trimmed().isEmpty());
            QCOMPARE(q.value(2).toString(), sign.trimmed());
            QCOMPARE(q.value(3).toString(), sign + numbers[k]);
        }
    }
    // No row beyond the nine read above.
    QVERIFY(!q.next());
}

void TestCalcDb::calculationMatchesIndependentReference_data()
{
    transfer_data();
}

// Stored through the database, the reserved rows and scores are those the
// independent reference computed for the same results.
void TestCalcDb::calculationMatchesIndependentReference()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    // Case 22 takes ids 1 to 8, leaving ids 20 to 23 free for the rows below.
    f.addCase22();
    f.addTemplateRsd("pH", 10);
    // Rows the statistics leave out: signed, blocked, block unknown, another component.
    f.addResult(20, "L020", "pH", 1, 50, 0.5, "<");
    f.addResult(21, "L021", "pH", 1, 60, 0.5, nullText(), true);
    f.addResult(22, "L022", "pH", 1, 70, 0.5, nullText(), QVariant(QMetaType::fromType<bool>()));
    // Same component name with Nr 2, so it is another component.
    f.addResult(23, "L023", "pH", 2, 80);

    // A component is named by its text and its number.
    const ComponentResult r = calculateComponent(f.s, kSample, {QString("pH"), 1}, {});
    QVERIFY(r.calculated);
    const QJsonObject expected = case22();
    // Only the eight case 22 results count; the four rows above are left out.
    QCOMPARE(r.p, 8);
    QCOMPARE(r.steps, expected["steps"].toInt());
    const QJsonObject stats = expected["statistics"].toObject();
    // The calculation writes eight reserved rows, marked Sek 99.
    QCOMPARE(count(f.db(), "SELECT count(*) FROM TQ_Badania WHERE Sek = 99"), 8);
    // Each statistic of the reference is a reserved row keyed by its Kod_lab; Wynik_wej rounded to
    // five places must equal the reference, and Dane holds the same number as QString::number
    // writes it, with a decimal comma.
    for (auto it = stats.begin(); it != stats.end(); ++it) {
        QSqlQuery q = f.db().query("SELECT Wynik_wej, Lp, Dane, Probka, Skladnik, Nr, Kod_operatora, Rok, Blok "
                                   "FROM TQ_Badania WHERE Kod_lab = ?",
                                   {it.key()});
        QVERIFY2(q.next(), qPrintable(it.key()));
        QCOMPARE(rounded(q.value(0), 5), it.value().toDouble());
        QCOMPARE(q.value(2).toString(), QString::number(it.value().toDouble()).replace('.', ','));
        QCOMPARE(q.value(3).toString(), kSample);
        QCOMPARE(q.value(4).toString(), QStringLiteral("pH"));
        QCOMPARE(q.value(5).toInt(), 1);
        QCOMPARE(q.value(6).toString(), QStringLiteral("org1"));
        QCOMPARE(q.value(7).toInt(), 2021);
        // Reserved rows take the sample, component, number, operator and year of the calculation
        // and are never blocked.
        QCOMPARE(q.value(8).toBool(), false);
    }
    // Per laboratory, the working value is compared at five places and every score at two.
    for (const QJsonValue& v : expected["results"].toArray()) {
        const QJsonObject o = v.toObject();
        QSqlQuery q = f.db().query("SELECT Wynik, Status, Z_score, zeta, Z_score2, zeta2 FROM TQ_Badania WHERE Kod_lab = ?",
                                   {o["Kod_lab"].toString()});
        QVERIFY(q.next());
        QCOMPARE(rounded(q.value(0), 5), o["Wynik"].toDouble());
        QCOMPARE(q.value(1).toString(), o["Status"].toString());
        QCOMPARE(rounded(q.value(2), 2), o["Z_score"].toDouble());
        QCOMPARE(rounded(q.value(3), 2), o["zeta"].toDouble());
        QCOMPARE(rounded(q.value(4), 2), o["Z_score2"].toDouble());
        QCOMPARE(rounded(q.value(5), 2), o["zeta2"].toDouble());
    }
    // The rows left out get nothing.
    QCOMPARE(count(f.db(), "SELECT count(*) FROM TQ_Badania WHERE Id >= 20 AND Id <= 23 AND "
                           "(Z_score IS NOT NULL OR Wynik IS NOT NULL OR zeta IS NOT NULL)"),
             0);
}

void TestCalcDb::recalculationReplacesReservedRows_data()
{
    transfer_data();
}

void TestCalcDb::recalculationReplacesReservedRows()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    f.addCase22();
    const Component ph{QString("pH"), 1};
    // First run writes the reserved rows; x is its centre.
    calculateComponent(f.s, kSample, ph, {});
    const double x = f.stat("[X*]");
    calculateComponent(f.s, kSample, ph, {});
    // A second run replaces the reserved rows rather than adding eight more.
    QCOMPARE(count(f.db(), "SELECT count(*) FROM TQ_Badania WHERE Sek = 99"), 8);
    QCOMPARE(count(f.db(), "SELECT count(*) FROM TQ_Badania WHERE Kod_lab = '[X*]'"), 1);
    QCOMPARE(f.stat("[X*]"), x);
    // Formatting rounds Dane; the next calculation reads Wynik_wej and
    // publishes the same statistics.
    QCOMPARE(formatYear(f.s), 16);
    // L005's 100 is formatted as "100", with no decimals.
    QCOMPARE(f.value("SELECT Dane FROM TQ_Badania WHERE Kod_lab = 'L005'").toString(), QStringLiteral("100"));
    // Clearing a Dane proves the calculation reads Wynik_wej: the statistics below would change if
    // it read Dane.
    f.db().execute("UPDATE TQ_Badania SET Dane = NULL WHERE Kod_lab = 'L002'");
    calculateComponent(f.s, kSample, ph, {});
    QCOMPARE(f.stat("[X*]"), x);
    QCOMPARE(f.stat("[S*]"), case22()["statistics"].toObject()["[S*]"].toDouble());
}

void TestCalcDb::fewerThanEightOnlyResets_data()
{
    transfer_data();
}

void TestCalcDb::fewerThanEightOnlyResets()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    f.addCase22();
    const Component ph{QString("pH"), 1};
    calculateComponent(f.s, kSample, ph, {});
    // One result blocked afterwards: seven remain.
    f.db().execute("UPDATE TQ_Badania SET Blok = ? WHERE Kod_lab = 'L008'", {true});
    const ComponentResult r = calculateComponent(f.s, kSample, ph, {});
    QVERIFY(!r.calculated);
    QCOMPARE(r.p, 7);
    // The earlier run's reserved rows are removed, not left standing.
    QCOMPARE(count(f.db(), "SELECT count(*) FROM TQ_Badania WHERE Sek = 99"), 0);
    // Status, Obliczenia and Z_score are cleared on every other row of the component.
    QCOMPARE(count(f.db(), "SELECT count(*) FROM TQ_Badania WHERE Kod_lab <> 'L008' AND "
                           "(Status IS NOT NULL OR Obliczenia IS NOT NULL OR Z_score IS NOT NULL)"),
             0);
    // The reset puts Wynik back; without statistics no score of the
    // component stands, zeta, Z_score2 and zeta2 included.
    QCOMPARE(f.value("SELECT Wynik FROM TQ_Badania WHERE Kod_lab = 'L005'").toDouble(), 100.0);
    QVERIFY(f.value("SELECT zeta FROM TQ_Badania WHERE Kod_lab = 'L005'").isNull());
    // Falling below eight is not reported through any dialog.
    QVERIFY(f.d.shown.isEmpty());
}

void TestCalcDb::rsd2ZeroAndTestMode_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<bool>("testMode");
    for (const QString& b : testBackends()) {
        // RSD2 = 0 ticked on TQ_Badania.
        QTest::newRow(qPrintable(b + " RSD2 = 0")) << b << false;
        // Test mode writes to the table calculationTable(true) names, with RSD2 = 0 off.
        QTest::newRow(qPrintable(b + " test table")) << b << true;
    }
}

void TestCalcDb::rsd2ZeroAndTestMode()
{
    QFETCH(QString, backend);
    QFETCH(bool, testMode);
    Fixture f(backend);
    // The same helper fills whichever table the mode picks, so the rows and the run use one table.
    const QString table = calculationTable(testMode);
    f.addCase22("pH", 1, table);
    f.addTemplateRsd("pH", 10);
    CalculationSettings settings;
    settings.rsd2Zero = !testMode;
    settings.testMode = testMode;
    QVERIFY(calculateComponent(f.s, kSample, {QString("pH"), 1}, settings).calculated);
    QCOMPARE(count(f.db(), QString("SELECT count(*) FROM %1 WHERE Sek = 99").arg(table)), 8);
    if (testMode) {
        // Test mode writes nothing into TQ_Badania.
        QCOMPARE(count(f.db(), "SELECT count(*) FROM TQ_Badania"), 0);
        // With the template RSD of 10, the test table's [Qpt] for case 22 is 0.283.
        QCOMPARE(f.stat("[Qpt]", table), 0.283);
        return;
    }
    // RSD2 = 0 forces both [RSD2] and [Qpt] to zero.
    QCOMPARE(f.stat("[RSD2]"), 0.0);
    QCOMPARE(f.stat("[Qpt]"), 0.0);
    // The inequality skips NULLs; the next check makes sure Z_score itself was still written on
    // every laboratory row.
    QCOMPARE(count(f.db(), "SELECT count(*) FROM TQ_Badania WHERE Sek IS NULL AND Z_score2 <> 0"), 0);
    QCOMPARE(count(f.db(), "SELECT count(*) FROM TQ_Badania WHERE Sek IS NULL AND Z_score IS NULL"), 0);
}

void TestCalcDb::refusedWriteRollsBackTheComponent_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<bool>("daneTooLong");
    for (const QString& b : testBackends()) {
        // The reserved rows' operator code is too long for its column.
        QTest::newRow(qPrintable(b + " new rows refused")) << b << false;
        // A ninth result, -1234567, formats to "-1234567,000", 12 characters against Dane's 11.
        QTest::newRow(qPrintable(b + " changed rows refused")) << b << true;
    }
}

// A write the database refuses: an operator code too long for the reserved
// rows' column, or a formatted Dane too long for its column (a negative
// result of seven whole digits takes three places more). The component's
// laboratory rows keep what they held before, and the series says why.
void TestCalcDb::refusedWriteRollsBackTheComponent()
{
    QFETCH(QString, backend);
    QFETCH(bool, daneTooLong);
    Fixture f(backend);
    f.addCase22();
    if (daneTooLong)
        f.addResult(30, "L030", "pH", 1, -1234567.0);
    else
        f.s.login.operatorCode = "far-too-long-code";
    // The component call itself lets the database error through.
    QVERIFY_THROWS_EXCEPTION(store::DbError,
                             calculateComponent(f.s, kSample, {QString("pH"), 1}, {}, daneTooLong));
    // Neither working values nor reserved rows survive: the component's writes are undone
    // together.
    QCOMPARE(count(f.db(), "SELECT count(*) FROM TQ_Badania WHERE Wynik IS NOT NULL OR Sek = 99"), 0);

    const SeriesResult series = calculateSample(f.s, kSample, {});
    // The sample run catches the same error, reports it once, and returns not ok.
    QVERIFY(!series.ok);
    QCOMPARE(f.d.errors.size(), 1);
    QVERIFY2(f.d.errors.first().contains(daneTooLong ? "Dane" : "Kod_operatora", Qt::CaseInsensitive),
             qPrintable(f.d.errors.first()));
    // The wait dialog opened for the run is closed despite the error.
    QCOMPARE(f.d.openWaits, 0);
    QCOMPARE(count(f.db(), "SELECT count(*) FROM TQ_Badania WHERE Wynik IS NOT NULL OR Sek = 99"), 0);
    // The connection is fit for the next run once the cause is gone.
    if (daneTooLong)
        f.db().execute("DELETE FROM TQ_Badania WHERE Id = 30");
    else
        f.s.login.operatorCode = "org1";
    // With the cause removed, the same connection and session calculate normally.
    QVERIFY(calculateSample(f.s, kSample, {}).ok);
    QCOMPARE(count(f.db(), "SELECT count(*) FROM TQ_Badania WHERE Sek = 99"), 8);
}

// The full calculation over the same rows stores the same values on every
// backend, whichever way each writes them: every column of every row,
// the reserved rows' time of writing aside.
void TestCalcDb::bothBackendsStoreTheSameYear()
{
    const QStringList backends = testBackends();
    // Comparing backends needs at least two; without the PostgreSQL one the test is skipped.
    if (backends.size() < 2)
        QSKIP("needs PostgreSQL (VELTRA_TEST_PG)");
    // Every column except Data, which holds the reserved rows' time of writing.
    const QStringList columns{"Id", "Kod_lab", "Kod_operatora", "Probka", "Skladnik", "Wynik_wej", "Wynik",
                              "Obliczenia", "Niepewnosc", "Z_score", "Rok", "Status", "Nr", "Sek", "Lp", "Zn",
                              "Dane", "zeta", "Z_score2", "zeta2", "Blok"};
    // Numbers are printed with 17 significant digits so any difference in the stored double shows
    // in the comparison.
    const QSet<QString> numbers{"Wynik_wej", "Wynik", "Obliczenia", "Niepewnosc", "Z_score", "zeta", "Z_score2",
                                "zeta2"};
    QList<QStringList> stored;
    for (const QString& backend : backends) {
        Fixture f(backend);
        // The template exists only for the Polish-named component, so the others calculate without
        // a target RSD.
        f.addTemplateRsd("Składnik ż", 7.5);
        // Three components: spread results with gross errors, signed,
        // blocked and unknown blocks, uncertainties of zero; one of seven
        // results that is only reset.
        int id = 1;
        const QStringList components{"Składnik ż", "pH", "K2O"};
        for (int c = 0; c < components.size(); ++c) {
            // K2O has seven laboratories and is only reset; the others have forty.
            const int labs = c == 2 ? 7 : 40;
            for (int lab = 0; lab < labs; ++lab) {
                // (lab * 7919) % 23 - 11 lies in -11..11, so results spread up to 14.3 % about (c
                // + 1) times 3.14159; lab 0 of the first component gives 3.14159 * 0.857.
                double v = (c + 1) * 3.14159 * (1 + 0.013 * ((lab * 7919) % 23 - 11)) + 0.000005 * lab;
                // Laboratories 5, 18 and 31 get a fourfold result as gross errors.
                if (lab % 13 == 5)
                    v *= 4;
                v = std::round(v * 1e5) / 1e5;  // as a transfer stores it
                // Laboratories 3, 20 and 37 are signed.
                const QVariant zn = lab % 17 == 3 ? QVariant("<") : nullText();
                // Laboratories 4 and 23 are blocked, laboratory 11 has an unknown (NULL) block.
                const QVariant blok = lab % 19 == 4 ? QVariant(true)
                                      : lab == 11 ? QVariant(QMetaType::fromType<bool>())
                                                  : QVariant(false);
                // Every third laboratory, lab 0 included, has an uncertainty of zero; the others 5
                // % of their result.
                f.addResult(id++, QString("Łódź%1").arg(lab), components[c], c + 1, v, lab % 3 ? 0.05 * v : 0.0,
                            zn, blok);
            }
        }
        const SeriesResult r = calculateYear(f.s, {});
        QVERIFY(r.ok);
        // Two components reach eight results; K2O does not.
        QCOMPARE(r.calculated, 2);
        QCOMPARE(count(f.db(), "SELECT count(*) FROM TQ_Badania WHERE Sek = 99 AND Data IS NOT NULL"), 16);
        QVERIFY(count(f.db(), "SELECT count(*) FROM TQ_Badania WHERE Status = 'zm'") > 0);
        QVERIFY(count(f.db(), "SELECT count(*) FROM TQ_Badania WHERE zeta IS NOT NULL AND Z_score2 IS NOT NULL") > 40);
        QStringList rows;
        QSqlQuery q = f.db().query("SELECT " + columns.join(", ") + " FROM TQ_Badania ORDER BY Id");
        while (q.next()) {
            QStringList values;
            for (int i = 0; i < columns.size(); ++i) {
                const QVariant v = q.value(i);
                if (v.isNull())
                    values << "NULL";
                else if (numbers.contains(columns[i]))
                    values << QString::number(v.toDouble(), 'g', 17);
                else if (columns[i] == "Blok")
                    values << (v.toBool() ? "1" : "0");
                else
                    values << v.toString();
            }
            rows << values.join(" | ");
        }
        // 87 result rows (40 + 40 + 7) plus eight reserved rows for each of the two calculated
        // components.
        QCOMPARE(rows.size(), 87 + 16);
        stored << rows;
    }
    // Rows are ordered by Id on both backends, so row i of each describes the same record.
    for (int i = 0; i < stored[0].size(); ++i)
        QCOMPARE(stored[1][i], stored[0][i]);
}

void TestCalcDb::formatDane_data()
{
    QTest::addColumn<QString>("kodLab");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("dane");
    // Below 1: three decimals.
    QTest::newRow("below 1") << "L1" << 0.12345 << "0,123";
    // From 1 to below 10: two decimals.
    QTest::newRow("below 10") << "L1" << 5.678 << "5,68";
    // From 10 to below 100: one decimal.
    QTest::newRow("below 100") << "L1" << 45.67 << "45,7";
    QTest::newRow("100 and above") << "L1" << 123.4 << "123";
    // The double nearest 2.675 lies just below it, yet "2,68" is required.
    QTest::newRow("half away from zero") << "L1" << 2.675 << "2,68";
    // The band follows the rounded value: 0.9996 rounds to 1.00 and takes two decimals.
    QTest::newRow("rounded up into the next band") << "L1" << 0.9996 << "1,00";
    QTest::newRow("rounded up to 100") << "L1" << 99.96 << "100";
    // Negative values take three decimals, whatever their size.
    QTest::newRow("negative") << "L1" << -1.5 << "-1,500";
    QTest::newRow("[RSD]") << "[RSD]" << 4.5 << "4,50";
    // [Ux] keeps the digits it needs: 0.0123 keeps four decimals, 2.0 none.
    QTest::newRow("[Ux]") << "[Ux]" << 0.0123 << "0,0123";
    QTest::newRow("[Ux] whole") << "[Ux]" << 2.0 << "2";
    // [X*] follows the bands of ordinary results: 12.35 gives one decimal.
    QTest::newRow("[X*] as any row") << "[X*]" << 12.35 << "12,4";
}

void TestCalcDb::formatDane()
{
    QFETCH(QString, kodLab);
    QFETCH(double, value);
    QFETCH(QString, dane);
    QCOMPARE(calc::formatDane(kodLab, value), dane);
}

void TestCalcDb::seriesCalculatesAndFormats_data()
{
    transfer_data();
}

// A component of seven results is only reset; the other is calculated, and
// both are formatted, signed results only when the list shows them.
void TestCalcDb::seriesCalculatesAndFormats()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    f.addCase22("pH", 1);
    // Seven K2O results, Nr 2, ids 100 to 106, values 10 to 16: too few to calculate.
    for (int i = 0; i < 7; ++i)
        f.addResult(100 + i, QString("M%1").arg(i), "K2O", 2, 10 + i);
    // A signed eighth K2O row, which the statistics leave out.
    f.addResult(200, "S1", "K2O", 2, 0.5, 0.1, "<");

    const SeriesResult r = calculateSample(f.s, kSample, {});
    QVERIFY(r.ok);
    QCOMPARE(r.components, 2);
    QCOMPARE(r.calculated, 1);
    QVERIFY(f.d.shown.contains(QStringLiteral("WAIT: Proszę czekać, trwa obliczanie wyników...")));
    QCOMPARE(f.d.openWaits, 0);
    QCOMPARE(count(f.db(), "SELECT count(*) FROM TQ_Badania WHERE Sek = 99 AND Skladnik = 'pH'"), 8);
    QCOMPARE(count(f.db(), "SELECT count(*) FROM TQ_Badania WHERE Sek = 99 AND Skladnik = 'K2O'"), 0);
    // M3 holds 13, in the 10-to-100 band, so one decimal.
    QCOMPARE(f.value("SELECT Dane FROM TQ_Badania WHERE Kod_lab = 'M3'").toString(), QStringLiteral("13,0"));
    // The reserved [RSD] of the pH calculation, formatted with two decimals.
    QCOMPARE(f.value("SELECT Dane FROM TQ_Badania WHERE Kod_lab = '[RSD]'").toString(), QStringLiteral("25,00"));
    // The sample run leaves the signed result's Dane as transferred.
    QCOMPARE(f.value("SELECT Dane FROM TQ_Badania WHERE Kod_lab = 'S1'").toString(), QStringLiteral("<0,5"));
    // With its last argument true, formatComponent formats signed rows as well: 0.5 is below 1 and
    // gets three decimals.
    formatComponent(f.db(), kSample, {QString("K2O"), 2}, true);
    QCOMPARE(f.value("SELECT Dane FROM TQ_Badania WHERE Kod_lab = 'S1'").toString(), QStringLiteral("<0,500"));

    // The year's run goes over the same sample again with the same outcome.
    const SeriesResult year = calculateYear(f.s, {});
    QCOMPARE(year.components, 2);
    QCOMPARE(count(f.db(), "SELECT count(*) FROM TQ_Badania WHERE Sek = 99"), 8);
    // The sample list names only the one sample present.
    QCOMPARE(sampleList(f.s), QStringList{kSample});
}

void TestCalcDb::deleteSample_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<bool>("deleted");
    for (const QString& b : testBackends()) {
        // Correct password, then Yes and No to the two questions: the only case that deletes.
        QTest::newRow(qPrintable(b + " Yes, then No")) << b << QString(SampleDeletionPassword) << QList<bool>{true, false}
                                                       << true;
        // A second Yes keeps the sample.
        QTest::newRow(qPrintable(b + " Yes, then Yes")) << b << QString(SampleDeletionPassword)
                                                        << QList<bool>{true, true} << false;
        // A first No stops before the second question.
        QTest::newRow(qPrintable(b + " No")) << b << QString(SampleDeletionPassword) << QList<bool>{false} << false;
        // A wrong password deletes nothing, whatever answers follow.
        QTest::newRow(qPrintable(b + " wrong password")) << b << "xx" << QList<bool>{true, false} << false;
    }
}

void TestCalcDb::deleteSample()
{
    QFETCH(QString, backend);
    QFETCH(QString, password);
    QFETCH(QList<bool>, answers);
    QFETCH(bool, deleted);
    Fixture f(backend);
    f.addRound("Ba");
    f.addCase22();
    // The calculation brings the sample to 16 rows: eight results and eight reserved.
    calculateComponent(f.s, kSample, {QString("pH"), 1}, {});
    f.d.shown.clear();
    f.d.texts << password;
    for (bool a : answers)
        f.d.yesNo << a;
    const SampleDeletionOutcome o = calc::deleteSample(f.s, kSample);
    QCOMPARE(o == SampleDeletionOutcome::Deleted, deleted);
    QCOMPARE(count(f.db(), "SELECT count(*) FROM TQ_Badania"), deleted ? 0 : 16);
    QCOMPARE(sampleList(f.s).isEmpty(), deleted);
    // Deleting a sample leaves its round's status as it was.
    QCOMPARE(f.value("SELECT Status FROM TQ_Probki").toString(), QStringLiteral("Ba"));
    if (deleted) {
        QCOMPARE(f.d.messages, QStringList{"Usunięto"});
        QCOMPARE(f.d.lastCaption, QStringLiteral("Arkusz"));
    } else if (password != SampleDeletionPassword) {
        QCOMPARE(f.d.shown.size(), 1);  // the password prompt only
    }
}

namespace {

enum class Path { Component, Sample, Year };

// A failed QVERIFY here returns from runPath only, and the calling test then continues; the
// component path's result is not checked at all.
void runPath(Fixture& f, Path path, const Component& c, const CalculationSettings& settings = {})
{
    switch (path) {
    case Path::Component: calculateComponent(f.s, kSample, c, settings); break;
    case Path::Sample: QVERIFY(calculateSample(f.s, kSample, settings).ok); break;
    case Path::Year: QVERIFY(calculateYear(f.s, settings).ok); break;
    }
}

const char* pathName(Path p)
{
    // Used to build row names of the _data slots.
    return p == Path::Component ? "component" : p == Path::Sample ? "series" : "year";
}

}  // namespace

void TestCalcDb::staleScoresAreCleared_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("path");
    QTest::addColumn<QString>("change");   // what happens after the first run
    QTest::addColumn<bool>("calculated");  // whether the second run still has 8 results
    for (const QString& b : testBackends())
        for (const Path p : {Path::Component, Path::Sample, Path::Year}) {
            const QString prefix = b + " " + pathName(p) + " ";
            QTest::newRow(qPrintable(prefix + "blocked"))
                << b << int(p) << "UPDATE TQ_Badania SET Blok = ? WHERE Kod_lab = 'L009'" << true;
            QTest::newRow(qPrintable(prefix + "block unknown"))
                << b << int(p) << "UPDATE TQ_Badania SET Blok = NULL WHERE Kod_lab = 'L009' AND Blok <> ?" << true;
            QTest::newRow(qPrintable(prefix + "signed"))
                << b << int(p) << "UPDATE TQ_Badania SET Zn = '<' WHERE Kod_lab = 'L009' AND Blok <> ?" << true;
            // Blocking two of nine results leaves seven.
            QTest::newRow(qPrintable(prefix + "below eight"))
                << b << int(p) << "UPDATE TQ_Badania SET Blok = ? WHERE Kod_lab IN ('L008', 'L009')" << false;
        }
}

// A calculation sets, for every row of the sample and component, fresh
// values or none: a result blocked or signed since the last run loses its
// working value and scores, and a component that fell below eight results
// keeps no score at all. Every path does the same.
void TestCalcDb::staleScoresAreCleared()
{
    QFETCH(QString, backend);
    QFETCH(int, path);
    QFETCH(QString, change);
    QFETCH(bool, calculated);
    Fixture f(backend);
    f.addTemplateRsd("pH", 10);
    f.addCase22();
    // Id 9 follows case 22's ids 1 to 8; with it the component has nine results.
    f.addResult(9, "L009", "pH", 1, 2.2);
    const Component ph{QString("pH"), 1};
    runPath(f, Path(path), ph);
    const QString scored = "SELECT count(*) FROM TQ_Badania WHERE Kod_lab = ? AND Wynik IS NOT NULL AND "
                           "Z_score IS NOT NULL AND zeta IS NOT NULL AND Z_score2 IS NOT NULL AND zeta2 IS NOT NULL";
    // After the first run L009 has a working value and all four scores.
    QCOMPARE(count(f.db(), scored, {"L009"}), 1);

    f.db().execute(change, {true});
    runPath(f, Path(path), ph);

    const QString anything = "SELECT count(*) FROM TQ_Badania WHERE Kod_lab = ? AND (Wynik IS NOT NULL OR "
                             "Obliczenia IS NOT NULL OR Status IS NOT NULL OR Z_score IS NOT NULL OR zeta IS NOT NULL "
                             "OR Z_score2 IS NOT NULL OR zeta2 IS NOT NULL)";
    // After the second run L009 keeps no working value, status or score on any path.
    QCOMPARE(count(f.db(), anything, {"L009"}), 0);
    // Eight reserved rows when eight results remain, none when seven do.
    QCOMPARE(count(f.db(), "SELECT count(*) FROM TQ_Badania WHERE Sek = 99"), calculated ? 8 : 0);
    const QString scores = "SELECT count(*) FROM TQ_Badania WHERE Kod_lab NOT LIKE '[%' AND (Z_score IS NOT NULL OR "
                           "zeta IS NOT NULL OR Z_score2 IS NOT NULL OR zeta2 IS NOT NULL)";
    // Laboratory rows (not starting with "[") with any score: the eight that remain, or none.
    QCOMPARE(count(f.db(), scores), calculated ? 8 : 0);
    // What the change left in the list still has its working value.
    QCOMPARE(count(f.db(), "SELECT count(*) FROM TQ_Badania WHERE Kod_lab = 'L001' AND Wynik IS NOT NULL"), 1);
}

void TestCalcDb::textKeyComparesAsTheDatabase_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("asked");
    for (const QString& b : testBackends()) {
        // Each backend gives its own verdict; the test only requires textKey to agree with it.
        QTest::newRow(qPrintable(b + " code")) << b << "GDA01" << "gda01";
        QTest::newRow(qPrintable(b + " mixed")) << b << "Ols02" << "OLS02";
        QTest::newRow(qPrintable(b + " name")) << b << "Sucha masa" << "SUCHA MASA";
        QTest::newRow(qPrintable(b + " Polish letters")) << b << "Żelazo" << "żELAZO";
        QTest::newRow(qPrintable(b + " Polish only")) << b << "Łódź" << "łÓDŹ";
        // Different texts, which no comparison makes one.
        QTest::newRow(qPrintable(b + " different")) << b << "GDA01" << "GDA02";
        QTest::newRow(qPrintable(b + " reserved")) << b << "[Qpt]" << "[QPT]";
    }
}

// The key of the program's maps makes one what the database's own
// comparison makes one, on each backend.
void TestCalcDb::textKeyComparesAsTheDatabase()
{
    QFETCH(QString, backend);
    QFETCH(QString, stored);
    QFETCH(QString, asked);
    Fixture f(backend);
    // The same text goes into both Kod_lab and Skladnik, so one query asks both columns.
    f.addResult(1, stored, stored, 1, 1.0);
    // The database's verdict: one row matches when its comparison makes the two texts one.
    const bool databaseSame = count(f.db(), "SELECT count(*) FROM TQ_Badania WHERE Kod_lab = ? AND Skladnik = ?",
                                    {asked, asked})
                              == 1;
    // textKey makes the two equal exactly when the database does.
    QCOMPARE(store::textKey(f.db(), stored) == store::textKey(f.db(), asked), databaseSame);
}

void TestCalcDb::letterCaseMakesOneComponent_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("path");
    for (const QString& b : testBackends())
        for (const Path p : {Path::Component, Path::Sample, Path::Year})
            QTest::newRow(qPrintable(b + " " + pathName(p))) << b << int(p);
}

// "Sucha masa" and "SUCHA MASA" of one number are one component, as the
// component list and the database have it; its template is found whatever
// the letter case of either.
void TestCalcDb::letterCaseMakesOneComponent()
{
    QFETCH(QString, backend);
    QFETCH(int, path);
    Fixture f(backend);
    // The template's letter case matches neither spelling of the results.
    f.addTemplateRsd("sucha MASA", 12);
    const QList<double> values{1, 2, 3, 4, 100, 2.5, 3.5, 1.5};
    for (int i = 0; i < values.size(); ++i)
        f.addResult(i + 1, QString("L%1").arg(i + 1), i % 2 ? "SUCHA MASA" : "Sucha masa", 1, values[i]);
    // Both spellings make one entry in the component list.
    QCOMPARE(componentList(f.db(), kSample).size(), 1);
    if (Path(path) != Path::Component) {
        const SeriesResult r = Path(path) == Path::Sample ? calculateSample(f.s, kSample, {}) : calculateYear(f.s, {});
        QCOMPARE(r.components, 1);
        QCOMPARE(r.calculated, 1);
    } else {
        // Calculates the component as the list names it.
        QVERIFY(calculateComponent(f.s, kSample, componentList(f.db(), kSample).first(), {}).calculated);
    }
    QCOMPARE(count(f.db(), "SELECT count(*) FROM TQ_Badania WHERE Sek = 99"), 8);
    // With case 22's values, [X*] equals the reference's.
    QCOMPARE(f.stat("[X*]"), case22()["statistics"].toObject()["[X*]"].toDouble());
    // [RSD2] comes from the template RSD of 12, found despite the letter case.
    QCOMPARE(f.stat("[RSD2]"), 12.0);
    // All eight laboratory rows of either spelling get Z_score2.
    QCOMPARE(count(f.db(), "SELECT count(*) FROM TQ_Badania WHERE Kod_lab NOT LIKE '[%' AND Z_score2 IS NOT NULL"), 8);
}

void TestCalcDb::scoresWithoutMeaningAreTold_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("path");
    QTest::addColumn<QString>("year");
    // An RSD of 0 adds no template row.
    QTest::addColumn<double>("rsd");  // template RSD of pH; 0: no template row
    QTest::addColumn<bool>("rsd2Zero");
    QTest::addColumn<bool>("equal");  // all results equal
    QTest::addColumn<QList<int>>("gaps");
    for (const QString& b : testBackends())
        for (const Path p : {Path::Component, Path::Sample}) {
            const QString prefix = b + " " + pathName(p) + " ";
            QTest::newRow(qPrintable(prefix + "no template"))
                << b << int(p) << "2021" << 0.0 << false << false << QList<int>{int(ScoreGap::NoTargetRsd)};
            QTest::newRow(qPrintable(prefix + "RSD2 = 0 ticked"))
                << b << int(p) << "2021" << 10.0 << true << false << QList<int>{int(ScoreGap::Rsd2ZeroBox)};
            QTest::newRow(qPrintable(prefix + "template")) << b << int(p) << "2021" << 10.0 << false << false
                                                           << QList<int>{};
            // The older assessment shows Z_score: no target is no gap there.
            QTest::newRow(qPrintable(prefix + "older, no template"))
                << b << int(p) << "2016" << 0.0 << false << false << QList<int>{};
            QTest::newRow(qPrintable(prefix + "all equal"))
                << b << int(p) << "2021" << 10.0 << false << true << QList<int>{int(ScoreGap::ZeroSd)};
        }
}

// Z_score2 of 0 for want of a target, and scores left empty by an SD of 0,
// are stored as they come, but the user is told once per run.
void TestCalcDb::scoresWithoutMeaningAreTold()
{
    QFETCH(QString, backend);
    QFETCH(int, path);
    QFETCH(QString, year);
    QFETCH(double, rsd);
    QFETCH(bool, rsd2Zero);
    QFETCH(bool, equal);
    QFETCH(QList<int>, gaps);
    Fixture f(backend);
    // The session year decides which assessment applies.
    f.s.setYear(year);
    if (rsd > 0)
        f.addTemplateRsd("pH", rsd);
    const QList<double> values{1, 2, 3, 4, 100, 2.5, 3.5, 1.5};
    for (int i = 0; i < values.size(); ++i)
        f.addResult(i + 1, QString("L%1").arg(i + 1), "pH", 1, equal ? 5.0 : values[i]);
    // addResult always stores 2021, so Rok is rewritten to the row's year.
    f.db().execute("UPDATE TQ_Badania SET Rok = ?", {year.toInt()});
    const Component ph{QString("pH"), 1};
    CalculationSettings settings;
    settings.rsd2Zero = rsd2Zero;
    QStringList expected;
    for (const int g : gaps)
        expected << scoreGapLine(kSample, ph, ScoreGap(g));
    if (Path(path) == Path::Component) {
        const ComponentResult r = calculateComponent(f.s, kSample, ph, settings);
        QCOMPARE(r.gaps.size(), gaps.size());
        // On the component path the report is made by an explicit call; the sample path reports by
        // itself.
        reportCalculation(f.d, kSample, ph, r);
    } else {
        QVERIFY(calculateSample(f.s, kSample, settings).ok);
    }
    // Either no message at all, or one message holding every gap line joined by line breaks.
    if (expected.isEmpty())
        QVERIFY(f.d.messages.isEmpty());
    else
        QCOMPARE(f.d.messages, QStringList{expected.join('\n')});
    // The stored values are those of the rule: Z_score2 0 without a target,
    // Z_score empty with an SD of 0.
    if (year == "2021" && (rsd == 0 || rsd2Zero))
        QCOMPARE(count(f.db(), "SELECT count(*) FROM TQ_Badania WHERE Z_score2 = 0"), 8);
    if (equal)
        QCOMPARE(count(f.db(), "SELECT count(*) FROM TQ_Badania WHERE Z_score IS NULL AND Kod_lab NOT LIKE '[%'"), 8);
}

QTEST_GUILESS_MAIN(TestCalcDb)
#include "tst_calc_db.moc"
