/*
 * Runs the transfer, calculate and format commands. All three share one option parser that fills a
 * CalcArgs; each command then refuses the options it does not take and hands the session to the
 * calculation layer. transfer runs in a Session of the round's own year, with dialogs that answer
 * every yes/no question with true and pass everything else to the batch dialogs. Exit code 2 means
 * a usage problem, 1 means the work failed or found nothing, and 0 means success, with a count
 * printed to standard output.
 */
#include "cli/commands.h"

#include "calc/calculation.h"
#include "calc/transfer.h"
#include "iso/evaluation.h"
#include "sheets/rounds.h"

namespace cli {

namespace {

// The command line is the organiser's confirmation: its questions are
// answered Yes; everything shown goes to the batch dialogs.
class ConfirmedDialogs : public store::Dialogs {
public:
    // Holds the inner dialogs by reference, so it must not outlive them; runTransfer keeps it on
    // the stack beside the Context that owns them.
    explicit ConfirmedDialogs(store::Dialogs& inner) : m_inner(inner) {}
    // Returns true whatever --yes said, unlike CliDialogs::askYesNo, which depends on --yes.
    bool askYesNo(const QString&, const QString&) override { return true; }
    std::optional<QString> askText(const QString& c, const QString& p, const QString& d, bool m) override
    {
        return m_inner.askText(c, p, d, m);
    }
    void message(const QString& text, const QString& caption) override { m_inner.message(text, caption); }
    void error(const QString& text) override { m_inner.error(text); }
    void showWait(const QString&) override {}
    void closeWait() override {}
    // Forwarded, so a command that set vouchesForPasswords on the batch dialogs still vouches
    // through this wrapper.
    bool standsForPasswords() const override { return m_inner.standsForPasswords(); }

private:
    store::Dialogs& m_inner;
};

// ok turns false on the first unrecognised argument, but parsing goes on so that every bad
// argument gets reported.
struct CalcArgs {
    QString round;
    QString sample;
    calc::CalculationSettings settings;
    bool ok = true;
};

// --round R, --sample S, --year Y (also accepted before the command),
// --rsd2-zero, --test.
CalcArgs parseArgs(Context& c, const QStringList& args, const QString& command)
{
    CalcArgs a;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // An option that needs a value but comes last falls into the unknown-argument branch; for
        // example, a trailing "--round" is reported as unknown.
        const bool hasValue = i + 1 < args.size();
        if (arg == "--round" && hasValue)
            a.round = args[++i];
        else if (arg == "--sample" && hasValue)
            a.sample = args[++i];
        else if (arg == "--year" && hasValue) {
            // Changes the shared session's year directly. main already removes the first --year
            // after these command words, so this branch only sees a further one.
            c.session.setYear(args[++i]);
            c.yearGiven = true;
        } else if (arg == "--rsd2-zero")
            a.settings.rsd2Zero = true;
        else if (arg == "--test")
            a.settings.testMode = true;
        else {
            c.err << command << ": unknown argument " << arg << "\n";
            a.ok = false;
        }
    }
    return a;
}

}  // namespace

int runTransfer(Context& c, const QStringList& args)
{
    const CalcArgs a = parseArgs(c, args, "transfer");
    // transfer needs --round; --sample, --rsd2-zero and --test are parsed without error and then
    // ignored.
    if (!a.ok || a.round.isEmpty()) {
        c.err << "usage: veltra-cli transfer --round ROUND [--year YYYY]\n";
        return 2;
    }
    const auto round = sheets::findRound(c.session.db, a.round);
    // Refuses only when the round is found, --year was given explicitly, and the round records a
    // different year. For example, a round of 2025 with --year 2026 exits 1. Without --year, the
    // round's own year is used silently.
    if (round && c.yearGiven && !round->year.isEmpty() && round->year != c.session.year) {
        c.err << "Runda " << round->code << " należy do roku " << round->year << ", a podano --year "
              << c.session.year << ". Nic nie zrobiono.\n";
        return 1;
    }
    ConfirmedDialogs dialogs(c.dialogs);
    // The year is the round's own year when it records one, otherwise the session year.
    store::Session s(c.session.db, dialogs, round && !round->year.isEmpty() ? round->year : c.session.year);
    // Copies the command line's login so the transfer runs under the same operator codes.
    s.login = c.session.login;
    const calc::TransferResult r = calc::transferRound(s, a.round);
    // Any outcome other than Transferred exits 1 without a message from this function.
    if (r.outcome != calc::TransferOutcome::Transferred)
        return 1;
    c.out << calc::transferCountText(r.rows) << "\n";
    return 0;
}

int runCalculate(Context& c, const QStringList& args)
{
    const CalcArgs a = parseArgs(c, args, "calculate");
    // calculate refuses --round. With no --sample the whole year is calculated, as the message
    // below shows.
    if (!a.ok || !a.round.isEmpty()) {
        c.err << "usage: veltra-cli calculate --year YYYY [--sample SAMPLE] [--rsd2-zero] [--test]\n";
        return 2;
    }
    const calc::SeriesResult r = iso::calculateWithRecord(c.session, a.settings, a.sample);
    if (!r.ok)
        return 1;
    // Zero components means there was nothing to calculate; the message names the sample when one
    // was given, otherwise the year.
    if (r.components == 0) {
        c.err << "Brak wyników do obliczeń"
              << (a.sample.isEmpty() ? QStringLiteral(" w roku ") + c.session.year : QStringLiteral(" próbki ") + a.sample)
              << ".\n";
        return 1;
    }
    c.out << "Obliczono składników: " << r.calculated << " z " << r.components
          << " (pozostałe mają mniej niż 8 wyników).\n";
    return 0;
}

int runFormat(Context& c, const QStringList& args)
{
    const CalcArgs a = parseArgs(c, args, "format");
    // format takes only --year and --test; --rsd2-zero is accepted and has no effect here.
    if (!a.ok || !a.round.isEmpty() || !a.sample.isEmpty()) {
        c.err << "usage: veltra-cli format --year YYYY [--test]\n";
        return 2;
    }
    const int rows = calc::formatYear(c.session, a.settings.testMode);
    // A negative row count is how formatYear reports failure.
    if (rows < 0)
        return 1;
    c.out << "Sformatowano wierszy: " << rows << "\n";
    return 0;
}

}  // namespace cli
