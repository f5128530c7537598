#pragma once

#include "sheets/sheettypes.h"
#include "store/session.h"

namespace store {
class DataSet;
}

namespace sheets {

// What the page knows when a button of the method panel is pressed.
struct MethodPanelState {
    bool registrationMode = false;  // mode indicator red
    bool gridEditable = false;      // the sheet's grid takes typing (false on an approved sheet)
    bool columnEntered = false;     // a column of the grid was entered since the program started
};

enum class MethodOutcome {
    Ignored,     // outside registration mode, before a column was entered (types 1 and 2), or no such button
    OtherRow,    // an extraction button on a row it does not act on
    Refused,     // the grid is read-only; the message was shown
    Cancelled,   // "I" without a description; "Nie opisano metody, wpis anulowany." was shown
    Written      // the code (or the empty text of a clear bar) is in the current row
};

inline constexpr const char* MethodRefusedOnReadOnlySheet =
    "Arkusz jest zatwierdzony: kodu metody nie można zmienić.";
inline constexpr const char* MethodNotDescribed = "Nie opisano metody, wpis anulowany.";

// A button of the method panel of `type` pressed on the current row of the
// page's section-1 data set. `code` is the button's code, OtherMethodCode
// for "I", or empty for the list's clear bar. The change is made with
// DataSet::setValue on the current row (which goes into edit state) and is
// posted with the next save, as a typed value is. "I" asks for the
// description (kept as the login state's method note) and appends it with
// the list's prefix to Uwagi. Nothing is written where the grid itself
// could not be typed into.
MethodOutcome pressMethodButton(store::Session& s, const SheetType& type, MethodKind kind, const QString& code,
                                store::DataSet& section1, const MethodPanelState& state);

}  // namespace sheets
