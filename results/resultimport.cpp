#include "results/resultimport.h"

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

#include <freexl.h>

#include <QDate>
#include <QRegularExpression>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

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

// The name an error value shows in the sheet, by its code in the file.
QString biffErrorName(int code)
{
    switch (code) {
    case 0x00: return QStringLiteral("#NULL!");
    case 0x07: return QStringLiteral("#DIV/0!");
    case 0x0F: return QStringLiteral("#VALUE!");
    case 0x17: return QStringLiteral("#REF!");
    case 0x1D: return QStringLiteral("#NAME?");
    case 0x24: return QStringLiteral("#NUM!");
    case 0x2A: return QStringLiteral("#N/A");
    default: return QStringLiteral("#ERR%1").arg(code);
    }
}

// Codes of our own beside FreeXL's negative ones.
constexpr int kProtected = 1;
constexpr int kDamaged = 2;

QString freexlReason(int code)
{
    switch (code) {
    case FREEXL_FILE_NOT_FOUND: return QStringLiteral("brak pliku");
    case kProtected: return QStringLiteral("skoroszyt jest chroniony hasłem");
    case kDamaged: return QStringLiteral("skoroszyt jest uszkodzony albo niekompletny");
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE:
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND: return QStringLiteral("plik nie jest skoroszytem .xls");
    default: return QStringLiteral("skoroszyt jest uszkodzony (kod %1)").arg(code);
    }
}

// The workbook stream ("Workbook", or "Book" of older files) of a compound
// document; empty when there is none, empty with `broken` set when the
// document's sector chains are broken or the stream is shorter than its
// entry says.
QByteArray workbookStream(const QByteArray& file, bool& broken)
{
    broken = true;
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
    broken = false;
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
        broken = broken || stream.size() < qsizetype(size);
        return broken ? QByteArray() : stream.left(size);
    }
    return {};
}

quint32 le16(const QByteArray& b, qsizetype at)
{
    return at >= 0 && at + 2 <= b.size() ? quint32(uchar(b[at]) | (uchar(b[at + 1]) << 8)) : 0;
}

quint32 le32(const QByteArray& b, qsizetype at)
{
    return le16(b, at) | (le16(b, at + 2) << 16);
}

double le64Double(const QByteArray& b, qsizetype at)
{
    quint64 bits = quint64(le32(b, at)) | (quint64(le32(b, at + 4)) << 32);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// A number stored in 30 bits: an integer or an IEEE float's upper bits,
// possibly hundredths.
double rkNumber(quint32 rk)
{
    double d;
    if (rk & 2) {
        d = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&d, &bits, sizeof d);
    }
    return (rk & 1) ? d / 100 : d;
}

// The records of a workbook stream from `at`: the type and body of each;
// false when a record runs past the end of the stream.
struct BiffRecord {
    int type = 0;
    QByteArray body;
};

bool nextRecord(const QByteArray& stream, qsizetype& at, BiffRecord& r)
{
    if (at + 4 > stream.size())
        return false;
    r.type = int(le16(stream, at));
    const qsizetype length = le16(stream, at + 2);
    if (at + 4 + length > stream.size())
        return false;
    r.body = stream.mid(at + 4, length);
    at += 4 + length;
    return true;
}

// What the reader needs from the workbook globals before the cells: whether
// a password protects the workbook (FILEPASS right after the first BOF: the
// records after it are encrypted and must not reach the reader), the sheet
// the workbook opens on, the kinds and places of its sheets, and the number
// formats of the cell formats (to tell dates from numbers).
struct XlsGlobals {
    bool whole = false;        // the globals end with their EOF
    bool password = false;
    bool biff8 = true;         // else the format of Excel 5 and 95
    int activeSheet = 0;       // WINDOW1
    QList<int> sheetKinds;     // BOUNDSHEET: 0 a worksheet
    QList<quint32> sheetStarts;
    QList<int> cellFormats;    // XF: the number format of each
    std::map<int, QString> formats;  // FORMAT: codes of the workbook's own
};

XlsGlobals readGlobals(const QByteArray& stream)
{
    XlsGlobals g;
    qsizetype at = 0;
    BiffRecord r;
    for (int count = 0; nextRecord(stream, at, r); ++count) {
        const QByteArray& b = r.body;
        if (count == 0) {
            if (r.type != 0x0809)
                break;
            g.biff8 = le16(b, 0) == 0x0600;
        }
        if (count == 1 && r.type == 0x002F) {
            g.password = true;
            return g;
        }
        if (r.type == 0x003D && b.size() >= 12)
            g.activeSheet = int(le16(b, 10));
        if (r.type == 0x0085 && b.size() >= 6) {
            g.sheetStarts << le32(b, 0);
            g.sheetKinds << uchar(b[5]);
        }
        if (r.type == 0x00E0 && b.size() >= 4)
            g.cellFormats << int(le16(b, 2));
        if (r.type == 0x041E && b.size() >= 3) {
            QString code;
            if (g.biff8 && b.size() >= 5) {
                const int length = int(le16(b, 2));
                const bool wide = uchar(b[4]) & 1;
                for (int i = 0; i < length && 5 + (i + 1) * (wide ? 2 : 1) <= b.size(); ++i)
                    code += wide ? QChar(char16_t(le16(b, 5 + 2 * i))) : QChar(uchar(b[5 + i]));
            } else if (!g.biff8) {
                code = QString::fromLatin1(b.mid(3, uchar(b[2])));
            }
            g.formats[int(le16(b, 0))] = code;
        }
        if (r.type == 0x000A) {
            g.whole = true;
            break;
        }
    }
    return g;
}

