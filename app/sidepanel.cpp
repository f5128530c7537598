/*
 * Builds the main window's side panel as one fixed-width vertical column and keeps the year and
 * laboratory selectors' text under control when their lists are refilled. SoilEmblem paints a
 * fixed-height picture scaled to its own rectangle, and caption makes the bold headings between
 * the controls. ClickableLabel turns a mouse press into a signal that carries the global cursor
 * position. The selectors start disabled and are filled from outside. setYears and setLabCodes
 * refill them with signals blocked, so whoever listens to the selectors sees no change while a
 * list is rebuilt.
 */
#include "app/sidepanel.h"

#include "app/analogclock.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace app {

namespace {

// The panel's decoration: a soil profile under a young plant.
class SoilEmblem : public QWidget {
public:
    explicit SoilEmblem(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("decoration"));
        // Only the height is fixed; the width comes from the panel's layout, and every coordinate
        // below is taken from rect(), so the picture stretches to whatever width it gets.
        setFixedHeight(120);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Inset from the widget's edges so that the 1.5-pixel outline drawn at the end is not cut
        // off by the widget's border.
        const QRectF r = QRectF(rect()).adjusted(6, 4, -6, -4);
        QPainterPath frame;
        frame.addRoundedRect(r, 10, 10);
        // Sky, soil and plant are clipped to the rounded frame so their corners stay inside it;
        // clipping is switched off again before the outline is drawn, so the whole stroke shows.
        p.setClipPath(frame);
        QLinearGradient sky(r.topLeft(), r.bottomLeft());
        sky.setColorAt(0, QColor(170, 205, 245));
        sky.setColorAt(0.45, QColor(232, 242, 255));
        p.fillRect(r, sky);
        const QColor layers[] = {QColor(96, 70, 45), QColor(136, 98, 60), QColor(176, 140, 92), QColor(205, 180, 130)};
        // The soil begins just under half-way down and the rest is split into four equal bands.
        // Example: a 120-pixel widget gives r from y 4 to 116, so top is 4 + 112 × 0.48 = 57.76
        // and step is (116 − 57.76) / 4 = 14.56.
        const double top = r.top() + r.height() * 0.48;
        const double step = (r.bottom() - top) / 4.0;
        // Each band is filled from its wavy upper edge to the bottom, so every later, lighter band
        // covers the lower part of the one before; what shows is four strips, darkest at the top.
        for (int i = 0; i < 4; ++i) {
            QPainterPath band;
            const double y = top + i * step;
            band.moveTo(r.left(), y + 3);
            // The curve starts 3 pixels below y on the left, is pulled up and then down by its two
            // control points, and ends at y on the right, giving a gentle wave.
            band.cubicTo(r.left() + r.width() * 0.35, y - 4, r.left() + r.width() * 0.65, y + 8, r.right(), y);
            band.lineTo(r.right(), r.bottom());
            band.lineTo(r.left(), r.bottom());
            band.closeSubpath();
            p.fillPath(band, layers[i]);
        }
        // The plant.
        const QPointF base(r.center().x(), top + 2);
        p.setPen(QPen(QColor(40, 120, 50), 3, Qt::SolidLine, Qt::RoundCap));
        // The stem rises 34 pixels from a point 2 pixels below the soil line.
        p.drawLine(base, base - QPointF(0, 34));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(70, 160, 70));
        QPainterPath leaf;
        // The leaf starts and ends on the stem 22 pixels above the base and bulges out to 36
        // pixels left of it.
        leaf.moveTo(base - QPointF(0, 22));
        leaf.cubicTo(base + QPointF(-10, -40), base + QPointF(-34, -34), base + QPointF(-36, -30));
        leaf.cubicTo(base + QPointF(-28, -18), base + QPointF(-10, -16), base - QPointF(0, 22));
        p.drawPath(leaf);
        // The transform maps x to 2·base.x − x, mirroring the leaf about the stem; the copy is
        // then moved 10 pixels up, so the right leaf sits higher than the left.
        p.drawPath(QTransform().translate(2 * base.x(), 0).scale(-1, 1).map(leaf).translated(0, -10));
        p.setClipping(false);
        p.setPen(QPen(QColor(90, 110, 160), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawPath(frame);
    }
};

// Copies the label's own font and only turns on bold, so headings keep the inherited family and
// size.
QLabel* caption(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

}  // namespace

void ClickableLabel::mousePressEvent(QMouseEvent* e)
{
    // The global position lets the receiver pop a menu right under the cursor; the base handler
    // still runs afterwards.
    emit clicked(e->globalPosition().toPoint());
    QLabel::mousePressEvent(e);
}

SidePanel::SidePanel(const QString& profileWord, QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("sidePanel"));
    setFixedWidth(210);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(8, 8, 8, 8);
    v->setSpacing(4);

    m_clock = new AnalogClock(this);
    m_clock->setFixedSize(150, 150);
    v->addWidget(m_clock, 0, Qt::AlignHCenter);

