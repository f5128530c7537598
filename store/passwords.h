#pragma once

#include "store/dialogs.h"

#include <QString>

namespace store {

// The fixed passwords behind which the program keeps its destructive or
// administrative operations. Only their digests are built in: the words are
// given to the users, not to whoever reads the program.
enum class BuiltInPassword {
    Administrator,  // menu "Inne", "Administrator" (9 characters)
    NewYear,        // "Generuj nowy rok" (7)
    Correction,     // "Popraw" and "Usuń" of the calculations (3)
    Deletion        // "Usuń arkusze" and "Kasowanie rundy": one word for both (2)
};

// True when `typed` is the password, letter case and all.
bool isBuiltInPassword(BuiltInPassword which, const QString& typed);

// Asks for the password in a masked input box captioned `caption` (with
// `prompt`); true when the answer is it. A wrong answer or a cancelled box
// gives false and shows nothing. Dialogs that stand for the passwords (a
// batch job confirmed on its command line) are not asked.
bool askBuiltInPassword(Dialogs& d, BuiltInPassword which, const QString& caption, const QString& prompt = {});

}  // namespace store
