/*
 * Administration operations: archiving tables as suffixed copies, listing tables, building preview
 * and history queries, and generating a new year's laboratory list. Text that must go into SQL
 * (the archive suffix, the previewed table, its sort fields) is checked against a pattern or the
 * database's own table and column names before use, and list orders are picked from fixed lists.
 * archiveTables and generateNewYear do all their database work in one transaction each, report
 * through the dialogs and return an outcome value; errors thrown inside are caught and shown
 * there.
 */
#include "admin/operations.h"

#include "store/credentials.h"
#include "store/datetext.h"
#include "store/dberrors.h"
#include "store/passwords.h"
#include "store/schema.h"
#include "store/sharedops.h"

#include <QRegularExpression>
#include <QSqlRecord>
#include <algorithm>

namespace admin {

namespace {

// The table's name as the database holds it; empty when it has none such.
QString storedTableName(store::Database& db, const QString& name)
{
    // Matched against the trimmed name without regard to case, and the database's spelling is
    // returned: "tq_probki " finds "TQ_Probki". The first match wins.
    for (const auto& t : db.tables())
        if (t.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return t;
    return {};
}

bool validYear(const QString& year)
{
    // Exactly four digits: "21" or " 2021" is refused.
    static const QRegularExpression re(QStringLiteral("^\\d{4}$"));
    return re.match(year).hasMatch();
}

}  // namespace

const std::vector<ArchiveBox>& archiveBoxes()
{
    // The order here is the order in which chosen tables are locked (apart from TQ_Probki), copied
    // and counted in the progress.
    static const std::vector<ArchiveBox> boxes{
        {"Badania", "TQ_Badania", true},         {"Arkusze", "TQ_Arkusze", true},
        {"Szablony", "TQ_Szablony", false},      {"Rundy", "TQ_Probki", true},
        {"Personel", "TQ_Personel", false},      {"Laboratoria", "TQ_Laboratoria", false},
        {"Składniki", "TQ_Skladniki", false},    {"Pilot", "TQ_Pilot", false},
    };
    return boxes;
}

QString archiveSuffix(const QDate& date)
{
    // 15 March 2021 gives "210315".
    return date.toString(QStringLiteral("yyMMdd"));
}

ArchiveOutcome archiveTables(store::Database& db, store::Dialogs& d, const QString& suffix, const QStringList& tables)
{
    ArchiveOutcome outcome;
    // Held for the whole call, early returns included.
    store::WaitNotice wait(d, QString::fromUtf8(ArchiveWaitTitle));
    const QString sfx = suffix.trimmed();
    // A blank suffix returns an empty outcome with no message.
    if (sfx.isEmpty())
        return outcome;
    // The suffix becomes part of a table's name, which no parameter can carry.
    // A control character inside is refused, not cut away with the blanks.
    static const QRegularExpression nameChars(QStringLiteral("\\A\\w+\\z"));
    // The pattern is tested on the trimmed suffix and the control-character check on the untyped
    // original; "2021 03" fails the pattern because of the blank.
    if (!nameChars.match(sfx).hasMatch() || store::hasControlCharacter(suffix)) {
        d.error(QStringLiteral("Rozszerzenie \"%1\" może zawierać tylko litery, cyfry i znak _. "
                               "Nic nie zarchiwizowano.")
                    .arg(sfx));
        return outcome;
    }
    // Every copy's name must fit whole: PostgreSQL would cut a longer one
    // and two archives could then share a name.
    qsizetype longest = 0;
    // The length is counted in UTF-8 bytes, over the chosen tables only: TQ_Laboratoria (14) with
    // suffix "210315" (6) gives 14 + 1 + 6 = 21 against the dialect's limit.
    for (const auto& box : archiveBoxes())
        if (tables.contains(QString::fromUtf8(box.table), Qt::CaseInsensitive))
            longest = std::max(longest, QString::fromUtf8(box.table).toUtf8().size());
    const int limit = db.dialect().maxIdentifierLength();
    if (longest + 1 + sfx.toUtf8().size() > limit) {
        d.error(QStringLiteral("Rozszerzenie \"%1\" jest za długie: nazwa kopii tabeli może mieć najwyżej %2 znaków "
                               "(najwyżej %3 znaków rozszerzenia). Nic nie zarchiwizowano.")
                    .arg(sfx)
                    .arg(limit)
                    .arg(limit - 1 - longest));
        return outcome;
    }
    QStringList chosen;
    // Tables not in archiveBoxes are ignored; the chosen ones take the box's spelling and order.
    for (const auto& box : archiveBoxes())
        if (tables.contains(QString::fromUtf8(box.table), Qt::CaseInsensitive))
            chosen << QString::fromUtf8(box.table);
    // Nothing chosen returns an empty outcome with no message.
    if (chosen.isEmpty())
        return outcome;
    // One transaction for the whole archive: the copies show the tables at
    // one moment, between other workstations' writes, and a copy that fails
    // takes the others back with it. The tables are taken for appending
    // first (rounds first, as a transfer takes them), so that writers wait
    // for the archive and a second archive finds the first one's copies.
    try {
        store::Transaction tx(db);
        const QString isolation = db.dialect().snapshotIsolation();
        // Each dialect statement runs only when the dialect gives one.
        if (!isolation.isEmpty())
            db.execute(isolation);
        const QString wait = db.dialect().lockWait(db.lockWait());
        if (!wait.isEmpty())
            db.execute(wait);
        QStringList lockOrder = chosen;
        // removeAll returns how many were removed, so TQ_Probki moves to the front only when it
        // was chosen.
        if (lockOrder.removeAll(QStringLiteral("TQ_Probki")) > 0)
            lockOrder.prepend(QStringLiteral("TQ_Probki"));
        for (const QString& table : lockOrder) {
            const QString lock = db.dialect().lockForAppend(table);
            if (!lock.isEmpty())
                db.execute(lock);
        }
        for (const QString& table : chosen) {
            // Progress counts tables already handled, copied or refused, out of all chosen.
            d.progress(int(outcome.copied.size() + outcome.refused.size()), int(chosen.size()));
            const QString target = table + "_" + sfx;
            // A copy made earlier (the same day's archive) stays as it is.
            if (!storedTableName(db, target).isEmpty()) {
                outcome.refused << QStringLiteral("%1: Kopia %2 już istnieje.").arg(table, target);
                continue;
            }
            // A failure here throws, skips commit and reaches the catch below.
            db.execute(db.dialect().copyTable(table, target));
            outcome.copied << target;
        }
        tx.commit();
    } catch (const store::DbError& e) {
        d.error(QStringLiteral("Nic nie zarchiwizowano: %1").arg(store::describeError(e)));
        // The default outcome drops the names gathered so far, since the transaction never
        // committed.
        return {};
    }
    // Existing copies are reported only after commit; the copies made in this call stay.
    if (!outcome.refused.isEmpty())
        d.error(QStringLiteral("Nie zarchiwizowano tabel:\n") + outcome.refused.join("\n"));
    return outcome;
}

QStringList databaseTables(store::Database& db, store::Dialogs& d)
{
    store::WaitNotice wait(d, QString::fromUtf8(TableListWaitTitle));
    QStringList names = db.tables();
    // Credential tables are never offered in the list.
    names.removeIf([](const QString& t) { return store::isCredentialTable(t); });
    return names;
}

QString tablePreviewSql(store::Session& s, const QString& table, const QString& sortField)
{
    // The permission is checked before anything else; a refusal returns empty SQL after the
    // message.
    if (!s.login.permissions().tablePreview) {
        s.dialogs.message(QString::fromUtf8(PreviewRefused));
        return {};
    }
    // The preview's design caption counts as no table chosen.
    if (table.trimmed().isEmpty() || table == QLatin1String(PreviewDesignCaption))
        return {};
    QString sql;
    const bool ok = store::guarded(s.dialogs, store::OnError::ServerText, [&] {
        const QString stored = storedTableName(s.db, table);
        // A credential table is refused even when typed by name, and the message uses the typed
        // name.
        if (!stored.isEmpty() && store::isCredentialTable(stored))
            throw store::DbError(QStringLiteral("Tabela %1 nie jest dostępna w podglądzie.").arg(table.trimmed()));
        if (stored.isEmpty())
            throw store::DbError(QStringLiteral("Tabela %1 nie istnieje.").arg(table.trimmed()));
        // WHERE 1 = 0 fetches the column record without any rows.
        const QSqlRecord rec = s.db.query(QString("SELECT * FROM %1 WHERE 1 = 0").arg(stored)).record();
        QStringList order;
        static const QRegularExpression item(QStringLiteral("^(\\w+)(?:\\s+(ASC|DESC))?$"),
                                             QRegularExpression::CaseInsensitiveOption);
        const QString field = sortField.trimmed();
        // Each comma-separated part must be a column, optionally followed by ASC or DESC; "nazwa
        // desc, Kod_lab" becomes the record's spelling of each column with "DESC". A part that
        // fails throws, so typed text reaches the SQL only as a record column name or ASC/DESC.
        for (const QString& part : field.isEmpty() ? QStringList{} : field.split(',')) {
            const auto m = item.match(part.trimmed());
            const int i = m.hasMatch() ? rec.indexOf(m.captured(1)) : -1;
            if (i < 0)
                throw store::DbError(QStringLiteral("Pole sortowania \"%1\" nie jest kolumną tabeli %2. Wpisz "
                                                    "kolumny oddzielone przecinkami, każdą z ASC lub DESC albo bez.")
                                         .arg(part.trimmed(), stored));
            order << rec.fieldName(i) + (m.captured(2).isEmpty() ? QString() : " " + m.captured(2).toUpper());
        }
        sql = "SELECT * FROM " + stored + (order.isEmpty() ? QString() : " ORDER BY " + order.join(", "));
    });
    // After an error guarded has already shown the text, and empty SQL keeps the list closed.
    return ok ? sql : QString();
}

QStringList historySortOrders()
{
    return {QStringLiteral("Data"), QStringLiteral("Operator, Data"), QStringLiteral("Operator, Status"),
            QStringLiteral("Status, Data"), QStringLiteral("Status, Operator")};
}

QString historySql(const QString& dateText, const QString& sortOrder, QVariantList& params)
{
    const QStringList orders = historySortOrders();
    // Only an exact entry of the fixed list is used; anything else orders by Data.
    const QString order = orders.contains(sortOrder) ? sortOrder : orders.first();
    QString sql = QStringLiteral("SELECT * FROM TQ_Historia");
    const QString text = dateText.trimmed();
    if (!text.isEmpty()) {
        // Only the date of what was typed counts; a time typed with it is dropped.
        const QDate day = store::parseTypedDateTime(text).date();
        if (!day.isValid())
            throw store::DbError(
                QStringLiteral("\"%1\" nie jest datą. Wpisz datę w postaci %2, np. 2021-03-15 lub 15.03.2021.")
                    .arg(text, QString::fromUtf8(store::TypedDateForms)),
                store::DbErrorKind::NotDate, QStringLiteral("Data"));
        // Entries carry the full time of day: the filter takes the whole day.
        sql += QStringLiteral(" WHERE Data >= ? AND Data < ?");
        // 2021-03-15 binds Data >= 2021-03-15 and Data < 2021-03-16.
        params << day << day.addDays(1);
    }
    return sql + " ORDER BY " + order;
}

QStringList targetYears(const QDate& today, const store::HeldYears& held)
{
    return store::yearList(EarliestTargetYear, today, held);
}

QString newYearStatementText(const QString& targetYear)
{
    return "insert into TQ_laboratoria select * from (select * from TQ_lab_kopia where kod_lab not in "
           "(select kod_lab from TQ_laboratoria where rok="
           + targetYear + ")) a";
}

NewYearResult generateNewYear(store::Session& s, const QString& targetYear)
{
    auto& d = s.dialogs;
    if (targetYear.trimmed().isEmpty()) {
        d.message(QStringLiteral("Nie wybrano roku."));
        return {NewYearOutcome::NoYear};
    }
    // Both the chosen year and the session's year must be four digits; the message names the
    // target year when it is the bad one, otherwise the session's year.
    if (!validYear(targetYear) || !validYear(s.year)) {
        d.error(QStringLiteral("Rok \"%1\" nie jest rokiem z listy.").arg(validYear(targetYear) ? s.year : targetYear));
        return {NewYearOutcome::NoYear};
    }
    const int target = targetYear.toInt();
    const int source = s.year.toInt();
    // A generation that can copy nothing is refused rather than reported done.
    if (target == source) {
        d.message(newYearSameYearText(s.year));
        return {NewYearOutcome::NothingAdded};
    }
    const QString caption = QStringLiteral("Generowanie nowego roku laboratoriów");
    const QString question = QStringLiteral("Czy wygenerować nową listę ?");
    int present = 0;
    int sourceRows = 0;
    if (!store::guarded(d, store::OnError::ServerText, [&] {
            // present counts every target row; sourceRows only rows with a code, the ones the copy
            // can add.
            present = s.db.scalar("SELECT count(*) FROM TQ_Laboratoria WHERE Rok = ?", {target}).toInt();
            sourceRows = s.db.scalar("SELECT count(*) FROM TQ_Laboratoria WHERE Rok = ? AND Kod_lab IS NOT NULL",
                                     {source})
                             .toInt();
        }))
        return {NewYearOutcome::Failed};
    if (sourceRows == 0) {
        d.message(newYearEmptySourceText(s.year));
        return {NewYearOutcome::NothingAdded};
    }
    // Existing target rows add one more question; then the user must answer yes to generate, no to
    // "resign?", and give the built-in password, or nothing runs.
    if (present > 0 && !d.askYesNo(question, QStringLiteral("Pozycje laboratoriów nowego roku już są.")))
        return {NewYearOutcome::Declined};
    if (!d.askYesNo(question, caption))
        return {NewYearOutcome::Declined};
    if (d.askYesNo(QStringLiteral("Chcesz zrezygnować ?"), caption))
        return {NewYearOutcome::Declined};
    if (!store::askBuiltInPassword(d, store::BuiltInPassword::NewYear, QStringLiteral("Hasło")))
        return {NewYearOutcome::WrongPassword};
    // The statement is shown as it reads; what runs is the same with the
    // years bound.
    d.askText(QString(), QString(), newYearStatementText(targetYear));

    const store::Table* declared = store::findTable("TQ_Laboratoria");
    // Both the copy and the final insert name the declared columns in one order, so the two tables
    // line up column by column.
    const QString columns = declared->columnNames().join(", ");
    NewYearResult result{NewYearOutcome::Generated};
    const bool ok = store::guarded(d, store::OnError::ServerText, [&] {
        store::Transaction tx(s.db);
        // The copy table is dropped and built again from the declaration on each run, so it holds
        // only this run's rows.
        if (s.db.hasTable("TQ_lab_kopia"))
            s.db.execute(s.db.dialect().dropTable("TQ_lab_kopia"));
        for (const auto& sql : s.db.dialect().createTable(store::copyOf(*declared, "TQ_lab_kopia")))
            s.db.execute(sql);
        s.db.execute(QString("INSERT INTO TQ_lab_kopia (%1) SELECT %1 FROM TQ_Laboratoria WHERE Rok = ?").arg(columns),
                     {source});
        // Every copied row is moved to the target year before the final insert.
        s.db.execute("UPDATE TQ_lab_kopia SET Rok = ?", {target});
        // A NULL among the target year's codes would make NOT IN false for
        // every row: the copy would add nothing.
        result.added = s.db.execute(
            QString("INSERT INTO TQ_Laboratoria (%1) SELECT %1 FROM TQ_lab_kopia WHERE Kod_lab NOT IN "
                    "(SELECT Kod_lab FROM TQ_Laboratoria WHERE Rok = ? AND Kod_lab IS NOT NULL)")
                .arg(columns),
            {target});
        d.progress(1, 1);  // the last moment "Anuluj" can take the copy back
        tx.commit();
    });
    if (!ok)
        return {NewYearOutcome::Failed};
    // A run that adds no row is reported as NothingAdded rather than Generated, with the outcome's
    // added still 0.
    if (result.added == 0) {
        d.message(newYearNothingAddedText(s.year, targetYear));
        result.outcome = NewYearOutcome::NothingAdded;
        return result;
    }
    d.message(QStringLiteral("Nowy rok wygenerowano."));
    return result;
}

QString newYearSameYearText(const QString& year)
{
    return QStringLiteral("Rok docelowy %1 jest rokiem wybranym w selektorze: nie ma czego kopiować.").arg(year);
}

QString newYearEmptySourceText(const QString& sourceYear)
{
    return QStringLiteral("Rok %1 nie ma laboratoriów: nie ma czego kopiować.").arg(sourceYear);
}

QString newYearNothingAddedText(const QString& sourceYear, const QString& targetYear)
{
    // Names the source year first, then the target year.
    return QStringLiteral("Nie dodano żadnego laboratorium: wszystkie laboratoria roku %1 są już w roku %2.")
        .arg(sourceYear, targetYear);
}

}  // namespace admin
