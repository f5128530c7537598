#include "sheets/generation.h"

#include "sheets/rounds.h"
#include "sheets/sheettest.h"
#include "sheets/sheettypes.h"
#include "store/passwords.h"
#include "store/sharedops.h"
#include "store/dberrors.h"

#include <QSqlQuery>
#include <QVector>

namespace sheets {

namespace {

QVariant nullText()
{
    return QVariant(QMetaType::fromType<QString>());
}

// An empty text is stored as NULL.
QVariant textOrNull(const QVariant& v)
{
    return v.isNull() || v.toString().isEmpty() ? nullText() : QVariant(v.toString());
}

struct TemplateRow {
    QVariant sek, lp, skladnik, jedn, ekstrakcja, detekcja, zn1, zn2, zn3;
};

QVector<TemplateRow> templateRows(store::Database& db, const RoundInfo& round, bool checkRoundNumber)
{
    QString sql = "SELECT Sek, Lp, Skladnik, Jedn, Mineral_Ekstrakcja, Detekcja, zn1, zn2, zn3 "
                  "FROM TQ_Szablony WHERE Nr = ?";
    QVariantList params{round.nr};
    if (checkRoundNumber) {
        // Templates serve the round number their Runda ends with.
        sql += " AND " + db.dialect().like("Runda");
        params << "%" + db.dialect().escapeLike(round.code.right(1));
    }
    sql += " ORDER BY Sek, Lp, Id";
    QSqlQuery q = db.query(sql, params);
    QVector<TemplateRow> rows;
    while (q.next()) {
        auto intOrNull = [&](int i) { return q.value(i).isNull() ? QVariant() : QVariant(q.value(i).toInt()); };
        rows.push_back({intOrNull(0), intOrNull(1), textOrNull(q.value(2)), textOrNull(q.value(3)),
                        textOrNull(q.value(4)), textOrNull(q.value(5)), textOrNull(q.value(6)),
                        textOrNull(q.value(7)), textOrNull(q.value(8))});
    }
    return rows;
}

// Template rows of section 1 without a method code that no sheet can be
// given: the organiser hears of them before the laboratories do.
void warnUnreachableMethods(store::Dialogs& d, const RoundInfo& round, const QVector<TemplateRow>& rows)
{
    const SheetType* type = sheetTypeByNr(round.nr);
    if (!type)
        return;
    QStringList found;
    for (const TemplateRow& t : rows) {
        if (t.sek.isNull() || t.sek.toInt() != 1)
            continue;  // the sheet test reads section 1 only
        QStringList titles;
        for (const QString& field : unreachableMethodColumns(*type, t.lp, t.ekstrakcja, t.detekcja)) {
            const GridColumn* c = type->column(field);
            titles << (c ? c->title : field);
        }
        if (!titles.isEmpty())
            found << QStringLiteral("Lp %1 %2 (%3)").arg(t.lp.toString(), t.skladnik.toString(), titles.join(", "));
    }
    if (!found.isEmpty())
        d.message(QString::fromUtf8(UnreachableMethodWarning).arg(round.code, found.join("; ")));
}

constexpr int kColumns = 15;
// Rows per run of the bulk statement: few enough that binding stays cheap,
// enough to save round trips to a server.
constexpr int kBulkRows = 10;

QString insertSql(int rows)
{
    QStringList tuples;
    for (int i = 0; i < rows; ++i)
        tuples << "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    return "INSERT INTO TQ_Arkusze (Id, Kod_lab, Laboratorium, Runda, Nr, Rok, Sek, Lp, Skladnik, Jedn, "
           "Mineral_Ekstrakcja, Detekcja, zn1, zn2, zn3) VALUES "
           + tuples.join(", ");
}

// The two statements of a run, each prepared once.
struct SheetWriter {
    store::PreparedStatement bulk;
    store::PreparedStatement single;
    explicit SheetWriter(store::Database& db) : bulk(db, insertSql(kBulkRows)), single(db, insertSql(1)) {}

    // Writes one laboratory's sheet; returns the next free identifier.
    int write(const admin::Laboratory& lab, const RoundInfo& round, const QVector<TemplateRow>& rows, int id)
    {
        const QVariant code = textOrNull(lab.code);
        const QVariant name = textOrNull(lab.name);
        const QVariant year = round.year.isEmpty() ? QVariant() : QVariant(round.year.toInt());
        QVariantList params;
        params.reserve(kBulkRows * kColumns);
        int i = 0;
        auto add = [&](const TemplateRow& t) {
            params << id++ << code << name << round.code << round.nr << year << t.sek << t.lp << t.skladnik
                   << t.jedn << t.ekstrakcja << t.detekcja << t.zn1 << t.zn2 << t.zn3;
        };
        for (; i + kBulkRows <= rows.size(); i += kBulkRows) {
            params.clear();
            for (int k = i; k < i + kBulkRows; ++k)
                add(rows[k]);
            bulk.run(params);
        }
        for (; i < rows.size(); ++i) {
            params.clear();
            add(rows[i]);
            single.run(params);
        }
        return id;
    }
};

}  // namespace

GenerationResult generateSheets(store::Session& s, const GenerationRequest& request)
{
    store::Dialogs& d = s.dialogs;
    GenerationResult result;
    // Every press is logged, before any check; a lost entry does not stop the run.
    store::appendHistoryOrReport(s, store::history::Generation);

    std::optional<RoundInfo> round;
    if (!store::guarded(d, store::OnError::ServerText, [&] { round = findRound(s.db, request.round); }))
        return result;
    if (!round) {
        result.outcome = GenerationOutcome::NoRound;
        return result;
    }
    // Tells whether the round may be generated; shows why not.
    auto statusAllows = [&](const QString& status) {
        if (status == QLatin1String(roundstatus::Generated)) {
            d.message(QStringLiteral("Arkusze już wygenerowano."));
            if (request.allLaboratories) {
                result.outcome = GenerationOutcome::AlreadyGenerated;
                return false;
            }
        }
        if (status == QLatin1String(roundstatus::Transferred)) {
            d.message(QStringLiteral("Wyniki przekazano do badań."));
            result.outcome = GenerationOutcome::Transferred;
            return false;
        }
        return true;
    };
    if (!statusAllows(round->status))
        return result;
    if (!request.allLaboratories && store::isReservedCode(request.labCode)) {
        d.message(QStringLiteral("Arkusze generuje się tylko dla laboratoriów."));
        result.outcome = GenerationOutcome::NotALaboratory;
        return result;
    }
    // A sheet without a laboratory code belongs to no one and cannot be
    // found again; an empty list gives no code either.
    if (!request.allLaboratories && request.labCode.trimmed().isEmpty()) {
        d.message(QStringLiteral("Wybrane laboratorium nie ma kodu (Kod_lab). Nie wygenerowano arkuszy."));
        result.outcome = GenerationOutcome::NoLaboratoryCode;
        return result;
    }
    if (!d.askYesNo(QStringLiteral("Czy wygenerować arkusze ?"), QStringLiteral("Generowanie arkuszy"))) {
        result.outcome = GenerationOutcome::Declined;
        return result;
    }

    store::WaitNotice wait(d, QStringLiteral("Proszę czekać, generowanie arkuszy dla laboratoriów..."));
    d.message(request.allLaboratories ? QStringLiteral("Wygeneruję dla wszystkich laboratoriów.")
                                      : QStringLiteral("Wygeneruję dla wybranego Laboratorium."));
    try {
        store::Transaction tx(s.db);
        // The round first, then the sheets, as deletion takes them: a
        // deletion of this round now waits for this run, or this run for it.
        const std::optional<RoundInfo> now = lockRound(s.db, request.round);
        if (!now) {
            result.outcome = GenerationOutcome::NoRound;
            return result;
        }
        if (now->status != round->status && !statusAllows(now->status))
            return result;
        // Locks the sheets for appending: a second workstation generating
        // now waits here, then sees what this one wrote.
        int id = store::nextId(s.db, "TQ_Arkusze");

        QVector<admin::Laboratory> labs;
        if (request.allLaboratories) {
            // The laboratories of the round's year, whatever year the
            // caller looks at. Codes of statistics share the list but are not
            // laboratories: sheets for them would turn up among the
            // laboratories' sheets.
            store::Session ofRound(s.db, s.dialogs, now->year);
            ofRound.login = s.login;
            for (const auto& lab : admin::laboratoriesOfYear(ofRound, request.order))
                if (!store::isReservedCode(lab.code))
                    labs.push_back(lab);
        } else {
            labs.push_back({request.labCode, request.labName});
        }
        const QVector<TemplateRow> rows = templateRows(s.db, *now, request.checkTemplateRound);
        if (rows.isEmpty()) {
            d.message(QStringLiteral("Brak szablonu dla rundy %1. Nie wygenerowano arkuszy.").arg(now->code));
            result.outcome = GenerationOutcome::NothingToWrite;
            return result;
        }
        if (labs.isEmpty()) {
            d.message(QStringLiteral("Lista laboratoriów roku %1 jest pusta. Nie wygenerowano arkuszy.").arg(now->year));
            result.outcome = GenerationOutcome::NothingToWrite;
            return result;
        }
        warnUnreachableMethods(d, *now, rows);
        SheetWriter writer(s.db);
        for (const auto& lab : labs) {
            id = writer.write(lab, *now, rows, id);
            result.rows += rows.size();
            ++result.laboratories;
        }
        if (request.allLaboratories) {
            s.db.execute("UPDATE TQ_Probki SET Status = ? WHERE Probka = ?",
                         {QString(roundstatus::Generated), now->code});
            result.statusSet = true;
        }
        tx.commit();
    } catch (const store::DbError& e) {
        store::showError(d, e);
        result = {};
        result.outcome = GenerationOutcome::Failed;
        return result;
    }
    result.outcome = GenerationOutcome::Generated;
    return result;
}

DeletionResult deleteSheets(store::Session& s, const QString& roundCode)
{
    store::Dialogs& d = s.dialogs;
    DeletionResult result;
    // The same word as "Kasowanie rundy" of the calculations.
    if (!store::askBuiltInPassword(d, store::BuiltInPassword::Deletion, QStringLiteral("Podaj hasło:"))) {
        result.outcome = DeletionOutcome::WrongPassword;
        return result;
    }
    std::optional<RoundInfo> round;
    if (!store::guarded(d, store::OnError::ServerText, [&] { round = findRound(s.db, roundCode); }))
        return result;
    if (!round) {
        result.outcome = DeletionOutcome::NoRound;
        return result;
    }
    if (round->status == QLatin1String(roundstatus::Transferred)) {
        d.message(QStringLiteral("Nie można usunąć arkuszy."));
        result.outcome = DeletionOutcome::Transferred;
        return result;
    }
    const QString caption = QStringLiteral("Kasowanie arkusza");
    if (!d.askYesNo(QStringLiteral("Czy skasować arkusz ?"), caption)
        || d.askYesNo(QStringLiteral("Chcesz zrezygnować ?"), caption)) {
        result.outcome = DeletionOutcome::Declined;
        return result;
    }
    store::appendHistoryOrReport(s, store::history::SheetDeletion);

    try {
        store::Transaction tx(s.db);
        // The round row goes first: it holds the round against a transfer or
        // a generation starting on another workstation meanwhile, which take
        // the round before the sheets as well.
        const int roundRows = s.db.execute(
            "DELETE FROM TQ_Probki WHERE Probka = ? AND (Status IS NULL OR Status <> ?)",
            {round->code, QString(roundstatus::Transferred)});
        if (roundRows == 0 && findRound(s.db, round->code)) {
            d.message(QStringLiteral("Nie można usunąć arkuszy."));
            result.outcome = DeletionOutcome::Transferred;
            return result;
        }
        // The sheets of the round's own year: generation wrote them with it.
        // Sheets of the same code under another year are another round's.
        if (round->year.isEmpty())
            result.rows = s.db.execute("DELETE FROM TQ_Arkusze WHERE Runda = ? AND Rok IS NULL", {round->code});
        else
            result.rows = s.db.execute("DELETE FROM TQ_Arkusze WHERE Runda = ? AND Rok = ?",
                                       {round->code, round->year.toInt()});
        tx.commit();
    } catch (const store::DbError& e) {
        d.message(QStringLiteral("Błąd."));
        result = {};
        result.outcome = DeletionOutcome::Failed;
        result.reason = e.text();
        return result;
    }
    d.message(QStringLiteral("Usunięto"), QStringLiteral("Arkusz"));
    result.outcome = DeletionOutcome::Deleted;
    return result;
}

}  // namespace sheets
