/*
 * Opens a .docx package, edits its text in place and inserts captions, paragraphs, tables and PNG
 * pictures before a chosen body paragraph, then saves a new package. open parses the main document
 * part (located through _rels/.rels), its relationships and the content types into pugixml trees.
 * Each insert builds a single element in Parts::block, and flush streams it as raw XML into a
 * temporary file for the current anchor, so inserted material never sits in the tree. saveAs
 * serialises the tree with processing-instruction marks, splices the material files in at the
 * marks, and lets copyPackage replace only the changed parts. writeDocx runs the same path on a
 * generated blank document.
 */
#include "office/docx.h"

#include "office/xlsxpackage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>
#include <vector>

namespace office {

namespace {

constexpr const char* kRelsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr const char* kOfficeDocumentRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
constexpr const char* kImageRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
constexpr const char* kRNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kWpNs = "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
constexpr const char* kANs = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr const char* kPicNs = "http://schemas.openxmlformats.org/drawingml/2006/picture";
// 914400 English Metric Units per inch over 1440 twips per inch gives 635 per twip.
constexpr long long kEmuPerTwip = 635;
// A4 with margins of 2.5 cm when the document says nothing of its page.
constexpr int kDefaultPageWidth = 11906, kDefaultPageHeight = 16838, kDefaultMargin = 1418;

// Whitespace-only text must survive: a blank between two runs is text.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_declaration;

// The error out-parameter is optional throughout; a null pointer just discards the message.
void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

QByteArray utf8(const QString& s)
{
    return s.toUtf8();
}

QString text(const char* s)
{
    return QString::fromUtf8(s);
}

// Only the low 24 bits count, padded to six upper-case digits: 0x80 gives "000080", and 0x1FF0000
// gives "FF0000".
QString hex(unsigned rgb)
{
    return QStringLiteral("%1").arg(rgb & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

pugi::xml_node child(pugi::xml_node parent, const char* name)
{
    return parent.append_child(name);
}

// Attributes are appended in the list's order, with values converted to UTF-8.
pugi::xml_node child(pugi::xml_node parent, const char* name, std::initializer_list<std::pair<const char*, QString>> attrs)
{
    pugi::xml_node n = parent.append_child(name);
    for (const auto& [k, v] : attrs)
        n.append_attribute(k).set_value(utf8(v).constData());
    return n;
}

// format_raw adds no indentation or line breaks, so whitespace-only text survives. saveAs also
// relies on this when it searches the output for its marks as exact bytes.
QByteArray serialise(const pugi::xml_document& doc)
{
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
    const std::string s = out.str();
    return QByteArray(s.data(), qsizetype(s.size()));
}

bool parse(pugi::xml_document& doc, const QByteArray& data)
{
    return bool(doc.load_buffer(data.constData(), size_t(data.size()), kParseOptions, pugi::encoding_utf8));
}

// Compares the full qualified name, so only the "w:" prefix spelling matches.
bool isElement(pugi::xml_node n, const char* name)
{
    return n.type() == pugi::node_element && std::strcmp(n.name(), name) == 0;
}

// The w:t elements of a paragraph in reading order, without those of
// paragraphs nested in it (text boxes), which are paragraphs of their own.
void collectTexts(pugi::xml_node n, std::vector<pugi::xml_node>& out)
{
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        if (isElement(c, "w:t"))
            out.push_back(c);
        else if (!isElement(c, "w:p"))
            collectTexts(c, out);
    }
}

// Unlike collectTexts, it also descends into each paragraph it found, so a text-box paragraph
// nested in another is listed once, after its container.
void collectParagraphs(pugi::xml_node n, std::vector<pugi::xml_node>& out)
{
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        if (isElement(c, "w:p"))
            out.push_back(c);
        collectParagraphs(c, out);
    }
}

// xml:space="preserve" keeps leading and trailing blanks of the new text; an existing attribute is
// left as it is.
void setRunText(pugi::xml_node t, const QString& value)
{
    t.text().set(utf8(value).constData());
    if (!t.attribute("xml:space"))
        t.append_attribute("xml:space").set_value("preserve");
}

QString paragraphText(pugi::xml_node p)
{
    std::vector<pugi::xml_node> ts;
    collectTexts(p, ts);
    QString s;
    for (const auto& t : ts)
        s += text(t.text().get());
    return s;
}

// Depth-first search that stops at the first wp:docPr and reports its name attribute; name must
// not be null.
bool holdsDrawing(pugi::xml_node n, QString* name)
{
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        if (isElement(c, "wp:docPr")) {
            *name = text(c.attribute("name").value());
            return true;
        }
        if (holdsDrawing(c, name))
            return true;
    }
    return false;
}

// Highest numeric id of any wp:docPr in the subtree, or 0 when there is none; an id that does not
// parse counts as 0.
int maxDocPrId(pugi::xml_node n)
{
    int best = 0;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        if (isElement(c, "wp:docPr"))
            best = std::max(best, c.attribute("id").as_int());
        best = std::max(best, maxDocPrId(c));
    }
    return best;
}

}  // namespace

