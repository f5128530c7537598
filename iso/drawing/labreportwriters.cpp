/*
 * Renders a z-score position chart as PNG bytes and pairs it with a PDF writer in the
 * LabReportWriters that labReportWriters returns. positionChartPng gives each chart row a
 * horizontal strip on a shared z axis, shaded for |z| up to 2, from 2 to 3, and beyond 3. In each
 * strip every score is drawn in grey and the marked one larger and in red. The image is encoded in
 * memory, while the PDF part forwards to office::writeDocumentPdf.
 */
#include "iso/drawing/labreportwriters.h"

#include "office/drawing/documentpdf.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace iso {

QByteArray positionChartPng(const iso::PositionChart& chart)
{
    // Pixel layout of title, rows, axis, label column and right margin; kLimit caps how far large
    // scores can widen the axis.
    constexpr int kWidth = 1600, kTitle = 70, kRow = 90, kAxis = 60, kLabel = 330, kRight = 40;
    constexpr double kLimit = 6;
    // At least one row is laid out, so a chart without rows still gets a plot area.
    const int rows = std::max(1, int(chart.rows.size()));
    QImage image(kWidth, kTitle + rows * kRow + kAxis, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(26);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(0x1F, 0x38, 0x64));
    p.drawText(QRect(0, 0, kWidth, kTitle), Qt::AlignCenter, chart.component);

    // The axis half-width is at least 4 and grows to the largest |z| rounded up, capped at 6: a
    // score of 4.3 gives 5, and one of 9 gives 6.
    double reach = 4;
    for (const auto& row : chart.rows)
        for (double z : row.z)
            reach = std::max(reach, std::min(kLimit, std::ceil(std::fabs(z))));
    const double left = kLabel, right = kWidth - kRight;
    // Maps z linearly from left 330 to right 1560, clamped to the axis, so z 0 lands at 945 and
    // any off-scale score lands on the edge.
    auto xOf = [&](double z) { return left + (std::clamp(z, -reach, reach) + reach) / (2 * reach) * (right - left); };
    const double top = kTitle, bottom = kTitle + rows * kRow;

    // The bands the scheme judges by.
    auto band = [&](double from, double to, QColor c) {
        p.fillRect(QRectF(QPointF(xOf(from), top), QPointF(xOf(to), bottom)), c);
    };
    // The bands do not overlap: red beyond ±3, yellow between 2 and 3, green within ±2.
    band(-reach, -3, QColor(0xF8, 0xCB, 0xAD));
    band(3, reach, QColor(0xF8, 0xCB, 0xAD));
    band(-3, -2, QColor(0xFF, 0xF2, 0xCC));
    band(2, 3, QColor(0xFF, 0xF2, 0xCC));
    band(-2, 2, QColor(0xE2, 0xEF, 0xDA));
    QPen dashed(QColor(0x70, 0x70, 0x70), 2, Qt::DashLine);
    p.setPen(dashed);
    for (double z : {-3.0, -2.0, 2.0, 3.0})
        p.drawLine(QPointF(xOf(z), top), QPointF(xOf(z), bottom));
    p.setPen(QPen(Qt::black, 2));
    p.drawLine(QPointF(xOf(0), top), QPointF(xOf(0), bottom));
    p.setPen(QPen(QColor(0x80, 0x80, 0x80), 2));
    p.drawRect(QRectF(QPointF(left, top), QPointF(right, bottom)));

    // The axis.
    font.setBold(false);
    font.setPixelSize(22);
    p.setFont(font);
    p.setPen(Qt::black);
    // One tick and label for each integer z across the axis.
    for (int z = int(-reach); z <= int(reach); ++z) {
        const double x = xOf(z);
        p.drawLine(QPointF(x, bottom), QPointF(x, bottom + 8));
        p.drawText(QRectF(x - 40, bottom + 10, 80, 30), Qt::AlignHCenter | Qt::AlignTop, QString::number(z));
    }
    p.drawText(QRectF(right - 100, bottom + 10, 100 + kRight, 30), Qt::AlignRight | Qt::AlignTop, QStringLiteral("z"));

    // A score within the axis gets a circle. One beyond it gets a triangle at the clamped edge,
    // pointing outwards.
    auto point = [&](double z, double y, double radius) {
        if (std::fabs(z) <= reach) {
            p.drawEllipse(QPointF(xOf(z), y), radius, radius);
            return;
        }
        // Off the scale: a triangle at the edge pointing outwards.
        const double x = xOf(z), d = z > 0 ? 1 : -1;
        QPainterPath tri;
        tri.moveTo(x + d * radius, y);
        tri.lineTo(x - d * radius, y - radius);
        tri.lineTo(x - d * radius, y + radius);
        tri.closeSubpath();
        p.drawPath(tri);
    };
    for (int r = 0; r < int(chart.rows.size()); ++r) {
        const auto& row = chart.rows[r];
        const double mid = top + r * kRow + kRow / 2.0;
        if (r > 0) {
            p.setPen(QPen(QColor(0xB0, 0xB0, 0xB0), 1));
            p.drawLine(QPointF(left, top + r * kRow), QPointF(right, top + r * kRow));
        }
        p.setPen(Qt::black);
        // The marked score's 1-based position out of the row's count, so index 2 of 15 gives "3 z
        // 15"; a dash appears when nothing is marked.
        const QString position = row.marked >= 0
                                     ? QStringLiteral("%1 z %2").arg(row.marked + 1).arg(row.z.size())
                                     : QStringLiteral("— z %1").arg(row.z.size());
        p.drawText(QRectF(10, top + r * kRow, kLabel - 20, kRow / 2.0), Qt::AlignRight | Qt::AlignBottom, row.sample);
        p.drawText(QRectF(10, mid, kLabel - 20, kRow / 2.0), Qt::AlignRight | Qt::AlignTop,
                   QStringLiteral("pozycja %1").arg(position));
        // Neighbouring points are set a little apart so that equal scores stay visible.
        p.setPen(QPen(QColor(0x50, 0x50, 0x50), 1));
        p.setBrush(QColor(0x80, 0x80, 0x80, 170));
        // Grey points are shifted vertically by (i % 5 − 2)·7 pixels, from −14 to +14.
        for (int i = 0; i < int(row.z.size()); ++i)
            if (i != row.marked)
                point(row.z[i], mid + ((i % 5) - 2) * 7, 8);
        // The marked score is drawn last and larger, so it sits on top; its index is checked
        // against the row's size first.
        if (row.marked >= 0 && row.marked < int(row.z.size())) {
            p.setPen(QPen(Qt::black, 2));
            p.setBrush(QColor(0xE0, 0x10, 0x10));
            point(row.z[row.marked], mid, 15);
        }
    }
    // Painting must end before the image is encoded.
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

iso::LabReportWriters labReportWriters()
{
    iso::LabReportWriters w;
    w.chartPng = positionChartPng;
    // Forwards the blocks, footer, path and error pointer, and returns writeDocumentPdf's result
    // unchanged.
    w.pdf = [](const QVector<office::DocumentBlock>& blocks, const QString& footer, const QString& path,
               QString* error) { return office::writeDocumentPdf(blocks, footer, path, error); };
    return w;
}

}  // namespace iso
