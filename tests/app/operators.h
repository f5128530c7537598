/*
 * Seeds laboratories and operators into a test database through parameterised inserts. `addStaff`
 * combines the helpers into a fixed set of laboratories and operators of several permission
 * classes.
 */
#pragma once

#include "store/database.h"

#include <QDate>
#include <QString>

// Operators and laboratories the login tests work with, beside the seeded
// administrator "admin" / "Talvik2026" of class 0.
inline void addOperator(store::Database& db, const QString& login, const QString& password, int permissionClass,
                        const QString& lab, const QString& status = {})
{
    // The display name is "Operator " plus the login. An empty status is stored as a typed null
    // string instead of "".
    db.execute("INSERT INTO TQ_Personel (Operator, Kod_operatora, Kod_lab, Haslo, Klasa_up, Status) "
               "VALUES (?, ?, ?, ?, ?, ?)",
               {"Operator " + login, login, lab, password, permissionClass,
                status.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(status)});
}

// The laboratory name is "Laboratorium " plus the code.
inline void addLaboratory(store::Database& db, const QString& code, int year, int nr)
{
    db.execute("INSERT INTO TQ_Laboratoria (Nr, Kod_lab, Laboratorium, Rok) VALUES (?, ?, ?, ?)",
               {nr, code, "Laboratorium " + code, year});
}

// Read from the system clock, so the seeded years follow the date the tests run on.
inline int currentYear()
{
    return QDate::currentDate().year();
}

// One operator of each kind the tests need; laboratories of this and last year.
inline void addStaff(store::Database& db)
{
    // Two laboratories get the current year and one gets the year before, so tests can tell this
    // year's laboratories from last year's.
    const int y = currentYear();
    addLaboratory(db, "LabRol01", y, 1);
    addLaboratory(db, "LabGle02", y, 2);
    addLaboratory(db, "LabOld09", y - 1, 9);
    addOperator(db, "koord", "Koord2024", 1, "VimraWL");
    addOperator(db, "lab01", "Rola1234", 3, "LabRol01");
    // This operator alone gets a status ("b"); the others store NULL.
    addOperator(db, "zablok", "Blok12345", 3, "LabGle02", "b");
    // This password contains a quote and a caret, which the parameterised insert stores unchanged.
    addOperator(db, "cytat", "O'Ne^l12", 4, "LabGle02");
    addOperator(db, "org2", "Organiz002", 2, "VimraWL");
    // Classes -1 and 7 are seeded alongside 1 to 4.
    addOperator(db, "ujemny", "Ujemna0001", -1, "LabGle02");
    addOperator(db, "siodmy", "Siodma0001", 7, "LabGle02");
}