// Writes what pugixml serialises into a file.
struct FileWriter : pugi::xml_writer {
    QFile& file;
    bool ok = true;
    explicit FileWriter(QFile& f) : file(f) {}
    void write(const void* data, size_t size) override
    {
        if (file.write(static_cast<const char*>(data), qint64(size)) != qint64(size))
            ok = false;
    }
};

// Material inserted at one place of the body. Its XML goes to a file as it
// is inserted: a report's tables would take hundreds of megabytes as a tree.
struct Segment {
    pugi::xml_node anchor;  // the paragraph it goes before; none: the end of the body
    // Stays open for writing; saveAs reopens it by file name to copy the material.
    std::unique_ptr<QFile> file;
    QStringList lines;  // what bodyLines() shows of it
};

// Processing-instruction name that saveAs uses for a segment's place in the serialised document.
const char* const kMaterialMark = "veltra-material";

struct DocxDocument::Parts {
    QString source;
    QString documentEntry;  // "word/document.xml"
    QString relsEntry;      // "word/_rels/document.xml.rels"
    QString folder;         // "word/"
    pugi::xml_document document;
    pugi::xml_document rels;
    pugi::xml_document types;
    pugi::xml_node body;
    pugi::xml_node anchor;  // the paragraph material goes before
    // Every entry name of the source package, used to keep new media names from clashing with
    // existing parts.
    QSet<QString> entries;
    std::unique_ptr<QTemporaryDir> scratch;  // the streamed material and pictures
    std::vector<Segment> segments;
    pugi::xml_document block;  // the one block being built
    // Package entry path (folder included) to the temporary file holding the picture.
    std::vector<std::pair<QString, QString>> media;  // entry -> file
    // Set by any failed open or write of material; saveAs refuses to save while it is non-empty.
    QString streamError;
    // Next wp:docPr id, so inserted drawings do not reuse the template's ids.
    int nextDocPr = 1;

    // Smallest rIdN not present: with rId1, rId2 and rId5 in use it gives rId3. insertPicture
    // appends the relationship before the next call, so successive pictures differ.
    QString newRelationshipId() const
    {
        QSet<QString> used;
        for (pugi::xml_node r : rels.document_element().children("Relationship"))
            used.insert(text(r.attribute("Id").value()));
        for (int i = 1;; ++i)
            if (!used.contains(QStringLiteral("rId%1").arg(i)))
                return QStringLiteral("rId%1").arg(i);
    }
    // Relative to the document's folder. Names already in the package or pending in media are
    // skipped: if word/media/image1.png exists, it returns media/image2.png.
    QString newMediaName() const
    {
        for (int i = 1;; ++i) {
            const QString name = QStringLiteral("media/image%1.png").arg(i);
            const bool added = std::any_of(media.begin(), media.end(),
                                           [&](const auto& m) { return m.first == folder + name; });
            if (!entries.contains(folder + name) && !added)
                return name;
        }
    }
    // Created once on first use; if creation failed, every later call returns null.
    QTemporaryDir* scratchDir()
    {
        if (!scratch)
            scratch = std::make_unique<QTemporaryDir>();
        return scratch->isValid() ? scratch.get() : nullptr;
    }
    // A new block element, built apart and written out by flush().
    pugi::xml_node insertBlock(const char* name)
    {
        block.reset();
        return block.append_child(name);
    }
    // Writes the block built to the material of the insertion point.
    void flush(const QString& line)
    {
        // A new segment starts only when the anchor differs from the last segment's, so
        // consecutive inserts at one point share a file in order. Going back to an earlier anchor
        // starts another segment with the same anchor, and later segments still come out after
        // earlier ones.
        if (segments.empty() || segments.back().anchor != anchor) {
            Segment seg;
            seg.anchor = anchor;
            if (QTemporaryDir* dir = scratchDir()) {
                // Named after the segment's index, so each segment gets its own file.
                seg.file = std::make_unique<QFile>(dir->filePath(QStringLiteral("material%1.xml").arg(segments.size())));
                if (!seg.file->open(QIODevice::WriteOnly))
                    streamError = seg.file->errorString();
            } else {
                streamError = QStringLiteral("brak miejsca na pliki tymczasowe");
            }
            // The segment is kept even when its file could not be opened, so its lines still
            // appear in bodyLines; streamError then blocks saveAs.
            segments.push_back(std::move(seg));
        }
        Segment& seg = segments.back();
        if (seg.file && seg.file->isOpen()) {
            FileWriter w(*seg.file);
            // Only the element is printed, raw and without a declaration, so it can be spliced
            // into the middle of document.xml.
            block.first_child().print(w, "", pugi::format_raw, pugi::encoding_utf8);
            if (!w.ok)
                streamError = seg.file->errorString();
        }
        seg.lines << line;
        block.reset();
    }
    // Only direct children of w:body; paragraphs in tables or text boxes are not insertion points.
    std::vector<pugi::xml_node> bodyParagraphs() const
    {
        std::vector<pugi::xml_node> out;
        for (pugi::xml_node c : body.children("w:p"))
            out.push_back(c);
        return out;
    }
    // The page's size and margins of the last section, in twips.
    int sectionValue(const char* element, const char* attribute, int fallback) const
    {
        // Only the body's final w:sectPr is consulted; a missing element or attribute, or a value
        // that does not parse, gives the fallback.
        const pugi::xml_node sect = body.child("w:sectPr");
        const pugi::xml_attribute a = sect.child(element).attribute(attribute);
        return a ? a.as_int(fallback) : fallback;
    }
};

