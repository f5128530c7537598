#include "store/database.h"

#include "store/boundvalues.h"
#include "store/dberrors.h"
#include "store/secureserver.h"

#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QSqlResult>
#include <QUuid>
#include <sqlite3.h>

namespace store {

namespace {

void sqliteRound(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (argc != 2 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const int type = sqlite3_value_type(argv[0]);
    if (type != SQLITE_INTEGER && type != SQLITE_FLOAT) {
        sqlite3_result_value(ctx, argv[0]);  // the column's CHECK refuses it
        return;
    }
    if (type == SQLITE_INTEGER) {
        sqlite3_result_value(ctx, argv[0]);
        return;
    }
    sqlite3_result_double(ctx, roundDecimal(sqlite3_value_double(argv[0]), sqlite3_value_int(argv[1])));
}

QAtomicInt connectionCounter;

// A file of no bytes that no connection is writing (a new database has a
// journal or a write-ahead log beside it until its first page is written)
// is not a database: SQLite would take it as an empty one and the program
// would build a new scheme in it.
bool emptyFileGivenAsDatabase(const QString& file)
{
    const QFileInfo info(file);
    return info.exists() && info.isFile() && info.size() == 0 && !QFileInfo::exists(file + "-journal")
           && !QFileInfo::exists(file + "-wal");
}

// Files of the earlier layout call veltra_round() in their CHECKs and
// triggers until they are migrated, and the program's own SQL may round
// with it: a connection without it would fail later, at some write, with
// "no such function". Refused here instead. Returns the connection's handle.
sqlite3* registerRound(QSqlDatabase& db, const QString& file)
{
    QVariant v = db.driver()->handle();
    sqlite3* h = nullptr;
    if (v.isValid() && qstrcmp(v.typeName(), "sqlite3*") == 0)
        h = *static_cast<sqlite3**>(v.data());
    const int rc = h ? sqlite3_create_function_v2(h, "veltra_round", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                                  sqliteRound, nullptr, nullptr, nullptr)
                     : SQLITE_MISUSE;
    if (rc != SQLITE_OK)
        throw DbError(QStringLiteral("Nie można zarejestrować funkcji veltra_round w połączeniu z plikiem %1 "
                                     "(kod SQLite %2).")
                          .arg(file)
                          .arg(rc));
    return h;
}

// The busy timeout the connect options give SQLite.
int sqliteBusyTimeout(const QString& options)
{
    for (const QString& o : options.split(';')) {
        const QString key = o.section('=', 0, 0).trimmed();
        if (key == QLatin1String("QSQLITE_BUSY_TIMEOUT"))
            return o.section('=', 1).trimmed().toInt();
    }
    return 0;
}

}  // namespace

DbError DbError::afterLostConnection()
{
    DbError e(QStringLiteral("Brak połączenia z bazą danych."), DbErrorKind::ConnectionLost);
    e.m_repeated = true;
    return e;
}

QString serverErrorText(const QSqlError& e)
{
    QString t = e.databaseText().trimmed();
    if (t.isEmpty())
        t = e.text().trimmed();
    if (t.isEmpty())
        t = QStringLiteral("Błąd bazy danych.");
    // Servers indent continuation lines with tabs; a message box shows them
    // as stray gaps.
    QStringList lines = t.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = line.trimmed();
    return lines.join(QLatin1Char('\n'));
}

std::unique_ptr<Database> Database::open(const ConnectionParams& params, const QString& connectionName)
{
    std::unique_ptr<Database> d(new Database);
    d->m_params = params;
    d->m_name = connectionName.isEmpty()
                    ? QString("veltra-%1").arg(connectionCounter.fetchAndAddRelaxed(1))
                    : connectionName;
    d->m_dialect = Dialect::create(Dialect::kindForDriver(params.driver));
    if (!QSqlDatabase::isDriverAvailable(params.driver))
        throw DbError(QString("Brak sterownika bazy danych %1.").arg(params.driver));
    if (d->kind() == Dialect::Kind::SQLite && emptyFileGivenAsDatabase(params.database))
        throw DbError(QString("Plik %1 jest pusty (0 bajtów): to nie jest baza danych programu.")
                          .arg(QDir::toNativeSeparators(params.database)),
                      DbErrorKind::CannotOpen);
    d->m_db = QSqlDatabase::addDatabase(params.driver, d->m_name);
    d->m_db.setDatabaseName(params.database);
    if (!params.host.isEmpty())
        d->m_db.setHostName(params.host);
    if (params.port > 0)
        d->m_db.setPort(params.port);
    if (!params.user.isEmpty())
        d->m_db.setUserName(params.user);
    if (!params.password.isEmpty())
        d->m_db.setPassword(params.password);
    QString options = params.options;
    if (params.driver == "QSQLITE" && !options.contains("BUSY_TIMEOUT"))
        options = options.isEmpty() ? "QSQLITE_BUSY_TIMEOUT=10000" : options + ";QSQLITE_BUSY_TIMEOUT=10000";
    if (params.driver == "QPSQL" && !options.contains("connect_timeout"))
        options = options.isEmpty() ? "connect_timeout=5" : options + ";connect_timeout=5";
    d->m_db.setConnectOptions(options);
    if (!d->m_db.open()) {
        const QString text = serverErrorText(d->m_db.lastError());
        d->m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(d->m_name);
        d->m_name.clear();
        throw DbError(text, DbErrorKind::CannotOpen);
    }
    if (d->kind() == Dialect::Kind::SQLite) {
        sqlite3* h = registerRound(d->m_db, params.database);
        d->execute("PRAGMA foreign_keys = ON");
        // A file of the write-ahead log kind in a folder we may not write
        // cannot even be read: the log's index cannot be made beside it.
        // It is read as it stands instead (immutable): nothing here can be
        // saved, and a program allowed to write there would have to be the
        // owner of the folder.
        bool unreadable = false;
        try {
            d->scalar("SELECT count(*) FROM sqlite_master");
        } catch (const DbError& e) {
            if (e.kind() != DbErrorKind::ReadOnly)
                throw;
            unreadable = true;
        }
        if (unreadable) {
            d->m_db.close();
            d->m_db.setDatabaseName(
                QUrl::fromLocalFile(QFileInfo(params.database).absoluteFilePath()).toString(QUrl::FullyEncoded)
                + "?immutable=1");
            d->m_db.setConnectOptions(options + ";QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY");
            if (!d->m_db.open())
                throw DbError(serverErrorText(d->m_db.lastError()), DbErrorKind::CannotOpen);
            h = registerRound(d->m_db, params.database);
            d->execute("PRAGMA foreign_keys = ON");
            d->scalar("SELECT count(*) FROM sqlite_master");
        }
        // A file the user may not write is opened for reading only.
        d->m_readOnly = sqlite3_db_readonly(h, "main") == 1;
        if (!d->m_readOnly) {
            // A write-ahead log: readers (a second window, a list) never wait
            // for a long write, and a saved row costs one sync of the log
            // instead of several of the file. Each commit is still synced
            // (synchronous FULL). (While another program holds the file the
            // mode may not change yet: the file then keeps its rollback
            // journal, which is just as safe.)
            try {
                d->execute("PRAGMA journal_mode = WAL");
            } catch (const DbError&) {
            }
            d->execute("PRAGMA synchronous = FULL");
        }
        // A page cache of up to 64 MiB (the default is 2 MiB): a year's
        // calculation rows then stay in memory while they are read and
        // rewritten instead of going through the file again for every page.
        d->execute("PRAGMA cache_size = -65536");
    }
    if (d->kind() == Dialect::Kind::PostgreSQL) {
        d->execute("SET client_min_messages TO warning");
        // A standby server, or a login whose transactions are read-only.
        d->m_readOnly = d->scalar("SELECT current_setting('transaction_read_only')").toString() == "on";
        if (!params.role.isEmpty())
            d->execute("SET ROLE " + quoteIdentifier(params.role));
    }
    // SQLite waits as long as the connect options say; the servers take the
    // wait from each transaction that locks (see SampleTransaction).
    d->m_lockWaitMs = d->kind() == Dialect::Kind::SQLite ? sqliteBusyTimeout(options) : 30000;
    return d;
}

Database::~Database()
{
    if (m_name.isEmpty())
        return;
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

void Database::ensureOpen() const
{
    // Qt's driver closes a connection whose server went away; a statement
    // on it would only warn "database not open" and fail without a text.
    if (m_lost || !m_db.isOpen())
        throw DbError::afterLostConnection();
}

DbError Database::failure(const QSqlError& e)
{
    DbError refused = classifySqlError(e, serverErrorText(e), kind());
    if (refused.kind() == DbErrorKind::ConnectionLost)
        m_lost = true;
    return refused;
}

QSqlQuery Database::query(const QString& sql, const QVariantList& params)
{
    ensureOpen();
    QSqlQuery q(m_db);
    q.setForwardOnly(m_dialect->readsWhileOthersRun());
    bool ok;
    if (params.isEmpty()) {
        ok = q.exec(sql);
    } else {
        ok = q.prepare(sql);
        if (ok) {
            for (const auto& p : params)
                q.addBindValue(p);
            ok = q.exec();
        }
    }
    if (!ok)
        throw failure(q.lastError());
    return q;
}

int Database::execute(const QString& sql, const QVariantList& params)
{
    QSqlQuery q = query(sql, params);
    return q.numRowsAffected();
}

QVariant Database::scalar(const QString& sql, const QVariantList& params)
{
    QSqlQuery q = query(sql, params);
    if (q.next())
        return q.value(0);
    return {};
}

int maxBoundValues(Database& db)
{
    if (db.kind() == Dialect::Kind::SQLite) {
        const QVariant v = db.handle().driver()->handle();
        if (v.isValid() && qstrcmp(v.typeName(), "sqlite3*") == 0)
            if (sqlite3* h = *static_cast<sqlite3* const*>(v.constData()))
                if (const int limit = sqlite3_limit(h, SQLITE_LIMIT_VARIABLE_NUMBER, -1); limit > 0)
                    return limit;
    }
    return db.dialect().maxBoundValues();
}

PreparedStatement::PreparedStatement(Database& db, const QString& sql) : m_query(db.handle()), m_db(db)
{
    db.ensureOpen();
    m_query.setForwardOnly(db.dialect().readsWhileOthersRun());
    if (!m_query.prepare(sql))
        throw db.failure(m_query.lastError());
}

namespace {

// The SQLite statement behind a prepared query, or null.
sqlite3_stmt* sqliteStatement(const QSqlQuery& q)
{
    const QSqlResult* r = q.result();
    const QVariant v = r ? r->handle() : QVariant();
    if (v.isValid() && qstrcmp(v.typeName(), "sqlite3_stmt*") == 0)
        return *static_cast<sqlite3_stmt* const*>(v.constData());
    return nullptr;
}

// Whether the values are all of the kinds bound directly below (the ones the
// program's bulk writes use); anything else goes through the driver.
bool directlyBindable(const QVariantList& params)
{
    for (const QVariant& v : params) {
        switch (v.typeId()) {
        case QMetaType::UnknownType:
        case QMetaType::Int:
        case QMetaType::Bool:
        case QMetaType::LongLong:
        case QMetaType::Double:
        case QMetaType::QString: break;
        default: return false;
        }
    }
    return true;
}

// Runs a prepared SQLite statement with the values bound as the Qt driver
// binds them (a null QString or QVariant as NULL, a whole number as an
// integer, a double as a real, text as text), without the driver's cost for
// every value, which in a statement of hundreds of rows is most of the time
// spent outside SQLite. Returns -1 when the statement does not take that
// many values (the driver then reports it).
int runSqlite(sqlite3_stmt* stmt, const QVariantList& params, Dialect::Kind kind)
{
    if (sqlite3_bind_parameter_count(stmt) != params.size())
        return -1;
    sqlite3* h = sqlite3_db_handle(stmt);
    sqlite3_reset(stmt);
    int rc = SQLITE_OK;
    for (int i = 0; i < params.size() && rc == SQLITE_OK; ++i) {
        const QVariant& v = params[i];
        if (v.isNull()) {
            rc = sqlite3_bind_null(stmt, i + 1);
            continue;
        }
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::Bool: rc = sqlite3_bind_int(stmt, i + 1, v.toInt()); break;
        case QMetaType::LongLong: rc = sqlite3_bind_int64(stmt, i + 1, v.toLongLong()); break;
        case QMetaType::Double: rc = sqlite3_bind_double(stmt, i + 1, v.toDouble()); break;
        case QMetaType::QString: {
            const QString* str = static_cast<const QString*>(v.constData());
            rc = str->isNull() ? sqlite3_bind_null(stmt, i + 1)
                               : sqlite3_bind_text16(stmt, i + 1, str->utf16(), int(str->size() * sizeof(QChar)),
                                                     SQLITE_STATIC);
            break;
        }
        default: rc = sqlite3_bind_null(stmt, i + 1); break;
        }
    }
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        }
    }
    const bool failed = rc != SQLITE_DONE;
    const QString message = failed ? QString::fromUtf8(sqlite3_errmsg(h)) : QString();
    const int changes = sqlite3_changes(h);
    sqlite3_reset(stmt);
    // The texts were bound without a copy: no binding outlives this call.
    sqlite3_clear_bindings(stmt);
    if (failed) {
        const QSqlError e(QString(), message, QSqlError::StatementError, QString::number(rc));
        throw classifySqlError(e, serverErrorText(e), kind);
    }
    return changes;
}

}  // namespace

