#pragma once

#include "admin/labs.h"
#include "store/session.h"

#include <QString>

namespace sheets {

// Generation goes on after this warning (%1: the round, %2: the template
// rows and the columns a laboratory can never fill in).
inline constexpr const char* UnreachableMethodWarning =
    "Uwaga: w szablonie rundy %1 są wiersze bez kodu metody, którego laboratorium nie może wpisać: %2. "
    "Arkusz z wynikiem w takim wierszu nie przejdzie testu poprawności.";

struct GenerationRequest {
    GenerationRequest() = default;
    GenerationRequest(const QString& r, bool all = true) : round(r), allLaboratories(all) {}
    QString round;                // Probka of the current round
    bool allLaboratories = true;  // "wszystkie Laboratoria"
    // The selected laboratory, for a run with the switch cleared; an empty
    // code (an empty list, or a row without a code) is refused.
    QString labCode;
    QString labName;
    bool checkTemplateRound = true;  // "kontroluj nr rundy szablonu"
    admin::LabSort order = admin::LabSort::ByNr;
};

enum class GenerationOutcome {
    NoRound,           // the round is gone (deleted on another workstation)
    AlreadyGenerated,  // "Ge" with the switch ticked
    Transferred,       // "Ba"
    NotALaboratory,    // a code of statistics was selected
    NoLaboratoryCode,  // one laboratory, but its row has no code
    Declined,
    NothingToWrite,    // no template rows for the round, or no laboratories
    Failed,  // database error: nothing was written
    Generated
};
struct GenerationResult {
    GenerationOutcome outcome = GenerationOutcome::Failed;
    int laboratories = 0;  // laboratories given sheets
    int rows = 0;          // sheet rows written
    bool statusSet = false;
};

// "Generuj arkusze": copies the template rows of the round's sheet type and
// round number once per laboratory of the round's year (laboratories only,
// never the codes of statistics) or for the selected laboratory. All rows,
// and the status "Ge" of an all-laboratories run, are written in one
// transaction. A one-laboratory run never changes the status, and a run
// that would write no sheet row says so and changes nothing.
GenerationResult generateSheets(store::Session& s, const GenerationRequest& request);

enum class DeletionOutcome { WrongPassword, NoRound, Transferred, Declined, Failed, Deleted };
struct DeletionResult {
    DeletionOutcome outcome = DeletionOutcome::Failed;
    int rows = 0;    // sheet rows deleted
    QString reason;  // the server's text of a failed deletion
};

// "Usuń arkusze": behind the password and two questions, deletes the round's
// sheets of the round's own year and the round row together, or nothing.
DeletionResult deleteSheets(store::Session& s, const QString& round);

}  // namespace sheets
