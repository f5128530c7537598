#include "store/bulkinsert.h"

#include "store/boundvalues.h"
#include "store/dberrors.h"

#include <QSqlDriver>
#include <QSqlError>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <libpq-fe.h>
#include <optional>

namespace store {

class BulkInsert::Writer {
public:
    virtual ~Writer() = default;
    virtual void add(const QVariant& value, bool firstOfRow) = 0;
    virtual void endRow() = 0;
    virtual void finish() = 0;
};

namespace {

// Multi-row INSERTs with bound values, as many rows a statement as the
// connection may bind (80 under the 999 values of the oldest SQLite builds),
// up to 64: beyond that a longer statement saves nothing measurable, and
// binding (SQLite looks parameters up by position in a list) and parsing
// grow faster than the number of values.
class InsertWriter : public BulkInsert::Writer {
public:
    InsertWriter(Database& db, const QString& table, const QStringList& columns)
        : m_db(db),
          m_table(table),
          m_columns(columns),
          m_batchRows(std::clamp(maxBoundValues(db) / int(columns.size()), 1, 64)),
          m_batch(db, sql(m_batchRows))
    {
        m_pending.reserve(m_batchRows * columns.size());
    }
    void add(const QVariant& value, bool) override { m_pending << value; }
    void endRow() override
    {
        if (++m_pendingRows == m_batchRows) {
            m_batch.run(m_pending);
            m_pending.clear();
            m_pendingRows = 0;
        }
    }
    void finish() override
    {
        if (m_pendingRows > 0)
            PreparedStatement(m_db, sql(m_pendingRows)).run(m_pending);
        m_pending.clear();
        m_pendingRows = 0;
    }

private:
    QString sql(int rows) const
    {
        const QString tuple = "(" + QStringList(m_columns.size(), QStringLiteral("?")).join(", ") + ")";
        return QString("INSERT INTO %1 (%2) VALUES ").arg(m_table, m_columns.join(", "))
               + QStringList(rows, tuple).join(", ");
    }

    Database& m_db;
    QString m_table;
    QStringList m_columns;
    int m_batchRows;
    PreparedStatement m_batch;
    QVariantList m_pending;
    int m_pendingRows = 0;
};

// The libpq connection behind the Qt driver. Qt registers it under the
// struct's own name ("pg_conn*"); "PGconn*" is the typedef's.
PGconn* pgConnection(Database& db)
{
    const QVariant v = db.handle().driver()->handle();
    if (v.isValid() && (qstrcmp(v.typeName(), "pg_conn*") == 0 || qstrcmp(v.typeName(), "PGconn*") == 0))
        return *static_cast<PGconn* const*>(v.constData());
    return nullptr;
}

// The DbError of a failed result, classified as the driver's own errors
// are. The server's context line (the COPY's line number and raw text) is
// left out: it means nothing to the user, who gets the same text an INSERT
// of the row would give.
DbError copyError(PGconn* conn, const PGresult* r)
{
    QString text = QString::fromUtf8(r ? PQresultErrorMessage(r) : "");
    if (text.trimmed().isEmpty())
        text = QString::fromUtf8(PQerrorMessage(conn));
    if (const qsizetype context = text.indexOf(QLatin1String("\nCONTEXT:")); context >= 0)
        text.truncate(context);
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    const QSqlError e(QString(), text,
                      PQstatus(conn) == CONNECTION_BAD ? QSqlError::ConnectionError : QSqlError::StatementError,
                      QString::fromLatin1(state ? state : ""));
    return classifySqlError(e, serverErrorText(e), Dialect::Kind::PostgreSQL);
}

// Reads every result the connection still has for the last command and
// returns the first failure among them. A COPY still waiting for data is
// ended with `failure` so that the connection returns to idle.
std::optional<DbError> drainResults(PGconn* conn, const char* failure)
{
    std::optional<DbError> error;
    for (int copyStates = 0; PGresult* r = PQgetResult(conn);) {
        const ExecStatusType status = PQresultStatus(r);
        if (status == PGRES_COPY_IN) {
            // Should the end not reach the server (a broken connection),
            // libpq reports that on the next result instead of this state.
            if (++copyStates > 2 || PQputCopyEnd(conn, failure) < 0) {
                if (!error)
                    error = copyError(conn, nullptr);
                PQclear(r);
                break;
            }
        } else if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && !error) {
            error = copyError(conn, r);
        }
        PQclear(r);
    }
    return error;
}

// COPY ... FROM STDIN in its text form: one line per row, values separated
// by tabs, sent in blocks of some tens of kilobytes as they fill.
class CopyWriter : public BulkInsert::Writer {
public:
    CopyWriter(PGconn* conn, const QString& table, const QStringList& columns) : m_conn(conn)
    {
        const QByteArray sql = QString("COPY %1 (%2) FROM STDIN").arg(table, columns.join(", ")).toUtf8();
        PGresult* r = PQexec(m_conn, sql.constData());
        const bool started = PQresultStatus(r) == PGRES_COPY_IN;
        std::optional<DbError> error;
        if (!started)
            error = copyError(m_conn, r);
        PQclear(r);
        if (!started) {
            drainResults(m_conn, kAbandoned);
            throw *error;
        }
        m_open = true;
        m_buffer.reserve(kBlock + 4096);
    }
    ~CopyWriter() override
    {
        if (m_open)
            end(kAbandoned);
    }
    void add(const QVariant& value, bool firstOfRow) override
    {
        if (!firstOfRow)
            m_buffer += '\t';
        appendCopyText(m_buffer, value);
    }
    void endRow() override
    {
        m_buffer += '\n';
        if (m_buffer.size() >= kBlock)
            send();
    }
    void finish() override
    {
        send();
        if (std::optional<DbError> error = end(nullptr))
            throw *error;
    }

private:
    static constexpr std::size_t kBlock = 64 * 1024;
    static constexpr const char* kAbandoned = "rows abandoned by the client";

