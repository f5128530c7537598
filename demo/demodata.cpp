/*
 * Seeds the database with demonstration data for one scheme year inside a single transaction:
 * laboratories (also for the year before), operators, sheet templates, declared rounds, generated
 * sheets, simulated laboratory results with some approvals, and finally calculations. fillDemoData
 * sets the order and hands the year's rounds to addDemoRounds. addDemoRounds creates rounds
 * through the ordinary round logic, using a session whose dialogs confirm everything. For rounds
 * flagged to be generated, it calls generateSheets and then enterDemoResults. enterDemoResults
 * reads the sheet rows back, writes values drawn from a generator seeded by the round code, and
 * uses the template table's typical levels and RSDs through demoRow. Laboratories, operators,
 * templates and rounds that already exist are skipped, so a repeated fill adds only what is
 * missing.
 */
#include "demo/demodata.h"

#include "demo/democalc.h"

#include "sheets/generation.h"
#include "sheets/rounds.h"
#include "sheets/sections.h"
#include "sheets/sheetops.h"
#include "sheets/sheettypes.h"
#include "store/credentials.h"
#include "store/sharedops.h"

#include <QDate>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <cmath>
#include <random>

namespace demo {

namespace {

// One row of the demonstration laboratory table; insertLaboratories writes its texts and numbers
// it by its position in kLabs.
struct DemoLab {
    const char* code;
    const char* name;
    const char* head;
    const char* town;
    const char* street;
};

// Plausible agricultural-chemistry laboratories; the people are invented.
const DemoLab kLabs[] = {
    {"GDA01", "Okręgowa Stacja Chem.-Roln. Gdańsk", "dr inż. Anna Wierzbicka", "Gdańsk", "ul. Trakt św. Wojciecha 29"},
    {"OLS02", "Okręgowa Stacja Chem.-Roln. Olsztyn", "mgr inż. Piotr Zalewski", "Olsztyn", "ul. Kołobrzeska 11"},
    {"BIA03", "Okręgowa Stacja Chem.-Roln. Białystok", "dr Ewa Kamińska", "Białystok", "ul. Mickiewicza 33"},
    {"SZC04", "Okręgowa Stacja Chem.-Roln. Szczecin", "mgr Tomasz Wrona", "Szczecin", "ul. Żołnierska 48"},
    {"BYD05", "Okręgowa Stacja Chem.-Roln. Bydgoszcz", "dr inż. Marta Lis", "Bydgoszcz", "ul. Fordońska 144"},
    {"POZ06", "Okręgowa Stacja Chem.-Roln. Poznań", "mgr inż. Krzysztof Nowicki", "Poznań", "ul. Sieradzka 29"},
    {"WAR07", "Okręgowa Stacja Chem.-Roln. Warszawa", "dr Joanna Sadowska", "Warszawa", "ul. Żytnia 16"},
    {"LOD08", "Okręgowa Stacja Chem.-Roln. Łódź", "mgr Barbara Pawlak", "Łódź", "ul. Zgierska 87"},
    {"LUB09", "Okręgowa Stacja Chem.-Roln. Lublin", "dr inż. Jan Michalski", "Lublin", "ul. Sławinkowska 5"},
    {"WRO10", "Okręgowa Stacja Chem.-Roln. Wrocław", "mgr inż. Agnieszka Duda", "Wrocław", "ul. Łąkowa 1"},
    {"OPO11", "Okręgowa Stacja Chem.-Roln. Opole", "mgr Paweł Grabowski", "Opole", "ul. Wrocławska 170"},
    {"GLI12", "Okręgowa Stacja Chem.-Roln. Gliwice", "dr Magdalena Kurek", "Gliwice", "ul. Wrocławska 56"},
    {"KRA13", "Okręgowa Stacja Chem.-Roln. Kraków", "dr hab. Andrzej Sowa", "Kraków", "ul. Prof. Adama Rozwadowskiego 4"},
    {"RZE14", "Okręgowa Stacja Chem.-Roln. Rzeszów", "mgr inż. Dorota Bielecka", "Rzeszów", "ul. Prof. L. Chmaja 3"},
    {"KIE15", "Okręgowa Stacja Chem.-Roln. Kielce", "mgr Robert Jaworski", "Kielce", "ul. Wapiennikowa 21"},
    {"PUL16", "Lab. Analiz Gleb i Roślin Puławy", "prof. Halina Kowalczyk", "Puławy", "ul. Czartoryskich 8"},
    {"SKI17", "Lab. Agrochemiczny Skierniewice", "dr Marek Cieślak", "Skierniewice", "ul. Pomologiczna 18"},
    {"FAL18", "Lab. Badań Środowiska Falenty", "dr inż. Iwona Szymczak", "Raszyn", "al. Hrabska 3"},
    {"TOR19", "Lab. Chemii Rolnej Toruń", "mgr Łukasz Adamczyk", "Toruń", "ul. Gagarina 9"},
    {"SIE20", "AgroLab Siedlce sp. z o.o.", "mgr inż. Renata Wilk", "Siedlce", "ul. Prusa 14"},
    {"ZAM21", "Lab. Nawozów i Gleb Zamość", "mgr Grzegorz Kaczmarek", "Zamość", "ul. Partyzantów 70"},
    {"KOS22", "Lab. Rolniczy Koszalin", "dr Alicja Borkowska", "Koszalin", "ul. Racławicka 15"},
    {"LES23", "Lab. Analityczny Leszno", "mgr inż. Michał Szewczyk", "Leszno", "ul. Kąkolewska 2"},
    {"TAR24", "Lab. Chemiczno-Rolny Tarnów", "mgr Katarzyna Mazur", "Tarnów", "ul. Klikowska 101"},
    {"NOW25", "Lab. Ekologiczny Nowy Sącz", "dr Zbigniew Ostrowski", "Nowy Sącz", "ul. Węgierska 146"},
    {"ELB26", "Lab. Badań Rolniczych Elbląg", "mgr inż. Monika Górecka", "Elbląg", "ul. Grunwaldzka 135"},
    {"CIE27", "Lab. Ochrony Środowiska Ciechanów", "mgr Wojciech Sikora", "Ciechanów", "ul. Płońska 46"},
    {"PIL28", "Lab. Agrotechniczny Piła", "dr inż. Elżbieta Baran", "Piła", "ul. Kossaka 8"},
    {"SUW29", "Lab. Gleboznawczy Suwałki", "mgr Sławomir Tomczak", "Suwałki", "ul. Sejneńska 34"},
    {"ZIE30", "Lab. Chemii Środowiska Zielona Góra", "dr Beata Chmielewska", "Zielona Góra", "ul. Botaniczna 50"},
};

// An operator account to create: lab is the Kod_lab it belongs to, permissionClass goes to
// Klasa_up (this table uses 1 to 4), and password is handed to setOperatorPassword once the row
// exists.
struct DemoOperator {
    const char* name;
    const char* login;
    const char* lab;
    const char* password;
    int permissionClass;
};

// The logins of GDA01 and OLS02 belong to the two laboratories that enterDemoResults forces to
// enter and to skip results, so these operators find a typed but unapproved sheet and an empty
// one.
const DemoOperator kOperators[] = {
    {"Małgorzata Organizator", "org1", store::OrganiserLab, "Organiz001", 1},
    {"Henryk Statystyk", "org2", store::OrganiserLab, "Organiz002", 2},
    {"Anna Wierzbicka", "gda01", "GDA01", "Gdansk0001", 3},
    {"Piotr Zalewski", "ols02", "OLS02", "Olsztyn002", 3},
    {"Joanna Sadowska", "war07", "WAR07", "Warszawa07", 4},
    {"Andrzej Sowa", "kra13", "KRA13", "Krakow0013", 4},
};

// One template row; component and unit become Skladnik and Jedn, while rsd and typical also drive
// the simulated results through demoRow.
struct DemoRow {
    const char* component;
    const char* unit;
    const char* extraction;  // preset extraction/mineralisation code, may be empty
    const char* detection;   // preset detection code, may be empty
    double rsd;              // target relative standard deviation, percent
    double typical;          // a usual level of the component, for the demonstration results
};

// The rows of one sheet type; nr is the number sheetTypeByNr looks up, and the order of rows gives
// Lp.
struct DemoTemplate {
    int nr;
    std::vector<DemoRow> rows;
};

// Mineral soils: rows up to 24 take their extraction from the template,
// rows after it get the extraction code from the method panel.
std::vector<DemoTemplate> templates()
{
    // The whole table is built anew on each call; only demoRow keeps a static copy. Empty
    // extraction or detection texts are stored as NULL through textOrNull, and the detection texts
    // of type 6 are never stored because fillDemoData writes NULL for that type.
    return {
        {1,
         {{"pH w H2O", "-", "H2O", "P", 3, 6.5},         {"pH w KCl", "-", "KCl 1M", "P", 3, 5.8},
          {"P2O5 (Egner-Riehm)", "mg/100 g", "DL", "", 12, 18}, {"K2O (Egner-Riehm)", "mg/100 g", "DL", "", 10, 15},
          {"Mg (Schachtschabel)", "mg/100 g", "CACL2", "", 10, 6}, {"P (Mehlich 3)", "mg/kg", "Mehlich3", "", 12, 70},
          {"K (Mehlich 3)", "mg/kg", "Mehlich3", "", 12, 140},   {"Mg (Mehlich 3)", "mg/kg", "Mehlich3", "", 12, 90},
          {"Ca (Mehlich 3)", "mg/kg", "Mehlich3", "", 12, 1200},  {"C organiczny", "%", "O", "", 8, 1.2},
          {"N ogólny", "%", "H2SO4", "", 8, 0.12},                {"B przyswajalny", "mg/kg", "HCl-1M", "", 20, 0.9},
          {"Cu przyswajalna", "mg/kg", "HCl-1M", "", 15, 3.5},   {"Mn przyswajalny", "mg/kg", "HCl-1M", "", 15, 150},
          {"Zn przyswajalny", "mg/kg", "HCl-1M", "", 15, 8},   {"Fe przyswajalne", "mg/kg", "HCl-1M", "", 15, 900},
          {"S-SO4", "mg/100 g", "CH3COOH", "", 20, 1.5},         {"N-NO3", "mg/kg", "CACL2", "", 20, 12},
          {"N-NH4", "mg/kg", "CACL2", "", 20, 4},              {"Kwasowość hydrolit.", "cmol(+)/kg", "CH3COOH", "", 10, 3.2},
          {"Glin wymienny", "mg/100 g", "CACL2", "", 15, 2.5},   {"Frakcja piasku", "%", "O", "LD", 10, 65},
          {"Frakcja pyłu", "%", "O", "LD", 10, 28},             {"Frakcja iłu", "%", "O", "LD", 15, 7},
          {"Cd (woda królewska)", "mg/kg", "", "", 15, 0.25},     {"Pb (woda królewska)", "mg/kg", "", "", 12, 18},
          {"Cu (woda królewska)", "mg/kg", "", "", 10, 9},     {"Zn (woda królewska)", "mg/kg", "", "", 10, 45},
          {"Ni (woda królewska)", "mg/kg", "", "", 12, 10},     {"Cr (woda królewska)", "mg/kg", "", "", 12, 14},
          {"Hg ogólna", "mg/kg", "", "", 20, 0.05},               {"As (woda królewska)", "mg/kg", "", "", 15, 4.5}}},
        {2,
         {{"pH w H2O", "-", "H2O", "P", 3, 5.2}, {"pH w KCl", "-", "KCl 1M", "P", 3, 4.6}, {"Popiół", "% s.m.", "S", "W", 5, 25},
          {"P2O5 rozp. w HCl", "mg/100 g", "", "", 12, 45}, {"K2O rozp. w HCl", "mg/100 g", "HCl-0,5M", "", 12, 30},
          {"Mg rozp. w HCl", "mg/100 g", "HCl-0,5M", "", 12, 40}, {"N ogólny", "% s.m.", "H2SO4", "", 8, 2.3},
          {"C organiczny", "% s.m.", "O", "", 8, 38}, {"Cd (woda królewska)", "mg/kg", "WK", "", 15, 0.4},
          {"Pb (woda królewska)", "mg/kg", "WK", "", 12, 20}}},
        {3,
         {{"pH w H2O", "-", "", "P", 3, 5.8}, {"EC", "mS/cm", "", "K", 8, 0.6}, {"N-NO3", "mg/dm3", "", "", 12, 120},
          {"N-NH4", "mg/dm3", "", "", 15, 25}, {"P", "mg/dm3", "", "", 12, 80}, {"K", "mg/dm3", "", "", 10, 200},
          {"Mg", "mg/dm3", "", "", 10, 90}, {"Ca", "mg/dm3", "", "", 10, 800}, {"Cl", "mg/dm3", "", "", 15, 40}}},
        {4,
         {{"Sucha masa", "%", "O", "W", 3, 92}, {"N ogólny", "% s.m.", "", "", 6, 2.8}, {"P", "% s.m.", "", "", 8, 0.35},
          {"K", "% s.m.", "", "", 8, 2.1}, {"Ca", "% s.m.", "", "", 10, 0.9}, {"Mg", "% s.m.", "", "", 10, 0.25},
          {"Na", "% s.m.", "", "", 15, 0.05}, {"Cu", "mg/kg s.m.", "", "", 12, 6}, {"Zn", "mg/kg s.m.", "", "", 12, 30},
          {"Mn", "mg/kg s.m.", "", "", 12, 45}, {"Fe", "mg/kg s.m.", "", "", 15, 120}, {"Cd", "mg/kg s.m.", "", "", 20, 0.08},
          {"Pb", "mg/kg s.m.", "", "", 20, 0.6}}},
        {5, {{"N-NO3", "mg/kg ś.m.", "", "", 10, 1800}, {"Sucha masa", "%", "", "", 3, 7}}},
        {6,
         {{"N ogólny", "%", "", "", 3, 27}, {"N-NH4", "%", "", "", 4, 13.5}, {"N-NO3", "%", "", "", 4, 13.5},
          {"P2O5 ogólny", "%", "", "", 4, 18}, {"K2O rozp. w wodzie", "%", "", "", 4, 60}, {"CaO", "%", "", "", 5, 35},
          {"MgO", "%", "", "", 5, 8}, {"SO3", "%", "", "", 6, 20}, {"Wilgotność", "%", "", "", 10, 1.2}}},
        {7,
         {{"Sucha masa", "%", "O", "W", 3, 25}, {"Subst. organiczna", "% s.m.", "S", "W", 5, 70}, {"N ogólny", "% s.m.", "", "", 6, 2.5},
          {"P2O5", "% s.m.", "", "", 8, 1.8}, {"K2O", "% s.m.", "", "", 8, 2.7}, {"CaO", "% s.m.", "", "", 10, 3.5},
          {"MgO", "% s.m.", "", "", 10, 1.1}, {"Cd", "mg/kg s.m.", "", "", 20, 0.3}, {"Pb", "mg/kg s.m.", "", "", 15, 5},
          {"Hg", "mg/kg s.m.", "", "", 20, 0.05}}},
        {8,
         {{"Sucha masa", "%", "O", "W", 3, 88}, {"N ogólny", "% s.m.", "", "", 6, 4.5}, {"N-NH4", "% s.m.", "", "", 10, 0.6},
          {"P ogólny", "% s.m.", "", "", 8, 2.8}, {"Ca", "% s.m.", "", "", 10, 4}, {"Mg", "% s.m.", "", "", 10, 0.7},
          {"Cd", "mg/kg s.m.", "", "", 15, 1.2}, {"Cu", "mg/kg s.m.", "", "", 10, 220}, {"Ni", "mg/kg s.m.", "", "", 12, 25},
          {"Pb", "mg/kg s.m.", "", "", 12, 30}, {"Zn", "mg/kg s.m.", "", "", 10, 900}, {"Hg", "mg/kg s.m.", "", "", 20, 0.6},
          {"Cr", "mg/kg s.m.", "", "", 12, 40}}},
        {9,
         {{"Sucha masa", "%", "O", "W", 3, 45}, {"pH", "-", "O", "P", 3, 7.2}, {"N ogólny", "% s.m.", "", "", 6, 3.5},
          {"P2O5", "% s.m.", "", "", 8, 2.2}, {"K2O", "% s.m.", "", "", 8, 3.1}, {"Cd", "mg/kg s.m.", "", "", 20, 0.2},
          {"Pb", "mg/kg s.m.", "", "", 15, 1.5}}},
        // Waters are examined as they are: the panel has no extraction list.
        {10,
         {{"pH", "-", "O", "", 2, 7.4}, {"Przewodność", "µS/cm", "O", "", 5, 650}, {"N-NO3", "mg/dm3", "O", "", 8, 8},
          {"N-NH4", "mg/dm3", "O", "", 12, 0.3}, {"P-PO4", "mg/dm3", "O", "", 12, 0.25}, {"Cl", "mg/dm3", "O", "", 8, 35},
          {"SO4", "mg/dm3", "O", "", 8, 60}, {"K", "mg/dm3", "O", "", 10, 5}}},
        {11,
         {{"Składnik 1", "mg/kg", "", "", 10, 100}, {"Składnik 2", "mg/kg", "", "", 10, 50}, {"Składnik 3", "%", "", "", 10, 2}}},
    };
}

QVariant textOrNull(const char* s)
{
    // A null pointer or an empty text gives a typed null QString variant, so the column receives
    // NULL instead of an empty string.
    return (s && *s) ? QVariant(QString::fromUtf8(s)) : QVariant(QMetaType::fromType<QString>());
}

// Inserts the organiser, the kLabs laboratories and the reserved statistics codes for one year,
// each only if its code has no row in that year. The return value counts only the kLabs
// laboratories written, not the organiser or the reserved codes.
int insertLaboratories(store::Database& db, int year)
{
    int written = 0;
    // The test matches both code and Rok, so the same code can have one row per year; this lets
    // the previous year be filled as well.
    auto missing = [&](const QString& code) {
        return db.scalar("SELECT count(*) FROM TQ_Laboratoria WHERE Kod_lab = ? AND Rok = ?", {code, year}).toInt()
               == 0;
    };
    const QString sql = "INSERT INTO TQ_Laboratoria (Nr, Kod_lab, Laboratorium, Kierownik, Telefon, Email, "
                        "Miejscowosc, Ulica, Rok) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";
    // The organiser takes Nr 0, ahead of the numbered laboratories.
    if (missing(store::OrganiserLab))
        db.execute(sql, {0, store::OrganiserLab, "Organizator badań biegłości", "prof. dr hab. Teresa Malinowska",
                         "22 555 01 00", "biuro@vimra.example.pl", "Warszawa", "ul. Rakowiecka 30", year});
    // nr advances for every kLabs entry, existing or not, so a laboratory's Nr, phone and e-mail
    // depend only on its place in the table.
    int nr = 1;
    for (const auto& l : kLabs) {
        const QString code = QString::fromUtf8(l.code);
        if (missing(code)) {
            // The phone's second group is 612 + 7·nr, padded to three digits, so nr 2 gives 626.
            // The e-mail's local part is the lower-cased code.
            db.execute(sql, {nr, code, QString::fromUtf8(l.name), QString::fromUtf8(l.head),
                             QString("%1 %2").arg(50 + nr).arg(612 + 7 * nr, 3, 10, QChar('0')) + " 20 40",
                             code.toLower() + "@lab.example.pl", QString::fromUtf8(l.town),
                             QString::fromUtf8(l.street), year});
            ++written;
        }
        ++nr;
    }
    // Reserved codes are numbered from 1001 in the order reservedCodes returns them, with the
    // number advancing even when a code exists; they get only a name.
    int reservedNr = 1001;
    for (const auto& code : store::reservedCodes()) {
        if (missing(code))
            db.execute("INSERT INTO TQ_Laboratoria (Nr, Kod_lab, Laboratorium, Rok) VALUES (?, ?, ?, ?)",
                       {reservedNr, code, "Statystyka", year});
        ++reservedNr;
    }
    return written;
}

}  // namespace

// Returns component and unit pairs of the template with that number, in row order; an unknown
// number gives an empty list.
QList<std::pair<QString, QString>> demoComponents(int nr)
{
    QList<std::pair<QString, QString>> out;
    for (const auto& t : templates())
        if (t.nr == nr)
            for (const auto& r : t.rows)
                out.append({QString::fromUtf8(r.component), QString::fromUtf8(r.unit)});
    return out;
}

// The year comes from toInt, so a non-numeric text gives year 0. tx.commit is reached only after
// every step has returned, so an exception from any step, such as DbError from the dialogs, never
// gets there.
DemoSummary fillDemoData(store::Database& db, const QString& yearText)
{
    DemoSummary s;
    const int year = yearText.toInt();
    store::Transaction tx(db);
    s.laboratories = insertLaboratories(db, year);
    // The previous year's laboratories are written but not counted in the summary.
    insertLaboratories(db, year - 1);

    for (const auto& o : kOperators) {
        // An existing operator is found by login alone, with no year condition.
        if (db.scalar("SELECT count(*) FROM TQ_Personel WHERE Kod_operatora = ?", {o.login}).toInt() > 0)
            continue;
        // The row is inserted with a placeholder password and Haslo_old set to the login; the
        // password is then set through setOperatorPassword.
        db.execute("INSERT INTO TQ_Personel (Operator, Kod_operatora, Kod_lab, Haslo, Klasa_up, Haslo_old) "
                   "VALUES (?, ?, ?, ?, ?, ?)",
                   {QString::fromUtf8(o.name), o.login, o.lab, store::passwordPlaceholder(), o.permissionClass,
                    QString(o.login)});
        store::setOperatorPassword(db, o.login, o.password);
        ++s.operators;
    }

    // One Id is taken and incremented for each inserted row across all types and rounds, so the
    // ids written here are consecutive.
    int id = store::nextId(db, "TQ_Szablony");
    for (const auto& t : templates()) {
        const sheets::SheetType* type = sheets::sheetTypeByNr(t.nr);
        for (int round = 1; round <= 2; ++round) {
            // Template rounds are named from the type's prefix and the round number, so a prefix X
            // with round 2 gives "X wzór.2". Existence is checked by this name alone, with no year
            // condition.
            const QString runda = QString("%1 wzór.%2").arg(type->prefix).arg(round);
            if (db.scalar("SELECT count(*) FROM TQ_Szablony WHERE Runda = ?", {runda}).toInt() > 0)
                continue;
            int lp = 1;
            for (const auto& r : t.rows) {
                // Every row goes to section 1, with Lp counting from 1 in table order. Type 6
                // always gets NULL detection, and RSD is rounded to five places.
                db.execute("INSERT INTO TQ_Szablony (Id, Runda, Skladnik, Jedn, Mineral_Ekstrakcja, Detekcja, Nr, Sek, "
                           "Lp, Rok, RSD) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                           {id++, runda, QString::fromUtf8(r.component), QString::fromUtf8(r.unit),
                            textOrNull(r.extraction), t.nr == 6 ? QVariant(QMetaType::fromType<QString>())
                                                                : textOrNull(r.detection),
                            t.nr, 1, lp++, year, store::roundDecimal(r.rsd, 5)});
                ++s.templateRows;
            }
        }
    }
    // addDemoCalculations works on generated rounds that have sheets, so it runs after
    // addDemoRounds; its own summary is not kept in s.
    addDemoRounds(db, yearText, s);
    addDemoCalculations(db, yearText);
    tx.commit();
    return s;
}