    // Placeholder text until the main window writes the date.
    m_date = new ClickableLabel(QStringLiteral("Data"), this);
    m_date->setObjectName(QStringLiteral("dateLabel"));
    m_date->setAlignment(Qt::AlignCenter);
    m_date->setCursor(Qt::PointingHandCursor);
    QFont df = m_date->font();
    df.setPointSizeF(df.pointSizeF() * 1.3);
    df.setBold(true);
    m_date->setFont(df);
    v->addWidget(m_date);
    v->addSpacing(6);

    v->addWidget(caption(QStringLiteral("Rok:"), this));
    m_year = new QComboBox(this);
    m_year->setObjectName(QStringLiteral("yearSelector"));
    // Disabled until a login enables it.
    m_year->setEnabled(false);
    v->addWidget(m_year);

    v->addWidget(caption(QStringLiteral("Kod laboratorium:"), this));
    m_lab = new QComboBox(this);
    m_lab->setObjectName(QStringLiteral("labSelector"));
    // Editable but read-only, so its text can be a code the list does not hold
    // (the operator's own laboratory) and survives a refill.
    m_lab->setEditable(true);
    // NoInsert keeps a confirmed text from being added to the list as a new item.
    m_lab->setInsertPolicy(QComboBox::NoInsert);
    m_lab->lineEdit()->setReadOnly(true);
    m_lab->setEnabled(false);
    v->addWidget(m_lab);
    v->addSpacing(6);

    v->addWidget(new SoilEmblem(this));
    v->addSpacing(6);

    m_profile = new QComboBox(this);
    m_profile->setObjectName(QStringLiteral("profileSelector"));
    // Holds only the given word and stays disabled; the style sheet gives the drop-down zero
    // width, so it reads as a coloured label.
    m_profile->addItem(profileWord);
    m_profile->setEnabled(false);
    m_profile->setStyleSheet(QStringLiteral(
        "QComboBox { background-color: rgb(227, 238, 253); color: black; border: 1px solid rgb(150, 165, 200);"
        " border-radius: 3px; padding: 2px 6px; }"
        " QComboBox::drop-down { border: none; width: 0px; }"));
    v->addWidget(m_profile);

    auto* deadlineBox = new QGroupBox(QStringLiteral("Termin:"), this);
    deadlineBox->setObjectName(QStringLiteral("deadlineBox"));
    auto* dl = new QVBoxLayout(deadlineBox);
    // The same row of underscores is put back whenever an empty deadline is shown.
    m_deadline = new QLabel(QStringLiteral("__________"), deadlineBox);
    m_deadline->setObjectName(QStringLiteral("deadlineLabel"));
    m_deadline->setAlignment(Qt::AlignCenter);
    QFont f = m_deadline->font();
    f.setBold(true);
    m_deadline->setFont(f);
    dl->addWidget(m_deadline);
    v->addWidget(deadlineBox);

    auto* classRow = new QHBoxLayout;
    classRow->addWidget(caption(QStringLiteral("Klasa uprawn.:"), this));
    // Placeholder until the login sets the permission class.
    m_class = new QLabel(QStringLiteral("X"), this);
    m_class->setObjectName(QStringLiteral("classLabel"));
    classRow->addWidget(m_class);
    classRow->addStretch();
    v->addLayout(classRow);

    v->addWidget(caption(QStringLiteral("Operator:"), this));
    m_operator = new QLineEdit(this);
    m_operator->setObjectName(QStringLiteral("operatorField"));
    m_operator->setReadOnly(true);
    m_operator->setStyleSheet(QStringLiteral("QLineEdit { background-color: rgb(248, 248, 248); }"));
    v->addWidget(m_operator);
    // The stretch keeps every control packed at the top of the panel.
    v->addStretch();
}

QString SidePanel::year() const
{
    return m_year->currentText();
}

void SidePanel::setYears(const QStringList& years, const QString& current)
{
    // The blocker lasts until the function returns; without it, clear and addItems would emit
    // currentTextChanged and start a year change in the main window.
    const QSignalBlocker block(m_year);
    m_year->clear();
    m_year->addItems(years);
    // indexOf gives −1 when current is not in the list, and qMax turns that into the first item.
    // Example: years {"2023", "2024"} with current "2025" selects "2023".
    m_year->setCurrentIndex(qMax(0, years.indexOf(current)));
}

void SidePanel::setLabCodes(const QStringList& codes)
{
    // Read before clear, because clearing the combo box also empties its edit text.
    const QString text = m_lab->currentText();
    const QSignalBlocker block(m_lab);
    m_lab->clear();
    m_lab->addItems(codes);
    // The old text is put back even when the new list does not hold it.
    m_lab->setEditText(text);
}

QString SidePanel::labCode() const
{
    return m_lab->currentText();
}

void SidePanel::setLabCode(const QString& code)
{
    // findText matches the whole text; with no match the selected index stays as it was.
    const int i = m_lab->findText(code);
    if (i >= 0)
        m_lab->setCurrentIndex(i);
    // Always written, so a code missing from the list is still the one shown and returned by
    // labCode.
    m_lab->setEditText(code);
}

}  // namespace app
