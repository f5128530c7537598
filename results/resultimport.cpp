#include "results/resultimport.h"

#include "results/xlsxpackage.h"
#include "store/database.h"
#include "store/dberrors.h"
#include "store/schema.h"
#include "store/sharedops.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <freexl.h>

#include <cmath>

namespace results {

ImportGrid::ImportGrid(int rows, int columns) : m_rows(rows), m_columns(columns)
{
    m_cells.resize(qsizetype(std::max(0, rows)) * std::max(0, columns));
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

QString ImportGrid::sheetCellName(int row, int column) const
{
    return XlsxTemplate::cellName(m_rowOffset + row, m_columnOffset + column);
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

bool readXlsx(const QString& path, int rows, int columns, int rowOffset, int columnOffset, ImportGrid& grid,
              QString* error)
{
    XlsxSheetReader r;
    if (!r.open(path, error))
        return false;
    for (int i = 1; i <= rows; ++i)
        for (int j = 1; j <= columns; ++j) {
            const int row = rowOffset + i, column = columnOffset + j;
            QString text = r.text(row, column);
            if (!r.isText(row, column) && !text.isEmpty()) {
                bool ok = false;
                const double v = text.toDouble(&ok);
                if (ok)
                    text = numberText(v);
            }
            grid.setCell(i, j, text);
        }
    return true;
}

// A code of our own beside FreeXL's negative ones.
constexpr int kProtected = 1;

QString freexlReason(int code)
{
    switch (code) {
    case FREEXL_FILE_NOT_FOUND: return QStringLiteral("brak pliku");
    case kProtected: return QStringLiteral("skoroszyt jest chroniony hasłem");
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE:
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND: return QStringLiteral("plik nie jest skoroszytem .xls");
    default: return QStringLiteral("skoroszyt jest uszkodzony (kod %1)").arg(code);
    }
}

// Whether the workbook stream begins with a password record. Its first
// sector holds the workbook's BOF record, and a protected workbook has
// FILEPASS right after it; the rest of the stream is encrypted and must not
// be handed to the reader as if it were plain records.
bool declaresPassword(const QByteArray& file)
{
    constexpr int Sector = 512;
    for (qsizetype at = Sector; at + 28 <= file.size(); at += Sector) {
        const uchar* p = reinterpret_cast<const uchar*>(file.constData() + at);
        // BOF, BIFF8, workbook globals.
        if (p[0] != 0x09 || p[1] != 0x08 || p[4] != 0x00 || p[5] != 0x06 || p[6] != 0x05 || p[7] != 0x00)
            continue;
        const int length = p[2] | (p[3] << 8);
        const qsizetype next = at + 4 + length;
        if (next + 2 <= file.size() && uchar(file[next]) == 0x2F && uchar(file[next + 1]) == 0x00)
            return true;
    }
    return false;
}

bool readXls(const QString& path, int rows, int columns, int rowOffset, int columnOffset, ImportGrid& grid,
             QString* error)
{
    {
        // A workbook of the older format is a compound document.
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray file = f.readAll();
            if (!file.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1"))) {
                if (error)
                    *error = QStringLiteral("Plik %1 nie jest skoroszytem .xls albo jest uszkodzony.").arg(path);
                return false;
            }
            if (declaresPassword(file)) {
                if (error)
                    *error = QStringLiteral("Nie można odczytać skoroszytu %1: %2.").arg(path, freexlReason(kProtected));
                return false;
            }
        }
    }
    const void* h = nullptr;
    int rc = freexl_open(QFile::encodeName(path).constData(), &h);
    auto fail = [&](int code) {
        if (error)
            *error = QStringLiteral("Nie można odczytać skoroszytu %1: %2.").arg(path, freexlReason(code));
        if (h)
            freexl_close(h);
        return false;
    };
    if (rc != FREEXL_OK)
        return fail(rc);
    unsigned int password = 0;
    if (freexl_get_info(h, FREEXL_BIFF_PASSWORD, &password) == FREEXL_OK && password == FREEXL_BIFF_OBFUSCATED)
        return fail(kProtected);
    if ((rc = freexl_select_active_worksheet(h, 0)) != FREEXL_OK)
        return fail(rc);
    unsigned int usedRows = 0;
    unsigned short usedColumns = 0;
    if ((rc = freexl_worksheet_dimensions(h, &usedRows, &usedColumns)) != FREEXL_OK)
        return fail(rc);
    for (int i = 1; i <= rows; ++i)
        for (int j = 1; j <= columns; ++j) {
            const long row = long(rowOffset) + i - 1, column = long(columnOffset) + j - 1;
            // Beyond the used range the sheet is empty.
            if (row >= long(usedRows) || column >= long(usedColumns))
                continue;
            FreeXL_CellValue v;
            if ((rc = freexl_get_cell_value(h, (unsigned int)row, (unsigned short)column, &v)) != FREEXL_OK)
                return fail(rc);
            QString text;
            switch (v.type) {
            case FREEXL_CELL_INT: text = QString::number(v.value.int_value); break;
            case FREEXL_CELL_DOUBLE: text = numberText(v.value.double_value); break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME: text = QString::fromUtf8(v.value.text_value); break;
            default: break;
            }
            grid.setCell(i, j, text);
        }
    freexl_close(h);
    return true;
}

}  // namespace

bool readImportGrid(const QString& path, int rows, int columns, int rowOffset, int columnOffset, ImportGrid& grid,
                    QString* error)
{
    if (rows <= 0 || columns <= 0 || rowOffset < 0 || columnOffset < 0) {
        if (error)
            *error = QStringLiteral("Liczby wierszy i kolumn muszą być dodatnie, przesunięcia nieujemne.");
        return false;
    }
    if (!QFileInfo::exists(path)) {
        if (error)
            *error = QStringLiteral("Brak pliku %1.").arg(path);
        return false;
    }
    ImportGrid read(rows, columns);
    read.setOrigin(rowOffset, columnOffset);
    const QString suffix = QFileInfo(path).suffix().toLower();
    bool ok = false;
    if (suffix == QLatin1String("xls"))
        ok = readXls(path, rows, columns, rowOffset, columnOffset, read, error);
    else if (suffix == QLatin1String("xlsx"))
        ok = readXlsx(path, rows, columns, rowOffset, columnOffset, read, error);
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

ImportOutcome importGrid(store::Database& db, const ImportGrid& grid, const ImportRequest& request,
                         const ImportWalk& walk)
{
    ImportOutcome out;
    const store::Table& table = *store::findTable(QStringLiteral("TQ_Badania"));
    // Every value checked against its column before anything is written.
    auto checked = [&](const char* field, const QString& text, int row, int column, QVariant& value) {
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
    QList<int> valueColumns;
    if (request.withUncertainty)
        for (int k = 1; k <= (grid.columns() - 1) / 2; ++k)
            valueColumns << 2 * k;
    else
        for (int c = 2; c <= grid.columns(); ++c)
            valueColumns << c;
    int component = 0;
    for (int column : valueColumns) {
        ++component;
        for (int row = 4; row <= grid.rows(); ++row) {
            const QString lab = grid.cell(row, 1).trimmed();
            const QString value = grid.cell(row, column).trimmed();
            if (lab.isEmpty() || value.isEmpty() || value.startsWith(QLatin1Char('<')) || value.startsWith(QLatin1Char('>')))
                continue;
            if (walk)
                walk({grid.cell(2, column).trimmed(), lab, value, row, column});
            QVariant labValue, name, result, uncertainty;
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
        }
    }
    store::Transaction tx(db);
    int id = store::nextId(db, QStringLiteral("TQ_Badania"));
    out.firstId = id;
    for (const Row& r : rows) {
        db.execute(QStringLiteral("INSERT INTO TQ_Badania (Id, Nr, Kod_lab, Skladnik, Kod_operatora, Probka, Wynik_wej, "
                                  "Niepewnosc, Rok) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {id++, r.values[0], r.values[1], r.values[2], operatorCode, sample, r.values[3], r.values[4],
                    request.year.toInt()});
    }
    tx.commit();
    out.imported = int(rows.size());
    return out;
}

}  // namespace results