// A text of a STRING record: its characters may go on in CONTINUE records,
// each starting with its own flag of one- or two-byte characters.
QString biffString(const QList<QByteArray>& parts, bool biff8)
{
    if (parts.isEmpty())
        return QString();
    const QByteArray& first = parts.first();
    const int length = int(le16(first, 0));
    if (!biff8)
        return QString::fromLatin1(first.mid(2, length));
    QString text;
    qsizetype at = 3;
    bool wide = first.size() > 2 && (uchar(first[2]) & 1);
    for (int part = 0; part < parts.size() && text.size() < length; ++part) {
        const QByteArray& b = parts[part];
        if (part > 0) {
            if (b.isEmpty())
                continue;
            wide = uchar(b[0]) & 1;
            at = 1;
        }
        for (; text.size() < length && at + (wide ? 2 : 1) <= b.size(); at += wide ? 2 : 1)
            text += wide ? QChar(char16_t(le16(b, at))) : QChar(uchar(b[at]));
    }
    return text;
}

// The cells of one worksheet as its records store them. The texts of
// labels come from FreeXL, which reads the shared string table; everything
// else, formulas included, from here.
struct XlsCell {
    StoredCell stored;
    bool label = false;  // a text for FreeXL to give
    int format = 0;      // the cell format (XF) index
};
using XlsCells = std::map<std::pair<int, int>, XlsCell>;

// Walks the worksheet from its BOF to its EOF (charts inside it have BOF
// and EOF of their own); false when the records break off before.
bool readSheetCells(const QByteArray& stream, quint32 start, bool biff8, XlsCells& cells)
{
    qsizetype at = start;
    BiffRecord r;
    int depth = 0;
    std::pair<int, int> pendingText{-1, -1};  // a formula whose text result follows
    while (nextRecord(stream, at, r)) {
        const QByteArray& b = r.body;
        if (depth == 0 && r.type != 0x0809)
            return false;
        if (r.type == 0x0809) {
            ++depth;
            continue;
        }
        if (r.type == 0x000A) {
            if (--depth == 0)
                return true;
            continue;
        }
        if (depth != 1)
            continue;
        const std::pair<int, int> cell{int(le16(b, 0)), int(le16(b, 2))};
        auto put = [&cells](std::pair<int, int> at, int format, StoredCell::Kind kind, double number = 0) {
            XlsCell& c = cells[at];
            c = XlsCell();
            c.format = format;
            c.stored.kind = kind;
            c.stored.number = number;
            return &c;
        };
        switch (r.type) {
        case 0x0203:  // NUMBER
            if (b.size() >= 14)
                put(cell, int(le16(b, 4)), StoredCell::Kind::Number, le64Double(b, 6));
            break;
        case 0x027E:  // RK
            if (b.size() >= 10)
                put(cell, int(le16(b, 4)), StoredCell::Kind::Number, rkNumber(le32(b, 6)));
            break;
        case 0x00BD:  // MULRK: several RK numbers in a row
            for (qsizetype i = 4, column = cell.second; i + 6 <= b.size() - 2; i += 6, ++column)
                put({cell.first, int(column)}, int(le16(b, i)), StoredCell::Kind::Number, rkNumber(le32(b, i + 2)));
            break;
        case 0x0205:  // BOOLERR
            if (b.size() >= 8) {
                XlsCell* c = put(cell, int(le16(b, 4)), b[7] ? StoredCell::Kind::Error : StoredCell::Kind::Boolean,
                                 uchar(b[6]));
                if (b[7])
                    c->stored.text = biffErrorName(uchar(b[6]));
            }
            break;
        case 0x0006:  // FORMULA: its last result
            if (b.size() >= 14) {
                const int format = int(le16(b, 4));
                if (le16(b, 12) != 0xFFFF) {
                    put(cell, format, StoredCell::Kind::Number, le64Double(b, 6));
                } else {
                    switch (uchar(b[6])) {
                    case 0:
                        put(cell, format, StoredCell::Kind::Text);
                        pendingText = cell;
                        break;
                    case 1: put(cell, format, StoredCell::Kind::Boolean, uchar(b[8])); break;
                    case 2: put(cell, format, StoredCell::Kind::Error)->stored.text = biffErrorName(uchar(b[8])); break;
                    default: put(cell, format, StoredCell::Kind::Empty); break;
                    }
                }
            }
            break;
        case 0x0207:  // STRING: the text result of the formula before
            if (pendingText.first >= 0) {
                QList<QByteArray> parts{b};
                qsizetype next = at;
                BiffRecord more;
                while (nextRecord(stream, next, more) && more.type == 0x003C) {
                    parts << more.body;
                    at = next;
                }
                StoredCell& c = cells[pendingText].stored;
                c.text = biffString(parts, biff8);
                if (c.text.isEmpty())
                    c.kind = StoredCell::Kind::Empty;
                pendingText = {-1, -1};
            }
            break;
        case 0x00FD:  // LABELSST
        case 0x0204:  // LABEL
        case 0x00D6:  // RSTRING
            put(cell, int(le16(b, 4)), StoredCell::Kind::Text)->label = true;
            break;
        default: break;
        }
    }
    return false;
}

