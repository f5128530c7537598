#include "store/database.h"

#include "store/dberrors.h"

#include <QAtomicInt>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QUuid>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>

namespace store {

double roundDecimal(double value, int scale)
{
    if (!std::isfinite(value) || value == 0.0)
        return value;
    // The shortest text that reads back as the same double is what the user
    // typed or what a decimal column would have received; round its digits.
    char buf[64];
    for (int prec = 1; prec <= 17; ++prec) {
        std::snprintf(buf, sizeof buf, "%.*e", prec - 1, value);
        if (std::strtod(buf, nullptr) == value)
            break;
    }
    // buf: [-]d.ddddde[+-]xx
    const char* p = buf;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    QByteArray digits;
    for (; *p && *p != 'e'; ++p)
        if (*p != '.')
            digits += *p;
    const int exp10 = std::atoi(p + 1);
    // digits[0] has weight 10^exp10; keep those with weight >= 10^-scale.
    const int keep = exp10 + scale + 1;
    if (keep >= digits.size())
        return value;
    if (keep < 0)
        return negative ? -0.0 : 0.0;
    QByteArray kept = digits.left(keep);
    int lastWeight = -scale;  // weight of the last kept digit
    if (digits.at(keep) >= '5') {
        int i = kept.size() - 1;
        while (i >= 0 && kept[i] == '9')
            kept[i--] = '0';
        if (i >= 0)
            kept[i] = kept[i] + 1;
        else
            kept.prepend('1');
    }
    if (kept.isEmpty())
        return negative ? -0.0 : 0.0;
    const QByteArray text = kept + 'e' + QByteArray::number(lastWeight);
    const double r = std::strtod(text.constData(), nullptr);
    return negative ? -r : r;
}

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

QString errorText(const QSqlError& e)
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

QAtomicInt connectionCounter;

}  // namespace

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
        const QString text = errorText(d->m_db.lastError());
        d->m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(d->m_name);
        d->m_name.clear();
        throw DbError(text, DbErrorKind::CannotOpen);
    }
    if (d->kind() == Dialect::Kind::SQLite) {
        // Files of the earlier layout call veltra_round() in their CHECKs and
        // triggers until they are migrated, and the program's own SQL may
        // round with it: a connection without it would fail later, at some
        // write, with "no such function". Refuse it here instead.
        QVariant v = d->m_db.driver()->handle();
        sqlite3* h = nullptr;
        if (v.isValid() && qstrcmp(v.typeName(), "sqlite3*") == 0)
            h = *static_cast<sqlite3**>(v.data());
        const int rc = h ? sqlite3_create_function_v2(h, "veltra_round", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                                      nullptr, sqliteRound, nullptr, nullptr, nullptr)
                         : SQLITE_MISUSE;
        if (rc != SQLITE_OK)
            throw DbError(QStringLiteral("Nie można zarejestrować funkcji veltra_round w połączeniu z plikiem %1 "
                                         "(kod SQLite %2).")
                              .arg(params.database)
                              .arg(rc));
        d->execute("PRAGMA foreign_keys = ON");
        // A write-ahead log: readers (a second window, a list) never wait for
        // a long write, and a saved row costs one sync of the log instead of
        // several of the file. Each commit is still synced (synchronous FULL).
        // (While another program holds the file the mode may not change yet:
        // the file then keeps its rollback journal, which is just as safe.)
        try {
            d->execute("PRAGMA journal_mode = WAL");
        } catch (const DbError&) {
        }
        d->execute("PRAGMA synchronous = FULL");
        // A page cache of up to 64 MiB (the default is 2 MiB): a year's
        // calculation rows then stay in memory while they are read and
        // rewritten instead of going through the file again for every page.
        d->execute("PRAGMA cache_size = -65536");
    }
    if (d->kind() == Dialect::Kind::PostgreSQL)
        d->execute("SET client_min_messages TO warning");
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

QSqlQuery Database::query(const QString& sql, const QVariantList& params)
{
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
        throw classifySqlError(q.lastError(), errorText(q.lastError()), kind());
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

PreparedStatement::PreparedStatement(Database& db, const QString& sql) : m_query(db.handle()), m_kind(db.kind())
{
    m_query.setForwardOnly(db.dialect().readsWhileOthersRun());
    if (!m_query.prepare(sql))
        throw classifySqlError(m_query.lastError(), errorText(m_query.lastError()), db.kind());
}

int PreparedStatement::run(const QVariantList& params)
{
    for (int i = 0; i < params.size(); ++i)
        m_query.bindValue(i, params[i]);
    if (!m_query.exec())
        throw classifySqlError(m_query.lastError(), errorText(m_query.lastError()), m_kind);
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
