#pragma once

#include "store/decimalround.h"
#include "store/dialect.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <memory>
#include <stdexcept>

namespace store {

// What kind of refusal a database error is; the user is told in Polish.
enum class DbErrorKind {
    Other,
    Duplicate,       // a unique column already holds the value
    NotNull,         // a required column left empty
    TooLong,         // a text longer than its column
    NotNumber,       // a number column given something else
    OutOfRange,      // a number too large for its column
    NotDate,         // a date column given something else
    CannotOpen,      // the database cannot be opened or reached
    ConnectionLost,  // the connection broke while working
    Conflict,        // the row changed or vanished on another workstation
    Busy,            // another workstation holds the lock longer than we wait
    Deadlock,        // two workstations waited for each other; ours was rolled back
    DiskFull,        // no room left to write
    ReadOnly,        // the file or the login may only be read
    BadCharacter,    // a text with a control character (NUL, tab, ...)
};

// A database error with the server's own text and, where it can be told,
// its kind and the column it concerns.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& text, DbErrorKind kind = DbErrorKind::Other, const QString& column = {})
        : std::runtime_error(text.toStdString()), m_text(text), m_kind(kind), m_column(column)
    {
    }
    // A statement refused because the connection was lost earlier: the
    // loss itself has been reported, this one is not shown again.
    static DbError afterLostConnection();
    bool repeatsLostConnection() const { return m_repeated; }
    // The server's (or the program's) text.
    QString text() const { return m_text; }
    DbErrorKind kind() const { return m_kind; }
    QString column() const { return m_column; }

private:
    QString m_text;
    DbErrorKind m_kind;
    QString m_column;
    bool m_repeated = false;
};

struct ConnectionParams {
    QString driver = "QSQLITE";  // QSQLITE, QPSQL or QODBC
    QString database;            // file name for SQLite
    QString host;
    int port = 0;
    QString user;
    QString password;
    QString options;  // driver connect options
    QString role;     // PostgreSQL: the role the connection works as (SET ROLE)
};

// One open connection with its dialect. Every statement goes through here,
// with typed values bound as parameters.
class Database {
public:
    // Opens the connection; throws DbError with the server's text on failure.
    static std::unique_ptr<Database> open(const ConnectionParams& params, const QString& connectionName = {});
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    QSqlDatabase& handle() { return m_db; }
    const Dialect& dialect() const { return *m_dialect; }
    Dialect::Kind kind() const { return m_dialect->kind(); }
    const ConnectionParams& params() const { return m_params; }
    // The password later connections of this login use (after a change).
    void setConnectionPassword(const QString& password) { m_params.password = password; }
    // PostgreSQL: works as `role` from now on, and so do later connections
    // with these parameters. Throws DbError.
    void setWorkingRole(const QString& role);

    // Runs a statement that returns rows; the query is positioned before the first.
    QSqlQuery query(const QString& sql, const QVariantList& params = {});
    // Runs a statement without rows; returns the number of rows affected.
    int execute(const QString& sql, const QVariantList& params = {});
    // First column of the first row, or an invalid QVariant when there is none.
    QVariant scalar(const QString& sql, const QVariantList& params = {});

    QStringList tables();
    bool hasTable(const QString& name);

    // The file or the login only reads: every write would be refused.
    bool readOnly() const { return m_readOnly; }

    // A driver's error as a DbError; a lost connection is remembered, and
    // later statements are refused at once (ensureOpen) without being told
    // again.
    DbError failure(const QSqlError& e);
    // Throws DbError::afterLostConnection() once the connection is gone.
    void ensureOpen() const;

    // Transactions nest: only the outermost one begins and commits.
    void begin();
    void commit();
    void rollback();
    bool inTransaction() const { return m_depth > 0; }
    // How many outermost transactions this connection has committed: an
    // operation stopped after its commit can no longer be taken back.
    int commits() const { return m_commits; }

    // How long a statement waits for what another workstation holds before
    // it gives up (a DbError of kind Busy), in milliseconds.
    int lockWait() const { return m_lockWaitMs; }
    void setLockWait(int ms);

private:
    Database() = default;
    QSqlDatabase m_db;
    QString m_name;
    ConnectionParams m_params;
    std::unique_ptr<Dialect> m_dialect;
    int m_depth = 0;
    int m_commits = 0;
    bool m_failed = false;
    bool m_readOnly = false;
    bool m_lost = false;
    int m_lockWaitMs = 0;
};

// A statement prepared once and run many times with new values, for the
// operations that write thousands of rows.
class PreparedStatement {
public:
    // Throws DbError with the server's text.
    PreparedStatement(Database& db, const QString& sql);
    // Binds `params` in order and runs; returns the rows affected. Throws DbError.
    int run(const QVariantList& params);

private:
    QSqlQuery m_query;
    Database& m_db;
};

// All or nothing: rolls back unless commit() was called.
class Transaction {
public:
    explicit Transaction(Database& db) : m_db(db) { m_db.begin(); }
    ~Transaction()
    {
        if (!m_done) {
            try {
                m_db.rollback();
            } catch (...) {
            }
        }
    }
    void commit()
    {
        m_done = true;
        m_db.commit();
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    Database& m_db;
    bool m_done = false;
};

}  // namespace store
