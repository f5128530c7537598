/*
 * Tests the sheets module's round and sheet operations (rowColourForStatus, addRound,
 * generateSheets and deleteSheets) on every backend that testBackends returns, each case on a
 * fresh TestDb. Each test builds a Fixture whose Session works in kYear. It seeds laboratories,
 * templates and rounds through the helpers below and queues the yes/no answers and typed texts
 * that ScriptedDialogs hands out in order. It then calls the operation and checks the outcome, the
 * dialog texts, the TQ_Historia entries and what is left in TQ_Arkusze and TQ_Probki. Answers must
 * be queued before the call, because the operation reads them during the call.
 */
#include "builtinpasswords.h"
#include "scripteddialogs.h"
#include "testdb.h"

#include "sheets/generation.h"
#include "sheets/rounds.h"
#include "sheets/sheettypes.h"
#include "store/sharedops.h"

#include <QThread>
#include <QtTest>

using namespace sheets;

namespace {

// The Session's year in every Fixture, and the default year for seeded laboratories. Tests that
// pass another year use it to check that operations follow the round's own year.
const QString kYear = "2021";

// Stores the year as an integer, while addRoundRow stores the round's year as given. Each
// laboratory is named "Lab " + code, and generate() relies on this when it fills req.labName.
void addLab(store::Database& db, int nr, const QString& code, const QString& year = kYear)
{
    db.execute("INSERT INTO TQ_Laboratoria (Nr, Kod_lab, Laboratorium, Rok) VALUES (?, ?, ?, ?)",
               {nr, code, "Lab " + code, year.toInt()});
}

// The year's list: three laboratories, the organiser and the eight codes of
// statistics.
void addYearList(store::Database& db, const QString& year = kYear)
{
    addLab(db, 0, store::OrganiserLab, year);
    addLab(db, 1, "LAB01", year);
    addLab(db, 2, "LAB02", year);
    addLab(db, 3, "LAB03", year);
    // Statistics codes are numbered from 1001 so that their Nr cannot clash with the 0..3 of the
    // organiser and the three laboratories.
    int nr = 1001;
    for (const auto& code : store::reservedCodes())
        addLab(db, nr++, code, year);
}

// Templates of GM round 1 (3 rows), GM round 2 (2 rows) and GO round 1 (1 row).
void addTemplates(store::Database& db)
{
    // Captured by reference and incremented on each call, so the six template rows get Ids 1..6
    // with none repeated.
    int id = 1;
    auto add = [&](int nr, const QString& runda, int lp, const QString& component, const QVariant& ekstr) {
        // Every template row has section 1, unit mg/kg, an empty zn1 and year 2020. The year lets
        // generatedRowsCopyTheTemplate show that sheets take the round's year, not the template's.
        db.execute("INSERT INTO TQ_Szablony (Id, Runda, Nr, Sek, Lp, Skladnik, Jedn, Mineral_Ekstrakcja, zn1, Rok) "
                   "VALUES (?, ?, ?, 1, ?, ?, 'mg/kg', ?, '', 2020)",
                   {id++, runda, nr, lp, component, ekstr});
    };
    // A template matches a round by prefix and by the last character of the round code. So "GM
    // 2021.1" takes the three "GM wzór.1" rows and "GM 2021.2" takes the two "GM wzór.2" rows.
    add(1, "GM wzór.1", 1, "pH", "H2O");
    // A null extraction. generate_data expects the warning for Lp 2 P2O5 whenever this template is
    // generated.
    add(1, "GM wzór.1", 2, "P2O5", QVariant(QMetaType::fromType<QString>()));
    add(1, "GM wzór.1", 3, "K2O", "DL");
    add(1, "GM wzór.2", 1, "Mg", "CACL2");
    add(1, "GM wzór.2", 2, "Cu", "HCl");
    add(2, "GO wzór.1", 1, "Popiół", "S");
}

// The status is a QVariant so that a round can be stored with a NULL status (see nullText) as well
// as with "Ge" or "Ba".
void addRoundRow(store::Database& db, const QString& code, int nr, const QString& year, const QVariant& status)
{
    db.execute("INSERT INTO TQ_Probki (Probka, Nr, Rok, Status) VALUES (?, ?, ?, ?)", {code, nr, year, status});
}

// A NULL scalar, such as max(Id) over an empty table, converts to 0 through toInt.
int count(store::Database& db, const QString& sql, const QVariantList& params = {})
{
    return db.scalar(sql, params).toInt();
}

// The tests use "+RD" for adding a round, "GEN" for generation and "UAR" for deletion.
int historyCount(store::Database& db, const QString& status)
{
    return count(db, "SELECT count(*) FROM TQ_Historia WHERE Status = ?", {status});
}

// Returns an empty string both for a NULL status and for a round that is not stored.
QString statusOf(store::Database& db, const QString& round)
{
    return db.scalar("SELECT Status FROM TQ_Probki WHERE Probka = ?", {round}).toString();
}

// Member order matters: s is built from *t.db and d, and members are initialised in declaration
// order, so t and d must come before s.
struct Fixture {
    TestDb t;
    ScriptedDialogs d;
    store::Session s;
    explicit Fixture(const QString& backend) : t(makeTestDb(backend, false)), s(*t.db, d, kYear)
    {
        s.login.loginCode = "org1";
        s.login.permissionClass = 0;
    }
};

// A null QVariant typed as a string, so that a bound parameter writes SQL NULL rather than text.
QVariant nullText()
{
    return QVariant(QMetaType::fromType<QString>());
}

}  // namespace

