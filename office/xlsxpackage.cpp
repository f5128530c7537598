/*
 * Reads and writes spreadsheet zip packages through libzip. Every part that is read is inflated in
 * bounded pieces. Writing either builds a new package from buffers or copies a template file and
 * replaces chosen parts. XlsxSheetReader::open finds the sheet shown first, resolves shared
 * strings and the number formats in styles.xml, then walks the sheet XML once into a map of cells
 * keyed by (row, column), both counting from 1. XlsxTemplate::open loads that same sheet, the
 * workbook and the styles as DOM trees held in Impl; the setters edit those trees in place,
 * insertRows shifts every reference that names rows, and saveAs writes a copy of the template with
 * only the changed parts replaced. The methods that edit do nothing until open has succeeded,
 * because each returns early while sheetEntry is empty.
 */
#include "office/xlsxpackage.h"

#include "store/inputlimits.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <zip.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace office {

namespace {

// Deleter for ZipPtr. It discards rather than closes, so an archive opened only to read, or left
// on an error path, is freed without anything being written back.
struct ZipCloser {
    void operator()(zip_t* z) const
    {
        if (z)
            zip_discard(z);
    }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

// The error pointer is optional in every function here; when it is null the text is dropped.
void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// Why a file that is not a zip package cannot be read as a workbook.
QString notAPackage(const QString& path)
{
    // Called only after zip_open has failed for a reason other than a missing file. It reopens the
    // file to look at its first bytes and pick the more helpful message.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("Nie można otworzyć pliku %1: %2").arg(path, f.errorString());
    // A file shorter than 8 bytes gives a shorter head, fails the prefix test and gets the generic
    // message.
    const QByteArray head = f.read(8);
    // An encrypted workbook is a compound document instead of a zip package.
    if (head.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1")))
        return QStringLiteral("Plik %1 nie jest skoroszytem .xlsx: jest chroniony hasłem albo zapisany w formacie .xls.")
            .arg(path);
    return QStringLiteral("Plik %1 nie jest skoroszytem .xlsx albo jest uszkodzony.").arg(path);
}

// Returns an empty pointer with the reason set on failure. Only read-only opens go through the
// size and file-kind check; write opens skip it.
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
    // `code` receives libzip's error code, which is used only to tell a missing file from any
    // other failure.
    zip_t* z = zip_open(QFile::encodeName(path).constData(), flags, &code);
    if (!z) {
        if (code == ZIP_ER_NOENT)
            setError(error, QStringLiteral("Brak pliku %1.").arg(path));
        else
            setError(error, notAPackage(path));
    }
    // A null `z` becomes an empty ZipPtr, which every caller tests before use.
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
    // The declared size must be known, because the final check compares the bytes actually read
    // against it.
    if (zip_stat(z, name.constData(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
        setError(error, QStringLiteral("Skoroszyt %1 jest uszkodzony: brak części %2.").arg(path, entry));
        return false;
    }
    // A part that libzip finds but cannot open for reading is reported separately from one that is
    // absent.
    zip_file_t* f = zip_fopen(z, name.constData(), 0);
    if (!f) {
        setError(error, QStringLiteral("Skoroszyt %1 jest uszkodzony albo chroniony: nie można odczytać części %2.")
                            .arg(path, entry));
        return false;
    }
    // The packed size cannot exceed the file, whatever the package says.
    qint64 packed = QFileInfo(path).size();
    // Example: in a 100 000-byte file whose part claims a compressed size of 1 GB, `packed` stays
    // 100 000, so the part may unpack to at most 100 000 × kMaxPackageRatio bytes.
    if ((st.valid & ZIP_STAT_COMP_SIZE) && qint64(st.comp_size) < packed)
        packed = qint64(st.comp_size);
    // The floor of 1 keeps the limit positive when the file or the compressed size is 0.
    const qint64 ratioLimit = std::max<qint64>(packed, 1) * store::kMaxPackageRatio;
    out.clear();
    // At most 1 MiB is reserved up front, so a false declared size cannot force a large
    // allocation; `out` grows beyond that only as real bytes arrive.
    out.reserve(qsizetype(std::min<zip_uint64_t>(st.size, zip_uint64_t(1) << 20)));
    QString refusal;
    char piece[1 << 16];
    bool broken = false;
    for (;;) {
        // A negative count is a read or inflate error and 0 is the end. Either ends the loop, with
        // the error noted in `broken`.
        const zip_int64_t n = zip_fread(f, piece, sizeof piece);
        if (n < 0) {
            broken = true;
            break;
        }
        if (n == 0)
            break;
        // The limits are tested before appending, so `out` never holds more than the limit even
        // for a moment.
        const qint64 total = out.size() + n;
        if (total > store::kMaxPackagePartBytes) {
            refusal = store::packagePartTooLargeText(path, entry);
            break;
        }
        // The ratio applies only above kRatioCheckedFrom, so a small part of highly compressible
        // XML is not refused for its ratio alone.
        if (total > store::kRatioCheckedFrom && total > ratioLimit) {
            refusal = store::packagePartRatioText(path, entry);
            break;
        }
        out.append(piece, qsizetype(n));
    }
    // The part is closed before the outcome is decided, so the handle is freed on every path.
    zip_fclose(f);
    if (!refusal.isEmpty()) {
        // squeeze also returns the reserved capacity, not just the bytes of a refused part.
        out.clear();
        out.squeeze();
        setError(error, refusal);
        return false;
    }
    // Reading fewer or more bytes than declared counts as damage, just like a read error.
    if (broken || zip_uint64_t(out.size()) != st.size) {
        setError(error, QStringLiteral("Skoroszyt %1 jest uszkodzony: część %2 nie daje się odczytać.").arg(path, entry));
        return false;
    }
    return true;
}

// The package path of the worksheet a spreadsheet program shows first on
// opening the workbook: the active one as saved (activeTab of the workbook
// view), the first when none is named.
bool activeSheetEntry(zip_t* z, const QString& path, QString& entry, QString* error, int* index = nullptr)
{
    // Both parts are required: without the relationships no sheet id can be turned into a path.
    QByteArray workbook, rels;
    if (!readEntry(z, path, QStringLiteral("xl/workbook.xml"), workbook, error)
        || !readEntry(z, path, QStringLiteral("xl/_rels/workbook.xml.rels"), rels, error))
        return false;
    // Stays 0 when there is no workbookView, or its activeTab is missing, non-numeric or negative.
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
                // The relationship id is matched by its ":id" suffix whatever the prefix. A sheet
                // without one still adds an empty id, which keeps the list aligned with tab
                // positions.
                QString id;
                for (const QXmlStreamAttribute& a : x.attributes())
                    if (a.qualifiedName().endsWith(QLatin1String(":id")))
                        id = a.value().toString();
                ids << id;
            }
        }
    }
    // Rescans the relationships on each call and stops at the first match. An empty id yields an
    // empty target without reading anything.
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
    // ids.value gives an empty id when activeTab is past the last sheet. That leaves the target
    // empty, which then falls to the first sheet below.
    QString target = targetOf(ids.value(activeTab));
    int tab = activeTab;
    // A chart sheet has no cells: the first sheet then.
    if (!target.contains(QLatin1String("worksheets/"))) {
        target = targetOf(ids.value(0));
        tab = 0;
    }
    // Reports the sheet actually chosen; XlsxTemplate uses it to match localSheetId in defined
    // names.
    if (index)
        *index = tab;
    if (target.isEmpty()) {
        setError(error, QStringLiteral("Skoroszyt %1 jest uszkodzony: nie ma w nim arkusza.").arg(path));
        return false;
    }
    // Targets are relative to xl/ unless they start with a slash: "worksheets/sheet2.xml" becomes
    // "xl/worksheets/sheet2.xml", and "/xl/worksheets/sheet2.xml" drops its slash.
    entry = target.startsWith(QLatin1Char('/')) ? target.mid(1) : QStringLiteral("xl/") + target;
    return true;
}

QString numberText(double v)
{
    // Whole numbers below 1e15 in magnitude are written as integers, so 3.0 gives "3" and -12.0
    // gives "-12". The bound keeps the qint64 conversion exact. Anything else, NaN and infinities
    // included, takes the shortest form that reads back the same, such as "0.1".
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15)
        return QString::number(qint64(v));
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

}  // namespace

