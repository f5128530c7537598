#include "xlswriter.h"

#include <QFile>
#include <QStringList>

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {

void u8(QByteArray& b, quint8 v) { b.append(char(v)); }
void u16(QByteArray& b, quint16 v)
{
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}
void u32(QByteArray& b, quint32 v)
{
    u16(b, quint16(v & 0xFFFF));
    u16(b, quint16(v >> 16));
}
void f64(QByteArray& b, double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, 8);
    u32(b, quint32(bits & 0xFFFFFFFFu));
    u32(b, quint32(bits >> 32));
}
void utf16(QByteArray& b, const QString& s)
{
    for (QChar c : s)
        u16(b, c.unicode());
}

// BIFF8 record types.
enum : quint16 {
    BOF = 0x0809,
    EOF_ = 0x000A,
    FILEPASS = 0x002F,
    CODEPAGE = 0x0042,
    WINDOW1 = 0x003D,
    DATEMODE = 0x0022,
    FONT = 0x0031,
    XF = 0x00E0,
    STYLE = 0x0293,
    BOUNDSHEET = 0x0085,
    SST = 0x00FC,
    CONTINUE = 0x003C,
    DIMENSION = 0x0200,
    WINDOW2 = 0x023E,
    LABELSST = 0x00FD,
    NUMBER = 0x0203,
    RK = 0x027E,
    BOOLERR = 0x0205,
    FORMULA = 0x0006,
    STRING = 0x0207,
};
constexpr int MaxRecordData = 8224;
// The cell format every cell uses: the first after the 15 style formats;
// dates take the next one.
constexpr quint16 CellXf = 15;
constexpr quint16 DateXf = 16;

void record(QByteArray& out, quint16 type, const QByteArray& data)
{
    if (data.size() > MaxRecordData)
        throw std::logic_error("BIFF8 record too long");
    u16(out, type);
    u16(out, quint16(data.size()));
    out.append(data);
}

QByteArray bof(quint16 kind)  // 0x0005 workbook globals, 0x0010 worksheet
{
    QByteArray d;
    u16(d, 0x0600);  // BIFF8
    u16(d, kind);
    u16(d, 0x0DBB);  // build
    u16(d, 0x07CC);  // year
    u32(d, 0);       // file history
    u32(d, 0x06);    // lowest version that can read the file
    return d;
}

// An RK value: a 30-bit integer, or one hundredth of it, when that gives
// `v` exactly.
bool rkValue(double v, quint32* rk)
{
    auto fits = [](double k) { return k >= -(1 << 29) && k < (1 << 29) && k == std::floor(k); };
    if (fits(v)) {
        *rk = (quint32(qint32(v)) << 2) | 0x2;
        return true;
    }
    const double hundred = std::round(v * 100);
    if (fits(hundred) && hundred / 100.0 == v) {
        *rk = (quint32(qint32(hundred)) << 2) | 0x3;
        return true;
    }
    return false;
}

}  // namespace

void XlsWriter::setText(int row, int column, const QString& text, int sheet)
{
    m_sheets[sheet].cells[{row, column}] = {Cell::Text, text};
}

void XlsWriter::setNumber(int row, int column, double value, int sheet)
{
    m_sheets[sheet].cells[{row, column}] = {Cell::Number, value};
}

void XlsWriter::setBoolean(int row, int column, bool value, int sheet)
{
    m_sheets[sheet].cells[{row, column}] = {Cell::Boolean, value};
}

void XlsWriter::setError(int row, int column, quint8 code, int sheet)
{
    m_sheets[sheet].cells[{row, column}] = {Cell::Error, int(code)};
}

void XlsWriter::setDate(int row, int column, double serial, int sheet)
{
    m_sheets[sheet].cells[{row, column}] = {Cell::Date, serial};
}

void XlsWriter::makeFormula(int row, int column, int sheet)
{
    m_sheets[sheet].cells[{row, column}].formula = true;
}

int XlsWriter::addSheet(const QString& name)
{
    m_sheets.append({name, {}});
    return int(m_sheets.size() - 1);
}

