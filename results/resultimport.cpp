#include "results/resultimport.h"

#include "office/xlsreader.h"
#include "office/xlsxpackage.h"
#include "store/boundvalues.h"
#include "store/bulkinsert.h"
#include "store/database.h"
#include "store/dberrors.h"
#include "store/inputlimits.h"
#include "store/schema.h"
#include "store/sharedops.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <QDate>
#include <QRegularExpression>
#include <QTime>

#include <algorithm>
#include <cmath>

namespace results {

namespace {

// The largest sheet either format can hold: an offset beyond it reads
// nothing, and keeps the sums of offsets and sizes within an int.
constexpr int kMaxSheetRows = 1 << 20;
constexpr int kMaxSheetColumns = 1 << 14;

}  // namespace

ImportGrid::ImportGrid(int rows, int columns) : m_rows(rows), m_columns(columns)
{
    m_cells.resize(qsizetype(std::max(0, rows)) * std::max(0, columns));
    m_refusals.resize(m_cells.size());
}

QString ImportGrid::cell(int row, int column) const
{
    if (row < 1 || column < 1 || row > m_rows || column > m_columns)
        return QString();
    return m_cells[qsizetype(row - 1) * m_columns + column - 1];
}

void ImportGrid::setCell(int row, int column, const QString& text)
{
    if (row >= 1 && column >= 1 && row <= m_rows && column <= m_columns)
        m_cells[qsizetype(row - 1) * m_columns + column - 1] = text;
}

QString ImportGrid::refusal(int row, int column) const
{
    if (row < 1 || column < 1 || row > m_rows || column > m_columns)
        return QString();
    return m_refusals[qsizetype(row - 1) * m_columns + column - 1];
}

void ImportGrid::setRefusal(int row, int column, const QString& reason)
{
    if (row >= 1 && column >= 1 && row <= m_rows && column <= m_columns)
        m_refusals[qsizetype(row - 1) * m_columns + column - 1] = reason;
}

QString ImportGrid::sheetCellName(int row, int column) const
{
    return office::XlsxTemplate::cellName(m_rowOffset + row, m_columnOffset + column);
}

namespace {

// A number as the workstation shows it: 15 significant digits, decimal
// comma, and never an exponent ("0,00001", not "1e-05"), which the decimal
// columns would not take.
QString numberText(double v)
{
    QString t = QString::number(v, 'g', 15);
    if (t.contains(QLatin1Char('e')))
        t = QString::number(t.toDouble(), 'f', QLocale::FloatingPointShortest);
    return t.replace(QLatin1Char('.'), QLatin1Char(','));
}

// A cell as either workbook format stores it, before the one rule below
// turns it into the grid's text. A formula cell is given as its last result.
struct StoredCell {
    enum class Kind { Empty, Number, Text, Boolean, Error, NoResult };
    Kind kind = Kind::Empty;
    double number = 0;        // Number; Boolean: 0 or 1
    QString text;             // Text; Error: its name ("#DIV/0!"); a date stored as text
    bool dateFormat = false;  // a Number shown as a date or a time
};

// Whether a number format shows dates or times: a built-in format by its
// id, a format of the workbook's own by its code (letters of days,
// months, years, hours or seconds outside quoted texts and brackets; the
// elapsed-time brackets [h], [mm], [ss] count). The same for both formats.
bool isDateFormat(int id, const QString& code)
{
    // Built-in numbers, currencies, percentages, fractions and text, whatever
    // localised code a writer stores for them ("Standard" has a d).
    if ((id >= 0 && id <= 13) || (id >= 37 && id <= 44) || id == 48 || id == 49)
        return false;
    if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58))
        return true;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i].toLower();
        if (c == QLatin1Char('"')) {
            const qsizetype end = code.indexOf(QLatin1Char('"'), i + 1);
            i = end < 0 ? code.size() : end;
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            ++i;  // the next character stands for itself
        } else if (c == QLatin1Char('[')) {
            const qsizetype end = code.indexOf(QLatin1Char(']'), i + 1);
            const QString inside = code.mid(i + 1, end < 0 ? -1 : end - i - 1).toLower();
            static const QRegularExpression elapsed(QStringLiteral("^(h+|m+|s+)$"));
            if (elapsed.match(inside).hasMatch())
                return true;
            i = end < 0 ? code.size() : end;
        } else if (c == QLatin1Char(';')) {
            break;  // the first section, that of positive numbers, decides
        } else if (QStringLiteral("dmyhs").contains(c)) {
            return true;
        }
    }
    return false;
}

