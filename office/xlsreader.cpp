#include "office/xlsreader.h"

#include "store/inputlimits.h"

#include <QFile>

#include <freexl.h>

#include <algorithm>
#include <cstring>

namespace office {

namespace {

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

// The cells of one worksheet as its records store them, by row and column.
using XlsCells = std::map<std::pair<int, int>, XlsSheetReader::Stored>;

// Walks the worksheet from its BOF to its EOF (charts inside it have BOF
// and EOF of their own); false when the records break off before.
bool readSheetCells(const QByteArray& stream, quint32 start, bool biff8, XlsCells& cells)
{
    using Kind = XlsSheetReader::Cell::Kind;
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
        auto put = [&cells](std::pair<int, int> at, int format, Kind kind, double number = 0) {
            XlsSheetReader::Stored& c = cells[at];
            c = XlsSheetReader::Stored();
            c.format = format;
            c.cell.kind = kind;
            c.cell.number = number;
            return &c;
        };
        switch (r.type) {
        case 0x0203:  // NUMBER
            if (b.size() >= 14)
                put(cell, int(le16(b, 4)), Kind::Number, le64Double(b, 6));
            break;
        case 0x027E:  // RK
            if (b.size() >= 10)
                put(cell, int(le16(b, 4)), Kind::Number, rkNumber(le32(b, 6)));
            break;
        case 0x00BD:  // MULRK: several RK numbers in a row
            for (qsizetype i = 4, column = cell.second; i + 6 <= b.size() - 2; i += 6, ++column)
                put({cell.first, int(column)}, int(le16(b, i)), Kind::Number, rkNumber(le32(b, i + 2)));
            break;
        case 0x0205:  // BOOLERR
            if (b.size() >= 8) {
                XlsSheetReader::Stored* c = put(cell, int(le16(b, 4)), b[7] ? Kind::Error : Kind::Boolean,
                                 uchar(b[6]));
                if (b[7])
                    c->cell.text = biffErrorName(uchar(b[6]));
            }
            break;
        case 0x0006:  // FORMULA: its last result
            if (b.size() >= 14) {
                const int format = int(le16(b, 4));
                if (le16(b, 12) != 0xFFFF) {
                    put(cell, format, Kind::Number, le64Double(b, 6));
                } else {
                    switch (uchar(b[6])) {
                    case 0:
                        put(cell, format, Kind::Text);
                        pendingText = cell;
                        break;
                    case 1: put(cell, format, Kind::Boolean, uchar(b[8])); break;
                    case 2: put(cell, format, Kind::Error)->cell.text = biffErrorName(uchar(b[8])); break;
                    default: put(cell, format, Kind::Empty); break;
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
                XlsSheetReader::Cell& c = cells[pendingText].cell;
                c.text = biffString(parts, biff8);
                if (c.text.isEmpty())
                    c.kind = Kind::Empty;
                pendingText = {-1, -1};
            }
            break;
        case 0x00FD:  // LABELSST
        case 0x0204:  // LABEL
        case 0x00D6:  // RSTRING
            put(cell, int(le16(b, 4)), Kind::Text)->label = true;
            break;
        default: break;
        }
    }
    return false;
}

}  // namespace

XlsSheetReader::~XlsSheetReader()
{
    if (m_freexl)
        freexl_close(m_freexl);
}

bool XlsSheetReader::refuse(int code, QString* error) const
{
    if (error)
        *error = QStringLiteral("Nie można odczytać skoroszytu %1: %2.").arg(m_path, freexlReason(code));
    return false;
}

bool XlsSheetReader::open(const QString& path, QString* error)
{
    m_path = path;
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
        return refuse(kDamaged, error);
    if (stream.isEmpty())
        return refuse(FREEXL_BIFF_WORKBOOK_NOT_FOUND, error);
    const XlsGlobals globals = readGlobals(stream);
    if (globals.password)
        return refuse(kProtected, error);
    // The sheet the workbook opens on, unless that is a chart or the like.
    const int sheet = globals.sheetKinds.value(globals.activeSheet, -1) == 0 ? globals.activeSheet : 0;
    if (!globals.whole || sheet >= globals.sheetStarts.size()
        || !readSheetCells(stream, globals.sheetStarts[sheet], globals.biff8, m_cells))
        return refuse(kDamaged, error);
    m_cellFormats = globals.cellFormats;
    m_formats = globals.formats;

    int rc = freexl_open(QFile::encodeName(path).constData(), &m_freexl);
    if (rc != FREEXL_OK)
        return refuse(rc, error);
    unsigned int password = 0;
    if (freexl_get_info(m_freexl, FREEXL_BIFF_PASSWORD, &password) == FREEXL_OK && password == FREEXL_BIFF_OBFUSCATED)
        return refuse(kProtected, error);
    if ((rc = freexl_select_active_worksheet(m_freexl, (unsigned short)sheet)) != FREEXL_OK)
        return refuse(rc, error);
    if ((rc = freexl_worksheet_dimensions(m_freexl, &m_usedRows, &m_usedColumns)) != FREEXL_OK)
        return refuse(rc, error);
    for (const auto& [at, cell] : m_cells) {
        m_extentRows = std::max(m_extentRows, at.first + 1);
        m_extentColumns = std::max(m_extentColumns, at.second + 1);
    }
    return true;
}

bool XlsSheetReader::cell(int row, int column, Cell& out, QString* error) const
{
    const auto it = m_cells.find({row, column});
    if (it == m_cells.end()) {
        out = Cell();
        return true;
    }
    out = it->second.cell;
    if (it->second.label) {
        // A label beyond the used range FreeXL knows is a damaged sheet.
        if (!m_freexl || row >= long(m_usedRows) || column >= long(m_usedColumns))
            return refuse(kDamaged, error);
        FreeXL_CellValue v;
        if (const int rc = freexl_get_cell_value(m_freexl, (unsigned int)row, (unsigned short)column, &v); rc != FREEXL_OK)
            return refuse(rc, error);
        if (v.type == FREEXL_CELL_TEXT || v.type == FREEXL_CELL_SST_TEXT)
            out.text = QString::fromUtf8(v.value.text_value);
        if (out.text.isEmpty())
            out.kind = Cell::Kind::Empty;
    } else if (out.kind == Cell::Kind::Number) {
        out.formatId = m_cellFormats.value(it->second.format, 0);
        const auto code = m_formats.find(out.formatId);
        if (code != m_formats.end())
            out.formatCode = code->second;
    }
    return true;
}

}  // namespace office