// Most slots take only the backend as data and share backends(). The rest build their own tables
// with one block of rows per backend.
class TestRoundsSheets : public QObject {
    Q_OBJECT
private slots:
    void rowColours_data();
    void rowColours();
    void addRound_data();
    void addRound();
    void generate_data();
    void generate();
    void generatedRowsCopyTheTemplate_data() { backends(); }
    void generatedRowsCopyTheTemplate();
    void longTemplate_data() { backends(); }
    void longTemplate();
    void failingInsertLeavesNothing_data() { backends(); }
    void failingInsertLeavesNothing();
    void deleteSheets_data();
    void deleteSheets();
    void failingDeleteKeepsTheRound_data() { backends(); }
    void failingDeleteKeepsTheRound();
    void historyErrorsDoNotStopOperations_data() { backends(); }
    void historyErrorsDoNotStopOperations();
    void operationsUseTheRoundsYear_data() { backends(); }
    void operationsUseTheRoundsYear();
    void generationWaitsForDeletionOfItsRound();

private:
    // Adds a single "backend" column with one row per name from testBackends.
    void backends()
    {
        QTest::addColumn<QString>("backend");
        for (const auto& b : testBackends())
            QTest::newRow(qPrintable(b)) << b;
    }
};

// Maps a stored status to its expected row colour. The "typed by hand" row checks that an unknown
// status gets the same colour as an empty one.
void TestRoundsSheets::rowColours_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("colour");
    QTest::newRow("declared") << "" << "#D7D7D7";
    QTest::newRow("generated") << "Ge" << "#FFFFAA";
    QTest::newRow("transferred") << "Ba" << "#B7F9B5";
    QTest::newRow("typed by hand") << "xy" << "#D7D7D7";
}

void TestRoundsSheets::rowColours()
{
    QFETCH(QString, status);
    QFETCH(QString, colour);
    // Both sides are compared in upper case, so the case of the hex digits that rowColourForStatus
    // returns does not matter.
    QCOMPARE(rowColourForStatus(status).toUpper(), colour);
}

// In each row, answers feed the yes/no dialogs in order. From the rows: a false first answer gives
// Declined, {true, true} also gives Declined, and {true, false} lets the round be added. History
// expects one "+RD" entry once the prefix and number pass, even when the round is declined or
// already exists.
void TestRoundsSheets::addRound_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("existing");  // a round already stored, "code|year"
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("stored");  // code expected in TQ_Probki of kYear, empty: none
    QTest::addColumn<int>("nr");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("history");
    for (const auto& b : testBackends()) {
        // Names are prefixed with the backend so they stay unique across backends. The lambda
        // returns a pointer because auto would otherwise deduce a copy of the row that newRow
        // returns by reference.
        auto row = [&](const char* name) { return &QTest::newRow(qPrintable(b + ": " + name)); };
        *row("no prefix") << b << "" << "1" << "" << QList<bool>{true, false} << int(AddRoundOutcome::NoPrefix)
                          << "" << 0 << QStringList{"Nie wybrano arkusza."} << 0;
        *row("added") << b << "GM" << "1" << "" << QList<bool>{true, false} << int(AddRoundOutcome::Added)
                      << "GM 2021.1" << 1 << QStringList{} << 1;
        *row("empty round number") << b << "WO" << "" << "" << QList<bool>{true, false}
                                   << int(AddRoundOutcome::Added) << "WO 2021." << 10 << QStringList{} << 1;
        *row("same code exists") << b << "NW" << "2" << "NW 2021.2|2021" << QList<bool>{true, false}
                                 << int(AddRoundOutcome::Exists) << "NW 2021.2" << 0
                                 << QStringList{"Taka seria rund już istnieje."} << 1;
        *row("same prefix and number in another year")
            << b << "NW" << "2" << "NW 2020.2|2020" << QList<bool>{true, false} << int(AddRoundOutcome::Added)
            << "NW 2021.2" << 6 << QStringList{} << 1;
        *row("answered No") << b << "UW" << "3" << "" << QList<bool>{false} << int(AddRoundOutcome::Declined) << ""
                            << 0 << QStringList{} << 1;
        *row("gave up") << b << "UW" << "3" << "" << QList<bool>{true, true} << int(AddRoundOutcome::Declined)
                        << "" << 0 << QStringList{} << 1;
        // Round numbers are what the window's list offers and nothing else:
        // the last character of the code picks the templates.
        const QStringList refused{QString::fromUtf8(InvalidRoundNumberMessage)};
        // Wildcard characters, letters, numbers outside the list ("0", "6", "12") and a leading
        // space are all refused, and no history entry is written. An empty number is accepted, as
        // the "empty round number" row shows: it stores "WO 2021." with Nr 10.
        for (const char* number : {"%", "_", "abc", "0", "6", "12", " 1", "\xF0\x9F\x98\x80"})
            *row(qPrintable(QString("round number \"%1\"").arg(QString::fromUtf8(number))))
                << b << "GM" << QString::fromUtf8(number) << "" << QList<bool>{true, false}
                << int(AddRoundOutcome::InvalidNumber) << "" << 0 << refused << 0;
    }
}