// What a date serial shows (dates counted from 1900 as spreadsheets count
// them); only for the user to see which cell it is.
QString dateText(double serial)
{
    if (!std::isfinite(serial) || serial < 0 || serial > 3e6)
        return numberText(serial);
    const qint64 days = qint64(std::floor(serial));
    const QDate date = QDate(1899, 12, 30).addDays(days < 61 ? days + 1 : days);
    const int seconds = int(std::lround((serial - double(days)) * 86400.0));
    if (seconds == 0)
        return date.toString(QStringLiteral("yyyy-MM-dd"));
    const QString time = QTime(0, 0).addSecs(std::min(seconds, 86399)).toString(QStringLiteral("HH:mm:ss"));
    return days == 0 ? time : date.toString(QStringLiteral("yyyy-MM-dd ")) + time;
}

// The one rule for what a stored cell gives the grid: texts as they are,
// numbers in the workstation's form, and for a value no result can be (an
// error, a date, a boolean, a formula whose result was never stored) what it
// shows, with the reason the import refuses it.
void putCell(ImportGrid& grid, int row, int column, const StoredCell& c)
{
    QString text, refusal;
    switch (c.kind) {
    case StoredCell::Kind::Empty: break;
    case StoredCell::Kind::Text: text = c.text; break;
    case StoredCell::Kind::Number:
        if (c.dateFormat) {
            text = c.text.isEmpty() ? dateText(c.number) : c.text;
            refusal = QStringLiteral("zawiera datę (%1), a nie liczbę").arg(text);
        } else {
            text = numberText(c.number);
        }
        break;
    case StoredCell::Kind::Boolean:
        text = c.number != 0 ? QStringLiteral("PRAWDA") : QStringLiteral("FAŁSZ");
        refusal = QStringLiteral("zawiera wartość logiczną %1, a nie liczbę").arg(text);
        break;
    case StoredCell::Kind::Error:
        text = c.text;
        refusal = QStringLiteral("zawiera błąd %1").arg(text);
        break;
    case StoredCell::Kind::NoResult:
        refusal = QStringLiteral("zawiera formułę bez zapisanego wyniku");
        break;
    }
    grid.setCell(row, column, text);
    grid.setRefusal(row, column, refusal);
}

StoredCell xlsxCell(const office::XlsxSheetReader& r, int row, int column)
{
    StoredCell c;
    const QString type = r.type(row, column);
    const QString text = r.text(row, column);
    if (!r.hasValue(row, column)) {
        if (r.isFormula(row, column))
            c.kind = StoredCell::Kind::NoResult;
        return c;
    }
    if (type == QLatin1String("b")) {
        c.kind = StoredCell::Kind::Boolean;
        c.number = text.trimmed() == QLatin1String("1") || text.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    } else if (type == QLatin1String("e")) {
        c.kind = StoredCell::Kind::Error;
        c.text = text;
    } else if (type == QLatin1String("d")) {
        c.kind = StoredCell::Kind::Number;
        c.dateFormat = true;
        c.text = text;
    } else if (r.isText(row, column)) {
        c.kind = text.isEmpty() ? StoredCell::Kind::Empty : StoredCell::Kind::Text;
        c.text = text;
    } else {
        bool ok = false;
        c.number = text.toDouble(&ok);
        if (!ok) {
            // Not a number where one is stored: the import refuses it as it
            // refuses any text that is no number.
            c.kind = text.isEmpty() ? StoredCell::Kind::Empty : StoredCell::Kind::Text;
            c.text = text;
            return c;
        }
        c.kind = StoredCell::Kind::Number;
        const auto [id, code] = r.numberFormat(r.style(row, column));
        c.dateFormat = isDateFormat(id, code);
    }
    return c;
}

bool readXlsx(const QString& path, int rows, int columns, int rowOffset, int columnOffset, ImportGrid& grid,
              QString* error, const ReadProgress& progress)
{
    office::XlsxSheetReader r;
    if (!r.open(path, error, progress))
        return false;
    // Cells beyond those the sheet stores are empty: only the part of the
    // rectangle inside them is walked.
    rows = std::clamp(r.extentRows() - rowOffset, 0, rows);
    columns = std::clamp(r.extentColumns() - columnOffset, 0, columns);
    for (int i = 1; i <= rows; ++i) {
        for (int j = 1; j <= columns; ++j)
            putCell(grid, i, j, xlsxCell(r, rowOffset + i, columnOffset + j));
        if (progress)
            progress(i, rows);
    }
    return true;
}

