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

// A value the calculation row cannot hold (a sign too wide for Zn, a
// result too long for Dane) is refused before the rows are written, naming
// the sheet row it came from: the database would only name the column.
void refuseUnfitValues(const QVariantList& values)
{
    static const store::Table* table = store::findTable(QStringLiteral("TQ_Badania"));
    const QStringList& columns = badaniaColumns();
    for (int i = 0; i < columns.size(); ++i) {
        const store::Column* column = table->column(columns[i]);
        const store::CheckedValue checked = store::checkValue(*column, values[i]);
        // Texts go over as typed, tabs and line breaks included.
        if (checked.error.isEmpty() || checked.kind == store::DbErrorKind::BadCharacter)
            continue;
        // Kod_lab, Skladnik and Probka of the row: 1, 3 and 2.
        throw store::DbError(QStringLiteral("Wiersz arkusza: laboratorium %1, składnik „%2”, próbka %3 (wartość „%4”).")
                                 .arg(values[1].toString(), values[3].toString(), values[2].toString(),
                                      values[i].toString()),
                             checked.kind, column->name);
    }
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
                // Dane keeps the sign as typed; Zn only a sign that counts
                // (one of blanks only is a plain result).
                const QString typedSign = q.value(9 + k).toString();
                const QString zn = store::resultSign(q.value(9 + k));
                const QVariant niepewn = q.value(6 + k);
                const QVariantList values{
                    id++,
                    q.value(0),
                    sheets::sampleCode(runda, k),
                    q.value(2),
                    parseNumber(wynik.toString().toStdString()).value_or(0),
                    niepewn.isNull() ? QVariant(QMetaType::fromType<double>())
                                     : QVariant(parseNumber(niepewn.toString().toStdString()).value_or(0)),
                    typedSign + resultText,
                    zn.isEmpty() ? nullText() : QVariant(zn),
                    q.value(12 + k).isNull() ? QVariant(QMetaType::fromType<bool>()) : QVariant(q.value(12 + k).toBool()),
                    q.value(3),
                    yearValue,
                    operatorCode};
                refuseUnfitValues(values);
                for (const QVariant& v : values)
                    bulk.add(v);
                ++result.rows;
            }
        }
        bulk.finish();
        s.db.execute("UPDATE TQ_Probki SET Status = ? WHERE Probka = ?",
                     {QString(sheets::roundstatus::Transferred), now->code});
        tx.commit();
    } catch (const store::DbError& e) {
        store::showError(d, e);
        result = {};
        result.outcome = TransferOutcome::Failed;
        return result;
    }
    result.outcome = TransferOutcome::Transferred;
    d.message(QStringLiteral("Zaczytano dane. Przeprowadź obliczenia"));
    return result;
}

}  // namespace calc
