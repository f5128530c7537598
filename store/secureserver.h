#pragma once

#include "store/database.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace store {

// A PostgreSQL database in which the server itself keeps each laboratory's
// results confidential: every operator of TQ_Personel has a login role of
// their own, in the organiser group (classes 0 to 2) or the laboratory
// group (classes 3, 4); row-level security lets a laboratory role read and
// write only its own laboratory's rows; the window logs every operator in
// with their own role. The owner of the tables turns it on once with
// secureServer() (veltra-cli secure-server); running it again is harmless.

inline constexpr const char* SecureSqliteRefusal =
    "Poufność wyników na serwerze wymaga bazy PostgreSQL; plik SQLite czyta każdy, kto ma do niego dostęp.";
inline constexpr const char* SecureOwnerRefusal =
    "Poufność wyników włącza właściciel tabel bazy danych (%1), z prawem tworzenia ról (CREATEROLE).";
// Kept in TQ_Hasla in place of a hash: the password is the server's
// SCRAM verifier of the operator's role, and nowhere else.
inline constexpr const char* ServerPasswordMark = "SCRAM-SHA-256";

// An SQL identifier in double quotes, inner quotes doubled. The one place
// that quotes role names spelled by this program.
QString quoteIdentifier(const QString& name);

// The password as the login compares it (letter case ignored), prepared as
// the server and libpq prepare a SCRAM password (SASLprep: non-ASCII
// spaces become spaces, characters mapped to nothing go, NFKC).
QString foldedServerPassword(const QString& password);
// The server's SCRAM-SHA-256 verifier of `password` (taken as it stands):
// PBKDF2-HMAC-SHA256 with 4096 iterations over a random 16-byte salt
// (`salt` given: that one). Computed here, so that the readable password
// never reaches the server or its logs.
QString scramVerifier(const QString& password, const QByteArray& salt = {});

// The database is secured (the owner ran secureServer()). False on SQLite.
bool isSecureServer(Database& db);
// The connection's login owns the tables (it keeps the schema and runs
// secureServer()).
bool ownsTables(Database& db);

struct SecureRoles {
    QString organiser;   // classes 0 to 2
    QString laboratory;  // classes 3 and 4
    QString gate;        // may only call the login throttle
};
// Names derived from the database's name, so that databases sharing a
// server never share roles. Only on a secured database.
SecureRoles secureRoleNames(Database& db);
QString operatorRoleName(Database& db, const QString& operatorCode);

struct SecureServerReport {
    SecureRoles roles;
    QStringList created;        // operators' roles made by this run
    QStringList needPassword;   // operators without a server password yet
    QStringList skippedTables;  // tables of another owner, left as they are
};
// Turns confidentiality on (or brings it up to date). `gatePassword`, when
// given, becomes the gate role's password (it may then log in). All or
// nothing. Throws DbError (SQLite, not the owner, a refusal of the server).
SecureServerReport secureServer(Database& db, const QString& gatePassword = {});

// The operator's server password (as a verifier): the operator themselves,
// an organiser or the owner may set it. Throws DbError.
void setServerPassword(Database& db, const QString& operatorCode, const QString& password);

// Throttle of wrong passwords through the functions the gate role may call.
int secureLoginWait(Database& db, const QString& login);
void secureRecordWrongPassword(Database& db, const QString& login);
// Clears the count of the operator this connection belongs to.
void secureClearWrongPasswords(Database& db);
// The operator code the connection's login role belongs to (empty: none).
QString currentOperator(Database& db);
// A history entry through the server's function (the Lp of the entry).
int secureAppendHistory(Database& db, const QDateTime& when, const QString& status, const QString& login);

// An organiser's connection works as the organiser group (SET ROLE, and so
// every later connection with its parameters): the tables it makes
// (archives, copies, the new year's working table) belong to the group,
// which every organiser may use and drop.
void workAsOrganiserGroup(Database& db);

// Connection parameters of the operator's own role on the server of `gate`.
ConnectionParams operatorConnection(Database& gate, const QString& login, const QString& password);

}  // namespace store
