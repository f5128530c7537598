/*
 * Checks text typed into the sheet grids' number and sign cells, and formats stored numbers for
 * display. parseCellText finds the field's decimal column in the schema and leaves range and
 * rounding to store::checkValue. parseSignText accepts only a few sign strings. Both return a
 * CellInput holding either an accepted value or a refusal message.
 */
#include "sheets/cellinput.h"

#include "store/database.h"
#include "store/dberrors.h"
#include "store/schema.h"
#include "store/sharedops.h"

#include <QRegularExpression>
#include <cmath>

namespace sheets {

namespace {

const store::Column* decimalColumn(const QString& field, const QString& table)
{
    const store::Table* t = store::findTable(table);
    const store::Column* c = t ? t->column(field) : nullptr;
    // Yields null for an unknown table, an unknown field or a non-decimal column, and
    // parseCellText refuses all three as not a number.
    return c && c->type == store::ColumnType::Decimal ? c : nullptr;
}

}  // namespace

bool isNumberField(const QString& field)
{
    // Matches whole names only, in any case: "Wynik1" and "niepewn3" pass, while "Wynik4" and
    // "Wynik10" do not.
    static const QRegularExpression re("^(Wynik|Niepewn)[123]$", QRegularExpression::CaseInsensitiveOption);
    return re.match(field).hasMatch();
}

CellInput parseCellText(const QString& field, const QString& text, const QString& table)
{
    // The same rule as every grid's editor: the column's declaration decides.
    CellInput r;
    const store::Column* c = decimalColumn(field, table);
    if (!c) {
        r.message = store::refusalSentence(store::DbErrorKind::NotNumber, field);
        return r;
    }
    const store::CheckedValue checked = store::checkValue(*c, text);
    if (!checked.error.isEmpty()) {
        r.message = checked.error;
        return r;
    }
    r.accepted = true;
    r.value = checked.value;
    return r;
}

CellInput parseSignText(const QString& field, const QString& text, bool untestedAllowed)
{
    CellInput r;
    const QString sign = store::resultSign(text);  // blanks only: no sign
    // "x" counts only when untestedAllowed is set; otherwise it falls through to the refusal.
    const bool untested = untestedAllowed && (sign == QLatin1String("x") || sign == QLatin1String("X"));
    if (sign.isEmpty() || sign == QLatin1String("<") || sign == QLatin1String(">") || untested) {
        r.accepted = true;
        r.value = sign.isEmpty() ? QVariant() : QVariant(sign);
        return r;
    }
    // With untestedAllowed set, the list reads "<, >, x lub puste pole"; without it, it reads "<,
    // > lub puste pole".
    r.message = QString("%1: znak „%2” jest niedozwolony (dozwolone: <, >%3 lub puste pole).")
                    .arg(field, sign, untestedAllowed ? ", x" : "");
    return r;
}

QString displayNumber(const QVariant& value, const QLocale& locale)
{
    // Null and empty text both show as an empty cell, and text that does not parse as a number is
    // shown as it stands.
    if (value.isNull() || value.toString().isEmpty())
        return {};
    bool ok = false;
    const double v = value.toDouble(&ok);
    if (!ok)
        return value.toString();
    QLocale l = locale;
    // Turns off group separators, so in a locale with a decimal comma 1234.5 shows as "1234,500".
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    // Half away from zero, as the stored values themselves were rounded.
    return l.toString(store::roundDecimal(v, 3), 'f', 3);
}

}  // namespace sheets
