#pragma once

#include "store/session.h"
#include "store/sharedops.h"

#include <QDate>

#include <QString>
#include <QStringList>
#include <functional>

namespace app {

inline constexpr const char* YearChangeWait = "Proszę czekać, trwa przygotowanie tabel ...";

// The first year the year selector offers when the scheme holds none earlier.
inline constexpr int EarliestSelectableYear = 2011;

// The years the year selector offers on `today`: from 2011 (or the first
// year the scheme holds) to next year (or the last year it holds).
QStringList selectableYears(const QDate& today, const store::HeldYears& held = {});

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
