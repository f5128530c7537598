#pragma once

#include "store/database.h"

#include <QString>
#include <QStringList>
#include <QVariant>

namespace store {

// Sets some columns of many rows of one table, each row found by its integer
// key, inside the caller's transaction, for the operations that rewrite
// thousands of rows at once (the calculation).
//
// The new values are held until finish(), so other statements may run on the
// connection meanwhile. finish() streams them through BulkInsert (COPY on
// PostgreSQL) into a temporary table that lives only until the end of the
// call, and one UPDATE ... FROM applies them all: the server parses no
// statement and converts no bound value per row. The temporary table's
// columns have the types given, so a value reaches the table through the
// same conversions as a value bound with a CAST to that type would.
// A refused row (a text too long, a number out of range) surfaces as the
// DbError any other refused write gives; the caller's Transaction then rolls
// everything back.
class BulkUpdate {
public:
    // Whether the connection's dialect can stage rows in a temporary table.
    static bool available(Database& db);

    // `table`, `key`, `columns` and `types` are the program's own names,
    // never user input.
    BulkUpdate(Database& db, const QString& table, const QString& key, const QStringList& columns,
               const QStringList& types);

    // The next value: row by row, the key, then the columns in order.
    void add(const QVariant& value) { m_pending.append(value); }
    // Writes the rows added since the last finish(). Throws DbError.
    void finish();
    // Complete rows waiting for finish().
    int pendingRows() const { return int(m_pending.size() / (m_columns.size() + 1)); }

private:
    Database& m_db;
    QString m_table;
    QString m_key;
    QStringList m_columns;
    QStringList m_types;
    QVariantList m_pending;
};

}  // namespace store