// m is never null. Its body stays null until open succeeds, which replaceText and saveAs check.
DocxDocument::DocxDocument() : m(std::make_unique<Parts>()) {}
DocxDocument::~DocxDocument() = default;

bool DocxDocument::open(const QString& path, QString* error)
{
    // A fresh Parts drops everything of an earlier open, pending material included.
    m = std::make_unique<Parts>();
    m->source = path;
    if (!QFileInfo(path).isFile()) {
        setError(error, QStringLiteral("Brak pliku %1.").arg(path));
        return false;
    }
    const QString damaged = QStringLiteral("Plik %1 nie jest dokumentem .docx albo jest uszkodzony.").arg(path);
    QString why;
    // An empty list, whether from an unreadable or an empty archive, is treated as a damaged
    // package.
    const QStringList names = office::packageEntryNames(path, &why);
    if (names.isEmpty()) {
        setError(error, damaged);
        return false;
    }
    for (const QString& n : names)
        m->entries.insert(n);

    // The main part, found as the package's relationships name it.
    QByteArray data;
    pugi::xml_document packageRels;
    // The default is used when _rels/.rels is missing, unreadable or has no officeDocument
    // relationship; when several match, the last wins.
    m->documentEntry = QStringLiteral("word/document.xml");
    if (m->entries.contains(QStringLiteral("_rels/.rels")) && office::readPackageEntry(path, "_rels/.rels", data)
        && parse(packageRels, data)) {
        for (pugi::xml_node r : packageRels.document_element().children("Relationship"))
            if (std::strcmp(r.attribute("Type").value(), kOfficeDocumentRel) == 0) {
                QString target = text(r.attribute("Target").value());
                // A package-absolute target such as "/word/document.xml" loses its slash to match
                // entry names.
                if (target.startsWith(QLatin1Char('/')))
                    target.remove(0, 1);
                m->documentEntry = target;
            }
    }
    // For "word/document.xml" slash is 4, giving folder "word/" and rels
    // "word/_rels/document.xml.rels". A name with no slash gives -1, an empty folder and
    // "_rels/document.xml.rels".
    const int slash = int(m->documentEntry.lastIndexOf(QLatin1Char('/')));
    m->folder = m->documentEntry.left(slash + 1);
    m->relsEntry = m->folder + QStringLiteral("_rels/") + m->documentEntry.mid(slash + 1) + QStringLiteral(".rels");

    if (!office::readPackageEntry(path, m->documentEntry, data) || !parse(m->document, data)) {
        setError(error, QStringLiteral("Dokument %1 jest uszkodzony: brak albo błędna część %2.").arg(path, m->documentEntry));
        return false;
    }
    const pugi::xml_node root = m->document.document_element();
    m->body = root.child("w:body");
    if (!isElement(root, "w:document") || !m->body) {
        setError(error, damaged);
        return false;
    }
    if (!office::readPackageEntry(path, QStringLiteral("[Content_Types].xml"), data) || !parse(m->types, data)) {
        setError(error, QStringLiteral("Dokument %1 jest uszkodzony: brak spisu typów części.").arg(path));
        return false;
    }
    // A missing relationships part is replaced by an empty one, so pictures can still add
    // relationships; saveAs writes it either way.
    if (m->entries.contains(m->relsEntry)) {
        if (!office::readPackageEntry(path, m->relsEntry, data) || !parse(m->rels, data)) {
            setError(error, QStringLiteral("Dokument %1 jest uszkodzony: część %2.").arg(path, m->relsEntry));
            return false;
        }
    } else {
        pugi::xml_node decl = m->rels.append_child(pugi::node_declaration);
        decl.append_attribute("version") = "1.0";
        decl.append_attribute("encoding") = "UTF-8";
        decl.append_attribute("standalone") = "yes";
        m->rels.append_child("Relationships").append_attribute("xmlns") = kRelsNs;
    }
    m->nextDocPr = maxDocPrId(root) + 1;
    // By default material goes before the first body paragraph.
    setInsertionPoint(0);
    return true;
}

