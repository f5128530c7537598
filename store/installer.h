#pragma once

#include "store/database.h"

#include <QString>

namespace store {

// Creates the tables that are missing and adds the columns an older
// database lacks, from the one schema declaration. Returns the statements run.
QStringList ensureSchema(Database& db);

// Statements that would create the whole schema on a dialect (used by the
// schema console and for SQL Server, which cannot be reached from here).
QStringList schemaScript(const Dialect& dialect);

// The rows a new database needs: the control row, a report settings row,
// the organiser's laboratory and the reserved rows of the year, and one
// operator of class 0. Only on an empty database; all or nothing.
// Returns true when it wrote them.
bool seedIfEmpty(Database& db, const QString& year);

// The first operator of a new database (the README gives them).
inline constexpr const char* InitialLogin = "admin";
inline constexpr const char* InitialPassword = "Talvik2026";

// Opens connection 1 as configured and brings its schema up to date.
// Throws DbError.
}  // namespace store
