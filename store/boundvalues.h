#pragma once

namespace store {

class Database;

// The most values one statement may bind on this connection: for SQLite
// what the library in use allows (32766 since 3.32, 999 before), else the
// dialect's figure.
int maxBoundValues(Database& db);

}  // namespace store
