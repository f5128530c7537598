/*
 * Supplies the year and laboratory selectors' lists and carries out a year change. selectableYears
 * hands the earliest year and the held years to store::yearList. laboratorySelectorCodes reads the
 * distinct codes of one numeric year. changeYear runs runYearChange inside store::guarded, so an
 * error thrown by setYear or any reload shows the server's text and gives false.
 */
#include "app/core/navigation.h"

#include "store/sharedops.h"

#include <QSqlQuery>

namespace app {

QStringList selectableYears(const QDate& today, const store::HeldYears& held)
{
    return store::yearList(EarliestSelectableYear, today, held);
}

QStringList laboratorySelectorCodes(store::Database& db, const QString& year)
{
    bool numeric = false;
    // A year text that is not a number, such as an empty selector, gives an empty list without
    // touching the database.
    const int y = year.toInt(&numeric);
    QStringList codes;
    if (!numeric)
        return codes;
    QSqlQuery q = db.query("SELECT DISTINCT Kod_lab FROM TQ_Laboratoria WHERE Rok = ? ORDER BY Kod_lab", {y});
    while (q.next()) {
        const QString code = q.value(0).toString();
        // Empty codes and reserved statistics codes are dropped, so the list can be shorter than
        // the rows read.
        if (!code.isEmpty() && !store::isReservedCode(code))
            codes << code;
    }
    return codes;
}

void runYearChange(store::Session& s, const QString& year, const std::function<void(bool)>& reloads)
{
    // The year is taken before the waiting window opens, and its result is what the reloads
    // receive.
    const bool assessmentChanged = s.setYear(year);
    // The waiting window closes also when a reload fails: left open it would
    // tell the user to wait for nothing.
    store::WaitNotice wait(s.dialogs, QString::fromUtf8(YearChangeWait));
    if (reloads)
        reloads(assessmentChanged);
}

bool changeYear(store::Session& s, const QString& year, const std::function<void(bool)>& reloads)
{
    return store::guarded(s.dialogs, store::OnError::ServerText, [&] { runYearChange(s, year, reloads); });
}

}  // namespace app
