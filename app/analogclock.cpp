/*
 * Paints an analog clock face with the current local time, repainted once a second by a timer the
 * widget owns. The painting works in a 200 by 200 logical square centred on the widget, so the
 * same numbers fit any size.
 */
#include "app/analogclock.h"

#include <QPainter>
#include <QTime>
#include <QTimer>

namespace app {

AnalogClock::AnalogClock(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("clock"));
    setMinimumSize(110, 110);
    // The clock is the one control that must move by itself.
    auto* tick = new QTimer(this);
    connect(tick, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    // update() only schedules a repaint; each paint reads the time afresh.
    tick->start(1000);
}

void AnalogClock::paintEvent(QPaintEvent*)
{
    const QTime now = QTime::currentTime();
    const int side = qMin(width(), height());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(width() / 2.0, height() / 2.0);
    // The face radius of 94 plus half the 4-pixel border stays inside the 100-unit half side.
    p.scale(side / 200.0, side / 200.0);

    QRadialGradient face(QPointF(-30, -30), 120);
    face.setColorAt(0, QColor(255, 255, 255));
    face.setColorAt(1, QColor(214, 226, 246));
    p.setPen(QPen(QColor(60, 80, 130), 4));
    p.setBrush(face);
    p.drawEllipse(QPointF(0, 0), 94, 94);

    // 60 marks, each rotated 6 degrees from the last; after the loop the painter is back at its
    // start. Every fifth mark is thicker and starts at -72 instead of -80.
    for (int i = 0; i < 60; ++i) {
        const bool hour = i % 5 == 0;
        p.setPen(QPen(QColor(40, 50, 80), hour ? 4 : 1.5));
        p.drawLine(QPointF(0, hour ? -72 : -80), QPointF(0, -86));
        p.rotate(6);
    }

    auto hand = [&](double angle, double length, double width, const QColor& c) {
        p.save();
        p.rotate(angle);
        p.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap));
        // Each hand starts 12 units behind the centre and reaches its length towards 12 o'clock
        // before rotation.
        p.drawLine(QPointF(0, 12), QPointF(0, -length));
        p.restore();
    };
    // 30 degrees per hour plus the minute's fraction: at 3:30 the hour hand sits at 30 × 3.5 = 105
    // degrees.
    hand(30.0 * (now.hour() % 12 + now.minute() / 60.0), 48, 7, QColor(30, 40, 70));
    hand(6.0 * (now.minute() + now.second() / 60.0), 70, 4.5, QColor(30, 40, 70));
    hand(6.0 * now.second(), 78, 1.5, QColor(200, 40, 40));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 40, 40));
    p.drawEllipse(QPointF(0, 0), 5, 5);
}

}  // namespace app