bool readXls(const QString& path, int rows, int columns, int rowOffset, int columnOffset, ImportGrid& grid,
             QString* error, const ReadProgress& progress)
{
    office::XlsSheetReader r;
    if (!r.open(path, error))
        return false;
    // Cells beyond those the sheet stores are empty: only the part of the
    // rectangle inside them is walked.
    rows = std::clamp(r.extentRows() - rowOffset, 0, rows);
    columns = std::clamp(r.extentColumns() - columnOffset, 0, columns);
    using Kind = office::XlsSheetReader::Cell::Kind;
    for (int i = 1; i <= rows; ++i) {
        if (progress)
            progress(i, rows);
        for (int j = 1; j <= columns; ++j) {
            office::XlsSheetReader::Cell x;
            if (!r.cell(rowOffset + i - 1, columnOffset + j - 1, x, error))
                return false;
            StoredCell c;
            c.number = x.number;
            c.text = x.text;
            switch (x.kind) {
            case Kind::Empty: c.kind = StoredCell::Kind::Empty; break;
            case Kind::Number:
                c.kind = StoredCell::Kind::Number;
                c.dateFormat = isDateFormat(x.formatId, x.formatCode);
                break;
            case Kind::Text: c.kind = StoredCell::Kind::Text; break;
            case Kind::Boolean: c.kind = StoredCell::Kind::Boolean; break;
            case Kind::Error: c.kind = StoredCell::Kind::Error; break;
            }
            putCell(grid, i, j, c);
        }
    }
    return true;
}

}  // namespace

bool readImportGrid(const QString& path, int rows, int columns, int rowOffset, int columnOffset, ImportGrid& grid,
                    QString* error, const ReadProgress& progress)
{
    if (rows <= 0 || columns <= 0 || rowOffset < 0 || columnOffset < 0) {
        if (error)
            *error = QStringLiteral("Liczby wierszy i kolumn muszą być dodatnie, przesunięcia nieujemne.");
        return false;
    }
    // The grid holds the whole rectangle: it is bounded before anything is
    // made for it. The offsets only move it; past the sheet they read empty.
    if (rows > store::kMaxImportRows || columns > store::kMaxImportColumns) {
        if (error)
            *error = store::importRectangleText();
        return false;
    }
    rowOffset = std::min(rowOffset, kMaxSheetRows);
    columnOffset = std::min(columnOffset, kMaxSheetColumns);
    if (const QString refusal = store::inputFileRefusal(path, store::kMaxWorkbookFileBytes); !refusal.isEmpty()) {
        if (error)
            *error = refusal;
        return false;
    }
    ImportGrid read(rows, columns);
    read.setOrigin(rowOffset, columnOffset);
    const QString suffix = QFileInfo(path).suffix().toLower();
    bool ok = false;
    if (suffix == QLatin1String("xls"))
        ok = readXls(path, rows, columns, rowOffset, columnOffset, read, error, progress);
    else if (suffix == QLatin1String("xlsx"))
        ok = readXlsx(path, rows, columns, rowOffset, columnOffset, read, error, progress);
    else if (error)
        *error = QStringLiteral("Plik %1 nie jest skoroszytem .xls ani .xlsx.").arg(path);
    if (ok)
        grid = read;
    return ok;
}

QString sampleFromTitle(const QString& title)
{
    QString s = title;
    s.remove(QStringLiteral("Wyniki badań dla próbki "));
    s.remove(QStringLiteral("Wyniki badań dla próbki"));
    return s;
}

QString existingResultsText(const QString& sample, int count)
{
    const int tens = count % 100, units = count % 10;
    const QString word = count == 1                                              ? QStringLiteral("wynik")
                         : (units >= 2 && units <= 4 && (tens < 12 || tens > 14)) ? QStringLiteral("wyniki")
                                                                                  : QStringLiteral("wyników");
    return QStringLiteral("Próbka %1 zawiera już %2 %3 tych laboratoriów.").arg(sample).arg(count).arg(word);
}

