#include "store/dialect.h"

#include <QRegularExpression>
#include <QSet>

namespace store {

namespace {

QString powerOfTen(int exponent)
{
    return "1" + QString(exponent, '0');
}

// Layout 0 of the SQLite file kept the decimal promises with a function that
// only this program registers; any other SQLite tool then failed on every
// write to such a table. Layout 1 uses SQLite's own round() instead.
const QRegularExpression& programRoundCall()
{
    static const QRegularExpression re(QStringLiteral("\\bveltra_round\\s*\\("),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

QString withBuiltInRound(QString sql)
{
    return sql.replace(programRoundCall(), QStringLiteral("round("));
}

// The definitions between the outer parentheses of a stored CREATE TABLE,
// split at the commas that are not inside parentheses or quotes.
QStringList storedDefinitions(const QString& createSql)
{
    const int open = createSql.indexOf('(');
    const int close = createSql.lastIndexOf(')');
    QStringList defs;
    if (open < 0 || close <= open)
        return defs;
    int depth = 0;
    QChar quote;
    QString current;
    for (int i = open + 1; i < close; ++i) {
        const QChar ch = createSql.at(i);
        if (!quote.isNull()) {
            if (ch == quote)
                quote = QChar();
        } else if (ch == '\'' || ch == '"') {
            quote = ch;
        } else if (ch == '(') {
            ++depth;
        } else if (ch == ')') {
            --depth;
        } else if (ch == ',' && depth == 0) {
            defs << current.trimmed();
            current.clear();
            continue;
        }
        current += ch;
    }
    if (!current.trimmed().isEmpty())
        defs << current.trimmed();
    return defs;
}

// The column a stored definition declares; empty for a table constraint.
QString definedColumn(const QString& def)
{
    static const QRegularExpression first(QStringLiteral("^[\"`\\[]?(\\w+)"));
    const QString name = first.match(def).captured(1);
    static const QStringList constraintWords{"CONSTRAINT", "PRIMARY", "UNIQUE", "CHECK", "FOREIGN"};
    for (const auto& w : constraintWords)
        if (name.compare(w, Qt::CaseInsensitive) == 0 && !def.trimmed().startsWith('"'))
            return {};
    return name;
}

// Decimal columns of stored definitions, for the rounding triggers.
std::vector<Column> storedDecimals(const QStringList& defs)
{
    static const QRegularExpression decimal(QStringLiteral("^[\"`\\[]?(\\w+)[\"`\\]]?\\s+NUMERIC\\s*\\((\\d+)\\s*,\\s*(\\d+)\\)"),
                                            QRegularExpression::CaseInsensitiveOption);
    std::vector<Column> columns;
    for (const auto& d : defs) {
        const auto m = decimal.match(d);
        if (m.hasMatch())
            columns.push_back(Column{m.captured(1), ColumnType::Decimal, m.captured(2).toInt(), m.captured(3).toInt()});
    }
    return columns;
}

// "(?, ?, ?), (?, ?, ?)": `rows` tuples of `width` parameters; the first
// tuple's may be given as `first` (casts).
QString valueTuples(int rows, int width, const QStringList& first = {})
{
    QStringList marks;
    for (int i = 0; i < width; ++i)
        marks << QStringLiteral("?");
    const QString plain = "(" + marks.join(", ") + ")";
    QStringList tuples;
    tuples.reserve(rows);
    for (int r = 0; r < rows; ++r)
        tuples << (r == 0 && !first.isEmpty() ? "(" + first.join(", ") + ")" : plain);
    return tuples.join(", ");
}

// What SQLite and PostgreSQL spell alike; each keeps only what differs:
// its text and date types, the hidden column that names a row, the lock of
// a read for update and the naming of a VALUES list's columns.
class OpenDialect : public Dialect {
public:
    QString columnType(const Column& c) const override
    {
        switch (c.type) {
        case ColumnType::Int: return "INTEGER";
        case ColumnType::Varchar: return textType(c);
        case ColumnType::Decimal: return QString("NUMERIC(%1,%2)").arg(c.width).arg(c.scale);
        case ColumnType::DateTime: return dateTimeType();
        case ColumnType::Bit: return "BOOLEAN";
        }
        return {};
    }
    QString selectForUpdate(const QString& columns, const QString& table, const QString& where) const override
    {
        return QString("SELECT %1 FROM %2 WHERE %3").arg(columns, table, where) + updateLock();
    }
    QString copyTable(const QString& s, const QString& t) const override
    {
        return QString("CREATE TABLE %1 AS SELECT * FROM %2").arg(t, s);
    }
    QString updateOne(const QString& table, const QString& set, const QString& where) const override
    {
        return QString("UPDATE %1 SET %2 WHERE %4 = (SELECT %4 FROM %1 WHERE %3 LIMIT 1)")
            .arg(table, set, where, rowIdentity());
    }
    QString deleteOne(const QString& table, const QString& where) const override
    {
        return QString("DELETE FROM %1 WHERE %3 = (SELECT %3 FROM %1 WHERE %2 LIMIT 1)").arg(table, where, rowIdentity());
    }
    QString updateRowsByKey(const QString& table, const QString& key, const QStringList& columns,
                            const QStringList& types, int rows) const override
    {
        const int width = int(columns.size()) + 1;
        QStringList sets;
        for (int i = 0; i < columns.size(); ++i)
            sets << QString("%1 = v.%2").arg(columns[i], valuesColumn(i + 1));
        QStringList names;
        if (namesValuesColumns())
            for (int i = 0; i < width; ++i)
                names << valuesColumn(i);
        const QString alias = names.isEmpty() ? QStringLiteral("v") : "v(" + names.join(", ") + ")";
        const QString values = valueTuples(rows, width, firstTuple(types, int(columns.size())));
        return QString("UPDATE %1 SET %2 FROM (VALUES %3) AS %4 WHERE %1.%5 = v.%6")
            .arg(table, sets.join(", "), values, alias, key, valuesColumn(0));
    }

protected:
    virtual QString textType(const Column& c) const = 0;
    virtual QString dateTimeType() const = 0;
    // The hidden column that tells two identical rows apart.
    virtual QString rowIdentity() const = 0;
    // What follows a read for update.
    virtual QString updateLock() const = 0;
    // The name of the `i`th column of a VALUES list of updateRowsByKey (the
    // key first), whether the statement has to give it, and the first tuple
    // of that list when it must carry the columns' types.
    virtual QString valuesColumn(int i) const = 0;
    virtual bool namesValuesColumns() const = 0;
    virtual QStringList firstTuple(const QStringList& /*types*/, int /*columns*/) const { return {}; }
};

class SqliteDialect : public OpenDialect {
public:
    Kind kind() const override { return Kind::SQLite; }

    QStringList createTable(const Table& t) const override
    {
        QStringList statements = Dialect::createTable(t);
        statements << roundingTriggers(t, t.columns);
        return statements;
    }

    QStringList addColumn(const Table& t, const Column& c) const override
    {
        // SQLite cannot add a UNIQUE column; the declaration has none added late.
        QStringList statements{QString("ALTER TABLE %1 ADD COLUMN %2").arg(t.name, plainDefinition(c))};
        if (c.type == ColumnType::Decimal) {
            statements << QString("DROP TRIGGER IF EXISTS %1_round_ins").arg(t.name)
                       << QString("DROP TRIGGER IF EXISTS %1_round_upd").arg(t.name);
            statements << roundingTriggers(t, t.columns);
        }
        return statements;
    }

    QString tableListQuery() const override
    {
        return "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY name";
    }
    QString indexListQuery() const override { return "SELECT name FROM sqlite_master WHERE type='index'"; }

    QString storedDefinitionQuery() const override
    {
        return "SELECT sql FROM sqlite_master WHERE type='table' AND name = ? COLLATE NOCASE";
    }

    QStringList consoleAddColumns(const QString& table, const std::vector<Column>& columns,
                                  const QString& stored) const override
    {
        QStringList statements;
        std::vector<Column> decimals = storedDecimals(storedDefinitions(stored));
        bool addsDecimal = false;
        for (const auto& c : columns) {
            statements << QString("ALTER TABLE %1 ADD COLUMN %2").arg(table, plainDefinition(c));
            if (c.type == ColumnType::Decimal) {
                decimals.push_back(c);
                addsDecimal = true;
            }
        }
        if (addsDecimal)
            statements << replacedTriggers(table, decimals);
        return statements;
    }

    // SQLite cannot change a column's type: the table is built again with
    // the new definition and its rows copied in, under the same name. The
    // copy goes through the new CHECKs and rounding triggers, so a narrowing
    // that the rows do not fit fails and the caller's transaction keeps the
    // table as it was.
    QStringList consoleAlterColumn(const QString& table, const Column& column, const QString& stored) const override
    {
        QStringList defs = storedDefinitions(stored);
        QStringList names;
        Column altered = column;
        altered.notNull = false;
        altered.unique = altered.primaryKey = false;
        for (auto& d : defs) {
            const QString name = definedColumn(d);
            if (name.isEmpty())
                continue;
            names << name;
            if (name.compare(column.name, Qt::CaseInsensitive) == 0) {
                altered.name = name;
                d = plainDefinition(altered);
            }
        }
        const QString old = table + "_rebuild";
        QStringList statements{QString("DROP TRIGGER IF EXISTS %1_round_ins").arg(table),
                               QString("DROP TRIGGER IF EXISTS %1_round_upd").arg(table),
                               QString("ALTER TABLE %1 RENAME TO %2").arg(table, old),
                               QString("CREATE TABLE %1 (\n  %2\n)").arg(table, defs.join(",\n  "))};
        statements << roundingTriggers(Table{table, {}}, storedDecimals(defs));
        statements << QString("INSERT INTO %1 (%2) SELECT %2 FROM %3").arg(table, names.join(", "), old)
                   << QString("DROP TABLE %1").arg(old);
        return statements;
    }
    QString serverDateQuery() const override { return "SELECT date('now','localtime') AS Date"; }
    QString serverDateTimeQuery() const override
    {
        return "SELECT datetime('now','localtime') AS CurrentDateTime";
    }
    QString beginTransaction() const override { return "BEGIN IMMEDIATE"; }
    QString lockForAppend(const QString&) const override { return {}; }  // BEGIN IMMEDIATE holds the write lock

    int layoutVersion() const override { return 1; }
    QString layoutVersionQuery() const override { return "PRAGMA user_version"; }
    QString setLayoutVersion(int version) const override { return QString("PRAGMA user_version = %1").arg(version); }
    QString schemaObjectsQuery() const override
    {
        return "SELECT type, name, tbl_name, sql FROM sqlite_master WHERE sql IS NOT NULL "
               "AND name NOT LIKE 'sqlite_%' ORDER BY type, name";
    }

    QStringList upgradeLayout(int from, const QList<SchemaObject>& objects) const override
    {
        if (from >= 1)
            return {};
        // SQLite cannot change a CHECK in place: each table whose CHECKs call
        // the program's function is copied into a new one defined with the
        // built-in round(), rows and all, inside the caller's transaction.
        QSet<QString> rebuilt;
        for (const auto& o : objects)
            if (o.type == QLatin1String("table") && o.sql.contains(programRoundCall()))
                rebuilt.insert(o.name.toLower());
        QStringList drops, copies, recreated;
        for (const auto& o : objects) {
            const bool onRebuilt = rebuilt.contains(o.table.toLower());
            if (o.type == QLatin1String("trigger") && (onRebuilt || o.sql.contains(programRoundCall()))) {
                drops << QString("DROP TRIGGER IF EXISTS %1").arg(o.name);
                recreated << withBuiltInRound(o.sql);
            } else if (o.type == QLatin1String("index") && onRebuilt) {
                recreated << o.sql;
            } else if (o.type == QLatin1String("table") && onRebuilt) {
                const QString copy = o.name + "_layout1";
                copies << QString("CREATE TABLE %1 %2").arg(copy, withBuiltInRound(o.sql.mid(o.sql.indexOf('('))))
                       << QString("INSERT INTO %1 SELECT * FROM %2").arg(copy, o.name)
                       << QString("DROP TABLE %1").arg(o.name)
                       << QString("ALTER TABLE %1 RENAME TO %2").arg(copy, o.name);
            }
        }
        return drops + copies + recreated;
    }
    // Rounding triggers from before the quick test in their WHEN are built
    // again from their table's stored definition.
    QStringList refreshObjects(const QList<SchemaObject>& objects) const override
    {
        static const QRegularExpression roundingTrigger(QStringLiteral("_round_(ins|upd)$"),
                                                        QRegularExpression::CaseInsensitiveOption);
        QSet<QString> stale;
        for (const auto& o : objects)
            if (o.type == QLatin1String("trigger") && roundingTrigger.match(o.name).hasMatch()
                && !o.sql.contains(quickRoundingTest()))
                stale.insert(o.table.toLower());
        QStringList statements;
        for (const auto& o : objects)
            if (o.type == QLatin1String("table") && stale.contains(o.name.toLower()))
                statements << replacedTriggers(o.name, storedDecimals(storedDefinitions(o.sql)));
        return statements;
    }
    QString sameValue(const QString& c) const override { return c + " IS ?"; }
    // The oldest builds still in use allow 999.
    int maxBoundValues() const override { return 999; }
    // SQLite sets no limit; SQL Server's keeps a database movable to the server.
    int maxIdentifierLength() const override { return 128; }

protected:
    QString textType(const Column& c) const override { return QString("VARCHAR(%1) COLLATE NOCASE").arg(c.width); }
    QString dateTimeType() const override { return "DATETIME"; }
    QString rowIdentity() const override { return "rowid"; }
    // BEGIN IMMEDIATE holds the whole file already.
    QString updateLock() const override { return {}; }
    // SQLite names the columns of a VALUES list column1, column2, ...
    QString valuesColumn(int i) const override { return QString("column%1").arg(i + 1); }
    bool namesValuesColumns() const override { return false; }

private:
    // SQLite keeps numbers as floating point. A CHECK refuses what the
    // decimal(p,s) column could not hold, and a trigger stores the value
    // rounded to s places. Both use only SQLite's built-in functions, so that
    // any SQLite tool can write to the file. The program's own writes come
    // already rounded by roundDecimal() (half away from zero from the
    // shortest decimal text), which the built-in round() leaves as it is.
    QString plainDefinition(const Column& c) const
    {
        QString d = c.name + " " + columnType(c);
        if (c.notNull)
            d += " NOT NULL";
        if (c.unique && !c.primaryKey)
            d += " UNIQUE";
        if (c.primaryKey)
            d += " PRIMARY KEY";
        if (c.defaultZero)
            d += " DEFAULT 0";
        if (c.type == ColumnType::Varchar)
            d += QString(" CHECK (length(%1) <= %2)").arg(c.name).arg(c.width);
        if (c.type == ColumnType::Decimal)
            d += QString(" CHECK (%1 IS NULL OR (typeof(%1) IN ('integer','real') AND abs(round(%1,%2)) < %3))")
                     .arg(c.name)
                     .arg(c.scale)
                     .arg(powerOfTen(c.width - c.scale));
        if (c.type == ColumnType::Int)
            d += QString(" CHECK (%1 IS NULL OR typeof(%1) = 'integer')").arg(c.name);
        return d;
    }
    QString createdColumn(const Column& c) const override { return plainDefinition(c); }

    static QStringList replacedTriggers(const QString& table, const std::vector<Column>& decimals)
    {
        return QStringList{QString("DROP TRIGGER IF EXISTS %1_round_ins").arg(table),
                           QString("DROP TRIGGER IF EXISTS %1_round_upd").arg(table)}
               + roundingTriggers(Table{table, {}}, decimals);
    }

    // What the quick test of a rounding trigger's WHEN looks like.
    static const QRegularExpression& quickRoundingTest()
    {
        static const QRegularExpression re(QStringLiteral("round\\(NEW\\.\\w+ \\* 1"),
                                           QRegularExpression::CaseInsensitiveOption);
        return re;
    }

    // The trigger rounds a value only when round(v, s) would change it. The
    // built-in round() to s places goes through a text and costs far more
    // than the write itself, so a quick test comes first: a v equal to
    // round(v * 10^s) / 10^s is the double nearest a whole count of 10^-s,
    // which round(v, s) gives back unchanged. Only values that fail it (a
    // count read off by the truncation, or a value not yet rounded) reach
    // round(v, s). The program's own writes come rounded and pass.
    static QStringList roundingTriggers(const Table& t, const std::vector<Column>& columns)
    {
        QStringList sets, changed;
        for (const auto& c : columns) {
            if (c.type != ColumnType::Decimal)
                continue;
            sets << QString("%1 = round(%1,%2)").arg(c.name).arg(c.scale);
            const QString scale = powerOfTen(c.scale);
            changed << QString("(NEW.%1 IS NOT round(NEW.%1 * %2) / %2.0 AND NEW.%1 IS NOT round(NEW.%1,%3))")
                           .arg(c.name, scale)
                           .arg(c.scale);
        }
        if (sets.isEmpty())
            return {};
        const QString body = QString("UPDATE %1 SET %2 WHERE rowid = NEW.rowid;").arg(t.name, sets.join(", "));
        const QString when = changed.join(" OR ");
        return {QString("CREATE TRIGGER %1_round_ins AFTER INSERT ON %1 WHEN %2 BEGIN %3 END").arg(t.name, when, body),
                QString("CREATE TRIGGER %1_round_upd AFTER UPDATE ON %1 WHEN %2 BEGIN %3 END").arg(t.name, when, body)};
    }

};

class PostgresDialect : public OpenDialect {
public:
    Kind kind() const override { return Kind::PostgreSQL; }
    bool readsWhileOthersRun() const override { return false; }

    QStringList prepareDatabase() const override
    {
        // Text compares without regard to letter case, as the scheme's data expects.
        return {"CREATE EXTENSION IF NOT EXISTS citext"};
    }
    QStringList createTable(const Table& t) const override
    {
        QStringList statements = Dialect::createTable(t);
        if (t.pageFill > 0)
            statements.first() += QString(" WITH (fillfactor = %1)").arg(t.pageFill);
        return statements;
    }
    // The tables this login may alter, each with its storage options
    // ("fillfactor=50,...") as its definition.
    QString schemaObjectsQuery() const override
    {
        return "SELECT 'table', c.relname, c.relname, coalesce(array_to_string(c.reloptions, ','), '') "
               "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
               "WHERE n.nspname = current_schema() AND c.relkind = 'r' AND pg_has_role(c.relowner, 'USAGE') "
               "ORDER BY c.relname";
    }
    // A table created before it had its page fill gets it; the setting
    // applies to rows added from then on and rewrites nothing. It only saves
    // the server work, so a workstation whose login does not own the table
    // leaves it to the next start of one that does, and starts as before.
    QStringList refreshObjects(const QList<SchemaObject>& objects) const override
    {
        QStringList statements;
        for (const auto& o : objects) {
            if (o.type != QLatin1String("table"))
                continue;
            const Table* t = findTable(o.name);
            if (!t || t->pageFill <= 0)
                continue;
            const QString option = QString("fillfactor=%1").arg(t->pageFill);
            if (!o.sql.split(',').contains(option))
                statements << QString("ALTER TABLE %1 SET (fillfactor = %2)").arg(t->name).arg(t->pageFill);
        }
        return statements;
    }
    QString schemaLock() const override
    {
        // One key of this program in this database, released at commit.
        return "SELECT pg_advisory_xact_lock(7318206401)";
    }
    QString tableListQuery() const override
    {
        return "SELECT table_name FROM information_schema.tables WHERE table_schema = current_schema() "
               "AND table_type = 'BASE TABLE' ORDER BY table_name";
    }
    QString indexListQuery() const override
    {
        return "SELECT indexname FROM pg_indexes WHERE schemaname = current_schema()";
    }
    QString serverDateQuery() const override { return "SELECT to_char(now(), 'YYYY-MM-DD') AS \"Date\""; }
    QString serverDateTimeQuery() const override
    {
        return "SELECT to_char(now(), 'YYYY-MM-DD HH24:MI:SS') AS \"CurrentDateTime\"";
    }
    QString lockForAppend(const QString& table) const override
    {
        return QString("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE").arg(table);
    }
    // Keyed on the program's own class number and the name as the database
    // compares texts, ignoring letter case.
    QString lockName() const override { return "SELECT pg_advisory_xact_lock(1447383124, hashtext(lower(?)))"; }
    QString lockWait(int ms) const override { return QString("SET LOCAL lock_timeout = %1").arg(ms); }
    QString snapshotIsolation() const override { return "SET TRANSACTION ISOLATION LEVEL REPEATABLE READ"; }
    // The width of a text column is the CHECK that PostgreSQL names
    // <table>_<column>_check when the column is created or added; an
    // alteration replaces it under the same name.
    QStringList consoleAlterColumn(const QString& table, const Column& c, const QString&) const override
    {
        const QString check = QString("%1_%2_check").arg(table, c.name).toLower();
        const QString type = c.type == ColumnType::Varchar ? QStringLiteral("CITEXT") : columnType(c);
        QStringList statements{QString("ALTER TABLE %1 DROP CONSTRAINT IF EXISTS %2").arg(table, check),
                               QString("ALTER TABLE %1 ALTER COLUMN %2 TYPE %3").arg(table, c.name, type),
                               QString("ALTER TABLE %1 ALTER COLUMN %2 DROP NOT NULL").arg(table, c.name)};
        if (c.type == ColumnType::Varchar)
            statements << QString("ALTER TABLE %1 ADD CONSTRAINT %2 CHECK (char_length(%3) <= %4)")
                              .arg(table, check, c.name)
                              .arg(c.width);
        return statements;
    }
    QString sameValue(const QString& c) const override { return c + " IS NOT DISTINCT FROM ?"; }
    int maxBoundValues() const override { return 65535; }
    int maxIdentifierLength() const override { return 63; }  // NAMEDATALEN - 1
    // Untyped values would be text: the staging columns carry the types the
    // CASTs of updateRowsByKey give, so both paths store the same values.
    QString stagingTable(const QString& name, const QStringList& types) const override
    {
        QStringList columns{QStringLiteral("k INTEGER")};
        for (int i = 0; i < types.size(); ++i)
            columns << QString("c%1 %2").arg(i).arg(types[i]);
        return QString("CREATE TEMP TABLE %1 (%2) ON COMMIT DROP").arg(name, columns.join(", "));
    }
    QString updateFromStaging(const QString& table, const QString& key, const QStringList& columns,
                              const QString& staging) const override
    {
        QStringList sets;
        for (int i = 0; i < columns.size(); ++i)
            sets << QString("%1 = s.c%2").arg(columns[i]).arg(i);
        return QString("UPDATE %1 SET %2 FROM %3 AS s WHERE %1.%4 = s.k").arg(table, sets.join(", "), staging, key);
    }

protected:
    // citext compares, sorts out uniques and matches LIKE without regard to
    // letter case; the width is kept by a CHECK.
    QString textType(const Column& c) const override
    {
        return QString("CITEXT CHECK (char_length(%1) <= %2)").arg(c.name).arg(c.width);
    }
    QString dateTimeType() const override { return "TIMESTAMP"; }
    QString rowIdentity() const override { return "ctid"; }
    QString updateLock() const override { return " FOR UPDATE"; }
    // The values of a VALUES list have no type of their own: the list names
    // its columns k, c0, c1, ... and the first tuple's casts give them theirs.
    QString valuesColumn(int i) const override { return i == 0 ? QStringLiteral("k") : QString("c%1").arg(i - 1); }
    bool namesValuesColumns() const override { return true; }
    QStringList firstTuple(const QStringList& types, int columns) const override
    {
        QStringList first{QStringLiteral("CAST(? AS INTEGER)")};
        for (int i = 0; i < columns; ++i)
            first << QString("CAST(? AS %1)").arg(types.value(i));
        return first;
    }
};

class SqlServerDialect : public Dialect {
public:
    Kind kind() const override { return Kind::SqlServer; }

    QString columnType(const Column& c) const override
    {
        switch (c.type) {
        case ColumnType::Int: return "int";
        case ColumnType::Varchar: return QString("varchar(%1)").arg(c.width);
        case ColumnType::Decimal: return QString("decimal(%1,%2)").arg(c.width).arg(c.scale);
        case ColumnType::DateTime: return "datetime";
        case ColumnType::Bit: return "bit";
        }
        return {};
    }
    QStringList addColumn(const Table& t, const Column& c) const override
    {
        return {QString("ALTER TABLE %1 ADD %2").arg(t.name, columnDefinition(c))};
    }
    QString tableListQuery() const override
    {
        return "SELECT TABLE_NAME FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_TYPE = 'BASE TABLE' ORDER BY TABLE_NAME";
    }
    QString indexListQuery() const override { return "SELECT name FROM sys.indexes WHERE name IS NOT NULL"; }
    QString serverDateQuery() const override { return "Select convert(varchar(10),getDate(),120) date"; }
    QString serverDateTimeQuery() const override
    {
        return "SELECT convert(varchar(19),GETDATE(),120) AS CurrentDateTime";
    }
    QString beginTransaction() const override { return "BEGIN TRANSACTION"; }
    QStringList consoleAlterColumn(const QString& table, const Column& c, const QString&) const override
    {
        return {QString("ALTER TABLE %1 ALTER COLUMN %2 %3").arg(table, c.name, columnType(c))};
    }
    QString lockForAppend(const QString& table) const override
    {
        return QString("SELECT TOP 0 Id FROM %1 WITH (TABLOCKX, HOLDLOCK)").arg(table);
    }
    // sp_getapplock reports a timeout by its result, not as an error.
    QString lockName() const override
    {
        return "DECLARE @r int; EXEC @r = sp_getapplock @Resource = ?, @LockMode = 'Exclusive', "
               "@LockOwner = 'Transaction'; IF @r < 0 RAISERROR('lock request time out period exceeded', 16, 1)";
    }
    QString lockWait(int ms) const override { return QString("SET LOCK_TIMEOUT %1").arg(ms); }
    QString schemaLock() const override
    {
        return "EXEC sp_getapplock @Resource = 'veltra_schema', @LockMode = 'Exclusive', @LockOwner = 'Transaction'";
    }
    QString selectForUpdate(const QString& columns, const QString& table, const QString& where) const override
    {
        return QString("SELECT %1 FROM %2 WITH (UPDLOCK, HOLDLOCK) WHERE %3").arg(columns, table, where);
    }
    QString escapeLike(const QString& text) const override
    {
        // Brackets make a character class here.
        QString t = Dialect::escapeLike(text);
        return t.replace(QLatin1Char('['), QLatin1String("\\["));
    }
    QString copyTable(const QString& s, const QString& t) const override
    {
        return QString("select * into %1 from %2").arg(t, s);
    }
    QString isNull(const QString& a, const QString& b) const override { return QString("isnull(%1,%2)").arg(a, b); }
    QString sameValue(const QString& c) const override
    {
        return QString("(%1 = ? OR (%1 IS NULL AND ? IS NULL))").arg(c);
    }
    QString updateOne(const QString& table, const QString& set, const QString& where) const override
    {
        return QString("UPDATE TOP (1) %1 SET %2 WHERE %3").arg(table, set, where);
    }
    QString deleteOne(const QString& table, const QString& where) const override
    {
        return QString("DELETE TOP (1) FROM %1 WHERE %2").arg(table, where);
    }
    int maxBoundValues() const override { return 2000; }
    int maxIdentifierLength() const override { return 128; }
    QString updateRowsByKey(const QString& table, const QString& key, const QStringList& columns,
                            const QStringList&, int rows) const override
    {
        QStringList sets, names{QStringLiteral("k")};
        for (int i = 0; i < columns.size(); ++i) {
            sets << QString("%1 = v.c%2").arg(columns[i]).arg(i);
            names << QString("c%1").arg(i);
        }
        return QString("UPDATE t SET %2 FROM %1 AS t JOIN (VALUES %3) AS v(%4) ON t.%5 = v.k")
            .arg(table, sets.join(", "), valueTuples(rows, int(columns.size()) + 1), names.join(", "), key);
    }
};

}  // namespace

std::unique_ptr<Dialect> Dialect::create(Kind kind)
{
    switch (kind) {
    case Kind::SQLite: return std::make_unique<SqliteDialect>();
    case Kind::PostgreSQL: return std::make_unique<PostgresDialect>();
    case Kind::SqlServer: return std::make_unique<SqlServerDialect>();
    }
    return nullptr;
}

Dialect::Kind Dialect::kindForDriver(const QString& driver)
{
    if (driver == "QPSQL")
        return Kind::PostgreSQL;
    if (driver == "QODBC")
        return Kind::SqlServer;
    return Kind::SQLite;
}

QString Dialect::columnDefinition(const Column& c) const
{
    QString d = c.name + " " + columnType(c);
    if (c.notNull)
        d += " NOT NULL";
    if (c.primaryKey)
        d += " PRIMARY KEY";
    else if (c.unique)
        d += " UNIQUE";
    if (c.defaultZero)
        d += kind() == Kind::PostgreSQL ? " DEFAULT false" : " DEFAULT 0";
    return d;
}

QStringList Dialect::createTable(const Table& t) const
{
    QStringList defs;
    for (const auto& c : t.columns)
        defs << createdColumn(c);
    return {QString("CREATE TABLE %1 (\n  %2\n)").arg(t.name, defs.join(",\n  "))};
}

QStringList Dialect::addColumn(const Table& t, const Column& c) const
{
    return {QString("ALTER TABLE %1 ADD COLUMN %2").arg(t.name, columnDefinition(c))};
}

QStringList Dialect::consoleAddColumns(const QString& table, const std::vector<Column>& columns, const QString&) const
{
    QStringList statements;
    for (const auto& c : columns)
        statements << addColumn(Table{table, {}}, c);
    return statements;
}

QString Dialect::escapeLike(const QString& text) const
{
    QString t = text;
    t.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    t.replace(QLatin1Char('%'), QLatin1String("\\%"));
    t.replace(QLatin1Char('_'), QLatin1String("\\_"));
    return t;
}

QString Dialect::isNull(const QString& a, const QString& b) const
{
    return QString("coalesce(%1,%2)").arg(a, b);
}

}  // namespace store
