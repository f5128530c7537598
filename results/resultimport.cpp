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

// The workbook stream ("Workbook", or "Book" of older files) of a compound
// document; empty when there is none or its sector chains are broken (the
// reader then says what is wrong).
QByteArray workbookStream(const QByteArray& file)
{
    auto u16 = [&file](qsizetype at) -> quint32 {
        return at >= 0 && at + 2 <= file.size() ? quint32(uchar(file[at]) | (uchar(file[at + 1]) << 8)) : 0;
    };
    auto u32 = [&u16](qsizetype at) { return u16(at) | (u16(at + 2) << 16); };
    constexpr quint32 Special = 0xFFFFFFFA;  // end of chain, free and FAT marks from here up
    const quint32 shift = u16(0x1E);
    if (file.size() < 512 || (shift != 9 && shift != 12))
        return {};
    const qsizetype sector = qsizetype(1) << shift;
    const qsizetype miniSector = qsizetype(1) << std::min<quint32>(u16(0x20), 12);
    // The sector table: its sectors listed in the header, then in DIFAT sectors.
    QList<quint32> fatSectors;
    for (int i = 0; i < 109; ++i)
        if (u32(0x4C + 4 * i) < Special)
            fatSectors << u32(0x4C + 4 * i);
    for (quint32 d = u32(0x44), guard = 0; d < Special && guard < 4096; ++guard) {
        const qsizetype at = (qsizetype(d) + 1) * sector;
        if (at + sector > file.size())
            return {};
        for (qsizetype i = 0; i + 1 < sector / 4; ++i)
            if (u32(at + 4 * i) < Special)
                fatSectors << u32(at + 4 * i);
        d = u32(at + sector - 4);
    }
    QList<quint32> fat;
    for (quint32 f : fatSectors) {
        const qsizetype at = (qsizetype(f) + 1) * sector;
        if (at + sector > file.size())
            return {};
        for (qsizetype i = 0; i < sector / 4; ++i)
            fat << u32(at + 4 * i);
    }
    // A chain of sectors; a cycle or a sector beyond the file breaks it.
    bool broken = false;
    auto chain = [&](quint32 start, const QList<quint32>& table, const QByteArray& source, qsizetype unit,
                     qsizetype base) {
        QByteArray out;
        for (quint32 s = start; s < Special && !broken;) {
            const qsizetype at = base + qsizetype(s) * unit;
            if (s >= quint32(table.size()) || at + unit > source.size() || out.size() > source.size()) {
                broken = true;
                break;
            }
            out += source.mid(at, unit);
            s = table[s];
        }
        return out;
    };
    const QByteArray dir = chain(u32(0x30), fat, file, sector, sector);
    QByteArray miniStream;
    for (qsizetype e = 0; e + 128 <= dir.size() && !broken; e += 128) {
        auto d16 = [&dir, e](int at) { return quint32(uchar(dir[e + at]) | (uchar(dir[e + at + 1]) << 8)); };
        auto d32 = [&d16](int at) { return d16(at) | (d16(at + 2) << 16); };
        const int nameBytes = int(std::min<quint32>(d16(64), 64));
        QString name;
        for (int i = 0; i + 2 <= nameBytes - 2; i += 2)
            name += QChar(char16_t(d16(i)));
        const quint8 type = uchar(dir[e + 66]);
        if (type == 5)  // the root: its own stream holds the small streams
            miniStream = chain(d32(116), fat, file, sector, sector);
        if (type != 2 || (name != QLatin1String("Workbook") && name != QLatin1String("Book")))
            continue;
        const quint32 size = d32(120);
        QByteArray stream;
        if (size < u32(0x38)) {
            QByteArray miniFatBytes = chain(u32(0x3C), fat, file, sector, sector);
            QList<quint32> miniFat;
            for (qsizetype i = 0; i + 4 <= miniFatBytes.size(); i += 4)
                miniFat << (uchar(miniFatBytes[i]) | (uchar(miniFatBytes[i + 1]) << 8)
                            | (uchar(miniFatBytes[i + 2]) << 16) | (quint32(uchar(miniFatBytes[i + 3])) << 24));
            stream = chain(d32(116), miniFat, miniStream, miniSector, 0);
        } else {
            stream = chain(d32(116), fat, file, sector, sector);
        }
        return broken || stream.size() < qsizetype(size) ? QByteArray() : stream.left(size);
    }
    return {};
}

// What the reader needs from the workbook globals before the cells: whether
// a password protects the workbook (FILEPASS right after the first BOF: the
// records after it are encrypted and must not reach the reader), the sheet
// the workbook opens on and the kinds of its sheets.
struct XlsGlobals {
    bool password = false;
    int activeSheet = 0;       // WINDOW1
    QList<int> sheetKinds;     // BOUNDSHEET: 0 a worksheet
};

XlsGlobals readGlobals(const QByteArray& stream)
{
    XlsGlobals g;
    int count = 0;
    for (qsizetype at = 0; at + 4 <= stream.size(); ++count) {
        const int type = uchar(stream[at]) | (uchar(stream[at + 1]) << 8);
        const int length = uchar(stream[at + 2]) | (uchar(stream[at + 3]) << 8);
        const qsizetype body = at + 4;
        if (body + length > stream.size() || (count == 0 && type != 0x0809))
            break;
        if (count == 1 && type == 0x002F)
            g.password = true;
        if (type == 0x003D && length >= 12 && !g.password)
            g.activeSheet = uchar(stream[body + 10]) | (uchar(stream[body + 11]) << 8);
        if (type == 0x0085 && length >= 6)
            g.sheetKinds << uchar(stream[body + 5]);
        if (type == 0x000A)  // end of the globals
            break;
        at = body + length;
    }
    return g;
}

bool readXls(const QString& path, int rows, int columns, int rowOffset, int columnOffset, ImportGrid& grid,
             QString* error)
{
    XlsGlobals globals;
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
            globals = readGlobals(workbookStream(file));
            if (globals.password) {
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
    // The sheet the workbook opens on, unless that is a chart or the like.
    const int sheet = globals.sheetKinds.value(globals.activeSheet, -1) == 0 ? globals.activeSheet : 0;
    if ((rc = freexl_select_active_worksheet(h, (unsigned short)sheet)) != FREEXL_OK)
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
