/*
 * Builds the report template as a word-processing package from fixed XML strings and writes it in
 * one call. bodyParagraphs makes the body, documentXml wraps it with the page section, and
 * stylesXml and footerXml supply the parts that the body and section refer to. writeReportTemplate
 * adds the content types, relationships, settings and properties, and hands all nine parts to
 * office::writePackage. The parts are tied together by identifiers: style ids used in paragraphs
 * must exist in styles.xml, and the footer's relationship id in document.xml must match
 * word/_rels/document.xml.rels. Nothing is kept between calls.
 */
#include "report/reporttemplate.h"

#include "results/scoring.h"
#include "office/xlsxpackage.h"

#include <QStringList>

#include <utility>
#include <vector>

namespace report {

namespace {

// Bound to the prefix w in every part that has w: elements; kRNs binds r for the footer
// reference's relationship id.
const char* const kWNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
const char* const kRNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char* const kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// Escapes &, <, > and double quotes so that text put into w:t cannot open or close elements. It
// runs on the text after %1 substitution, so the placeholders pass through it too.
QString escaped(const QString& s)
{
    return s.toHtmlEscaped();
}

// One paragraph with at most one style and one run. An empty style leaves out w:pPr, so the
// default Normal style applies. An empty text leaves out the run, so paragraph({}, QString())
// yields exactly "<w:p></w:p>", the form the insertion paragraph is checked against. The style
// goes in unescaped, so it must be a plain style id.
QString paragraph(const QString& style, const QString& text)
{
    QString p = QStringLiteral("<w:p>");
    if (!style.isEmpty())
        p += QStringLiteral("<w:pPr><w:pStyle w:val=\"%1\"/></w:pPr>").arg(style);
    if (!text.isEmpty())
        p += QStringLiteral("<w:r><w:t xml:space=\"preserve\">%1</w:t></w:r>").arg(escaped(text));
    return p + QStringLiteral("</w:p>");
}

// The body, paragraph by paragraph; the empty one at
// TemplateInsertionParagraph is where the material goes.
QStringList bodyParagraphs()
{
    // The placeholders are written as literal text, each inside the single w:t of a paragraph's
    // single run, so the saved template carries them for the report to replace.
    const QString sample = QString::fromLatin1(SamplePlaceholder);
    const QString material = QString::fromLatin1(MaterialPlaceholder);
    QStringList b;
    // Index 0. The empty paragraph below lands at index 12: Title 0, Subtitle 1, three headings
    // and seven text paragraphs. That index must equal TemplateInsertionParagraph.
    b << paragraph("Title", QStringLiteral("Sprawozdanie z badania biegłości — runda %1").arg(sample));
    b << paragraph("Subtitle", QStringLiteral("Materiał: %1").arg(material));
    b << paragraph("Heading1", QStringLiteral("1. Wprowadzenie"));
    b << paragraph({}, QStringLiteral(
        "Sprawozdanie przedstawia wyniki badania biegłości laboratoriów chemii rolniczej przeprowadzonego na próbce %1. "
        "Każde laboratorium uczestniczące otrzymało próbki tego samego materiału, oznaczyło w nich składniki objęte "
        "programem i podało dla każdego składnika wynik, jego niepewność rozszerzoną oraz zastosowane metody ekstrakcji "
        "i detekcji.").arg(sample));
    b << paragraph({}, QStringLiteral(
        "Tożsamość uczestników pozostaje poufna: laboratoria występują w sprawozdaniu pod kodami, które zna tylko "
        "dane laboratorium i organizator badań."));
    b << paragraph("Heading1", QStringLiteral("2. Sposób oceny wyników"));
    b << paragraph({}, QStringLiteral(
        "Wartość przypisaną X każdego składnika wyznaczono jako odporną średnią wyników uczestników (algorytm "
        "iteracyjny z winsoryzacją, rozpoczynany od mediany), a odporne odchylenie standardowe — począwszy od "
        "1,483 mediany odchyleń bezwzględnych od mediany. Niepewność wartości przypisanej wynika z odpornego "
        "odchylenia standardowego i liczby uwzględnionych wyników."));
    // How scores are computed and judged is filled in by the report from
    // the rules the tables are coloured by.
    b << paragraph({}, QString::fromLatin1(results::ZScorePlaceholder));
    b << paragraph({}, QString::fromLatin1(results::ZetaPlaceholder));
    b << paragraph({}, QString::fromLatin1(results::CriteriaPlaceholder));
    b << paragraph("Heading1", QStringLiteral("3. Wyniki"));
    b << paragraph({}, QStringLiteral(
        "Poniżej zamieszczono dla każdej próbki rundy tabele wyników (wyniki z niepewnościami i wiersze statystyk, "
        "wskaźniki z i zeta, metody badań), a następnie wykresy wyników laboratoriów dla każdego składnika, który "
        "oznaczyło co najmniej 8 laboratoriów. Na wykresach zaznaczono wartość przypisaną, przedział jej niepewności "
        "rozszerzonej oraz przedział dopuszczalnych odchyleń."));
    // Adding or removing any paragraph above shifts this index. TemplateInsertionParagraph and the
    // initial settings row would then point at another paragraph.
    b << paragraph({}, QString());  // TemplateInsertionParagraph
    b << paragraph("Heading1", QStringLiteral("4. Podsumowanie"));
    b << paragraph({}, QStringLiteral(
        "Laboratoria, których wyniki oceniono jako wątpliwe lub niezadowalające, powinny przeanalizować przyczyny "
        "odchyleń i udokumentować podjęte działania korygujące. Uwagi i pytania dotyczące sprawozdania prosimy "
        "kierować do organizatora badań biegłości."));
    // Q_ASSERT checks only in debug builds; a release build does not catch a miscounted list here.
    Q_ASSERT(b.size() > TemplateInsertionParagraph && b[TemplateInsertionParagraph] == QLatin1String("<w:p></w:p>"));
    return b;
}

QByteArray documentXml()
{
    QString x = QString::fromLatin1(kDecl);
    x += QStringLiteral("<w:document xmlns:w=\"%1\" xmlns:r=\"%2\"><w:body>").arg(kWNs, kRNs);
    // The paragraphs are joined with nothing between them. The section properties that follow must
    // stay the last child of w:body. Their r:id rId3 resolves through word/_rels/document.xml.rels
    // to footer1.xml, not through the package rels, whose rId3 is app.xml.
    x += bodyParagraphs().join(QString());
    // A4, margins of 2 cm, the footer with the page number.
    x += QStringLiteral(
        "<w:sectPr><w:footerReference w:type=\"default\" r:id=\"rId3\"/>"
        "<w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
        "<w:pgMar w:top=\"1134\" w:right=\"1134\" w:bottom=\"1134\" w:left=\"1134\" w:header=\"567\" w:footer=\"567\" "
        "w:gutter=\"0\"/></w:sectPr></w:body></w:document>");
    // UTF-8, as the declaration states; the Polish text needs it.
    return x.toUtf8();
}

// Defines every style id that paragraph() and footerXml name (Normal, Title, Subtitle, Heading1,
// Footer), plus the default table style.
QByteArray stylesXml()
{
    QString x = QString::fromLatin1(kDecl);
    x += QStringLiteral("<w:styles xmlns:w=\"%1\">").arg(kWNs);
    // Document defaults: Arial for all scripts, Polish as the language, and the spacing each
    // paragraph starts from before its style adds its own.
    x += QStringLiteral(
        "<w:docDefaults><w:rPrDefault><w:rPr>"
        "<w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:eastAsia=\"Arial\" w:cs=\"Arial\"/>"
        "<w:sz w:val=\"21\"/><w:szCs w:val=\"21\"/><w:lang w:val=\"pl-PL\" w:eastAsia=\"en-US\" w:bidi=\"ar-SA\"/>"
        "</w:rPr></w:rPrDefault>"
        "<w:pPrDefault><w:pPr><w:spacing w:after=\"120\" w:line=\"264\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault>"
        "</w:docDefaults>");
    // Normal is the default paragraph style, so the paragraphs written without w:pStyle are
    // justified.
    x += QStringLiteral(
        "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/><w:qFormat/>"
        "<w:pPr><w:jc w:val=\"both\"/></w:pPr></w:style>");
    x += QStringLiteral(
        "<w:style w:type=\"paragraph\" w:styleId=\"Title\"><w:name w:val=\"Title\"/><w:basedOn w:val=\"Normal\"/>"
        "<w:next w:val=\"Subtitle\"/><w:qFormat/>"
        "<w:pPr><w:keepNext/><w:spacing w:before=\"0\" w:after=\"120\"/><w:jc w:val=\"center\"/></w:pPr>"
        "<w:rPr><w:b/><w:bCs/><w:color w:val=\"1F3864\"/><w:sz w:val=\"34\"/><w:szCs w:val=\"34\"/></w:rPr></w:style>");
    x += QStringLiteral(
        "<w:style w:type=\"paragraph\" w:styleId=\"Subtitle\"><w:name w:val=\"Subtitle\"/><w:basedOn w:val=\"Normal\"/>"
        "<w:next w:val=\"Normal\"/><w:qFormat/>"
        "<w:pPr><w:pBdr><w:bottom w:val=\"single\" w:sz=\"8\" w:space=\"6\" w:color=\"1F3864\"/></w:pBdr>"
        "<w:spacing w:before=\"0\" w:after=\"360\"/><w:jc w:val=\"center\"/></w:pPr>"
        "<w:rPr><w:b/><w:bCs/><w:color w:val=\"1F3864\"/><w:sz w:val=\"26\"/><w:szCs w:val=\"26\"/></w:rPr></w:style>");
    // outlineLvl 0 makes Heading1 a first-level outline heading. keepNext and keepLines keep a
    // heading whole and on the same page as the paragraph after it.
    x += QStringLiteral(
        "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/><w:basedOn w:val=\"Normal\"/>"
        "<w:next w:val=\"Normal\"/><w:qFormat/>"
        "<w:pPr><w:keepNext/><w:keepLines/><w:spacing w:before=\"300\" w:after=\"120\"/><w:jc w:val=\"left\"/>"
        "<w:outlineLvl w:val=\"0\"/></w:pPr>"
        "<w:rPr><w:b/><w:bCs/><w:color w:val=\"1F3864\"/><w:sz w:val=\"26\"/><w:szCs w:val=\"26\"/></w:rPr></w:style>");
    x += QStringLiteral(
        "<w:style w:type=\"paragraph\" w:styleId=\"Footer\"><w:name w:val=\"footer\"/><w:basedOn w:val=\"Normal\"/>"
        "<w:pPr><w:spacing w:after=\"0\"/><w:jc w:val=\"center\"/></w:pPr>"
        "<w:rPr><w:color w:val=\"595959\"/><w:sz w:val=\"16\"/><w:szCs w:val=\"16\"/></w:rPr></w:style>");
    // Default table style: tables inserted later without a style of their own take these cell
    // margins and the zero indent.
    x += QStringLiteral(
        "<w:style w:type=\"table\" w:default=\"1\" w:styleId=\"TableNormal\"><w:name w:val=\"Normal Table\"/>"
        "<w:tblPr><w:tblInd w:w=\"0\" w:type=\"dxa\"/><w:tblCellMar><w:top w:w=\"0\" w:type=\"dxa\"/>"
        "<w:left w:w=\"108\" w:type=\"dxa\"/><w:bottom w:w=\"0\" w:type=\"dxa\"/><w:right w:w=\"108\" w:type=\"dxa\"/>"
        "</w:tblCellMar></w:tblPr></w:style>");
    x += QStringLiteral("</w:styles>");
    return x.toUtf8();
}

// A one-paragraph footer: fixed text, then a PAGE field written as a complex field (begin,
// instruction, separate, the shown result 1, end). The shown 1 is only the cached result until the
// field is updated.
QByteArray footerXml()
{
    QString x = QString::fromLatin1(kDecl);
    x += QStringLiteral("<w:ftr xmlns:w=\"%1\"><w:p><w:pPr><w:pStyle w:val=\"Footer\"/></w:pPr>").arg(kWNs);
    x += QStringLiteral("<w:r><w:t xml:space=\"preserve\">Sprawozdanie z badania biegłości — strona </w:t></w:r>");
    x += QStringLiteral(
        "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\"> PAGE </w:instrText></w:r>"
        "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>1</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r>");
    x += QStringLiteral("</w:p></w:ftr>");
    return x.toUtf8();
}

}  // namespace

bool writeReportTemplate(const QString& path, QString* error)
{
    const QByteArray decl(kDecl);
    // Each part needs a content type. The .rels parts get theirs from the rels Default; the others
    // get theirs from an Override naming their path. A new part needs its own Override unless the
    // generic xml Default suits it.
    const QByteArray types = decl +
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
        "<Override PartName=\"/word/styles.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
        "<Override PartName=\"/word/settings.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml\"/>"
        "<Override PartName=\"/word/footer1.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml\"/>"
        "<Override PartName=\"/docProps/core.xml\" ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
        "<Override PartName=\"/docProps/app.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
        "</Types>";
    // rId1 marks word/document.xml as the main document, which is how a reader finds the body;
    // rId2 and rId3 point to the two properties parts.
    const QByteArray rels = decl +
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"word/document.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" "
        "Target=\"docProps/core.xml\"/>"
        "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties\" "
        "Target=\"docProps/app.xml\"/>"
        "</Relationships>";
    // Targets here are relative to the word folder. rId3 must stay the footer's id, because
    // documentXml refers to the footer by that id.
    const QByteArray documentRels = decl +
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
        "Target=\"styles.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings\" "
        "Target=\"settings.xml\"/>"
        "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer\" "
        "Target=\"footer1.xml\"/>"
        "</Relationships>";
    const QByteArray settings = decl + "<w:settings xmlns:w=\"" + kWNs +
        "\"><w:defaultTabStop w:val=\"709\"/><w:characterSpacingControl w:val=\"doNotCompress\"/>"
        "<w:compat><w:compatSetting w:name=\"compatibilityMode\" w:uri=\"http://schemas.microsoft.com/office/word\" "
        "w:val=\"15\"/></w:compat></w:settings>";
    // The title has non-ASCII letters, so it is converted from QString to UTF-8 bytes; the rest of
    // the part is ASCII and joined as raw bytes.
    const QByteArray core = decl +
        "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
        "<dc:title>" + QStringLiteral("Sprawozdanie z badania biegłości").toUtf8() + "</dc:title>"
        "<dc:creator>Veltra</dc:creator><dc:language>pl-PL</dc:language></cp:coreProperties>";
    const QByteArray app = decl +
        "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
        "<Application>Veltra</Application></Properties>";
    const std::vector<std::pair<QString, QByteArray>> parts{
        {QStringLiteral("[Content_Types].xml"), types},
        {QStringLiteral("_rels/.rels"), rels},
        {QStringLiteral("word/document.xml"), documentXml()},
        {QStringLiteral("word/_rels/document.xml.rels"), documentRels},
        {QStringLiteral("word/styles.xml"), stylesXml()},
        {QStringLiteral("word/settings.xml"), settings},
        {QStringLiteral("word/footer1.xml"), footerXml()},
        {QStringLiteral("docProps/core.xml"), core},
        {QStringLiteral("docProps/app.xml"), app},
    };
    // Success and the error text come from office::writePackage; nothing else here can fail.
    return office::writePackage(path, parts, error);
}

}  // namespace report
