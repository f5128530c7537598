#include "sheets/printing.h"

#include "office/spreadsheet.h"
#include "office/xlsxpackage.h"
#include "sheets/sections.h"
#include "store/datafolders.h"
#include "store/database.h"
#include "store/sharedops.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>

#include <xlsxwriter.h>

namespace sheets {

namespace {

// The decimal point text of a field: the spreadsheet takes it as a number.
QString pointText(const QString& text)
{
    QString t = text;
    return t.replace(QLatin1Char(','), QLatin1Char('.'));
}

// A plain decimal goes in as a number, anything else as text; an empty text
// empties the cell.
void writeValue(office::XlsxTemplate& w, int row, int column, const QString& text)
{
    if (column <= 0)
        return;
    const QString t = pointText(text).trimmed();
    if (const auto n = office::SpreadsheetWriter::numberOfText(t))
        w.setNumber(row, column, *n);
    else
        w.setText(row, column, t);
}

// The last column of the printed sheet: J, or H on type 6.
int lastPrintColumn(const PrintLayout& p)
{
    return p.componentColumn > 0 ? p.extractionColumn : std::max(p.extractionColumn, p.detectionColumn);
}

// The remarks, one a row from the first remark row down, each wrapped across
// the sheet's width in a row as high as its lines. The remark area ends at
// the first row below it that holds anything (the signature line); while the
// remarks fit its height the page stays as the template has it. The rest go
// on the next page under "Uwagi (cd.):", and the signature line moves down
// after them, so that it still ends the sheet.
void writeRemarks(office::XlsxTemplate& w, const PrintLayout& p, const QStringList& remarks)
{
    const int first = p.firstRemarkRow;
    if (remarks.isEmpty() || first <= 0)
        return;
    const int lastColumn = lastPrintColumn(p);
    const int end = w.nextFilledRow(first);  // 0: the area is open below
    const double line = w.defaultRowHeight();
    QList<double> heights;
    for (const QString& text : remarks)
        heights << line * w.estimatedLines(text, 1, std::max(w.mergedRange(first, 1).lastColumn, lastColumn));

    const int areaRows = end > 0 ? end - first : int(remarks.size());
    double areaHeight = 0;
    for (int r = first; r < first + areaRows; ++r)
        areaHeight += w.rowHeight(r);
    int onFirstPage = 0;
    double used = 0;
    while (onFirstPage < remarks.size() && onFirstPage < areaRows
           && (end == 0 || used + heights[onFirstPage] <= areaHeight + 0.01))
        used += heights[onFirstPage++];

    // The rows of the rest go in before the signature line, made like the
    // rows of the area; the page ends with the area.
    const int rest = int(remarks.size()) - onFirstPage;
    int continued = 0;
    if (rest > 0) {
        w.insertRows(end, rest + 2, first);
        w.addRowBreak(end - 1);
        // Headed as the area is, in the style of its heading above it.
        w.setText(end, 1, QStringLiteral("Uwagi (cd.):"));
        w.setCellStyle(end, 1, w.cellStyle(first - 1, 1));
        w.setRowHeight(end, line);
        continued = end + 1;
        // The row after the last remark stays empty above the signature.
        w.setRowHeight(end + rest + 1, line);
    }

    auto place = [&](int row, int i) {
        const int last = std::max(w.mergedRange(row, 1).lastColumn, lastColumn);
        w.mergeCells(row, 1, row, last);
        w.setText(row, 1, remarks[i]);
        w.setWrapped(row, 1);
        if (w.rowHeight(row) != heights[i])
            w.setRowHeight(row, heights[i]);
    };
    bool changed = false;
    for (int i = 0; i < onFirstPage; ++i) {
        changed = changed || w.rowHeight(first + i) != heights[i];
        place(first + i, i);
    }
    // The empty rows left in the area share what height is left of it, so
    // that the signature line keeps its place on the page.
    const int leftRows = areaRows - onFirstPage;
    if (end > 0 && changed && leftRows > 0) {
        const double each = std::max(0.0, areaHeight - used) / leftRows;
        for (int r = first + onFirstPage; r < end; ++r)
            w.setRowHeight(r, each);
    }
    for (int i = onFirstPage; i < remarks.size(); ++i)
        place(continued + i - onFirstPage, i);
}

bool isUntested(const QString& sign)
{
    return store::resultSign(sign).compare(QLatin1String("x"), Qt::CaseInsensitive) == 0;
}

}  // namespace

QString fieldText(const QVariant& value)
{
    if (value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble(), 'g', 15).replace(QLatin1Char('.'), QLatin1Char(','));
    default:
        break;
    }
    const QString t = value.toString();
    // A decimal the driver gives as text ("12.500" from a NUMERIC column).
    if (office::SpreadsheetWriter::numberOfText(t))
        return QString::number(t.toDouble(), 'g', 15).replace(QLatin1Char('.'), QLatin1Char(','));
    return t;
}

