/*
 * Runs the table and confirmations commands. runTable takes the table kind as its first argument
 * and builds a pivot from the session's calculation for one sample. It hands the pivot to
 * writeTable, which prints the table's notes to standard error and writes the table as an XLSX
 * file, a CSV file or CSV on standard output. runConfirmations lists the sheet approvals of one
 * round, separated by tabs. Usage errors return 2; an empty table or a failed write returns 1.
 */
#include "cli/commands.h"

#include "results/confirmations.h"
#include "results/pivot.h"

#include <QFile>

namespace cli {

int runTable(Context& c, const QStringList& args)
{
    static const char* usage =
        "usage: veltra-cli table mean|z|zeta|methods --year YYYY --sample SAMPLE [--rsd] [--csv FILE|--xlsx FILE]\n";
    if (args.isEmpty()) {
        c.err << usage;
        return 2;
    }
    const QString which = args.first();
    // Every path that goes on past the checks below sets kind; an unknown first word returns
    // before kind is read.
    results::PivotKind kind;
    if (which == "mean")
        kind = results::PivotKind::Mean;
    else if (which == "z")
        kind = results::PivotKind::ZScore;
    else if (which == "zeta")
        kind = results::PivotKind::Zeta;
    else if (which == "methods")
        kind = results::PivotKind::Methods;
    else {
        c.err << usage;
        return 2;
    }
    QString sample, csv, xlsx;
    // RSD2 is the default; --rsd switches the table to RSD.
    results::RsdSwitch rsd = results::RsdSwitch::Rsd2;
    // Parsing starts at 1 because args[0] is the table kind.
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--sample" && hasValue)
            sample = args[++i];
        else if (arg == "--csv" && hasValue)
            csv = args[++i];
        else if (arg == "--xlsx" && hasValue)
            xlsx = args[++i];
        else if (arg == "--rsd")
            rsd = results::RsdSwitch::Rsd;
        else {
            c.err << "table: unknown argument " << arg << "\n" << usage;
            return 2;
        }
    }
    // --csv and --xlsx exclude each other, so giving both is a usage error.
    if (sample.isEmpty() || (!csv.isEmpty() && !xlsx.isEmpty())) {
        c.err << usage;
        return 2;
    }
    const results::PivotTable t = results::buildPivot(c.session.db, kind, results::pivotInput(c.session, sample, rsd));
    // An empty table is still written, with a message on standard error, and writeTable then
    // returns 1.
    if (t.empty())
        c.err << results::emptyTableMessage(kind, sample) << "\n";
    return writeTable(c, t, csv, xlsx);
}

int writeTable(Context& c, const results::PivotTable& t, const QString& csv, const QString& xlsx)
{
    // Beside the table, not in it: the CSV stays a table.
    for (const QString& note : t.notes)
        c.err << note << "\n";
    // When an XLSX path is given, no CSV is written or printed.
    if (!xlsx.isEmpty()) {
        QString error;
        if (!results::exportPivot(t, xlsx, &error)) {
            c.err << "Nie zapisano pliku " << xlsx << ": " << error << "\n";
            return 1;
        }
        return t.empty() ? 1 : 0;
    }
    const QString text = results::pivotCsv(t);
    // With no --csv, or with "-", the CSV text goes to standard output.
    if (csv.isEmpty() || csv == "-") {
        c.out << text;
    } else {
        QFile f(csv);
        // The file is truncated first, so a shorter table leaves no tail of an older one; a failed
        // open or write is reported with errorString and returns 1.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text.toUtf8()) < 0) {
            c.err << "Nie zapisano pliku " << csv << ": " << f.errorString() << "\n";
            return 1;
        }
    }
    return t.empty() ? 1 : 0;
}

int runConfirmations(Context& c, const QStringList& args)
{
    static const char* usage = "usage: veltra-cli confirmations --year YYYY --round ROUND\n";
    QString round;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == "--round" && i + 1 < args.size())
            round = args[++i];
        else {
            c.err << "confirmations: unknown argument " << args[i] << "\n" << usage;
            return 2;
        }
    }
    if (round.isEmpty()) {
        c.err << usage;
        return 2;
    }
    const QVector<results::Confirmation> list = results::confirmations(c.session, round);
    // The header is printed even when the list is empty; that case is reported on standard error
    // and still returns 0.
    c.out << "Runda\tTermin_badan\tData_zatw\tZatwierdzil\tKod_lab\tLaboratorium\n";
    // The deadline is shown as a date only and the approval time to the second; a null value gives
    // an invalid date, which prints as an empty field.
    for (const auto& r : list)
        c.out << r.runda << "\t" << r.terminBadan.toDateTime().toString("yyyy-MM-dd") << "\t"
              << r.dataZatw.toDateTime().toString("yyyy-MM-dd hh:mm:ss") << "\t" << r.zatwierdzil.toString() << "\t"
              << r.kodLab << "\t" << r.laboratorium << "\n";
    if (list.isEmpty())
        c.err << "Brak arkuszy rundy " << round << " laboratoriów z listy roku " << c.session.year << ".\n";
    return 0;
}

}  // namespace cli
