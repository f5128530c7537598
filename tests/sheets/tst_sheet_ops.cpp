// The registration page's operations against a real database: section
// queries and who sees what, the deadline, registration, method buttons,
// approval, both clears, the row block and typed values.
#include "scripteddialogs.h"
#include "testdb.h"

#include "sheets/cellinput.h"
#include "sheets/methodcodes.h"
#include "sheets/sections.h"
#include "sheets/sheetentry.h"
#include "sheets/sheetops.h"
#include "store/dataset.h"
#include "store/sharedops.h"

#include <QSqlQuery>
#include <QtTest>
#include <ctime>

using namespace sheets;

namespace {

// kRound is the round addRow gives a row when none is passed; kYear is the session's year and the
// year of every row.
const QString kYear = "2021";
const QString kRound = "GM 2021.1";

// A null of text type, used where a column must be stored as NULL rather than as an empty string.
QVariant nullText()
{
    return QVariant(QMetaType::fromType<QString>());
}

// A test database that is dropped again when the test is done.
struct Fixture {
    // Declared before s, as in the session's constructor s is bound to *t.db, which must already
    // exist.
    TestDb t;
    ScriptedDialogs d;
    store::Session s;
    // Defaults to an organiser login of class 1; tests that need a laboratory pass a class of 3 or
    // more and "LAB01".
    explicit Fixture(const QString& backend, int permissionClass = 1, const QString& lab = store::OrganiserLab)
        : t(makeTestDb(backend, false)), s(*t.db, d, kYear)
    {
        s.login.loginCode = "op";
        s.login.operatorCode = "op";
        s.login.labCode = lab;
        s.login.permissionClass = permissionClass;
    }
    ~Fixture()
    {
        // Only PostgreSQL databases are dropped here; for other backends the destructor does
        // nothing.
        if (t.backend != "postgres")
            return;
        // The name is taken before t.db is released, and the drop runs from a separate connection
        // to "postgres", as the open database cannot be dropped by its own session.
        store::ConnectionParams p = t.db->params();
        const QString name = p.database;
        t.db.reset();
        p.database = "postgres";
        store::Database::open(p)->execute("DROP DATABASE " + name);
    }
    // Shortcut to the fixture's database for the helpers below.
    store::Database& db() { return *t.db; }
};

// Builds one INSERT from a map: for {"Id": 1, "Nr": 4} it runs "INSERT INTO T (Id, Nr) VALUES (?,
// ?)"; column names, marks and parameters are filled in the same pass, so they stay aligned in the
// map's key order.
void insert(store::Database& db, const QString& table, const QVariantMap& values)
{
    QStringList cols, marks;
    QVariantList params;
    for (auto it = values.begin(); it != values.end(); ++it) {
        cols << it.key();
        marks << "?";
        params << it.value();
    }
    db.execute(QString("INSERT INTO %1 (%2) VALUES (%3)").arg(table, cols.join(", "), marks.join(", ")), params);
}

// One sheet row of kYear; `more` adds or overrides columns.
void addRow(store::Database& db, int id, int nr, int sek, int lp, const QString& lab = "LAB01",
            const QString& round = kRound, const QVariantMap& more = {})
{
    // Skladnik defaults to "Składnik <lp>", so the entry texts below can name "Składnik 2" for the
    // row with Lp 2.
    QVariantMap v{{"Id", id},     {"Nr", nr},   {"Sek", sek},  {"Lp", lp}, {"Kod_lab", lab}, {"Runda", round},
                  {"Rok", 2021}, {"Laboratorium", "Lab " + lab}, {"Skladnik", QString("Składnik %1").arg(lp)},
                  {"Jedn", "mg/kg"}};
    // insert() replaces an existing key, so `more` can override defaults such as Rok as well as
    // add columns.
    for (auto it = more.begin(); it != more.end(); ++it)
        v.insert(it.key(), it.value());
    insert(db, "TQ_Arkusze", v);
}

// Every entry and both method codes filled: what a clear has to empty.
QVariantMap filledRow()
{
    // Fills all ten columns of kEntries plus both method codes; zn2 is a single space so that it
    // too is non-NULL.
    return {{"zn1", "<"},     {"Wynik1", 1.5},   {"Niepewn1", 0.1},  {"zn2", " "},
            {"Wynik2", 2.5},  {"Niepewn2", 0.2}, {"zn3", ">"},      {"Wynik3", 3.5},
            {"Niepewn3", 0.3}, {"Uwagi", "uwaga"}, {"Mineral_Ekstrakcja", "WK"}, {"Detekcja", "SF"}};
}

QVariantMap completeRow()
{
    // The values a row needs to pass the sheet test; a row without Niepewn1 fails with "Brak
    // niepewności przy pierwszej próbce.", as the approval and round tests rely on.
    return {{"Wynik1", 4.2}, {"Niepewn1", 0.3}, {"Mineral_Ekstrakcja", "WK"}, {"Detekcja", "SF"}};
}

QVariant cell(store::Database& db, int id, const QString& column)
{
    // Reads one column of one row by Id; the column name is put into the SQL text, the Id is
    // bound.
    return db.scalar(QString("SELECT %1 FROM TQ_Arkusze WHERE Id = ?").arg(column), {id});
}

// Runs a section query through a DataSet and returns the Ids in the order the query returns them,
// so the tests check order as well as membership.
QList<int> ids(store::Database& db, const SectionQuery& q)
{
    store::DataSet data(db);
    data.open(q.table, q.sql, q.params);
    QList<int> r;
    for (int i = 0; i < data.size(); ++i)
        r << data.value(i, "Id").toInt();
    return r;
}

SheetSelection selection(const QString& lab = "LAB01", const QString& number = "1",
                         SheetSource source = SheetSource::Sheets)
{
    // Round number "1" of kYear for LAB01 unless told otherwise.
    return {source, kYear, lab, number};
}

// Round 1 of kYear of every sheet type, open for a long while yet: a
// laboratory changes its sheets only while the round is open.
void openRounds(store::Database& db)
{
    // One TQ_Probki row per sheet type, with status "Ge" and a deadline of 2099-12-31, so any
    // change a test makes falls inside an open round.
    for (const SheetType& t : sheetTypes())
        insert(db, "TQ_Probki", {{"Probka", t.prefix + " 2021.1"}, {"Nr", t.nr}, {"Rok", kYear}, {"Status", "Ge"},
                                 {"Termin_badan", QDateTime(QDate(2099, 12, 31), QTime(0, 0))}});
}

void addBackends()
{
    // Data table with only a backend column, one row per backend.
    QTest::addColumn<QString>("backend");
    for (const auto& b : testBackends())
        QTest::newRow(qPrintable(b)) << b;
}

// The ten entry columns; verifyCleared expects each of them NULL exactly where a clear applies.
const QStringList kEntries{"zn1", "Wynik1", "Niepewn1", "zn2", "Wynik2", "Niepewn2", "zn3", "Wynik3", "Niepewn3",
                           "Uwagi"};

}  // namespace

class TestSheetOps : public QObject {
    Q_OBJECT
private slots:
    void sectionQueries_data();
    void sectionQueries();
    void deadline_data();
    void deadline();
    void serverDateIsLocal_data();
    void serverDateIsLocal();
    // Tests whose only data is the backend share addBackends(); tests without a _data function run
    // once, on SQLite.
    void approvalState_data() { addBackends(); }
    void approvalState();
    void registration_data();
    void registration();
    void methodButtons_data();
    void methodButtons();
    void otherMethodTwice();
    void methodCodeIsPostedWithTheSave_data() { addBackends(); }
    void methodCodeIsPostedWithTheSave();
    void sheetTestOnThePage_data() { addBackends(); }
    void sheetTestOnThePage();
    void approval_data();
    void approval();
    void pageClear_data();
    void pageClear();
    void menuClear_data();
    void menuClear();
    void clearsAreAllOrNothing_data() { addBackends(); }
    void clearsAreAllOrNothing();
    void rowBlock_data() { addBackends(); }
    void rowBlock();
    void changesOnlyWhileTheRoundIsOpen_data();
    void changesOnlyWhileTheRoundIsOpen();
    void approvalTestsWhatItWrites_data() { addBackends(); }
    void approvalTestsWhatItWrites();
    void clearsKeepWhatOnlyTheTemplateSets_data();
    void clearsKeepWhatOnlyTheTemplateSets();
    void typedValuesAreStoredRounded_data();
    void typedValuesAreStoredRounded();
    // Needs no database: it only checks the questions asked and the answers returned.
    void menuQuestions();
};

// ---- Section queries and confidentiality ------------------------------------