// Seeds the existing round, if any, then runs addRound and lists the rounds through roundsListSql,
// which fills params as an out argument. In "same prefix and number in another year", only the
// kYear round appears, which shows that the list is filtered by the session's year.
void TestRoundsSheets::addRound()
{
    QFETCH(QString, backend);
    QFETCH(QString, prefix);
    QFETCH(QString, number);
    QFETCH(QString, existing);
    QFETCH(QList<bool>, answers);
    QFETCH(int, outcome);
    QFETCH(QString, stored);
    QFETCH(int, nr);
    QFETCH(QStringList, messages);
    QFETCH(int, history);

    Fixture f(backend);
    // The existing round always gets Nr 6, so in the "same code exists" row, stored names this
    // seeded round while nr stays 0 and the findRound check is skipped.
    if (!existing.isEmpty())
        addRoundRow(*f.t.db, existing.section('|', 0, 0), 6, existing.section('|', 1, 1), nullText());
    for (bool a : answers)
        f.d.yesNo.enqueue(a);

    const AddRoundResult r = sheets::addRound(f.s, prefix, number);
    QCOMPARE(int(r.outcome), outcome);
    QCOMPARE(f.d.messages, messages);
    QCOMPARE(historyCount(*f.t.db, "+RD"), history);
    QCOMPARE(f.d.errors, QStringList{});
    QVariantList params;
    QSqlQuery q = f.t.db->query(roundsListSql(f.s, params), params);
    QStringList codes;
    while (q.next())
        codes << q.value("Probka").toString();
    QCOMPARE(codes, stored.isEmpty() ? QStringList{} : QStringList{stored});
    // An nr of 0 means no new round is expected. Otherwise the new round must carry that
    // sheet-type number, kYear and an empty status, for example Nr 10 for prefix WO.
    if (nr) {
        const auto round = findRound(*f.t.db, stored);
        QVERIFY(round);
        QCOMPARE(round->nr, nr);
        QCOMPARE(round->year, kYear);
        QVERIFY(round->status.isEmpty());
    }
}