// ---- Rounds of the demonstration year, declared and generated ----------

namespace {

// Answers as an organiser who confirms everything; a database error aborts
// the whole demonstration fill.
class ConfirmingDialogs : public store::Dialogs {
public:
    // A question whose text contains "zrezygnować" is answered no and every other question yes.
    // askText supplies no text, and messages and wait indicators do nothing.
    bool askYesNo(const QString& text, const QString&) override
    {
        return !text.contains(QStringLiteral("zrezygnować"));
    }
    std::optional<QString> askText(const QString&, const QString&, const QString&, bool) override
    {
        return std::nullopt;
    }
    void message(const QString&, const QString&) override {}
    // Any error reported through the dialogs becomes a DbError exception, which leaves
    // fillDemoData before tx.commit.
    void error(const QString& text) override { throw store::DbError(text); }
    void showWait(const QString&) override {}
    void closeWait() override {}
};

// One declared round: the type prefix and round number for addRound, the month whose 30th becomes
// the testing deadline, and whether sheets are generated and results entered.
struct DemoRound {
    const char* prefix;
    const char* number;
    int deadlineMonth;
    bool generate;
};

// Eight rounds, four of them generated (GM 1, GO 1, RM 1, OS 1); every deadline month listed has a
// 30th day.
const DemoRound kRounds[] = {
    {"GM", "1", 4, true}, {"GM", "2", 10, false}, {"GO", "1", 5, true}, {"RM", "1", 6, true},
    {"NW", "1", 6, false}, {"OS", "1", 9, true}, {"WO", "1", 9, false}, {"UW", "1", 11, false},
};

}  // namespace