void TestSheetOps::sectionQueries_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("permissionClass");
    QTest::addColumn<QString>("ownLab");
    QTest::addColumn<QString>("askedLab");
    QTest::addColumn<bool>("templates");
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("sek");
    // Expected Ids in query order; "organiser, section 1 in Lp order" expects {2, 1} because Id 2
    // has Lp 1 and Id 1 has Lp 2.
    QTest::addColumn<QList<int>>("ids");
    // Only class 3 asking for templates is refused; "nobody logged in" (class -1) is not refused
    // but gets no rows.
    QTest::addColumn<bool>("refused");
    // Class 3 asking for LAB02 still gets LAB01's rows {2, 1}, while class 4 logged in as LAB02
    // and asking for LAB01 gets LAB02's row {4}.
    for (const auto& b : testBackends()) {
        // The wildcard and quote rows expect no rows at all, so the number and laboratory are
        // matched as plain values: "_" and "%" do not match "1", and the quoted code does not
        // widen the match.
        auto row = [&](const char* name) { return &QTest::newRow(qPrintable(b + ": " + name)); };
        *row("organiser, section 1 in Lp order") << b << 1 << store::OrganiserLab << "LAB01" << false << "1" << 1
                                                 << QList<int>{2, 1} << false;
        *row("organiser, hidden section") << b << 1 << store::OrganiserLab << "LAB01" << false << "1" << 2
                                          << QList<int>{3} << false;
        *row("organiser, another laboratory") << b << 0 << store::OrganiserLab << "LAB02" << false << "1" << 1
                                              << QList<int>{4} << false;
        *row("organiser, round 2") << b << 2 << store::OrganiserLab << "LAB01" << false << "2" << 1
                                   << QList<int>{5} << false;
        *row("class 3 asking for another laboratory") << b << 3 << "LAB01" << "LAB02" << false << "1" << 1
                                                      << QList<int>{2, 1} << false;
        *row("class 4 asking for another laboratory") << b << 4 << "LAB02" << "LAB01" << false << "1" << 1
                                                      << QList<int>{4} << false;
        *row("class 3 asking for templates") << b << 3 << "LAB01" << "LAB01" << true << "1" << 1 << QList<int>{}
                                             << true;
        *row("nobody logged in") << b << -1 << "" << "LAB01" << false << "1" << 1 << QList<int>{} << false;
        *row("templates of round 1") << b << 1 << store::OrganiserLab << "" << true << "1" << 1 << QList<int>{101}
                                     << false;
        *row("templates of round 2") << b << 1 << store::OrganiserLab << "" << true << "2" << 1 << QList<int>{102}
                                     << false;
        *row("wildcard _ is literal") << b << 1 << store::OrganiserLab << "LAB01" << false << "_" << 1
                                      << QList<int>{} << false;
        *row("wildcard % is literal") << b << 1 << store::OrganiserLab << "LAB01" << false << "%" << 1
                                      << QList<int>{} << false;
        *row("a quote in the laboratory code") << b << 1 << store::OrganiserLab << "LAB01' OR 'a'='a" << false
                                               << "1" << 1 << QList<int>{} << false;
    }
}

void TestSheetOps::sectionQueries()
{
    QFETCH(QString, backend);
    QFETCH(int, permissionClass);
    QFETCH(QString, ownLab);
    QFETCH(QString, askedLab);
    QFETCH(bool, templates);
    QFETCH(QString, number);
    QFETCH(int, sek);
    QFETCH(QList<int>, ids);
    QFETCH(bool, refused);

    Fixture f(backend, permissionClass, ownLab);
    // Ids 1 and 2 are section 1 of LAB01's round 1, Id 3 its section 2, Id 4 LAB02's, Id 5 round
    // 2, and Id 6 a round of 2020, which no case returns.
    addRow(f.db(), 1, 1, 1, 2);
    addRow(f.db(), 2, 1, 1, 1);
    addRow(f.db(), 3, 1, 2, 1);
    addRow(f.db(), 4, 1, 1, 1, "LAB02");
    addRow(f.db(), 5, 1, 1, 1, "LAB01", "GM 2021.2");
    addRow(f.db(), 6, 1, 1, 1, "LAB01", "GM 2020.1", {{"Rok", 2020}});
    // Template rows carry their round in Runda as "GM wzór.<number>", so number "1" finds Id 101
    // and "2" finds Id 102.
    insert(f.db(), "TQ_Szablony", {{"Id", 101}, {"Nr", 1}, {"Sek", 1}, {"Lp", 1}, {"Runda", "GM wzór.1"}});
    insert(f.db(), "TQ_Szablony", {{"Id", 102}, {"Nr", 1}, {"Sek", 1}, {"Lp", 1}, {"Runda", "GM wzór.2"}});

    // The section is {Nr 1, sek}; templates or sheets is chosen by the source of the selection.
    const SectionQuery q = sectionQuery(f.s.login, selection(askedLab, number, templates ? SheetSource::Templates
                                                                                          : SheetSource::Sheets),
                                        {1, sek});
    QCOMPARE(q.refused(), refused);
    // A refused query is not run at all; its text is TemplatesRefused.
    if (refused) {
        QCOMPARE(q.refusal, QString(TemplatesRefused));
        return;
    }
    QCOMPARE(q.table, templates ? QString("TQ_Szablony") : QString("TQ_Arkusze"));
    // Qualified with :: because the fetched local list `ids` hides the helper of the same name.
    QCOMPARE(::ids(f.db(), q), ids);
}

// ---- Deadline ------------------------------------------------------------------

void TestSheetOps::deadline_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QVariant>("deadline");
    QTest::addColumn<QString>("runda");
    QTest::addColumn<QString>("year");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<bool>("open");
    QTest::addColumn<QString>("text");
    // The deadline is stored with a time; the expected text is its date as yyyy-MM-dd.
    const QVariant april30(QDateTime(QDate(2021, 4, 30), QTime(0, 0)));
    for (const auto& b : testBackends()) {
        // The round stays open through the deadline day itself and closes the day after; a missing
        // deadline, an empty Runda, another year or a template's Runda finds no open round and
        // gives an empty text.
        auto row = [&](const char* name) { return &QTest::newRow(qPrintable(b + ": " + name)); };
        *row("day before") << b << april30 << kRound << kYear << QDate(2021, 4, 29) << true << "2021-04-30";
        *row("deadline day open") << b << april30 << kRound << kYear << QDate(2021, 4, 30) << true << "2021-04-30";
        *row("next day closed") << b << april30 << kRound << kYear << QDate(2021, 5, 1) << false << "2021-04-30";
        *row("time of day ignored") << b << QVariant(QDateTime(QDate(2021, 4, 30), QTime(9, 15))) << kRound << kYear
                                    << QDate(2021, 4, 30) << true << "2021-04-30";
        *row("no deadline") << b << QVariant(QMetaType::fromType<QDateTime>()) << kRound << kYear
                            << QDate(2021, 1, 1) << false << "";
        *row("page without rows") << b << april30 << "" << kYear << QDate(2021, 1, 1) << false << "";
        *row("round of another year") << b << april30 << kRound << "2020" << QDate(2021, 1, 1) << false << "";
        *row("template row's Runda") << b << april30 << "GM wzór.1" << kYear << QDate(2021, 1, 1) << false << "";
    }
}

void TestSheetOps::deadline()
{
    QFETCH(QString, backend);
    QFETCH(QVariant, deadline);
    QFETCH(QString, runda);
    QFETCH(QString, year);
    QFETCH(QDate, today);
    QFETCH(bool, open);
    QFETCH(QString, text);
    Fixture f(backend);
    // A single TQ_Probki row for kRound in kYear; the cases vary what is asked for, not what is
    // stored.
    insert(f.db(), "TQ_Probki", {{"Probka", kRound}, {"Nr", 1}, {"Rok", kYear}, {"Termin_badan", deadline}});
    // The date of "today" is injected through the callback, so the result does not depend on the
    // real clock.
    const Deadline d = checkDeadline(f.db(), runda, year, [&](store::Database&) { return today; });
    QCOMPARE(d.open, open);
    QCOMPARE(d.text, text);
}

void TestSheetOps::serverDateIsLocal_data()
{
    // Fourteen hours east and twelve west of UTC: at any hour one of them
    // is on another calendar day than UTC.
    QTest::addColumn<QByteArray>("zone");
    // In the tz database the Etc/GMT signs are inverted: Etc/GMT-14 is fourteen hours east of UTC
    // and Etc/GMT+12 twelve hours west.
    QTest::newRow("UTC+14") << QByteArray("Etc/GMT-14");
    QTest::newRow("UTC-12") << QByteArray("Etc/GMT+12");
}

