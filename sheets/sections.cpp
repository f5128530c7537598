/*
 * Builds the WHERE conditions and reads for the section rows of the sheet and template tables, and
 * reports a round's deadline and a sheet's approval. A requested selection first passes through
 * confine, which pins it to the login's laboratory where needed. sectionsCondition then turns it
 * into placeholders and parameters, which readSection1 and sectionQuery wrap into full queries.
 * The approval check reads only section 1 and judges it by its first row.
 */
#include "sheets/sections.h"

#include "store/dataset.h"
#include "store/sharedops.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace sheets {

namespace {

// LIKE pattern text matching `s` literally, for "LIKE ? ESCAPE '!'".
QString likeLiteral(const QString& s)
{
    // Every LIKE wildcard, '[' and the escape sign itself get a '!' before them, so "a_b" becomes
    // "a!_b" and matches only that text.
    QString out;
    for (const QChar c : s) {
        if (c == '%' || c == '_' || c == '!' || c == '[')
            out += '!';
        out += c;
    }
    return out;
}

}  // namespace

QString sourceTable(SheetSource source)
{
    return "TQ_" + sourceCaption(source);
}

QString sourceCaption(SheetSource source)
{
    return source == SheetSource::Sheets ? "Arkusze" : "Szablony";
}

std::vector<Section> sectionsOf(const SheetType& type)
{
    // Section 1 always comes first, then the type's hidden sections in their listed order.
    std::vector<Section> s{{type.nr, 1}};
    for (int sek : type.hiddenSections)
        s.push_back({type.nr, sek});
    return s;
}

std::vector<Section> sections()
{
    std::vector<Section> all;
    for (const auto& t : sheetTypes())
        for (const Section& s : sectionsOf(t))
            all.push_back(s);
    return all;
}

bool seesAllLaboratories(const store::LoginState& login)
{
    // Classes 0 to 2 see every laboratory; a negative or higher class is confined.
    return login.permissionClass >= 0 && login.permissionClass <= 2;
}

ConfinedSelection confine(const store::LoginState& login, const SheetSelection& requested)
{
    // The selection is returned even when refused, with the login's laboratory code put in place
    // of the requested one.
    ConfinedSelection c{requested, {}};
    if (seesAllLaboratories(login))
        return c;
    c.selection.labCode = login.labCode;
    if (requested.source == SheetSource::Templates)
        c.refusal = TemplatesRefused;
    return c;
}

QString sectionsCondition(const SheetSelection& sel, int nr, const QList<int>& sek, QVariantList& params)
{
    QStringList marks;
    // Parameters are appended in placeholder order: nr, each section, then year and lab code for
    // sheets, then the Runda pattern last.
    params << nr;
    for (int s : sek) {
        marks << "?";
        params << s;
    }
    QString where = QString("Nr = ? AND Sek IN (%1)").arg(marks.join(", "));
    if (sel.source == SheetSource::Sheets) {
        where += " AND Rok = ? AND Kod_lab = ?";
        params << sel.year.toInt() << sel.labCode;
        // Year "2024" and round "1" give "%2024.1", matching any Runda ending in that text,
        // whatever prefix it starts with.
        params << "%" + likeLiteral(sel.year + "." + sel.roundNumber);
    } else {
        params << "%" + likeLiteral(sel.roundNumber);
    }
    return where + " AND Runda LIKE ? ESCAPE '!'";
}

QVector<StoredRow> readSection1(store::Database& db, const SheetSelection& confined, int nr, const QStringList& columns,
                                bool lock)
{
    QVariantList params;
    // Only section 1; ordered by Lp, then Id, so the first row is stable for isApproved.
    const QString where = sectionsCondition(confined, nr, {1}, params) + " ORDER BY Nr, Sek, Lp, Id";
    const QString list = columns.isEmpty() ? QStringLiteral("*") : columns.join(", ");
    const QString table = sourceTable(confined.source);
    const QString sql = lock ? db.dialect().selectForUpdate(list, table, where)
                             : "SELECT " + list + " FROM " + table + " WHERE " + where;
    QSqlQuery q = db.query(sql, params);
    QVector<StoredRow> rows;
    const QSqlRecord rec = q.record();
    while (q.next()) {
        StoredRow row;
        // Field names are lowercased, so callers look up keys such as "skladnik".
        for (int i = 0; i < rec.count(); ++i)
            row.insert(rec.fieldName(i).toLower(), q.value(i));
        rows << row;
    }
    return rows;
}

SectionQuery sectionQuery(const store::LoginState& login, const SheetSelection& requested, Section section)
{
    const ConfinedSelection c = confine(login, requested);
    SectionQuery q;
    q.table = sourceTable(c.selection.source);
    q.refusal = c.refusal;
    // A refused query keeps its SQL and parameters empty.
    if (q.refused())
        return q;
    q.sql = "SELECT * FROM " + q.table + " WHERE " + sectionsCondition(c.selection, section.nr, {section.sek}, q.params)
            + " ORDER BY Nr, Sek, Lp, Id";
    return q;
}

// ---- Deadline -----------------------------------------------------------------

QDate serverToday(store::Database& db)
{
    // Only the first ten characters, the ISO date, are parsed.
    return QDate::fromString(store::serverDateTime(db).left(10), Qt::ISODate);
}

Deadline checkDeadline(store::Database& db, const QString& runda, const QString& year, const ServerToday& today)
{
    Deadline d;
    if (runda.isEmpty())
        return d;
    const QVariant v = db.scalar("SELECT Termin_badan FROM TQ_Probki WHERE Probka = ? AND Rok = ?", {runda, year});
    // SQLite hands datetimes over as text.
    const QDate deadline = v.typeId() == QMetaType::QString ? QDate::fromString(v.toString().left(10), Qt::ISODate)
                                                           : v.toDate();
    if (v.isNull() || !deadline.isValid())
        return d;
    d.text = deadline.toString(Qt::ISODate);
    // The deadline day itself still counts as open.
    d.open = deadline >= today(db);
    return d;
}

// ---- Approval state -------------------------------------------------------------

bool isApproved(const store::DataSet& section1)
{
    // Approval is read from the first row alone; an empty data set is never approved.
    return !section1.isEmpty() && section1.value(0, "Zatwierdzil2").toString() == QLatin1String(ApprovedFlag);
}

bool isApproved(store::Database& db, const SheetSelection& confined, int nr)
{
    const QVector<StoredRow> rows = readSection1(db, confined, nr, {"Zatwierdzil2"});
    return !rows.isEmpty() && rows.first().value("zatwierdzil2").toString() == QLatin1String(ApprovedFlag);
}

}  // namespace sheets
