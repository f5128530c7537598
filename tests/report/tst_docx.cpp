/*
 * Exercises office::DocxDocument on small packages that writeDocx builds in a temporary directory:
 * opening, placeholder replacement, inserting captions, paragraphs, pictures and tables, saving
 * and reading back. Most tests write an input package, open it, change it, save it to another file
 * and reopen that, comparing bodyLines, where a table reads as [tabela] and a picture as [obraz:
 * name]. Other checks read the saved XML parts directly through entry. The report template from
 * writeReportTemplate is checked for its placeholders and its single empty insertion paragraph.
 * Unreadable files must fail both open and saveAs.
 */
#include "docxfixture.h"

#include "office/docx.h"
#include "report/reporttemplate.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace report;
using namespace docxfixture;

class TestDocx : public QObject {
    Q_OBJECT

private slots:
    // m_dir is a member created with the test object, so every test and data row shares one
    // directory; each test first checks that it exists.
    void init() { QVERIFY(m_dir.isValid()); }
    void replacesPlaceholdersAcrossRuns_data();
    void replacesPlaceholdersAcrossRuns();
    void insertionPoint_data();
    void insertionPoint();
    void picturesGetPartsRelationshipsAndTypes();
    void tablesKeepTextsColoursAndHeader();
    void templateHasPlaceholdersAndInsertionParagraph();
    void unreadableDocumentsAreRefused_data();
    void unreadableDocumentsAreRefused();

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

void TestDocx::replacesPlaceholdersAcrossRuns_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("lines");
    // The run that takes the replacement keeps its own formatting.
    QTest::addColumn<QByteArray>("formattedRun");

    // The placeholder X1PROBA sits whole in one run; an empty formattedRun means the run
    // formatting is not checked.
    QTest::newRow("one run") << paragraph("Runda X1PROBA.") << 1 << QStringList{"Runda GM 2021.1.1."} << QByteArray();
    // The placeholder is spread over three differently formatted runs with proofErr marks between
    // them; the bold first run takes the whole replacement, and the rest of the last run, "
    // koniec", stays.
    QTest::newRow("split by spelling marks and formatting")
        << QByteArray("<w:p><w:r><w:t xml:space=\"preserve\">Runda </w:t></w:r>"
                      "<w:r><w:rPr><w:b/></w:rPr><w:t>X1</w:t></w:r><w:proofErr w:type=\"spellStart\"/>"
                      "<w:r><w:rPr><w:i/></w:rPr><w:t>PRO</w:t></w:r><w:proofErr w:type=\"spellEnd\"/>"
                      "<w:r><w:t>BA koniec</w:t></w:r></w:p>")
        << 1 << QStringList{"Runda GM 2021.1.1 koniec"}
        << QByteArray("<w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">GM 2021.1.1</w:t></w:r>");
    // Seven one-letter runs make the first match and the last run holds a second, so count is 2
    // and the line joins both replacements.
    QTest::newRow("one letter a run, twice in a paragraph")
        << QByteArray("<w:p><w:r><w:t>X</w:t></w:r><w:r><w:t>1</w:t></w:r><w:r><w:t>P</w:t></w:r><w:r><w:t>R</w:t></w:r>"
                      "<w:r><w:t>O</w:t></w:r><w:r><w:t>B</w:t></w:r><w:r><w:t>A</w:t></w:r>"
                      "<w:r><w:t xml:space=\"preserve\"> i X1PROBA</w:t></w:r></w:p>")
        << 2 << QStringList{"GM 2021.1.1 i GM 2021.1.1"} << QByteArray();
    // The blank run between two words must survive replacement, so the read-back line keeps its
    // space.
    QTest::newRow("a blank run between words stays")
        << QByteArray("<w:p><w:r><w:t>Próbka</w:t></w:r><w:r><w:t xml:space=\"preserve\"> </w:t></w:r>"
                      "<w:r><w:t>X1PROBA</w:t></w:r></w:p>")
        << 1 << QStringList{"Próbka GM 2021.1.1"} << QByteArray();
    // One match is split between a hyperlink's run and a plain run, and another sits in a table
    // cell; bodyLines shows only [tabela] for the table, not the cell text.
    QTest::newRow("inside a hyperlink and a table cell")
        << QByteArray("<w:p><w:hyperlink><w:r><w:t>X1PR</w:t></w:r></w:hyperlink><w:r><w:t>OBA</w:t></w:r></w:p>"
                      "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>X1PROBA</w:t></w:r></w:p></w:tc></w:tr></w:tbl>")
        << 2 << QStringList{"GM 2021.1.1", "[tabela]"} << QByteArray();
    // A match never spans paragraphs: zero replacements and both lines unchanged.
    QTest::newRow("not across paragraphs") << paragraph("X1PR") + paragraph("OBA") << 0
                                           << QStringList{"X1PR", "OBA"} << QByteArray();
}

void TestDocx::replacesPlaceholdersAcrossRuns()
{
    QFETCH(QByteArray, body);
    QFETCH(int, count);
    QFETCH(QStringList, lines);
    QFETCH(QByteArray, formattedRun);
    QVERIFY(writeDocx(path("in.docx"), body));
    office::DocxDocument doc;
    QString error;
    QVERIFY2(doc.open(path("in.docx"), &error), qPrintable(error));
    // replaceText returns the number of matches replaced, which must equal count.
    QCOMPARE(doc.replaceText("X1PROBA", "GM 2021.1.1"), count);
    QVERIFY2(doc.saveAs(path("out.docx"), &error), qPrintable(error));

    office::DocxDocument back;
    QVERIFY(back.open(path("out.docx"), &error));
    QCOMPARE(back.bodyLines(), lines);
    // On failure the raw document XML is printed to show how the run was written.
    if (!formattedRun.isEmpty())
        QVERIFY2(entry(path("out.docx"), "word/document.xml").contains(formattedRun),
                 entry(path("out.docx"), "word/document.xml").constData());
}

void TestDocx::insertionPoint_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("paragraph");
    // Requests out of range are clamped: negative to paragraph 0 and past the end to paragraph 4,
    // the last.
    QTest::newRow("0: the first paragraph") << 0 << 0;
    QTest::newRow("negative: the first paragraph") << -4 << 0;
    QTest::newRow("inside") << 2 << 2;
    QTest::newRow("the last paragraph") << 4 << 4;
    QTest::newRow("past the end: the last paragraph") << 40 << 4;
}

