#pragma once

#include "store/session.h"

#include <QString>

namespace calc {

// The workstation's decimal separator: numbers written as text into Dane
// and read back from it use a comma, as on a Polish workstation.
inline constexpr char WorkstationSeparator = ',';

enum class TransferOutcome { NoRound, AlreadyTransferred, Declined, Failed, Transferred };
struct TransferResult {
    TransferOutcome outcome = TransferOutcome::Failed;
    int rows = 0;       // calculation rows appended
    int sheetRows = 0;  // sheet rows read
};

// The label beside "Przekazanie do obliczeń" after a transfer.
QString transferCountText(int rows);

// "Przekazanie do obliczeń": every filled result of the round's sheets
// becomes one TQ_Badania row per laboratory, sample and component, and the
// round takes the status "Ba". The rows and the status are written in one
// transaction: an error leaves the round as it was, so a second attempt
// never doubles rows. Progress goes to Dialogs::progress per sheet row.
TransferResult transferRound(store::Session& s, const QString& round);

}  // namespace calc
