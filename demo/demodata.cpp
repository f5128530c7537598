#include "demo/demodata.h"

#include "demo/democalc.h"

#include "sheets/generation.h"
#include "sheets/rounds.h"
#include "sheets/sheettypes.h"
#include "store/sharedops.h"

#include <QDate>
#include <QVariant>

namespace demo {

namespace {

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

struct DemoOperator {
    const char* name;
    const char* login;
    const char* lab;
    const char* password;
    int permissionClass;
};

const DemoOperator kOperators[] = {
    {"Małgorzata Organizator", "org1", store::OrganiserLab, "Organiz001", 1},
    {"Henryk Statystyk", "org2", store::OrganiserLab, "Organiz002", 2},
    {"Anna Wierzbicka", "gda01", "GDA01", "Gdansk0001", 3},
    {"Piotr Zalewski", "ols02", "OLS02", "Olsztyn002", 3},
    {"Joanna Sadowska", "war07", "WAR07", "Warszawa07", 4},
    {"Andrzej Sowa", "kra13", "KRA13", "Krakow0013", 4},
};

struct DemoRow {
    const char* component;
    const char* unit;
    const char* extraction;  // preset extraction/mineralisation code, may be empty
    const char* detection;   // preset detection code, may be empty
    double rsd;              // target relative standard deviation, percent
};

struct DemoTemplate {
    int nr;
    std::vector<DemoRow> rows;
};

// Mineral soils: rows up to 24 take their extraction from the template,
// rows after it get the extraction code from the method panel.
std::vector<DemoTemplate> templates()
{
    return {
        {1,
         {{"pH w H2O", "-", "H2O", "P", 3},         {"pH w KCl", "-", "KCl 1M", "P", 3},
          {"P2O5 (Egner-Riehm)", "mg/100 g", "DL", "", 12}, {"K2O (Egner-Riehm)", "mg/100 g", "DL", "", 10},
          {"Mg (Schachtschabel)", "mg/100 g", "CACL2", "", 10}, {"P (Mehlich 3)", "mg/kg", "Mehlich3", "", 12},
          {"K (Mehlich 3)", "mg/kg", "Mehlich3", "", 12},   {"Mg (Mehlich 3)", "mg/kg", "Mehlich3", "", 12},
          {"Ca (Mehlich 3)", "mg/kg", "Mehlich3", "", 12},  {"C organiczny", "%", "O", "", 8},
          {"N ogólny", "%", "H2SO4", "", 8},                {"B przyswajalny", "mg/kg", "HCl-1M", "", 20},
          {"Cu przyswajalna", "mg/kg", "HCl-1M", "", 15},   {"Mn przyswajalny", "mg/kg", "HCl-1M", "", 15},
          {"Zn przyswajalny", "mg/kg", "HCl-1M", "", 15},   {"Fe przyswajalne", "mg/kg", "HCl-1M", "", 15},
          {"S-SO4", "mg/100 g", "CH3COOH", "", 20},         {"N-NO3", "mg/kg", "CACL2", "", 20},
          {"N-NH4", "mg/kg", "CACL2", "", 20},              {"Kwasowość hydrolit.", "cmol(+)/kg", "CH3COOH", "", 10},
          {"Glin wymienny", "mg/100 g", "CACL2", "", 15},   {"Frakcja piasku", "%", "O", "LD", 10},
          {"Frakcja pyłu", "%", "O", "LD", 10},             {"Frakcja iłu", "%", "O", "LD", 15},
          {"Cd (woda królewska)", "mg/kg", "", "", 15},     {"Pb (woda królewska)", "mg/kg", "", "", 12},
          {"Cu (woda królewska)", "mg/kg", "", "", 10},     {"Zn (woda królewska)", "mg/kg", "", "", 10},
          {"Ni (woda królewska)", "mg/kg", "", "", 12},     {"Cr (woda królewska)", "mg/kg", "", "", 12},
          {"Hg ogólna", "mg/kg", "", "", 20},               {"As (woda królewska)", "mg/kg", "", "", 15}}},
        {2,
         {{"pH w H2O", "-", "H2O", "P", 3}, {"pH w KCl", "-", "KCl 1M", "P", 3}, {"Popiół", "% s.m.", "S", "W", 5},
          {"P2O5 rozp. w HCl", "mg/100 g", "", "", 12}, {"K2O rozp. w HCl", "mg/100 g", "HCl-0,5M", "", 12},
          {"Mg rozp. w HCl", "mg/100 g", "HCl-0,5M", "", 12}, {"N ogólny", "% s.m.", "H2SO4", "", 8},
          {"C organiczny", "% s.m.", "O", "", 8}, {"Cd (woda królewska)", "mg/kg", "", "", 15},
          {"Pb (woda królewska)", "mg/kg", "", "", 12}}},
        {3,
         {{"pH w H2O", "-", "", "P", 3}, {"EC", "mS/cm", "", "K", 8}, {"N-NO3", "mg/dm3", "", "", 12},
          {"N-NH4", "mg/dm3", "", "", 15}, {"P", "mg/dm3", "", "", 12}, {"K", "mg/dm3", "", "", 10},
          {"Mg", "mg/dm3", "", "", 10}, {"Ca", "mg/dm3", "", "", 10}, {"Cl", "mg/dm3", "", "", 15}}},
        {4,
         {{"Sucha masa", "%", "O", "W", 3}, {"N ogólny", "% s.m.", "", "", 6}, {"P", "% s.m.", "", "", 8},
          {"K", "% s.m.", "", "", 8}, {"Ca", "% s.m.", "", "", 10}, {"Mg", "% s.m.", "", "", 10},
          {"Na", "% s.m.", "", "", 15}, {"Cu", "mg/kg s.m.", "", "", 12}, {"Zn", "mg/kg s.m.", "", "", 12},
          {"Mn", "mg/kg s.m.", "", "", 12}, {"Fe", "mg/kg s.m.", "", "", 15}, {"Cd", "mg/kg s.m.", "", "", 20},
          {"Pb", "mg/kg s.m.", "", "", 20}}},
        {5, {{"N-NO3", "mg/kg ś.m.", "", "", 10}, {"Sucha masa", "%", "", "", 3}}},
        {6,
         {{"N ogólny", "%", "", "", 3}, {"N-NH4", "%", "", "", 4}, {"N-NO3", "%", "", "", 4},
          {"P2O5 ogólny", "%", "", "", 4}, {"K2O rozp. w wodzie", "%", "", "", 4}, {"CaO", "%", "", "", 5},
          {"MgO", "%", "", "", 5}, {"SO3", "%", "", "", 6}, {"Wilgotność", "%", "", "", 10}}},
        {7,
         {{"Sucha masa", "%", "O", "W", 3}, {"Subst. organiczna", "% s.m.", "S", "W", 5}, {"N ogólny", "% s.m.", "", "", 6},
          {"P2O5", "% s.m.", "", "", 8}, {"K2O", "% s.m.", "", "", 8}, {"CaO", "% s.m.", "", "", 10},
          {"MgO", "% s.m.", "", "", 10}, {"Cd", "mg/kg s.m.", "", "", 20}, {"Pb", "mg/kg s.m.", "", "", 15},
          {"Hg", "mg/kg s.m.", "", "", 20}}},
        {8,
         {{"Sucha masa", "%", "O", "W", 3}, {"N ogólny", "% s.m.", "", "", 6}, {"N-NH4", "% s.m.", "", "", 10},
          {"P ogólny", "% s.m.", "", "", 8}, {"Ca", "% s.m.", "", "", 10}, {"Mg", "% s.m.", "", "", 10},
          {"Cd", "mg/kg s.m.", "", "", 15}, {"Cu", "mg/kg s.m.", "", "", 10}, {"Ni", "mg/kg s.m.", "", "", 12},
          {"Pb", "mg/kg s.m.", "", "", 12}, {"Zn", "mg/kg s.m.", "", "", 10}, {"Hg", "mg/kg s.m.", "", "", 20},
          {"Cr", "mg/kg s.m.", "", "", 12}}},
        {9,
         {{"Sucha masa", "%", "O", "W", 3}, {"pH", "-", "O", "P", 3}, {"N ogólny", "% s.m.", "", "", 6},
          {"P2O5", "% s.m.", "", "", 8}, {"K2O", "% s.m.", "", "", 8}, {"Cd", "mg/kg s.m.", "", "", 20},
          {"Pb", "mg/kg s.m.", "", "", 15}}},
        {10,
         {{"pH", "-", "", "", 2}, {"Przewodność", "µS/cm", "", "", 5}, {"N-NO3", "mg/dm3", "", "", 8},
          {"N-NH4", "mg/dm3", "", "", 12}, {"P-PO4", "mg/dm3", "", "", 12}, {"Cl", "mg/dm3", "", "", 8},
          {"SO4", "mg/dm3", "", "", 8}, {"K", "mg/dm3", "", "", 10}}},
        {11,
         {{"Składnik 1", "mg/kg", "", "", 10}, {"Składnik 2", "mg/kg", "", "", 10}, {"Składnik 3", "%", "", "", 10}}},
    };
}

QVariant textOrNull(const char* s)
{
    return (s && *s) ? QVariant(QString::fromUtf8(s)) : QVariant(QMetaType::fromType<QString>());
}

int insertLaboratories(store::Database& db, int year)
{
    int written = 0;
    auto missing = [&](const QString& code) {
        return db.scalar("SELECT count(*) FROM TQ_Laboratoria WHERE Kod_lab = ? AND Rok = ?", {code, year}).toInt()
               == 0;
    };
    const QString sql = "INSERT INTO TQ_Laboratoria (Nr, Kod_lab, Laboratorium, Kierownik, Telefon, Email, "
                        "Miejscowosc, Ulica, Rok) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";
    if (missing(store::OrganiserLab))
        db.execute(sql, {0, store::OrganiserLab, "Organizator badań biegłości", "prof. dr hab. Teresa Malinowska",
                         "22 555 01 00", "biuro@vimra.example.pl", "Warszawa", "ul. Rakowiecka 30", year});
    int nr = 1;
    for (const auto& l : kLabs) {
        const QString code = QString::fromUtf8(l.code);
        if (missing(code)) {
            db.execute(sql, {nr, code, QString::fromUtf8(l.name), QString::fromUtf8(l.head),
                             QString("%1 %2").arg(50 + nr).arg(612 + 7 * nr, 3, 10, QChar('0')) + " 20 40",
                             code.toLower() + "@lab.example.pl", QString::fromUtf8(l.town),
                             QString::fromUtf8(l.street), year});
            ++written;
        }
        ++nr;
    }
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

DemoSummary fillDemoData(store::Database& db, const QString& yearText)
{
    DemoSummary s;
    const int year = yearText.toInt();
    store::Transaction tx(db);
    s.laboratories = insertLaboratories(db, year);
    insertLaboratories(db, year - 1);

    for (const auto& o : kOperators) {
        if (db.scalar("SELECT count(*) FROM TQ_Personel WHERE Kod_operatora = ?", {o.login}).toInt() > 0)
            continue;
        db.execute("INSERT INTO TQ_Personel (Operator, Kod_operatora, Kod_lab, Haslo, Klasa_up, Haslo_old) "
                   "VALUES (?, ?, ?, ?, ?, ?)",
                   {QString::fromUtf8(o.name), o.login, o.lab, o.password, o.permissionClass,
                    QString(o.login) + o.password});
        ++s.operators;
    }

    int id = store::nextId(db, "TQ_Szablony");
    for (const auto& t : templates()) {
        const sheets::SheetType* type = sheets::sheetTypeByNr(t.nr);
        for (int round = 1; round <= 2; ++round) {
            const QString runda = QString("%1 wzór.%2").arg(type->prefix).arg(round);
            if (db.scalar("SELECT count(*) FROM TQ_Szablony WHERE Runda = ?", {runda}).toInt() > 0)
                continue;
            int lp = 1;
            for (const auto& r : t.rows) {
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
    bool askYesNo(const QString& text, const QString&) override
    {
        return !text.contains(QStringLiteral("zrezygnować"));
    }
    std::optional<QString> askText(const QString&, const QString&, const QString&, bool) override
    {
        return std::nullopt;
    }
    void message(const QString&, const QString&) override {}
    void error(const QString& text) override { throw store::DbError(text); }
    void showWait(const QString&) override {}
    void closeWait() override {}
};

struct DemoRound {
    const char* prefix;
    const char* number;
    int deadlineMonth;
    bool generate;
};

const DemoRound kRounds[] = {
    {"GM", "1", 4, true}, {"GM", "2", 10, false}, {"GO", "1", 5, true}, {"RM", "1", 6, true},
    {"NW", "1", 6, false}, {"OS", "1", 9, true}, {"WO", "1", 9, false}, {"UW", "1", 11, false},
};

}  // namespace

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
        db.execute("UPDATE TQ_Probki SET Termin_badan = ? WHERE Probka = ?",
                   {QDateTime(QDate(year.toInt(), r.deadlineMonth, 30), QTime(0, 0)), added.code});
        if (r.generate) {
            sheets::GenerationRequest request;
            request.round = added.code;
            summary.sheetRows += sheets::generateSheets(session, request).rows;
        }
    }
}

}  // namespace demo
