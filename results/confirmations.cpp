/*
 * Builds and edits the per-round list of laboratory approvals. Each laboratory's approval lives on
 * the first row of section 1 of its sheet in TQ_Arkusze. The list query joins that row with the
 * year's laboratory list and with the sample matching the round code, for the research deadline.
 * saveConfirmation writes the flag and time back to that row inside one transaction.
 */
#include "results/confirmations.h"

#include "store/sharedops.h"

#include <QSqlQuery>

namespace results {

// The order of the selector's entries.
QStringList confirmationPrefixes()
{
    return {"GM", "GO", "PO", "RM", "RA", "NW", "NO", "OS", "SW", "WO", "UW"};
}

// For example, "RM", "24" and "1" give "RM 24.1".
QString confirmationRound(const QString& prefix, const QString& year, const QString& number)
{
    return prefix + QLatin1Char(' ') + year + QLatin1Char('.') + number;
}

bool Confirmation::approved() const
{
    // Only the exact text "True" counts. "False", NULL and any other value mean not approved.
    return zatwierdzil.toString() == QLatin1String("True");
}

QVector<Confirmation> confirmations(store::Session& s, const QString& round)
{
    // The round is bound twice: first as the sample of TQ_Probki (c.Probka), then as the sheet's
    // round (a.Runda). The year comes last.
    QVariantList params{round, round, s.year.toInt()};
    QString sql = "SELECT a.Id, a.Runda, a.Data_zatw, c.Termin_badan, a.Kod_lab, a.Zatwierdzil2, b.Laboratorium "
                  "FROM TQ_Arkusze a JOIN TQ_Laboratoria b ON a.Rok = b.Rok AND a.Kod_lab = b.Kod_lab "
                  "JOIN TQ_Probki c ON c.Probka = ? "
                  "WHERE a.Runda = ? AND a.Sek = 1 AND a.Lp = 1 AND a.Rok = ?";
    // The exclusion clause takes params so that its own placeholder values follow the three above.
    sql += store::excludeCodes("a.Kod_lab", store::statisticsListExclusions(), params);
    sql += " ORDER BY a.Kod_lab, a.Id";
    QSqlQuery q = s.db.query(sql, params);
    QVector<Confirmation> list;
    while (q.next()) {
        // The approval is on the first row of section 1; a laboratory listed
        // twice in the year's list is shown once.
        const QString lab = q.value(4).toString();
        // ORDER BY Kod_lab, Id puts a laboratory's duplicate rows next to each other, so only its
        // lowest-Id row is kept.
        if (!list.isEmpty() && list.back().kodLab == lab)
            continue;
        Confirmation c;
        c.id = q.value(0).toInt();
        c.runda = q.value(1).toString();
        c.dataZatw = q.value(2);
        c.terminBadan = q.value(3);
        c.kodLab = lab;
        c.zatwierdzil = q.value(5);
        c.laboratorium = q.value(6).toString();
        list.push_back(c);
    }
    return list;
}

unsigned confirmationColour(const Confirmation& c)
{
    return c.approved() ? ApprovedRowColour : NotApprovedRowColour;
}

void saveConfirmation(store::Session& s, const Confirmation& c)
{
    store::Transaction tx(s.db);
    // Empty values are written as NULLs typed as text and as date-time, to match the two columns.
    const int n = s.db.execute("UPDATE TQ_Arkusze SET Zatwierdzil2 = ?, Data_zatw = ? WHERE Id = ?",
                               {c.zatwierdzil.isNull() ? QVariant(QMetaType::fromType<QString>()) : c.zatwierdzil,
                                c.dataZatw.isNull() ? QVariant(QMetaType::fromType<QDateTime>()) : c.dataZatw, c.id});
    // No row was changed: the approval row was deleted meanwhile. Throwing here skips the commit.
    if (n == 0)
        throw store::DbError(QStringLiteral("Wiersz zatwierdzenia laboratorium %1 w rundzie %2 już nie istnieje.")
                                 .arg(c.kodLab, c.runda));
    tx.commit();
}

}  // namespace results
