#pragma once

#include <QLocale>
#include <QString>
#include <QVariant>

namespace sheets {

// Result and uncertainty columns of the sheet grids (Wynik1..3, Niepewn1..3).
bool isNumberField(const QString& field);

// A value typed into a result or uncertainty cell, checked before it goes
// into the data set.
struct CellInput {
    bool accepted = false;
    QVariant value;   // the number rounded as the column stores it; null for an emptied cell
    QString message;  // why the text was refused; the cell keeps its previous value
};

// Takes the text typed into cell `field` of `table` (TQ_Arkusze or
// TQ_Szablony): blanks around it ignored, a decimal comma or point, an
// optional sign; an empty text empties the cell. Refuses text that is not a
// number and a number too large for the column's decimal(p,s) declaration
// in the schema, naming the limit. The accepted value is rounded to the
// column's scale, half away from zero (store::roundDecimal), as every
// backend stores it. The grid's editor calls it and shows `message`.
CellInput parseCellText(const QString& field, const QString& text, const QString& table = "TQ_Arkusze");

// Takes the text typed into sign cell `field` (zn1..zn3): "<" or ">", and
// "x" or "X" where the sheet marks untested samples (`untestedAllowed`);
// blanks around the sign are ignored, and blanks only are no sign (null).
// Anything else is refused, the message naming what the sheet allows.
CellInput parseSignText(const QString& field, const QString& text, bool untestedAllowed);

// A result or uncertainty as the grid shows it: format "0.000", the
// locale's decimal separator; empty for a null value.
QString displayNumber(const QVariant& value, const QLocale& locale = QLocale());

}  // namespace sheets
