/*
 * Turns a list of document blocks into a PDF of A4 pages. The blocks become one HTML text, with
 * pictures stored as named image resources, which a QTextDocument lays out at the PDF writer's
 * resolution on pages as tall as the printable area less a footer strip. Each page is then painted
 * by shifting the painter up to that page's slice of the layout, and a footer line with the page
 * number is drawn under it. Any failure removes the file at `path` before returning false.
 */
#include "office/drawing/documentpdf.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>
#include <QUrl>

namespace office {

namespace {

// Keeps the low 24 bits as six zero-padded hex digits, for example 0x12AB gives "#0012ab".
QString colour(unsigned rgb)
{
    return QStringLiteral("#%1").arg(rgb & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

// Builds one HTML table from the rows, with the first row alone wrapped in thead.
QString tableHtml(const office::DocxTable& t)
{
    QString h = QStringLiteral("<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"2\" "
                               "style=\"border-collapse: collapse; border-color: #808080; font-size: 7pt;\">");
    for (int r = 0; r < t.rows.size(); ++r) {
        if (r == 0)
            h += QStringLiteral("<thead>");
        h += QStringLiteral("<tr>");
        for (const office::DocxCell& c : t.rows[r]) {
            QString attrs;
            // A background is written only when the cell has one, while alignment is always
            // written, left unless alignRight.
            if (c.background)
                attrs += QStringLiteral(" bgcolor=\"%1\"").arg(colour(*c.background));
            attrs += c.alignRight ? QStringLiteral(" align=\"right\"") : QStringLiteral(" align=\"left\"");
            // The text is escaped before any markup is added, so that tags come only from this
            // code. The colour span is applied first, so bold wraps it.
            QString text = c.text.toHtmlEscaped();
            if (c.colour)
                text = QStringLiteral("<span style=\"color: %1\">%2</span>").arg(colour(*c.colour), text);
            if (c.bold)
                text = QStringLiteral("<b>%1</b>").arg(text);
            h += QStringLiteral("<td%1>%2</td>").arg(attrs, text);
        }
        h += QStringLiteral("</tr>");
        if (r == 0)
            h += QStringLiteral("</thead>");
    }
    return h + QStringLiteral("</table>");
}

}  // namespace

bool writeDocumentPdf(const QVector<office::DocumentBlock>& blocks, const QString& footer, const QString& path,
                      QString* error)
{
    // Removes the partly written file and stores the reason, returning false so that callers can
    // return its result directly.
    auto fail = [&](const QString& why) {
        QFile::remove(path);
        if (error)
            *error = why;
        return false;
    };
    QPdfWriter pdf(path);
    // From here on, every length is in device pixels at 300 dpi.
    pdf.setResolution(300);
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 20, 20, 15),
                                  QPageLayout::Millimeter));
    // The title is the first block's text, whatever its kind.
    pdf.setTitle(blocks.isEmpty() ? QString() : blocks.first().text);
    pdf.setCreator(QStringLiteral("Veltra"));
    QPainter painter;
    if (!painter.begin(&pdf))
        return fail(QStringLiteral("Nie można zapisać pliku PDF."));
    // With 20 mm side margins the width is 170 mm, about 2008 px, and the height is 297 − 35 = 262
    // mm, about 3094 px.
    const QRectF area = pdf.pageLayout().paintRectPixels(pdf.resolution());
    // 0.3 inch, which is 90 px at 300 dpi.
    const qreal footerHeight = pdf.resolution() * 0.3;  // about 7.5 mm

