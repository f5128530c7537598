/*
 * Runs the rounds and sheets commands. sheets generate and delete first go through roundOfCommand,
 * which moves the session to the round's year. enter, test and approve find the laboratory's sheet
 * through sheetOf instead. Operations that ask questions run on a second store::Session over the
 * same database, whose CliDialogs answer from the command line. Handlers return 0 on success, 1 on
 * a failure whose reason was printed, and 2 on wrong usage.
 */
#include "cli/commands.h"

#include "store/inputlimits.h"

#include "admin/labs.h"
#include "sheets/generation.h"
#include "sheets/rounds.h"
#include "sheets/sheetentry.h"
#include "sheets/sheetops.h"
#include "store/sharedops.h"

#include <QFile>
#include <QSqlQuery>

namespace cli {

namespace {

// Shared by rounds add and sheets generate when the operation reports that its question was
// declined.
void printDeclined(Context& c)
{
    c.out << "Nothing done (questions are answered Yes with --yes).\n";
}

// Shown whenever a round code is not found; the example code uses the session year, so it matches
// the year in use.
void printNoRound(Context& c, const QString& code)
{
    c.err << "No round " << code << "; round codes are written as `rounds list` shows them, e.g. \"GM "
          << c.session.year << ".1\".\n";
}

// The round a sheets command acts on. Its own year governs the command: the
// session takes it, and a --year that says otherwise is refused rather than
// guessed at. Prints why when there is none.
std::optional<sheets::RoundInfo> roundOfCommand(Context& c, const QString& code)
{
    const std::optional<sheets::RoundInfo> round = sheets::findRound(c.session.db, code);
    if (!round) {
        printNoRound(c, code);
        return std::nullopt;
    }
    // c.yearGiven tells an explicit --year from the default, so only an explicit one can conflict
    // with the round.
    if (c.yearGiven && round->year != c.session.year) {
        c.err << "Runda " << round->code << " należy do roku " << round->year << ", a podano --year "
              << c.session.year << ". Nic nie zrobiono.\n";
        return std::nullopt;
    }
    // Later steps of the command read this year, such as the laboratory list used by sheets
    // generate.
    c.session.setYear(round->year);
    return round;
}

// The sheet of laboratory `lab` in round `code`: the round's own year and
// number, its sheet type.
std::optional<sheets::SheetRef> sheetOf(Context& c, const QString& code, const QString& lab)
{
    // Unlike roundOfCommand, this neither checks --year nor changes the session year, because the
    // selection carries the round's own year.
    const std::optional<sheets::RoundInfo> round = sheets::findRound(c.session.db, code);
    if (!round) {
        printNoRound(c, code);
        return std::nullopt;
    }
    sheets::SheetRef ref;
    ref.nr = round->nr;
    // The round number is the part of the code after its last dot, so "GM YYYY.1" gives "1".
    ref.selection = {sheets::SheetSource::Sheets, round->year, lab, round->code.section('.', -1)};
    return ref;
}

QString rowName(const sheets::StoredRow& row)
{
    // Names a row in messages from its lp and skladnik columns.
    return QString("Lp %1, %2").arg(row.value("lp").toString(), row.value("skladnik").toString());
}

int enterSheet(Context& c, const QString& round, const QString& lab, const QString& path)
{
    // A regular file of a text file's size only: a pipe or a device given
    // by mistake is refused at once instead of being read without end.
    QByteArray text;
    QString error;
    // A failed read reports its reason and returns 1 before the round is even looked up.
    if (!store::readInputFile(path, store::kMaxTextFileBytes, text, &error)) {
        c.err << error << "\n";
        return 1;
    }
    const auto sheet = sheetOf(c, round, lab);
    if (!sheet)
        return 1;
    const sheets::EntryResult r = sheets::enterResultsFromFile(c.session, *sheet, text);
    // Problems are printed whether or not anything was written; a problem tied to a line is
    // prefixed with path:line.
    for (const auto& p : r.problems)
        c.err << (p.line > 0 ? QString("%1:%2: ").arg(path).arg(p.line) : QString()) << p.text << "\n";
    if (!r.written) {
        c.err << "Nothing written.\n";
        // Standard error is flushed here, so the problems and this line are out before the failure
        // is returned.
        c.err.flush();
        return 1;
    }
    // One row prints as "1 row" and any other count as "N rows".
    c.out << r.rows << (r.rows == 1 ? " row" : " rows") << " of the sheet of " << lab << " in " << round << " written.\n";
    return 0;
}

int testSheet(Context& c, const QString& round, const QString& lab)
{
    const auto sheet = sheetOf(c, round, lab);
    if (!sheet)
        return 1;
    const QVector<sheets::StoredRow> rows = sheets::storedSheet(c.session, *sheet);
    if (rows.isEmpty()) {
        c.err << "No sheet of " << lab << " in " << round << ".\n";
        return 1;
    }
    // The test reports the failing row as a zero-based index, which is printed plus one below.
    const sheets::SheetTestResult r = sheets::testStoredSheet(*sheets::sheetTypeByNr(sheet->nr), rows);
    if (r.passed) {
        c.out << "Sheet of " << lab << " in " << round << ": test passed (" << rows.size() << " rows).\n";
        return 0;
    }
    c.out << r.message << "\n" << "  at row " << r.row + 1 << " (" << rowName(rows[r.row]) << ")\n";
    return 1;
}

int approveSheet(Context& c, const QString& round, const QString& lab, bool withdraw)
{
    const auto sheet = sheetOf(c, round, lab);
    if (!sheet)
        return 1;
    // The answer to "Czy chcesz zatwierdzić arkusz ?" is the command itself.
    CliDialogs answered(c.out, c.err, !withdraw);
    // The new session takes the CLI session's database, login and year; only its dialogs differ.
    // CliDialogs answers Yes when approving and No when withdrawing.
    store::Session s(c.session.db, answered, c.session.year);
    s.login = c.session.login;
    const sheets::ApprovalResult r = sheets::pressApproval(s, *sheet);
    switch (r.outcome) {
    case sheets::ApprovalOutcome::Approved: c.out << "Sheet of " << lab << " in " << round << " approved.\n"; return 0;
    case sheets::ApprovalOutcome::Withdrawn:
        c.out << "Approval of the sheet of " << lab << " in " << round << " withdrawn.\n";
        return 0;
    // Only the failing row is added here, and only when its index lies within the rows read back.
    case sheets::ApprovalOutcome::TestFailed: {
        const QVector<sheets::StoredRow> rows = sheets::storedSheet(c.session, *sheet);
        if (r.test.row >= 0 && r.test.row < rows.size())
            c.out << "  at row " << r.test.row + 1 << " (" << rowName(rows[r.test.row]) << ")\n";
        return 1;
    }
    default: return 1;  // the reason was printed
    }
}

}  // namespace

int runRounds(Context& c, const QStringList& args)
{
    // args.value(0) gives an empty string when there are no arguments, which falls through to the
    // usage text.
    const QString sub = args.value(0);
    if (sub == "add" && args.size() == 3) {
        // The prefix is upper-cased, so "gm" and "GM" declare the same round.
        const sheets::AddRoundResult r = sheets::addRound(c.session, args[1].toUpper(), args[2]);
        switch (r.outcome) {
        case sheets::AddRoundOutcome::Added: c.out << "Round " << r.code << " declared.\n"; return 0;
        case sheets::AddRoundOutcome::Declined: printDeclined(c); return 1;
        default: return 1;  // the reason was printed
        }
    }
    if (sub == "list" && args.size() == 1) {
        QVariantList params;
        // roundsListSql fills params for the query it returns.
        QSqlQuery q = c.session.db.query(sheets::roundsListSql(c.session, params), params);
        int n = 0;
        while (q.next()) {
            const QString code = q.value("Probka").toString();
            // One count query runs per listed round, limited to the session year as a number.
            const int sheetRows = c.session.db
                                      .scalar("SELECT count(*) FROM TQ_Arkusze WHERE Runda = ? AND Rok = ?",
                                              {code, c.session.year.toInt()})
                                      .toInt();
            const QDate deadline = q.value("Termin_badan").toDate();
            c.out << code.leftJustified(12) << " type " << QString::number(q.value("Nr").toInt()).rightJustified(2)
                  << "  status " << q.value("Status").toString().leftJustified(2) << "  deadline "
                  << (deadline.isValid() ? deadline.toString("yyyy-MM-dd") : QString("-").leftJustified(10))
                  << "  sheet rows " << sheetRows << "\n";
            ++n;
        }
        c.out << n << " round(s) in " << c.session.year << ".\n";
        return 0;
    }
    c.err << "usage: rounds add PREFIX NUMBER | rounds list\n";
    return 2;
}

int runSheets(Context& c, const QStringList& argsIn)
{
    QStringList args = argsIn;
    const QString sub = args.value(0);
    // generate takes either the round alone or the round followed by --lab and a laboratory code.
    if (sub == "generate" && (args.size() == 2 || (args.size() == 4 && args[2] == "--lab"))) {
        if (!roundOfCommand(c, args[1]))
            return 1;
        sheets::GenerationRequest req;
        req.round = args[1];
        if (args.size() == 4) {
            req.allLaboratories = false;
            req.labCode = args[3];
            bool found = false;
            // Codes match without regard to case, and the stored code and name replace what was
            // typed; the loop does not stop at a match, so the last match wins.
            for (const auto& lab : admin::laboratoriesOfYear(c.session))
                if (lab.code.compare(req.labCode, Qt::CaseInsensitive) == 0) {
                    req.labCode = lab.code;
                    req.labName = lab.name;
                    found = true;
                }
            if (!found) {
                c.err << "No laboratory " << args[3] << " in the list of " << c.session.year << ".\n";
                return 1;
            }
        }
        const sheets::GenerationResult r = sheets::generateSheets(c.session, req);
        switch (r.outcome) {
        case sheets::GenerationOutcome::Generated:
            c.out << "Round " << req.round << ": " << r.rows << " sheet rows written for " << r.laboratories
                  << (r.laboratories == 1 ? " laboratory" : " laboratories") << (r.statusSet ? "; status Ge" : "") << ".\n";
            return 0;
        case sheets::GenerationOutcome::NoRound: printNoRound(c, req.round); return 1;
        case sheets::GenerationOutcome::Declined: printDeclined(c); return 1;
        default: return 1;
        }
    }
    if (sub == "delete" && args.size() == 3 && args[2] == "--confirm") {
        if (!roundOfCommand(c, args[1]))
            return 1;
        // The flag stands for the password and both answers.
        CliDialogs confirmed(c.out, c.err, true);
        confirmed.vouchesForPasswords = true;
        store::Session s(c.session.db, confirmed, c.session.year);
        s.login = c.session.login;
        const sheets::DeletionResult r = sheets::deleteSheets(s, args[1]);
        switch (r.outcome) {
        case sheets::DeletionOutcome::Deleted:
            c.out << "Round " << args[1] << " deleted with " << r.rows << " sheet rows.\n";
            return 0;
        case sheets::DeletionOutcome::NoRound: printNoRound(c, args[1]); return 1;
        case sheets::DeletionOutcome::Failed:
            // "Błąd." went to standard output, as the window shows it; the
            // reason is for whoever reads the log.
            c.err << r.reason << "\n";
            return 1;
        default: return 1;
        }
    }
    // enter, test and approve skip roundOfCommand, so they leave the session year as it was.
    if (sub == "enter" && args.size() == 4)
        return enterSheet(c, args[1], args[2], args[3]);
    if (sub == "test" && args.size() == 3)
        return testSheet(c, args[1], args[2]);
    // A fourth argument is accepted only as --withdraw, which turns approval into withdrawal.
    if (sub == "approve" && (args.size() == 3 || (args.size() == 4 && args[3] == "--withdraw")))
        return approveSheet(c, args[1], args[2], args.size() == 4);
    c.err << "usage: sheets generate ROUND [--lab KOD] | sheets delete ROUND --confirm\n"
             "       sheets enter ROUND KOD FILE | sheets test ROUND KOD | sheets approve ROUND KOD [--withdraw]\n";
    return 2;
}

}  // namespace cli