void TestRoundsSheets::generate_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("round");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("all");
    QTest::addColumn<QString>("lab");
    QTest::addColumn<bool>("emptyList");
    QTest::addColumn<int>("rows");  // sheet rows expected after the run
    QTest::addColumn<QString>("statusAfter");
    QTest::addColumn<QStringList>("shown");

    // The shown list holds every dialog text in order, with the question and wait entries in the
    // form ScriptedDialogs records them.
    const QString question = "?Czy wygenerować arkusze ? [Generowanie arkuszy]";
    const QString wait = "WAIT: Proszę czekać, generowanie arkuszy dla laboratoriów...";
    const QString forAll = "Wygeneruję dla wszystkich laboratoriów.";
    const QString forOne = "Wygeneruję dla wybranego Laboratorium.";
    // P2O5 of GM round 1 has no extraction, and the panel gives none to row 2.
    const QString neverPasses =
        "Uwaga: w szablonie rundy GM 2021.1 są wiersze bez kodu metody, którego laboratorium nie może wpisać: "
        "Lp 2 P2O5 (Ekstrakcja/mineralizacja). Arkusz z wynikiem w takim wierszu nie przejdzie testu poprawności.";
    // Row counts are laboratories times template rows. The year list gives four laboratories that
    // receive sheets, and the eight statistics codes get none. So "all laboratories" gives 4 × 3 =
    // 12, one laboratory on GM 2021.1 gives 3, and LAB01 on GM 2021.2 gives 2. Generating for a
    // single laboratory leaves the status as it was, while generating for all sets it to "Ge".
    for (const auto& b : testBackends()) {
        auto row = [&](const char* name) { return &QTest::newRow(qPrintable(b + ": " + name)); };
        // Four laboratories (the organiser's too) times three template rows.
        *row("all laboratories") << b << "GM 2021.1" << "" << true << "" << false << 12 << "Ge"
                                 << QStringList{question, wait, forAll, neverPasses};
        *row("Ge, all laboratories") << b << "GM 2021.1" << "Ge" << true << "" << false << 0 << "Ge"
                                     << QStringList{"Arkusze już wygenerowano."};
        *row("Ge, one laboratory") << b << "GM 2021.1" << "Ge" << false << "LAB02" << false << 3 << "Ge"
                                   << QStringList{"Arkusze już wygenerowano.", question, wait, forOne, neverPasses};
        *row("Ba, all laboratories") << b << "GM 2021.1" << "Ba" << true << "" << false << 0 << "Ba"
                                     << QStringList{"Wyniki przekazano do badań."};
        *row("Ba, one laboratory") << b << "GM 2021.1" << "Ba" << false << "LAB02" << false << 0 << "Ba"
                                   << QStringList{"Wyniki przekazano do badań."};
        *row("one laboratory keeps the status") << b << "GM 2021.2" << "" << false << "LAB01" << false << 2 << ""
                                                << QStringList{question, wait, forOne};
        // A run that would write no sheet row says so and leaves the round
        // as it was, so that it can be generated once templates are there.
        auto noTemplate = [](const QString& round) {
            return QString("Brak szablonu dla rundy %1. Nie wygenerowano arkuszy.").arg(round);
        };
        // The emptyList rows put the whole year list under 2020, so the list of kYear (2021) is
        // empty.
        const QString emptyList = "Lista laboratoriów roku 2021 jest pusta. Nie wygenerowano arkuszy.";
        const QString noCode = "Wybrane laboratorium nie ma kodu (Kod_lab). Nie wygenerowano arkuszy.";
        *row("round without templates") << b << "GM 2021.3" << "" << true << "" << false << 0 << ""
                                        << QStringList{question, wait, forAll, noTemplate("GM 2021.3")};
        *row("round without templates, one laboratory")
            << b << "GM 2021.3" << "" << false << "LAB01" << false << 0 << ""
            << QStringList{question, wait, forOne, noTemplate("GM 2021.3")};
        *row("code ending in the point") << b << "GM 2021." << "" << true << "" << false << 0 << ""
                                         << QStringList{question, wait, forAll, noTemplate("GM 2021.")};
        // Wildcards of LIKE in the round number match themselves only.
        *row("percent as round number") << b << "GM 2021.%" << "" << true << "" << false << 0 << ""
                                        << QStringList{question, wait, forAll, noTemplate("GM 2021.%")};
        *row("underscore as round number") << b << "GM 2021._" << "" << true << "" << false << 0 << ""
                                           << QStringList{question, wait, forAll, noTemplate("GM 2021._")};
        *row("empty list, all") << b << "GO 2021.1" << "" << true << "" << true << 0 << ""
                                << QStringList{question, wait, forAll, emptyList};
        *row("empty list, one") << b << "GO 2021.1" << "" << false << "" << true << 0 << ""
                                << QStringList{noCode};
        // A laboratory row added without a code: nothing is written and the
        // round keeps its status, whatever it was.
        *row("laboratory without a code") << b << "GM 2021.1" << "" << false << "" << false << 0 << ""
                                          << QStringList{noCode};
        *row("laboratory without a code, Ge") << b << "GM 2021.1" << "Ge" << false << "" << false << 0 << "Ge"
                                              << QStringList{"Arkusze już wygenerowano.", noCode};
        *row("blank laboratory code") << b << "GM 2021.1" << "" << false << "  " << false << 0 << ""
                                      << QStringList{noCode};
        *row("code of statistics selected") << b << "GM 2021.1" << "" << false << "[X*]" << false << 0 << ""
                                            << QStringList{"Arkusze generuje się tylko dla laboratoriów."};
    }
}

void TestRoundsSheets::generate()
{
    QFETCH(QString, backend);
    QFETCH(QString, round);
    QFETCH(QString, status);
    QFETCH(bool, all);
    QFETCH(QString, lab);
    QFETCH(bool, emptyList);
    QFETCH(int, rows);
    QFETCH(QString, statusAfter);
    QFETCH(QStringList, shown);

    Fixture f(backend);
    store::Database& db = *f.t.db;
    // With emptyList set, the laboratories exist only under 2020, which tests that generation
    // reads the list of the round's year.
    addYearList(db, emptyList ? "2020" : kYear);
    addTemplates(db);
    // The round's Nr comes from its prefix, so it matches the Nr of that prefix's templates (1 for
    // GM, 2 for GO).
    addRoundRow(db, round, sheetTypeByPrefix(round.left(2))->nr, kYear,
                status.isEmpty() ? nullText() : QVariant(status));
    // One yes is queued even for rows that stop before asking, such as "Ba, all laboratories"; an
    // unused answer is simply left in the queue.
    f.d.yesNo.enqueue(true);

    GenerationRequest req;
    req.round = round;
    req.allLaboratories = all;
    req.labCode = lab;
    req.labName = lab.isEmpty() ? QString() : "Lab " + lab;
    generateSheets(f.s, req);

    QCOMPARE(f.d.shown, shown);
    // Every wait dialog that is opened must be closed again, on the refusal and failure paths too.
    QCOMPARE(f.d.openWaits, 0);
    // Every row expects exactly one "GEN" entry, including runs refused at the first message.
    QCOMPARE(historyCount(db, "GEN"), 1);
    QCOMPARE(count(db, "SELECT count(*) FROM TQ_Arkusze"), rows);
    QCOMPARE(statusOf(db, round), statusAfter);
    // No sheet row may carry a code beginning with '[', such as the "[X*]" code selected in "code
    // of statistics selected".
    QCOMPARE(count(db, "SELECT count(*) FROM TQ_Arkusze WHERE Kod_lab LIKE '[%'"), 0);
    if (rows) {
        // Identifiers 1..n, none twice.
        QCOMPARE(count(db, "SELECT count(DISTINCT Id) FROM TQ_Arkusze"), rows);
        QCOMPARE(count(db, "SELECT max(Id) FROM TQ_Arkusze"), rows);
        // When generating for one laboratory, every new row must belong to that laboratory.
        if (!all)
            QCOMPARE(count(db, "SELECT count(*) FROM TQ_Arkusze WHERE Kod_lab = ?", {lab}), rows);
    }
}