// Matches are found across run boundaries and written back into the runs. Texts are collected
// again after each match because setRunText changed them. Searching resumes after the replacement,
// so a replacement that contains the placeholder is not replaced again. Returns the number of
// replacements made.
int DocxDocument::replaceText(const QString& placeholder, const QString& replacement)
{
    // An empty placeholder would match at every position and never advance.
    if (placeholder.isEmpty() || !m->body)
        return 0;
    std::vector<pugi::xml_node> paragraphs;
    // The whole tree is searched, so paragraphs in tables and text boxes are covered. Material
    // inserted by the insert methods lives in files and is not searched.
    collectParagraphs(m->document.document_element(), paragraphs);
    int count = 0;
    for (pugi::xml_node p : paragraphs) {
        qsizetype from = 0;
        for (;;) {
            std::vector<pugi::xml_node> ts;
            collectTexts(p, ts);
            QStringList parts;
            QString whole;
            for (const auto& t : ts) {
                parts << text(t.text().get());
                whole += parts.back();
            }
            const qsizetype at = whole.indexOf(placeholder, from);
            if (at < 0)
                break;
            const qsizetype end = at + placeholder.size();
            // Each run keeps what lies outside the placeholder; the run where
            // it begins takes the replacement, those after it lose their share.
            qsizetype start = 0;
            // Runs "ab{", "na" and "me}c" with "{name}" replaced by "X": whole is "ab{name}c",
            // at=2, end=8. Run 0 (0..3) becomes "abX", run 1 (3..5) becomes "", and run 2 (5..9)
            // keeps "c". The replacement takes the first run's formatting.
            for (size_t i = 0; i < ts.size(); ++i) {
                const QString& s = parts[qsizetype(i)];
                const qsizetype stop = start + s.size();
                if (stop > at && start < end) {
                    const qsizetype cutFrom = std::max(at, start) - start;
                    const qsizetype cutTo = std::min(end, stop) - start;
                    QString kept = s.left(cutFrom);
                    // Together with stop > at, this holds only for the run that contains the
                    // placeholder's first character.
                    if (start <= at)
                        kept += replacement;
                    kept += s.mid(cutTo);
                    setRunText(ts[i], kept);
                }
                start = stop;
            }
            ++count;
            from = at + replacement.size();
        }
    }
    return count;
}

// Counts the same body-level paragraphs that setInsertionPoint indexes.
int DocxDocument::paragraphCount() const
{
    return int(m->bodyParagraphs().size());
}

// Text preview of the document as it will be saved. Each segment's lines come before the paragraph
// it is anchored to, template tables show as "[tabela]", and other body elements such as w:sectPr
// are skipped.
QStringList DocxDocument::bodyLines() const
{
    QStringList lines;
    auto material = [&](pugi::xml_node before) {
        for (const Segment& seg : m->segments)
            if (seg.anchor == before)
                lines << seg.lines;
    };
    for (pugi::xml_node c = m->body.first_child(); c; c = c.next_sibling()) {
        if (isElement(c, "w:p")) {
            material(c);
            QString name;
            lines << (holdsDrawing(c, &name) ? QStringLiteral("[obraz: %1]").arg(name) : QString()) + paragraphText(c);
        } else if (isElement(c, "w:tbl")) {
            lines << QStringLiteral("[tabela]");
        }
    }
    // A null anchor only occurs when the body had no paragraphs; that material comes last.
    material(pugi::xml_node());
    return lines;
}

// n is clamped into range: with 4 paragraphs, -3 gives 0 and 10 gives 3. Material therefore always
// goes before some paragraph, never after the last one.
void DocxDocument::setInsertionPoint(int n)
{
    const auto paragraphs = m->bodyParagraphs();
    if (paragraphs.empty()) {
        m->anchor = pugi::xml_node();
        return;
    }
    m->anchor = paragraphs[size_t(std::clamp(n, 0, int(paragraphs.size()) - 1))];
}

int DocxDocument::insertionParagraph() const
{
    const auto paragraphs = m->bodyParagraphs();
    const auto it = std::find(paragraphs.begin(), paragraphs.end(), m->anchor);
    // When the body has no paragraphs the anchor is null and the result is 0.
    return it == paragraphs.end() ? int(paragraphs.size()) : int(it - paragraphs.begin());
}

// Page width minus left and right margins. The defaults give 11906-1418-1418=9070, and the blank
// document gives 11906-1134-1134=9638. Any result of 1000 or less falls back to 9070.
int DocxDocument::textWidthTwips() const
{
    const int width = m->sectionValue("w:pgSz", "w:w", kDefaultPageWidth);
    const int left = m->sectionValue("w:pgMar", "w:left", kDefaultMargin);
    const int right = m->sectionValue("w:pgMar", "w:right", kDefaultMargin);
    const int text = width - left - right;
    return text > 1000 ? text : kDefaultPageWidth - 2 * kDefaultMargin;
}

namespace {

// An empty value adds no run at all. The w:rPr is dropped when nothing was set, and halfPoints of
// 0 leaves the size inherited; w:sz counts half-points, so 20 is 10 pt.
void addRunText(pugi::xml_node p, const QString& value, bool bold, std::optional<unsigned> colour, int halfPoints)
{
    if (value.isEmpty())
        return;
    pugi::xml_node r = child(p, "w:r");
    pugi::xml_node rPr = child(r, "w:rPr");
    if (bold)
        child(rPr, "w:b");
    if (colour)
        child(rPr, "w:color", {{"w:val", hex(*colour)}});
    if (halfPoints > 0) {
        child(rPr, "w:sz", {{"w:val", QString::number(halfPoints)}});
        child(rPr, "w:szCs", {{"w:val", QString::number(halfPoints)}});
    }
    if (!rPr.first_child())
        r.remove_child(rPr);
    setRunText(child(r, "w:t"), value);
}

}  // namespace

// Bold, with 240 twips before and 80 after, kept on the same page as the next block.
void DocxDocument::insertCaption(const QString& value)
{
    pugi::xml_node p = m->insertBlock("w:p");
    pugi::xml_node pPr = child(p, "w:pPr");
    child(pPr, "w:keepNext");
    child(pPr, "w:spacing", {{"w:before", "240"}, {"w:after", "80"}});
    addRunText(p, value, true, std::nullopt, 0);
    m->flush(value);
}

