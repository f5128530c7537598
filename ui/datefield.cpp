/*
 * Combines a line edit and a calendar button into one widget that holds an optional date. m_date
 * is the last accepted date. commit runs on Enter, on focus loss unless the calendar is open, and
 * on a calendar click. It parses the text, checks the minimum, rewrites the text in one format,
 * and emits dateEdited only when the date changed; on a bad text it reverts and emits refused.
 * m_prefilled marks today's date shown on entering an empty field, so leaving it untouched keeps
 * the field empty.
 */
#include "ui/datefield.h"

#include "store/datetext.h"
#include "store/dberrors.h"

#include <QCalendarWidget>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

namespace ui {

namespace {
// The format is used both to show a taken date and in the minimum-date refusal.
const char* const Format = "dd.MM.yyyy";  // as store::dateText writes
}

DateField::DateField(QWidget* parent) : QWidget(parent), m_edit(new QLineEdit(this)), m_button(new QToolButton(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_edit->setPlaceholderText(QStringLiteral("dd.mm.rrrr"));
    m_edit->setMaxLength(10);
    m_edit->installEventFilter(this);
    m_button->setText(QStringLiteral("▾"));
    m_button->setToolTip(QStringLiteral("Kalendarz"));
    // A click on the button never takes the focus from the edit, which would commit through
    // FocusOut.
    m_button->setFocusPolicy(Qt::NoFocus);
    row->addWidget(m_edit, 1);
    row->addWidget(m_button);
    // Focusing the widget lands in the edit, where the event filter offers today's date.
    setFocusProxy(m_edit);
    connect(m_edit, &QLineEdit::returnPressed, this, [this] {
        // Enter on the offered date takes it as if typed.
        m_prefilled = false;
        commit();
    });
    // Any edit of the offered date makes the text count as typed.
    connect(m_edit, &QLineEdit::textEdited, this, [this] { m_prefilled = false; });
    connect(m_button, &QToolButton::clicked, this, &DateField::showCalendar);
}

QDate DateField::parse(const QString& text)
{
    return store::parseTypedDate(text);
}

void DateField::setDate(const QDate& date)
{
    m_date = date;
    m_prefilled = false;
    m_edit->setText(store::dateText(date));
}

void DateField::setMinimumDate(const QDate& earliest)
{
    m_minimum = earliest;
    if (m_calendar)
        m_calendar->setMinimumDate(earliest);
}

void DateField::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    m_edit->setReadOnly(readOnly);
    m_button->setEnabled(!readOnly);
}

void DateField::revert()
{
    setDate(m_date);
}

void DateField::commit()
{
    if (m_readOnly)
        return;
    const QString text = m_edit->text().trimmed();
    // revert restores the previous text, which for an offered date is the empty one.
    if (m_prefilled) {
        // Today's date was only offered: nothing was typed.
        revert();
        return;
    }
    QDate typed;
    // An empty text leaves typed invalid, so the field is emptied and an earlier date becomes
    // none.
    if (!text.isEmpty()) {
        typed = parse(text);
        if (!typed.isValid()) {
            revert();
            emit refused(store::refusalSentence(store::DbErrorKind::NotDate, QStringLiteral("data")));
            return;
        }
        // A date even one day before the minimum is refused and the field goes back to its
        // previous value.
        if (m_minimum.isValid() && typed < m_minimum) {
            revert();
            emit refused(QString("Data wcześniejsza niż %1 nie jest przyjmowana.")
                             .arg(m_minimum.toString(QString::fromLatin1(Format))));
            return;
        }
    }
    // A date typed in another accepted form is shown in dd.MM.yyyy once taken.
    m_edit->setText(typed.isValid() ? typed.toString(QString::fromLatin1(Format)) : QString());
    // No signal is sent when nothing changed, including empty to empty.
    if (typed == m_date && typed.isValid() == m_date.isValid())
        return;
    m_date = typed;
    emit dateEdited(m_date);
}

void DateField::showCalendar()
{
    if (m_readOnly)
        return;
    if (!m_calendar) {
        m_calendar = new QCalendarWidget(this);
        // As a popup, the calendar floats above the form and closes on a click outside it.
        m_calendar->setWindowFlags(Qt::Popup);
        m_calendar->setGridVisible(true);
        if (m_minimum.isValid())
            m_calendar->setMinimumDate(m_minimum);
        connect(m_calendar, &QCalendarWidget::clicked, this, [this](const QDate& d) {
            m_calendar->hide();
            m_edit->setText(d.toString(QString::fromLatin1(Format)));
            m_prefilled = false;
            commit();
        });
    }
    // The calendar opens on the typed date when the text parses, otherwise on today.
    const QDate shown = parse(m_edit->text()).isValid() ? parse(m_edit->text()) : QDate::currentDate();
    m_calendar->setSelectedDate(shown);
    // The calendar is placed just below the field, in screen coordinates.
    m_calendar->move(mapToGlobal(QPoint(0, height())));
    m_calendar->show();
    m_calendar->setFocus();
}

bool DateField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit && !m_readOnly) {
        switch (event->type()) {
        case QEvent::FocusIn:
            if (m_edit->text().isEmpty()) {
                m_edit->setText(QDate::currentDate().toString(QString::fromLatin1(Format)));
                m_edit->selectAll();
                m_prefilled = true;
            }
            break;
        case QEvent::FocusOut:
            // Opening the calendar moves the focus into it; committing then would take a
            // half-typed text, so the calendar click commits instead.
            if (!(m_calendar && m_calendar->isVisible()))
                commit();
            break;
        case QEvent::KeyPress:
            // Escape restores the last taken date and is consumed here.
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                revert();
                return true;
            }
            break;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace ui
