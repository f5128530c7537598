#pragma once

#include "scripteddialogs.h"
#include "testdb.h"

#include "results/pivot.h"

namespace pivotfixture {

using namespace results;

const QString kSample = "GM 2021.1.1";
const QString kRound = "GM 2021.1";

inline QVariant nullText() { return QVariant(QMetaType::fromType<QString>()); }
inline QVariant nullNumber() { return QVariant(QMetaType::fromType<double>()); }

// A scheme year: three components of the sample GM 2021.1.1, four
// laboratories and the reserved codes on the laboratory list, calculation
// rows of two laboratories and of the statistics, sheet rows with methods.
struct Fixture {
    TestDb t;
    ScriptedDialogs d;
    store::Session s;
    int nextId = 1;

    Fixture(const QString& backend, const QString& year) : t(makeTestDb(backend, false)), s(*t.db, d, year)
    {
        const int y = year.toInt();
        const QStringList labs{"L001", "L002", "L003", "L004", "[X*]", "[Ur]", "[SD]", "[RSD]", "[RSD2]", "[Qpt]"};
        for (int i = 0; i < labs.size(); ++i)
            db().execute("INSERT INTO TQ_Laboratoria (Nr, Kod_lab, Rok) VALUES (?, ?, ?)", {i + 1, labs[i], y});
        // L001: every component; "<" on Corg.
        addResult("L001", "pH", 1, 6.5, 0.2, nullText(), 1.99, 0.5, 5.0);
        addResult("L001", "Azotany(NO3)", 2, 12.3456, 1.5, nullText(), 2.0, 3.0, nullNumber());
        addResult("L001", "Corg(metTiurina)", 3, 1.25, 0.5, "<", -3.0, -2.0, nullNumber());
        // L002: no row of Azotany, no uncertainty of pH.
        addResult("L002", "pH", 1, 7.125, nullNumber(), nullText(), -1.99, nullNumber(), nullNumber());
        addResult("L002", "Corg(metTiurina)", 3, 2.0, 0.3, nullText(), nullNumber(), 2.5, nullNumber());
        // L004: rows of another sample of the round only.
        addResult("L004", "pH", 1, 6.9, 0.2, nullText(), 0.5, 0.5, nullNumber(), kRound + ".2");
        addReserved("[X*]", "pH", 1, 6.815);
        addReserved("[X*]", "Azotany(NO3)", 2, 12.25);
        addReserved("[Ur]", "pH", 1, 0.12345);
        addReserved("[SD]", "pH", 1, 1.7);
        addReserved("[RSD]", "pH", 1, 25.5);
        addReserved("[RSD]", "Azotany(NO3)", 2, 3.1);
        addReserved("[RSD2]", "pH", 1, 10);
        addReserved("[Qpt]", "pH", 1, 0.68);
        // Sheets of the round: L001 and L004 with results, L002 without,
        // L003 with results but no calculation rows.
        addSheet("L001", "pH", 7.0, "E-pH", "D-pH");
        addSheet("L001", "Azotany(NO3)", 12.0, "E-NO3", "D-NO3");
        addSheet("L001", "Corg(metTiurina)", nullNumber(), "E-C", "D-C");
        addSheet("L002", "pH", nullNumber(), "E2", "D2");
        addSheet("L003", "pH", 7.0, "E3", "D3");
        addSheet("L004", "pH", 6.9, "E4", nullText());
    }
    store::Database& db() { return *t.db; }

    void addResult(const QString& lab, const QString& component, int nr, const QVariant& wynik, const QVariant& u,
                   const QVariant& zn, const QVariant& z2, const QVariant& zeta, const QVariant& z,
                   const QString& sample = kSample)
    {
        db().execute("INSERT INTO TQ_Badania (Id, Kod_lab, Kod_operatora, Probka, Skladnik, Nr, Wynik_wej, Niepewnosc, "
                     "Zn, Z_score2, zeta, Z_score, Blok, Rok) VALUES (?, ?, 'org1', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                     {nextId++, lab, sample, component, nr, wynik, u, zn, z2, zeta, z, false, s.year.toInt()});
    }
    void addReserved(const QString& code, const QString& component, int nr, double value)
    {
        addResult(code, component, nr, value, nullNumber(), nullText(), nullNumber(), nullNumber(), nullNumber());
    }
    void addSheet(const QString& lab, const QString& component, const QVariant& wynik1, const QVariant& e,
                  const QVariant& det)
    {
        db().execute("INSERT INTO TQ_Arkusze (Id, Runda, Kod_lab, Rok, Nr, Sek, Lp, Skladnik, Wynik1, "
                     "Mineral_Ekstrakcja, Detekcja) VALUES (?, ?, ?, ?, 1, 1, ?, ?, ?, ?, ?)",
                     {nextId, kRound, lab, s.year.toInt(), nextId, component, wynik1, e, det});
        ++nextId;
    }
    PivotTable build(PivotKind kind, RsdSwitch rsd = RsdSwitch::Rsd2)
    {
        return buildPivot(db(), kind, pivotInput(s, kSample, rsd));
    }
};

}  // namespace pivotfixture
