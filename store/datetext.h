#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace store {

// Dates and times as a Polish user writes them: 13.12.2026 and
// 13.12.2026 00:43. Every grid, field and label that shows a stored date
// goes through these, so that no screen shows a driver's raw text.
QString dateText(const QDate& date);
// A stored date or time (a QDateTime, a QDate, or the text a driver hands
// over: ISO with or without "T" and milliseconds). Midnight shows the date
// alone. Anything that is not a date is returned as its own text.
QString dateTimeText(const QVariant& value);
// The date and time a stored value stands for; invalid when it is none.
QDateTime storedDateTime(const QVariant& value);

// What a user types for a date: 2026-12-13 or 13.12.2026 (also 13.12.26 is
// not taken: the year is written whole). Invalid when the text is not one.
QDate parseTypedDate(const QString& text);
// The same with an optional time of day: "13.12.2026 00:43",
// "2026-12-13 00:43:34", "2026-12-13T00:43:34".
QDateTime parseTypedDateTime(const QString& text);

// How messages name the two forms.
inline constexpr const char* TypedDateForms = "rrrr-mm-dd lub dd.mm.rrrr";

}  // namespace store