// Each round is created through sheets::addRound in a session logged in as "demo" with permission
// class 0. A round whose outcome is not Added is skipped whole, so results are never entered twice
// into an existing round.
void addDemoRounds(store::Database& db, const QString& year, DemoSummary& summary)
{
    ConfirmingDialogs dialogs;
    store::Session session(db, dialogs, year);
    session.login.loginCode = "demo";
    session.login.permissionClass = 0;
    for (const auto& r : kRounds) {
        const sheets::AddRoundResult added = sheets::addRound(session, r.prefix, r.number);
        if (added.outcome != sheets::AddRoundOutcome::Added)
            continue;  // already there from an earlier fill
        ++summary.rounds;
        // The deadline is midnight on the 30th of deadlineMonth in the given year, so month 4
        // gives 30 April; added.code identifies the round's row in TQ_Probki.
        db.execute("UPDATE TQ_Probki SET Termin_badan = ? WHERE Probka = ?",
                   {QDateTime(QDate(year.toInt(), r.deadlineMonth, 30), QTime(0, 0)), added.code});
        // Only generated rounds get sheet rows, which are added to sheetRows, and then simulated
        // results.
        if (r.generate) {
            sheets::GenerationRequest request;
            request.round = added.code;
            summary.sheetRows += sheets::generateSheets(session, request).rows;
            enterDemoResults(db, added.code, summary);
        }
    }
}

