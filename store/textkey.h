#pragma once

#include "store/dialect.h"

#include <QString>

namespace store {

class Database;

// The key under which two codes or names are one where the database finds
// them equal: every text column ignores letter case. SQLite's NOCASE folds
// only the letters A to Z; PostgreSQL's citext (lower()) and SQL Server's
// collation fold every letter. Maps and sets of laboratory codes, component
// names and sample codes are keyed by it, so that what one query groups
// together the program never splits.
QString textKey(Dialect::Kind kind, const QString& text);
QString textKey(const Database& db, const QString& text);

}  // namespace store
