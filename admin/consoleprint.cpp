#include "admin/consoleprint.h"

#include "office/spreadsheet.h"
#include "store/schema.h"

#include <QDateTime>

#include <optional>
#include <vector>

namespace admin {

namespace {

// The declared table a table outside the schema was copied from: an archive
// copy "<table>_<suffix>" (the longest declared name that fits, so that
// TQ_Badania_test_261212 is a copy of TQ_Badania_test) or the new year's
// working copy of the laboratories.
const store::Table* copiedFrom(const QString& table)
{
    if (table.compare(QLatin1String("TQ_lab_kopia"), Qt::CaseInsensitive) == 0)
        return store::findTable(QStringLiteral("TQ_Laboratoria"));
    const store::Table* best = nullptr;
    for (const auto& t : store::schemaTables())
        if (table.size() > t.name.size() + 1 && table.startsWith(t.name + '_', Qt::CaseInsensitive)
            && (!best || t.name.size() > best->name.size()))
            best = &t;
    return best;
}

// A column no declaration describes is written by the type the database
// gave its value.
std::optional<store::ColumnType> typeOfValue(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort: return store::ColumnType::Int;
    case QMetaType::Double:
    case QMetaType::Float: return store::ColumnType::Decimal;
    case QMetaType::QDateTime:
    case QMetaType::QDate:
    case QMetaType::QTime: return store::ColumnType::DateTime;
    case QMetaType::QString: return store::ColumnType::Varchar;
    default: return std::nullopt;  // bit (bool), binary and the like stay empty
    }
}

}  // namespace

bool writeConsoleTable(const store::DataSet& table, const QString& path, QString* error)
{
    office::SpreadsheetWriter sheet;
    const QStringList fields = table.fieldNames();
    if (table.size() > 0) {
        for (int c = 0; c < fields.size(); ++c)
            sheet.writeText(1, c + 1, fields[c]);
    }
    const store::Table* source = store::findTable(table.table()) ? nullptr : copiedFrom(table.table());
    std::vector<const store::Column*> columns;
    for (int c = 0; c < fields.size(); ++c)
        columns.push_back(table.column(c) ? table.column(c) : source ? source->column(fields[c]) : nullptr);
    for (int r = 0; r < table.size(); ++r) {
        const int row = r + 2;
        for (int c = 0; c < fields.size(); ++c) {
            const QVariant v = table.value(r, fields[c]);
            if (v.isNull())
                continue;
            const std::optional<store::ColumnType> type =
                columns[c] ? std::optional<store::ColumnType>(columns[c]->type) : typeOfValue(v);
            if (!type)
                continue;
            switch (*type) {
            case store::ColumnType::Varchar:
                sheet.writeText(row, c + 1, v.toString());
                break;
            case store::ColumnType::DateTime: {
                // Servers give a timestamp, SQLite its ISO text: both as the
                // grid's date and time.
                const QDateTime when = v.toDateTime();
                const QString text =
                    when.isValid() ? when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : v.toString();
                if (!text.isEmpty())
                    sheet.writeText(row, c + 1, text);
                break;
            }
            case store::ColumnType::Decimal: {
                bool ok = false;
                const double d = v.toDouble(&ok);
                if (ok)
                    sheet.writeNumber(row, c + 1, d);
                break;
            }
            case store::ColumnType::Int: {
                bool ok = false;
                const qint64 i = v.toLongLong(&ok);
                if (ok)
                    sheet.writeInteger(row, c + 1, i);
                break;
            }
            case store::ColumnType::Bit:
                break;
            }
        }
    }
    return sheet.save(path, error);
}

}  // namespace admin