void TestDocx::insertionPoint()
{
    QFETCH(int, n);
    QFETCH(int, paragraph);
    // A table among the paragraphs is no paragraph to count.
    const QByteArray body = docxfixture::paragraph("P0") + docxfixture::paragraph("P1")
        + "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>T</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
        + docxfixture::paragraph("P2") + docxfixture::paragraph("P3") + docxfixture::paragraph("P4");
    QVERIFY(writeDocx(path("in.docx"), body));
    office::DocxDocument doc;
    QVERIFY(doc.open(path("in.docx")));
    // Five body-level paragraphs P0 to P4; the paragraph inside the table cell is not counted.
    QCOMPARE(doc.paragraphCount(), 5);
    doc.setInsertionPoint(n);
    QCOMPARE(doc.insertionParagraph(), paragraph);
    // The caption and the paragraph both go before the insertion paragraph, in call order.
    doc.insertCaption("A");
    doc.insertParagraph("B");

    // A then B sit just before P<paragraph>; for n = 2 this gives P0, P1, [tabela], A, B, P2, P3,
    // P4, so the table stays ahead of the inserted text.
    QStringList expected{"P0", "P1", "[tabela]", "P2", "P3", "P4"};
    const int at = int(expected.indexOf(QStringLiteral("P%1").arg(paragraph)));
    expected.insert(at, "B");
    expected.insert(at, "A");
    QCOMPARE(doc.bodyLines(), expected);
    QString error;
    // Checked again after save and reopen, so the insertions are in the written XML and not only
    // in memory.
    QVERIFY2(doc.saveAs(path("out.docx"), &error), qPrintable(error));
    office::DocxDocument back;
    QVERIFY(back.open(path("out.docx")));
    QCOMPARE(back.bodyLines(), expected);
}