// Generates GM 2021.1 for all laboratories sorted by code, and compares LAB02's rows column by
// column with its template rows.
void TestRoundsSheets::generatedRowsCopyTheTemplate()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    store::Database& db = *f.t.db;
    addYearList(db);
    addTemplates(db);
    // Rows of another round already there: the new ones continue after them.
    db.execute("INSERT INTO TQ_Arkusze (Id, Runda, Kod_lab, Nr, Rok) VALUES (40, 'GO 2021.1', 'LAB01', 2, 2021)");
    addRoundRow(db, "GM 2021.1", 1, kYear, nullText());
    f.d.yesNo.enqueue(true);
    GenerationRequest byCode("GM 2021.1");
    byCode.order = admin::LabSort::ByCode;
    const GenerationResult r = generateSheets(f.s, byCode);
    QCOMPARE(int(r.outcome), int(GenerationOutcome::Generated));
    // Four laboratories: the organiser and LAB01..LAB03. The statistics codes get no sheets, so 4
    // × 3 = 12 rows.
    QCOMPARE(r.laboratories, 4);
    QCOMPARE(r.rows, 12);

    QSqlQuery q = db.query("SELECT Id, Kod_lab, Laboratorium, Runda, Nr, Rok, Sek, Lp, Skladnik, Jedn, "
                           "Mineral_Ekstrakcja, zn1, Wynik1, Blok, Blok1 FROM TQ_Arkusze WHERE Kod_lab = 'LAB02' "
                           "ORDER BY Lp");
    QStringList got;
    while (q.next()) {
        QStringList cells;
        // Columns 13 and 14 (Blok, Blok1) are compared as integers so that each backend's way of
        // returning them gives the same text.
        for (int i = 1; i < 15; ++i)
            cells << (q.value(i).isNull() ? "NULL" : i >= 13 ? QString::number(q.value(i).toInt()) : q.value(i).toString());
        got << cells.join('|');
        QVERIFY(q.value(0).toInt() > 40);
    }
    // Each row copies Sek, Lp, Skladnik, Jedn and the extraction from the template, including the
    // NULL of P2O5. Rok comes from the round (2021), not from the template (2020), and zn1 and
    // Wynik1 are NULL with both blocks 0.
    QCOMPARE(got, (QStringList{"LAB02|Lab LAB02|GM 2021.1|1|2021|1|1|pH|mg/kg|H2O|NULL|NULL|0|0",
                               "LAB02|Lab LAB02|GM 2021.1|1|2021|1|2|P2O5|mg/kg|NULL|NULL|NULL|0|0",
                               "LAB02|Lab LAB02|GM 2021.1|1|2021|1|3|K2O|mg/kg|DL|NULL|NULL|0|0"}));
    QCOMPARE(count(db, "SELECT min(Id) FROM TQ_Arkusze WHERE Runda = 'GM 2021.1'"), 41);
    QCOMPARE(count(db, "SELECT max(Id) FROM TQ_Arkusze"), 52);
}

void TestRoundsSheets::longTemplate()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    store::Database& db = *f.t.db;
    addLab(db, 1, "LAB01");
    addLab(db, 2, "LAB02");
    // Rows are written several at a time: 23 is not a multiple of that.
    for (int lp = 1; lp <= 23; ++lp)
        db.execute("INSERT INTO TQ_Szablony (Id, Runda, Nr, Sek, Lp, Skladnik) VALUES (?, 'WO wzór.2', 10, 1, ?, ?)",
                   {lp, lp, QString("S%1").arg(lp)});
    addRoundRow(db, "WO 2021.2", 10, kYear, nullText());
    f.d.yesNo.enqueue(true);
    // Two laboratories and no organiser row in this test, so 2 × 23 = 46 rows, with Ids exactly
    // 1..46.
    QCOMPARE(generateSheets(f.s, {"WO 2021.2"}).rows, 46);
    QCOMPARE(count(db, "SELECT count(DISTINCT Id) FROM TQ_Arkusze"), 46);
    QCOMPARE(count(db, "SELECT max(Id) FROM TQ_Arkusze"), 46);
    for (const QString lab : {"LAB01", "LAB02"}) {
        QCOMPARE(count(db, "SELECT count(DISTINCT Lp) FROM TQ_Arkusze WHERE Kod_lab = ?", {lab}), 23);
        // 'S' || Lp matches each row's component to its own Lp, so a batch that shifted values
        // between rows would fail here.
        QCOMPARE(count(db, "SELECT count(*) FROM TQ_Arkusze WHERE Kod_lab = ? AND Skladnik = 'S' || Lp", {lab}), 23);
    }
}

