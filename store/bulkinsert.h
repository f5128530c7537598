#pragma once

#include "store/database.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <string>

namespace store {

// Appends many rows to one table, inside the caller's transaction, for the
// operations that write thousands of rows at once (transfer, import).
// Values are given one after another, row by row, in the order of the
// columns; a row is complete after its last column.
//
// On PostgreSQL the rows stream through COPY ... FROM STDIN on the
// connection's own session, so the server parses no statement per row and
// works on the rows while the next ones are being prepared. Elsewhere they
// go as INSERTs of many rows each. Either way every value travels as data,
// never as SQL text, and a refused row (a duplicate key, a text too long)
// surfaces as the DbError any other refused write gives; the caller's
// Transaction then rolls everything back. While a BulkInsert is open no
// other statement may run on its connection (a COPY holds the session):
// read what the rows need first, or read it all before the first add().
class BulkInsert {
public:
    // `table` and `columns` are the program's own names, never user input.
    // Throws DbError when the database refuses to begin.
    BulkInsert(Database& db, const QString& table, const QStringList& columns);
    // An unfinished COPY is abandoned: the server discards its rows and the
    // connection stays usable (the transaction is then only good for a
    // rollback).
    ~BulkInsert();
    BulkInsert(const BulkInsert&) = delete;
    BulkInsert& operator=(const BulkInsert&) = delete;

    // The next value: null, a whole number, a double, a bool, a text, a date
    // or a date and time. Throws DbError when a batch is refused.
    void add(const QVariant& value);
    // Sends what is left and waits for the database's verdict on all the
    // rows. Throws DbError; the rows are then not written.
    void finish();
    // Complete rows added so far.
    int rows() const { return m_rows; }

    class Writer;

private:
    std::unique_ptr<Writer> m_writer;
    int m_columns;
    int m_column = 0;
    int m_rows = 0;
};

// The COPY text form of one value (backslash, tab, newline and carriage
// return escaped; \N for null), appended to `out` as UTF-8.
void appendCopyText(std::string& out, const QVariant& value);

}  // namespace store
