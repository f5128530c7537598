#include "sheets/rounds.h"

#include "sheets/sheettypes.h"
#include "store/sharedops.h"

#include <QSqlQuery>

namespace sheets {

QString rowColourForStatus(const QString& status)
{
    if (status == QLatin1String(roundstatus::Generated))
        return GeneratedColour;
    if (status == QLatin1String(roundstatus::Transferred))
        return TransferredColour;
    // Declared rounds, and any status typed by hand, in the legend's grey.
    return DeclaredColour;
}

QStringList roundNumberItems()
{
    return {"", "1", "2", "3", "4", "5"};
}

bool isRoundNumber(const QString& text)
{
    return roundNumberItems().contains(text);
}

QString roundsListSql(const store::Session& s, QVariantList& params)
{
    params << s.year;  // Rok is text in this table
    return "SELECT * FROM TQ_Probki WHERE Rok = ? ORDER BY Rok, Probka, Nr";
}

namespace {

std::optional<RoundInfo> readRound(store::Database& db, const QString& sql, const QString& code)
{
    QSqlQuery q = db.query(sql, {code});
    if (!q.next())
        return std::nullopt;
    return RoundInfo{q.value(0).toString(), q.value(1).toInt(), q.value(2).toString(), q.value(3).toString()};
}

}  // namespace

std::optional<RoundInfo> findRound(store::Database& db, const QString& code)
{
    return readRound(db, "SELECT Probka, Nr, Rok, Status FROM TQ_Probki WHERE Probka = ?", code);
}

std::optional<RoundInfo> lockRound(store::Database& db, const QString& code)
{
    return readRound(db, db.dialect().selectForUpdate("Probka, Nr, Rok, Status", "TQ_Probki", "Probka = ?"), code);
}

AddRoundResult addRound(store::Session& s, const QString& prefix, const QString& roundNumber)
{
    store::Dialogs& d = s.dialogs;
    const SheetType* type = sheetTypeByPrefix(prefix);
    if (!type) {
        d.message(QStringLiteral("Nie wybrano arkusza."));
        return {AddRoundOutcome::NoPrefix, {}};
    }
    // The number becomes the code's last character, which picks the
    // templates: anything but the list's items would pick none, or all.
    if (!isRoundNumber(roundNumber)) {
        d.message(QString::fromUtf8(InvalidRoundNumberMessage));
        return {AddRoundOutcome::InvalidNumber, {}};
    }
    store::appendHistoryOrReport(s, store::history::RoundAdded);

    const QString code = roundCode(prefix, s.year, roundNumber);
    bool exists = false;
    if (!store::guarded(d, store::OnError::ServerText, [&] { exists = findRound(s.db, code).has_value(); }))
        return {AddRoundOutcome::Failed, code};
    if (exists) {
        d.message(QStringLiteral("Taka seria rund już istnieje."));
        return {AddRoundOutcome::Exists, code};
    }
    const QString caption = QStringLiteral("Dodawanie serii rund");
    if (!d.askYesNo(QStringLiteral("Czy chcesz dodać serię rund ?"), caption))
        return {AddRoundOutcome::Declined, code};
    if (d.askYesNo(QStringLiteral("Czy chcesz zrezygnować ?"), caption))
        return {AddRoundOutcome::Declined, code};

    // Another workstation may have added the same code since the check: the
    // unique Probka then refuses it with the server's text.
    if (!store::guarded(d, store::OnError::ServerText, [&] {
            s.db.execute("INSERT INTO TQ_Probki (Probka, Nr, Rok) VALUES (?, ?, ?)", {code, type->nr, s.year});
        }))
        return {AddRoundOutcome::Failed, code};
    return {AddRoundOutcome::Added, code};
}

bool canEditRounds(const store::LoginState& login)
{
    return login.permissions().roundEditing;
}

}  // namespace sheets