// The laboratory without a code makes the run fail. The rows already prepared for the other
// laboratories must not remain either, the round's NULL status must stay, and exactly one error is
// shown.
void TestRoundsSheets::failingInsertLeavesNothing()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    store::Database& db = *f.t.db;
    addLab(db, 1, "LAB01");
    addLab(db, 2, "LAB02");
    addLab(db, 3, "");  // a row added without a code: no sheet can carry it
    addLab(db, 4, "LAB04");
    addTemplates(db);
    addRoundRow(db, "GM 2021.1", 1, kYear, nullText());
    f.d.yesNo.enqueue(true);

    const GenerationResult r = generateSheets(f.s, {"GM 2021.1"});
    QCOMPARE(int(r.outcome), int(GenerationOutcome::Failed));
    QCOMPARE(f.d.errors.size(), 1);
    QVERIFY(!f.d.errors.first().isEmpty());
    QCOMPARE(count(db, "SELECT count(*) FROM TQ_Arkusze"), 0);
    QCOMPARE(statusOf(db, "GM 2021.1"), QString());
    QCOMPARE(f.d.openWaits, 0);
    QCOMPARE(historyCount(db, "GEN"), 1);
}

void TestRoundsSheets::deleteSheets_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QStringList>("password");  // empty: cancelled
    QTest::addColumn<QString>("status");
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("history");
    QTest::addColumn<int>("rowsLeft");  // of the round in its year
    QTest::addColumn<bool>("roundLeft");
    // Each "cancelled" row queues no text. Every refusal, including Declined, writes no "UAR"
    // entry, unlike addRound, which logs "+RD" when the user declines.
    const QString pw = SheetDeletionPassword;
    for (const auto& b : testBackends()) {
        auto row = [&](const char* name) { return &QTest::newRow(qPrintable(b + ": " + name)); };
        *row("wrong password") << b << QStringList{pw + "x"} << "Ge" << QList<bool>{true, false}
                               << int(DeletionOutcome::WrongPassword) << QStringList{} << 0 << 6 << true;
        *row("password with other case") << b << QStringList{pw.toUpper()} << "Ge" << QList<bool>{true, false}
                                         << int(DeletionOutcome::WrongPassword) << QStringList{} << 0 << 6 << true;
        *row("cancelled") << b << QStringList{} << "Ge" << QList<bool>{true, false}
                          << int(DeletionOutcome::WrongPassword) << QStringList{} << 0 << 6 << true;
        *row("Ba") << b << QStringList{pw} << "Ba" << QList<bool>{true, false} << int(DeletionOutcome::Transferred)
                   << QStringList{"Nie można usunąć arkuszy."} << 0 << 6 << true;
        *row("answered No") << b << QStringList{pw} << "Ge" << QList<bool>{false} << int(DeletionOutcome::Declined)
                            << QStringList{} << 0 << 6 << true;
        *row("gave up") << b << QStringList{pw} << "Ge" << QList<bool>{true, true} << int(DeletionOutcome::Declined)
                        << QStringList{} << 0 << 6 << true;
        *row("deleted") << b << QStringList{pw} << "Ge" << QList<bool>{true, false} << int(DeletionOutcome::Deleted)
                        << QStringList{"Usunięto"} << 1 << 0 << false;
    }
}

// Two laboratories: GM 2021.1 gets 2 × 3 = 6 sheet rows and GM 2021.2 gets 2 × 2 = 4. Deletion
// must touch only the first round in its own year.
void TestRoundsSheets::deleteSheets()
{
    QFETCH(QString, backend);
    QFETCH(QStringList, password);
    QFETCH(QString, status);
    QFETCH(QList<bool>, answers);
    QFETCH(int, outcome);
    QFETCH(QStringList, messages);
    QFETCH(int, history);
    QFETCH(int, rowsLeft);
    QFETCH(bool, roundLeft);

    Fixture f(backend);
    store::Database& db = *f.t.db;
    addLab(db, 1, "LAB01");
    addLab(db, 2, "LAB02");
    addTemplates(db);
    addRoundRow(db, "GM 2021.1", 1, kYear, nullText());
    addRoundRow(db, "GM 2021.2", 1, kYear, nullText());
    // One yes for each of the two generations below.
    f.d.yesNo << true << true;
    generateSheets(f.s, {"GM 2021.1"});
    generateSheets(f.s, {"GM 2021.2"});
    // The status is set after generating, because generating for all laboratories sets "Ge"
    // itself.
    db.execute("UPDATE TQ_Probki SET Status = ? WHERE Probka = 'GM 2021.1'", {status});
    // The same code stored under another year is not this year's round.
    db.execute("INSERT INTO TQ_Arkusze (Id, Runda, Kod_lab, Nr, Rok) VALUES (500, 'GM 2021.1', 'LAB01', 1, 2022)");
    // Fresh dialogs, so messages, captions and queues hold only what the deletion does.
    f.d = ScriptedDialogs();
    for (const auto& p : password)
        f.d.texts.enqueue(p);
    for (bool a : answers)
        f.d.yesNo.enqueue(a);

    const DeletionResult r = sheets::deleteSheets(f.s, "GM 2021.1");
    QCOMPARE(int(r.outcome), outcome);
    QCOMPARE(f.d.messages, messages);
    if (outcome == int(DeletionOutcome::Deleted))
        QCOMPARE(f.d.lastCaption, QString("Arkusz"));
    QCOMPARE(historyCount(db, "UAR"), history);
    // A successful deletion removes all six rows and the round itself. The 2022 row with the same
    // code and the other round's rows stay.
    QCOMPARE(count(db, "SELECT count(*) FROM TQ_Arkusze WHERE Runda = 'GM 2021.1' AND Rok = 2021"), rowsLeft);
    QCOMPARE(findRound(db, "GM 2021.1").has_value(), roundLeft);
    // Nothing else is touched.
    QCOMPARE(count(db, "SELECT count(*) FROM TQ_Arkusze WHERE Runda = 'GM 2021.2'"), 4);
    QCOMPARE(count(db, "SELECT count(*) FROM TQ_Arkusze WHERE Rok = 2022"), 1);
    QVERIFY(findRound(db, "GM 2021.2"));
}