    QTextDocument doc;
    // The layout measures text for the PDF device, so that what drawContents paints matches the
    // computed page breaks.
    doc.documentLayout()->setPaintDevice(&pdf);
    doc.setDocumentMargin(0);
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(9.5);
    doc.setDefaultFont(font);
    // The layout's pages stop above the footer strip, and pageCount() and the slices drawn below
    // both follow from this height.
    doc.setPageSize(QSizeF(area.width(), area.height() - footerHeight));
    QString html = QStringLiteral("<html><body>");
    int pictures = 0;
    for (const office::DocumentBlock& b : blocks) {
        switch (b.kind) {
        case office::DocumentBlock::Kind::Title:
            html += QStringLiteral("<p style=\"font-size: 14pt; font-weight: bold; color: #1F3864;\">%1</p>")
                        .arg(b.text.toHtmlEscaped());
            break;
        case office::DocumentBlock::Kind::Heading:
            html += QStringLiteral("<p style=\"font-size: 11pt; font-weight: bold; color: #1F3864; margin-top: 10px;\">"
                                   "%1</p>")
                        .arg(b.text.toHtmlEscaped());
            break;
        case office::DocumentBlock::Kind::Paragraph:
            html += QStringLiteral("<p>%1</p>").arg(b.text.toHtmlEscaped());
            break;
        case office::DocumentBlock::Kind::Table: html += tableHtml(b.table); break;
        case office::DocumentBlock::Kind::Picture: {
            const QImage image = QImage::fromData(b.png, "PNG");
            if (image.isNull())
                return fail(QStringLiteral("Nie udało się wstawić wykresu %1.").arg(b.text));
            // The counter gives each picture its own resource name, and the img tag below refers
            // to that name.
            const QString name = QStringLiteral("obraz%1.png").arg(++pictures);
            doc.addResource(QTextDocument::ImageResource, QUrl(name), image);
            // As wide as the text, no taller than half the page. The layout
            // takes an image's width in pixels of a 96 dpi screen and
            // enlarges it to the device's resolution.
            const qreal pixel = pdf.resolution() / 96.0;
            // For example, 2008 / 3.125 ≈ 642 and (3094 − 90) / 2 / 3.125 ≈ 481. An 800×600 image
            // would be 642 × 0.75 ≈ 482 tall, over the limit, so its width becomes 481 × 4/3 ≈
            // 641.
            qreal width = area.width() / pixel;
            const qreal maxHeight = (area.height() - footerHeight) / 2 / pixel;
            if (width * image.height() / image.width() > maxHeight)
                width = maxHeight * image.width() / image.height();
            html += QStringLiteral("<p align=\"center\"><img src=\"%1\" width=\"%2\"></p>")
                        .arg(name)
                        .arg(int(width));
            break;
        }
        }
    }
    // The HTML is set once, after all blocks, so that the page count covers the whole text.
    doc.setHtml(html + QStringLiteral("</body></html>"));

    const qreal pageHeight = doc.pageSize().height();
    const int pages = doc.pageCount();
    QFont footerFont(font);
    footerFont.setPointSizeF(7.5);
    for (int i = 0; i < pages; ++i) {
        // The first page already exists once begin() succeeds, so only the following pages need
        // newPage().
        if (i > 0 && !pdf.newPage())
            return fail(QStringLiteral("Nie można zapisać pliku PDF."));
        painter.save();
        // The shift brings page i's slice to the top of the area, and the clip rectangle keeps the
        // other pages out.
        painter.translate(0, -i * pageHeight);
        doc.drawContents(&painter, QRectF(0, i * pageHeight, area.width(), pageHeight));
        painter.restore();
        // The footer is drawn after restore() so that it is in the page's own coordinates, at the
        // bottom of the strip's lower 70 %.
        painter.setFont(footerFont);
        painter.setPen(QColor(0x59, 0x59, 0x59));
        painter.drawText(QRectF(0, area.height() - footerHeight * 0.7, area.width(), footerHeight * 0.7),
                         Qt::AlignHCenter | Qt::AlignBottom,
                         QStringLiteral("%1 — strona %2 z %3").arg(footer).arg(i + 1).arg(pages));
    }
    // end() completes the file, and a failure there still removes it.
    if (!painter.end())
        return fail(QStringLiteral("Nie można zapisać pliku PDF."));
    return true;
}

}  // namespace office
