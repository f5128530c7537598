#pragma once

#include "store/database.h"

#include <QString>
#include <memory>

namespace store {

// Creates the tables that are missing, adds the columns an older database
// lacks (from the one schema declaration) and brings an older layout of the
// file up to date. Reads first without taking the write lock; only a
// database that needs a change is locked, and checked again under the lock,
// so many workstations may run it at once. Returns the statements run.
QStringList ensureSchema(Database& db);

// True when ensureSchema() would do nothing. Takes no write lock. Throws
// DbError for a database of a newer layout than this program knows.
bool schemaIsCurrent(Database& db);

// Statements that would create the whole schema on a dialect (used by the
// schema console and for SQL Server, which cannot be reached from here).
QStringList schemaScript(const Dialect& dialect);

// The rows a new database needs: the control row, a report settings row,
// the organiser's laboratory and the reserved rows of the year, and one
// operator of class 0. Only on an empty database; all or nothing, and only
// once however many workstations start at the same moment.
// Returns true when it wrote them.
bool seedIfEmpty(Database& db, const QString& year);

// Schema, migrations and first rows, on every backend: what each program
// does with its database before any other work. Returns true when it
// changed something.
bool prepareDatabase(Database& db, const QString& year);

// Opens connection 1 and prepares it (prepareDatabase) for the scheme year
// `year`. The window's start-up. Throws DbError.
std::unique_ptr<Database> openPrepared(const ConnectionParams& params, const QString& year);

// The first operator of a new database (the README gives them).
inline constexpr const char* InitialLogin = "admin";
inline constexpr const char* InitialPassword = "Talvik2026";

}  // namespace store
