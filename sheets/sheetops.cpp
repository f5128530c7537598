/*
 * Runs the page's and the "Operacje" menu's operations on one sheet: whether a login may change it
 * now, guarded writes, approval, clearing, starting registration and blocking a row. Each confines
 * the selection first and reads the sheet through readSheet, which gathers the section-1 rows, the
 * approval and the round and deadline decision. Approval and page clearing read once without locks
 * to refuse or ask early, then read again with locks inside a transaction before writing, so a
 * change made while a question was open is seen. Clearing empties entry columns and, per the
 * type's rules, method codes.
 */
#include "sheets/sheetops.h"

#include "sheets/rounds.h"
#include "store/dataset.h"
#include "store/dberrors.h"
#include "store/sharedops.h"

#include <QDateTime>
#include <QHash>
#include <QSqlQuery>

namespace sheets {

namespace {

// The refusal used when the approval UPDATE finds its row gone.
inline constexpr const char* RowGone = "Wiersz został zmieniony lub usunięty na innym stanowisku. Odśwież listę.";

// Result and remark columns emptied by both clears; method codes are handled separately by
// clearMethod.
const QStringList kEntries = {"zn1", "Wynik1", "Niepewn1", "zn2", "Wynik2", "Niepewn2",
                              "zn3", "Wynik3", "Niepewn3", "Uwagi"};

// Empties `columns` of the rows of sections `sek` (and of the rows `lp`
// names); returns the rows touched.
int emptyColumns(store::Database& db, const SheetSelection& sel, int nr, const QList<int>& sek,
                 const QStringList& columns, const LpSet& lp = LpSet::all())
{
    // sectionsCondition appends its values to params before lp's condition appends its own, so the
    // placeholders follow the order of the WHERE text. An empty lp condition adds nothing; the
    // result is the count of rows the UPDATE reports.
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

// Empties a method column on the rows of the clearing rule, but only where
// the panel's buttons can write a code again: a code that only the template
// sets (row 2 of sheet type 9) would otherwise be lost for good.
void clearMethod(store::Database& db, const SheetSelection& sel, const SheetType& type, MethodKind kind,
                 const LpSet& rule)
{
    // A rule that names no row clears nothing.
    if (rule.isNone())
        return;
    const MethodList& list = type.methods(kind);
    const QString column = kind == MethodKind::Extraction ? "Mineral_Ekstrakcja" : "Detekcja";
    // Where codes are typed freely or the panel acts on every row, the clearing rule alone selects
    // the rows.
    if (type.methodsTypedFreely || list.rows.isAll()) {
        emptyColumns(db, sel, type.nr, {1}, {column}, rule);
        return;
    }
    // With no panel list, or one reaching no row, no code is cleared, as none could be written
    // back.
    if (!list.present() || list.rows.isNone())
        return;
    QVariantList params;
    QString where = sectionsCondition(sel, type.nr, {1}, params);
    if (const QString c = rule.sqlCondition(params); !c.isEmpty())
        where += " AND " + c;
    where += " AND " + list.rows.sqlCondition(params);
    db.execute("UPDATE " + sourceTable(sel.source) + " SET " + column + " = NULL WHERE " + where, params);
}

// Section 1 as both clears empty it: entries everywhere, method codes on
// the rows of the sheet type's clearing rules.
int clearSection1(store::Database& db, const SheetSelection& sel, const SheetType& type)
{
    // The count comes from the entries update only; the method updates add nothing to it.
    const int rows = emptyColumns(db, sel, type.nr, {1}, kEntries);
    clearMethod(db, sel, type, MethodKind::Extraction, type.clearExtraction);
    clearMethod(db, sel, type, MethodKind::Detection, type.clearDetection);
    return rows;
}

// A sheet as an operation finds it. With `lock` (inside a transaction) the
// round's row is taken first and then the sheet's rows, the order of every
// operation on a round and its sheets, and both are held until the
// transaction ends: what is tested and decided here is what gets written.
struct SheetState {
    QVector<StoredRow> rows;
    SheetChange change;
    bool approved = false;
};
// Templates carry no round here, so for them runda stays empty and no round is read or locked.
SheetState readSheet(store::Database& db, const store::LoginState& login, const SheetSelection& confined, int nr,
                     const ServerToday& today, bool lock)
{
    SheetState st;
    QString runda;
    if (confined.source == SheetSource::Sheets) {
        // A first read of the round only, so the round's row can be locked before the sheet's
        // rows.
        const QVector<StoredRow> first = readSection1(db, confined, nr, {"Runda"});
        if (!first.isEmpty())
            runda = first.first().value("runda").toString();
    }
    std::optional<RoundInfo> round;
    if (!runda.isEmpty())
        round = lock ? lockRound(db, runda) : findRound(db, runda);
    st.rows = readSection1(db, confined, nr, {}, lock);
    // Approval is read from the first row, as isApproved reads it.
    st.approved = !st.rows.isEmpty() && st.rows.first().value("zatwierdzil2").toString() == QLatin1String(ApprovedFlag);
    // For an organiser or an empty sheet, change keeps its default, the value mayChangeSheet
    // returns to an organiser.
    if (seesAllLaboratories(login) || st.rows.isEmpty())
        return st;
    // A transferred round closes the sheet whatever its deadline.
    if (round && round->status == QLatin1String(roundstatus::Transferred)) {
        st.change = {false, QString::fromUtf8(SheetClosedTransferred).arg(runda)};
        return st;
    }
    // The deadline day itself still counts as open; empty text means the round has no deadline and
    // picks the other message.
    const Deadline d = checkDeadline(db, runda, confined.year, today);
    if (!d.open)
        st.change = {false, d.text.isEmpty() ? QString::fromUtf8(SheetClosedNoDeadline).arg(runda)
                                             : QString::fromUtf8(SheetClosedAfterDeadline).arg(runda, d.text)};
    return st;
}

// An unknown sheet type asserts in debug builds and falls back to the first sheet type otherwise.
const SheetType& typeOf(const SheetRef& sheet)
{
    const SheetType* t = sheetTypeByNr(sheet.nr);
    Q_ASSERT(t);
    return t ? *t : sheetTypes().front();
}

}  // namespace

// A refused selection gives no rows, the same as a sheet that does not exist.
QVector<StoredRow> storedSheet(store::Session& s, const SheetRef& sheet)
{
    const ConfinedSelection c = confine(s.login, sheet.selection);
    if (!c.refusal.isEmpty())
        return {};
    return readSection1(s.db, c.selection, sheet.nr);
}

SheetTestResult testStoredSheet(const SheetType& type, const QVector<StoredRow>& rows)
{
    // Stored rows are keyed in lower case, so the field names testSheet asks for are lowered.
    return testSheet(type, rows.size(), [&](int row, const QString& field) { return rows[row].value(field.toLower()); });
}

// ---- Who may change a sheet now --------------------------------------------------

SheetChange mayChangeSheet(store::Database& db, const store::LoginState& login, const SheetSelection& requested,
                           int nr, const ServerToday& today)
{
    // An organiser may change without any read; a laboratory's answer comes from an unlocked read.
    const ConfinedSelection c = confine(login, requested);
    if (!c.refusal.isEmpty())
        return {false, c.refusal};
    if (seesAllLaboratories(login))
        return {};
    return readSheet(db, login, c.selection, nr, today, false).change;
}

void guardSheetWrite(store::Session& s, const SheetRef& sheet, bool approvedToo, const std::function<void()>& write,
                     const ServerToday& today)
{
    const ConfinedSelection c = confine(s.login, sheet.selection);
    if (!c.refusal.isEmpty())
        throw store::DbError(c.refusal);
    // The transaction is opened before the locked read, so the round and sheet locks hold until
    // commit, which is reached only when write returns.
    store::Transaction tx(s.db);
    const SheetState st = readSheet(s.db, s.login, c.selection, sheet.nr, today, true);
    if (!st.change.allowed)
        throw store::DbError(st.change.refusal);
    if (st.approved && !approvedToo)
        throw store::DbError(QString::fromUtf8(ApprovedSheetNotChanged));
    write();
    tx.commit();
}

// ---- "Rejestracja" -------------------------------------------------------------

bool startRegistration(store::Session& s, const SheetSelection& requested)
{
    // The history entry is appended first, so a refused selection or the organiser's laboratory
    // still leaves it; an error there shows the server's text and stops.
    if (!store::guarded(s.dialogs, store::OnError::ServerText,
                        [&] { store::appendHistory(s, store::history::Registration); }))
        return false;
    const ConfinedSelection c = confine(s.login, requested);
    if (!c.refusal.isEmpty()) {
        s.dialogs.message(c.refusal);
        return false;
    }
    // The organiser's laboratory code is compared without regard to case and refused only for
    // result sheets, not for templates.
    if (c.selection.source == SheetSource::Sheets
        && c.selection.labCode.compare(QLatin1String(store::OrganiserLab), Qt::CaseInsensitive) == 0) {
        s.dialogs.message(QString::fromUtf8(OrganiserLabRefused));
        return false;
    }
    return true;
}

// ---- Approval -----------------------------------------------------------------

ApprovalResult pressApproval(store::Session& s, const SheetRef& sheet, const ServerToday& today,
                             const std::function<void()>& passed)
{
    ApprovalResult r;
    const SheetType& type = typeOf(sheet);
    const ConfinedSelection c = confine(s.login, sheet.selection);
    if (!c.refusal.isEmpty()) {
        s.dialogs.message(c.refusal);
        r.outcome = ApprovalOutcome::Refused;
        return r;
    }
    // Tested once to ask at all, and again under the lock before writing.
    auto decide = [&](const SheetState& st) {
        if (!st.change.allowed) {
            s.dialogs.message(st.change.refusal);
            r.outcome = ApprovalOutcome::Refused;
            return false;
        }
        r.test = testStoredSheet(type, st.rows);
        if (!r.test.passed) {
            s.dialogs.message(r.test.message);
            r.outcome = ApprovalOutcome::TestFailed;
            return false;
        }
        if (st.rows.isEmpty()) {
            s.dialogs.message(QString::fromUtf8(NoSheetToApprove));
            r.outcome = ApprovalOutcome::NoRows;
            return false;
        }
        return true;
    };
    SheetState before;
    if (!store::guarded(s.dialogs, store::OnError::ServerText,
                        [&] { before = readSheet(s.db, s.login, c.selection, type.nr, today, false); }))
        return r;
    if (!decide(before))
        return r;
    // Called once the first check passes, before the question is shown.
    if (passed)
        passed();
    // Asked before anything is locked: the question may stay open a while.
    const bool yes = s.dialogs.askYesNo(QStringLiteral("Czy chcesz zatwierdzić arkusz ?"),
                                        QStringLiteral("Zatwierdzanie arkusza"));
    const QString table = sourceTable(c.selection.source);
    QDateTime now = QDateTime::currentDateTime();
    // Milliseconds dropped, keeping whole seconds in Data_zatw.
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    try {
        store::Transaction tx(s.db);
        const SheetState st = readSheet(s.db, s.login, c.selection, type.nr, today, true);
        // The locked reread may refuse what the first check passed if the sheet changed meanwhile.
        if (!decide(st))
            return r;
        // Approval is stored on the first section-1 row only, the row isApproved reads.
        const QVariant id = st.rows.first().value("id");
        const int n = s.db.execute("UPDATE " + table + " SET Zatwierdzil2 = ?, Data_zatw = ? WHERE Id = ?",
                                   {QString(yes ? ApprovedFlag : WithdrawnFlag),
                                    yes ? QVariant(now) : QVariant(QMetaType::fromType<QDateTime>()), id});
        if (n == 0)
            throw store::DbError(QString::fromUtf8(RowGone));
        tx.commit();
        // Read back after commit to report the flag actually stored.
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

ClearResult clearSheetPage(store::Session& s, const SheetRef& sheet, const ServerToday& today)
{
    ClearResult r;
    const SheetType& type = typeOf(sheet);
    const ConfinedSelection c = confine(s.login, sheet.selection);
    if (!c.refusal.isEmpty()) {
        s.dialogs.message(c.refusal);
        r.outcome = ClearOutcome::Refused;
        return r;
    }
    // The page disables the button on an approved sheet and on one the
    // laboratory may no longer change; only the organiser (after "Odblokuj
    // zatwierdzanie ") clears an approved one.
    const bool laboratory = !seesAllLaboratories(s.login);
    // An organiser is never refused here; a laboratory is refused on a closed or approved sheet.
    auto refusal = [&](const SheetState& st) -> QString {
        if (!laboratory)
            return {};
        if (!st.change.allowed)
            return st.change.refusal;
        return st.approved ? QString::fromUtf8(ApprovedSheetNotCleared) : QString();
    };
    QString refused;
    if (laboratory
        && !store::guarded(s.dialogs, store::OnError::ServerText,
                           [&] { refused = refusal(readSheet(s.db, s.login, c.selection, type.nr, today, false)); }))
        return r;
    if (!refused.isEmpty()) {
        s.dialogs.message(refused);
        r.outcome = ClearOutcome::Refused;
        return r;
    }
    // Clearing goes on only with yes to the first question and no to the second.
    if (!s.dialogs.askYesNo(QStringLiteral("Czy wyczyścić tabelę ?"), QStringLiteral("Czyszczenie tabeli"))
        || s.dialogs.askYesNo(QStringLiteral("Chcesz zrezygnować ?"), QStringLiteral("czyszczenie tabeli"))) {
        r.outcome = ClearOutcome::Declined;
        return r;
    }
    try {
        store::Transaction tx(s.db);
        refused = refusal(readSheet(s.db, s.login, c.selection, type.nr, today, true));
        if (!refused.isEmpty()) {
            s.dialogs.message(refused);
            r.outcome = ClearOutcome::Refused;
            return r;
        }
        // rows counts section-1 rows; the hidden sections' entries are emptied but not counted.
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
    // Only organisers may use the menu clear.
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
        // Called only for its locks on the round and the sheet; its result is not tested. Only
        // section 1 is cleared here, the hidden sections are left as they are.
        readSheet(s.db, s.login, c.selection, type.nr, serverToday, true);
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
    // Without a current row nothing is changed and false is returned.
    if (section1.current() < 0)
        return false;
    QDateTime now = QDateTime::currentDateTime();
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    section1.setValue("Blok", blocked);
    // Unblocking nulls Data_blok; blocking stamps it with whole seconds.
    section1.setValue("Data_blok", blocked ? QVariant(now) : QVariant());
    return true;
}

}  // namespace sheets
