#include "sheets/sheetops.h"

#include "store/dataset.h"
#include "store/dberrors.h"
#include "store/sharedops.h"

#include <QDateTime>
#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>

namespace sheets {

namespace {

inline constexpr const char* RowGone = "Wiersz został zmieniony lub usunięty na innym stanowisku. Odśwież listę.";

QVector<StoredRow> readSection1(store::Database& db, const SheetSelection& sel, int nr)
{
    QVariantList params;
    const QString sql = "SELECT * FROM " + sourceTable(sel.source) + " WHERE "
                        + sectionsCondition(sel, nr, {1}, params) + " ORDER BY Nr, Sek, Lp, Id";
    QSqlQuery q = db.query(sql, params);
    QVector<StoredRow> rows;
    const QSqlRecord rec = q.record();
    while (q.next()) {
        StoredRow row;
        for (int i = 0; i < rec.count(); ++i)
            row.insert(rec.fieldName(i).toLower(), q.value(i));
        rows << row;
    }
    return rows;
}

const QStringList kEntries = {"zn1", "Wynik1", "Niepewn1", "zn2", "Wynik2", "Niepewn2",
                              "zn3", "Wynik3", "Niepewn3", "Uwagi"};

// Empties `columns` of the rows of sections `sek` (and of the rows `lp`
// names); returns the rows touched.
int emptyColumns(store::Database& db, const SheetSelection& sel, int nr, const QList<int>& sek,
                 const QStringList& columns, const LpSet& lp = LpSet::all())
{
    QStringList sets;
    for (const auto& c : columns)
        sets << c + " = NULL";
    QVariantList params;
    QString where = sectionsCondition(sel, nr, sek, params);
    const QString lpCondition = lp.sqlCondition(params);
    if (!lpCondition.isEmpty())
        where += " AND " + lpCondition;
    return db.execute("UPDATE " + sourceTable(sel.source) + " SET " + sets.join(", ") + " WHERE " + where, params);
}

// Section 1 as both clears empty it: entries everywhere, method codes on
// the rows of the sheet type's clearing rules.
int clearSection1(store::Database& db, const SheetSelection& sel, const SheetType& type)
{
    const int rows = emptyColumns(db, sel, type.nr, {1}, kEntries);
    if (!type.clearExtraction.isNone())
        emptyColumns(db, sel, type.nr, {1}, {"Mineral_Ekstrakcja"}, type.clearExtraction);
    if (!type.clearDetection.isNone())
        emptyColumns(db, sel, type.nr, {1}, {"Detekcja"}, type.clearDetection);
    return rows;
}

const SheetType& typeOf(const SheetRef& sheet)
{
    const SheetType* t = sheetTypeByNr(sheet.nr);
    Q_ASSERT(t);
    return t ? *t : sheetTypes().front();
}

}  // namespace

QVector<StoredRow> storedSheet(store::Session& s, const SheetRef& sheet)
{
    const ConfinedSelection c = confine(s.login, sheet.selection);
    if (!c.refusal.isEmpty())
        return {};
    return readSection1(s.db, c.selection, sheet.nr);
}

SheetTestResult testStoredSheet(const SheetType& type, const QVector<StoredRow>& rows)
{
    return testSheet(type, rows.size(), [&](int row, const QString& field) { return rows[row].value(field.toLower()); });
}

// ---- "Rejestracja" -------------------------------------------------------------

bool startRegistration(store::Session& s, const SheetSelection& requested)
{
    if (!store::guarded(s.dialogs, store::OnError::ServerText,
                        [&] { store::appendHistory(s, store::history::Registration); }))
        return false;
    const ConfinedSelection c = confine(s.login, requested);
    if (!c.refusal.isEmpty()) {
        s.dialogs.message(c.refusal);
        return false;
    }
    if (c.selection.source == SheetSource::Sheets
        && c.selection.labCode.compare(QLatin1String(store::OrganiserLab), Qt::CaseInsensitive) == 0) {
        s.dialogs.message(QString::fromUtf8(OrganiserLabRefused));
        return false;
    }
    return true;
}

// ---- Approval -----------------------------------------------------------------

ApprovalResult pressApproval(store::Session& s, const SheetRef& sheet)
{
    ApprovalResult r;
    const SheetType& type = typeOf(sheet);
    const ConfinedSelection c = confine(s.login, sheet.selection);
    if (!c.refusal.isEmpty()) {
        s.dialogs.message(c.refusal);
        r.outcome = ApprovalOutcome::Refused;
        return r;
    }
    QVector<StoredRow> rows;
    if (!store::guarded(s.dialogs, store::OnError::ServerText,
                        [&] { rows = readSection1(s.db, c.selection, type.nr); }))
        return r;
    r.test = testStoredSheet(type, rows);
    if (!r.test.passed) {
        s.dialogs.message(r.test.message);
        r.outcome = ApprovalOutcome::TestFailed;
        return r;
    }
    if (rows.isEmpty()) {
        s.dialogs.message(QString::fromUtf8(NoSheetToApprove));
        r.outcome = ApprovalOutcome::NoRows;
        return r;
    }
    const bool yes = s.dialogs.askYesNo(QStringLiteral("Czy chcesz zatwierdzić arkusz ?"),
                                        QStringLiteral("Zatwierdzanie arkusza"));
    const QVariant id = rows.first().value("id");
    const QString table = sourceTable(c.selection.source);
    QDateTime now = QDateTime::currentDateTime();
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    try {
        store::Transaction tx(s.db);
        const int n = s.db.execute("UPDATE " + table + " SET Zatwierdzil2 = ?, Data_zatw = ? WHERE Id = ?",
                                   {QString(yes ? ApprovedFlag : WithdrawnFlag),
                                    yes ? QVariant(now) : QVariant(QMetaType::fromType<QDateTime>()), id});
        if (n == 0)
            throw store::DbError(QString::fromUtf8(RowGone));
        tx.commit();
        r.approved = s.db.scalar("SELECT Zatwierdzil2 FROM " + table + " WHERE Id = ?", {id}).toString()
                     == QLatin1String(ApprovedFlag);
    } catch (const store::DbError& e) {
        store::showError(s.dialogs, e);
        r.outcome = ApprovalOutcome::Failed;
        return r;
    }
    r.outcome = yes ? ApprovalOutcome::Approved : ApprovalOutcome::Withdrawn;
    return r;
}

// ---- Clearing --------------------------------------------------------------------

ClearResult clearSheetPage(store::Session& s, const SheetRef& sheet)
{
    ClearResult r;
    const SheetType& type = typeOf(sheet);
    const ConfinedSelection c = confine(s.login, sheet.selection);
    if (!c.refusal.isEmpty()) {
        s.dialogs.message(c.refusal);
        r.outcome = ClearOutcome::Refused;
        return r;
    }
    // The page disables the button on an approved sheet; only the organiser
    // (after "Odblokuj zatwierdzanie ") clears one.
    bool approved = false;
    if (!seesAllLaboratories(s.login)
        && !store::guarded(s.dialogs, store::OnError::ServerText,
                           [&] { approved = isApproved(s.db, c.selection, type.nr); }))
        return r;
    if (approved) {
        s.dialogs.message(QString::fromUtf8(ApprovedSheetNotCleared));
        r.outcome = ClearOutcome::Refused;
        return r;
    }
    if (!s.dialogs.askYesNo(QStringLiteral("Czy wyczyścić tabelę ?"), QStringLiteral("Czyszczenie tabeli"))
        || s.dialogs.askYesNo(QStringLiteral("Chcesz zrezygnować ?"), QStringLiteral("czyszczenie tabeli"))) {
        r.outcome = ClearOutcome::Declined;
        return r;
    }
    try {
        store::Transaction tx(s.db);
        r.rows = clearSection1(s.db, c.selection, type);
        // The hidden sections keep their method codes.
        if (!type.hiddenSections.isEmpty())
            emptyColumns(s.db, c.selection, type.nr, type.hiddenSections, kEntries);
        tx.commit();
    } catch (const store::DbError& e) {
        store::showError(s.dialogs, e);
        r = {};
        return r;
    }
    r.outcome = ClearOutcome::Cleared;
    return r;
}

ClearResult clearSheetFromMenu(store::Session& s, const SheetRef& sheet)
{
    ClearResult r;
    const SheetType& type = typeOf(sheet);
    if (!seesAllLaboratories(s.login)) {
        s.dialogs.message(QString::fromUtf8(OrganiserOnly));
        r.outcome = ClearOutcome::Refused;
        return r;
    }
    const ConfinedSelection c = confine(s.login, sheet.selection);
    s.dialogs.message("Czyszczenie arkusza: \"" + type.caption + "\"");
    const QString caption = QStringLiteral("Czyszczenie arkusza");
    if (!s.dialogs.askYesNo(QStringLiteral("Czy wyczyścić arkusz ?"), caption)
        || s.dialogs.askYesNo(QStringLiteral("Chcesz zrezygnować ?"), caption)) {
        r.outcome = ClearOutcome::Declined;
        return r;
    }
    // The entry stays whatever becomes of the clearing.
    if (!store::guarded(s.dialogs, store::OnError::ServerText,
                        [&] { store::appendHistory(s, store::history::SheetCleared); }))
        return r;
    try {
        store::Transaction tx(s.db);
        r.rows = clearSection1(s.db, c.selection, type);
        tx.commit();
    } catch (const store::DbError& e) {
        store::showError(s.dialogs, e);
        r = {};
        return r;
    }
    r.outcome = ClearOutcome::Cleared;
    return r;
}

// ---- The other items of the menu "Operacje" ------------------------------------------

bool askUnlockRegistration(store::Dialogs& d)
{
    return d.askYesNo(QStringLiteral("Czy odblokować Rejestrację ?"), QStringLiteral("Odblokowanie Rejestracji"));
}

bool askUnlockStatistics(store::Dialogs& d)
{
    return d.askYesNo(QStringLiteral("Czy odblokować Statystykę ?"), QStringLiteral("Odblokowanie Statystyki"));
}

bool askInvalidateResults(store::Dialogs& d)
{
    return d.askYesNo(QStringLiteral("Czy odblokować arkusze ?"), QStringLiteral("Unieważnienie wyników"));
}

bool askInvalidateSheet(store::Dialogs& d)
{
    return d.askYesNo(QStringLiteral("Czy unieważnić arkusz ?"), QStringLiteral("Unieważnienie arkusza"));
}

bool setRowBlock(store::DataSet& section1, bool blocked)
{
    if (section1.current() < 0)
        return false;
    QDateTime now = QDateTime::currentDateTime();
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    section1.setValue("Blok", blocked);
    section1.setValue("Data_blok", blocked ? QVariant(now) : QVariant());
    return true;
}

}  // namespace sheets
