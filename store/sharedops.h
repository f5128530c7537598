#pragma once

#include "store/session.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

namespace store {

// History status codes (TQ_Historia.Status).
namespace history {
inline constexpr const char* Login = "LOG";
inline constexpr const char* Registration = "REJ";
inline constexpr const char* Generation = "GEN";
inline constexpr const char* SheetDeletion = "UAR";
inline constexpr const char* RoundAdded = "+RD";
inline constexpr const char* Transfer = "BAD";
inline constexpr const char* SheetCleared = "DEL";
}  // namespace history

// The organiser's own laboratory.
inline constexpr const char* OrganiserLab = "VimraWL";

// Next identifier of TQ_Arkusze or TQ_Badania: the largest Id plus 1 (1 on an
// empty table). Must run inside the caller's transaction: it locks the table
// for appending so that two workstations never get the same identifiers.
int nextId(Database& db, const QString& table);

// The years the scheme holds laboratories or rounds for; 0 for both when
// it holds none. Throws DbError.
struct HeldYears {
    int first = 0;
    int last = 0;
};
HeldYears heldYears(Database& db);
// A year list of the window: from `earliest` (or the first year held when
// it is earlier) to the year after `today` (or the last year held when it
// is later), so that a year just ended can still be finished and the next
// one prepared, whatever the clock says.
QStringList yearList(int earliest, const QDate& today, const HeldYears& held = {});
// The transaction of an operation on calculation rows of whole samples
// (calculation, transfer, formatting, deletion, the trial copy). It holds
// a lock on each sample until it ends, so that two workstations working on
// the same sample take turns and the stored rows are always those of one
// run after the other. On SQLite the transaction itself, begun IMMEDIATE,
// holds the file for writing; on the servers each sample's lock is a named
// lock of the transaction, taken in a fixed order so that two transactions
// never wait for each other crosswise. A lock not granted within the
// database's lockWait() throws a DbError of kind Busy that names the samples;
// nothing is written then.
class SampleTransaction {
public:
    SampleTransaction(Database& db, const QStringList& samples);
    // Locks more samples (a year's, once read inside the transaction). Call
    // it once per transaction, with every sample, as the order counts.
    void lock(const QStringList& samples);
    // The samples locked so far, as given.
    const QStringList& samples() const { return m_samples; }
    void commit() { m_tx->commit(); }

private:
    Database& m_db;
    std::optional<Transaction> m_tx;
    QStringList m_samples;
};

// Server date, first form: text yyyy-mm-dd.
QString serverDate(Database& db);
// Server date and time, second form: text beginning yyyy-mm-dd.
QString serverDateTime(Database& db);

// Appends a history entry with the login state's history status, the login
// code as typed and the workstation clock. Written straight to TQ_Historia,
// in a transaction of its own (or the caller's). Throws DbError.
void appendHistory(Session& s);
// Sets the history status, then appends.
void appendHistory(Session& s, const QString& status);
// The same for operations that go on whatever happens to their history
// entry: an error is reported on standard error (with the server's text) and
// swallowed. Returns whether the entry was written. Call it outside the
// operation's own transaction, which a failed entry would otherwise spoil.
bool appendHistoryOrReport(Session& s, const QString& status);

// The sign of a result as it counts (zn1..zn3 of a sheet, Zn of a
// calculation row): "<", ">" or "x" without the blanks around it. A sign
// made of blanks only (one blank, or two in zn2 and zn3) is no sign: the
// result is a plain one, and asks for its uncertainty like any other.
QString resultSign(const QVariant& stored);
inline bool hasResultSign(const QVariant& stored) { return !resultSign(stored).isEmpty(); }

// Reserved laboratory codes: rows of statistics, not laboratories.
bool isReservedCode(const QString& kodLab);
// The eight reserved codes in the order of their Lp.
QStringList reservedCodes();
// Codes left out of the statistics lists (charts, confirmation statistics).
QStringList statisticsListExclusions();
// The pair of reserved codes the laboratory list hides for an assessment.
QStringList laboratoryListExclusions(Assessment a);
// SQL condition "AND Kod_lab NOT IN (?, ?...)" with its values appended to params.
QString excludeCodes(const QString& column, const QStringList& codes, QVariantList& params);

// The three ways a database error is treated.
enum class OnError {
    Ignore,        // posting with "Zapisz": nothing is shown
    FixedMessage,  // a fixed text such as "Błąd."
    ServerText     // the server's text in the standard error box
};
// Runs `action`; on DbError treats it as `policy` says and returns false.
bool guarded(Dialogs& d, OnError policy, const std::function<void()>& action, const QString& fixedMessage = {});

}  // namespace store
