/*
 * Runs three administration commands from the command line: archiving tables under a suffix,
 * generating a new year's laboratories, and printing the operation history. Each command first
 * rejects any option it does not know, printing its usage and returning 2, then reads option
 * values and hands the work to the admin operations. The exit code is 0 on success, 1 when the
 * operation reported errors, was declined or did nothing, and 2 for unusable arguments.
 */
#include "cli/commands.h"

#include "admin/operations.h"
#include "store/dberrors.h"

#include <QDateTime>
#include <QSqlQuery>

namespace cli {

namespace {

// Values of an option: what follows it up to the next option, commas
// separating values as well.
QStringList optionValues(const QStringList& args, const QString& option, bool* given = nullptr)
{
    QStringList values;
    // Only the first occurrence of the option counts; for example "--tables a,b c --suffix x"
    // yields a, b and c, and empty parts such as in "a,,b" are skipped.
    const int at = args.indexOf(option);
    // given is true even when no values follow the option.
    if (given)
        *given = at >= 0;
    if (at < 0)
        return values;
    for (int i = at + 1; i < args.size() && !args[i].startsWith("--"); ++i)
        for (const auto& v : args[i].split(',', Qt::SkipEmptyParts))
            values << v.trimmed();
    return values;
}

bool onlyKnownOptions(Context& c, const QStringList& args, const QStringList& known, const char* usage)
{
    // Only arguments starting with "--" are checked, so values are never rejected here.
    for (const auto& a : args)
        if (a.startsWith("--") && !known.contains(a)) {
            c.err << "unknown option " << a << "\n" << usage;
            return false;
        }
    return true;
}

}  // namespace

int runArchive(Context& c, const QStringList& args)
{
    const char* usage = "usage: archive [--suffix YYMMDD] [--tables TABLE|BOX,...]\n"
                        "  tables: TQ_Badania TQ_Arkusze TQ_Szablony TQ_Probki TQ_Personel TQ_Laboratoria "
                        "TQ_Skladniki TQ_Pilot\n"
                        "  (or the boxes' names); without --tables the boxes ticked at start\n";
    if (!onlyKnownOptions(c, args, {"--suffix", "--tables"}, usage))
        return 2;
    bool suffixGiven = false, tablesGiven = false;
    const QStringList suffixes = optionValues(args, "--suffix", &suffixGiven);
    // A bare "--suffix" with no value gives an empty suffix, which is refused further down.
    const QString suffix = suffixGiven ? suffixes.value(0) : admin::archiveSuffix(QDate::currentDate());
    QStringList tables;
    const QStringList named = optionValues(args, "--tables", &tablesGiven);
    // Without --tables, the boxes ticked at start are taken; with --tables, even with no names
    // after it, none of them are.
    for (const auto& box : admin::archiveBoxes()) {
        if (!tablesGiven && box.tickedAtStart)
            tables << box.table;
    }
    // Each name matches a box's table or caption, ignoring case, and the last matching box wins; a
    // name given twice is added twice, and an unknown name stops the command before anything is
    // archived.
    for (const auto& n : named) {
        QString table;
        for (const auto& box : admin::archiveBoxes())
            if (n.compare(box.table, Qt::CaseInsensitive) == 0
                || n.compare(QString::fromUtf8(box.caption), Qt::CaseInsensitive) == 0)
                table = box.table;
        if (table.isEmpty()) {
            c.err << "Tabela " << n << " nie jest archiwizowana.\n" << usage;
            return 2;
        }
        tables << table;
    }
    // Checked after the tables, so a wrong table name is reported first.
    if (suffix.trimmed().isEmpty()) {
        c.err << "Puste rozszerzenie: nic nie zarchiwizowano.\n";
        return 1;
    }
    const admin::ArchiveOutcome out = admin::archiveTables(c.session.db, c.dialogs, suffix, tables);
    for (const auto& t : out.copied)
        c.out << t << "\n";
    // Copied tables are printed even when some failed; the exit code comes from the errors counted
    // by the dialogs.
    return c.dialogs.errors > 0 ? 1 : 0;
}

int runNewYear(Context& c, const QStringList& args)
{
    const char* usage = "usage: new-year [--from YEAR] --to YEAR   (questions are answered Yes with --yes)\n";
    if (!onlyKnownOptions(c, args, {"--from", "--to"}, usage))
        return 2;
    const QStringList from = optionValues(args, "--from");
    const QStringList to = optionValues(args, "--to");
    // Exactly one --to value and at most one --from value are allowed; "--from a,b" counts as two
    // and is refused.
    if (to.size() != 1 || from.size() > 1) {
        c.err << usage;
        return 2;
    }
    if (!from.isEmpty())
        c.session.setYear(from.first());
    // The command line stands for the password.
    c.dialogs.vouchesForPasswords = true;
    const admin::NewYearResult r = admin::generateNewYear(c.session, to.first());
    switch (r.outcome) {
    case admin::NewYearOutcome::Generated:
        c.out << "Laboratoria " << c.session.year << " -> " << to.first() << ": dodano " << r.added << "\n";
        return 0;
    case admin::NewYearOutcome::Declined:
        c.out << "Nothing done (questions are answered Yes with --yes).\n";
        return 1;
    case admin::NewYearOutcome::NothingAdded:
        // The reason went out as the message.
        return 1;
    default: return 1;
    }
}

int runHistory(Context& c, const QStringList& args)
{
    const char* usage = "usage: history [--date YYYY-MM-DD] [--sort \"Operator, Data\"]\n";
    if (!onlyKnownOptions(c, args, {"--date", "--sort"}, usage))
        return 2;
    // Unlike the other commands, --date and --sort take only the next argument, so a sort order
    // with spaces must be one quoted argument; a missing value reads as an empty string.
    const int dateAt = args.indexOf("--date");
    const int sortAt = args.indexOf("--sort");
    const QString date = dateAt >= 0 ? args.value(dateAt + 1) : QString();
    const QString sort = sortAt >= 0 ? args.value(sortAt + 1) : admin::historySortOrders().first();
    // The sort order must equal a listed order exactly, letter case included.
    if (!admin::historySortOrders().contains(sort)) {
        c.err << "Nieznany porządek \"" << sort << "\"; do wyboru: " << admin::historySortOrders().join(" | ")
              << "\n";
        return 2;
    }
    QVariantList params;
    QString sql;
    try {
        // historySql fills params alongside the SQL text; a DbError thrown while building it is
        // treated as unusable arguments.
        sql = admin::historySql(date, sort, params);
    } catch (const store::DbError& e) {
        c.err << e.text() << "\n";
        return 2;
    }
    QSqlQuery q = c.session.db.query(sql, params);
    // Prints one tab-separated line per row: Lp, the date and time, Status and Operator.
    while (q.next())
        c.out << q.value("Lp").toString() << "\t"
              << q.value("Data").toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) << "\t"
              << q.value("Status").toString() << "\t" << q.value("Operator").toString() << "\n";
    return 0;
}

}  // namespace cli