    void send()
    {
        if (m_buffer.empty())
            return;
        // In blocking mode this returns 1 once the block is queued or sent.
        // A row the server refused does not stop it: the server discards
        // the rest and the refusal comes with the final result.
        if (PQputCopyData(m_conn, m_buffer.data(), int(m_buffer.size())) != 1) {
            std::optional<DbError> error = end(kAbandoned);
            throw error ? *error : copyError(m_conn, nullptr);
        }
        m_buffer.clear();
    }
    // Ends the COPY (refusing it when `failure` is set) and returns the
    // server's refusal, if any.
    std::optional<DbError> end(const char* failure)
    {
        m_open = false;
        m_buffer.clear();
        if (PQputCopyEnd(m_conn, failure) < 0) {
            std::optional<DbError> error = drainResults(m_conn, failure ? failure : kAbandoned);
            return error ? error : copyError(m_conn, nullptr);
        }
        std::optional<DbError> error = drainResults(m_conn, kAbandoned);
        if (failure && !error)
            return copyError(m_conn, nullptr);
        return error;
    }

    PGconn* m_conn;
    std::string m_buffer;
    bool m_open = false;
};

void appendNumber(std::string& out, auto value)
{
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

void appendEscaped(std::string& out, const QByteArray& utf8)
{
    for (const char c : utf8) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c; break;
        }
    }
}

}  // namespace

void appendCopyText(std::string& out, const QVariant& value)
{
    if (value.isNull()) {
        out += "\\N";
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Int: appendNumber(out, value.toInt()); break;
    case QMetaType::UInt: appendNumber(out, value.toUInt()); break;
    case QMetaType::LongLong: appendNumber(out, value.toLongLong()); break;
    case QMetaType::ULongLong: appendNumber(out, value.toULongLong()); break;
    case QMetaType::Double: {
        // The shortest text that reads back as the same double, as the
        // driver writes a bound double; infinities and NaN in PostgreSQL's
        // spelling.
        const double d = value.toDouble();
        if (std::isnan(d))
            out += "NaN";
        else if (std::isinf(d))
            out += d < 0 ? "-Infinity" : "Infinity";
        else
            appendNumber(out, d);
        break;
    }
    case QMetaType::Bool: out += value.toBool() ? 't' : 'f'; break;
    case QMetaType::QString: appendEscaped(out, static_cast<const QString*>(value.constData())->toUtf8()); break;
    // Dates and times in ISO form, which the server reads whatever its
    // DateStyle; other kinds as their text.
    default: appendEscaped(out, value.toString().toUtf8()); break;
    }
}

BulkInsert::BulkInsert(Database& db, const QString& table, const QStringList& columns)
    : m_columns(int(columns.size()))
{
    if (db.kind() == Dialect::Kind::PostgreSQL)
        if (PGconn* conn = pgConnection(db))
            m_writer = std::make_unique<CopyWriter>(conn, table, columns);
    if (!m_writer)
        m_writer = std::make_unique<InsertWriter>(db, table, columns);
}

BulkInsert::~BulkInsert() = default;

void BulkInsert::add(const QVariant& value)
{
    m_writer->add(value, m_column == 0);
    if (++m_column == m_columns) {
        m_column = 0;
        ++m_rows;
        m_writer->endRow();
    }
}

void BulkInsert::finish()
{
    m_writer->finish();
}

}  // namespace store
