#pragma once

#include "store/database.h"
#include "store/dialogs.h"
#include "store/permissions.h"

#include <QString>

namespace store {

// Filled at login; lives as long as the program (there is no logout).
struct LoginState {
    QString loginCode;     // the operator code exactly as typed
    QString operatorCode;  // Kod_operatora as stored
    QString labCode;       // Kod_lab of the operator
    int permissionClass = -1;
    QString historyStatus;  // set by each caller just before a history entry
    QString methodNote;     // last description typed for an "other" method

    bool loggedIn() const { return !operatorCode.isEmpty(); }
    Permissions permissions() const { return permissionsForClass(permissionClass); }
};

// Years before 2017 are assessed against the results' standard deviation
// [SD], later ones against the target standard deviation [Qpt].
enum class Assessment { Older, Newer };
Assessment assessmentForYear(const QString& year);

// What every operation works with: the database, the dialogs, who is
// logged in and the scheme year of the year selector.
struct Session {
    Database& db;
    Dialogs& dialogs;
    LoginState login;
    QString year;
    Assessment assessment = Assessment::Newer;

    Session(Database& database, Dialogs& d, const QString& y = {}) : db(database), dialogs(d) { setYear(y); }
    // Returns true when the assessment changed with the year.
    bool setYear(const QString& y);
};

}  // namespace store
