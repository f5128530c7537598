#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>
#include <optional>

namespace office {

// One cell of a table written into a document. Colours are 0xRRGGBB.
struct DocxCell {
    QString text;
    std::optional<unsigned> background;
    std::optional<unsigned> colour;
    bool bold = false;
    bool alignRight = false;
};

// A table: the first row is the header, repeated at the top of every page
// the table runs over. `firstColumnTwips` is the width of the first column;
// the others share the rest of the page's width.
struct DocxTable {
    QVector<QVector<DocxCell>> rows;
    int firstColumnTwips = 1300;
    int fontHalfPoints = 14;
};

// A word-processor document (.docx) opened from a file, edited in memory
// and written under another name: the file it was opened from never changes.
// Only the main text, its relationships and the content types are edited;
// every other part of the package is carried over byte for byte.
class DocxDocument {
public:
    DocxDocument();
    ~DocxDocument();
    DocxDocument(const DocxDocument&) = delete;
    DocxDocument& operator=(const DocxDocument&) = delete;

    // False with a Polish reason in `error` (missing, not a document, damaged).
    bool open(const QString& path, QString* error = nullptr);

    // Replaces every occurrence of `placeholder` in the text of each
    // paragraph, also when the word processor split it over several runs
    // (spelling marks, formatting, revision ids). The replacement takes the
    // formatting of the run where the placeholder begins. Returns the number
    // of occurrences replaced.
    int replaceText(const QString& placeholder, const QString& replacement);

    // Paragraphs of the body (not those inside tables or text boxes).
    int paragraphCount() const;
    // The text of the body: one line per paragraph, a table as one line
    // "[tabela]", a picture as "[obraz]".
    QStringList bodyLines() const;

    // Where material goes: the start of the paragraph `n` paragraphs down
    // from the first (n <= 0: the first; past the end: the last), as a
    // cursor moved down n lines from the document's start. Everything
    // inserted afterwards lands there, in the order inserted, before that
    // paragraph's own text. Until set, material goes to the first paragraph.
    void setInsertionPoint(int n);
    // The index of the paragraph material goes before.
    int insertionParagraph() const;

    // A paragraph of bold text (a caption), kept with what follows it.
    void insertCaption(const QString& text);
    // A paragraph of plain text.
    void insertParagraph(const QString& text);
    void insertTable(const DocxTable& table);
    // A picture in its own centred paragraph, as wide as the text area of
    // the page (smaller when it would be taller than the page), keeping its
    // proportions. False when `png` is not a PNG image.
    bool insertPicture(const QByteArray& png, const QString& name);

    // Writes the edited document to `path` (replacing a file there). Nothing
    // is left at `path` on failure.
    bool saveAs(const QString& path, QString* error = nullptr) const;

    // The size of a PNG image in pixels from its header; invalid when the
    // data are no PNG image.
    static QSize pngSize(const QByteArray& png);
    // The text width of the page in twips (from the section's page size and
    // margins), the default A4 width when the document gives none.
    int textWidthTwips() const;

private:
    struct Parts;
    std::unique_ptr<Parts> m;
};

// A piece of a document the program composes itself (not from a template),
// so that the .docx and the PDF of the same content are laid out from one
// list.
struct DocumentBlock {
    enum class Kind { Title, Heading, Paragraph, Table, Picture };
    Kind kind = Kind::Paragraph;
    QString text;  // the title, heading or paragraph; a picture's name
    DocxTable table;
    QByteArray png;
};

// A new A4 document of `blocks` (title and headings bold, tables as
// DocxTable, pictures as wide as the text), `footer` at the foot of every
// page. False with a Polish reason; nothing is left at `path` then.
bool writeDocx(const QString& path, const QVector<DocumentBlock>& blocks, const QString& footer,
               QString* error = nullptr);

}  // namespace office
