/*
 * Reads and edits the single control row of TQ_Pilot through one data set kept in edit mode
 * between saves. read() reopens the table and emits the deadline text; save() posts the edits and
 * emits it again; setDeadline() only changes the edited row. dateOf and dateText turn the driver's
 * date, datetime or text values into a QDate or "yyyy-MM-dd" text.
 */
#include "app/core/controlrow.h"

#include <QDateTime>

namespace app {

QDate dateOf(const QVariant& value)
{
    if (value.isNull())
        return {};
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().date();
    if (value.typeId() == QMetaType::QDate)
        return value.toDate();
    // Drivers that hand dates over as text: the date is the first ten characters.
    return QDate::fromString(value.toString().left(10), Qt::ISODate);
}

QString dateText(const QVariant& value)
{
    const QDate d = dateOf(value);
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

ControlRow::ControlRow(store::Database& db, QObject* parent) : QObject(parent), m_set(db) {}

QString ControlRow::read()
{
    // Closing first makes open run the query again instead of keeping old rows.
    m_set.close();
    m_set.open(QStringLiteral("TQ_Pilot"), QStringLiteral("SELECT * FROM TQ_Pilot"));
    m_set.edit();
    const QString text = deadlineText();
    emit deadlineShown(text);
    return text;
}

QString ControlRow::save(store::Dialogs& dialogs)
{
    // Edit mode is re-entered only after a successful post.
    if (m_set.isOpen() && m_set.postOrReport(dialogs))
        m_set.edit();
    const QString text = deadlineText();
    emit deadlineShown(text);
    return text;
}

QDate ControlRow::deadline() const
{
    return hasRow() ? dateOf(m_set.value(QStringLiteral("Termin_badan"))) : QDate();
}

QString ControlRow::deadlineText() const
{
    return hasRow() ? dateText(m_set.value(QStringLiteral("Termin_badan"))) : QString();
}

void ControlRow::setDeadline(const QDate& date)
{
    // An equal date leaves the row unchanged; an invalid date against a missing deadline also
    // counts as equal, so clearing an empty deadline does nothing.
    if (!hasRow() || date == deadline())
        return;
    // An emptied field leaves the scheme without a deadline.
    m_set.setValue(QStringLiteral("Termin_badan"), date.isValid() ? QVariant(QDateTime(date, QTime(0, 0))) : QVariant());
}

}  // namespace app