void TestDocx::picturesGetPartsRelationshipsAndTypes()
{
    // The document already has relationships rId1, rId2 and a picture
    // image1.png: the new ones take free names.
    const QByteArray rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" Target=\"media/image1.png\"/>"
        "</Relationships>";
    // Different marker bytes keep the old and new images apart when entries are compared.
    const QByteArray old = fakePng(10, 10, 'o');
    QVERIFY(writeDocx(path("in.docx"), paragraph("Tekst") + paragraph("Koniec"), rels,
                      {{"word/media/image1.png", old}, {"word/styles.xml", "<w:styles/>"}}));
    // The input bytes are kept to show at the end that saving elsewhere left the input file
    // untouched.
    QFile in(path("in.docx"));
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QByteArray templateBytes = in.readAll();
    in.close();

    office::DocxDocument doc;
    QVERIFY(doc.open(path("in.docx")));
    QCOMPARE(doc.textWidthTwips(), kTextWidth);
    // Paragraph 1 is Koniec, so both pictures land after Tekst and before Koniec, in insertion
    // order.
    doc.setInsertionPoint(1);
    const QByteArray wide = fakePng(1600, 1000, 'a');
    const QByteArray tall = fakePng(100, 1000, 'b');
    QVERIFY(doc.insertPicture(wide, "Wykres 1"));
    QVERIFY(doc.insertPicture(tall, "Wykres 2"));
    // Bytes that are not a PNG are refused and add nothing, so the names stay image2 and image3
    // and the drawing ids stay 1 and 2.
    QVERIFY(!doc.insertPicture("not a picture", "Zły"));
    QString error;
    QVERIFY2(doc.saveAs(path("out.docx"), &error), qPrintable(error));

    const QString out = path("out.docx");
    // image1.png is kept, and the new pictures take the next free names image2 and image3 with
    // relationship ids rId3 and rId4.
    QCOMPARE(entry(out, "word/media/image1.png"), old);
    QCOMPARE(entry(out, "word/media/image2.png"), wide);
    QCOMPARE(entry(out, "word/media/image3.png"), tall);
    const QByteArray outRels = entry(out, "word/_rels/document.xml.rels");
    QVERIFY(outRels.contains("Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
                             "Target=\"media/image2.png\""));
    QVERIFY(outRels.contains("Id=\"rId4\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
                             "Target=\"media/image3.png\""));
    // A png default content type must be declared for the new media parts.
    QVERIFY(entry(out, "[Content_Types].xml").contains("<Default Extension=\"png\" ContentType=\"image/png\"/>"));
    const QByteArray xml = entry(out, "word/document.xml");
    QVERIFY(xml.contains("xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""));
    QVERIFY(xml.contains("xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\""));
    // The wide chart as wide as the text, in proportion; the tall one no
    // taller than nine tenths of the text height, in proportion.
    const qint64 width = qint64(kTextWidth) * 635;
    QVERIFY(xml.contains(QStringLiteral("<wp:extent cx=\"%1\" cy=\"%2\"/>").arg(width).arg(width * 1000 / 1600).toUtf8()));
    // The text height is 16838 less two 1000-twip margins, 14838 twips, giving 14838 * 635 * 9 /
    // 10 = 8479917 EMU; the 100 x 1000 picture is then 847991 wide.
    const qint64 height = qint64(16838 - 2000) * 635 * 9 / 10;
    QVERIFY(xml.contains(QStringLiteral("<wp:extent cx=\"%1\" cy=\"%2\"/>").arg(height * 100 / 1000).arg(height).toUtf8()));
    // rId3 is embedded before rId4, so the pictures appear in the order they were inserted.
    QVERIFY(xml.indexOf("r:embed=\"rId3\"") < xml.indexOf("r:embed=\"rId4\""));
    // Unique drawing ids.
    QVERIFY(xml.contains("<wp:docPr id=\"1\" name=\"Wykres 1\"/>"));
    QVERIFY(xml.contains("<wp:docPr id=\"2\" name=\"Wykres 2\"/>"));

    // Read back, the pictures show as [obraz: name] between the paragraphs where they were
    // inserted.
    office::DocxDocument back;
    QVERIFY(back.open(out));
    QCOMPARE(back.bodyLines(), (QStringList{"Tekst", "[obraz: Wykres 1]", "[obraz: Wykres 2]", "Koniec"}));
    // The file it came from is as it was.
    QFile again(path("in.docx"));
    QVERIFY(again.open(QIODevice::ReadOnly));
    QCOMPARE(again.readAll(), templateBytes);
}

void TestDocx::tablesKeepTextsColoursAndHeader()
{
    QVERIFY(writeDocx(path("in.docx"), paragraph("Tekst")));
    office::DocxDocument doc;
    QVERIFY(doc.open(path("in.docx")));
    office::DocxTable t;
    // The first column is 1600 twips, and the second gets the remaining 8400 of the 10000-twip
    // text width, as checked below.
    t.firstColumnTwips = 1600;
    // Each cell gives text, fill, text colour and two flags; the checks below match the fourth
    // flag, set only in the first row, to the single header row and bold, and the fifth, set on
    // two cells, to the two right-justified paragraphs.
    t.rows << QVector<office::DocxCell>{{"Kod_lab", 0xC8F9F8, std::nullopt, true, false}, {"_pH", 0xC8F9F8, std::nullopt, true, false}};
    t.rows << QVector<office::DocxCell>{{"L01", std::nullopt, std::nullopt, false, false}, {"3,20", 0xFF8080, std::nullopt, false, true}};
    t.rows << QVector<office::DocxCell>{{"[X*]", 0xFFFFAA, 0x800000, false, false}, {"", 0xD7D7D7, std::nullopt, false, true}};
    doc.insertTable(t);
    QString error;
    QVERIFY2(doc.saveAs(path("out.docx"), &error), qPrintable(error));
    const QByteArray xml = entry(path("out.docx"), "word/document.xml");
    // Three rows, of which only the first repeats as a header.
    QCOMPARE(xml.count("<w:tr>"), 3);
    QCOMPARE(xml.count("<w:tblHeader/>"), 1);
    QVERIFY(xml.indexOf("<w:tblHeader/>") < xml.indexOf("Kod_lab"));
    QVERIFY(xml.contains("<w:insideV w:val=\"single\""));
    QVERIFY(xml.contains("<w:gridCol w:w=\"1600\"/><w:gridCol w:w=\"8400\"/>"));
    QVERIFY(xml.contains("<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"FF8080\"/>"));
    QVERIFY(xml.contains("<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"D7D7D7\"/>"));
    QVERIFY(xml.contains("<w:color w:val=\"800000\"/>"));
    // Two right and four left: each of the six cells gets an explicit justification.
    QCOMPARE(xml.count("<w:jc w:val=\"right\"/>"), 2);
    QCOMPARE(xml.count("<w:jc w:val=\"left\"/>"), 4);  // never the body's justification
    QVERIFY(QRegularExpression("<w:b/>.*Kod_lab").match(QString::fromUtf8(xml)).hasMatch());
    QVERIFY(xml.contains(">3,20</w:t>"));
    office::DocxDocument back;
    QVERIFY(back.open(path("out.docx")));
    // With no insertion point set, the table lands before the only paragraph.
    QCOMPARE(back.bodyLines(), (QStringList{"[tabela]", "Tekst"}));
}

void TestDocx::templateHasPlaceholdersAndInsertionParagraph()
{
    // The template is written fresh into the temporary directory under its own file name.
    const QString file = path(TemplateFileName);
    QString error;
    QVERIFY2(writeReportTemplate(file, &error), qPrintable(error));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();

    office::DocxDocument doc;
    QVERIFY2(doc.open(file, &error), qPrintable(error));
    const QStringList lines = doc.bodyLines();
    // At least one paragraph must follow the insertion paragraph.
    QVERIFY(lines.size() > TemplateInsertionParagraph + 1);
    QVERIFY(lines[0].contains(SamplePlaceholder));
    QVERIFY(lines[1].contains(MaterialPlaceholder));
    QCOMPARE(lines[TemplateInsertionParagraph], QString());
    for (int i = 0; i < lines.size(); ++i)
        QVERIFY2(i == TemplateInsertionParagraph || !lines[i].isEmpty(), "one empty paragraph only");
    // 1134-twip margins on both sides leave 11906 - 2268 = 9638 twips of text width.
    QCOMPARE(doc.textWidthTwips(), 11906 - 2 * 1134);

    // Writing a filled copy leaves the template as it was; writing over the
    // template itself is refused.
    QCOMPARE(doc.replaceText(SamplePlaceholder, "GM 2021.1.1"), 2);
    QVERIFY(doc.saveAs(path("kopia.docx"), &error));
    QVERIFY(!doc.saveAs(file, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), bytes);
}

void TestDocx::unreadableDocumentsAreRefused_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    // Empty content means no file is written, so open meets a missing path; the messages are
    // matched as substrings of the error.
    QTest::newRow("missing") << QByteArray() << "Brak pliku";
    QTest::newRow("not a package") << QByteArray("zwykły tekst") << "nie jest dokumentem .docx";
}

void TestDocx::unreadableDocumentsAreRefused()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    const QString file = path("zly.docx");
    // All rows share one directory, so removing the file first keeps an earlier row's file out of
    // the missing case.
    QFile::remove(file);
    if (!content.isEmpty()) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    office::DocxDocument doc;
    QString error;
    QVERIFY(!doc.open(file, &error));
    QVERIFY2(error.contains(message), qPrintable(error));
    // A document that failed to open cannot be saved, and no output file appears.
    QVERIFY(!doc.saveAs(path("wynik.docx"), &error));
    QVERIFY(!QFile::exists(path("wynik.docx")));
}

QTEST_GUILESS_MAIN(TestDocx)
#include "tst_docx.moc"
