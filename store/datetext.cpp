/*
 * Converts between stored date values and the text users read and type. storedDateTime turns a
 * QDateTime, a QDate or driver text into a QDateTime. dateTimeText formats that result as
 * dd.MM.yyyy, adding HH:mm unless the time is midnight. parseTypedDateTime splits text at its
 * first space, then tries each of DateForms on the date part and each of TimeForms on the time
 * part.
 */
#include "store/datetext.h"

#include <QRegularExpression>

namespace store {

namespace {

// Tried in order, and the first form giving a valid date or time wins.
const char* const DateForms[] = {"yyyy-MM-dd", "dd.MM.yyyy", "d.M.yyyy", "yyyy.MM.dd"};
const char* const TimeForms[] = {"HH:mm:ss.zzz", "HH:mm:ss", "HH:mm"};

}  // namespace

QString dateText(const QDate& date)
{
    return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

QDateTime storedDateTime(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return {};
    switch (value.typeId()) {
    case QMetaType::QDateTime: return value.toDateTime();
    case QMetaType::QDate: return QDateTime(value.toDate(), QTime(0, 0));
    case QMetaType::QString:
    case QMetaType::QByteArray: return parseTypedDateTime(value.toString());
    default: return {};
    }
}

QString dateTimeText(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return {};
    const QDateTime dt = storedDateTime(value);
    // Text that is not a date is shown as it stands.
    if (!dt.isValid())
        return value.toString();
    if (dt.time() == QTime(0, 0))
        return dateText(dt.date());
    return dateText(dt.date()) + dt.time().toString(QStringLiteral(" HH:mm"));
}

QDate parseTypedDate(const QString& text)
{
    const QString t = text.trimmed();
    for (const char* f : DateForms) {
        const QDate d = QDate::fromString(t, QString::fromLatin1(f));
        if (d.isValid())
            return d;
    }
    return {};
}

QDateTime parseTypedDateTime(const QString& text)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    // ISO text from a driver: 2026-12-13T00:43:34.000, perhaps with a zone.
    if (t.size() > 10 && t.at(10) == QLatin1Char('T'))
        t[10] = QLatin1Char(' ');
    if (t.endsWith(QLatin1Char('Z')))
        t.chop(1);
    const int space = t.indexOf(QLatin1Char(' '));
    const QDate day = parseTypedDate(space < 0 ? t : t.left(space));
    if (!day.isValid())
        return {};
    // A date alone is taken as midnight, which dateTimeText shows as the date only.
    if (space < 0)
        return QDateTime(day, QTime(0, 0));
    QString clock = t.mid(space + 1).trimmed();
    // A zone offset after the time (+01:00) is dropped: times are the workstation's.
    const int zone = clock.indexOf(QRegularExpression(QStringLiteral("[+-]\\d\\d(:?\\d\\d)?$")));
    if (zone > 0)
        clock.truncate(zone);
    for (const char* f : TimeForms) {
        const QTime time = QTime::fromString(clock, QString::fromLatin1(f));
        if (time.isValid())
            return QDateTime(day, time);
    }
    return {};
}

}  // namespace store
