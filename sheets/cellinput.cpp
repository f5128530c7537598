#include "sheets/cellinput.h"

#include "store/database.h"
#include "store/schema.h"

#include <QRegularExpression>
#include <cmath>

namespace sheets {

namespace {

const store::Column* decimalColumn(const QString& field, const QString& table)
{
    const store::Table* t = store::findTable(table);
    const store::Column* c = t ? t->column(field) : nullptr;
    return c && c->type == store::ColumnType::Decimal ? c : nullptr;
}

// The limit as a user types it: "9999999,999".
QString limitText(const store::Column& c)
{
    const double largest = std::pow(10.0, c.width - c.scale) - std::pow(10.0, -c.scale);
    QLocale polish(QLocale::Polish);
    polish.setNumberOptions(QLocale::OmitGroupSeparator);
    return polish.toString(largest, 'f', c.scale);
}

}  // namespace

bool isNumberField(const QString& field)
{
    static const QRegularExpression re("^(Wynik|Niepewn)[123]$", QRegularExpression::CaseInsensitiveOption);
    return re.match(field).hasMatch();
}

double largestValue(const QString& field, const QString& table)
{
    const store::Column* c = decimalColumn(field, table);
    return c ? std::pow(10.0, c->width - c->scale) - std::pow(10.0, -c->scale) : 0.0;
}

CellInput parseCellText(const QString& field, const QString& text, const QString& table)
{
    CellInput r;
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        r.accepted = true;  // an emptied cell is stored as NULL
        return r;
    }
    static const QRegularExpression number(R"(^[+-]?(\d+([.,]\d*)?|[.,]\d+)$)");
    if (!number.match(t).hasMatch()) {
        r.message = QString("„%1” nie jest liczbą. Wpisz liczbę, np. 12,5.").arg(t);
        return r;
    }
    QString plain = t;
    plain.replace(',', '.');
    bool ok = false;
    const double v = plain.toDouble(&ok);
    const store::Column* c = decimalColumn(field, table);
    if (!ok || !c) {
        r.message = QString("„%1” nie jest liczbą. Wpisz liczbę, np. 12,5.").arg(t);
        return r;
    }
    const double rounded = store::roundDecimal(v, c->scale);
    if (!std::isfinite(rounded) || std::fabs(rounded) >= std::pow(10.0, c->width - c->scale)) {
        r.message = QString("Liczba %1 jest za duża: w tej kolumnie mieści się wartość od -%2 do %2.")
                        .arg(t, limitText(*c));
        return r;
    }
    r.accepted = true;
    r.value = rounded;
    return r;
}

QString displayNumber(const QVariant& value, const QLocale& locale)
{
    if (value.isNull() || value.toString().isEmpty())
        return {};
    bool ok = false;
    const double v = value.toDouble(&ok);
    if (!ok)
        return value.toString();
    QLocale l = locale;
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    // Half away from zero, as the stored values themselves were rounded.
    return l.toString(store::roundDecimal(v, 3), 'f', 3);
}

}  // namespace sheets
