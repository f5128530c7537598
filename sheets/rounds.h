#pragma once

#include "store/session.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>

namespace sheets {

// Round status, TQ_Probki.Status.
namespace roundstatus {
inline constexpr const char* Generated = "Ge";
inline constexpr const char* Transferred = "Ba";
}  // namespace roundstatus

// Row colours of the rounds list and the texts of its legend "Statusy:".
inline constexpr const char* DeclaredColour = "#D7D7D7";
inline constexpr const char* GeneratedColour = "#FFFFAA";
inline constexpr const char* TransferredColour = "#B7F9B5";
inline constexpr const char* DeclaredLegend = "Rundy zadeklarowane";
inline constexpr const char* GeneratedLegend = "Ge - wygenerowano arkusze rejestracyjne";
inline constexpr const char* TransferredLegend = "Ba - przekazano do obliczeń";
// Background of a row with this status.
QString rowColourForStatus(const QString& status);

// Items of the round-number list: empty, then 1 to 5.
QStringList roundNumberItems();
// A round number is one of those items and nothing else.
bool isRoundNumber(const QString& text);
inline constexpr const char* InvalidRoundNumberMessage = "Numer rundy może być pusty albo od 1 do 5.";
// The earliest deadline the date field offers.
inline constexpr int EarliestDeadlineYear = 2011;

// The rounds of the session's year, in the list's order.
QString roundsListSql(const store::Session& s, QVariantList& params);

struct RoundInfo {
    QString code;  // Probka
    int nr = 0;    // sheet type
    QString year;  // Rok, text
    QString status;
};
std::optional<RoundInfo> findRound(store::Database& db, const QString& code);
// The same inside a transaction, holding the round's row until it ends.
// Operations that change a round and its sheets take the round first and
// the sheets after, so that two of them never wait for each other.
std::optional<RoundInfo> lockRound(store::Database& db, const QString& code);

enum class AddRoundOutcome { NoPrefix, InvalidNumber, Exists, Declined, Failed, Added };
struct AddRoundResult {
    AddRoundOutcome outcome;
    QString code;
};
// "Dodaj rundę": declares the round prefix + year + number after the
// existence check and the two questions. The "+RD" entry is written as soon
// as a prefix and a valid round number are chosen; a failure to write it
// does not stop the round.
AddRoundResult addRound(store::Session& s, const QString& prefix, const QString& roundNumber);

// Only class 0 may edit rounds (deadline, status).
bool canEditRounds(const store::LoginState& login);

}  // namespace sheets