QByteArray XlsWriter::workbookStream() const
{
    // Shared strings, in order of first use.
    QStringList strings;
    int uses = 0;
    for (const Sheet& sheet : m_sheets)
        for (const Cell& c : sheet.cells)
            if (c.kind == Cell::Text && !c.formula) {
                ++uses;
                if (!strings.contains(c.value.toString()))
                    strings << c.value.toString();
            }

    QByteArray globals;
    record(globals, BOF, bof(0x0005));
    if (m_protected) {
        QByteArray d;
        u16(d, 1);                  // RC4
        u16(d, 1);                  // version 1.1
        u16(d, 1);
        d.append(QByteArray(48, '\x5A'));  // salt, verifier and its hash
        record(globals, FILEPASS, d);
    }
    {
        QByteArray d;
        u16(d, 0x04B0);  // texts are UTF-16
        record(globals, CODEPAGE, d);
    }
    {
        QByteArray d;
        u16(d, 0x0168);  // position and size of the window, in twips
        u16(d, 0x001E);
        u16(d, 0x3A98);
        u16(d, 0x1D4C);
        u16(d, 0x0038);  // horizontal and vertical scroll bars, sheet tabs
        u16(d, quint16(m_activeSheet));
        u16(d, 0);       // first visible tab
        u16(d, 1);       // selected sheets
        u16(d, 0x0258);  // width of the tab bar, per mille
        record(globals, WINDOW1, d);
    }
    {
        QByteArray d;
        u16(d, 0);  // dates counted from 1900
        record(globals, DATEMODE, d);
    }
    // Fonts 0 to 3 (index 4 does not exist in this format): Arial 10 pt.
    for (int i = 0; i < 4; ++i) {
        QByteArray d;
        u16(d, 200);     // height, 1/20 pt
        u16(d, 0);       // no italic, strike-out...
        u16(d, 0x7FFF);  // automatic colour
        u16(d, 400);     // normal weight
        u16(d, 0);       // no super/subscript
        u8(d, 0);        // no underline
        u8(d, 0);        // family
        u8(d, 0);        // character set
        u8(d, 0);
        u8(d, 5);        // name: 5 characters, 8-bit
        u8(d, 0);
        d.append("Arial");
        record(globals, FONT, d);
    }
    // 15 style formats, the cell format the cells use and that of dates.
    for (int i = 0; i <= DateXf; ++i) {
        const bool style = i < CellXf;
        QByteArray d;
        u16(d, 0);                          // font
        u16(d, i == DateXf ? 14 : 0);       // number format "m/d/yyyy", else "General"
        u16(d, style ? 0xFFF5 : 0x0001);    // locked; style format with no parent, or cell format of style 0
        u8(d, 0x20);                        // aligned general, bottom
        u8(d, 0);                           // no rotation
        u8(d, 0);                           // no indent
        u8(d, style ? 0xF4 : 0);            // attribute groups that differ from the parent
        u32(d, 0);                          // no borders
        u32(d, 0);
        u16(d, 0x20C0);                     // automatic pattern colours
        record(globals, XF, d);
    }
    {
        QByteArray d;
        u16(d, 0x8000);  // built-in style of format 0
        u8(d, 0);        // "Normal"
        u8(d, 0xFF);
        record(globals, STYLE, d);
    }
    QList<int> sheetRecordAt;
    for (const Sheet& sheet : m_sheets) {
        QByteArray d;
        u32(d, 0);  // position of the sheet's BOF, set below
        u8(d, 0);   // visible
        u8(d, 0);   // worksheet
        u8(d, quint8(sheet.name.size()));
        u8(d, 1);   // UTF-16
        utf16(d, sheet.name);
        sheetRecordAt << int(globals.size()) + 4;
        record(globals, BOUNDSHEET, d);
    }
    if (!strings.isEmpty()) {
        // The table; a record that would grow too long goes on in CONTINUE
        // records, each starting with a whole string.
        QByteArray d;
        u32(d, quint32(uses));
        u32(d, quint32(strings.size()));
        quint16 type = SST;
        for (const QString& s : strings) {
            QByteArray one;
            u16(one, quint16(s.size()));
            u8(one, 1);
            utf16(one, s);
            if (d.size() + one.size() > MaxRecordData) {
                record(globals, type, d);
                type = CONTINUE;
                d.clear();
            }
            d.append(one);
        }
        record(globals, type, d);
    }
    record(globals, EOF_, {});

    QByteArray sheets;
    for (int n = 0; n < m_sheets.size(); ++n) {
        const QMap<QPair<int, int>, Cell>& cells = m_sheets[n].cells;
        const quint32 at = quint32(globals.size() + sheets.size());
        for (int i = 0; i < 4; ++i)
            globals[sheetRecordAt[n] + i] = char((at >> (8 * i)) & 0xFF);
        QByteArray sheet;
        record(sheet, BOF, bof(0x0010));
        int lastRow = -1, lastColumn = -1;
        for (auto it = cells.keyBegin(); it != cells.keyEnd(); ++it) {
            lastRow = std::max(lastRow, it->first);
            lastColumn = std::max(lastColumn, it->second);
        }
        {
            QByteArray d;
            u32(d, 0);
            u32(d, quint32(m_dimRows >= 0 ? m_dimRows : lastRow + 1));  // one past the last row
            u16(d, 0);
            u16(d, quint16(m_dimColumns >= 0 ? m_dimColumns : lastColumn + 1));
            u16(d, 0);
            record(sheet, DIMENSION, d);
        }
        {
            QByteArray d;
            u16(d, n == m_activeSheet ? 0x06B6 : 0x00B6);  // grid lines, headings, zeros (selected and shown)
            u16(d, 0);       // top row
            u16(d, 0);       // left column
            u32(d, 0x40);    // automatic grid colour
            u16(d, 0);
            u16(d, 0);
            u32(d, 0);
            record(sheet, WINDOW2, d);
        }
        // Cells row by row (the map's order).
        for (auto it = cells.constBegin(); it != cells.constEnd(); ++it) {
            const Cell& c = it.value();
            QByteArray d;
            u16(d, quint16(it.key().first));
            u16(d, quint16(it.key().second));
            u16(d, c.kind == Cell::Date ? DateXf : CellXf);
            if (c.formula) {
                // The last result, then the expression (=1, as the value
                // does not matter to a reader of results).
                switch (c.kind) {
                case Cell::Number:
                case Cell::Date: f64(d, c.value.toDouble()); break;
                case Cell::Text: d.append(QByteArray::fromHex("000000000000FFFF")); break;
                case Cell::Boolean:
                case Cell::Error:
                    u8(d, c.kind == Cell::Boolean ? 1 : 2);
                    u8(d, 0);
                    u8(d, quint8(c.kind == Cell::Boolean ? c.value.toBool() : c.value.toInt()));
                    u8(d, 0);
                    u16(d, 0);
                    u16(d, 0xFFFF);
                    break;
                }
                u16(d, 0);  // no flags
                u32(d, 0);
                u16(d, 3);
                u8(d, 0x1E);  // an integer constant
                u16(d, 1);
                record(sheet, FORMULA, d);
                if (c.kind == Cell::Text) {
                    QByteArray t;
                    u16(t, quint16(c.value.toString().size()));
                    u8(t, 1);
                    utf16(t, c.value.toString());
                    record(sheet, STRING, t);
                }
                continue;
            }
            switch (c.kind) {
            case Cell::Text:
                u32(d, quint32(strings.indexOf(c.value.toString())));
                record(sheet, LABELSST, d);
                break;
            case Cell::Boolean:
            case Cell::Error:
                u8(d, quint8(c.kind == Cell::Boolean ? c.value.toBool() : c.value.toInt()));
                u8(d, c.kind == Cell::Error ? 1 : 0);
                record(sheet, BOOLERR, d);
                break;
            case Cell::Number:
            case Cell::Date: {
                quint32 rk = 0;
                if (rkValue(c.value.toDouble(), &rk)) {
                    u32(d, rk);
                    record(sheet, RK, d);
                } else {
                    f64(d, c.value.toDouble());
                    record(sheet, NUMBER, d);
                }
                break;
            }
            }
        }
        record(sheet, EOF_, {});
        sheets += sheet;
    }
    QByteArray all = globals + sheets;
    if (m_protected) {
        // Encryption leaves the record headers, BOF, FILEPASS and the sheet
        // positions of BOUNDSHEET readable and turns every other byte into
        // noise; a byte stream of our own stands for the cipher.
        quint32 noise = 0x2545F491;
        bool afterPassword = false;
        for (qsizetype at = 0; at + 4 <= all.size();) {
            const quint16 type = quint16(uchar(all[at]) | (uchar(all[at + 1]) << 8));
            const int length = uchar(all[at + 2]) | (uchar(all[at + 3]) << 8);
            const qsizetype body = at + 4;
            if (afterPassword && type != BOF)
                for (int i = type == BOUNDSHEET ? 4 : 0; i < length; ++i) {
                    noise ^= noise << 13;
                    noise ^= noise >> 17;
                    noise ^= noise << 5;
                    all[body + i] = char(all[body + i] ^ char(noise & 0xFF));
                }
            afterPassword = afterPassword || type == FILEPASS;
            at = body + length;
        }
    }
    return all;
}