// ---- Results of the laboratories ----------------------------------------

namespace {

// Matches the sheet type number and the exact component text. The static copy is built once, so
// the returned pointer stays valid; a component absent from the template gives nullptr.
const DemoRow* demoRow(int nr, const QString& component)
{
    static const std::vector<DemoTemplate> all = templates();
    for (const auto& t : all)
        if (t.nr == nr)
            for (const auto& r : t.rows)
                if (QString::fromUtf8(r.component) == component)
                    return &r;
    return nullptr;
}

// Places a laboratory reports for a value of this size.
int placesFor(double v)
{
    const double a = std::fabs(v);
    // Larger values get fewer places: 0.25 gives 3, 6.5 gives 2, 18 gives 1 and 1200 gives 0.
    return a < 1 ? 3 : a < 10 ? 2 : a < 100 ? 1 : 0;
}

double roundTo(double v, int places)
{
    return store::roundDecimal(v, places);
}

// A detection method a laboratory would use for the component, if the
// sheet's list has it.
QString detectionFor(const sheets::MethodList& list, const QString& component, std::mt19937& rng)
{
    // Candidates come from the leading text of the lower-cased component, tried branch by branch
    // in this order, so "cd" is matched before "c ". They are then reduced to the codes the
    // sheet's list offers; a code listed twice, such as ICP-OES, is twice as likely to be picked.
    QStringList likely;
    const QString c = component.toLower();
    if (c.startsWith("ph"))
        likely = {"P"};
    else if (c.startsWith("hg"))
        likely = {"CVAAS", "AAS-AM"};
    else if (c.startsWith("cd") || c.startsWith("pb") || c.startsWith("ni") || c.startsWith("cr") || c.startsWith("as"))
        likely = {"ETAAS", "ICP-OES", "ICP-MS", "FAAS"};
    else if (c.startsWith("cu") || c.startsWith("zn") || c.startsWith("mn") || c.startsWith("fe") || c.startsWith("ca")
             || c.startsWith("mg") || c.startsWith("na") || c.startsWith("b "))
        likely = {"FAAS", "ICP-OES", "ICP-OES", "EAS"};
    else if (c == "k" || c.startsWith("k ") || c.startsWith("k2o"))
        likely = {"FP", "FAAS", "ICP-OES"};
    else if (c.startsWith("n ") || c.startsWith("n-") || c.startsWith("c ") || c.startsWith("kwas"))
        likely = {"M", "SF", "EA"};
    else if (c.startsWith("sucha") || c.startsWith("popiół") || c.startsWith("subst") || c.startsWith("frakcja"))
        likely = {"W"};
    else
        likely = {"SF", "SF", "ICP-OES"};
    QStringList offered;
    for (const auto& code : likely)
        if (list.find(code))
            offered << code;
    // When the list offers none of the candidates, the first button's code is used; this relies on
    // the list having at least one button.
    if (offered.isEmpty())
        offered << list.buttons.front().code;
    return offered[std::uniform_int_distribution<int>(0, offered.size() - 1)(rng)];
}

// An extraction a laboratory would use for the component.
QString extractionFor(const sheets::MethodList& list, const QString& component, std::mt19937& rng)
{
    // Components with "woda królewska" in their name, total nitrogen, and dry mass or pH each have
    // one preferred code; the rest draw from a broad set.
    const QString c = component.toLower();
    QStringList likely;
    if (c.contains("woda królewska"))
        likely = {"WK"};
    else if (c.startsWith("n "))
        likely = {"H2SO4"};
    else if (c.startsWith("sucha") || c.startsWith("ph"))
        likely = {"O"};
    else
        likely = {"WK", "HNO3", "MIX", "S", "H2O-g", "H2O-z", "Spurway`a", "Lindsay`a", "HCl-0,5M"};
    QStringList offered;
    for (const auto& code : likely)
        if (list.find(code))
            offered << code;
    // When no candidate is offered, any button except OtherMethodCode may be picked, so the
    // "other" code arises only from the deliberate 4% choice in enterDemoResults.
    if (offered.isEmpty())
        for (const auto& b : list.buttons)
            if (b.code != QLatin1String(sheets::OtherMethodCode))
                offered << b.code;
    return offered[std::uniform_int_distribution<int>(0, offered.size() - 1)(rng)];
}

}  // namespace

