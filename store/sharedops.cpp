/*
 * Holds operations that many others share: numbering by the largest stored number plus one after
 * the dialect's append lock, the span of years held, locking transactions over samples, server
 * dates, history entries, reserved laboratory codes and the treatment of database errors.
 * SampleTransaction begins a Transaction before it takes its per-sample named locks, and at either
 * step it turns a Busy error into one that names the samples. appendHistoryOrReport wraps
 * appendHistory, then logs and swallows its DbError.
 */
#include "store/sharedops.h"

#include "store/dberrors.h"
#include "store/secureserver.h"

#include <QDateTime>
#include <QDebug>
#include <QSqlQuery>

#include <algorithm>

namespace store {

int nextId(Database& db, const QString& table)
{
    // An empty statement means the dialect takes no separate lock for appending.
    const QString lock = db.dialect().lockForAppend(table);
    if (!lock.isEmpty())
        db.execute(lock);
    const QVariant v = db.scalar(QString("SELECT max(Id) FROM %1").arg(table));
    // Gaps are never refilled: with Ids 1, 2 and 7 stored, the next is 8.
    return (v.isNull() ? 0 : v.toInt()) + 1;
}

namespace {

// Typed by hand into a year field, a year far from any the scheme can have
// would stretch the lists over centuries.
bool plausibleYear(int y)
{
    return y >= 1900 && y <= 9999;
}

void takeYear(HeldYears& h, int y)
{
    if (!plausibleYear(y))
        return;
    // A first of 0 means no year has been taken yet. Taking 2019 and then 2015 leaves first 2015
    // and last 2019.
    h.first = h.first == 0 ? y : std::min(h.first, y);
    h.last = std::max(h.last, y);
}

// The Busy error naming the samples (the first few of a year's).
DbError busyWith(const DbError& e, const QStringList& samples)
{
    // With five samples A to E this gives "A, B, C, …".
    const QString named = samples.size() <= 3 ? samples.join(", ") : samples.mid(0, 3).join(", ") + ", …";
    return DbError(e.text(), DbErrorKind::Busy, named);
}

}  // namespace

HeldYears heldYears(Database& db)
{
    HeldYears h;
    QSqlQuery labs = db.query("SELECT DISTINCT Rok FROM TQ_Laboratoria WHERE Rok IS NOT NULL");
    while (labs.next())
        takeYear(h, labs.value(0).toInt());
    // TQ_Probki keeps its year as text.
    QSqlQuery rounds = db.query("SELECT DISTINCT Rok FROM TQ_Probki WHERE Rok IS NOT NULL");
    // A text that is no number gives 0, which plausibleYear drops.
    while (rounds.next())
        takeYear(h, rounds.value(0).toString().trimmed().toInt());
    return h;
}

QStringList yearList(int earliest, const QDate& today, const HeldYears& held)
{
    // With earliest 2010, today in 2024 and years held 2008 to 2026, the list runs from 2008 to
    // 2026. If no years are held, it runs from 2010 to 2025.
    const int first = held.first > 0 ? std::min(earliest, held.first) : earliest;
    const int last = std::max(today.year() + 1, held.last);
    QStringList years;
    for (int y = first; y <= last; ++y)
        years << QString::number(y);
    return years;
}

SampleTransaction::SampleTransaction(Database& db, const QStringList& samples) : m_db(db)
{
    try {
        // The transaction is held in an optional so that a Busy error raised while it begins can
        // be caught here and renamed.
        m_tx.emplace(db);
    } catch (const DbError& e) {
        if (e.kind() == DbErrorKind::Busy)
            throw busyWith(e, samples);
        throw;
    }
    lock(samples);
}

void SampleTransaction::lock(const QStringList& samples)
{
    const QString statement = m_db.dialect().lockName();
    if (samples.isEmpty() || statement.isEmpty()) {
        m_samples << samples;
        return;
    }
    // Keys as the database compares sample codes: letter case ignored.
    QStringList keys;
    for (const QString& s : samples)
        keys << s.toLower();
    // The keys are lowercased, sorted and freed of duplicates. So "Ab" and "aB" take one lock, and
    // every transaction locks in the same order.
    keys.sort();
    keys.removeDuplicates();
    try {
        // The wait is set before the first lock, so each lock waits at most lockWait().
        m_db.execute(m_db.dialect().lockWait(m_db.lockWait()));
        for (const QString& key : keys)
            m_db.execute(statement, {key});
    } catch (const DbError& e) {
        if (e.kind() == DbErrorKind::Busy)
            throw busyWith(e, samples);
        throw;
    }
    // The samples are recorded only once every lock has been granted.
    m_samples << samples;
}

QString serverDate(Database& db)
{
    return db.scalar(db.dialect().serverDateQuery()).toString().left(10);
}

QString serverDateTime(Database& db)
{
    return db.scalar(db.dialect().serverDateTimeQuery()).toString();
}

void appendHistory(Session& s)
{
    // A laboratory of a secured server sees no other entries to number from.
    if (isSecureServer(s.db)) {
        secureAppendHistory(s.db, QDateTime::currentDateTime(), s.login.historyStatus, s.login.loginCode);
        return;
    }
    Transaction tx(s.db);
    const QString lock = s.db.dialect().lockForAppend("TQ_Historia");
    // On SQL Server the append lock is not run here, unlike in nextId.
    if (!lock.isEmpty() && s.db.kind() != Dialect::Kind::SqlServer)
        s.db.execute(lock);
    const QVariant max = s.db.scalar("SELECT max(Lp) FROM TQ_Historia");
    const int lp = (max.isNull() ? 0 : max.toInt()) + 1;
    s.db.execute("INSERT INTO TQ_Historia (Lp, Data, Status, Operator) VALUES (?, ?, ?, ?)",
                 {lp, QDateTime::currentDateTime(), s.login.historyStatus, s.login.loginCode});
    tx.commit();
}

void appendHistory(Session& s, const QString& status)
{
    s.login.historyStatus = status;
    appendHistory(s);
}

bool appendHistoryOrReport(Session& s, const QString& status)
{
    try {
        appendHistory(s, status);
        return true;
    } catch (const DbError& e) {
        qWarning().noquote() << QStringLiteral("Nie zapisano wpisu historii %1: %2").arg(status, e.text());
        return false;
    }
}

QString resultSign(const QVariant& stored)
{
    // Both " " and "  " give an empty sign; " < " gives "<".
    return stored.isNull() ? QString() : stored.toString().trimmed();
}

bool isReservedCode(const QString& kodLab)
{
    // Any code beginning with '[' counts, not only the eight listed.
    return kodLab.startsWith(QLatin1Char('['));
}

QStringList reservedCodes()
{
    return {"[X*]", "[S*]", "[Ux]", "[Ur]", "[SD]", "[RSD]", "[RSD2]", "[Qpt]"};
}

QStringList statisticsListExclusions()
{
    return {"[X*]", "[S*]", "[Ux]", "[Ur]", "[SD]", "[RSD]"};
}

QStringList laboratoryListExclusions(Assessment a)
{
    // Older hides [Qpt] and [RSD2]; Newer hides [SD] and [RSD].
    if (a == Assessment::Older)
        return {"[Qpt]", "[RSD2]"};
    return {"[SD]", "[RSD]"};
}

QString excludeCodes(const QString& column, const QStringList& codes, QVariantList& params)
{
    if (codes.isEmpty())
        return {};
    QStringList marks;
    for (const auto& c : codes) {
        marks << "?";
        params << c;
    }
    // For the column Kod_lab, two codes give " AND Kod_lab NOT IN (?, ?)", and both codes are
    // appended to params.
    return QString(" AND %1 NOT IN (%2)").arg(column, marks.join(", "));
}

bool guarded(Dialogs& d, OnError policy, const std::function<void()>& action, const QString& fixedMessage)
{
    try {
        action();
        return true;
    } catch (const DbError& e) {
        switch (policy) {
        case OnError::Ignore: break;
        case OnError::FixedMessage: d.message(fixedMessage); break;
        case OnError::ServerText: showError(d, e); break;
        }
        // Only DbError is caught; any other exception passes through.
        return false;
    }
}

}  // namespace store