QByteArray XlsWriter::compoundDocument(const QString& streamName, const QByteArray& content)
{
    constexpr int Sector = 512;
    constexpr quint32 FreeSect = 0xFFFFFFFF, EndOfChain = 0xFFFFFFFE, FatSect = 0xFFFFFFFD, NoStream = 0xFFFFFFFF;
    // A stream shorter than the cut-off (4096 bytes) would belong in the mini
    // stream; spreadsheet programs pad the workbook past it instead, and so do
    // we (by one sector more, as some readers take a stream of exactly 4096
    // bytes for a mini stream).
    QByteArray stream = content;
    if (stream.size() <= 4096)
        stream.append(QByteArray(4096 + Sector - stream.size(), '\0'));
    const int streamSectors = int((stream.size() + Sector - 1) / Sector);
    const int dirSectors = 1;
    int fatSectors = 1;
    while (fatSectors * (Sector / 4) < streamSectors + dirSectors + fatSectors)
        ++fatSectors;
    if (fatSectors > 109)
        throw std::logic_error("compound document too large for a header-only FAT");
    const int dirStart = streamSectors, fatStart = streamSectors + dirSectors;

    QByteArray out;
    out.append(QByteArray::fromHex("D0CF11E0A1B11AE1"));
    out.append(QByteArray(16, '\0'));  // class id
    u16(out, 0x003E);                  // minor version
    u16(out, 0x0003);                  // major version 3
    u16(out, 0xFFFE);                  // little-endian
    u16(out, 9);                       // sectors of 2^9 bytes
    u16(out, 6);                       // mini sectors of 2^6 bytes
    out.append(QByteArray(6, '\0'));
    u32(out, 0);                       // directory sectors (0 in version 3)
    u32(out, quint32(fatSectors));
    u32(out, quint32(dirStart));
    u32(out, 0);                       // transactions
    u32(out, 4096);                    // mini stream cut-off
    u32(out, EndOfChain);              // no mini FAT
    u32(out, 0);
    u32(out, EndOfChain);              // no DIFAT sectors
    u32(out, 0);
    for (int i = 0; i < 109; ++i)
        u32(out, i < fatSectors ? quint32(fatStart + i) : FreeSect);

    out.append(stream);
    out.append(QByteArray(streamSectors * Sector - stream.size(), '\0'));

    auto entry = [](QByteArray& dir, const QString& name, quint8 type, quint32 child, quint32 start, quint32 size) {
        QByteArray e;
        utf16(e, name);
        e.append(QByteArray(64 - e.size(), '\0'));
        u16(e, name.isEmpty() ? 0 : quint16((name.size() + 1) * 2));
        u8(e, type);
        u8(e, type ? 1 : 0);  // black
        u32(e, NoStream);     // left sibling
        u32(e, NoStream);     // right sibling
        u32(e, child);
        e.append(QByteArray(16 + 4 + 8 + 8, '\0'));  // class id, state, times
        u32(e, start);
        u32(e, size);
        u32(e, 0);
        dir.append(e);
    };
    QByteArray dir;
    entry(dir, QStringLiteral("Root Entry"), 5, 1, EndOfChain, 0);
    entry(dir, streamName, 2, NoStream, 0, quint32(stream.size()));
    entry(dir, QString(), 0, NoStream, 0, 0);
    entry(dir, QString(), 0, NoStream, 0, 0);
    out.append(dir);

    QByteArray fat;
    for (int i = 0; i < streamSectors; ++i)
        u32(fat, i + 1 < streamSectors ? quint32(i + 1) : EndOfChain);
    u32(fat, EndOfChain);  // the directory
    for (int i = 0; i < fatSectors; ++i)
        u32(fat, FatSect);
    while (fat.size() < fatSectors * Sector)
        u32(fat, FreeSect);
    out.append(fat);
    return out;
}

QByteArray XlsWriter::toBytes(const QString& streamName) const
{
    return compoundDocument(streamName, workbookStream());
}

bool XlsWriter::save(const QString& path, const QString& streamName) const
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(toBytes(streamName)) >= 0 && f.flush();
}