// Bijective base 26 counting from 1: 1 is "A", 26 is "Z", and 28 gives d = 1 ("B"), then column 1
// gives "A", for "AB". Zero or a negative column gives an empty string.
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
    // Example: (3, 28) gives "AB3".
    return columnName(column) + QString::number(row);
}

// Returns {row, column}. Example: "AB3": A gives 1, then B gives 1×26+2 = 28, and the row is 3, so
// {3, 28}. Lower-case letters are accepted. The result is {0, 0} when there are no letters, no
// digits, or a row that is non-numeric or not positive, so "$A$1" also gives {0, 0}.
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

// Opens, reads one part and closes the package through ZipPtr on each call, so the package is
// never left open between reads.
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
    // With freep 0, libzip neither copies nor frees `data`; it reads the bytes at zip_close, which
    // is why the buffer must live until then.
    zip_source_t* src = zip_source_buffer(z, data.constData(), zip_uint64_t(data.size()), 0);
    if (!src) {
        why = QString::fromUtf8(zip_strerror(z));
        return false;
    }
    // libzip takes the source over only on success.
    if (zip_file_add(z, n.constData(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
        why = QString::fromUtf8(zip_strerror(z));
        // On failure the source is still ours and must be freed here.
        zip_source_free(src);
        return false;
    }
    return true;
}

bool putFileEntry(zip_t* z, const QString& name, const QString& file, QString& why)
{
    const QByteArray n = name.toUtf8();
    // The file is taken whole from its start. libzip reads it when the package is closed, so it
    // must still exist at that moment.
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
    // zip_close writes every change. On failure the handle stays open and is discarded here; on
    // success libzip has already freed it. Either way the caller must not use `z` afterwards.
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
    // A package that cannot be opened and an empty package both give an empty list; only `error`
    // tells them apart. ZIP_FL_ENC_GUESS has libzip decode each stored name to UTF-8.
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
    // Same as the full overload, with no parts taken from files on disk.
    return copyPackage(source, path, parts, {}, error);
}

bool copyPackage(const QString& source, const QString& path, const std::map<QString, QByteArray>& parts,
                 const std::map<QString, QString>& fileParts, QString* error)
{
    // Copying onto itself is refused because the next step removes the destination, which would
    // delete the source.
    if (QFileInfo(source).absoluteFilePath() == QFileInfo(path).absoluteFilePath()) {
        setError(error, QStringLiteral("Plik %1 nie może zastąpić samego siebie.").arg(path));
        return false;
    }
    // The destination is removed first because QFile::copy does not overwrite an existing file.
    if (QFile::exists(path) && !QFile::remove(path)) {
        setError(error, QStringLiteral("Nie można zastąpić pliku %1 (czy jest otwarty w innym programie?).").arg(path));
        return false;
    }
    if (!QFile::copy(source, path)) {
        setError(error, QStringLiteral("Nie można zapisać pliku %1.").arg(path));
        return false;
    }
    // Removes the half-written copy so no broken workbook is left at `path`. It returns false so
    // it can end an `||` chain.
    auto fail = [&](const QString& why) {
        QFile::remove(path);
        setError(error, QStringLiteral("Nie można zapisać pliku %1: %2").arg(path, why));
        return false;
    };
    // The copy takes the source's permissions, so a read-only template would give a copy libzip
    // cannot rewrite; the owner's write bit is added.
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
    int code = 0;
    // Flags 0 open the existing copy for modification. No size check is needed, because the file
    // is the copy just made.
    zip_t* z = zip_open(QFile::encodeName(path).constData(), 0, &code);
    if (!z)
        return fail(QStringLiteral("kopia nie daje się otworzyć."));
    QString why;
    // ZIP_FL_OVERWRITE replaces a part of the same name or adds it when absent. The buffers belong
    // to `parts`, which lives until closePackage returns.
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
    // closePackage succeeds with true; otherwise fail removes the copy and returns false.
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
    // ZIP_CREATE with ZIP_TRUNCATE starts an empty package, even over an existing file. Parts are
    // added in the vector's order.
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    // The reason is built from the open error code, since there is no archive to ask zip_strerror.
    // fail is not used, so a file that could not even be opened stays where it is.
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
    // Results of any earlier open are cleared first, so cells of two workbooks never mix.
    m_cells.clear();
    m_styleFormats.clear();
    m_formats.clear();
    m_lastRow = m_lastColumn = 0;
    m_extentRows = m_extentColumns = 0;
    ZipPtr z = openPackage(path, ZIP_RDONLY, error);
    if (!z)
        return false;
    QString sheet;
    // The sheet XML is kept in m_sheetXml because it is parsed last, after the strings and styles
    // it refers to.
    if (!activeSheetEntry(z.get(), path, sheet, error) || !readEntry(z.get(), path, sheet, m_sheetXml, error))
        return false;

    // The shared string table by index, in the order of its si elements.
    QStringList shared;
    if (zip_name_locate(z.get(), "xl/sharedStrings.xml", 0) >= 0) {
        QByteArray sst;
        if (!readEntry(z.get(), path, QStringLiteral("xl/sharedStrings.xml"), sst, error))
            return false;
        QXmlStreamReader x(sst);
        QString current;
        // Rich-text runs are joined and phonetic runs (rPh) skipped. Example:
        // <si><r><t>Ab</t></r><r><t>c</t></r></si> gives "Abc".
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
                    // Each si is added even when it has no t, so an empty one gives "" and later
                    // indexes stay aligned.
                    shared << current;
                    inSi = false;
                } else if (x.name() == QLatin1String("rPh")) {
                    inRph = false;
                }
            }
        }
        // A malformed table refuses the whole workbook rather than leaving indexes that point
        // nowhere.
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
    // The floor of 1 avoids a division by zero for an empty sheet part.
    const qint64 xmlSize = std::max<qint64>(m_sheetXml.size(), 1);
    // Starting at -1 makes the first start element report. After that progress is called only when
    // the permille changes, so it is called at most 1001 times.
    int shown = -1;
    while (!x.atEnd()) {
        const auto t = x.readNext();
        if (progress && t == QXmlStreamReader::StartElement) {
            // Example: offset 250 000 of a 1 000 000-byte part reports 250. Offsets count
            // characters while the size counts bytes, and the cap keeps the value at most 1000.
            const int permille = int(std::min<qint64>(1000, x.characterOffset() * 1000 / xmlSize));
            if (permille != shown)
                progress(shown = permille, 1000);
        }
        if (t == QXmlStreamReader::StartElement) {
            if (x.name() == QLatin1String("row")) {
                // r may be left out: then the row follows the one before.
                bool ok = false;
                const int r = x.attributes().value(QLatin1String("r")).toInt(&ok);
                // Example: a row without r after row 4 becomes row 5, and a first row without r
                // becomes row 1. Each row restarts the column count.
                rowNumber = ok ? r : rowNumber + 1;
                columnNumber = 0;
            } else if (x.name() == QLatin1String("c")) {
                const QString ref = x.attributes().value(QLatin1String("r")).toString();
                // A cell without r takes the column after the previous cell in its row, so the
                // first one in a row is column 1.
                at = ref.isEmpty() ? std::make_pair(rowNumber, columnNumber + 1) : XlsxTemplate::parseCellName(ref);
                columnNumber = at.second;
                // The type is kept as written: "s" shared string, "str" formula text, "e" error,
                // "inlineStr", "b" boolean; missing means a number.
                type = x.attributes().value(QLatin1String("t")).toString();
                cell = Cell();
                cell.type = type;
                bool ok = false;
                const int s = x.attributes().value(QLatin1String("s")).toInt(&ok);
                // A missing or non-numeric s means style 0.
                cell.style = ok ? s : 0;
                // A reference that cannot be parsed gives row 0, and such a cell is skipped:
                // inCell stays false, so its children and its end are ignored.
                inCell = at.first > 0;
            } else if (inCell && x.name() == QLatin1String("f")) {
                // A formula cell keeps its cached result from v as its value.
                cell.formula = true;
            } else if (inCell && x.name() == QLatin1String("v")) {
                cell.hasValue = true;
                const QString v = x.readElementText();
                if (type == QLatin1String("s")) {
                    bool ok = false;
                    const int i = v.toInt(&ok);
                    // An index outside the table fails the whole open, naming the cell, for
                    // example "C5".
                    if (!ok || i < 0 || i >= shared.size()) {
                        setError(error, QStringLiteral("Skoroszyt %1 jest uszkodzony: komórka %2 wskazuje brakujący tekst.")
                                            .arg(path, XlsxTemplate::cellName(at.first, at.second)));
                        return false;
                    }
                    cell.text = shared[i];
                    cell.isText = true;
                } else {
                    cell.text = v;
                    // str and e count as text; booleans and numbers keep their text as stored,
                    // such as "1" or "3.5".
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
                // A reference that appears twice keeps the later cell.
                m_cells[at] = cell;
                // The extent covers every stored cell, styled empty ones included, while the last
                // row and column count only cells with text. Example: an empty styled C10 and "x"
                // in B2 give an extent of 10 × 3 but a last cell of (2, 2).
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
    // A parse error fails the open, but cells read before it remain in the map.
    if (x.hasError()) {
        setError(error, QStringLiteral("Skoroszyt %1 jest uszkodzony: %2.").arg(path, x.errorString()));
        return false;
    }
    return true;
}

// The returned pointer stays valid until the next open, which clears the map.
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
    // -1 for a missing cell tells it apart from a cell in the default style 0.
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

// Maps a style index to {numFmtId, code}. The code is empty when the workbook does not define that
// id. A style out of range, including the -1 from style(), gives {0, ""}.
std::pair<int, QString> XlsxSheetReader::numberFormat(int style) const
{
    if (style < 0 || style >= m_styleFormats.size())
        return {0, QString()};
    const int id = m_styleFormats[style];
    const auto it = m_formats.find(id);
    return {id, it == m_formats.end() ? QString() : it->second};
}

// ---- Filling a template ----------------------------------------------------

namespace {

const QString kR = QStringLiteral("r");

int rowOf(const QDomElement& e)
{
    // A missing or non-numeric r gives 0.
    return e.attribute(kR).toInt();
}

int columnOf(const QDomElement& cell)
{
    // The column of the cell's reference, or 0 when it cannot be parsed.
    return XlsxTemplate::parseCellName(cell.attribute(kR)).second;
}

// The order of a worksheet's parts: a part the template lacks goes in its
// place, or a spreadsheet program refuses the file.
const char* const kWorksheetOrder[] = {
    "sheetPr", "dimension", "sheetViews", "sheetFormatPr", "cols", "sheetData", "sheetCalcPr", "sheetProtection",
    "protectedRanges", "scenarios", "autoFilter", "sortState", "dataConsolidate", "customSheetViews", "mergeCells",
    "phoneticPr", "conditionalFormatting", "dataValidations", "hyperlinks", "printOptions", "pageMargins", "pageSetup",
    "headerFooter", "rowBreaks", "colBreaks", "customProperties", "cellWatches", "ignoredErrors", "smartTags",
    "drawing", "legacyDrawing", "legacyDrawingHF", "drawingHF", "picture", "oleObjects", "controls",
    "webPublishItems", "tableParts", "extLst"};

// The position in kWorksheetOrder; for example "mergeCells" gives 14. An unlisted name gives 39,
// after every listed part.
int partOrder(const QString& name)
{
    int i = 0;
    for (const char* n : kWorksheetOrder) {
        if (name == QLatin1String(n))
            return i;
        ++i;
    }
    return i;
}

XlsxTemplate::Range rangeOf(const QString& ref)
{
    // Example: "B2:D4" gives {2, 2, 4, 4}, and "C5" gives the same cell for both corners. A corner
    // that cannot be parsed gives zeros.
    const auto a = XlsxTemplate::parseCellName(ref.section(QLatin1Char(':'), 0, 0));
    const auto b = ref.contains(QLatin1Char(':')) ? XlsxTemplate::parseCellName(ref.section(QLatin1Char(':'), 1, 1)) : a;
    return {a.first, a.second, b.first, b.second};
}

QString rangeName(const XlsxTemplate::Range& r)
{
    // The inverse of rangeOf; a single cell collapses, so {5, 3, 5, 3} gives "C5".
    const QString a = XlsxTemplate::cellName(r.firstRow, r.firstColumn);
    if (r.firstRow == r.lastRow && r.firstColumn == r.lastColumn)
        return a;
    return a + QLatin1Char(':') + XlsxTemplate::cellName(r.lastRow, r.lastColumn);
}

bool overlaps(const XlsxTemplate::Range& a, const XlsxTemplate::Range& b)
{
    // Inclusive rectangles, so B2:C3 and C3:D4 overlap on C3.
    return a.firstRow <= b.lastRow && b.firstRow <= a.lastRow && a.firstColumn <= b.lastColumn
        && b.firstColumn <= a.lastColumn;
}

QString numberAttribute(double v)
{
    // Up to 10 significant digits, so 12.75 gives "12.75".
    return QString::number(v, 'g', 10);
}

}  // namespace

// Holds the three parsed parts, where the sheet lives, and flags that make saveAs write only the
// parts that changed. wrappedStyles maps each style to its wrapped copy, so repeated setWrapped
// calls add one xf per source style.
struct XlsxTemplate::Impl {
    QString templatePath;
    QString sheetEntry;  // "xl/worksheets/sheet1.xml"
    int sheetIndex = 0;  // its place among the workbook's sheets (localSheetId)
    QDomDocument sheet;
    QDomDocument workbook;
    QDomDocument styles;
    bool workbookChanged = false;
    bool stylesChanged = false;
    std::map<int, int> wrappedStyles;  // style index -> its wrapped copy

    QDomElement worksheet() const { return sheet.documentElement(); }

    // A part of the worksheet, made in its place when asked to.
    QDomElement part(const QString& name, bool create)
    {
        // A new part goes before the first child that must follow it. Example: mergeCells (14)
        // added to a sheet holding sheetData then pageMargins (20) lands before pageMargins.
        QDomElement ws = worksheet();
        QDomElement e = ws.firstChildElement(name);
        if (!e.isNull() || !create)
            return e;
        e = sheet.createElement(name);
        const int order = partOrder(name);
        for (QDomElement c = ws.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
            if (partOrder(c.tagName()) > order)
                return ws.insertBefore(e, c).toElement();
        return ws.appendChild(e).toElement();
    }

    QDomElement rowElement(int r, bool create)
    {
        // Rows are taken to be sorted by r. The walk stops at the first row at or past `r`, and a
        // new row is inserted there so the order holds.
        QDomElement data = part(QStringLiteral("sheetData"), create);
        QDomElement row = data.firstChildElement(QStringLiteral("row"));
        while (!row.isNull() && rowOf(row) < r)
            row = row.nextSiblingElement(QStringLiteral("row"));
        if (!row.isNull() && rowOf(row) == r)
            return row;
        if (!create)
            return QDomElement();
        QDomElement fresh = sheet.createElement(QStringLiteral("row"));
        fresh.setAttribute(kR, r);
        return row.isNull() ? data.appendChild(fresh).toElement() : data.insertBefore(fresh, row).toElement();
    }

    // The style a new cell takes: its row's when the row has one, else its
    // column's, as the spreadsheet shows an empty cell there.
    QString newCellStyle(const QDomElement& row, int column) const
    {
        // The row's style wins only when customFormat is "1"; otherwise the first col range
        // covering the column gives it; an empty result means the default style.
        if (row.attribute(QStringLiteral("customFormat")) == QLatin1String("1"))
            return row.attribute(QStringLiteral("s"));
        const QDomElement cols = worksheet().firstChildElement(QStringLiteral("cols"));
        for (QDomElement c = cols.firstChildElement(QStringLiteral("col")); !c.isNull();
             c = c.nextSiblingElement(QStringLiteral("col"))) {
            if (c.attribute(QStringLiteral("min")).toInt() <= column
                && column <= c.attribute(QStringLiteral("max")).toInt())
                return c.attribute(QStringLiteral("style"));
        }
        return QString();
    }

    QDomElement cellElement(int r, int column, bool create)
    {
        QDomElement row = rowElement(r, create);
        if (row.isNull())
            return QDomElement();
        QDomElement cell = row.firstChildElement(QStringLiteral("c"));
        while (!cell.isNull() && columnOf(cell) < column)
            cell = cell.nextSiblingElement(QStringLiteral("c"));
        if (!cell.isNull() && columnOf(cell) == column)
            return cell;
        if (!create)
            return QDomElement();
        // The row's spans hint might no longer cover the new cell, so it is dropped.
        row.removeAttribute(QStringLiteral("spans"));
        QDomElement fresh = sheet.createElement(QStringLiteral("c"));
        fresh.setAttribute(kR, cellName(r, column));
        const QString style = newCellStyle(row, column);
        // Style "0" is the default, so it is not written.
        if (!style.isEmpty() && style != QLatin1String("0"))
            fresh.setAttribute(QStringLiteral("s"), style);
        return cell.isNull() ? row.appendChild(fresh).toElement() : row.insertBefore(fresh, cell).toElement();
    }

    // The used range grows to a written cell.
    void growDimension(int r, int column)
    {
        // Does nothing when the sheet has no dimension. Only the far corner moves. Example:
        // "A1:D10" with a write at (12, 2) becomes "A1:D12"; "B3" with a write at (2, 5) becomes
        // "B3:E3".
        QDomElement dimension = worksheet().firstChildElement(QStringLiteral("dimension"));
        if (dimension.isNull())
            return;
        const QString ref = dimension.attribute(QStringLiteral("ref"));
        const QString first = ref.section(QLatin1Char(':'), 0, 0);
        const auto last = parseCellName(ref.section(QLatin1Char(':'), -1));
        dimension.setAttribute(QStringLiteral("ref"), (first.isEmpty() ? QStringLiteral("A1") : first) + QLatin1Char(':')
                                                          + cellName(std::max(last.first, r), std::max(last.second, column)));
    }

    void write(int r, int column, bool isText, const QString& text, double number)
    {
        if (sheetEntry.isEmpty() || r <= 0 || column <= 0)
            return;
        QDomElement cell = cellElement(r, column, true);
        // Every child (v, f, is) is removed, so neither an old formula nor an old value survives
        // the write.
        while (!cell.firstChild().isNull())
            cell.removeChild(cell.firstChild());
        if (isText && text.isEmpty()) {
            // An empty text empties the cell; its style stays.
            cell.removeAttribute(QStringLiteral("t"));
        } else if (isText) {
            // An inline string keeps sharedStrings.xml untouched, so that part need not be
            // rewritten.
            cell.setAttribute(QStringLiteral("t"), QStringLiteral("inlineStr"));
            QDomElement is = sheet.createElement(QStringLiteral("is"));
            QDomElement t = sheet.createElement(QStringLiteral("t"));
            // xml:space="preserve" keeps leading and trailing spaces of the text.
            t.setAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
            t.appendChild(sheet.createTextNode(text));
            is.appendChild(t);
            cell.appendChild(is);
        } else {
            // No t attribute makes the cell a number.
            cell.removeAttribute(QStringLiteral("t"));
            QDomElement v = sheet.createElement(QStringLiteral("v"));
            v.appendChild(sheet.createTextNode(numberText(number)));
            cell.appendChild(v);
        }
        growDimension(r, column);
    }

    QList<QDomElement> children(const QDomElement& parent, const QString& name) const
    {
        // A snapshot, so callers may remove or rename elements while iterating.
        QList<QDomElement> list;
        for (QDomElement e = parent.firstChildElement(name); !e.isNull(); e = e.nextSiblingElement(name))
            list << e;
        return list;
    }
};

// `d` always holds an Impl, so reads before open work on empty trees.
XlsxTemplate::XlsxTemplate() : d(std::make_unique<Impl>()) {}
XlsxTemplate::~XlsxTemplate() = default;

bool XlsxTemplate::open(const QString& templatePath, QString* error)
{
    // Discards any earlier template and its edits. sheetEntry is set only once every step passes,
    // so a failed open leaves the editing methods doing nothing.
    d = std::make_unique<Impl>();
    d->templatePath = templatePath;
    if (!QFileInfo::exists(templatePath)) {
        setError(error, QStringLiteral("Brak szablonu wydruku %1.").arg(templatePath));
        return false;
    }
    ZipPtr z = openPackage(templatePath, ZIP_RDONLY, error);
    QString entry;
    QByteArray sheetXml, workbookXml, stylesXml;
    if (!z || !activeSheetEntry(z.get(), templatePath, entry, error, &d->sheetIndex)
        || !readEntry(z.get(), templatePath, entry, sheetXml, error)
        || !readEntry(z.get(), templatePath, QStringLiteral("xl/workbook.xml"), workbookXml, error))
        return false;
    // styles.xml is optional; without it d->styles stays null and setWrapped does nothing.
    if (zip_name_locate(z.get(), "xl/styles.xml", 0) >= 0
        && !readEntry(z.get(), templatePath, QStringLiteral("xl/styles.xml"), stylesXml, error))
        return false;
    auto parse = [&](QDomDocument& doc, const QByteArray& xml) {
        QString parseError;
        int line = 0;
        // Namespace processing is off, so element names are compared as written in the file,
        // prefixes included.
        if (doc.setContent(xml, false, &parseError, &line))
            return true;
        setError(error, QStringLiteral("Szablon %1 jest uszkodzony: %2 (wiersz %3).").arg(templatePath, parseError).arg(line));
        return false;
    };
    if (!parse(d->sheet, sheetXml) || !parse(d->workbook, workbookXml) || (!stylesXml.isEmpty() && !parse(d->styles, stylesXml)))
        return false;
    // A sheet without sheetData is refused rather than having one made for it.
    if (d->sheet.documentElement().firstChildElement(QStringLiteral("sheetData")).isNull()) {
        setError(error, QStringLiteral("Szablon %1 jest uszkodzony: arkusz bez danych.").arg(templatePath));
        return false;
    }
    d->sheetEntry = entry;
    return true;
}

void XlsxTemplate::setText(int row, int column, const QString& text)
{
    d->write(row, column, true, text, 0);
}

void XlsxTemplate::setNumber(int row, int column, double value)
{
    d->write(row, column, false, QString(), value);
}

int XlsxTemplate::cellStyle(int row, int column) const
{
    // A missing cell or a missing s gives 0, the default style.
    return d->cellElement(row, column, false).attribute(QStringLiteral("s")).toInt();
}

void XlsxTemplate::setCellStyle(int row, int column, int style)
{
    if (d->sheetEntry.isEmpty() || row <= 0 || column <= 0)
        return;
    QDomElement cell = d->cellElement(row, column, true);
    // Zero or a negative style removes s, leaving the default.
    if (style > 0)
        cell.setAttribute(QStringLiteral("s"), style);
    else
        cell.removeAttribute(QStringLiteral("s"));
}

// Returns the first row at or after fromRow, in document order, holding a cell with non-empty v or
// is text. Styled empty cells do not count, and 0 means none.
int XlsxTemplate::nextFilledRow(int fromRow) const
{
    const QDomElement data = d->worksheet().firstChildElement(QStringLiteral("sheetData"));
    for (const QDomElement& row : d->children(data, QStringLiteral("row"))) {
        if (rowOf(row) < fromRow)
            continue;
        for (const QDomElement& c : d->children(row, QStringLiteral("c"))) {
            const QDomElement v = c.firstChildElement(QStringLiteral("v"));
            const QDomElement is = c.firstChildElement(QStringLiteral("is"));
            if ((!v.isNull() && !v.text().isEmpty()) || (!is.isNull() && !is.text().isEmpty()))
                return rowOf(row);
        }
    }
    return 0;
}

QString XlsxTemplate::shiftedReference(const QString& ref, int before, int count)
{
    // Areas separated by commas; in each the rows are the digits after the
    // sheet's name (which may itself hold digits, quoted or not).
    QStringList areas;
    QString current;
    bool quoted = false;
    // A quote toggles `quoted`, so a comma inside a quoted sheet name such as 'Q1,2'!A4 does not
    // split the area.
    for (const QChar ch : ref) {
        if (ch == QLatin1Char('\''))
            quoted = !quoted;
        if (ch == QLatin1Char(',') && !quoted) {
            areas << current;
            current.clear();
        } else {
            current += ch;
        }
    }
    areas << current;
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    for (QString& area : areas) {
        // Without a '!' the index is -1, so the sheet part is empty and the whole area is
        // searched.
        const int bang = area.lastIndexOf(QLatin1Char('!'));
        const QString sheetPart = area.left(bang + 1);
        QString cells = area.mid(bang + 1);
        QString shifted;
        qsizetype at = 0;
        // Every run of digits after the sheet's name counts as a row, since column letters hold
        // none. Example: "Sheet1!$A$5:$C$20" with before 10 and count 3: 5 stays and 20 becomes
        // 23, giving "Sheet1!$A$5:$C$23".
        for (auto it = digits.globalMatch(cells); it.hasNext();) {
            const auto m = it.next();
            int row = m.captured().toInt();
            if (row >= before)
                row += count;
            shifted += cells.mid(at, m.capturedStart() - at) + QString::number(row);
            at = m.capturedEnd();
        }
        area = sheetPart + shifted + cells.mid(at);
    }
    return areas.join(QLatin1Char(','));
}

void XlsxTemplate::insertRows(int before, int count, int modelRow)
{
    if (d->sheetEntry.isEmpty() || before <= 0 || count <= 0)
        return;
    QDomElement ws = d->worksheet();
    // Cells and rows, from the bottom up.
    const QDomElement data = ws.firstChildElement(QStringLiteral("sheetData"));
    // Only r attributes change and elements keep their places. Example with before 5 and count 2:
    // row 5 becomes 7 and its cell "B5" becomes "B7".
    for (QDomElement& row : d->children(data, QStringLiteral("row"))) {
        const int r = rowOf(row);
        if (r < before)
            continue;
        row.setAttribute(kR, r + count);
        for (QDomElement& c : d->children(row, QStringLiteral("c")))
            c.setAttribute(kR, cellName(r + count, columnOf(c)));
    }
    // Merged cells below move; those across the insertion grow, as a
    // spreadsheet program inserting rows does.
    QDomElement merges = ws.firstChildElement(QStringLiteral("mergeCells"));
    for (QDomElement& m : d->children(merges, QStringLiteral("mergeCell"))) {
        // Example with before 5 and count 2: A3:C6 grows to A3:C8, and A5:B5 moves to A7:B7.
        Range r = rangeOf(m.attribute(QStringLiteral("ref")));
        if (r.firstRow >= before)
            r.firstRow += count;
        if (r.lastRow >= before)
            r.lastRow += count;
        m.setAttribute(QStringLiteral("ref"), rangeName(r));
    }
    // A break lies above the row after it and moves with that row.
    QDomElement breaks = ws.firstChildElement(QStringLiteral("rowBreaks"));
    for (QDomElement& b : d->children(breaks, QStringLiteral("brk"))) {
        // A brk id is the last row of a page. Example with before 5 and count 2: a break after row
        // 4 moves to 6, while one after row 3 stays.
        const int id = b.attribute(QStringLiteral("id")).toInt();
        if (id + 1 >= before)
            b.setAttribute(QStringLiteral("id"), id + count);
    }
    QDomElement dimension = ws.firstChildElement(QStringLiteral("dimension"));
    // The used range shifts like any other reference.
    if (!dimension.isNull())
        dimension.setAttribute(QStringLiteral("ref"), shiftedReference(dimension.attribute(QStringLiteral("ref")), before, count));
    // Ranges named by attributes of the sheet's other parts.
    for (const char* name : {"conditionalFormatting", "dataValidations", "hyperlinks"}) {
        QDomElement p = ws.firstChildElement(QLatin1String(name));
        for (; !p.isNull(); p = p.nextSiblingElement(QLatin1String(name))) {
            // Both the part itself and its direct children are checked, such as each hyperlink or
            // dataValidation.
            QList<QDomElement> targets{p};
            for (QDomElement e = p.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
                targets << e;
            for (QDomElement& e : targets)
                for (const char* attr : {"sqref", "ref"})
                    if (e.hasAttribute(QLatin1String(attr))) {
                        // sqref lists several ranges separated by spaces; each is shifted on its
                        // own.
                        QStringList parts = e.attribute(QLatin1String(attr)).split(QLatin1Char(' '));
                        for (QString& part : parts)
                            part = shiftedReference(part, before, count);
                        e.setAttribute(QLatin1String(attr), parts.join(QLatin1Char(' ')));
                    }
        }
    }
    // The print area and print titles of this sheet.
    QDomElement names = d->workbook.documentElement().firstChildElement(QStringLiteral("definedNames"));
    for (QDomElement& n : d->children(names, QStringLiteral("definedName"))) {
        bool ok = false;
        const int sheet = n.attribute(QStringLiteral("localSheetId")).toInt(&ok);
        // Only names local to this sheet are touched; workbook-wide names are left alone.
        if (!ok || sheet != d->sheetIndex)
            continue;
        const QString text = n.text();
        const QString shifted = shiftedReference(text, before, count);
        // The workbook is marked changed only when some name really moved, so an untouched
        // workbook.xml is carried over as it was.
        if (shifted == text)
            continue;
        while (!n.firstChild().isNull())
            n.removeChild(n.firstChild());
        n.appendChild(d->workbook.createTextNode(shifted));
        d->workbookChanged = true;
    }
    // Without a model row the inserted rows stay empty, with no row elements.
    if (modelRow <= 0)
        return;
    // The new rows as the model row: its height, cell styles and merges.
    const QDomElement model = d->rowElement(modelRow, false);
    QList<Range> modelMerges;
    for (const QDomElement& m : d->children(merges, QStringLiteral("mergeCell"))) {
        const Range r = rangeOf(m.attribute(QStringLiteral("ref")));
        // Only merges lying wholly within the model row are repeated.
        if (r.firstRow == modelRow && r.lastRow == modelRow)
            modelMerges << r;
    }
    for (int r = before; r < before + count; ++r) {
        if (!model.isNull()) {
            QDomElement row = d->rowElement(r, true);
            // Height and row style are copied; the cells take the model's styles but none of its
            // content.
            for (const char* attr : {"ht", "customHeight", "s", "customFormat"})
                if (model.hasAttribute(QLatin1String(attr)))
                    row.setAttribute(QLatin1String(attr), model.attribute(QLatin1String(attr)));
            for (const QDomElement& c : d->children(model, QStringLiteral("c"))) {
                QDomElement fresh = d->cellElement(r, columnOf(c), true);
                if (c.hasAttribute(QStringLiteral("s")))
                    fresh.setAttribute(QStringLiteral("s"), c.attribute(QStringLiteral("s")));
                else
                    fresh.removeAttribute(QStringLiteral("s"));
            }
        }
        for (Range m : modelMerges) {
            m.firstRow = m.lastRow = r;
            // Each copy also replaces any merge it overlaps, through mergeCells.
            mergeCells(m.firstRow, m.firstColumn, m.lastRow, m.lastColumn);
        }
    }
}

void XlsxTemplate::mergeCells(int firstRow, int firstColumn, int lastRow, int lastColumn)
{
    if (d->sheetEntry.isEmpty())
        return;
    const Range wanted{firstRow, firstColumn, lastRow, lastColumn};
    QDomElement merges = d->part(QStringLiteral("mergeCells"), true);
    // Merges may not overlap, so every existing merge touching the new range is removed first.
    // Example: merging B2:C3 removes an existing A1:B2.
    for (QDomElement& m : d->children(merges, QStringLiteral("mergeCell")))
        if (overlaps(rangeOf(m.attribute(QStringLiteral("ref"))), wanted))
            merges.removeChild(m);
    QDomElement m = d->sheet.createElement(QStringLiteral("mergeCell"));
    m.setAttribute(QStringLiteral("ref"), rangeName(wanted));
    merges.appendChild(m);
    // The count attribute is recomputed from the elements actually present.
    merges.setAttribute(QStringLiteral("count"), int(d->children(merges, QStringLiteral("mergeCell")).size()));
}

XlsxTemplate::Range XlsxTemplate::mergedRange(int row, int column) const
{
    const Range cell{row, column, row, column};
    const QDomElement merges = d->worksheet().firstChildElement(QStringLiteral("mergeCells"));
    for (const QDomElement& m : d->children(merges, QStringLiteral("mergeCell"))) {
        const Range r = rangeOf(m.attribute(QStringLiteral("ref")));
        // The first merge holding the cell is returned; without one the cell itself comes back as
        // a 1 × 1 range.
        if (overlaps(r, cell))
            return r;
    }
    return cell;
}

double XlsxTemplate::defaultRowHeight() const
{
    const QDomElement format = d->worksheet().firstChildElement(QStringLiteral("sheetFormatPr"));
    bool ok = false;
    const double h = format.attribute(QStringLiteral("defaultRowHeight")).toDouble(&ok);
    // 15 points when sheetFormatPr has no positive defaultRowHeight.
    return ok && h > 0 ? h : 15.0;
}

double XlsxTemplate::rowHeight(int row) const
{
    const QDomElement r = d->rowElement(row, false);
    bool ok = false;
    const double h = r.attribute(QStringLiteral("ht")).toDouble(&ok);
    // A row without ht, or no row at all, takes the sheet's default height.
    return ok && h >= 0 ? h : defaultRowHeight();
}

void XlsxTemplate::setRowHeight(int row, double points)
{
    if (d->sheetEntry.isEmpty() || row <= 0)
        return;
    QDomElement r = d->rowElement(row, true);
    // A spreadsheet program takes no row higher than 409 points.
    r.setAttribute(QStringLiteral("ht"), numberAttribute(std::clamp(points, 0.0, 409.0)));
    // customHeight marks the height as set by hand rather than fitted to the content.
    r.setAttribute(QStringLiteral("customHeight"), 1);
}

void XlsxTemplate::setWrapped(int row, int column)
{
    if (d->sheetEntry.isEmpty() || d->styles.isNull())
        return;
    QDomElement cell = d->cellElement(row, column, true);
    // A cell without s uses style 0, whose copy is then made.
    const int style = cell.attribute(QStringLiteral("s")).toInt();
    auto found = d->wrappedStyles.find(style);
    if (found == d->wrappedStyles.end()) {
        QDomElement xfs = d->styles.documentElement().firstChildElement(QStringLiteral("cellXfs"));
        const QList<QDomElement> all = d->children(xfs, QStringLiteral("xf"));
        if (style < 0 || style >= all.size())
            return;
        // The copy is appended at the end of cellXfs, so no existing index changes. Example: with
        // 12 xfs and a cell in style 3, the copy becomes 12, count becomes 13, and later cells in
        // style 3 reuse 12.
        QDomElement copy = all[style].cloneNode(true).toElement();
        QDomElement alignment = copy.firstChildElement(QStringLiteral("alignment"));
        // alignment goes in as the first child, ahead of any protection element, which must follow
        // it.
        if (alignment.isNull())
            alignment = copy.insertBefore(d->styles.createElement(QStringLiteral("alignment")), copy.firstChild()).toElement();
        alignment.setAttribute(QStringLiteral("wrapText"), 1);
        alignment.setAttribute(QStringLiteral("vertical"), QStringLiteral("top"));
        copy.setAttribute(QStringLiteral("applyAlignment"), 1);
        xfs.appendChild(copy);
        xfs.setAttribute(QStringLiteral("count"), int(all.size()) + 1);
        d->stylesChanged = true;
        found = d->wrappedStyles.emplace(style, int(all.size())).first;
    }
    cell.setAttribute(QStringLiteral("s"), found->second);
}


int XlsxTemplate::estimatedLines(const QString& text, int firstColumn, int lastColumn) const
{
    // The width in characters of the default font's digits, as columns are
    // measured; a text's letters are on average narrower, which leaves room
    // for a spreadsheet program that wraps a little earlier.
    const QDomElement ws = d->worksheet();
    const QDomElement format = ws.firstChildElement(QStringLiteral("sheetFormatPr"));
    bool ok = false;
    // Example: with no defaultColWidth and no baseColWidth, the fallback is 8 + 0.43 = 8.43.
    double fallback = format.attribute(QStringLiteral("defaultColWidth")).toDouble(&ok);
    if (!ok || fallback <= 0) {
        const double base = format.attribute(QStringLiteral("baseColWidth")).toDouble(&ok);
        fallback = (ok && base > 0 ? base : 8.0) + 0.43;
    }
    double width = 0;
    for (int column = firstColumn; column <= lastColumn; ++column) {
        double w = fallback;
        const QDomElement cols = ws.firstChildElement(QStringLiteral("cols"));
        for (const QDomElement& c : d->children(cols, QStringLiteral("col")))
            if (c.attribute(QStringLiteral("min")).toInt() <= column && column <= c.attribute(QStringLiteral("max")).toInt()) {
                // A hidden column adds no width; a col without width adds 0.
                w = c.attribute(QStringLiteral("hidden")) == QLatin1String("1") ? 0 : c.attribute(QStringLiteral("width")).toDouble();
                break;
            }
        width += w;
    }
    // One character is kept back as margin. Example: two columns of 8.43 give 16.86, and int gives
    // 16, so 15 characters fit per line.
    const int perLine = std::max(1, int(width) - 1);
    int lines = 0;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        // Word by word; a word longer than a line is broken within it.
        int used = 0;
        // Each paragraph takes at least one line, so "a\n\nb" gives 3.
        lines += 1;
        for (const QString& word : paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            int length = int(word.size());
            // Example with 15 per line: "hello world foo" fits 5, then 11, then 15 characters on a
            // single line.
            if (used > 0 && used + 1 + length <= perLine) {
                used += 1 + length;
                continue;
            }
            if (used > 0)
                lines += 1;
            // Example with 15 per line: a 40-character word adds 2 lines and leaves 10 characters
            // in use.
            while (length > perLine) {
                length -= perLine;
                lines += 1;
            }
            used = length;
        }
    }
    return lines;
}

void XlsxTemplate::addRowBreak(int lastRowOfPage)
{
    // A row that already has a break is not added again.
    if (d->sheetEntry.isEmpty() || lastRowOfPage <= 0 || rowBreaks().contains(lastRowOfPage))
        return;
    QDomElement breaks = d->part(QStringLiteral("rowBreaks"), true);
    QDomElement b = d->sheet.createElement(QStringLiteral("brk"));
    b.setAttribute(QStringLiteral("id"), lastRowOfPage);
    b.setAttribute(QStringLiteral("max"), 16383);
    b.setAttribute(QStringLiteral("man"), 1);
    // Breaks stay sorted by id, with the new one inserted before the first larger id.
    QDomElement next = breaks.firstChildElement(QStringLiteral("brk"));
    while (!next.isNull() && next.attribute(QStringLiteral("id")).toInt() < lastRowOfPage)
        next = next.nextSiblingElement(QStringLiteral("brk"));
    if (next.isNull())
        breaks.appendChild(b);
    else
        breaks.insertBefore(b, next);
    const int n = int(d->children(breaks, QStringLiteral("brk")).size());
    // Every break here is manual, so both counts are the same number.
    breaks.setAttribute(QStringLiteral("count"), n);
    breaks.setAttribute(QStringLiteral("manualBreakCount"), n);
}

QList<int> XlsxTemplate::rowBreaks() const
{
    // The ids in document order, each the last row of a page.
    QList<int> rows;
    const QDomElement breaks = d->worksheet().firstChildElement(QStringLiteral("rowBreaks"));
    for (const QDomElement& b : d->children(breaks, QStringLiteral("brk")))
        rows << b.attribute(QStringLiteral("id")).toInt();
    return rows;
}

bool XlsxTemplate::saveAs(const QString& path, QString* error) const
{
    if (d->sheetEntry.isEmpty()) {
        setError(error, QStringLiteral("Szablon wydruku nie został otwarty."));
        return false;
    }
    // The sheet is always written, and the workbook and styles only when changed. toByteArray(-1)
    // adds no indentation. The template file must still exist now, since copyPackage copies it.
    std::map<QString, QByteArray> parts{{d->sheetEntry, d->sheet.toByteArray(-1)}};
    if (d->workbookChanged)
        parts[QStringLiteral("xl/workbook.xml")] = d->workbook.toByteArray(-1);
    if (d->stylesChanged)
        parts[QStringLiteral("xl/styles.xml")] = d->styles.toByteArray(-1);
    // A copy of the template with those parts replaced; every other part is
    // carried over byte for byte.
    return copyPackage(d->templatePath, path, parts, error);
}

}  // namespace office