int PreparedStatement::run(const QVariantList& params)
{
    const Dialect::Kind kind = m_db.kind();
    if (kind == Dialect::Kind::SQLite && directlyBindable(params))
        if (sqlite3_stmt* stmt = sqliteStatement(m_query))
            if (const int changes = runSqlite(stmt, params, kind); changes >= 0)
                return changes;
    m_db.ensureOpen();
    for (int i = 0; i < params.size(); ++i)
        m_query.bindValue(i, params[i]);
    if (!m_query.exec())
        throw m_db.failure(m_query.lastError());
    return m_query.numRowsAffected();
}

QStringList Database::tables()
{
    QStringList names;
    QSqlQuery q = query(m_dialect->tableListQuery());
    while (q.next())
        names << q.value(0).toString();
    return names;
}

bool Database::hasTable(const QString& name)
{
    for (const auto& t : tables())
        if (t.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void Database::setWorkingRole(const QString& role)
{
    execute("SET ROLE " + quoteIdentifier(role));
    m_params.role = role;
}

void Database::setLockWait(int ms)
{
    m_lockWaitMs = ms;
    if (kind() != Dialect::Kind::SQLite)
        return;
    const QVariant v = m_db.driver()->handle();
    if (v.isValid() && qstrcmp(v.typeName(), "sqlite3*") == 0)
        if (sqlite3* h = *static_cast<sqlite3* const*>(v.constData()))
            sqlite3_busy_timeout(h, ms);
}

void Database::begin()
{
    if (m_depth++ == 0) {
        m_failed = false;
        try {
            execute(m_dialect->beginTransaction());
        } catch (...) {
            m_depth = 0;
            throw;
        }
    }
}

void Database::commit()
{
    if (m_depth <= 0)
        return;
    if (--m_depth == 0) {
        if (m_failed) {
            execute("ROLLBACK");
            throw DbError(QStringLiteral("Operacja wycofana."));
        }
        execute("COMMIT");
        ++m_commits;
    }
}

void Database::rollback()
{
    if (m_depth <= 0)
        return;
    if (--m_depth == 0)
        execute("ROLLBACK");
    else
        m_failed = true;  // an inner part failed: the outermost commit rolls back
}

}  // namespace store
