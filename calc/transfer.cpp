#include "calc/transfer.h"

#include "calc/engine/number_text.h"
#include "sheets/rounds.h"
#include "sheets/sheettypes.h"
#include "store/bulkinsert.h"
#include "store/dberrors.h"
#include "store/sharedops.h"

#include <QSqlQuery>

namespace calc {

namespace {

QVariant nullText()
{
    return QVariant(QMetaType::fromType<QString>());
}

// The columns of a calculation row, in the order the transfer gives them.
const QStringList& badaniaColumns()
{
    static const QStringList columns{"Id",  "Kod_lab", "Probka", "Skladnik", "Wynik_wej", "Niepewnosc",
                                     "Dane", "Zn",      "Blok",   "Nr",       "Rok",       "Kod_operatora"};
    return columns;
}

// A decimal column read as text ("12.300" from one server, "12.3" from
// another) as the workstation writes the number.
QString numberText(const QVariant& v)
{
    if (v.isNull())
        return {};
    const auto n = parseNumber(v.toString().toStdString());
    return n ? QString::fromStdString(formatGeneral(*n, WorkstationSeparator)) : v.toString();
}

}  // namespace

QString transferCountText(int rows)
{
    return QStringLiteral("Zaczytano pozycji:  %1").arg(rows);
}

TransferResult transferRound(store::Session& s, const QString& roundCode)
{
    store::Dialogs& d = s.dialogs;
    TransferResult result;
    std::optional<sheets::RoundInfo> round;
    if (!store::guarded(d, store::OnError::ServerText, [&] { round = sheets::findRound(s.db, roundCode); }))
        return result;
    if (!round) {
        d.message(QStringLiteral("Nie ma rundy %1.").arg(roundCode));
        result.outcome = TransferOutcome::NoRound;
        return result;
    }
    const auto alreadyTransferred = [&] {
        d.message(QStringLiteral("Wyniki przekazano już do badań."));
        result.outcome = TransferOutcome::AlreadyTransferred;
        return result;
    };
    if (round->status == QLatin1String(sheets::roundstatus::Transferred))
        return alreadyTransferred();
    if (!d.askYesNo(QStringLiteral("Czy wprowadzić dane?"), QStringLiteral("Zaczytanie danych"))) {
        result.outcome = TransferOutcome::Declined;
        return result;
    }
    store::appendHistoryOrReport(s, store::history::Transfer);

    try {
        // Its three samples' locks first, as a calculation of them takes
        // them: a transfer never lands in the middle of one.
        store::SampleTransaction tx(s.db, {sheets::sampleCode(round->code, 1), sheets::sampleCode(round->code, 2),
                                           sheets::sampleCode(round->code, 3)});
        // The round first, as generation and deletion take it: a second
        // transfer of the same round waits here and then finds "Ba".
        const auto now = sheets::lockRound(s.db, roundCode);
        if (!now) {
            d.message(QStringLiteral("Nie ma rundy %1.").arg(roundCode));
            result.outcome = TransferOutcome::NoRound;
            return result;
        }
        if (now->status == QLatin1String(sheets::roundstatus::Transferred))
            return alreadyTransferred();
        // The sheets were generated with the round's own year.
        const QString year = now->year.isEmpty() ? s.year : now->year;
        int id = store::nextId(s.db, "TQ_Badania");

        const int sheetRows =
            s.db.scalar("SELECT count(*) FROM TQ_Arkusze WHERE Runda = ? AND Rok = ?", {now->code, year.toInt()})
                .toInt();
        d.progress(0, sheetRows);
        QSqlQuery q = s.db.query("SELECT Kod_lab, Runda, Skladnik, Lp, Wynik1, Wynik2, Wynik3, Niepewn1, Niepewn2, "
                                 "Niepewn3, zn1, zn2, zn3, Blok1, Blok2, Blok3 FROM TQ_Arkusze "
                                 "WHERE Runda = ? AND Rok = ? ORDER BY Id",
                                 {now->code, year.toInt()});
        store::BulkInsert bulk(s.db, "TQ_Badania", badaniaColumns());
        const QVariant yearValue = year.toInt();
        const QVariant operatorCode = s.login.operatorCode;
        while (q.next()) {
            ++result.sheetRows;
            d.progress(result.sheetRows, sheetRows);
            const QString runda = q.value(1).toString();
            for (int k = 1; k <= 3; ++k) {
                const QVariant wynik = q.value(3 + k);
                if (wynik.isNull() || wynik.toString().isEmpty())
                    continue;
                const QString resultText = numberText(wynik);
                const QString sign = q.value(9 + k).isNull() ? QString() : q.value(9 + k).toString();
                // An empty sign and a single blank both mean a plain result.
                const QString zn = sign.trimmed();
                const QVariant niepewn = q.value(6 + k);
                bulk.add(id++);
                bulk.add(q.value(0));
                bulk.add(sheets::sampleCode(runda, k));
                bulk.add(q.value(2));
                bulk.add(parseNumber(wynik.toString().toStdString()).value_or(0));
                bulk.add(niepewn.isNull() ? QVariant(QMetaType::fromType<double>())
                                          : QVariant(parseNumber(niepewn.toString().toStdString()).value_or(0)));
                bulk.add(sign + resultText);
                bulk.add(zn.isEmpty() ? nullText() : QVariant(zn));
                bulk.add(q.value(12 + k).isNull() ? QVariant(QMetaType::fromType<bool>())
                                                  : QVariant(q.value(12 + k).toBool()));
                bulk.add(q.value(3));
                bulk.add(yearValue);
                bulk.add(operatorCode);
                ++result.rows;
            }
        }
        bulk.finish();
        s.db.execute("UPDATE TQ_Probki SET Status = ? WHERE Probka = ?",
                     {QString(sheets::roundstatus::Transferred), now->code});
        tx.commit();
    } catch (const store::DbError& e) {
        d.error(store::describeError(e));
        result = {};
        result.outcome = TransferOutcome::Failed;
        return result;
    }
    result.outcome = TransferOutcome::Transferred;
    d.message(QStringLiteral("Zaczytano dane. Przeprowadź obliczenia"));
    return result;
}

}  // namespace calc
