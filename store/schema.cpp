#include "store/schema.h"

namespace store {

namespace {

Column intCol(const char* n) { return Column{n, ColumnType::Int}; }
Column text(const char* n, int w) { return Column{n, ColumnType::Varchar, w}; }
Column textNN(const char* n, int w) { Column c = text(n, w); c.notNull = true; return c; }
Column textUnique(const char* n, int w) { Column c = textNN(n, w); c.unique = true; return c; }
Column dec(const char* n, int p, int s) { return Column{n, ColumnType::Decimal, p, s}; }
Column dateTime(const char* n) { return Column{n, ColumnType::DateTime}; }
Column bit(const char* n) { return Column{n, ColumnType::Bit}; }
Column bit0(const char* n) { Column c = bit(n); c.defaultZero = true; return c; }
Column idKey() { Column c{"Id", ColumnType::Int}; c.notNull = c.unique = c.primaryKey = true; return c; }

// TQ_Szablony and TQ_Arkusze share their columns; a few widths differ.
Table sheetTable(const char* name, bool isSheet)
{
    Table t{name, {}};
    auto& c = t.columns;
    c.push_back(isSheet ? textNN("Runda", 12) : text("Runda", 12));
    c.push_back(text("Skladnik", 22));
    c.push_back(text("Jedn", 20));
    c.push_back(text("zn1", 1));
    c.push_back(text("zn2", 2));
    c.push_back(text("zn3", 3));
    c.push_back(dec("Wynik1", 10, 3));
    c.push_back(dec("Wynik2", 10, 3));
    c.push_back(dec("Wynik3", 10, 3));
    c.push_back(dec("Niepewn1", 10, 4));
    c.push_back(dec("Niepewn2", 10, 4));
    c.push_back(dec("Niepewn3", 10, 4));
    c.push_back(text("Mineral_Ekstrakcja", 75));
    c.push_back(text("Detekcja", 75));
    c.push_back(intCol("Nr"));
    c.push_back(intCol("Sek"));
    c.push_back(intCol("Lp"));
    c.push_back(isSheet ? textNN("Kod_lab", 12) : text("Kod_lab", 12));
    c.push_back(text("Laboratorium", isSheet ? 40 : 20));
    c.push_back(intCol("Rok"));
    c.push_back(text("Uwagi", isSheet ? 200 : 80));
    c.push_back(idKey());
    c.push_back(bit("Zatwierdz"));
    c.push_back(text("Zatwierdzil2", 5));
    c.push_back(dateTime("Data_zatw"));
    c.push_back(dec("RSD", 12, 5));
    c.push_back(dateTime("Data_blok"));
    c.push_back(bit0("Blok"));
    c.push_back(bit0("Blok1"));
    c.push_back(bit0("Blok2"));
    c.push_back(bit0("Blok3"));
    return t;
}

// Every calculation row is rewritten once by the calculation after the
// transfer adds it, and the rewritten row is about half as long again (the
// scores and working values filled). Pages filled to half keep room for
// that, so the rewrite touches no index: the table then takes the same
// space the old and new rows would take anyway.
constexpr int kCalculationPageFill = 50;

Table badania(const char* name)
{
    return Table{name,
                 {textNN("Kod_lab", 12), textNN("Kod_operatora", 10), dateTime("Data"), textNN("Probka", 12),
                  text("Skladnik", 40), dec("Wynik_wej", 12, 5), dec("Wynik", 12, 5), dec("Obliczenia", 12, 5),
                  dec("Niepewnosc", 12, 5), dec("Z_score", 9, 2), intCol("Rok"), text("Status", 2), intCol("Nr"),
                  idKey(), intCol("Sek"), intCol("Lp"), text("Zn", 1), text("Dane", 11), dec("zeta", 9, 2),
                  dec("Z_score2", 9, 2), dec("zeta2", 9, 2), bit0("Blok")},
                 {},
                 kCalculationPageFill};
}

std::vector<Table> build()
{
    std::vector<Table> tables;
    tables.push_back({"TQ_Laboratoria",
                      {intCol("Nr"), text("Kod_lab", 12), text("Laboratorium", 40), text("Kierownik", 50),
                       text("Telefon", 50), text("Email", 50), text("Miejscowosc", 50), text("Ulica", 50),
                       text("Status", 1), intCol("Rok")}});
    // Haslo_old holds a login (10) followed by a password (10).
    tables.push_back({"TQ_Personel",
                      {textUnique("Operator", 50), textUnique("Kod_operatora", 10), textNN("Kod_lab", 10),
                       textUnique("Haslo", 10), intCol("Klasa_up"), text("Modul", 20), text("Status", 1),
                       text("Haslo_old", 20)}});
    tables.push_back({"TQ_Probki",
                      {textUnique("Probka", 12), intCol("Nr"), text("Rok", 4), text("Status", 2),
                       dateTime("Termin_badan")}});
    tables.push_back({"TQ_Skladniki",
                      {textUnique("Kod_sklad", 15), text("Jedn", 10), text("Skladnik", 30), dec("Wart_min", 10, 2),
                       dec("Wart_max", 10, 2)}});
    tables.push_back(sheetTable("TQ_Szablony", false));
    tables.push_back(sheetTable("TQ_Arkusze", true));
    // The registration page reads one laboratory's sheets of a year by
    // section; generation and deletion find a round's sheets.
    tables.back().indexes = {{"TQ_Arkusze_lab", {"Kod_lab", "Rok", "Nr", "Sek"}}, {"TQ_Arkusze_round", {"Runda"}}};
    tables.push_back(badania("TQ_Badania"));
    // The working and results lists, the cycles page and the full
    // calculation read one sample's rows by component.
    tables.back().indexes = {{"TQ_Badania_sample", {"Probka", "Skladnik", "Nr"}}};
    tables.push_back({"TQ_Pilot", {intCol("Wersja_programu"), dateTime("Termin_badan"), text("Status", 1)}});
    tables.push_back({"TQ_Historia", {intCol("Lp"), dateTime("Data"), text("Status", 3), text("Operator", 50)}});
    tables.push_back({"TQ_Ustawienia", {intCol("Lp"), text("Parametr", 12), intCol("Ilosc"), text("Rok", 4)}});
    // Operators' passwords as salted hashes (store/credentials.h), and the
    // wrong passwords in a row of each login with the server's time of the last.
    tables.push_back({"TQ_Hasla", {textUnique("Kod_operatora", 10), textNN("Skrot", 128)}});
    tables.push_back({"TQ_Logowania", {textUnique("Kod_operatora", 10), intCol("Bledy"), dateTime("Ostatni_blad")}});
    // Working table of the cycles page's test mode.
    tables.push_back(badania("TQ_Badania_test"));
    tables.back().indexes = {{"TQ_Badania_test_sample", {"Probka", "Skladnik", "Nr"}}};
    // Duplicate measurements of a sample's test items before the round
    // (Badanie "H") and at the two times of the stability study ("1", "2"),
    // one row per item.
    tables.push_back({"TQ_Jednorodnosc",
                      {idKey(), intCol("Rok"), textNN("Probka", 12), textNN("Skladnik", 40), text("Badanie", 1),
                       intCol("Lp"), dec("Pomiar1", 12, 5), dec("Pomiar2", 12, 5), text("Kod_operatora", 10),
                       dateTime("Data")},
                      {{"TQ_Jednorodnosc_sample", {"Probka", "Skladnik", "Badanie"}}}});
    // The record of every full calculation, and the rows that took part in
    // it with what the calculation made of them (statistics under their
    // reserved codes), so that it can be repeated and compared later.
    tables.push_back({"TQ_Ewaluacje",
                      {idKey(), dateTime("Data"), text("Kod_operatora", 10), text("Wersja", 20), intCol("Rok"),
                       text("Zakres", 12), bit("RSD2_zero"), bit("Test"), text("Hash_wej", 64), text("Hash_wyn", 64),
                       intCol("Wierszy")}});
    tables.push_back({"TQ_Ewaluacje_dane",
                      {Column{"Ewaluacja", ColumnType::Int, 0, 0, true}, intCol("Lp"), textNN("Probka", 12),
                       text("Skladnik", 40), intCol("Nr"), textNN("Kod_lab", 12), dec("Wynik_wej", 12, 5),
                       dec("Niepewnosc", 12, 5), dec("RSD", 12, 5), dec("Z_score", 9, 2), dec("zeta", 9, 2),
                       dec("Z_score2", 9, 2), dec("zeta2", 9, 2)},
                      {{"TQ_Ewaluacje_dane_record", {"Ewaluacja", "Lp"}}}});
    return tables;
}

}  // namespace

const Column* Table::column(const QString& n) const
{
    for (const auto& c : columns)
        if (c.name.compare(n, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

QStringList Table::columnNames() const
{
    QStringList names;
    for (const auto& c : columns)
        names << c.name;
    return names;
}

const std::vector<Table>& schemaTables()
{
    static const std::vector<Table> tables = build();
    return tables;
}

const Table* findTable(const QString& name)
{
    for (const auto& t : schemaTables())
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

Table copyOf(const Table& source, const QString& name)
{
    Table t = source;
    t.name = name;
    return t;
}

}  // namespace store