void TestSheetOps::serverDateIsLocal()
{
    QFETCH(QByteArray, zone);
    // The old TZ and whether it existed are kept so that the process's zone is restored exactly,
    // or unset if it was unset.
    const QByteArray saved = qgetenv("TZ");
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", zone);
    // tzset() makes the C library read the changed TZ; without it the local time would still
    // follow the old zone.
    tzset();
    Fixture f("sqlite");  // SQLite's clock is the workstation's; a server keeps its own zone
    QDate before, got, after;
    // Repeats when the local date changes between the two readings around the call, so before and
    // after bracket one calendar day.
    do {
        before = QDate::currentDate();
        got = serverToday(f.db());
        after = QDate::currentDate();
    } while (before != after);
    // Restored before the comparison, so a failing QCOMPARE does not leave the zone changed for
    // the tests that follow.
    if (hadZone)
        qputenv("TZ", saved);
    else
        qunsetenv("TZ");
    tzset();
    QCOMPARE(got, before);
}

// ---- Approval state ---------------------------------------------------------------

void TestSheetOps::approvalState()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    // The approval is read from the first row of a sheet: Nr 1's Lp 1 row is "True", while Nr 2's
    // Lp 1 row is "False" even though its Lp 2 row is "True".
    addRow(f.db(), 1, 1, 1, 1, "LAB01", kRound, {{"Zatwierdzil2", "True"}});
    addRow(f.db(), 2, 1, 1, 2);
    addRow(f.db(), 3, 2, 1, 1, "LAB01", "GO 2021.1", {{"Zatwierdzil2", "False"}});
    addRow(f.db(), 4, 2, 1, 2, "LAB01", "GO 2021.1", {{"Zatwierdzil2", "True"}});
    // Nr 3 is approved only on LAB02's sheet and Nr 4 has no rows, so both count as not approved
    // for LAB01.
    addRow(f.db(), 5, 3, 1, 1, "LAB02", "PO 2021.1", {{"Zatwierdzil2", "True"}});
    for (int nr : {1, 2, 3, 4}) {
        const bool expected = nr == 1;
        // The database overload and the open-DataSet overload must agree for every sheet type.
        QCOMPARE(isApproved(f.db(), selection(), nr), expected);
        const SectionQuery q = sectionQuery(f.s.login, selection(), {nr, 1});
        store::DataSet data(f.db());
        data.open(q.table, q.sql, q.params);
        QCOMPARE(isApproved(data), expected);
    }
}

// ---- "Rejestracja" ------------------------------------------------------------------

void TestSheetOps::registration_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("permissionClass");
    QTest::addColumn<QString>("ownLab");
    QTest::addColumn<QString>("askedLab");
    QTest::addColumn<bool>("templates");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<QStringList>("messages");
    for (const auto& b : testBackends()) {
        // The organiser may not register its own laboratory's sheets, yet may register templates;
        // class 3 asking for the organiser's laboratory is allowed, since it is held to its own.
        auto row = [&](const char* name) { return &QTest::newRow(qPrintable(b + ": " + name)); };
        *row("a laboratory's sheets") << b << 1 << store::OrganiserLab << "LAB01" << false << true << QStringList{};
        *row("the organiser's own laboratory") << b << 1 << store::OrganiserLab << store::OrganiserLab << false << false
                                               << QStringList{OrganiserLabRefused};
        *row("its templates") << b << 0 << store::OrganiserLab << store::OrganiserLab << true << true << QStringList{};
        *row("class 3 is held to its own") << b << 3 << "LAB01" << store::OrganiserLab << false << true
                                           << QStringList{};
        *row("class 3 and templates") << b << 3 << "LAB01" << "LAB01" << true << false
                                      << QStringList{TemplatesRefused};
    }
}

void TestSheetOps::registration()
{
    QFETCH(QString, backend);
    QFETCH(int, permissionClass);
    QFETCH(QString, ownLab);
    QFETCH(QString, askedLab);
    QFETCH(bool, templates);
    QFETCH(bool, allowed);
    QFETCH(QStringList, messages);
    Fixture f(backend, permissionClass, ownLab);
    // Templates or sheets are chosen by the selection's source; the laboratory code is the one
    // asked for.
    QCOMPARE(startRegistration(f.s, selection(askedLab, "1", templates ? SheetSource::Templates : SheetSource::Sheets)),
             allowed);
    QCOMPARE(f.d.messages, messages);
    // Written before any check.
    QCOMPARE(f.db().scalar("SELECT count(*) FROM TQ_Historia WHERE Status = 'REJ' AND Operator = 'op'").toInt(), 1);
}

// ---- Method buttons ---------------------------------------------------------------------

void TestSheetOps::methodButtons_data()
{
    QTest::addColumn<int>("nr");
    QTest::addColumn<bool>("extraction");
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("lp");
    QTest::addColumn<bool>("registration");
    QTest::addColumn<bool>("editable");
    QTest::addColumn<bool>("entered");
    QTest::addColumn<QString>("remarks");
    QTest::addColumn<QString>("typed");  // answer to "Inne"; "-": cancelled
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("value");  // the column after the press
    QTest::addColumn<QString>("remarksAfter");
    QTest::addColumn<QStringList>("shown");
    // Outcomes go into the table as ints because the data column is int.
    const int written = int(MethodOutcome::Written), ignored = int(MethodOutcome::Ignored),
              other = int(MethodOutcome::OtherRow);
    const QString preset = "PRESET";  // the column's value before the press
    // The "-" marker means no answer is queued, so a prompt, if one were shown, would be
    // cancelled.
    const QString none = "-";
    // What the scripted dialogs record when the "Inne" prompt is shown; rows where it is absent
    // from `shown` never reached the prompt.
    const QString ask = "INPUT: InneWprowadź opis metody:";
    // A method button is a plain function of the sheet type and the page's
    // state over an in-memory data set; one backend suffices here.
    QTest::newRow("4: extraction on row 2") << 4 << true << "WK" << 2 << true << true << false << "" << none << written
                                            << "WK" << "" << QStringList{};
    // On type 4, row 1's extraction comes from the template, so the button answers OtherRow and
    // the preset stays.
    QTest::newRow("4: extraction on row 1 keeps the preset") << 4 << true << "WK" << 1 << true << true << false << ""
                                                             << none << other << preset << "" << QStringList{};
    // The detection list has no such limit: the same row 1 takes FAAS.
    QTest::newRow("4: detection on row 1") << 4 << false << "FAAS" << 1 << true << true << false << "" << none
                                           << written << "FAAS" << "" << QStringList{};
    QTest::newRow("8: ETAAS") << 8 << false << "ETAAS" << 3 << true << true << false << "" << none << written
                              << "ETAAS" << "" << QStringList{};
    // Outside registration mode the press is Ignored and shows nothing.
    QTest::newRow("outside registration mode") << 4 << false << "SF" << 2 << false << false << false << "" << none
                                               << ignored << preset << "" << QStringList{};
    // In registration mode on a sheet that cannot be edited, the press is Refused and shows
    // MethodRefusedOnReadOnlySheet.
    QTest::newRow("approved sheet in registration mode")
        << 4 << false << "SF" << 2 << true << false << false << "" << none << int(MethodOutcome::Refused) << preset
        << "" << QStringList{MethodRefusedOnReadOnlySheet};
    // Type 1 ignores the extraction button until a column has been entered on the row.
    QTest::newRow("1: before a column was entered") << 1 << true << "DL" << 25 << true << true << false << "" << none
                                                    << ignored << preset << "" << QStringList{};
    // "opis" is queued but never asked for: an ignored press does not reach the prompt.
    QTest::newRow("1: I before a column was entered asks nothing")
        << 1 << false << "I" << 25 << true << true << false << "" << "opis" << ignored << preset << ""
        << QStringList{};
    QTest::newRow("1: after a column was entered") << 1 << true << "DL" << 25 << true << true << true << "" << none
                                                   << written << "DL" << "" << QStringList{};
    // Type 1 takes an extraction code on row 25 but not on row 24.
    QTest::newRow("1: row 24 is not an extraction row") << 1 << true << "DL" << 24 << true << true << true << ""
                                                        << none << other << preset << "" << QStringList{};
    // Type 2 takes one on rows 4 and 24 but not on row 23.
    QTest::newRow("2: row 24") << 2 << true << "S" << 24 << true << true << true << "" << none << written << "S" << ""
                               << QStringList{};
    QTest::newRow("2: row 4") << 2 << true << "S" << 4 << true << true << true << "" << none << written << "S" << ""
                              << QStringList{};
    QTest::newRow("2: row 23") << 2 << true << "S" << 23 << true << true << true << "" << none << other << preset << ""
                               << QStringList{};
    // An empty code is the clear bar: it sets the column to empty and counts as written.
    QTest::newRow("clear bar") << 4 << false << "" << 2 << true << true << false << "" << none << written << "" << ""
                               << QStringList{};
    // Type 3 has no extraction clear bar, and types 6, 10 and 11 lack the list or panel, so those
    // presses are Ignored.
    QTest::newRow("3: no extraction clear bar") << 3 << true << "" << 2 << true << true << false << "" << none
                                                << ignored << preset << "" << QStringList{};
    QTest::newRow("10: no extraction list") << 10 << true << "WK" << 2 << true << true << false << "" << none
                                            << ignored << preset << "" << QStringList{};
    QTest::newRow("6: no lists") << 6 << false << "SF" << 2 << true << true << false << "" << none << ignored
                                 << preset << "" << QStringList{};
    QTest::newRow("11: no panel") << 11 << false << "SF" << 2 << true << true << false << "" << none << ignored
                                  << preset << "" << QStringList{};
    // A code from another list, here ICP-MS on type 5, is Ignored.
    QTest::newRow("5: a code of another list") << 5 << false << "ICP-MS" << 2 << true << true << false << "" << none
                                               << ignored << preset << "" << QStringList{};
    // "I" asks for a description and appends it to Uwagi with a prefix, "Ekstr./" on type 4; the
    // code column becomes "I".
    QTest::newRow("4: other extraction") << 4 << true << "I" << 2 << true << true << false << "" << "mikrofale"
                                         << written << "I" << "Ekstr./mikrofale" << QStringList{ask};
    // An existing remark is kept, with two spaces before the new part; type 1 uses the prefix
    // "Ekst./".
    QTest::newRow("1: other extraction after a remark") << 1 << true << "I" << 25 << true << true << true << "abc"
                                                        << "x" << written << "I" << "abc  Ekst./x" << QStringList{ask};
    // Type 3 uses "Eks./" for extraction and "Det./" for detection.
    QTest::newRow("3: other extraction") << 3 << true << "I" << 1 << true << true << false << "" << "y" << written
                                         << "I" << "Eks./y" << QStringList{ask};
    QTest::newRow("3: other detection") << 3 << false << "I" << 1 << true << true << false << "" << "GC" << written
                                        << "I" << "Det./GC" << QStringList{ask};
    // Cancelling still appends the bare prefix to Uwagi, keeps the code column, and shows
    // MethodNotDescribed after the prompt.
    QTest::newRow("other cancelled") << 7 << true << "I" << 3 << true << true << false << "" << none
                                     << int(MethodOutcome::Cancelled) << preset << "Ekstr./"
                                     << QStringList{ask, MethodNotDescribed};
    // An empty answer is treated as a cancel: remark "r" becomes "r  Det./" and the outcome is
    // Cancelled.
    QTest::newRow("other left empty") << 9 << false << "I" << 3 << true << true << false << "r" << ""
                                      << int(MethodOutcome::Cancelled) << preset << "r  Det./"
                                      << QStringList{ask, MethodNotDescribed};
    // On a row the button does not act on, the press stops with OtherRow before asking, so "z" is
    // never used.
    QTest::newRow("other on a row it does not act on") << 7 << true << "I" << 2 << true << true << false << "" << "z"
                                                       << other << preset << "" << QStringList{};
}

