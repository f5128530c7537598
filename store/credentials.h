#pragma once

#include "store/database.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace store {

// Operators' passwords are kept only as salted, slow hashes (Argon2id) in
// TQ_Hasla, one row per Kod_operatora. TQ_Personel.Haslo, which older
// workstations still read and which must stay unique and not null, then
// holds a placeholder that no one can type (see passwordPlaceholder()).
inline constexpr const char* PasswordTable = "TQ_Hasla";
// Wrong passwords in a row per login, with the server's time of the last.
inline constexpr const char* LoginAttemptsTable = "TQ_Logowania";
// TQ_Hasla, TQ_Logowania and copies of them (TQ_Hasla_240430): never shown
// by the table preview, which shows every column of a table.
bool isCredentialTable(const QString& table);
// A password is 8 to 10 characters, as TQ_Personel.Haslo always allowed.
inline constexpr int MinPasswordLength = 8;
inline constexpr int MaxPasswordLength = 10;
// After this many wrong passwords in a row a login waits LoginWaitSeconds
// (counted from the last wrong one) before the next try is checked.
inline constexpr int LoginAttemptsBeforeWait = 5;
inline constexpr int LoginWaitSeconds = 30;

// Argon2id (interactive limits) of the password folded as the database
// folds text: the login keeps ignoring letter case. Throws DbError when the
// hash cannot be made (out of memory).
QString hashPassword(Dialect::Kind kind, const QString& password);
bool verifyPassword(Dialect::Kind kind, const QString& hash, const QString& password);

// A new value for TQ_Personel.Haslo: unique, unguessable and beginning with
// a control character, so that no login panel (of this or an older build,
// which still compares Haslo) can be given it.
QString passwordPlaceholder();
bool isPasswordPlaceholder(const QVariant& haslo);

// The stored hash of an operator, empty when there is none.
QString storedPasswordHash(Database& db, const QString& operatorCode);
// Keeps `password` (as a hash) for the operator. Inside the caller's
// transaction when there is one. Throws DbError.
void setOperatorPassword(Database& db, const QString& operatorCode, const QString& password);
// The hash follows a renamed operator code; a removed operator's goes.
void renameOperatorPassword(Database& db, const QString& oldCode, const QString& newCode);
void removeOperatorPassword(Database& db, const QString& operatorCode);

// Hashes every password still readable in TQ_Personel.Haslo, puts a
// placeholder there and cuts the password out of Haslo_old (the login part
// stays). All or nothing, and a second run finds nothing to do (older
// workstations may have added operators meanwhile: a later run takes
// those). Returns the number of operators whose password it took.
// `onlyCode` limits it to one operator (the one logging in).
int hashPlainPasswords(Database& db, const QString& onlyCode = {});
// Haslo_old without the password: the login part when it begins with the
// operator code, else the text before the password when it ends with it,
// else nothing (where the password begins cannot be told).
QVariant loginPartOfOldPassword(Dialect::Kind kind, const QVariant& old, const QString& operatorCode,
                                const QString& password);

// Wrong passwords in a row, on the server's clock (a refused login ends
// the program, so the count lives in the database).
QDateTime serverNow(Database& db);
// Seconds the login `login` must still wait before its password is checked.
int loginWait(Database& db, const QString& login);
void recordWrongPassword(Database& db, const QString& login);
void clearWrongPasswords(Database& db, const QString& login);

}  // namespace store