// An empty value still gives an empty paragraph, because only the run is skipped.
void DocxDocument::insertParagraph(const QString& value)
{
    pugi::xml_node p = m->insertBlock("w:p");
    addRunText(p, value, false, std::nullopt, 0);
    m->flush(value);
}

// The widest row sets the column count and shorter rows are padded with empty cells. With no rows,
// or only empty ones, nothing is inserted and no line is recorded.
void DocxDocument::insertTable(const DocxTable& table)
{
    int columns = 0;
    for (const auto& row : table.rows)
        columns = std::max(columns, int(row.size()));
    if (columns == 0)
        return;
    const int total = textWidthTwips();
    // With total 9638, 4 columns and firstColumnTwips 3000: first=min(3000, 3212)=3000 and
    // other=6638/3=2212. The table width is 3000+6636=9636, since integer division drops up to
    // columns-2 twips. A single column takes the full width.
    const int first = columns == 1 ? total : std::min(table.firstColumnTwips, total / 3);
    const int other = columns == 1 ? 0 : (total - first) / (columns - 1);
    auto widthOf = [&](int c) { return c == 0 ? first : other; };

    pugi::xml_node tbl = m->insertBlock("w:tbl");
    pugi::xml_node tblPr = child(tbl, "w:tblPr");
    child(tblPr, "w:tblW", {{"w:w", QString::number(first + other * (columns - 1))}, {"w:type", "dxa"}});
    pugi::xml_node borders = child(tblPr, "w:tblBorders");
    for (const char* side : {"w:top", "w:left", "w:bottom", "w:right", "w:insideH", "w:insideV"})
        child(borders, side, {{"w:val", "single"}, {"w:sz", "4"}, {"w:space", "0"}, {"w:color", "808080"}});
    // Fixed layout makes Word use the gridCol widths instead of sizing columns to their content.
    child(tblPr, "w:tblLayout", {{"w:type", "fixed"}});
    pugi::xml_node margins = child(tblPr, "w:tblCellMar");
    child(margins, "w:left", {{"w:w", "40"}, {"w:type", "dxa"}});
    child(margins, "w:right", {{"w:w", "40"}, {"w:type", "dxa"}});
    child(tblPr, "w:tblLook", {{"w:val", "0020"}, {"w:firstRow", "1"}, {"w:lastRow", "0"}, {"w:firstColumn", "0"},
                               {"w:lastColumn", "0"}, {"w:noHBand", "1"}, {"w:noVBand", "1"}});
    pugi::xml_node grid = child(tbl, "w:tblGrid");
    for (int c = 0; c < columns; ++c)
        child(grid, "w:gridCol", {{"w:w", QString::number(widthOf(c))}});

    for (int r = 0; r < table.rows.size(); ++r) {
        pugi::xml_node tr = child(tbl, "w:tr");
        pugi::xml_node trPr = child(tr, "w:trPr");
        // No row is split across a page break, and the first row repeats as a header on each page.
        child(trPr, "w:cantSplit");
        if (r == 0)
            child(trPr, "w:tblHeader");
        for (int c = 0; c < columns; ++c) {
            // A row shorter than the widest one gets default DocxCell values for its missing
            // cells.
            const DocxCell cell = c < table.rows[r].size() ? table.rows[r][c] : DocxCell();
            pugi::xml_node tc = child(tr, "w:tc");
            pugi::xml_node tcPr = child(tc, "w:tcPr");
            child(tcPr, "w:tcW", {{"w:w", QString::number(widthOf(c))}, {"w:type", "dxa"}});
            if (cell.background)
                child(tcPr, "w:shd", {{"w:val", "clear"}, {"w:color", "auto"}, {"w:fill", hex(*cell.background)}});
            child(tcPr, "w:vAlign", {{"w:val", "center"}});
            pugi::xml_node p = child(tc, "w:p");
            pugi::xml_node pPr = child(p, "w:pPr");
            child(pPr, "w:spacing", {{"w:before", "0"}, {"w:after", "0"}, {"w:line", "240"}, {"w:lineRule", "auto"}});
            // Aligned in every cell: a justified body style of the template
            // would spread a heading's words across a narrow cell.
            child(pPr, "w:jc", {{"w:val", cell.alignRight ? "right" : "left"}});
            // The paragraph mark in the cell's size: an empty cell is no taller.
            pugi::xml_node mark = child(pPr, "w:rPr");
            child(mark, "w:sz", {{"w:val", QString::number(table.fontHalfPoints)}});
            child(mark, "w:szCs", {{"w:val", QString::number(table.fontHalfPoints)}});
            addRunText(p, cell.text, cell.bold, cell.colour, table.fontHalfPoints);
        }
    }
    m->flush(QStringLiteral("[tabela]"));
}

