#include "office/xlsxpackage.h"

#include "store/inputlimits.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <zip.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace office {

namespace {

struct ZipCloser {
    void operator()(zip_t* z) const
    {
        if (z)
            zip_discard(z);
    }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// Why a file that is not a zip package cannot be read as a workbook.
QString notAPackage(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("Nie można otworzyć pliku %1: %2").arg(path, f.errorString());
    const QByteArray head = f.read(8);
    // An encrypted workbook is a compound document instead of a zip package.
    if (head.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1")))
        return QStringLiteral("Plik %1 nie jest skoroszytem .xlsx: jest chroniony hasłem albo zapisany w formacie .xls.")
            .arg(path);
    return QStringLiteral("Plik %1 nie jest skoroszytem .xlsx albo jest uszkodzony.").arg(path);
}

ZipPtr openPackage(const QString& path, int flags, QString* error)
{
    // A package being read must be a regular file of a workbook's size: a
    // pipe or a device would block the reader or never end.
    if (flags & ZIP_RDONLY) {
        const QString refusal = store::inputFileRefusal(path, store::kMaxWorkbookFileBytes);
        if (!refusal.isEmpty()) {
            setError(error, refusal);
            return nullptr;
        }
    }
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), flags, &code);
    if (!z) {
        if (code == ZIP_ER_NOENT)
            setError(error, QStringLiteral("Brak pliku %1.").arg(path));
        else
            setError(error, notAPackage(path));
    }
    return ZipPtr(z);
}

// Reads one part whole. The size the package declares is never trusted:
// the part is inflated in pieces and refused as soon as it passes the
// unpacked-size limit or unpacks to more than the ratio limit allows for the
// bytes it takes in the file (a small file holding gigabytes of XML).
bool readEntry(zip_t* z, const QString& path, const QString& entry, QByteArray& out, QString* error)
{
    const QByteArray name = entry.toUtf8();
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(z, name.constData(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
        setError(error, QStringLiteral("Skoroszyt %1 jest uszkodzony: brak części %2.").arg(path, entry));
        return false;
    }
    zip_file_t* f = zip_fopen(z, name.constData(), 0);
    if (!f) {
        setError(error, QStringLiteral("Skoroszyt %1 jest uszkodzony albo chroniony: nie można odczytać części %2.")
                            .arg(path, entry));
        return false;
    }
    // The packed size cannot exceed the file, whatever the package says.
    qint64 packed = QFileInfo(path).size();
    if ((st.valid & ZIP_STAT_COMP_SIZE) && qint64(st.comp_size) < packed)
        packed = qint64(st.comp_size);
    const qint64 ratioLimit = std::max<qint64>(packed, 1) * store::kMaxPackageRatio;
    out.clear();
    out.reserve(qsizetype(std::min<zip_uint64_t>(st.size, zip_uint64_t(1) << 20)));
    QString refusal;
    char piece[1 << 16];
    bool broken = false;
    for (;;) {
        const zip_int64_t n = zip_fread(f, piece, sizeof piece);
        if (n < 0) {
            broken = true;
            break;
        }
        if (n == 0)
            break;
        const qint64 total = out.size() + n;
        if (total > store::kMaxPackagePartBytes) {
            refusal = store::packagePartTooLargeText(path, entry);
            break;
        }
        if (total > store::kRatioCheckedFrom && total > ratioLimit) {
            refusal = store::packagePartRatioText(path, entry);
            break;
        }
        out.append(piece, qsizetype(n));
    }
    zip_fclose(f);
    if (!refusal.isEmpty()) {
        out.clear();
        out.squeeze();
        setError(error, refusal);
        return false;
    }
    if (broken || zip_uint64_t(out.size()) != st.size) {
        setError(error, QStringLiteral("Skoroszyt %1 jest uszkodzony: część %2 nie daje się odczytać.").arg(path, entry));
        return false;
    }
    return true;
}

// The package path of the worksheet a spreadsheet program shows first on
// opening the workbook: the active one as saved (activeTab of the workbook
// view), the first when none is named.
bool activeSheetEntry(zip_t* z, const QString& path, QString& entry, QString* error)
{
    QByteArray workbook, rels;
    if (!readEntry(z, path, QStringLiteral("xl/workbook.xml"), workbook, error)
        || !readEntry(z, path, QStringLiteral("xl/_rels/workbook.xml.rels"), rels, error))
        return false;
    int activeTab = 0;
    QStringList ids;  // relationship ids of the sheets, in tab order
    {
        QXmlStreamReader x(workbook);
        while (!x.atEnd()) {
            if (x.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (x.name() == QLatin1String("workbookView")) {
                bool ok = false;
                const int tab = x.attributes().value(QLatin1String("activeTab")).toInt(&ok);
                if (ok && tab >= 0)
                    activeTab = tab;
            } else if (x.name() == QLatin1String("sheet")) {
                QString id;
                for (const QXmlStreamAttribute& a : x.attributes())
                    if (a.qualifiedName().endsWith(QLatin1String(":id")))
                        id = a.value().toString();
                ids << id;
            }
        }
    }
    auto targetOf = [&rels](const QString& rid) {
        QString target;
        QXmlStreamReader x(rels);
        while (!rid.isEmpty() && !x.atEnd() && target.isEmpty()) {
            if (x.readNext() == QXmlStreamReader::StartElement && x.name() == QLatin1String("Relationship")
                && x.attributes().value(QLatin1String("Id")) == rid)
                target = x.attributes().value(QLatin1String("Target")).toString();
        }
        return target;
    };
    QString target = targetOf(ids.value(activeTab));
    // A chart sheet has no cells: the first sheet then.
    if (!target.contains(QLatin1String("worksheets/")))
        target = targetOf(ids.value(0));
    if (target.isEmpty()) {
        setError(error, QStringLiteral("Skoroszyt %1 jest uszkodzony: nie ma w nim arkusza.").arg(path));
        return false;
    }
    entry = target.startsWith(QLatin1Char('/')) ? target.mid(1) : QStringLiteral("xl/") + target;
    return true;
}

QString numberText(double v)
{
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15)
        return QString::number(qint64(v));
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

}  // namespace

QString XlsxTemplate::columnName(int column)
{
    QString s;
    while (column > 0) {
        const int d = (column - 1) % 26;
        s.prepend(QChar('A' + d));
        column = (column - 1) / 26;
    }
    return s;
}

QString XlsxTemplate::cellName(int row, int column)
{
    return columnName(column) + QString::number(row);
}

std::pair<int, int> XlsxTemplate::parseCellName(const QString& ref)
{
    int i = 0, column = 0, row = 0;
    while (i < ref.size() && ref[i].isLetter()) {
        column = column * 26 + (ref[i].toUpper().unicode() - 'A' + 1);
        ++i;
    }
    if (i == 0 || i == ref.size())
        return {0, 0};
    bool ok = false;
    row = ref.mid(i).toInt(&ok);
    if (!ok || row <= 0)
        return {0, 0};
    return {row, column};
}

bool readPackageEntry(const QString& path, const QString& entry, QByteArray& out, QString* error)
{
    ZipPtr z = openPackage(path, ZIP_RDONLY, error);
    return z && readEntry(z.get(), path, entry, out, error);
}

namespace {

// Adds or replaces one part; the buffer must outlive zip_close.
bool putEntry(zip_t* z, const QString& name, const QByteArray& data, QString& why)
{
    const QByteArray n = name.toUtf8();
    zip_source_t* src = zip_source_buffer(z, data.constData(), zip_uint64_t(data.size()), 0);
    if (!src) {
        why = QString::fromUtf8(zip_strerror(z));
        return false;
    }
    // libzip takes the source over only on success.
    if (zip_file_add(z, n.constData(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
        why = QString::fromUtf8(zip_strerror(z));
        zip_source_free(src);
        return false;
    }
    return true;
}

bool putFileEntry(zip_t* z, const QString& name, const QString& file, QString& why)
{
    const QByteArray n = name.toUtf8();
    zip_source_t* src = zip_source_file(z, QFile::encodeName(file).constData(), 0, -1);
    if (!src) {
        why = QString::fromUtf8(zip_strerror(z));
        return false;
    }
    if (zip_file_add(z, n.constData(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
        why = QString::fromUtf8(zip_strerror(z));
        zip_source_free(src);
        return false;
    }
    return true;
}

bool closePackage(zip_t* z, QString& why)
{
    if (zip_close(z) != 0) {
        why = QString::fromUtf8(zip_strerror(z));
        zip_discard(z);
        return false;
    }
    return true;
}

}  // namespace

QStringList packageEntryNames(const QString& path, QString* error)
{
    QStringList names;
    ZipPtr z = openPackage(path, ZIP_RDONLY, error);
    if (!z)
        return names;
    const zip_int64_t n = zip_get_num_entries(z.get(), 0);
    for (zip_int64_t i = 0; i < n; ++i)
        if (const char* name = zip_get_name(z.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS))
            names << QString::fromUtf8(name);
    return names;
}

bool copyPackage(const QString& source, const QString& path, const std::map<QString, QByteArray>& parts,
                 QString* error)
{
    return copyPackage(source, path, parts, {}, error);
}

bool copyPackage(const QString& source, const QString& path, const std::map<QString, QByteArray>& parts,
                 const std::map<QString, QString>& fileParts, QString* error)
{
    if (QFileInfo(source).absoluteFilePath() == QFileInfo(path).absoluteFilePath()) {
        setError(error, QStringLiteral("Plik %1 nie może zastąpić samego siebie.").arg(path));
        return false;
    }
    if (QFile::exists(path) && !QFile::remove(path)) {
        setError(error, QStringLiteral("Nie można zastąpić pliku %1 (czy jest otwarty w innym programie?).").arg(path));
        return false;
    }
    if (!QFile::copy(source, path)) {
        setError(error, QStringLiteral("Nie można zapisać pliku %1.").arg(path));
        return false;
    }
    auto fail = [&](const QString& why) {
        QFile::remove(path);
        setError(error, QStringLiteral("Nie można zapisać pliku %1: %2").arg(path, why));
        return false;
    };
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), 0, &code);
    if (!z)
        return fail(QStringLiteral("kopia nie daje się otworzyć."));
    QString why;
    for (const auto& [name, data] : parts) {
        if (!putEntry(z, name, data, why)) {
            zip_discard(z);
            return fail(why);
        }
    }
    for (const auto& [name, file] : fileParts) {
        if (!putFileEntry(z, name, file, why)) {
            zip_discard(z);
            return fail(why);
        }
    }
    return closePackage(z, why) || fail(why);
}

bool writePackage(const QString& path, const std::vector<std::pair<QString, QByteArray>>& parts, QString* error)
{
    auto fail = [&](const QString& why) {
        QFile::remove(path);
        setError(error, QStringLiteral("Nie można zapisać pliku %1: %2").arg(path, why));
        return false;
    };
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!z) {
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        const QString why = QString::fromUtf8(zip_error_strerror(&e));
        zip_error_fini(&e);
        setError(error, QStringLiteral("Nie można zapisać pliku %1: %2").arg(path, why));
        return false;
    }
    QString why;
    for (const auto& [name, data] : parts) {
        if (!putEntry(z, name, data, why)) {
            zip_discard(z);
            return fail(why);
        }
    }
    return closePackage(z, why) || fail(why);
}

// ---- Reading -------------------------------------------------------------

bool XlsxSheetReader::open(const QString& path, QString* error, const std::function<void(int, int)>& progress)
{
    m_cells.clear();
    m_styleFormats.clear();
    m_formats.clear();
    m_lastRow = m_lastColumn = 0;
    m_extentRows = m_extentColumns = 0;
    ZipPtr z = openPackage(path, ZIP_RDONLY, error);
    if (!z)
        return false;
    QString sheet;
    if (!activeSheetEntry(z.get(), path, sheet, error) || !readEntry(z.get(), path, sheet, m_sheetXml, error))
        return false;

    QStringList shared;
    if (zip_name_locate(z.get(), "xl/sharedStrings.xml", 0) >= 0) {
        QByteArray sst;
        if (!readEntry(z.get(), path, QStringLiteral("xl/sharedStrings.xml"), sst, error))
            return false;
        QXmlStreamReader x(sst);
        QString current;
        bool inSi = false, inRph = false;
        while (!x.atEnd()) {
            const auto t = x.readNext();
            if (t == QXmlStreamReader::StartElement) {
                if (x.name() == QLatin1String("si")) {
                    inSi = true;
                    current.clear();
                } else if (x.name() == QLatin1String("rPh")) {
                    inRph = true;
                } else if (inSi && !inRph && x.name() == QLatin1String("t")) {
                    current += x.readElementText();
                }
            } else if (t == QXmlStreamReader::EndElement) {
                if (x.name() == QLatin1String("si")) {
                    shared << current;
                    inSi = false;
                } else if (x.name() == QLatin1String("rPh")) {
                    inRph = false;
                }
            }
        }
        if (x.hasError()) {
            setError(error, QStringLiteral("Skoroszyt %1 jest uszkodzony: %2.").arg(path, x.errorString()));
            return false;
        }
    }

    if (zip_name_locate(z.get(), "xl/styles.xml", 0) >= 0) {
        QByteArray styles;
        if (!readEntry(z.get(), path, QStringLiteral("xl/styles.xml"), styles, error))
            return false;
        QXmlStreamReader x(styles);
        // Cell styles (cellXfs) and the workbook's own formats (numFmts);
        // the formats of conditional formatting (dxfs) are none of these.
        bool inCellXfs = false, inNumFmts = false;
        while (!x.atEnd()) {
            const auto t = x.readNext();
            if (t == QXmlStreamReader::StartElement) {
                const auto a = x.attributes();
                if (x.name() == QLatin1String("cellXfs"))
                    inCellXfs = true;
                else if (x.name() == QLatin1String("numFmts"))
                    inNumFmts = true;
                else if (inCellXfs && x.name() == QLatin1String("xf"))
                    m_styleFormats << a.value(QLatin1String("numFmtId")).toInt();
                else if (inNumFmts && x.name() == QLatin1String("numFmt"))
                    m_formats[a.value(QLatin1String("numFmtId")).toInt()] = a.value(QLatin1String("formatCode")).toString();
            } else if (t == QXmlStreamReader::EndElement) {
                if (x.name() == QLatin1String("cellXfs"))
                    inCellXfs = false;
                else if (x.name() == QLatin1String("numFmts"))
                    inNumFmts = false;
            }
        }
        if (x.hasError()) {
            setError(error, QStringLiteral("Skoroszyt %1 jest uszkodzony: %2.").arg(path, x.errorString()));
            return false;
        }
    }

    QXmlStreamReader x(m_sheetXml);
    std::pair<int, int> at{0, 0};
    int rowNumber = 0, columnNumber = 0;
    QString type;
    Cell cell;
    bool inCell = false, inIs = false;
    const qint64 xmlSize = std::max<qint64>(m_sheetXml.size(), 1);
    int shown = -1;
    while (!x.atEnd()) {
        const auto t = x.readNext();
        if (progress && t == QXmlStreamReader::StartElement) {
            const int permille = int(std::min<qint64>(1000, x.characterOffset() * 1000 / xmlSize));
            if (permille != shown)
                progress(shown = permille, 1000);
        }
        if (t == QXmlStreamReader::StartElement) {
            if (x.name() == QLatin1String("row")) {
                // r may be left out: then the row follows the one before.
                bool ok = false;
                const int r = x.attributes().value(QLatin1String("r")).toInt(&ok);
                rowNumber = ok ? r : rowNumber + 1;
                columnNumber = 0;
            } else if (x.name() == QLatin1String("c")) {
                const QString ref = x.attributes().value(QLatin1String("r")).toString();
                at = ref.isEmpty() ? std::make_pair(rowNumber, columnNumber + 1) : XlsxTemplate::parseCellName(ref);
                columnNumber = at.second;
                type = x.attributes().value(QLatin1String("t")).toString();
                cell = Cell();
                cell.type = type;
                bool ok = false;
                const int s = x.attributes().value(QLatin1String("s")).toInt(&ok);
                cell.style = ok ? s : 0;
                inCell = at.first > 0;
            } else if (inCell && x.name() == QLatin1String("f")) {
                cell.formula = true;
            } else if (inCell && x.name() == QLatin1String("v")) {
                cell.hasValue = true;
                const QString v = x.readElementText();
                if (type == QLatin1String("s")) {
                    bool ok = false;
                    const int i = v.toInt(&ok);
                    if (!ok || i < 0 || i >= shared.size()) {
                        setError(error, QStringLiteral("Skoroszyt %1 jest uszkodzony: komórka %2 wskazuje brakujący tekst.")
                                            .arg(path, XlsxTemplate::cellName(at.first, at.second)));
                        return false;
                    }
                    cell.text = shared[i];
                    cell.isText = true;
                } else {
                    cell.text = v;
                    cell.isText = type == QLatin1String("str") || type == QLatin1String("e");
                }
            } else if (inCell && x.name() == QLatin1String("is")) {
                inIs = true;
                cell.isText = true;
                cell.hasValue = true;
            } else if (inIs && x.name() == QLatin1String("t")) {
                cell.text += x.readElementText();
            }
        } else if (t == QXmlStreamReader::EndElement) {
            if (x.name() == QLatin1String("is")) {
                inIs = false;
            } else if (x.name() == QLatin1String("c") && inCell) {
                m_cells[at] = cell;
                m_extentRows = std::max(m_extentRows, at.first);
                m_extentColumns = std::max(m_extentColumns, at.second);
                if (!cell.text.isEmpty()) {
                    m_lastRow = std::max(m_lastRow, at.first);
                    m_lastColumn = std::max(m_lastColumn, at.second);
                }
                inCell = false;
            }
        }
    }
    if (x.hasError()) {
        setError(error, QStringLiteral("Skoroszyt %1 jest uszkodzony: %2.").arg(path, x.errorString()));
        return false;
    }
    return true;
}

const XlsxSheetReader::Cell* XlsxSheetReader::cellAt(int row, int column) const
{
    const auto it = m_cells.find({row, column});
    return it == m_cells.end() ? nullptr : &it->second;
}

QString XlsxSheetReader::text(int row, int column) const
{
    const Cell* c = cellAt(row, column);
    return c ? c->text : QString();
}

bool XlsxSheetReader::isText(int row, int column) const
{
    const Cell* c = cellAt(row, column);
    return c && c->isText;
}

int XlsxSheetReader::style(int row, int column) const
{
    const Cell* c = cellAt(row, column);
    return c ? c->style : -1;
}

bool XlsxSheetReader::hasCell(int row, int column) const
{
    return cellAt(row, column) != nullptr;
}

QString XlsxSheetReader::type(int row, int column) const
{
    const Cell* c = cellAt(row, column);
    return c ? c->type : QString();
}

bool XlsxSheetReader::isFormula(int row, int column) const
{
    const Cell* c = cellAt(row, column);
    return c && c->formula;
}

bool XlsxSheetReader::hasValue(int row, int column) const
{
    const Cell* c = cellAt(row, column);
    return c && c->hasValue;
}

std::pair<int, QString> XlsxSheetReader::numberFormat(int style) const
{
    if (style < 0 || style >= m_styleFormats.size())
        return {0, QString()};
    const int id = m_styleFormats[style];
    const auto it = m_formats.find(id);
    return {id, it == m_formats.end() ? QString() : it->second};
}

// ---- Filling a template ----------------------------------------------------

bool XlsxTemplate::open(const QString& templatePath, QString* error)
{
    m_values.clear();
    m_template = templatePath;
    if (!QFileInfo::exists(templatePath)) {
        setError(error, QStringLiteral("Brak szablonu wydruku %1.").arg(templatePath));
        return false;
    }
    ZipPtr z = openPackage(templatePath, ZIP_RDONLY, error);
    return z && activeSheetEntry(z.get(), templatePath, m_sheetEntry, error)
        && readEntry(z.get(), templatePath, m_sheetEntry, m_sheetXml, error);
}

void XlsxTemplate::setText(int row, int column, const QString& text)
{
    m_values[{row, column}] = Value{true, text, 0};
}

void XlsxTemplate::setNumber(int row, int column, double value)
{
    m_values[{row, column}] = Value{false, QString(), value};
}

namespace {

int rowOf(const QDomElement& e)
{
    return e.attribute(QStringLiteral("r")).toInt();
}

// The style a new cell takes: that of its column, as the spreadsheet shows an
// empty cell there; 0 (the default) otherwise.
QString columnStyle(const QDomElement& worksheet, int column)
{
    const QDomElement cols = worksheet.firstChildElement(QStringLiteral("cols"));
    for (QDomElement c = cols.firstChildElement(QStringLiteral("col")); !c.isNull();
         c = c.nextSiblingElement(QStringLiteral("col"))) {
        if (c.attribute(QStringLiteral("min")).toInt() <= column && column <= c.attribute(QStringLiteral("max")).toInt())
            return c.attribute(QStringLiteral("style"));
    }
    return QString();
}

}  // namespace

bool XlsxTemplate::saveAs(const QString& path, QString* error) const
{
    if (m_sheetEntry.isEmpty()) {
        setError(error, QStringLiteral("Szablon wydruku nie został otwarty."));
        return false;
    }
    QDomDocument doc;
    QString parseError;
    int line = 0;
    if (!doc.setContent(m_sheetXml, false, &parseError, &line)) {
        setError(error, QStringLiteral("Szablon %1 jest uszkodzony: %2 (wiersz %3).").arg(m_template, parseError).arg(line));
        return false;
    }
    QDomElement worksheet = doc.documentElement();
    QDomElement sheetData = worksheet.firstChildElement(QStringLiteral("sheetData"));
    if (sheetData.isNull()) {
        setError(error, QStringLiteral("Szablon %1 jest uszkodzony: arkusz bez danych.").arg(m_template));
        return false;
    }
    int maxRow = 0, maxColumn = 0;
    for (const auto& [at, value] : m_values) {
        const auto [r, c] = at;
        maxRow = std::max(maxRow, r);
        maxColumn = std::max(maxColumn, c);
        // The row, made in its place when the template has none.
        QDomElement row = sheetData.firstChildElement(QStringLiteral("row"));
        while (!row.isNull() && rowOf(row) < r)
            row = row.nextSiblingElement(QStringLiteral("row"));
        if (row.isNull() || rowOf(row) != r) {
            QDomElement fresh = doc.createElement(QStringLiteral("row"));
            fresh.setAttribute(QStringLiteral("r"), r);
            row = row.isNull() ? sheetData.appendChild(fresh).toElement() : sheetData.insertBefore(fresh, row).toElement();
        }
        row.removeAttribute(QStringLiteral("spans"));
        // The cell, likewise, in column order.
        QDomElement cell = row.firstChildElement(QStringLiteral("c"));
        while (!cell.isNull() && parseCellName(cell.attribute(QStringLiteral("r"))).second < c)
            cell = cell.nextSiblingElement(QStringLiteral("c"));
        if (cell.isNull() || parseCellName(cell.attribute(QStringLiteral("r"))).second != c) {
            QDomElement fresh = doc.createElement(QStringLiteral("c"));
            fresh.setAttribute(QStringLiteral("r"), cellName(r, c));
            QString style = row.attribute(QStringLiteral("customFormat")) == QLatin1String("1")
                                ? row.attribute(QStringLiteral("s"))
                                : columnStyle(worksheet, c);
            if (!style.isEmpty() && style != QLatin1String("0"))
                fresh.setAttribute(QStringLiteral("s"), style);
            cell = cell.isNull() ? row.appendChild(fresh).toElement() : row.insertBefore(fresh, cell).toElement();
        }
        while (!cell.firstChild().isNull())
            cell.removeChild(cell.firstChild());
        if (value.isText && value.text.isEmpty()) {
            // An empty text empties the cell; its style stays.
            cell.removeAttribute(QStringLiteral("t"));
        } else if (value.isText) {
            cell.setAttribute(QStringLiteral("t"), QStringLiteral("inlineStr"));
            QDomElement is = doc.createElement(QStringLiteral("is"));
            QDomElement t = doc.createElement(QStringLiteral("t"));
            t.setAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
            t.appendChild(doc.createTextNode(value.text));
            is.appendChild(t);
            cell.appendChild(is);
        } else {
            cell.removeAttribute(QStringLiteral("t"));
            QDomElement v = doc.createElement(QStringLiteral("v"));
            v.appendChild(doc.createTextNode(numberText(value.number)));
            cell.appendChild(v);
        }
    }
    // The used range grows to the written cells.
    QDomElement dimension = worksheet.firstChildElement(QStringLiteral("dimension"));
    if (!dimension.isNull() && maxRow > 0) {
        const QString ref = dimension.attribute(QStringLiteral("ref"));
        const QString first = ref.section(QLatin1Char(':'), 0, 0);
        const auto last = parseCellName(ref.section(QLatin1Char(':'), -1));
        dimension.setAttribute(QStringLiteral("ref"), (first.isEmpty() ? QStringLiteral("A1") : first) + QLatin1Char(':')
                                                          + cellName(std::max(last.first, maxRow),
                                                                     std::max(last.second, maxColumn)));
    }
    const QByteArray xml = doc.toByteArray(-1);
    // A copy of the template with the one worksheet replaced; every other
    // part is carried over byte for byte.
    return copyPackage(m_template, path, {{m_sheetEntry, xml}}, error);
}

}  // namespace office
