#pragma once

#include "sheets/sheetops.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace sheets {

// Results of one laboratory's sheet typed elsewhere and handed over as
// text, one line per component row of section 1:
//
//   Lp;Skladnik;zn1;Wynik1;Niepewn1;zn2;Wynik2;Niepewn2;zn3;Wynik3;Niepewn3;Mineral_Ekstrakcja;Detekcja;Uwagi
//   1;pH w KCl;;6,12;0,1;;6,08;0,1;;6,15;0,1;;P;
//
// The first line names the columns (letter case ignored, any order); Lp and
// Skladnik are required and find the sheet row, every other column is
// optional and only the columns named are written (an empty field empties
// the cell). Fields are separated by ";"; a field in double quotes may hold
// ";" and doubled quotes. Numbers take a decimal comma or point and are
// checked as a typed cell is (cellinput.h). Signs are "<", ">", a blank or
// empty ("x"/"X" too where a sign marks an untested sample). Where the
// panel gives the method codes, a code must be one of its list, and an
// extraction code can change only on the rows its buttons act on. Empty
// lines and lines beginning with "#" are skipped.
struct EntryProblem {
    int line = 0;  // 1-based line of the text; 0 for the sheet as a whole
    QString text;
};
struct EntryResult {
    bool written = false;
    int rows = 0;                  // sheet rows written
    QList<EntryProblem> problems;  // every problem found; nothing is written when there is one
};

// Writes the lines into the sheet in one transaction, or nothing when any
// line has a problem. The sheet must exist, must not be approved and must be
// the login's to change now (mayChangeSheet), all checked again under the
// sheet's lock in the transaction that writes; the selection is confined to
// what the login may see.
EntryResult enterResults(store::Session& s, const SheetRef& sheet, const QString& text,
                         const ServerToday& today = serverToday);
// The same for the bytes of a file, which must be UTF-8 (a byte-order mark
// is skipped); any other file is refused with the line where it stops
// being UTF-8, and nothing is written.
inline constexpr const char* NotUtf8Message =
    "Plik nie jest zapisany w kodowaniu UTF-8: zapisz go jako UTF-8 i wczytaj ponownie.";
EntryResult enterResultsFromFile(store::Session& s, const SheetRef& sheet, const QByteArray& bytes);

}  // namespace sheets