void TestSheetOps::methodButtons()
{
    QFETCH(int, nr);
    QFETCH(bool, extraction);
    QFETCH(QString, code);
    QFETCH(int, lp);
    QFETCH(bool, registration);
    QFETCH(bool, editable);
    QFETCH(bool, entered);
    QFETCH(QString, remarks);
    QFETCH(QString, typed);
    QFETCH(int, outcome);
    QFETCH(QString, value);
    QFETCH(QString, remarksAfter);
    QFETCH(QStringList, shown);

    Fixture f("sqlite");
    const QString column = extraction ? "Mineral_Ekstrakcja" : "Detekcja";
    // Uwagi is stored as NULL when the case has no remark, not as an empty string.
    addRow(f.db(), 1, nr, 1, lp, "LAB01", "XX 2021.1",
           {{column, "PRESET"}, {"Uwagi", remarks.isEmpty() ? nullText() : QVariant(remarks)}});
    if (typed != "-")
        f.d.texts.enqueue(typed);
    // The section is {nr, 1}; the one row is Lp lp of that type.
    const SectionQuery q = sectionQuery(f.s.login, selection(), {nr, 1});
    store::DataSet data(f.db());
    data.open(q.table, q.sql, q.params);
    QCOMPARE(data.size(), 1);

    // The page state is {registration, editable, entered}, in that order.
    const MethodOutcome r = pressMethodButton(f.s, *sheetTypeByNr(nr),
                                              extraction ? MethodKind::Extraction : MethodKind::Detection, code, data,
                                              {registration, editable, entered});
    QCOMPARE(int(r), outcome);
    QCOMPARE(data.value(column).toString(), value);
    QCOMPARE(data.value("Uwagi").toString(), remarksAfter);
    QCOMPARE(f.d.shown, shown);
    // The DataSet is in Edit state exactly when the press changed the code or the remark; nothing
    // is posted by the press itself.
    QCOMPARE(data.state() == store::DataSet::State::Edit, value != "PRESET" || remarksAfter != remarks);
    // After a prompt, the login's methodNote holds the typed text, or is empty when cancelled.
    if (!shown.isEmpty() && shown.first().startsWith("INPUT:"))
        QCOMPARE(f.s.login.methodNote, typed == "-" ? QString() : typed);
}

void TestSheetOps::otherMethodTwice()
{
    Fixture f("sqlite");
    addRow(f.db(), 1, 4, 1, 2, "LAB01", "RM 2021.1");
    const SectionQuery q = sectionQuery(f.s.login, selection(), {4, 1});
    store::DataSet data(f.db());
    data.open(q.table, q.sql, q.params);
    // Two answers queued, one for each press.
    f.d.texts << "a" << "b";
    for (int i = 0; i < 2; ++i)
        QCOMPARE(pressMethodButton(f.s, *sheetTypeByNr(4), MethodKind::Extraction, "I", data, {true, true, false}),
                 MethodOutcome::Written);
    // Each "I" press appends its own prefixed part, two spaces apart, while methodNote keeps only
    // the last answer.
    QCOMPARE(data.value("Uwagi").toString(), QString("Ekstr./a  Ekstr./b"));
    QCOMPARE(f.s.login.methodNote, QString("b"));
}

void TestSheetOps::methodCodeIsPostedWithTheSave()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    addRow(f.db(), 1, 4, 1, 2, "LAB01", "RM 2021.1", completeRow());
    const SectionQuery q = sectionQuery(f.s.login, selection(), {4, 1});
    store::DataSet data(f.db());
    data.open(q.table, q.sql, q.params);
    // The press only edits the DataSet: the database still holds completeRow's "SF" until post().
    QCOMPARE(pressMethodButton(f.s, *sheetTypeByNr(4), MethodKind::Detection, "ICP-OES", data, {true, true, false}),
             MethodOutcome::Written);
    QCOMPARE(cell(f.db(), 1, "Detekcja").toString(), QString("SF"));
    data.post();
    QCOMPARE(cell(f.db(), 1, "Detekcja").toString(), QString("ICP-OES"));
    // The clear bar, posted, leaves Detekcja NULL in the database.
    QCOMPARE(pressMethodButton(f.s, *sheetTypeByNr(4), MethodKind::Detection, "", data, {true, true, false}),
             MethodOutcome::Written);
    data.post();
    QVERIFY(cell(f.db(), 1, "Detekcja").isNull());
}

// ---- "Test poprawności" ----------------------------------------------------------------------

void TestSheetOps::sheetTestOnThePage()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    // Three complete rows of type 8, Lp 1 to 3.
    addRow(f.db(), 1, 8, 1, 1, "LAB01", "OS 2021.1", completeRow());
    addRow(f.db(), 2, 8, 1, 2, "LAB01", "OS 2021.1", completeRow());
    addRow(f.db(), 3, 8, 1, 3, "LAB01", "OS 2021.1", completeRow());
    const SectionQuery q = sectionQuery(f.s.login, selection(), {8, 1});
    store::DataSet data(f.db());
    data.open(q.table, q.sql, q.params);
    // An uncertainty deleted on row 3, while the cursor is on row 1 with a
    // pending edit.
    data.setCurrent(2);
    // DataSet rows are counted from zero, so row 2 here is the one with Lp 3.
    data.setValue("Niepewn1", QVariant());
    data.setCurrent(0);
    data.setValue("Uwagi", "sprawdzone");
    // The test reports the first failing row by index, shows its message, and moves the cursor
    // there.
    const SheetTestResult r = runSheetTest(f.d, *sheetTypeByNr(8), data);
    QVERIFY(!r.passed);
    QCOMPARE(r.row, 2);
    QCOMPARE(f.d.messages, QStringList{"Brak niepewności przy pierwszej próbce."});
    QCOMPARE(data.current(), 2);
    // Leaving the edited row posted it, as any move of the cursor does.
    QCOMPARE(cell(f.db(), 1, "Uwagi").toString(), QString("sprawdzone"));

    // The cursor stays on the failing row, so setting Niepewn1 here fixes that same row; the rerun
    // passes without a message and keeps the cursor.
    data.setValue("Niepewn1", 0.2);
    f.d.messages.clear();
    QVERIFY(runSheetTest(f.d, *sheetTypeByNr(8), data).passed);
    QCOMPARE(f.d.messages, QStringList{});
    QCOMPARE(data.current(), 2);
}

