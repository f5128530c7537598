/*
 * Keeps an in-memory model of one sheet, with cells in a map keyed by 1-based (row, column) and
 * the sheet settings in fields. Nothing reaches disk until save(), which creates a libxlsxwriter
 * workbook, applies widths, frozen panes and print setup, and writes the cells in row-then-column
 * order. The 1-based positions become 0-based only at that point. A cell's number format is kept
 * apart from its value, so it survives later writes to the same cell.
 */
#include "office/spreadsheet.h"

#include <QFile>
#include <QRegularExpression>

#include <xlsxwriter.h>

namespace office {

namespace {

// Used for a currency cell that has no format of its own.
const char* const kCurrencyFormat = "#,##0.00 \"zł\"";

}  // namespace

std::optional<double> SpreadsheetWriter::numberOfText(const QString& text)
{
    // Accepts an optional sign, digits and at most one separator followed by digits. " -3,5 " is
    // trimmed to "-3,5", becomes "-3.5" and gives −3.5, while "1.5e3", "1 000", ".5" and "5." stay
    // text.
    static const QRegularExpression plain(QStringLiteral("^\\s*[+-]?\\d+([.,]\\d+)?\\s*$"));
    if (!plain.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double v = QString(text).trimmed().replace(',', '.').toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

void SpreadsheetWriter::writeText(int row, int column, const QString& text)
{
    // operator[] creates the cell or reuses it. Only the kind and its value field change, so a
    // format set earlier is kept.
    Cell& c = m_cells[{row, column}];
    if (const auto n = numberOfText(text)) {
        c.kind = Kind::Number;
        c.number = *n;
    } else {
        c.kind = Kind::Text;
        c.text = text;
    }
}

void SpreadsheetWriter::writeNumber(int row, int column, double value)
{
    Cell& c = m_cells[{row, column}];
    c.kind = Kind::Number;
    c.number = value;
}

void SpreadsheetWriter::writeInteger(int row, int column, qint64 value)
{
    Cell& c = m_cells[{row, column}];
    c.kind = Kind::Integer;
    c.integer = value;
}

void SpreadsheetWriter::writeCurrency(int row, int column, double value)
{
    Cell& c = m_cells[{row, column}];
    c.kind = Kind::Currency;
    c.number = value;
}

void SpreadsheetWriter::setNumberFormat(int row, int column, const QString& format)
{
    // Given alone, this creates a text cell with empty text that carries the format.
    m_cells[{row, column}].format = format;
}

void SpreadsheetWriter::clear(int row, int column)
{
    // Drops both the value and the format.
    m_cells.erase({row, column});
}

void SpreadsheetWriter::setSheetName(const QString& name)
{
    m_sheetName = sheetName(name);
}

void SpreadsheetWriter::setColumnWidth(int column, double characters)
{
    // Keyed by the 1-based column, and a later call replaces the width.
    m_widths[column] = characters;
}

void SpreadsheetWriter::freeze(int rows, int columns)
{
    // Negative counts become 0, and with both at 0 save() sets no panes.
    m_frozenRows = std::max(0, rows);
    m_frozenColumns = std::max(0, columns);
}

void SpreadsheetWriter::printAsTable(int rows, int columns)
{
    // Even with 0 rows and 0 columns, this still turns on the A4 landscape page, gridlines and
    // footer.
    m_printAsTable = true;
    m_titleRows = std::max(0, rows);
    m_titleColumns = std::max(0, columns);
}

QString SpreadsheetWriter::sheetName(const QString& name)
{
    static const QRegularExpression forbidden(QStringLiteral("[\\[\\]:*?/\\\\]"));
    // Each forbidden character becomes "_", and simplified() trims the text and collapses runs of
    // whitespace; "a/b: c?" becomes "a_b_ c_". The cut to 31 comes before apostrophes are
    // stripped, so the result can be shorter.
    QString n = QString(name).replace(forbidden, QStringLiteral("_")).simplified();
    n = n.left(31);
    while (n.startsWith(QLatin1Char('\'')))
        n.remove(0, 1);
    while (n.endsWith(QLatin1Char('\'')))
        n.chop(1);
    // A name made only of apostrophes or forbidden-free blanks ends up empty and takes this
    // default.
    return n.isEmpty() ? QStringLiteral("Arkusz1") : n;
}

bool SpreadsheetWriter::save(const QString& path, QString* error) const
{
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QByteArray file = QFile::encodeName(path);
    lxw_workbook* book = workbook_new(file.constData());
    if (!book)
        return fail(QStringLiteral("Nie można utworzyć skoroszytu %1.").arg(path));
    const QByteArray name = m_sheetName.toUtf8();
    // m_sheetName is empty only when setSheetName() was never called, and nullptr then leaves the
    // name to the library.
    lxw_worksheet* sheet = workbook_add_worksheet(book, m_sheetName.isEmpty() ? nullptr : name.constData());
    if (!sheet) {
        // Closing writes the file, so it is removed afterwards.
        workbook_close(book);
        QFile::remove(path);
        return fail(QStringLiteral("Nie można utworzyć arkusza „%1” w skoroszycie %2.").arg(m_sheetName, path));
    }
    for (const auto& [column, width] : m_widths)
        worksheet_set_column(sheet, lxw_col_t(column - 1), lxw_col_t(column - 1), width, nullptr);
    if (m_frozenRows > 0 || m_frozenColumns > 0)
        worksheet_freeze_panes(sheet, lxw_row_t(m_frozenRows), lxw_col_t(m_frozenColumns));
    if (m_printAsTable) {
        worksheet_set_paper(sheet, 9);  // A4
        worksheet_set_landscape(sheet);
        worksheet_gridlines(sheet, LXW_SHOW_ALL_GRIDLINES);
        worksheet_set_margins(sheet, 0.5, 0.5, 0.6, 0.6);
        // printAsTable(2, 1) repeats rows 1–2 and column A.
        if (m_titleRows > 0)
            worksheet_repeat_rows(sheet, 0, lxw_row_t(m_titleRows - 1));
        if (m_titleColumns > 0)
            worksheet_repeat_columns(sheet, 0, lxw_col_t(m_titleColumns - 1));
        worksheet_set_footer(sheet, "&L&8&A&R&8Strona &P z &N");
    }
    std::map<QString, lxw_format*> formats;
    // Caches one format per distinct string so the workbook does not get duplicates, and an empty
    // string means the default format.
    const auto formatOf = [&](const QString& numberFormat) -> lxw_format* {
        if (numberFormat.isEmpty())
            return nullptr;
        auto it = formats.find(numberFormat);
        if (it != formats.end())
            return it->second;
        lxw_format* f = workbook_add_format(book);
        format_set_num_format(f, numberFormat.toUtf8().constData());
        formats.emplace(numberFormat, f);
        return f;
    };
    lxw_error firstError = LXW_NO_ERROR;
    for (const auto& [at, cell] : m_cells) {
        const auto row = static_cast<lxw_row_t>(at.first - 1);
        const auto col = static_cast<lxw_col_t>(at.second - 1);
        // A currency cell's own format takes precedence over the currency format.
        lxw_format* f = formatOf(cell.kind == Kind::Currency && cell.format.isEmpty() ? QString(kCurrencyFormat)
                                                                                       : cell.format);
        lxw_error e = LXW_NO_ERROR;
        switch (cell.kind) {
        case Kind::Text: e = worksheet_write_string(sheet, row, col, cell.text.toUtf8().constData(), f); break;
        case Kind::Number:
        case Kind::Currency: e = worksheet_write_number(sheet, row, col, cell.number, f); break;
        // Integers beyond 2^53 lose precision as doubles.
        case Kind::Integer: e = worksheet_write_number(sheet, row, col, static_cast<double>(cell.integer), f); break;
        }
        // Only the first cell error is kept, and writing goes on.
        if (e != LXW_NO_ERROR && firstError == LXW_NO_ERROR)
            firstError = e;
    }
    // The workbook is always closed, so that it is freed, and a close error is reported before a
    // cell error.
    const lxw_error closed = workbook_close(book);
    if (closed != LXW_NO_ERROR)
        return fail(QStringLiteral("Nie można zapisać skoroszytu %1: %2").arg(path, QString::fromUtf8(lxw_strerror(closed))));
    if (firstError != LXW_NO_ERROR)
        return fail(QStringLiteral("Nie zapisano komórki skoroszytu %1: %2").arg(path, QString::fromUtf8(lxw_strerror(firstError))));
    return true;
}

}  // namespace office