// The 8-byte signature and the "IHDR" name at offset 12 are required. Width and height are read as
// big-endian 32-bit values at offsets 16 and 20. A zero size or a side over 1,000,000 gives an
// invalid QSize.
QSize DocxDocument::pngSize(const QByteArray& png)
{
    static const QByteArray signature = QByteArray::fromHex("89504E470D0A1A0A");
    if (png.size() < 24 || !png.startsWith(signature) || png.mid(12, 4) != "IHDR")
        return {};
    auto be = [&](int at) {
        return (quint32(quint8(png[at])) << 24) | (quint32(quint8(png[at + 1])) << 16)
            | (quint32(quint8(png[at + 2])) << 8) | quint32(quint8(png[at + 3]));
    };
    const quint32 w = be(16), h = be(20);
    if (w == 0 || h == 0 || w > 1000000 || h > 1000000)
        return {};
    return QSize(int(w), int(h));
}

// Fails on a PNG whose header does not read, on a missing scratch folder or on a failed temporary
// write. All of these happen before any relationship, media entry or block is added.
bool DocxDocument::insertPicture(const QByteArray& png, const QString& name)
{
    const QSize size = pngSize(png);
    if (!size.isValid())
        return false;
    QTemporaryDir* dir = m->scratchDir();
    if (!dir)
        return false;
    const QString rid = m->newRelationshipId();
    const QString target = m->newMediaName();
    // Named by the media count, which only grows, so earlier pictures are not overwritten.
    const QString file = dir->filePath(QStringLiteral("image%1.png").arg(m->media.size() + 1));
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(png) != png.size())
            return false;
    }
    // Pending until saveAs copies the file into the package under folder+target.
    m->media.emplace_back(m->folder + target, file);
    pugi::xml_node rel = m->rels.document_element().append_child("Relationship");
    rel.append_attribute("Id").set_value(utf8(rid).constData());
    rel.append_attribute("Type").set_value(kImageRel);
    // The target is relative to the document part's folder, as the relationships part expects.
    rel.append_attribute("Target").set_value(utf8(target).constData());

    // As wide as the text, no taller than most of the text height.
    const long long textWidth = textWidthTwips() * kEmuPerTwip;
    const int pageHeight = m->sectionValue("w:pgSz", "w:h", kDefaultPageHeight);
    const int top = m->sectionValue("w:pgMar", "w:top", kDefaultMargin);
    const int bottom = m->sectionValue("w:pgMar", "w:bottom", kDefaultMargin);
    // The usable height is taken as at least 2000 twips, whatever the margins say.
    const long long textHeight = std::max(2000, pageHeight - top - bottom) * kEmuPerTwip * 9 / 10;
    long long cx = textWidth;
    long long cy = cx * size.height() / size.width();
    if (cy > textHeight) {
        cy = textHeight;
        cx = cy * size.width() / size.height();
    }
    const QString cxs = QString::number(cx), cys = QString::number(cy);
    const QString id = QString::number(m->nextDocPr++);

    pugi::xml_node root = m->document.document_element();
    // The streamed drawing uses the wp: and r: prefixes without declaring them, so they are
    // declared on the root, which saveAs serialises. a: and pic: are declared on their own
    // elements.
    if (!root.attribute("xmlns:wp"))
        root.append_attribute("xmlns:wp").set_value(kWpNs);
    if (!root.attribute("xmlns:r"))
        root.append_attribute("xmlns:r").set_value(kRNs);

    pugi::xml_node p = m->insertBlock("w:p");
    pugi::xml_node pPr = child(p, "w:pPr");
    child(pPr, "w:spacing", {{"w:before", "120"}, {"w:after", "120"}});
    child(pPr, "w:jc", {{"w:val", "center"}});
    pugi::xml_node inl = child(child(child(p, "w:r"), "w:drawing"), "wp:inline",
                               {{"distT", "0"}, {"distB", "0"}, {"distL", "0"}, {"distR", "0"}});
    child(inl, "wp:extent", {{"cx", cxs}, {"cy", cys}});
    child(inl, "wp:effectExtent", {{"l", "0"}, {"t", "0"}, {"r", "0"}, {"b", "0"}});
    child(inl, "wp:docPr", {{"id", id}, {"name", name}});
    child(child(inl, "wp:cNvGraphicFramePr"), "a:graphicFrameLocks", {{"xmlns:a", kANs}, {"noChangeAspect", "1"}});
    pugi::xml_node graphic = child(inl, "a:graphic", {{"xmlns:a", kANs}});
    pugi::xml_node data = child(graphic, "a:graphicData", {{"uri", kPicNs}});
    pugi::xml_node pic = child(data, "pic:pic", {{"xmlns:pic", kPicNs}});
    pugi::xml_node nv = child(pic, "pic:nvPicPr");
    // Only the file name: "media/image2.png" gives "image2.png".
    child(nv, "pic:cNvPr", {{"id", "0"}, {"name", target.section(QLatin1Char('/'), -1)}});
    child(nv, "pic:cNvPicPr");
    pugi::xml_node fill = child(pic, "pic:blipFill");
    child(fill, "a:blip", {{"r:embed", rid}});
    child(child(fill, "a:stretch"), "a:fillRect");
    pugi::xml_node sp = child(pic, "pic:spPr");
    pugi::xml_node xfrm = child(sp, "a:xfrm");
    child(xfrm, "a:off", {{"x", "0"}, {"y", "0"}});
    child(xfrm, "a:ext", {{"cx", cxs}, {"cy", cys}});
    child(child(sp, "a:prstGeom", {{"prst", "rect"}}), "a:avLst");
    m->flush(QStringLiteral("[obraz: %1]").arg(name));

    // The package says what a .png part holds.
    pugi::xml_node types = m->types.document_element();
    bool known = false;
    for (pugi::xml_node d : types.children("Default"))
        known = known || QString::fromUtf8(d.attribute("Extension").value()).compare("png", Qt::CaseInsensitive) == 0;
    if (!known) {
        pugi::xml_node d = types.prepend_child("Default");
        d.append_attribute("Extension") = "png";
        d.append_attribute("ContentType") = "image/png";
    }
    return true;
}