// ---- Approval ------------------------------------------------------------------------------

void TestSheetOps::approval_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("permissionClass");
    QTest::addColumn<QString>("askedLab");
    QTest::addColumn<bool>("templates");
    QTest::addColumn<QVariant>("flagBefore");  // Zatwierdzil2 of LAB01's first row
    QTest::addColumn<bool>("complete");        // LAB01's second row passes the test
    QTest::addColumn<bool>("answer");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QVariant>("flagAfter");
    QTest::addColumn<bool>("timeAfter");
    QTest::addColumn<QStringList>("shown");
    // The question as the scripted dialogs record it: text and caption.
    const QString question = "?Czy chcesz zatwierdzić arkusz ? [Zatwierdzanie arkusza]";
    for (const auto& b : testBackends()) {
        // Class 3 asking for LAB02 approves its own LAB01 sheet; No on a never-approved sheet
        // still writes "False", but no time; LAB09 has no rows, and class 4 is refused on
        // templates.
        auto row = [&](const char* name) { return &QTest::newRow(qPrintable(b + ": " + name)); };
        *row("approved") << b << 3 << "LAB01" << false << nullText() << true << true << int(ApprovalOutcome::Approved)
                         << QVariant("True") << true << QStringList{question};
        *row("No on a sheet never approved") << b << 3 << "LAB01" << false << nullText() << true << false
                                             << int(ApprovalOutcome::Withdrawn) << QVariant("False") << false
                                             << QStringList{question};
        *row("No withdraws an approval") << b << 1 << "LAB01" << false << QVariant("True") << true << false
                                         << int(ApprovalOutcome::Withdrawn) << QVariant("False") << false
                                         << QStringList{question};
        *row("test failed") << b << 3 << "LAB01" << false << nullText() << false << true << int(ApprovalOutcome::TestFailed)
                            << nullText() << false << QStringList{"Brak niepewności przy pierwszej próbce."};
        *row("class 3 approves only its own sheet") << b << 3 << "LAB02" << false << nullText() << true << true
                                                    << int(ApprovalOutcome::Approved) << QVariant("True") << true
                                                    << QStringList{question};
        *row("no sheet") << b << 1 << "LAB09" << false << nullText() << true << true << int(ApprovalOutcome::NoRows)
                         << nullText() << false << QStringList{NoSheetToApprove};
        *row("class 4 and templates") << b << 4 << "LAB01" << true << nullText() << true << true
                                      << int(ApprovalOutcome::Refused) << nullText() << false
                                      << QStringList{TemplatesRefused};
    }
}

void TestSheetOps::approval()
{
    QFETCH(QString, backend);
    QFETCH(int, permissionClass);
    QFETCH(QString, askedLab);
    QFETCH(bool, templates);
    QFETCH(QVariant, flagBefore);
    QFETCH(bool, complete);
    QFETCH(bool, answer);
    QFETCH(int, outcome);
    QFETCH(QVariant, flagAfter);
    QFETCH(bool, timeAfter);
    QFETCH(QStringList, shown);

    // Classes 3 and above log in as LAB01, the others as the organiser.
    Fixture f(backend, permissionClass, permissionClass >= 3 ? "LAB01" : store::OrganiserLab);
    // The rounds are opened so that the deadline check lets the change through.
    openRounds(f.db());
    // Data_zatw is set only when the row already carries an approval flag.
    const QVariant time = flagBefore.isNull() ? QVariant(QMetaType::fromType<QDateTime>())
                                              : QVariant(QDateTime(QDate(2021, 3, 1), QTime(8, 0)));
    // Id 2 has Lp 1 and so is the first row of the sheet, the one that carries the approval.
    addRow(f.db(), 2, 1, 1, 1, "LAB01", kRound, {{"Zatwierdzil2", flagBefore}, {"Data_zatw", time}});
    // Id 1 (Lp 2) lacks Niepewn1 when the case is incomplete, so the test fails at row index 1.
    addRow(f.db(), 1, 1, 1, 2, "LAB01", kRound,
           complete ? completeRow() : QVariantMap{{"Wynik1", 4.2}, {"Mineral_Ekstrakcja", "WK"}, {"Detekcja", "SF"}});
    addRow(f.db(), 3, 1, 1, 1, "LAB02", kRound);
    // One answer, for the confirmation question.
    f.d.yesNo.enqueue(answer);

    // One second of slack, so a stamp stored with coarser precision still compares as not earlier.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const ApprovalResult r = pressApproval(
        f.s, {selection(askedLab, "1", templates ? SheetSource::Templates : SheetSource::Sheets), 1});
    QCOMPARE(int(r.outcome), outcome);
    QCOMPARE(f.d.shown, shown);
    QCOMPARE(f.d.errors, QStringList{});
    // A null flagAfter means the flag must be as it was before.
    const QVariant flag = flagAfter.isNull() ? flagBefore : flagAfter;
    QCOMPARE(cell(f.db(), 2, "Zatwierdzil2").isNull(), flag.isNull());
    QCOMPARE(cell(f.db(), 2, "Zatwierdzil2").toString(), flag.toString());
    if (r.outcome == ApprovalOutcome::Approved || r.outcome == ApprovalOutcome::Withdrawn) {
        QCOMPARE(r.approved, r.outcome == ApprovalOutcome::Approved);
        const QVariant stamp = cell(f.db(), 2, "Data_zatw");
        QCOMPARE(!stamp.isNull(), timeAfter);
        if (timeAfter)
            QVERIFY(stamp.toDateTime() >= before);
    }
    if (r.outcome == ApprovalOutcome::TestFailed)
        QCOMPARE(r.test.row, 1);
    // Only the first row of section 1 carries the approval.
    QVERIFY(cell(f.db(), 1, "Zatwierdzil2").isNull());
    QVERIFY(cell(f.db(), 3, "Zatwierdzil2").isNull());
}

// ---- "Wyczyść" and "Wyczyść arkusz" --------------------------------------------------------

namespace {

// Rows of LAB01's sheet of type `nr` (sections 1 to 3 at the Lp given) and
// the same rows of LAB02, all filled; returns LAB01's rows as (id, sek, lp).
struct SheetRow {
    // Id of the LAB01 row, its section and its Lp.
    int id, sek, lp;
};
QList<SheetRow> addFilledSheet(store::Database& db, int nr, const QVariantMap& firstRow = {})
{
    // The round is the type's prefix plus " 2021.1", so it matches openRounds.
    const QString round = sheetTypeByNr(nr)->prefix + " 2021.1";
    // Five rows in section 1 at Lp 3, 4, 23, 24 and 25, then sections 2 and 3 at Lp 1 and 25.
    QList<SheetRow> rows{{1, 1, 3}, {2, 1, 4}, {3, 1, 23}, {4, 1, 24}, {5, 1, 25}, {6, 2, 1}, {7, 2, 25}, {8, 3, 25}};
    for (const auto& r : rows) {
        QVariantMap v = filledRow();
        // firstRow overrides columns of Id 1 only, such as the approval flag.
        if (r.id == 1)
            for (auto it = firstRow.begin(); it != firstRow.end(); ++it)
                v.insert(it.key(), it.value());
        addRow(db, r.id, nr, r.sek, r.lp, "LAB01", round, v);
        // LAB02 gets the same rows at Id 100 + id, so a clear of LAB01 can be shown to leave it
        // alone.
        addRow(db, 100 + r.id, nr, r.sek, r.lp, "LAB02", round, filledRow());
    }
    return rows;
}

// Checks every row against what a clear of LAB01's sheet should have left.
void verifyCleared(store::Database& db, const QList<SheetRow>& rows, bool cleared, const QList<int>& hidden,
                   const LpSet& extraction, const LpSet& detection)
{
    for (const auto& r : rows) {
        // Entries are emptied in section 1 and in the type's hidden sections; other sections keep
        // theirs.
        const bool entries = cleared && (r.sek == 1 || hidden.contains(r.sek));
        for (const auto& c : kEntries)
            QVERIFY2(cell(db, r.id, c).isNull() == entries, qPrintable(QString("row %1 %2").arg(r.id).arg(c)));
        // Method codes are emptied only in section 1, and only at the Lp values in each set.
        const bool ext = cleared && r.sek == 1 && extraction.contains(r.lp);
        const bool det = cleared && r.sek == 1 && detection.contains(r.lp);
        QVERIFY2(cell(db, r.id, "Mineral_Ekstrakcja").isNull() == ext, qPrintable(QString("row %1 ext").arg(r.id)));
        QVERIFY2(cell(db, r.id, "Detekcja").isNull() == det, qPrintable(QString("row %1 det").arg(r.id)));
        // The other laboratory's sheet is never touched.
        QCOMPARE(cell(db, 100 + r.id, "Wynik2").toDouble(), 2.5);
        // LAB02's detection code stays "SF" whatever was cleared.
        QCOMPARE(cell(db, 100 + r.id, "Detekcja").toString(), QString("SF"));
    }
}

LpSet lps(const QList<int>& list, bool all = false)
{
    // Starts from all or none and adds the listed Lp values; lps({}, true) is therefore every Lp.
    LpSet set = all ? LpSet::all() : LpSet::none();
    for (int lp : list)
        set = set.plus(lp);
    return set;
}

}  // namespace

