#pragma once

#include "store/session.h"
#include "store/sharedops.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <vector>

namespace admin {

// --- Archiving ------------------------------------------------------------

// A check box of "Tabele do archiwizacji: " and the table it stands for, in
// archiving order. TQ_Historia and TQ_Ustawienia are never archived.
struct ArchiveBox {
    const char* caption;
    const char* table;
    bool tickedAtStart;
};
const std::vector<ArchiveBox>& archiveBoxes();

// "Rozszerzenie": the date as six digits YYMMDD.
QString archiveSuffix(const QDate& date);

inline constexpr const char* ArchiveWaitTitle = "Archiwizacja danych, proszę czekać...";
inline constexpr const char* TableListWaitTitle = "Odczyt tabel danych, proszę czekać...";

struct ArchiveOutcome {
    QStringList copied;   // the archive copies made
    QStringList refused;  // one line per table not copied, with the reason
};
// "Wykonaj archiwizację": copies each of `tables` (names of archiveBoxes(),
// letter case ignored; taken in archiving order) to table_suffix. A copy
// already made (an earlier archive the same day) is left as it is and told
// at the end; the others are made in one transaction, all or none (an
// error is told and nothing is copied). An empty suffix copies nothing; a
// suffix that cannot be part of a table name is refused.
ArchiveOutcome archiveTables(store::Database& db, store::Dialogs& d, const QString& suffix,
                             const QStringList& tables);

// "Podgląd tabel danych w systemie": the tables of the database.
QStringList databaseTables(store::Database& db, store::Dialogs& d);

// --- Table preview --------------------------------------------------------

inline constexpr const char* PreviewDesignCaption = "Tabela";
inline constexpr const char* PreviewRefused = "Nie masz uprawnień do podglądu tabeli.";

// The preview button: the SQL showing every column of `table`, ordered by
// `sortField` when it is not empty, or empty when nothing is to be shown
// (the user is told why, except for the design caption "Tabela"). The
// table must be one of the database's; the sort field is a comma list of
// its columns, each optionally followed by ASC or DESC, and is refused
// otherwise: it is not a place for SQL.
QString tablePreviewSql(store::Session& s, const QString& table, const QString& sortField);

// --- History --------------------------------------------------------------

// The items of "Sort." ("Data" first, the one at start).
QStringList historySortOrders();
// "Lista": TQ_Historia, every entry of the day typed in `dateText`
// (yyyy-mm-dd; empty: every entry), in `sortOrder` (one of
// historySortOrders(); the first otherwise). A date is the whole day, not
// its midnight. Throws store::DbError for a text that is not a date.
QString historySql(const QString& dateText, const QString& sortOrder, QVariantList& params);

// --- New year -------------------------------------------------------------

// The first target year offered when the scheme holds none earlier.
inline constexpr int EarliestTargetYear = 2013;
// The target-year selector's items on `today`: from 2013 (or the first year
// the scheme holds) to next year (or the last year it holds), so that next
// year's laboratory list can always be made.
QStringList targetYears(const QDate& today, const store::HeldYears& held = {});

// NothingAdded: the generation could copy nothing (the same year, a source
// year without laboratories, every code present already); the user is told
// so instead of "Nowy rok wygenerowano.".
enum class NewYearOutcome { NoYear, Declined, WrongPassword, Failed, Generated, NothingAdded };
struct NewYearResult {
    NewYearOutcome outcome = NewYearOutcome::Declined;
    int added = 0;
};
// The statement the box before the generation shows.
QString newYearStatementText(const QString& targetYear);
// "Generuj nowy rok": copies the laboratories of the session's year into
// `targetYear`, leaving out the codes the target year has already, through
// the working table TQ_lab_kopia; the questions, the password and the box
// with the statement come first, then one transaction.
NewYearResult generateNewYear(store::Session& s, const QString& targetYear);
// What the generation says when it copies nothing.
QString newYearSameYearText(const QString& year);
QString newYearEmptySourceText(const QString& sourceYear);
QString newYearNothingAddedText(const QString& sourceYear, const QString& targetYear);

}  // namespace admin
