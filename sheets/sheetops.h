#pragma once

#include "sheets/sections.h"
#include "sheets/sheettest.h"
#include "store/session.h"

#include <QHash>
#include <QVector>
#include <functional>

namespace store {
class DataSet;
}

namespace sheets {

// One sheet as the page shows it: the page's selection and the sheet type
// of the active sheet page. Every operation below confines the selection to
// what the login may see (sections.h) before it reads or writes.
struct SheetRef {
    SheetSelection selection;
    int nr = 0;
};

// The stored rows of section 1 of a sheet in the page's order, every field
// under its name in lower case, read from the confined selection (nothing
// when the selection is refused). For batch work that has no data set, such
// as testing a sheet from the command line. Throws store::DbError.
QVector<StoredRow> storedSheet(store::Session& s, const SheetRef& sheet);
// The sheet test over such rows.
SheetTestResult testStoredSheet(const SheetType& type, const QVector<StoredRow>& rows);

// ---- Who may change a sheet now ------------------------------------------------

inline constexpr const char* SheetClosedAfterDeadline =
    "Termin badań rundy %1 minął (%2): arkusz można już tylko przeglądać.";
inline constexpr const char* SheetClosedNoDeadline = "Runda %1 nie ma terminu badań: arkusz można tylko przeglądać.";
inline constexpr const char* SheetClosedTransferred =
    "Runda %1 została przekazana do obliczeń: arkusz można już tylko przeglądać.";

struct SheetChange {
    bool allowed = true;
    QString refusal;  // why not, for the user
};
// Whether the login may change the sheet now: register, clear, approve or
// withdraw. The organiser's staff (classes 0 to 2) always may. A laboratory
// may while its round is open: up to and including the deadline day by the
// server's date, and not once the round was handed over to calculation; a
// round without a deadline is closed, as the deadline check says. A sheet
// without rows has nothing to change and is not refused here. Every path
// that changes a sheet asks this. Throws store::DbError.
SheetChange mayChangeSheet(store::Database& db, const store::LoginState& login, const SheetSelection& requested,
                           int nr, const ServerToday& today = serverToday);

inline constexpr const char* ApprovedSheetNotChanged =
    "Arkusz jest zatwierdzony: wyniki można wpisać dopiero po wycofaniu zatwierdzenia.";

// A post of the page's grid on a sheet row (entry in the window): in one
// transaction the sheet's round and rows are locked, the login's right to
// change the sheet now and, unless `approvedToo`, that the sheet is not
// approved are checked, and `write` runs. Throws store::DbError with the
// refusal, so that nothing is written.
void guardSheetWrite(store::Session& s, const SheetRef& sheet, bool approvedToo, const std::function<void()>& write,
                     const ServerToday& today = serverToday);

// ---- "Rejestracja" -----------------------------------------------------------

inline constexpr const char* OrganiserLabRefused = "Wpis niemożliwy w ramach VimraWL.";

// "Rejestracja" (and "Unieważnij wynik", before it asks for the row): writes
// the history entry "REJ", then refuses the organiser's own laboratory on sheets with its
// message. On true the page makes the grids of unapproved sheets editable,
// turns the indicator red, enables "Zapisz" and the navigator; either way it
// has already disabled every approval box. A failing history write is
// shown and refuses too.
bool startRegistration(store::Session& s, const SheetSelection& requested);

// ---- Approval ---------------------------------------------------------------

enum class ApprovalOutcome {
    Refused,     // the selection is not the login's to approve; the message was shown
    TestFailed,  // the sheet test's message was shown; test.row is the row to make current
    NoRows,      // the page shows no sheet; the message was shown
    Approved,    // Zatwierdzil2 "True", Data_zatw the workstation's time
    Withdrawn,   // any answer but Yes: "False" and an empty time
    Failed       // the database refused; its text was shown, nothing changed
};
struct ApprovalResult {
    ApprovalOutcome outcome = ApprovalOutcome::Failed;
    SheetTestResult test;
    // Read back after the write: true disables the sheet's "Wyczyść" and
    // approval box, false enables both. Unchanged on Refused/TestFailed/Failed.
    bool approved = false;
};
inline constexpr const char* NoSheetToApprove = "Brak arkusza do zatwierdzenia.";

// The approval box pressed ("Zatwierdź i wyślij"): runs the sheet test on
// the stored sheet, asks "Czy chcesz zatwierdzić arkusz ?" and writes the
// flag and its time on the sheet's first row. The question is asked before
// the sheet is locked; the test then runs again on the rows read inside the
// transaction that writes, so a sheet changed meanwhile is not approved.
// Refused for a login that may not change the sheet now. The page saves its
// pending edits before calling and re-reads the section after; the box
// itself never toggles on its own click.
// `passed` is called once the test has passed, before the question, so that
// the page shows the pass while the user answers.
ApprovalResult pressApproval(store::Session& s, const SheetRef& sheet, const ServerToday& today = serverToday,
                             const std::function<void()>& passed = {});

// ---- Clearing ----------------------------------------------------------------

enum class ClearOutcome {
    Declined,  // a question was answered so that nothing happens
    Refused,   // not the login's to clear; the message was shown
    Failed,    // the database refused; its text was shown, nothing was cleared
    Cleared
};
struct ClearResult {
    ClearOutcome outcome = ClearOutcome::Failed;
    int rows = 0;  // rows of section 1 cleared
};
inline constexpr const char* ApprovedSheetNotCleared = "Arkusz jest zatwierdzony: nie można go wyczyścić.";
inline constexpr const char* OrganiserOnly = "Ta operacja jest dostępna tylko dla organizatora badań.";

// "Wyczyść" of a sheet page: after "Czy wyczyścić tabelę ?" and "Chcesz
// zrezygnować ?" empties in one transaction the signs, results,
// uncertainties and remarks of section 1, its method codes on the rows the
// sheet-type table names, and the signs, results, uncertainties and remarks
// of the type's hidden sections. No history entry. A laboratory cannot clear
// an approved sheet, nor any sheet it may not change now (the page keeps the
// button disabled; this guards it, again inside the transaction). A method
// code is emptied only where the panel can put one back: what only the
// template sets stays. The page posts its pending edits before calling and
// re-reads the sections after.
ClearResult clearSheetPage(store::Session& s, const SheetRef& sheet, const ServerToday& today = serverToday);

// Menu "Operacje", "Wyczyść arkusz" (organiser only): names the sheet page,
// asks "Czy wyczyścić arkusz ?" and "Chcesz zrezygnować ?", writes the
// history entry "DEL", then clears section 1 only (as "Wyczyść" does) in one
// transaction, whatever the approval; the approval flag and time stay.
ClearResult clearSheetFromMenu(store::Session& s, const SheetRef& sheet);

// ---- The other items of the menu "Operacje" ------------------------------------

// "Odblokuj Rejestrację": true when the page may enable "Rejestracja" (until
// the next deadline check).
bool askUnlockRegistration(store::Dialogs& d);
// "Odblokuj Statystykę": true when the confirmation statistics' grid may be
// made editable.
bool askUnlockStatistics(store::Dialogs& d);
// "Unieważnij wynik": true when the page goes on with startRegistration,
// shows the columns Blok1..Blok3 and makes all eleven grids editable.
bool askInvalidateResults(store::Dialogs& d);
// "Unieważnij arkusz": true when the page shows and enables the box
// "Blokada" and the field Data_blok on the mineral-soils page.
bool askInvalidateSheet(store::Dialogs& d);

// The box "Blokada" ticked or cleared on the current row of a section-1
// data set: Blok set, Data_blok stamped with the workstation's time (emptied
// when the block is lifted). Posted with the next save. Returns false when
// the data set has no current row.
bool setRowBlock(store::DataSet& section1, bool blocked);

}  // namespace sheets