void TestSheetOps::pageClear_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("nr");
    QTest::addColumn<int>("permissionClass");
    QTest::addColumn<bool>("approved");
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QList<int>>("extraction");  // Lp (of 3, 4, 23, 24, 25) whose extraction code goes
    QTest::addColumn<bool>("detection");         // every detection code goes
    // Yes to the clear, then No to the question of giving up.
    const QList<bool> yes{true, false};
    const int cleared = int(ClearOutcome::Cleared), declined = int(ClearOutcome::Declined);
    const QList<int> every{3, 4, 23, 24, 25};
    for (const auto& b : testBackends()) {
        // Type 1 also empties sections 2 and 3 and clears extraction only at Lp 25; type 2 at 4
        // and 25; 3, 6 and 11 keep their codes; a laboratory is refused on an approved sheet, the
        // organiser is not.
        auto row = [&](const char* name) { return &QTest::newRow(qPrintable(b + ": " + name)); };
        *row("1 with sections 2 and 3") << b << 1 << 3 << false << yes << cleared << QList<int>{25} << true;
        *row("2 with section 2") << b << 2 << 3 << false << yes << cleared << QList<int>{4, 25} << true;
        *row("3 keeps extraction codes") << b << 3 << 3 << false << yes << cleared << QList<int>{} << true;
        *row("5 clears every method") << b << 5 << 4 << false << yes << cleared << every << true;
        *row("6 keeps its standard") << b << 6 << 3 << false << yes << cleared << QList<int>{} << false;
        *row("9 from row 2") << b << 9 << 3 << false << yes << cleared << every << true;
        *row("11 keeps both") << b << 11 << 3 << false << yes << cleared << QList<int>{} << false;
        *row("answered No") << b << 1 << 3 << false << QList<bool>{false} << declined << QList<int>{} << false;
        *row("then gave up") << b << 1 << 3 << false << QList<bool>{true, true} << declined << QList<int>{} << false;
        *row("approved, laboratory") << b << 2 << 3 << true << yes << int(ClearOutcome::Refused) << QList<int>{}
                                          << false;
        *row("approved, organiser after unlocking") << b << 2 << 1 << true << yes << cleared << QList<int>{4, 25}
                                                        << true;
    }
}

void TestSheetOps::pageClear()
{
    QFETCH(QString, backend);
    QFETCH(int, nr);
    QFETCH(int, permissionClass);
    QFETCH(bool, approved);
    QFETCH(QList<bool>, answers);
    QFETCH(int, outcome);
    QFETCH(QList<int>, extraction);
    QFETCH(bool, detection);
    Fixture f(backend, permissionClass, permissionClass >= 3 ? "LAB01" : store::OrganiserLab);
    openRounds(f.db());
    // The approval flag is set on Id 1 only when the case is approved.
    const auto rows = addFilledSheet(f.db(), nr, approved ? QVariantMap{{"Zatwierdzil2", "True"}} : QVariantMap{});
    for (bool a : answers)
        f.d.yesNo.enqueue(a);

    // Clears the page of LAB01's sheet of type nr.
    const ClearResult r = clearSheetPage(f.s, {selection(), nr});
    QCOMPARE(int(r.outcome), outcome);
    const SheetType& t = *sheetTypeByNr(nr);
    const bool cleared = r.outcome == ClearOutcome::Cleared;
    // Five on every cleared case, the count of section 1's rows, even when hidden sections were
    // emptied too.
    QCOMPARE(r.rows, cleared ? 5 : 0);
    // Hidden sections come from the sheet type; detection codes go all or none.
    verifyCleared(f.db(), rows, cleared, t.hiddenSections, lps(extraction), lps({}, detection));
    // A page clear never touches the approval flag.
    QCOMPARE(cell(f.db(), 1, "Zatwierdzil2").toString(), QString(approved ? "True" : ""));
    const QStringList questions{"?Czy wyczyścić tabelę ? [Czyszczenie tabeli]",
                                "?Chcesz zrezygnować ? [czyszczenie tabeli]"};
    // One question when answered No, both otherwise; a refused clear shows only
    // ApprovedSheetNotCleared.
    QCOMPARE(f.d.shown, r.outcome == ClearOutcome::Refused ? QStringList{ApprovedSheetNotCleared}
                                                           : questions.mid(0, answers.size()));
    // A page clear writes no history entry.
    QCOMPARE(f.db().scalar("SELECT count(*) FROM TQ_Historia").toInt(), 0);
}

void TestSheetOps::menuClear_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("nr");
    QTest::addColumn<int>("permissionClass");
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QList<int>>("extraction");  // as in pageClear
    const QList<bool> yes{true, false};
    // The menu's two questions; each menu run first shows a title line with the sheet's name.
    const QString q1 = "?Czy wyczyścić arkusz ? [Czyszczenie arkusza]", q2 = "?Chcesz zrezygnować ? [Czyszczenie arkusza]";
    for (const auto& b : testBackends()) {
        auto row = [&](const char* name) { return &QTest::newRow(qPrintable(b + ": " + name)); };
        *row("1: section 1 only") << b << 1 << 1 << yes << int(ClearOutcome::Cleared)
                                  << QStringList{"Czyszczenie arkusza: \"Gleby min.\"", q1, q2} << QList<int>{25};
        *row("2: approved stays approved") << b << 2 << 0 << yes << int(ClearOutcome::Cleared)
                                           << QStringList{"Czyszczenie arkusza: \"Gleby organ.\"", q1, q2}
                                           << QList<int>{4, 25};
        *row("answered No") << b << 1 << 2 << QList<bool>{false} << int(ClearOutcome::Declined)
                            << QStringList{"Czyszczenie arkusza: \"Gleby min.\"", q1} << QList<int>{};
        *row("gave up") << b << 8 << 2 << QList<bool>{true, true} << int(ClearOutcome::Declined)
                        << QStringList{"Czyszczenie arkusza: \"Osady ściek. suche\"", q1, q2} << QList<int>{};
        *row("laboratory") << b << 1 << 3 << yes << int(ClearOutcome::Refused) << QStringList{OrganiserOnly}
                           << QList<int>{};
    }
}

void TestSheetOps::menuClear()
{
    QFETCH(QString, backend);
    QFETCH(int, nr);
    QFETCH(int, permissionClass);
    QFETCH(QList<bool>, answers);
    QFETCH(int, outcome);
    QFETCH(QStringList, shown);
    QFETCH(QList<int>, extraction);
    Fixture f(backend, permissionClass, permissionClass >= 3 ? "LAB01" : store::OrganiserLab);
    const QDateTime approvedAt(QDate(2021, 4, 2), QTime(10, 30));
    // Every LAB01 Id 1 row is approved, with a time, to show that the menu clear keeps both.
    const auto rows = addFilledSheet(f.db(), nr, {{"Zatwierdzil2", "True"}, {"Data_zatw", approvedAt}});
    for (bool a : answers)
        f.d.yesNo.enqueue(a);

    const ClearResult r = clearSheetFromMenu(f.s, {selection(), nr});
    QCOMPARE(int(r.outcome), outcome);
    QCOMPARE(f.d.shown, shown);
    const bool cleared = r.outcome == ClearOutcome::Cleared;
    // No hidden sections are passed, so entries go in section 1 only, and every detection code
    // goes when cleared.
    verifyCleared(f.db(), rows, cleared, {}, lps(extraction), lps({}, cleared));
    QCOMPARE(cell(f.db(), 1, "Zatwierdzil2").toString(), QString("True"));
    QCOMPARE(cell(f.db(), 1, "Data_zatw").toDateTime(), approvedAt);
    // One DEL history entry when the menu clear went through, none otherwise.
    QCOMPARE(f.db().scalar("SELECT count(*) FROM TQ_Historia WHERE Status = 'DEL'").toInt(), cleared ? 1 : 0);
}