void enterDemoResults(store::Database& db, const QString& round, DemoSummary& summary)
{
    const std::optional<sheets::RoundInfo> info = sheets::findRound(db, round);
    const sheets::SheetType* type = info ? sheets::sheetTypeByNr(info->nr) : nullptr;
    // Nothing is written for a round whose record or sheet type cannot be found.
    if (!type)
        return;
    // Seeding with the hash of the round code makes the draws, and so the results and approvals,
    // repeat whenever the same round code is filled from the same sheet rows.
    std::mt19937 rng(qHash(round));
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::normal_distribution<double> normal(0.0, 1.0);
    // The three samples of a round are three materials of their own.
    const double sampleLevel[3] = {1.0, 0.82, 1.27};

    // The fields read back from one sheet row.
    struct Row {
        int id, sek, lp;
        QString lab, component, extraction, detection;
    };
    QVector<Row> rows;
    {
        // Ordering by Kod_lab keeps each laboratory's rows together, which the per-laboratory
        // draws in the loop below rely on.
        QSqlQuery q = db.query("SELECT Id, Sek, Lp, Kod_lab, Skladnik, Mineral_Ekstrakcja, Detekcja FROM TQ_Arkusze "
                               "WHERE Runda = ? ORDER BY Kod_lab, Sek, Lp, Id",
                               {round});
        while (q.next())
            rows.push_back({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(), q.value(3).toString(),
                            q.value(4).toString(), q.value(5).toString(), q.value(6).toString()});
    }
    // Parameters in order: sign, result and uncertainty for each of the three samples, then
    // extraction, detection, remarks and the row Id; values is built in exactly this order.
    store::PreparedStatement write(db, "UPDATE TQ_Arkusze SET zn1 = ?, Wynik1 = ?, Niepewn1 = ?, zn2 = ?, Wynik2 = ?, "
                                       "Niepewn2 = ?, zn3 = ?, Wynik3 = ?, Niepewn3 = ?, Mineral_Ekstrakcja = ?, "
                                       "Detekcja = ?, Uwagi = ? WHERE Id = ?");
    // Typed nulls, so that missing text and missing numbers are written as NULL.
    const QVariant noText(QMetaType::fromType<QString>());
    const QVariant noNumber(QMetaType::fromType<double>());

    QString lab;
    // Per-laboratory behaviour, drawn when the laboratory changes and kept for all of its rows.
    bool enters = false, skipsUncertainty = false, reportsLimits = false, forgetsMethod = false;
    double bias = 0;
    QStringList entered;
    for (const Row& r : rows) {
        // First row of a new laboratory: decides whether it enters results at all, then draws its
        // habits. Some uncertainties are omitted (12%), "<" limits are reported (35%) and one
        // detection code is left out (6%). A bias shared by all its results makes the laboratory
        // read consistently high or low.
        if (r.lab != lab) {
            lab = r.lab;
            // The organiser's own laboratory registers nothing; a few
            // laboratories never got round to it.
            enters = lab != QLatin1String(store::OrganiserLab) && uniform(rng) < 0.87;
            // The demonstration operators' laboratories: one has typed its
            // results and still has to approve, one has not started.
            if (lab == QLatin1String("GDA01"))
                enters = true;
            if (lab == QLatin1String("OLS02"))
                enters = false;
            skipsUncertainty = uniform(rng) < 0.12;
            reportsLimits = uniform(rng) < 0.35;
            forgetsMethod = uniform(rng) < 0.06;
            bias = normal(rng);
            // Entering laboratories are remembered for the approval pass, even if every one of
            // their rows is later skipped.
            if (enters)
                entered << lab;
        }
        // Only section 1 rows receive results; other sections stay empty.
        if (!enters || r.sek != 1)
            continue;
        const DemoRow* d = demoRow(type->nr, r.component);
        if (!d || uniform(rng) < 0.05)
            continue;  // a component the laboratory does not test
        // The simulated spread is 60% of the target RSD, so rsd 12 gives 0.072.
        const double spread = d->rsd / 100.0 * 0.6;
        const int places = placesFor(d->typical);
        QVariantList values;
        for (int k = 0; k < 3; ++k) {
            const double truth = d->typical * sampleLevel[k];
            // For a laboratory that reports limits, only the second sample of a component below 1
            // in an "mg" unit gets "<" with 1.5 times its true level and no uncertainty. For
            // example, B at 0.9 gives 0.9·0.82·1.5 = 1.107.
            if (reportsLimits && d->typical < 1 && QString::fromUtf8(d->unit).startsWith("mg") && k == 1) {
                // Below the laboratory's limit of quantification.
                values << "<" << roundTo(truth * 1.5, places) << noNumber;
                continue;
            }
            // For P2O5 with typical 18 and rsd 12, on the first sample with bias 1 and a normal
            // draw of 0: 18·(1 + 0.072·0.5) = 18.648, which rounds to 18.6 at one place.
            double v = truth * (1 + spread * (0.5 * bias + normal(rng)));
            if (uniform(rng) < 0.012)
                v *= uniform(rng) < 0.5 ? 10 : 0.1;  // a decimal point in the wrong place
            v = roundTo(v, places);
            // The uncertainty is 0.8 to 1.6 times the RSD share of the reported value, with one
            // place more than the value, up to four. For 18.6 and rsd 12 at factor 1 it is 2.232,
            // which rounds to 2.23.
            double u = roundTo(std::fabs(v) * d->rsd / 100.0 * (0.8 + 0.8 * uniform(rng)), std::min(places + 1, 4));
            // If rounding leaves zero, the smallest step at that precision is used, such as 0.0001
            // with four places.
            if (u == 0)
                u = std::pow(10.0, -std::min(places + 1, 4));
            // Uncertainty is omitted only on rows with Lp 2, 6, 10 and so on.
            const bool noUncertainty = skipsUncertainty && r.lp % 4 == 2;
            values << noText << v << (noUncertainty ? noNumber : QVariant(u));
        }
        QString extraction = r.extraction, detection = r.detection, remarks;
        // Types whose methods are typed freely keep the sheet's own codes untouched.
        if (!type->methodsTypedFreely) {
            const sheets::MethodList& ext = type->extraction;
            // A code is chosen only for rows the extraction list covers and only when the sheet
            // has no preset code. 4% of these rows get the "other" code with a note built from the
            // list's prefix.
            if (ext.present() && ext.rows.contains(r.lp) && extraction.isEmpty()) {
                if (uniform(rng) < 0.04) {
                    extraction = sheets::OtherMethodCode;
                    remarks = ext.notePrefix + "mineralizacja mikrofalowa";
                } else {
                    extraction = extractionFor(ext, r.component, rng);
                }
            }
            // A preset detection code is kept, but a forgetful laboratory loses it on Lp 3 even
            // when it was preset.
            if (type->detection.present() && detection.isEmpty())
                detection = detectionFor(type->detection, r.component, rng);
            if (forgetsMethod && r.lp == 3)
                detection.clear();
        }
        values << (extraction.isEmpty() ? noText : QVariant(extraction))
               << (detection.isEmpty() ? noText : QVariant(detection)) << (remarks.isEmpty() ? noText : QVariant(remarks))
               << r.id;
        write.run(values);
    }
    // Counts the laboratories that chose to enter, not the rows written.
    summary.resultSheets += entered.size();

    // About half of the complete sheets were approved before the deadline.
    const QDateTime deadline = db.scalar("SELECT Termin_badan FROM TQ_Probki WHERE Probka = ?", {round}).toDateTime();
    // Answers yes to every question and turns errors into DbError, like ConfirmingDialogs.
    class Silent : public store::Dialogs {
    public:
        bool askYesNo(const QString&, const QString&) override { return true; }
        std::optional<QString> askText(const QString&, const QString&, const QString&, bool) override { return {}; }
        void message(const QString&, const QString&) override {}
        void error(const QString& text) override { throw store::DbError(text); }
        void showWait(const QString&) override {}
        void closeWait() override {}
    } silent;
    store::Session session(db, silent, info->year);
    session.login.permissionClass = 0;
    for (const QString& code : entered) {
        // The sheet is addressed by laboratory code, the round's year and the part of the round
        // code after its last dot.
        const sheets::SheetRef ref{{sheets::SheetSource::Sheets, info->year, code, round.section('.', -1)}, type->nr};
        const auto stored = sheets::storedSheet(session, ref);
        // A sheet is approved only when it is stored, passes testStoredSheet and wins a coin toss;
        // GDA01's sheet stays unapproved. The toss is drawn only when both earlier tests pass.
        if (stored.isEmpty() || !sheets::testStoredSheet(*type, stored).passed || uniform(rng) >= 0.5
            || code == QLatin1String("GDA01"))
            continue;
        // The approval falls 1 to 20 days before the deadline, or before 1 June when there is
        // none, at a time between 08:00 and 16:00.
        const QDateTime when = (deadline.isValid() ? deadline : QDateTime(QDate(info->year.toInt(), 6, 1), QTime(0, 0)))
                                   .addDays(-std::uniform_int_distribution<int>(1, 20)(rng))
                                   .addSecs(std::uniform_int_distribution<int>(8 * 3600, 16 * 3600)(rng));
        // Only the first stored row of the sheet gets the approval mark and date.
        db.execute("UPDATE TQ_Arkusze SET Zatwierdzil2 = ?, Data_zatw = ? WHERE Id = ?",
                   {QString(sheets::ApprovedFlag), when, stored.first().value("id")});
        ++summary.approvedSheets;
    }
}

}  // namespace demo
