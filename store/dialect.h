#pragma once

#include "store/schema.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace store {

// A table, index or trigger as the database itself describes it.
struct SchemaObject {
    QString type;   // "table", "index", "trigger"
    QString name;
    QString table;  // the table it belongs to
    QString sql;    // its definition as stored
};

// Everything that is spelled differently on SQLite, PostgreSQL and SQL Server.
// No other code writes dialect SQL.
class Dialect {
public:
    enum class Kind { SQLite, PostgreSQL, SqlServer };

    virtual ~Dialect() = default;
    static std::unique_ptr<Dialect> create(Kind kind);
    static Kind kindForDriver(const QString& qtDriverName);

    virtual Kind kind() const = 0;
    virtual QString columnType(const Column& c) const = 0;

    // Statements run once on a new database before any table is created.
    virtual QStringList prepareDatabase() const { return {}; }
    // Taken inside the transaction that creates, migrates or seeds the
    // database, so that workstations starting at once do it one after the
    // other (empty: the transaction itself is the lock).
    virtual QString schemaLock() const { return {}; }

    // Version of the layout this dialect writes, kept in the database itself
    // for what tables and columns cannot tell (0: not versioned).
    virtual int layoutVersion() const { return 0; }
    virtual QString layoutVersionQuery() const { return {}; }
    virtual QString setLayoutVersion(int) const { return {}; }
    // Query giving type, name, table and definition of every schema object.
    virtual QString schemaObjectsQuery() const { return {}; }
    // Statements that bring the objects of layout `from` to layoutVersion().
    virtual QStringList upgradeLayout(int /*from*/, const QList<SchemaObject>& /*objects*/) const { return {}; }
    // Statements that rewrite helper objects (triggers) written by an earlier
    // build in a form that does the same work more slowly; none when all are
    // current. The file's layout, and so other workstations, are unaffected.
    virtual QStringList refreshObjects(const QList<SchemaObject>& /*objects*/) const { return {}; }
    // CREATE TABLE plus whatever keeps the column promises (widths, rounding).
    virtual QStringList createTable(const Table& t) const;
    virtual QStringList addColumn(const Table& t, const Column& c) const;
    QString dropTable(const QString& name) const { return "DROP TABLE " + name; }

    // The schema console alters a table as it stands in the database, which
    // may differ from the declaration. Query (one bound value: the table's
    // name) giving the table's stored definition, for dialects that rebuild
    // tables from it; empty where none is needed.
    virtual QString storedDefinitionQuery() const { return {}; }
    // Adds `columns` to `table`; `stored` is the stored definition.
    virtual QStringList consoleAddColumns(const QString& table, const std::vector<Column>& columns,
                                          const QString& stored) const;
    // Gives `column` of `table` a new type and width, its rows kept and
    // converted; like SQL Server's ALTER COLUMN the column then accepts NULL.
    virtual QStringList consoleAlterColumn(const QString& table, const Column& column,
                                           const QString& stored) const = 0;

    // Query whose first column lists the user tables of the database.
    virtual QString tableListQuery() const = 0;
    // Query whose first column lists the index names of the database.
    virtual QString indexListQuery() const = 0;
    QString createIndex(const QString& table, const Index& index) const
    {
        return QString("CREATE INDEX %1 ON %2 (%3)").arg(index.name, table, index.columns.join(", "));
    }
    // Field "Date": the server date as text yyyy-mm-dd.
    virtual QString serverDateQuery() const = 0;
    // Field "CurrentDateTime": the server date and time, text beginning yyyy-mm-dd.
    virtual QString serverDateTimeQuery() const = 0;

    // Whether a forward-only result may be read while other statements run on
    // the same connection. PostgreSQL's driver streams forward-only results
    // row by row and drops the rest when another statement runs, so there
    // results are fetched whole.
    virtual bool readsWhileOthersRun() const { return true; }

    virtual QString beginTransaction() const { return "BEGIN"; }
    // Taken inside a transaction before max(Id)+1 allocation, so that two
    // workstations appending at once are serialised instead of colliding.
    virtual QString lockForAppend(const QString& table) const = 0;
    // Taken inside a transaction: a lock on a name (one bound value), held
    // until the transaction ends, and the statement that bounds the wait for
    // it (and for every later lock of the transaction). Empty where the
    // transaction itself holds the whole database (SQLite's BEGIN IMMEDIATE).
    virtual QString lockName() const { return {}; }
    virtual QString lockWait(int) const { return {}; }
    // First statement of a transaction whose reads must all see the database
    // at one moment (after its first locks); empty where a transaction does
    // already (SQLite).
    virtual QString snapshotIsolation() const { return {}; }

    // Copy of a whole table under a new name.
    virtual QString copyTable(const QString& source, const QString& target) const = 0;
    virtual QString isNull(const QString& a, const QString& b) const;
    // Case-insensitive LIKE of a column against one bound pattern, in which
    // a backslash takes the next character literally.
    virtual QString like(const QString& column) const { return column + " LIKE ? ESCAPE '\\'"; }
    // `text` with the wildcards of LIKE escaped, to be matched literally
    // inside a pattern of like().
    virtual QString escapeLike(const QString& text) const;
    // Reads rows of `table` and holds them against other writers until the
    // transaction ends.
    virtual QString selectForUpdate(const QString& columns, const QString& table, const QString& where) const = 0;
    // Null-safe equality used to find a row by all of its values.
    virtual QString sameValue(const QString& column) const = 0;
    // Update/delete one row found by a condition (tables without a key can
    // hold identical rows; a posted edit must change only one of them).
    virtual QString updateOne(const QString& table, const QString& setClause, const QString& where) const = 0;
    virtual QString deleteOne(const QString& table, const QString& where) const = 0;

    // The most values one statement may bind.
    virtual int maxBoundValues() const = 0;
    // Longest name of a table or column, in bytes of UTF-8; longer names are
    // refused or, on PostgreSQL, silently cut (two copies then share a name).
    virtual int maxIdentifierLength() const = 0;
    // One UPDATE of `rows` rows found by their key: binds for each row the
    // key, then the new values of `columns` in order. `types` are the
    // columns' SQL types, for a server that has to be told the types of
    // bound values (the key is an integer).
    virtual QString updateRowsByKey(const QString& table, const QString& key, const QStringList& columns,
                                    const QStringList& types, int rows) const = 0;
    // A temporary table `name` for rows staged by BulkUpdate: an integer key
    // k, then columns c0, c1, ... of `types`; it goes with the transaction
    // at the latest. Empty where rows cannot be staged.
    virtual QString stagingTable(const QString& /*name*/, const QStringList& /*types*/) const { return {}; }
    // One UPDATE giving `columns` of every row of `table` whose `key` a row of
    // the staging table holds the values c0, c1, ... of that row.
    virtual QString updateFromStaging(const QString& /*table*/, const QString& /*key*/,
                                      const QStringList& /*columns*/, const QString& /*staging*/) const
    {
        return {};
    }

protected:
    QString columnDefinition(const Column& c) const;
    // A column as CREATE TABLE declares it.
    virtual QString createdColumn(const Column& c) const { return columnDefinition(c); }
};

}  // namespace store