QString printFileName(const SheetType& type, const QString& round, const QString& labCode)
{
    const QString base = QFileInfo(type.printTemplate).completeBaseName();
    return QStringLiteral("%1_%2_%3.xlsx").arg(base, round, labCode);
}

QString templateFolder()
{
    const QStringList folders = store::programDataFolders();
    const QString first = store::findFileIn(folders, QStringLiteral("F_1.xlsx"));
    return first.isEmpty() ? folders.first() : QFileInfo(first).absolutePath();
}

void fillPrintTemplate(office::XlsxTemplate& w, const SheetType& type, const PrintSheet& sheet)
{
    const PrintLayout& p = type.print;
    w.setText(p.headerRow, p.roundColumn, sheet.round);
    w.setText(p.labNameRow, p.labNameColumn, sheet.laboratory);
    w.setText(p.headerRow, p.labCodeColumn, sheet.labCode);
    int row = p.firstRow;
    QStringList remarks;
    for (const PrintRow& r : sheet.rows) {
        writeValue(w, row, p.componentColumn, r.component);
        writeValue(w, row, p.unitColumn, r.unit);
        for (int k = 0; k < 3; ++k) {
            if (p.skipUntestedSamples && isUntested(r.sign[k]))
                continue;
            writeValue(w, row, p.resultColumn[k], store::resultSign(r.sign[k]) + pointText(r.result[k]).trimmed());
            writeValue(w, row, p.uncertaintyColumn[k], r.uncertainty[k]);
        }
        // Method codes and remarks are texts as they stand.
        w.setText(row, p.extractionColumn, r.extraction);
        if (p.detectionColumn > 0)
            w.setText(row, p.detectionColumn, r.detection);
        if (!r.remarks.trimmed().isEmpty())
            remarks << r.remarks;
        ++row;
    }
    writeRemarks(w, p, remarks);
}

PrintSheet loadPrintSheet(store::Database& db, const SheetType& type, const QString& year, const QString& labCode,
                          const QString& roundNumber)
{
    PrintSheet s;
    s.round = roundCode(type.prefix, year, roundNumber);
    s.labCode = labCode;
    // The rows the sheet page shows: found by the year and round number, as
    // the page finds them, whatever material the round code names.
    SheetSelection sel;
    sel.source = SheetSource::Sheets;
    sel.year = year;
    sel.labCode = labCode;
    sel.roundNumber = roundNumber;
    const QStringList columns{"Skladnik", "Jedn",  "zn1",          "Wynik1", "Niepewn1", "zn2",
                              "Wynik2",   "Niepewn2", "zn3",        "Wynik3", "Niepewn3", "Mineral_Ekstrakcja",
                              "Detekcja", "Uwagi", "Laboratorium", "Runda",  "Kod_lab"};
    for (const StoredRow& row : readSection1(db, sel, type.nr, columns)) {
        PrintRow r;
        r.component = fieldText(row.value("skladnik"));
        r.unit = fieldText(row.value("jedn"));
        for (int k = 0; k < 3; ++k) {
            const QString n = QString::number(k + 1);
            r.sign[k] = fieldText(row.value("zn" + n));
            r.result[k] = fieldText(row.value("wynik" + n));
            r.uncertainty[k] = fieldText(row.value("niepewn" + n));
        }
        r.extraction = fieldText(row.value("mineral_ekstrakcja"));
        r.detection = fieldText(row.value("detekcja"));
        r.remarks = fieldText(row.value("uwagi"));
        if (s.rows.isEmpty()) {
            s.laboratory = row.value("laboratorium").toString();
            s.round = row.value("runda").toString();
            s.labCode = row.value("kod_lab").toString();
        }
        s.rows << r;
    }
    return s;
}