ImportOutcome importGrid(store::Database& db, const ImportGrid& grid, const ImportRequest& request,
                         const ImportWalk& walk)
{
    ImportOutcome out;
    const store::Table& table = *store::findTable(QStringLiteral("TQ_Badania"));
    // Every value checked against its column before anything is written.
    auto checked = [&](const char* field, const QString& text, int row, int column, QVariant& value) {
        const QString refusal = row > 0 ? grid.refusal(row, column) : QString();
        if (!refusal.isEmpty()) {
            out.error = QStringLiteral("Komórka %1 (%2) %3.").arg(grid.sheetCellName(row, column), field, refusal);
            return false;
        }
        const store::CheckedValue c = store::checkValue(*table.column(QString::fromLatin1(field)), text);
        if (!c.error.isEmpty()) {
            out.error = row > 0 ? QStringLiteral("Komórka %1 (%2): %3")
                                      .arg(grid.sheetCellName(row, column), field, c.error)
                                : QStringLiteral("%1: %2").arg(field, c.error);
            return false;
        }
        value = c.value;
        return true;
    };
    struct Row {
        QVariantList values;  // Nr, Kod_lab, Skladnik, Wynik_wej, Niepewnosc
    };
    QList<Row> rows;
    QVariant sample, operatorCode;
    if (!checked("Probka", request.sample, 0, 0, sample) || !checked("Kod_operatora", request.operatorCode, 0, 0, operatorCode))
        return out;
    if (request.sample.trimmed().isEmpty()) {
        out.error = QStringLiteral("Brak kodu próbki.");
        return out;
    }
    const QVariant year = request.year.toInt();
    QList<int> valueColumns;
    if (request.withUncertainty)
        for (int k = 1; k <= (grid.columns() - 1) / 2; ++k)
            valueColumns << 2 * k;
    else
        for (int c = 2; c <= grid.columns(); ++c)
            valueColumns << c;
    // The laboratories of each component, for the results the sample holds.
    QList<std::pair<QVariant, QVariantList>> labsOfComponent;
    int component = 0;
    for (int column : valueColumns) {
        ++component;
        QVariantList labs;
        QVariant name;
        for (int row = 4; row <= grid.rows(); ++row) {
            const QString lab = grid.cell(row, 1).trimmed();
            const QString value = grid.cell(row, column).trimmed();
            // A cell the reader refused (an error, a date...) is never taken
            // for an empty one: the import stops on it below.
            if (lab.isEmpty() && grid.refusal(row, 1).isEmpty())
                continue;
            if (grid.refusal(row, column).isEmpty()
                && (value.isEmpty() || value.startsWith(QLatin1Char('<')) || value.startsWith(QLatin1Char('>'))))
                continue;
            if (walk)
                walk({grid.cell(2, column).trimmed(), lab, value, row, column});
            QVariant labValue, result, uncertainty;
            if (!checked("Kod_lab", lab, row, 1, labValue) || !checked("Skladnik", grid.cell(2, column).trimmed(), 2, column, name)
                || !checked("Wynik_wej", value, row, column, result))
                return out;
            if (request.withUncertainty) {
                if (!checked("Niepewnosc", grid.cell(row, column + 1).trimmed(), row, column + 1, uncertainty))
                    return out;
            } else {
                uncertainty = QVariant(QMetaType::fromType<double>());
            }
            rows << Row{{component, labValue, name, result, uncertainty}};
            labs << labValue;
        }
        if (!labs.isEmpty())
            labsOfComponent.append({name, labs});
    }
    store::Transaction tx(db);
    int id = store::nextId(db, QStringLiteral("TQ_Badania"));
    out.firstId = id;
    // Results of the same laboratories and components already in the sample,
    // found by the database's own comparison of texts (letter case ignored),
    // counted and, when the request says so, deleted before the new rows go
    // in: a second import of a workbook replaces the first.
    const int chunk = std::clamp(store::maxBoundValues(db) - 3, 1, 500);
    for (const bool remove : {false, true}) {
        if (remove && (out.existing == 0 || !request.replaceExisting))
            break;
        for (const auto& [name, labs] : labsOfComponent)
            for (qsizetype from = 0; from < labs.size(); from += chunk) {
                const QVariantList part = labs.mid(from, chunk);
                const QString where = QStringLiteral(" FROM TQ_Badania WHERE Probka = ? AND Rok = ? AND Skladnik = ? AND Kod_lab IN (%1)")
                                          .arg(QStringList(part.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
                const QVariantList params = QVariantList{sample, year, name} + part;
                if (remove)
                    db.execute(QStringLiteral("DELETE") + where, params);
                else
                    out.existing += db.scalar(QStringLiteral("SELECT count(*)") + where, params).toInt();
            }
    }
    if (out.existing > 0 && !request.replaceExisting) {
        out.error = existingResultsText(request.sample.trimmed(), out.existing);
        out.firstId = 0;
        return out;  // the transaction rolls back: nothing was written
    }
    {
        store::BulkInsert bulk(db, QStringLiteral("TQ_Badania"),
                               {QStringLiteral("Id"), QStringLiteral("Nr"), QStringLiteral("Kod_lab"),
                                QStringLiteral("Skladnik"), QStringLiteral("Kod_operatora"), QStringLiteral("Probka"),
                                QStringLiteral("Wynik_wej"), QStringLiteral("Niepewnosc"), QStringLiteral("Rok")});
        for (const Row& r : rows)
            for (const QVariant& v : {QVariant(id++), r.values[0], r.values[1], r.values[2], operatorCode, sample,
                                      r.values[3], r.values[4], year})
                bulk.add(v);
        bulk.finish();
    }
    tx.commit();
    out.imported = int(rows.size());
    return out;
}

}  // namespace results