void TestSheetOps::clearsAreAllOrNothing()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    const auto rows = addFilledSheet(f.db(), 1);
    // The server refuses to change section 3 (the last statement of
    // "Wyczyść") and the detection codes (the last one of "Wyczyść arkusz").
    if (backend == "postgres") {
        // The trigger raises the error "odmowa" before any update of a section-3 row or any update
        // that empties a Detekcja.
        f.db().execute("CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'odmowa'; END $$ "
                       "LANGUAGE plpgsql");
        f.db().execute("CREATE TRIGGER refuse_update BEFORE UPDATE ON TQ_Arkusze FOR EACH ROW WHEN (OLD.Sek = 3 OR "
                       "(NEW.Detekcja IS NULL AND OLD.Detekcja IS NOT NULL)) EXECUTE FUNCTION refuse()");
    } else {
        // The SQLite form of the same trigger.
        f.db().execute("CREATE TRIGGER refuse_update BEFORE UPDATE ON TQ_Arkusze WHEN OLD.Sek = 3 OR "
                       "(NEW.Detekcja IS NULL AND OLD.Detekcja IS NOT NULL) BEGIN SELECT RAISE(ABORT, 'odmowa'); END");
    }
    // Yes then No for the page clear, then the same for the menu clear.
    f.d.yesNo << true << false << true << false;
    QCOMPARE(clearSheetPage(f.s, {selection(), 1}).outcome, ClearOutcome::Failed);
    QCOMPARE(clearSheetFromMenu(f.s, {selection(), 1}).outcome, ClearOutcome::Failed);
    // Each failure shows one error, carrying the server's message.
    QCOMPARE(f.d.errors.size(), 2);
    QVERIFY(f.d.errors[0].contains("odmowa"));
    // Nothing of either clear remains: the earlier statements were undone along with the refused
    // one.
    verifyCleared(f.db(), rows, false, {}, LpSet::none(), LpSet::none());
    // The menu's history entry stays, as the item was confirmed.
    QCOMPARE(f.db().scalar("SELECT count(*) FROM TQ_Historia WHERE Status = 'DEL'").toInt(), 1);
}

// ---- "Unieważnij arkusz" --------------------------------------------------------------------

void TestSheetOps::rowBlock()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    addRow(f.db(), 1, 1, 1, 1);
    addRow(f.db(), 2, 1, 1, 2);
    const SectionQuery q = sectionQuery(f.s.login, selection(), {1, 1});
    store::DataSet data(f.db());
    data.open(q.table, q.sql, q.params);
    // The cursor is moved to index 1, the row of Id 2 (Lp 2).
    data.setCurrent(1);
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    // Blocking sets Blok and a time in Data_blok on the current row; post() writes them.
    QVERIFY(setRowBlock(data, true));
    data.post();
    QVERIFY(cell(f.db(), 2, "Blok").toBool());
    QVERIFY(cell(f.db(), 2, "Data_blok").toDateTime() >= before);
    QVERIFY(!cell(f.db(), 1, "Blok").toBool());
    // Unblocking clears Blok and sets Data_blok back to NULL.
    QVERIFY(setRowBlock(data, false));
    data.post();
    QVERIFY(!cell(f.db(), 2, "Blok").toBool());
    QVERIFY(cell(f.db(), 2, "Data_blok").isNull());
}

// ---- Who may change a sheet now ---------------------------------------------------------------

namespace {

// Stored in the data table as an int, so the order of these values must not change between the two
// functions.
enum class SheetChangeOp { Approve, Withdraw, Clear, Enter };

// A scripted question that lets another workstation act while it is open.
struct InterruptingDialogs : ScriptedDialogs {
    // Run once, just before the first question is answered.
    std::function<void()> meanwhile;
    bool askYesNo(const QString& text, const QString& caption) override
    {
        // The callback is taken out before it runs, so a second question does not run it again.
        if (meanwhile)
            std::exchange(meanwhile, nullptr)();
        return ScriptedDialogs::askYesNo(text, caption);
    }
};

}  // namespace

void TestSheetOps::changesOnlyWhileTheRoundIsOpen_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("op");
    QTest::addColumn<int>("permissionClass");
    QTest::addColumn<QVariant>("deadline");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("refusal");  // empty: the change is made
    const QVariant open(QDateTime(QDate(2099, 12, 31), QTime(0, 0)));
    // Used with the refusal texts, which name the round and this date.
    const QVariant passed(QDateTime(QDate(2021, 5, 31), QTime(0, 0)));  // the server's date is later
    const QVariant none(QMetaType::fromType<QDateTime>());
    const QString afterDeadline = QString(SheetClosedAfterDeadline).arg(kRound, "2021-05-31");
    const QString noDeadline = QString(SheetClosedNoDeadline).arg(kRound);
    const QString transferred = QString(SheetClosedTransferred).arg(kRound);
    // Each case is run for every one of the four changes.
    const QList<QPair<const char*, SheetChangeOp>> ops{{"approve", SheetChangeOp::Approve},
                                                       {"withdraw", SheetChangeOp::Withdraw},
                                                       {"clear", SheetChangeOp::Clear},
                                                       {"enter", SheetChangeOp::Enter}};
    for (const auto& b : testBackends()) {
        for (const auto& [name, op] : ops) {
            auto row = [&](const char* what) { return &QTest::newRow(qPrintable(b + ": " + name + ", " + what)); };
            *row("laboratory, round open") << b << int(op) << 3 << open << "Ge" << "";
            *row("laboratory, deadline passed") << b << int(op) << 3 << passed << "Ge" << afterDeadline;
            *row("class 4, deadline passed") << b << int(op) << 4 << passed << "Ge" << afterDeadline;
            *row("laboratory, no deadline") << b << int(op) << 3 << none << "Ge" << noDeadline;
            *row("laboratory, round transferred") << b << int(op) << 3 << open << "Ba" << transferred;
            *row("organiser, deadline passed") << b << int(op) << 1 << passed << "Ge" << "";
            *row("organiser, round transferred") << b << int(op) << 0 << passed << "Ba" << "";
        }
    }
}

void TestSheetOps::changesOnlyWhileTheRoundIsOpen()
{
    QFETCH(QString, backend);
    QFETCH(int, op);
    QFETCH(int, permissionClass);
    QFETCH(QVariant, deadline);
    QFETCH(QString, status);
    QFETCH(QString, refusal);
    Fixture f(backend, permissionClass, permissionClass >= 3 ? "LAB01" : store::OrganiserLab);
    // One round row; its status and deadline decide whether the change is allowed.
    insert(f.db(), "TQ_Probki",
           {{"Probka", kRound}, {"Nr", 1}, {"Rok", kYear}, {"Status", status}, {"Termin_badan", deadline}});
    // Withdrawing needs a sheet that is approved to start with.
    const bool withdraw = SheetChangeOp(op) == SheetChangeOp::Withdraw;
    QVariantMap first = completeRow();
    if (withdraw)
        first.insert("Zatwierdzil2", "True");
    // Both rows are complete, so the sheet test never stands in the way.
    addRow(f.db(), 1, 1, 1, 1, "LAB01", kRound, first);
    addRow(f.db(), 2, 1, 1, 2, "LAB01", kRound, completeRow());
    const SheetRef sheet{selection(), 1};
    const bool allowed = refusal.isEmpty();

    QString shown;
    switch (SheetChangeOp(op)) {
    case SheetChangeOp::Approve:
    case SheetChangeOp::Withdraw: {
        // Yes approves; No withdraws.
        f.d.yesNo << !withdraw;
        const ApprovalResult r = pressApproval(f.s, sheet);
        QCOMPARE(r.outcome, allowed ? (withdraw ? ApprovalOutcome::Withdrawn : ApprovalOutcome::Approved)
                                    : ApprovalOutcome::Refused);
        // Withdraw allowed gives "False"; withdraw refused keeps "True"; approve allowed gives
        // "True"; approve refused leaves NULL, read as "".
        QCOMPARE(cell(f.db(), 1, "Zatwierdzil2").toString(), QString(withdraw != allowed ? "True" : allowed ? "False" : ""));
        shown = f.d.messages.value(0);
        break;
    }
    case SheetChangeOp::Clear: {
        // Yes to the clear, No to giving up.
        f.d.yesNo << true << false;
        QCOMPARE(clearSheetPage(f.s, sheet).outcome, allowed ? ClearOutcome::Cleared : ClearOutcome::Refused);
        QCOMPARE(cell(f.db(), 2, "Wynik1").isNull(), allowed);
        shown = f.d.messages.value(0);
        break;
    }
    case SheetChangeOp::Enter: {
        // The text names "Składnik 2", the Skladnik addRow gave the row with Lp 2.
        const EntryResult r = enterResults(f.s, sheet, "Lp;Skladnik;Wynik1\n2;Składnik 2;7,5\n");
        QCOMPARE(r.written, allowed);
        // 7.5 if written, otherwise completeRow's 4.2.
        QCOMPARE(cell(f.db(), 2, "Wynik1").toDouble(), allowed ? 7.5 : 4.2);
        if (!r.problems.isEmpty())
            shown = r.problems.first().text;
        break;
    }
    }
    // An allowed change must show no message containing "arkusz można"; a refused one must show
    // exactly the expected text.
    if (allowed)
        QVERIFY2(!shown.contains("arkusz można"), qPrintable(shown));
    else
        QCOMPARE(shown, refusal);
    QCOMPARE(f.d.errors, QStringList{});
    // The same answer everywhere: the page asks it for its buttons and boxes.
    QCOMPARE(mayChangeSheet(f.db(), f.s.login, selection(), 1).allowed, allowed);
}

