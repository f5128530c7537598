#include "store/installer.h"

#include "store/schema.h"
#include "store/sharedops.h"

#include <QDate>
#include <QDateTime>
#include <QSqlRecord>

namespace store {

QStringList schemaScript(const Dialect& dialect)
{
    QStringList statements = dialect.prepareDatabase();
    for (const auto& t : schemaTables())
        statements << dialect.createTable(t);
    return statements;
}

QStringList ensureSchema(Database& db)
{
    QStringList run;
    const QStringList existing = db.tables();
    auto exists = [&](const QString& name) {
        for (const auto& e : existing)
            if (e.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    Transaction tx(db);
    bool prepared = false;
    for (const auto& t : schemaTables()) {
        QStringList statements;
        if (!exists(t.name)) {
            if (!prepared) {
                statements << db.dialect().prepareDatabase();
                prepared = true;
            }
            statements << db.dialect().createTable(t);
        } else {
            const QSqlRecord rec = db.query(QString("SELECT * FROM %1 WHERE 1 = 0").arg(t.name)).record();
            for (const auto& c : t.columns) {
                bool found = false;
                for (int i = 0; i < rec.count() && !found; ++i)
                    found = rec.fieldName(i).compare(c.name, Qt::CaseInsensitive) == 0;
                if (!found)
                    statements << db.dialect().addColumn(t, c);
            }
        }
        for (const auto& s : statements)
            db.execute(s);
        run << statements;
    }
    tx.commit();
    return run;
}

bool seedIfEmpty(Database& db, const QString& year)
{
    if (db.scalar("SELECT count(*) FROM TQ_Personel").toInt() > 0
        || db.scalar("SELECT count(*) FROM TQ_Pilot").toInt() > 0)
        return false;
    Transaction tx(db);
    const QDate deadline(QDate::currentDate().year(), 12, 31);
    db.execute("INSERT INTO TQ_Pilot (Wersja_programu, Termin_badan, Status) VALUES (?, ?, ?)",
               {1, QDateTime(deadline, QTime(0, 0)), QVariant(QMetaType::fromType<QString>())});
    db.execute("INSERT INTO TQ_Ustawienia (Lp, Parametr, Ilosc, Rok) VALUES (?, ?, ?, ?)",
               {1, "Przesuniecie", 12, year});
    db.execute("INSERT INTO TQ_Laboratoria (Nr, Kod_lab, Laboratorium, Miejscowosc, Rok) VALUES (?, ?, ?, ?, ?)",
               {0, OrganiserLab, "Organizator badań biegłości", "Warszawa", year.toInt()});
    int nr = 1001;
    for (const auto& code : reservedCodes())
        db.execute("INSERT INTO TQ_Laboratoria (Nr, Kod_lab, Laboratorium, Rok) VALUES (?, ?, ?, ?)",
                   {nr++, code, "Statystyka", year.toInt()});
    db.execute("INSERT INTO TQ_Personel (Operator, Kod_operatora, Kod_lab, Haslo, Klasa_up, Haslo_old) "
               "VALUES (?, ?, ?, ?, ?, ?)",
               {"Administrator programu", InitialLogin, OrganiserLab, InitialPassword, 0,
                QString(InitialLogin) + InitialPassword});
    tx.commit();
    return true;
}

}  // namespace store