bool printSheet(const SheetType& type, const PrintSheet& sheet, const QString& templateDir, const QString& outDir,
                QString* outPath, QString* error)
{
    if (!type.printEnabled || type.printTemplate.isEmpty()) {
        if (error)
            *error = QStringLiteral("Arkusz „%1” nie jest drukowany.").arg(type.caption);
        return false;
    }
    office::XlsxTemplate w;
    if (!w.open(QDir(templateDir).filePath(type.printTemplate), error))
        return false;
    fillPrintTemplate(w, type, sheet);
    const QString path = QDir(outDir).filePath(printFileName(type, sheet.round, sheet.labCode));
    if (!w.saveAs(path, error))
        return false;
    if (outPath)
        *outPath = path;
    return true;
}

// ---- The templates -----------------------------------------------------------

bool writePrintTemplate(const SheetType& type, const QList<std::pair<QString, QString>>& components,
                        const QString& path, QString* error)
{
    const PrintLayout& p = type.print;
    const int lastRow = p.firstRow + int(components.size()) - 1;
    if (p.firstRemarkRow > 0 && lastRow >= p.firstRemarkRow - 1) {
        if (error)
            *error = QStringLiteral("Szablon %1: %2 składników nie mieści się nad uwagami (wiersz %3).")
                         .arg(type.printTemplate)
                         .arg(components.size())
                         .arg(p.firstRemarkRow);
        return false;
    }
    QFile::remove(path);
    lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
    if (!wb) {
        if (error)
            *error = QStringLiteral("Nie można utworzyć pliku %1.").arg(path);
        return false;
    }
    lxw_worksheet* ws = workbook_add_worksheet(wb, QStringLiteral("F_%1").arg(type.nr).toUtf8().constData());
    auto u = [](const QString& s) { return s.toUtf8(); };

    lxw_format* title = workbook_add_format(wb);
    format_set_bold(title);
    format_set_font_size(title, 13);
    format_set_align(title, LXW_ALIGN_CENTER);
    format_set_text_wrap(title);
    lxw_format* label = workbook_add_format(wb);
    format_set_bold(label);
    // A label beside its value cell reaches to the left over the empty cells
    // before it, so that it is never cut by a narrow column.
    lxw_format* labelRight = workbook_add_format(wb);
    format_set_bold(labelRight);
    format_set_align(labelRight, LXW_ALIGN_RIGHT);
    lxw_format* field = workbook_add_format(wb);
    format_set_bottom(field, LXW_BORDER_THIN);
    lxw_format* head = workbook_add_format(wb);
    format_set_bold(head);
    format_set_border(head, LXW_BORDER_THIN);
    format_set_align(head, LXW_ALIGN_CENTER);
    format_set_align(head, LXW_ALIGN_VERTICAL_CENTER);
    format_set_text_wrap(head);
    format_set_bg_color(head, 0xD0DEF9);
    lxw_format* name = workbook_add_format(wb);
    format_set_border(name, LXW_BORDER_THIN);
    lxw_format* value = workbook_add_format(wb);
    format_set_border(value, LXW_BORDER_THIN);
    format_set_align(value, LXW_ALIGN_RIGHT);
    lxw_format* code = workbook_add_format(wb);
    format_set_border(code, LXW_BORDER_THIN);
    format_set_align(code, LXW_ALIGN_CENTER);
    format_set_shrink(code);
    lxw_format* small = workbook_add_format(wb);
    format_set_italic(small);
    format_set_font_size(small, 9);

    // Columns: the last one is J (types 1..5, 7..10) or H (type 6).
    const bool six = p.componentColumn > 0;
    const lxw_col_t last = lxw_col_t(lastPrintColumn(p) - 1);
    // Widths in characters: names and codes whole, "Niepewność" on one line.
    if (six) {
        worksheet_set_column(ws, 0, 0, 7, nullptr);   // Lp, and "Runda:" above it
        worksheet_set_column(ws, 1, 1, 8, nullptr);
        worksheet_set_column(ws, 2, 2, 26, nullptr);
        worksheet_set_column(ws, 3, 3, 11, nullptr);
        worksheet_set_column(ws, 4, 5, 12, nullptr);
        worksheet_set_column(ws, 6, 6, 4, nullptr);
        worksheet_set_column(ws, 7, 7, 40, nullptr);
    } else {
        worksheet_set_column(ws, 0, 0, 28, nullptr);
        worksheet_set_column(ws, 1, 1, 11, nullptr);
        worksheet_set_column(ws, 2, 7, 12, nullptr);
        worksheet_set_column(ws, 8, 9, 14, nullptr);
    }

    worksheet_write_string(ws, 0, 0, u(type.formMark).constData(), small);
    worksheet_merge_range(ws, 1, 0, 2, last, u(QStringLiteral("Arkusz wyników badania biegłości\n") + type.heading).constData(),
                          title);
    worksheet_set_row(ws, 1, 18, nullptr);
    worksheet_set_row(ws, 2, 18, nullptr);

    // Runda, Kod_lab, Laboratorium.
    const lxw_row_t header = lxw_row_t(p.headerRow - 1);
    worksheet_write_string(ws, header, lxw_col_t(p.roundColumn - 2), "Runda:", label);
    worksheet_write_blank(ws, header, lxw_col_t(p.roundColumn - 1), field);
    worksheet_write_string(ws, header, lxw_col_t(p.labCodeColumn - 2), "Kod laboratorium:", labelRight);
    worksheet_write_blank(ws, header, lxw_col_t(p.labCodeColumn - 1), field);
    const lxw_row_t labRow = lxw_row_t(p.labNameRow - 1);
    worksheet_write_string(ws, labRow, 0, "Laboratorium:", label);
    worksheet_merge_range(ws, labRow, lxw_col_t(p.labNameColumn - 1), labRow, last, "", field);

    // Column headings in the two rows above the first sheet row.
    const lxw_row_t h1 = lxw_row_t(p.firstRow - 3), h2 = lxw_row_t(p.firstRow - 2);
    auto heading2 = [&](int column, const char* text) {
        if (column > 0)
            worksheet_merge_range(ws, h1, lxw_col_t(column - 1), h2, lxw_col_t(column - 1), text, head);
    };
    if (six) {
        heading2(1, "Lp");
        heading2(2, "");
        heading2(p.componentColumn, "Składnik");
        heading2(p.unitColumn, "Jednostka");
        worksheet_merge_range(ws, h1, lxw_col_t(p.resultColumn[0] - 1), h1, lxw_col_t(p.uncertaintyColumn[0] - 1),
                              "Próbka", head);
        worksheet_write_string(ws, h2, lxw_col_t(p.resultColumn[0] - 1), "Wynik", head);
        worksheet_write_string(ws, h2, lxw_col_t(p.uncertaintyColumn[0] - 1), "Niepewność", head);
        heading2(p.extractionColumn, "Badanie wykonano wg */");
    } else {
        heading2(1, "Składnik");
        heading2(2, "Jednostka");
        for (int k = 0; k < 3; ++k) {
            worksheet_merge_range(ws, h1, lxw_col_t(p.resultColumn[k] - 1), h1, lxw_col_t(p.uncertaintyColumn[k] - 1),
                                  u(QStringLiteral("Próbka %1").arg(k + 1)).constData(), head);
            worksheet_write_string(ws, h2, lxw_col_t(p.resultColumn[k] - 1), "Wynik", head);
            worksheet_write_string(ws, h2, lxw_col_t(p.uncertaintyColumn[k] - 1), "Niepewność", head);
        }
        heading2(p.extractionColumn, "Ekstrakcja / mineralizacja");
        heading2(p.detectionColumn, "Detekcja");
    }
    worksheet_set_row(ws, h1, 30, nullptr);

    // The sheet rows: the components fixed, the value cells framed and empty.
    for (int i = 0; i < components.size(); ++i) {
        const lxw_row_t r = lxw_row_t(p.firstRow - 1 + i);
        for (int c = 0; c <= int(last); ++c)
            worksheet_write_blank(ws, r, lxw_col_t(c), value);
        if (six) {
            worksheet_write_number(ws, r, 0, i + 1, code);
            worksheet_write_blank(ws, r, 1, code);
            worksheet_write_string(ws, r, lxw_col_t(p.componentColumn - 1), u(components[i].first).constData(), name);
            worksheet_write_string(ws, r, lxw_col_t(p.unitColumn - 1), u(components[i].second).constData(), code);
        } else {
            worksheet_write_string(ws, r, 0, u(components[i].first).constData(), name);
            worksheet_write_string(ws, r, 1, u(components[i].second).constData(), code);
        }
        worksheet_write_blank(ws, r, lxw_col_t(p.extractionColumn - 1), code);
        if (p.detectionColumn > 0)
            worksheet_write_blank(ws, r, lxw_col_t(p.detectionColumn - 1), code);
    }
    if (six)
        worksheet_write_string(ws, lxw_row_t(lastRow + 1), 0,
                               "*/ - podać normę, przepis urzędowy lub krótki opis własnej procedury badawczej", small);

    // The remark area: a heading above it, the rows themselves free.
    const int remarkHead = p.firstRemarkRow - 2;  // the row above the first remark, 0-based
    worksheet_write_string(ws, lxw_row_t(remarkHead), 0, "Uwagi:", label);
    const int remarkRows = 12;
    worksheet_write_string(ws, lxw_row_t(remarkHead + remarkRows + 3), 0, "Data i podpis Kierownika Laboratorium:", label);
    worksheet_merge_range(ws, lxw_row_t(remarkHead + remarkRows + 3), 4, lxw_row_t(remarkHead + remarkRows + 3), last,
                          "", field);

    // A4 upright, as wide as the page: the sheet and its remarks on one or
    // two pages, the column headings repeated on the second.
    worksheet_set_paper(ws, 9);
    worksheet_set_portrait(ws);
    worksheet_set_margins(ws, 0.5, 0.5, 0.6, 0.6);
    worksheet_fit_to_pages(ws, 1, 0);
    worksheet_center_horizontally(ws);
    worksheet_repeat_rows(ws, h1, h2);
    worksheet_print_area(ws, 0, 0, lxw_row_t(remarkHead + remarkRows + 3), last);
    worksheet_set_footer(ws, "&L&8Veltra&R&8Strona &P z &N");

    const lxw_error e = workbook_close(wb);
    if (e != LXW_NO_ERROR) {
        QFile::remove(path);
        if (error)
            *error = QStringLiteral("Nie można zapisać szablonu %1: %2").arg(path, QString::fromUtf8(lxw_strerror(e)));
        return false;
    }
    return true;
}

}  // namespace sheets