void TestSheetOps::approvalTestsWhatItWrites()
{
    // While the question is open another workstation takes an uncertainty
    // out of the sheet; the approval must not then stand on a sheet that
    // fails the test.
    QFETCH(QString, backend);
    // A TestDb without the Fixture, since the test needs a second connection from reopen().
    TestDb t = makeTestDb(backend, false);
    openRounds(*t.db);
    addRow(*t.db, 1, 4, 1, 1, "LAB01", "RM 2021.1", completeRow());
    addRow(*t.db, 2, 4, 1, 2, "LAB01", "RM 2021.1", completeRow());
    // A second connection to the same database, standing for another workstation.
    const std::unique_ptr<store::Database> other = reopen(t);
    InterruptingDialogs d;
    store::Session lab(*t.db, d, kYear);
    // Both sessions log in as class 3 of LAB01.
    lab.login = {"op", "op", "LAB01", 3, {}, {}};
    ScriptedDialogs otherDialogs;
    store::Session workstation(*other, otherDialogs, kYear);
    workstation.login = lab.login;
    const SheetRef sheet{selection(), 4};
    // Runs inside the approval question: it empties Niepewn1 of Lp 2 through the other connection,
    // and that entry itself must be written.
    d.meanwhile = [&] {
        const EntryResult e = enterResults(workstation, sheet, "Lp;Skladnik;Niepewn1\n2;Składnik 2;\n");
        QVERIFY(e.written);
    };
    d.yesNo << true;
    const ApprovalResult r = pressApproval(lab, sheet);
    // The approval tests the sheet as it now stands and fails at row index 1, the row just
    // emptied.
    QCOMPARE(r.outcome, ApprovalOutcome::TestFailed);
    QCOMPARE(r.test.row, 1);
    QCOMPARE(d.messages, QStringList{"Brak niepewności przy pierwszej próbce."});
    QVERIFY(cell(*t.db, 1, "Zatwierdzil2").isNull());

    // Approved on one workstation, the other's entry finds it approved.
    QVERIFY(enterResults(workstation, sheet, "Lp;Skladnik;Niepewn1\n2;Składnik 2;0,3\n").written);
    // Niepewn1 is back, so this approval goes through.
    d.yesNo << true;
    QCOMPARE(pressApproval(lab, sheet).outcome, ApprovalOutcome::Approved);
    // The other workstation's entry finds the sheet approved and is refused, so 0.3 stays.
    const EntryResult late = enterResults(workstation, sheet, "Lp;Skladnik;Niepewn1\n2;Składnik 2;\n");
    QVERIFY(!late.written);
    QCOMPARE(cell(*t.db, 2, "Niepewn1").toDouble(), 0.3);
}

void TestSheetOps::clearsKeepWhatOnlyTheTemplateSets_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("nr");
    QTest::addColumn<bool>("menu");
    QTest::addColumn<QList<int>>("lps");
    // Cases run both from the page and from the menu for each backend.
    QTest::addColumn<QList<int>>("kept");  // Lp whose extraction code stays
    for (const auto& b : testBackends()) {
        for (bool menu : {false, true}) {
            auto row = [&](const char* name) {
                return &QTest::newRow(qPrintable(b + (menu ? ": menu, " : ": page, ") + name));
            };
            *row("9: row 2 is the template's") << b << 9 << menu << QList<int>{1, 2, 3, 4} << QList<int>{1, 2};
            *row("2: row 4 and from 25") << b << 2 << menu << QList<int>{3, 4, 24, 25} << QList<int>{3, 24};
            *row("4: from row 2") << b << 4 << menu << QList<int>{1, 2, 3} << QList<int>{1};
        }
    }
}

void TestSheetOps::clearsKeepWhatOnlyTheTemplateSets()
{
    QFETCH(QString, backend);
    QFETCH(int, nr);
    QFETCH(bool, menu);
    QFETCH(QList<int>, lps);
    QFETCH(QList<int>, kept);
    // The menu needs the organiser; the page is used by a laboratory of class 3.
    Fixture f(backend, menu ? 1 : 3, menu ? store::OrganiserLab : "LAB01");
    openRounds(f.db());
    const QString round = sheetTypeByNr(nr)->prefix + " 2021.1";
    // One filled section-1 row per Lp, Ids counting up from 1.
    for (int i = 0; i < lps.size(); ++i)
        addRow(f.db(), i + 1, nr, 1, lps[i], "LAB01", round, filledRow());
    // Yes to the clear, No to giving up.
    f.d.yesNo << true << false;
    const ClearResult r = menu ? clearSheetFromMenu(f.s, {selection(), nr}) : clearSheetPage(f.s, {selection(), nr});
    QCOMPARE(r.outcome, ClearOutcome::Cleared);
    for (int i = 0; i < lps.size(); ++i) {
        QVERIFY(cell(f.db(), i + 1, "Wynik1").isNull());
        // A code that is kept stays "WK"; a cleared one is NULL, whose toString() is empty.
        QCOMPARE(cell(f.db(), i + 1, "Mineral_Ekstrakcja").toString(), QString(kept.contains(lps[i]) ? "WK" : ""));
    }
}

// ---- Typed values ------------------------------------------------------------------------------

void TestSheetOps::typedValuesAreStoredRounded_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");  // as text with the column's places
    for (const auto& b : testBackends()) {
        auto row = [&](const char* name) { return &QTest::newRow(qPrintable(b + ": " + name)); };
        *row("half up") << b << "Wynik1" << "2,0005" << "2.001";
        *row("half away from zero below zero") << b << "Wynik2" << "-2,0005" << "-2.001";
        *row("not a binary half") << b << "Wynik3" << "1.0005" << "1.001";
        *row("below half") << b << "Wynik1" << "8,12349" << "8.123";
        *row("as typed") << b << "Wynik1" << "2,675" << "2.675";
        *row("uncertainty half up") << b << "Niepewn1" << "0,00005" << "0.0001";
        *row("uncertainty below zero") << b << "Niepewn2" << "-0,12345" << "-0.1235";
        *row("largest result") << b << "Wynik3" << "9999999,999" << "9999999.999";
        *row("largest uncertainty") << b << "Niepewn3" << "999999,99994" << "999999.9999";
    }
}

void TestSheetOps::typedValuesAreStoredRounded()
{
    QFETCH(QString, backend);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    Fixture f(backend);
    addRow(f.db(), 1, 1, 1, 1);
    const SectionQuery q = sectionQuery(f.s.login, selection(), {1, 1});
    store::DataSet data(f.db());
    data.open(q.table, q.sql, q.params);
    // The typed text is parsed as on the page, with a comma or a point as the decimal mark.
    const CellInput in = parseCellText(field, typed);
    QVERIFY(in.accepted);
    data.setValue(field, in.value);
    data.post();
    // Three places for Wynik columns, four for Niepewn columns.
    const int places = field.startsWith("Wynik") ? 3 : 4;
    const double back = cell(f.db(), 1, field).toDouble();
    // The value read back must print as the expected decimal text.
    QCOMPARE(QString::number(back, 'f', places), stored);
    // It must also equal the double nearest that decimal exactly, not merely print like it.
    QCOMPARE(back, stored.toDouble());
}

void TestSheetOps::menuQuestions()
{
    ScriptedDialogs d;
    // Four answers queued, one for each question, in the order asked.
    d.yesNo << true << false << true << false;
    QVERIFY(askUnlockRegistration(d));
    QVERIFY(!askUnlockStatistics(d));
    QVERIFY(askInvalidateResults(d));
    QVERIFY(!askInvalidateSheet(d));
    // Each question is recorded with its caption, in the order the four functions asked them.
    QCOMPARE(d.shown, (QStringList{"?Czy odblokować Rejestrację ? [Odblokowanie Rejestracji]",
                                   "?Czy odblokować Statystykę ? [Odblokowanie Statystyki]",
                                   "?Czy odblokować arkusze ? [Unieważnienie wyników]",
                                   "?Czy unieważnić arkusz ? [Unieważnienie arkusza]"}));
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestSheetOps)
#include "tst_sheet_ops.moc"