void TestRoundsSheets::failingDeleteKeepsTheRound()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    store::Database& db = *f.t.db;
    addLab(db, 1, "LAB01");
    addTemplates(db);
    addRoundRow(db, "GM 2021.1", 1, kYear, nullText());
    f.d.yesNo << true;
    generateSheets(f.s, {"GM 2021.1"});
    // The server refuses to delete sheets.
    if (backend == "postgres") {
        db.execute("CREATE FUNCTION refuse_delete() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'refused'; END $$ "
                   "LANGUAGE plpgsql");
        db.execute("CREATE TRIGGER keep_sheets BEFORE DELETE ON TQ_Arkusze FOR EACH ROW EXECUTE FUNCTION "
                   "refuse_delete()");
    } else {
        db.execute("CREATE TRIGGER keep_sheets BEFORE DELETE ON TQ_Arkusze BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }
    f.d = ScriptedDialogs();
    f.d.texts << SheetDeletionPassword;
    f.d.yesNo << true << false;
    const DeletionResult r = sheets::deleteSheets(f.s, "GM 2021.1");
    // The trigger guards only TQ_Arkusze, yet the round must survive too, and all 1 × 3 sheet rows
    // remain.
    QCOMPARE(int(r.outcome), int(DeletionOutcome::Failed));
    QCOMPARE(f.d.messages, QStringList{"Błąd."});
    QVERIFY2(r.reason.contains("refused"), qPrintable(r.reason));  // the server's text, for the batch job's log
    QVERIFY(findRound(db, "GM 2021.1"));
    QCOMPARE(count(db, "SELECT count(*) FROM TQ_Arkusze"), 3);
}

void TestRoundsSheets::historyErrorsDoNotStopOperations()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    store::Database& db = *f.t.db;
    addYearList(db);
    addTemplates(db);
    // The history cannot be written at all.
    db.execute("DROP TABLE TQ_Historia");
    // Registers the expected warning before each operation. QTest fails the test if a registered
    // message never arrives. The status is escaped because "+" in "+RD" is a regular-expression
    // operator.
    auto reported = [](const char* status) {
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QString("^Nie zapisano wpisu historii %1: .+")
                                                    .arg(QRegularExpression::escape(status))));
    };

    f.d.yesNo << true << false;
    reported("+RD");
    QCOMPARE(int(sheets::addRound(f.s, "GM", "1").outcome), int(AddRoundOutcome::Added));

    f.d.yesNo << true;
    reported("GEN");
    // With TQ_Historia dropped, the history write fails but generation goes on: 4 laboratories × 3
    // rows and status "Ge".
    const GenerationResult g = generateSheets(f.s, {"GM 2021.1"});
    QCOMPARE(int(g.outcome), int(GenerationOutcome::Generated));
    QCOMPARE(count(db, "SELECT count(*) FROM TQ_Arkusze WHERE Runda = 'GM 2021.1'"), 12);
    QCOMPARE(statusOf(db, "GM 2021.1"), QString("Ge"));

    f.d.texts << SheetDeletionPassword;
    f.d.yesNo << true << false;
    reported("UAR");
    QCOMPARE(int(sheets::deleteSheets(f.s, "GM 2021.1").outcome), int(DeletionOutcome::Deleted));
    QCOMPARE(count(db, "SELECT count(*) FROM TQ_Arkusze"), 0);
    QVERIFY(!findRound(db, "GM 2021.1"));
    QCOMPARE(f.d.errors, QStringList{});
}

