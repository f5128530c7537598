#include "admin/consoleprint.h"

#include "results/spreadsheet.h"
#include "store/schema.h"

#include <QDateTime>

namespace admin {

bool writeConsoleTable(const store::DataSet& table, const QString& path, QString* error)
{
    results::SpreadsheetWriter sheet;
    const QStringList fields = table.fieldNames();
    if (table.size() > 0) {
        for (int c = 0; c < fields.size(); ++c)
            sheet.writeText(1, c + 1, fields[c]);
    }
    for (int r = 0; r < table.size(); ++r) {
        const int row = r + 2;
        for (int c = 0; c < fields.size(); ++c) {
            const store::Column* column = table.column(c);
            const QVariant v = table.value(r, fields[c]);
            if (!column || v.isNull())
                continue;
            switch (column->type) {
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