bool readXls(const QString& path, int rows, int columns, int rowOffset, int columnOffset, ImportGrid& grid,
             QString* error, const ReadProgress& progress)
{
    auto refuse = [&](int code) {
        if (error)
            *error = QStringLiteral("Nie można odczytać skoroszytu %1: %2.").arg(path, freexlReason(code));
        return false;
    };
    // A workbook of the older format is a compound document.
    QByteArray file;
    if (!store::readInputFile(path, store::kMaxWorkbookFileBytes, file, error))
        return false;
    if (!file.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1"))) {
        if (error)
            *error = QStringLiteral("Plik %1 nie jest skoroszytem .xls albo jest uszkodzony.").arg(path);
        return false;
    }
    // The file is read whole or not at all: a stream or a sheet that breaks
    // off would otherwise give the rows before the break as if they were all.
    bool broken = false;
    const QByteArray stream = workbookStream(file, broken);
    if (broken)
        return refuse(kDamaged);
    if (stream.isEmpty())
        return refuse(FREEXL_BIFF_WORKBOOK_NOT_FOUND);
    const XlsGlobals globals = readGlobals(stream);
    if (globals.password)
        return refuse(kProtected);
    // The sheet the workbook opens on, unless that is a chart or the like.
    const int sheet = globals.sheetKinds.value(globals.activeSheet, -1) == 0 ? globals.activeSheet : 0;
    XlsCells cells;
    if (!globals.whole || sheet >= globals.sheetStarts.size()
        || !readSheetCells(stream, globals.sheetStarts[sheet], globals.biff8, cells))
        return refuse(kDamaged);

    const void* h = nullptr;
    int rc = freexl_open(QFile::encodeName(path).constData(), &h);
    auto fail = [&](int code) {
        if (h)
            freexl_close(h);
        return refuse(code);
    };
    if (rc != FREEXL_OK)
        return fail(rc);
    unsigned int password = 0;
    if (freexl_get_info(h, FREEXL_BIFF_PASSWORD, &password) == FREEXL_OK && password == FREEXL_BIFF_OBFUSCATED)
        return fail(kProtected);
    if ((rc = freexl_select_active_worksheet(h, (unsigned short)sheet)) != FREEXL_OK)
        return fail(rc);
    unsigned int usedRows = 0;
    unsigned short usedColumns = 0;
    if ((rc = freexl_worksheet_dimensions(h, &usedRows, &usedColumns)) != FREEXL_OK)
        return fail(rc);
    // Cells beyond those the sheet stores are empty: only the part of the
    // rectangle inside them is walked.
    int extentRows = 0, extentColumns = 0;
    for (const auto& [at, cell] : cells) {
        extentRows = std::max(extentRows, at.first + 1);
        extentColumns = std::max(extentColumns, at.second + 1);
    }
    rows = std::clamp(extentRows - rowOffset, 0, rows);
    columns = std::clamp(extentColumns - columnOffset, 0, columns);
    for (int i = 1; i <= rows; ++i) {
        if (progress)
            progress(i, rows);
        for (int j = 1; j <= columns; ++j) {
            const int row = rowOffset + i - 1, column = columnOffset + j - 1;
            const auto it = cells.find({row, column});
            if (it == cells.end()) {
                putCell(grid, i, j, StoredCell());
                continue;
            }
            StoredCell c = it->second.stored;
            if (it->second.label) {
                // A label beyond the used range FreeXL knows is a damaged sheet.
                if (row >= long(usedRows) || column >= long(usedColumns))
                    return fail(kDamaged);
                FreeXL_CellValue v;
                if ((rc = freexl_get_cell_value(h, (unsigned int)row, (unsigned short)column, &v)) != FREEXL_OK)
                    return fail(rc);
                if (v.type == FREEXL_CELL_TEXT || v.type == FREEXL_CELL_SST_TEXT)
                    c.text = QString::fromUtf8(v.value.text_value);
                if (c.text.isEmpty())
                    c.kind = StoredCell::Kind::Empty;
            } else if (c.kind == StoredCell::Kind::Number) {
                const int format = globals.cellFormats.value(it->second.format, 0);
                const auto code = globals.formats.find(format);
                c.dateFormat = isDateFormat(format, code == globals.formats.end() ? QString() : code->second);
            }
            putCell(grid, i, j, c);
        }
    }
    freexl_close(h);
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
