#pragma once

#include "office/xlsxpackage.h"

#include <QByteArray>
#include <QString>
#include <QtEndian>

#include <utility>
#include <vector>

namespace docxfixture {

inline const QByteArray kDocumentOpen =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
inline const QByteArray kDocumentClose =
    "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1000\" w:right=\"1000\" w:bottom=\"1000\" "
    "w:left=\"906\"/></w:sectPr></w:body></w:document>";
// 11906 - 1000 - 906 twips of text width.
inline constexpr int kTextWidth = 10000;

// A word-processor package holding `body` (paragraphs and tables of
// word/document.xml). `documentRels` empty: the package has no relationships
// of the document; extra entries are added as given.
inline bool writeDocx(const QString& path, const QByteArray& body, const QByteArray& documentRels = {},
                      const std::vector<std::pair<QString, QByteArray>>& extra = {})
{
    std::vector<std::pair<QString, QByteArray>> parts{
        {"[Content_Types].xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Override PartName=\"/word/document.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>"},
        {"_rels/.rels",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
         "Target=\"word/document.xml\"/></Relationships>"},
        {"word/document.xml", kDocumentOpen + body + kDocumentClose},
    };
    if (!documentRels.isEmpty())
        parts.emplace_back("word/_rels/document.xml.rels", documentRels);
    for (const auto& e : extra)
        parts.push_back(e);
    return office::writePackage(path, parts);
}

inline QByteArray paragraph(const QByteArray& text)
{
    return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>";
}

// The head of a PNG image of the given size: enough for a document to
// place it (its pixels are never decoded here).
inline QByteArray fakePng(int width, int height, char marker = 0)
{
    QByteArray png = QByteArray::fromHex("89504E470D0A1A0A0000000D49484452");
    char be[4];
    qToBigEndian<quint32>(quint32(width), be);
    png.append(be, 4);
    qToBigEndian<quint32>(quint32(height), be);
    png.append(be, 4);
    png.append(QByteArray::fromHex("0802000000"));
    png.append(QByteArray(4, marker));  // the chunk's checksum; tells images apart
    png.append(QByteArray::fromHex("0000000049454E44AE426082"));
    return png;
}

inline QByteArray entry(const QString& path, const QString& name)
{
    QByteArray data;
    office::readPackageEntry(path, name, data);
    return data;
}

}  // namespace docxfixture
