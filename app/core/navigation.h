#pragma once

#include "store/session.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace app {

inline constexpr const char* YearChangeWait = "Proszę czekać, trwa przygotowanie tabel ...";

// The years the year selector offers: 2011 to 2025, and the workstation's
// current year when it is later, so that the program starts on it.
QStringList selectableYears(int currentYear);

// The laboratory selector's list: the laboratory codes of the year, without
// the reserved codes of statistics rows. Throws store::DbError.
QStringList laboratorySelectorCodes(store::Database& db, const QString& year);

// The year change: takes the year (choosing the assessment by it), then runs
// the reloads under the waiting window. `reloads` receives whether the
// assessment changed. A failing reload ends the change there and throws
// store::DbError.
void runYearChange(store::Session& s, const QString& year, const std::function<void(bool assessmentChanged)>& reloads);
// The same from the year selector: a failure shows the server's text.
// Returns true when every reload ran.
bool changeYear(store::Session& s, const QString& year, const std::function<void(bool assessmentChanged)>& reloads);

}  // namespace app