void TestRoundsSheets::operationsUseTheRoundsYear()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    store::Database& db = *f.t.db;
    // Last year's list and round, looked at from this year.
    addYearList(db, "2020");
    // Added under kYear, so it belongs only to the 2021 list.
    addLab(db, 9, "LAB09");  // only in this year's list
    addTemplates(db);
    addRoundRow(db, "GM 2020.1", 1, "2020", nullText());
    // The same code under another year is not this round's sheet.
    db.execute("INSERT INTO TQ_Arkusze (Id, Runda, Kod_lab, Nr, Rok) VALUES (500, 'GM 2020.1', 'LAB01', 1, 2021)");
    // The session works in 2021 while the round belongs to 2020, which is the case under test.
    QCOMPARE(f.s.year, kYear);

    f.d.yesNo << true;
    const GenerationResult g = generateSheets(f.s, {"GM 2020.1"});
    QCOMPARE(int(g.outcome), int(GenerationOutcome::Generated));
    // The 2020 list gives four laboratories, so 4 × 3 = 12 rows, all written with Rok 2020. LAB09
    // from the session's year gets none.
    QCOMPARE(g.laboratories, 4);  // the organiser and LAB01..LAB03 of 2020
    QCOMPARE(count(db, "SELECT count(*) FROM TQ_Arkusze WHERE Runda = 'GM 2020.1' AND Rok = 2020"), 12);
    QCOMPARE(count(db, "SELECT count(*) FROM TQ_Arkusze WHERE Kod_lab = 'LAB09'"), 0);

    f.d.texts << SheetDeletionPassword;
    f.d.yesNo << true << false;
    const DeletionResult r = sheets::deleteSheets(f.s, "GM 2020.1");
    QCOMPARE(int(r.outcome), int(DeletionOutcome::Deleted));
    // Exactly the 12 rows of 2020 are removed. Row 500 has the same round code under 2021 and is
    // kept.
    QCOMPARE(r.rows, 12);
    QVERIFY(!findRound(db, "GM 2020.1"));
    // No sheet of the deleted round is left without its round.
    QCOMPARE(count(db, "SELECT count(*) FROM TQ_Arkusze WHERE Rok = 2020"), 0);
    QCOMPARE(count(db, "SELECT count(*) FROM TQ_Arkusze WHERE Id = 500"), 1);
}

// Workstation A deletes a round while workstation B generates it. Each takes
// the round before the sheets, so B waits for A instead of holding the
// sheets A needs next (a deadlock the server would break by killing one).
void TestRoundsSheets::generationWaitsForDeletionOfItsRound()
{
    // Two connections must write at the same time for the generator to block on a lock, so only
    // PostgreSQL is tested.
    if (!testBackends().contains("postgres"))
        QSKIP("needs PostgreSQL; SQLite lets one writer in at a time");
    Fixture f("postgres");
    store::Database& db = *f.t.db;
    addYearList(db);
    addTemplates(db);
    addRoundRow(db, "GM 2021.1", 1, kYear, nullText());
    // The thread opens its own connection from these parameters; a third connection, reopened from
    // the fixture, watches the locks.
    const store::ConnectionParams params = db.params();

    // The open transaction keeps the deleted round row locked until commit, so the generator's
    // first access to the round must wait for it.
    store::Transaction deletion(db);
    db.execute("DELETE FROM TQ_Probki WHERE Probka = ?", {"GM 2021.1"});

    int outcome = -1;
    QStringList errors;
    // The thread has its own Session, dialogs and login code. Its results are read only after
    // wait(), which orders them after the thread's writes.
    QThread* generator = QThread::create([&] {
        // Database errors are caught and recorded, because an exception leaving the thread
        // function would end the process.
        try {
            auto other = store::Database::open(params);
            ScriptedDialogs d;
            d.yesNo << true;
            store::Session s(*other, d, kYear);
            s.login.loginCode = "org2";
            outcome = int(generateSheets(s, {"GM 2021.1"}).outcome);
            errors = d.errors;
        } catch (const store::DbError& e) {
            errors << e.text();
        }
    });
    generator->start();
    // Go on only once the generator waits for a lock of this transaction.
    auto monitor = reopen(f.t);
    bool waiting = false;
    // Polls pg_stat_activity for a session waiting on a lock, up to 3000 × 20 ms (one minute). It
    // also stops if the generator finishes without ever waiting.
    for (int i = 0; i < 3000 && !waiting && !generator->isFinished(); ++i) {
        waiting = monitor->scalar("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                                  "AND wait_event_type = 'Lock'")
                      .toInt()
                  > 0;
        if (!waiting)
            QTest::qWait(20);
    }
    QString deletionError;
    try {
        // The deletion finishes by removing the sheets. If the generator already held sheet rows,
        // this statement would block on them and the two transactions would deadlock.
        db.execute("DELETE FROM TQ_Arkusze WHERE Runda = ?", {"GM 2021.1"});
        deletion.commit();
    } catch (const store::DbError& e) {
        deletionError = e.text();
    }
    generator->wait();
    delete generator;

    QVERIFY2(waiting, "the generator never waited for the round being deleted");
    QCOMPARE(deletionError, QString());
    QCOMPARE(errors, QStringList{});
    // After the commit, the generator finds the round gone and returns NoRound without errors,
    // leaving no sheet rows.
    QCOMPARE(outcome, int(GenerationOutcome::NoRound));
    QCOMPARE(count(db, "SELECT count(*) FROM TQ_Arkusze"), 0);
}

// Runs the tests with a QCoreApplication. The moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(TestRoundsSheets)
#include "tst_rounds_sheets.moc"
