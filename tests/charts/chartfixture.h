#pragma once

#include "scripteddialogs.h"
#include "testdb.h"

#include "store/session.h"

namespace chartfixture {

const QString kSample = "GM 2021.1.1";

inline QVariant nullNumber() { return QVariant(QMetaType::fromType<double>()); }

// Calculation rows of one sample: laboratories and reserved rows written
// straight into TQ_Badania.
struct Fixture {
    TestDb t;
    ScriptedDialogs d;
    store::Session s;
    int nextId = 1;

    Fixture(const QString& backend, const QString& year) : t(makeTestDb(backend, false)), s(*t.db, d, year)
    {
        s.login.loginCode = "org1";
        s.login.operatorCode = "org1";
        s.login.permissionClass = 1;
    }
    store::Database& db() { return *t.db; }

    // A row; `wynik` is the working value the calculation leaves (NULL: not in the statistics).
    void add(const QString& lab, const QVariant& wynikWej, const QVariant& u, const QVariant& wynik,
             const QString& component = "pH", int nr = 1, const QString& sample = kSample)
    {
        db().execute("INSERT INTO TQ_Badania (Id, Kod_lab, Kod_operatora, Probka, Skladnik, Nr, Wynik_wej, Niepewnosc, "
                     "Wynik, Blok, Rok) VALUES (?, ?, 'org1', ?, ?, ?, ?, ?, ?, ?, ?)",
                     {nextId++, lab, sample, component, nr, wynikWej, u, wynik, false, s.year.toInt()});
    }
    void addLab(const QString& lab, double w, const QVariant& u) { add(lab, w, u, w); }
    // The reserved rows as the full calculation writes them: a working value
    // on all but [RSD2] and [Qpt].
    void addReserved(double x, double ur, double sd, double qpt)
    {
        add("[X*]", x, nullNumber(), x);
        add("[S*]", 0.9, nullNumber(), 0.9);
        add("[Ux]", 0.2, nullNumber(), 0.2);
        add("[Ur]", ur, nullNumber(), ur);
        add("[SD]", sd, nullNumber(), sd);
        add("[RSD]", 25, nullNumber(), 25);
        add("[RSD2]", 10, nullNumber(), nullNumber());
        add("[Qpt]", qpt, nullNumber(), nullNumber());
    }
};

}  // namespace chartfixture
