/*
 * Brings a database up to the schema that schemaTables() declares, then writes the first rows a
 * new scheme needs. ensureSchema and seedIfEmpty each check without locking first, then take a
 * transaction and the dialect's schema lock and check again, so workstations starting together do
 * the work once. prepareDatabase nests both inside its own transaction and lock, so tables and
 * first rows appear together. It also hashes readable passwords on every start. A stored layout
 * newer than the program's stops everything with DbError before anything is written.
 */
#include "store/installer.h"

#include "store/credentials.h"
#include "store/schema.h"
#include "store/secureserver.h"
#include "store/sharedops.h"

#include <QDate>
#include <QDateTime>
#include <QSqlQuery>
#include <QSqlRecord>

namespace store {

namespace {

// A dialect without a version query counts as layout 0, so upgradeLayout is asked to start from 0.
// A stored version above the program's throws here, which keeps an older build from altering a
// newer database.
int storedLayoutVersion(Database& db)
{
    const QString q = db.dialect().layoutVersionQuery();
    const int version = q.isEmpty() ? 0 : db.scalar(q).toInt();
    if (version > db.dialect().layoutVersion())
        throw DbError(QStringLiteral("Baza danych ma układ w wersji %1, nowszej niż zna ten program (%2). "
                                     "Użyj nowszej wersji programu.")
                          .arg(version)
                          .arg(db.dialect().layoutVersion()));
    return version;
}

// Statements that create the missing tables and add the missing columns.
QStringList missingTablesAndColumns(Database& db)
{
    QStringList statements;
    const QStringList existing = db.tables();
    auto exists = [&](const QString& name) {
        for (const auto& e : existing)
            if (e.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    // The dialect's preparation statements are emitted once, just before the first CREATE TABLE,
    // and only when at least one table is missing.
    bool prepared = false;
    for (const auto& t : schemaTables()) {
        if (!exists(t.name)) {
            if (!prepared) {
                statements << db.dialect().prepareDatabase();
                prepared = true;
            }
            statements << db.dialect().createTable(t);
            continue;
        }
        // A query that matches no rows still returns a record with every column name, so columns
        // are compared without reading any data; names match regardless of letter case.
        const QSqlRecord rec = db.query(QString("SELECT * FROM %1 WHERE 1 = 0").arg(t.name)).record();
        for (const auto& c : t.columns) {
            bool found = false;
            for (int i = 0; i < rec.count() && !found; ++i)
                found = rec.fieldName(i).compare(c.name, Qt::CaseInsensitive) == 0;
            if (!found)
                statements << db.dialect().addColumn(t, c);
        }
    }
    // Indexes of new and old tables alike.
    QStringList indexes;
    // Index names are lowercased on both sides. Statements are only collected here, not run, so a
    // table created in this batch has no indexes in the list yet; its CREATE INDEX lands after its
    // CREATE TABLE.
    QSqlQuery q = db.query(db.dialect().indexListQuery());
    while (q.next())
        indexes << q.value(0).toString().toLower();
    for (const auto& t : schemaTables())
        for (const auto& i : t.indexes)
            if (!indexes.contains(i.name.toLower()))
                statements << db.dialect().createIndex(t.name, i);
    return statements;
}

// Empty when the dialect has no such query; each object is built from the first four columns of a
// row.
QList<SchemaObject> schemaObjects(Database& db)
{
    QList<SchemaObject> objects;
    const QString sql = db.dialect().schemaObjectsQuery();
    if (sql.isEmpty())
        return objects;
    QSqlQuery q = db.query(sql);
    while (q.next())
        objects.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()});
    return objects;
}

// An empty lock statement means the dialect relies on the transaction alone.
void lockSchema(Database& db)
{
    const QString lock = db.dialect().schemaLock();
    if (!lock.isEmpty())
        db.execute(lock);
}

// Either the control row or an operator counts as seeded, so a database holding only one of them
// is not seeded again.
bool seeded(Database& db)
{
    return db.scalar("SELECT count(*) FROM TQ_Personel").toInt() > 0
           || db.scalar("SELECT count(*) FROM TQ_Pilot").toInt() > 0;
}

}  // namespace

// Builds the statements from the declaration alone, without reading a database: every table first,
// then every index.
QStringList schemaScript(const Dialect& dialect)
{
    QStringList statements = dialect.prepareDatabase();
    for (const auto& t : schemaTables())
        statements << dialect.createTable(t);
    for (const auto& t : schemaTables())
        for (const auto& i : t.indexes)
            statements << dialect.createIndex(t.name, i);
    return statements;
}

// The version check runs first and may throw; the later checks, which build statement lists, run
// only while the earlier ones pass.
bool schemaIsCurrent(Database& db)
{
    return storedLayoutVersion(db) == db.dialect().layoutVersion() && missingTablesAndColumns(db).isEmpty()
           && db.dialect().refreshObjects(schemaObjects(db)).isEmpty();
}

QStringList ensureSchema(Database& db)
{
    // The usual case reads only: a check that took the write lock would make
    // every program starting on SQLite wait for a long operation of another.
    if (schemaIsCurrent(db))
        return {};
    QStringList run;
    Transaction tx(db);
    lockSchema(db);
    // Looked at again under the lock: another workstation may have done it
    // meanwhile.
    const int version = storedLayoutVersion(db);
    const int current = db.dialect().layoutVersion();
    // The upgrade runs before the tables and columns are compared, so the comparison sees the
    // upgraded layout and does not add a column that the upgrade already supplies.
    if (version < current)
        run << db.dialect().upgradeLayout(version, schemaObjects(db));
    for (const auto& s : run)
        db.execute(s);
    const QStringList added = missingTablesAndColumns(db);
    for (const auto& s : added)
        db.execute(s);
    run << added;
    const QStringList refreshed = db.dialect().refreshObjects(schemaObjects(db));
    for (const auto& s : refreshed)
        db.execute(s);
    run << refreshed;
    // The version is written last, and only when it changed, so a failure earlier in the
    // transaction leaves the old version stored.
    if (version != current) {
        const QString set = db.dialect().setLayoutVersion(current);
        db.execute(set);
        run << set;
    }
    tx.commit();
    // Holds every statement run, so an empty list means the database was not changed.
    return run;
}

bool seedIfEmpty(Database& db, const QString& year)
{
    if (seeded(db))
        return false;
    Transaction tx(db);
    lockSchema(db);
    // A second check under the lock covers a workstation that seeded between the first check and
    // the lock.
    if (seeded(db)) {
        tx.commit();  // nothing written; a rollback would fail an enclosing transaction
        return false;
    }
    // The deadline is 31 December of the year on the local clock at start-up, at midnight; the
    // year argument is used only for the settings and laboratory rows.
    const QDate deadline(QDate::currentDate().year(), 12, 31);
    db.execute("INSERT INTO TQ_Pilot (Wersja_programu, Termin_badan, Status) VALUES (?, ?, ?)",
               {1, QDateTime(deadline, QTime(0, 0)), QVariant(QMetaType::fromType<QString>())});
    db.execute("INSERT INTO TQ_Ustawienia (Lp, Parametr, Ilosc, Rok) VALUES (?, ?, ?, ?)",
               {1, "Przesuniecie", 12, year});
    db.execute("INSERT INTO TQ_Laboratoria (Nr, Kod_lab, Laboratorium, Miejscowosc, Rok) VALUES (?, ?, ?, ?, ?)",
               {0, OrganiserLab, "Organizator badań biegłości", "Warszawa", year.toInt()});
    // Reserved codes get consecutive numbers from 1001: the first gets 1001, the second 1002, and
    // so on.
    int nr = 1001;
    for (const auto& code : reservedCodes())
        db.execute("INSERT INTO TQ_Laboratoria (Nr, Kod_lab, Laboratorium, Rok) VALUES (?, ?, ?, ?)",
                   {nr++, code, "Statystyka", year.toInt()});
    // Haslo gets a placeholder first and Haslo_old the login; setOperatorPassword then sets the
    // real password inside the same transaction, before commit.
    db.execute("INSERT INTO TQ_Personel (Operator, Kod_operatora, Kod_lab, Haslo, Klasa_up, Haslo_old) "
               "VALUES (?, ?, ?, ?, ?, ?)",
               {"Administrator programu", InitialLogin, OrganiserLab, passwordPlaceholder(), 0,
                QString(InitialLogin)});
    setOperatorPassword(db, InitialLogin, InitialPassword);
    tx.commit();
    return true;
}

bool prepareDatabase(Database& db, const QString& year)
{
    // On a secured server only the owner keeps the schema (veltra-cli init);
    // an operator's or the gate's login cannot read enough to check it.
    if (isSecureServer(db) && !ownsTables(db))
        return false;
    bool changed = false;
    // Both checks again under one outer lock. The inner Transaction objects of ensureSchema and
    // seedIfEmpty run inside this one, which is why seedIfEmpty commits instead of rolling back.
    if (!schemaIsCurrent(db) || !seeded(db)) {
        // Creation and first rows under one lock: a workstation that starts
        // meanwhile finds either nothing or both.
        Transaction tx(db);
        lockSchema(db);
        const bool migrated = !ensureSchema(db).isEmpty();
        const bool seededNow = seedIfEmpty(db, year);
        tx.commit();
        changed = migrated || seededNow;
    }
    // Every start, not once: workstations of an older build may still add
    // operators with a readable password.
    if (hashPlainPasswords(db) > 0)
        changed = true;
    // True when the schema changed, the first rows were written, or at least one readable password
    // was hashed.
    return changed;
}

std::unique_ptr<Database> openPrepared(const ConnectionParams& params, const QString& year)
{
    // The result of prepareDatabase is not looked at; a DbError from open or prepare leaves this
    // function, and the unique_ptr releases the connection.
    auto db = Database::open(params);
    prepareDatabase(*db, year);
    return db;
}

}  // namespace store