// Marks are added to the tree only for serialising and are removed straight after, so the tree
// ends unchanged and saveAs can run again.
bool DocxDocument::saveAs(const QString& path, QString* error) const
{
    if (!m->body) {
        setError(error, QStringLiteral("Dokument nie został otwarty."));
        return false;
    }
    // Refuses rather than write a document missing some material.
    if (!m->streamError.isEmpty()) {
        setError(error, QStringLiteral("Nie można zapisać pliku %1: %2").arg(path, m->streamError));
        return false;
    }
    QTemporaryDir* dir = m->scratchDir();
    if (!dir) {
        setError(error, QStringLiteral("Nie można zapisać pliku %1: brak miejsca na pliki tymczasowe.").arg(path));
        return false;
    }
    // The main text: the template's tree with a mark where each material
    // goes, written out with the material copied in place of its mark.
    std::vector<pugi::xml_node> marks;
    // One mark per segment. Marks for the same anchor are inserted before it in segment order, so
    // they keep that order. Material with no anchor goes before the final w:sectPr, which must
    // stay last in the body.
    for (size_t i = 0; i < m->segments.size(); ++i) {
        const pugi::xml_node anchor = m->segments[i].anchor;
        pugi::xml_node mark;
        if (anchor)
            mark = m->body.insert_child_before(pugi::node_pi, anchor);
        else if (pugi::xml_node sect = m->body.child("w:sectPr"))
            mark = m->body.insert_child_before(pugi::node_pi, sect);
        else
            mark = m->body.append_child(pugi::node_pi);
        mark.set_name(kMaterialMark);
        mark.set_value(std::to_string(i).c_str());
        marks.push_back(mark);
    }
    // The marks must be removed after serialising, or the next saveAs would find stale ones.
    const QByteArray xml = serialise(m->document);
    for (pugi::xml_node mark : marks)
        m->body.remove_child(mark);

    const QString documentFile = dir->filePath(QStringLiteral("document.xml"));
    QFile out(documentFile);
    bool ok = out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    qsizetype from = 0;
    for (size_t i = 0; ok && i < m->segments.size(); ++i) {
        // With format_raw the mark prints as, say, "<?veltra-material 3?>". The search starts
        // after the previous mark, so marks are met in order; a missing mark fails the save.
        const QByteArray mark = QByteArray("<?") + kMaterialMark + ' ' + QByteArray::number(qulonglong(i)) + "?>";
        const qsizetype at = xml.indexOf(mark, from);
        if (at < 0) {
            ok = false;
            break;
        }
        ok = out.write(xml.constData() + from, at - from) == at - from;
        from = at + mark.size();
        QFile* material = m->segments[i].file.get();
        if (ok && material) {
            // QFile buffers writes, so they are flushed before the file is reopened by name.
            material->flush();
            QFile in(material->fileName());
            ok = in.open(QIODevice::ReadOnly);
            while (ok && !in.atEnd()) {
                // Copied 1 MiB at a time so large material is never held in memory whole.
                const QByteArray chunk = in.read(1 << 20);
                ok = out.write(chunk) == chunk.size();
            }
        }
    }
    ok = ok && out.write(xml.constData() + from, xml.size() - from) == xml.size() - from;
    const QString why = out.errorString();
    out.close();
    if (!ok) {
        setError(error, QStringLiteral("Nie można zapisać pliku %1: %2").arg(path, why));
        return false;
    }

    // Relationships and content types come from the trees, and the document and pictures from
    // files. copyPackage takes every other part from the source package.
    std::map<QString, QByteArray> parts;
    parts[m->relsEntry] = serialise(m->rels);
    parts[QStringLiteral("[Content_Types].xml")] = serialise(m->types);
    std::map<QString, QString> files;
    files[m->documentEntry] = documentFile;
    for (const auto& [name, file] : m->media)
        files[name] = file;
    return office::copyPackage(m->source, path, parts, files, error);
}

