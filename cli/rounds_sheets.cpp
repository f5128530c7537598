#include "cli/commands.h"

#include "admin/labs.h"
#include "sheets/generation.h"
#include "sheets/rounds.h"
#include "store/sharedops.h"

#include <QSqlQuery>

namespace cli {

namespace {

void printDeclined(Context& c)
{
    c.out << "Nothing done (questions are answered Yes with --yes).\n";
}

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
    if (c.yearGiven && round->year != c.session.year) {
        c.err << "Runda " << round->code << " należy do roku " << round->year << ", a podano --year "
              << c.session.year << ". Nic nie zrobiono.\n";
        return std::nullopt;
    }
    c.session.setYear(round->year);
    return round;
}

}  // namespace

int runRounds(Context& c, const QStringList& args)
{
    const QString sub = args.value(0);
    if (sub == "add" && args.size() == 3) {
        const sheets::AddRoundResult r = sheets::addRound(c.session, args[1].toUpper(), args[2]);
        switch (r.outcome) {
        case sheets::AddRoundOutcome::Added: c.out << "Round " << r.code << " declared.\n"; return 0;
        case sheets::AddRoundOutcome::Declined: printDeclined(c); return 1;
        default: return 1;  // the reason was printed
        }
    }
    if (sub == "list" && args.size() == 1) {
        QVariantList params;
        QSqlQuery q = c.session.db.query(sheets::roundsListSql(c.session, params), params);
        int n = 0;
        while (q.next()) {
            const QString code = q.value("Probka").toString();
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
    if (sub == "generate" && (args.size() == 2 || (args.size() == 4 && args[2] == "--lab"))) {
        if (!roundOfCommand(c, args[1]))
            return 1;
        sheets::GenerationRequest req;
        req.round = args[1];
        if (args.size() == 4) {
            req.allLaboratories = false;
            req.labCode = args[3];
            bool found = false;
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
        confirmed.password = QString::fromLatin1(sheets::SheetDeletionPassword);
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
    c.err << "usage: sheets generate ROUND [--lab KOD] | sheets delete ROUND --confirm\n";
    return 2;
}

}  // namespace cli