namespace {

// "document" and "styles" pick those parts, and any other name gives the footer. The document's
// footer reference rId2 matches the document relationships written with it, and its margins are
// 1134 twips. The footer text is escaped, followed by a PAGE field whose shown value "1" is
// updated by Word.
QByteArray blankDocumentPart(const char* name, const QString& footer)
{
    const QString decl = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");
    const QString w = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
    const QString part = QString::fromLatin1(name);
    if (part == QLatin1String("document"))
        return (decl
                + QStringLiteral("<w:document xmlns:w=\"%1\" xmlns:r=\"%2\"><w:body><w:p/>"
                                 "<w:sectPr><w:footerReference w:type=\"default\" r:id=\"rId2\"/>"
                                 "<w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1134\" w:right=\"1134\" "
                                 "w:bottom=\"1134\" w:left=\"1134\" w:header=\"567\" w:footer=\"567\" w:gutter=\"0\"/>"
                                 "</w:sectPr></w:body></w:document>")
                      .arg(w, text(kRNs)))
            .toUtf8();
    if (part == QLatin1String("styles"))
        return (decl
                + QStringLiteral("<w:styles xmlns:w=\"%1\"><w:docDefaults><w:rPrDefault><w:rPr>"
                                 "<w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:eastAsia=\"Arial\" w:cs=\"Arial\"/>"
                                 "<w:sz w:val=\"20\"/><w:szCs w:val=\"20\"/><w:lang w:val=\"pl-PL\"/></w:rPr>"
                                 "</w:rPrDefault><w:pPrDefault><w:pPr><w:spacing w:after=\"100\"/></w:pPr>"
                                 "</w:pPrDefault></w:docDefaults>"
                                 "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\">"
                                 "<w:name w:val=\"Normal\"/><w:qFormat/></w:style></w:styles>")
                      .arg(w))
            .toUtf8();
    return (decl
            + QStringLiteral("<w:ftr xmlns:w=\"%1\"><w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:rPr>"
                             "<w:sz w:val=\"16\"/></w:rPr><w:t xml:space=\"preserve\">%2 — strona </w:t></w:r>"
                             "<w:r><w:rPr><w:sz w:val=\"16\"/></w:rPr><w:fldChar w:fldCharType=\"begin\"/></w:r>"
                             "<w:r><w:rPr><w:sz w:val=\"16\"/></w:rPr><w:instrText xml:space=\"preserve\"> PAGE "
                             "</w:instrText></w:r><w:r><w:rPr><w:sz w:val=\"16\"/></w:rPr><w:fldChar "
                             "w:fldCharType=\"separate\"/></w:r><w:r><w:rPr><w:sz w:val=\"16\"/></w:rPr><w:t>1</w:t>"
                             "</w:r><w:r><w:rPr><w:sz w:val=\"16\"/></w:rPr><w:fldChar w:fldCharType=\"end\"/></w:r>"
                             "</w:p></w:ftr>")
                  .arg(w, footer.toHtmlEscaped()))
        .toUtf8();
}

// An empty A4 document with a footer: the page the blocks are laid on.
bool writeBlankDocx(const QString& path, const QString& footer, QString* error)
{
    // The content types cover rels and xml by default and name the three word parts. The package
    // relationship points at word/document.xml, which open follows.
    const QByteArray decl("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");
    const QByteArray types = decl
        + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
          "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
          "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
          "<Override PartName=\"/word/document.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
          "<Override PartName=\"/word/styles.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
          "<Override PartName=\"/word/footer1.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml\"/>"
          "</Types>";
    const QByteArray rels = decl
        + "<Relationships xmlns=\"" + kRelsNs + "\"><Relationship Id=\"rId1\" Type=\"" + kOfficeDocumentRel
        + "\" Target=\"word/document.xml\"/></Relationships>";
    const QByteArray documentRels = decl
        + "<Relationships xmlns=\"" + kRelsNs + "\">"
          "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
          "Target=\"styles.xml\"/>"
          "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer\" "
          "Target=\"footer1.xml\"/></Relationships>";
    return writePackage(path,
                        {{QStringLiteral("[Content_Types].xml"), types},
                         {QStringLiteral("_rels/.rels"), rels},
                         {QStringLiteral("word/document.xml"), blankDocumentPart("document", footer)},
                         {QStringLiteral("word/_rels/document.xml.rels"), documentRels},
                         {QStringLiteral("word/styles.xml"), blankDocumentPart("styles", footer)},
                         {QStringLiteral("word/footer1.xml"), blankDocumentPart("footer", footer)}},
                        error);
}

}  // namespace

// The blank package stays in the scratch folder until this returns, after saveAs, whose
// copyPackage reads the source from it. Titles and headings are both written as captions. A
// picture that cannot be inserted aborts before anything is written to path.
bool writeDocx(const QString& path, const QVector<DocumentBlock>& blocks, const QString& footer, QString* error)
{
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        setError(error, QStringLiteral("Nie można utworzyć folderu tymczasowego."));
        return false;
    }
    const QString blank = scratch.filePath(QStringLiteral("pusty.docx"));
    DocxDocument doc;
    if (!writeBlankDocx(blank, footer, error) || !doc.open(blank, error))
        return false;
    for (const DocumentBlock& b : blocks) {
        switch (b.kind) {
        case DocumentBlock::Kind::Title:
        case DocumentBlock::Kind::Heading: doc.insertCaption(b.text); break;
        case DocumentBlock::Kind::Paragraph: doc.insertParagraph(b.text); break;
        case DocumentBlock::Kind::Table: doc.insertTable(b.table); break;
        case DocumentBlock::Kind::Picture:
            if (!doc.insertPicture(b.png, b.text)) {
                setError(error, QStringLiteral("Nie udało się wstawić wykresu %1.").arg(b.text));
                return false;
            }
            break;
        }
    }
    return doc.saveAs(path, error);
}

}  // namespace office
