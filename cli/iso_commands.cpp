/*
 * Runs the iso command family. runIso takes the subcommand word, reads every remaining argument as
 * a "--name value" pair from one fixed list into a hash, and dispatches to one helper per
 * subcommand. Each helper checks its own required options and prints kIsoUsage with exit 2 when
 * they are missing. Results go to standard output as tab-separated lines or through writeTable,
 * while remarks go to standard error. Most helpers exit 1 when the result is empty or the work
 * failed.
 */
#include "cli/commands.h"

#include "iso/evaluation.h"
#include "iso/homogeneity.h"
#include "iso/labreport.h"
#include "iso/drawing/labreportwriters.h"
#include "iso/performance.h"
#include "iso/scores.h"
#include "results/pivot.h"
#include "store/dberrors.h"

#include <QFile>

namespace cli {

namespace {

// Printed for any usage problem in this family, including a subcommand word that matches nothing.
const char* const kIsoUsage =
    "usage: veltra-cli iso homogeneity --year YYYY --sample SAMPLE\n"
    "       veltra-cli iso import --year YYYY --sample SAMPLE --component NAME --file F.xlsx [--study H|1|2]\n"
    "                  [--first-column N]\n"
    "       veltra-cli iso assigned --year YYYY --sample SAMPLE [--score zprime|zeta|en] [--csv FILE|--xlsx FILE]\n"
    "       veltra-cli iso estimators --year YYYY --sample SAMPLE\n"
    "       veltra-cli iso performance [--lab KOD] [--from YYYY] [--to YYYY] [--by component|method]\n"
    "       veltra-cli iso evaluations --year YYYY     the records of the year's full calculations\n"
    "       veltra-cli iso rerun --id N                recalculate a record from its rows and compare\n"
    "       veltra-cli iso lab-report --year YYYY --round ROUND --out FOLDER [--lab KOD]\n"
    "                  each laboratory's confidential report of the round (.docx and .pdf)\n";

// "--name value" pairs; false (with the usage told) for anything else.
bool readOptions(Context& c, const QStringList& args, const QStringList& names, QHash<QString, QString>& values)
{
    // Every argument must be a listed name followed by a value, so no option here can stand alone.
    // A repeated name keeps the last value; "--sample A --sample B" gives B. The value is not
    // inspected, so it may itself start with "--".
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (!names.contains(args[i]) || i + 1 >= args.size()) {
            c.err << "iso: unknown argument " << args[i] << "\n" << kIsoUsage;
            return false;
        }
        values.insert(args[i], args[i + 1]);
        ++i;
    }
    return true;
}

QString number(const std::optional<double>& v)
{
    // Six significant digits, for example 0.1234567 becomes "0.123457"; an absent value prints as
    // an empty field.
    return v ? QString::number(*v, 'g', 6) : QString();
}

int homogeneity(Context& c, const QString& sample)
{
    const QStringList lines = iso::studyLines(iso::sampleStudies(c.session, sample));
    for (const QString& line : lines)
        c.out << line << "\n";
    // A single line is taken to mean no measurements were found; it is still printed before the
    // exit 1.
    if (lines.size() == 1) {
        c.err << "Brak pomiarów jednorodności próbki " << sample << ".\n";
        return 1;
    }
    return 0;
}

int importStudy(Context& c, const QHash<QString, QString>& o)
{
    const QString sample = o.value("--sample"), component = o.value("--component"), file = o.value("--file");
    if (sample.isEmpty() || component.isEmpty() || file.isEmpty()) {
        c.err << kIsoUsage;
        return 2;
    }
    // The study defaults to H; H, 1 and 2 map to homogeneity, first stability and second
    // stability, and anything else is a usage error.
    const QString code = o.value("--study", "H");
    iso::Study study;
    if (code == "H")
        study = iso::Study::Homogeneity;
    else if (code == "1")
        study = iso::Study::StabilityFirst;
    else if (code == "2")
        study = iso::Study::StabilitySecond;
    else {
        c.err << kIsoUsage;
        return 2;
    }
    std::vector<iso::ItemMeasurements> items;
    QString error;
    // --first-column defaults to 1; a non-numeric value converts to 0 through toInt.
    if (!iso::readMeasurementWorkbook(file, o.value("--first-column", "1").toInt(), items, &error)) {
        c.err << error << "\n";
        return 1;
    }
    iso::saveMeasurements(c.session, sample, component, study, items);
    c.out << "Zapisano pomiary " << items.size() << " próbek.\n";
    return 0;
}

int assigned(Context& c, const QHash<QString, QString>& o)
{
    const QString sample = o.value("--sample");
    // The score defaults to zprime; only zprime, zeta and en are accepted.
    const QString which = o.value("--score", "zprime");
    iso::UncertaintyScore kind;
    if (which == "zprime")
        kind = iso::UncertaintyScore::ZPrime;
    else if (which == "zeta")
        kind = iso::UncertaintyScore::Zeta;
    else if (which == "en")
        kind = iso::UncertaintyScore::En;
    else {
        c.err << kIsoUsage;
        return 2;
    }
    // A sample is required, and --csv and --xlsx are mutually exclusive. With neither, writeTable
    // sends CSV to standard output.
    if (sample.isEmpty() || (o.contains("--csv") && o.contains("--xlsx"))) {
        c.err << kIsoUsage;
        return 2;
    }
    // The check of the assigned value goes beside the table, not into it.
    for (const iso::ComponentData& d : iso::readSample(c.session, sample)) {
        const iso::AssignedValueCheck a = iso::checkAssignedValue(d);
        // known false prints that there is no data; otherwise adequate chooses between the two
        // comparisons of u(xpt) with 0.3 sigma_pt.
        c.err << d.name() << ": u(xpt) = " << number(a.uxpt) << ", sigma_pt = " << number(a.sigmaPt) << ", "
              << (!a.known ? QStringLiteral("brak danych") : a.adequate ? QString::fromUtf8("u(xpt) ≤ 0,3σpt")
                                                                         : QString::fromUtf8("u(xpt) > 0,3σpt"))
              << "\n";
    }
    return writeTable(c, iso::uncertaintyScoreTable(c.session, sample, kind), o.value("--csv"), o.value("--xlsx"));
}

int estimators(Context& c, const QString& sample)
{
    const QVector<iso::EstimatorComparison> list = iso::compareEstimators(c.session, sample);
    // The header has one xpt and s pair per estimator, in Estimator order. Each row writes its
    // estimates in list order, so the columns line up only when every estimates list follows that
    // order.
    c.out << "Skladnik\tn";
    for (int k = 0; k < iso::EstimatorCount; ++k)
        c.out << "\t" << iso::estimatorName(iso::Estimator(k)) << " xpt\ts";
    c.out << "\n";
    for (const auto& e : list) {
        c.out << e.component << "\t" << e.n;
        for (const auto& est : e.estimates)
            c.out << "\t" << (est.available ? QString::number(est.xpt, 'g', 6) : QString()) << "\t"
                  << (est.available ? QString::number(est.s, 'g', 6) : QString());
        c.out << "\n";
    }
    // A second table lists each laboratory in differing with its result to 10 significant digits
    // and its z scores to two decimals; a missing score is left empty.
    c.out << "\nSkladnik\tKod_lab\tWynik\tz A\tz nIQR\tz MADe\n";
    for (const auto& e : list)
        for (const auto& d : e.differing) {
            c.out << e.component << "\t" << d.lab << "\t" << QString::number(d.x, 'g', 10);
            for (const auto& z : d.z)
                c.out << "\t" << (z ? QString::number(*z, 'f', 2) : QString());
            c.out << "\n";
        }
    // Exit 1 when the sample has no components to compare.
    return list.isEmpty() ? 1 : 0;
}

int performance(Context& c, const QHash<QString, QString>& o)
{
    iso::PerformanceQuery q;
    q.lab = o.value("--lab");
    // A missing or non-numeric --from or --to becomes 0.
    q.fromYear = o.value("--from").toInt();
    q.toYear = o.value("--to").toInt();
    // Grouping is by component by default; "method" switches it, and any other value is a usage
    // error.
    const QString by = o.value("--by", "component");
    if (by == "method")
        q.grouping = iso::Grouping::Method;
    else if (by != "component") {
        c.err << kIsoUsage;
        return 2;
    }
    const QVector<iso::PerformanceSummary> rows = iso::performance(c.session.db, q);
    for (const QString& line : iso::performanceLines(rows))
        c.out << line << "\n";
    return rows.isEmpty() ? 1 : 0;
}

int evaluations(Context& c)
{
    // The session year is converted to a number, and main has already checked that any given year
    // is four digits.
    const QVector<iso::EvaluationRecord> list = iso::evaluationRecords(c.session.db, c.session.year.toInt());
    c.out << "Id\tData\tKod_operatora\tWersja\tZakres\tRSD2=0\tTest\tWierszy\tHash_wej\tHash_wyn\n";
    for (const auto& r : list)
        c.out << r.id << "\t" << r.when.toString("yyyy-MM-dd hh:mm:ss") << "\t" << r.who << "\t" << r.version << "\t"
              << r.scope << "\t" << (r.rsd2Zero ? 1 : 0) << "\t" << (r.testMode ? 1 : 0) << "\t" << r.rows << "\t"
              << r.inputHash << "\t" << r.outputHash << "\n";
    return list.isEmpty() ? 1 : 0;
}

int rerun(Context& c, const QString& id)
{
    bool ok = false;
    // --id must be an integer; anything else is a usage error.
    const int recordId = id.toInt(&ok);
    if (!ok) {
        c.err << kIsoUsage;
        return 2;
    }
    const iso::Rerun r = iso::rerunAndCompare(c.session.db, recordId);
    if (!r.found) {
        c.err << "Nie ma zapisu obliczenia " << recordId << ".\n";
        return 1;
    }
    // Three separate verdicts: stored inputs against the record, stored results against the
    // record, and a fresh calculation against the record.
    c.out << "Dane wejściowe: " << (r.inputsIntact ? "zgodne z zapisem" : "ZMIENIONE od zapisu") << "\n";
    c.out << "Zapisane wyniki: " << (r.outputsIntact ? "zgodne z zapisem" : "ZMIENIONE od zapisu") << "\n";
    c.out << "Wyniki: " << (r.outputsMatch ? "zgodne z zapisem" : "RÓŻNE od zapisu") << "\n";
    if (!r.differences.isEmpty())
        c.out << "Probka\tSkladnik\tKod_lab\tWartosc\tZapisano\tObliczono\n";
    for (const auto& d : r.differences)
        c.out << d.sample << "\t" << d.component << "\t" << d.code << "\t" << d.what << "\t" << d.recorded << "\t"
              << d.recalculated << "\n";
    // Exit 0 only when all three verdicts hold and no difference row was found.
    return r.inputsIntact && r.outputsIntact && r.outputsMatch && r.differences.isEmpty() ? 0 : 1;
}

int labReport(Context& c, const QHash<QString, QString>& o)
{
    iso::LabReportRequest request;
    request.round = o.value("--round");
    request.folder = o.value("--out");
    // Only one --lab can be given, because readOptions keeps the last value.
    if (o.contains("--lab"))
        request.labs << o.value("--lab");
    if (request.round.isEmpty() || request.folder.isEmpty()) {
        c.err << kIsoUsage;
        return 2;
    }
    // The writers paint charts and PDF, which is why main builds a QApplication for "iso
    // lab-report".
    const iso::LabReportOutcome r = iso::writeLabReports(c.session, request, iso::labReportWriters());
    if (!r.ok) {
        c.err << r.error << "\n";
        return 1;
    }
    for (const QString& f : r.files)
        c.out << f << "\n";
    return 0;
}

}  // namespace

int runIso(Context& c, const QStringList& args)
{
    if (args.isEmpty()) {
        c.err << kIsoUsage;
        return 2;
    }
    // The subcommand is the first argument; options are read from the second one on.
    const QString what = args.first();
    QHash<QString, QString> o;
    const QStringList names{"--sample", "--component", "--file", "--study", "--first-column", "--score", "--csv",
                            "--xlsx",   "--lab",       "--from", "--to",    "--by",          "--id",
                            "--round",  "--out"};
    if (!readOptions(c, args.mid(1), names, o))
        return 2;
    const QString sample = o.value("--sample");
    // homogeneity and estimators need --sample and rerun needs --id before dispatch. The other
    // helpers check their own options, and evaluations uses only the year.
    if (what == "homogeneity" && !sample.isEmpty())
        return homogeneity(c, sample);
    if (what == "import")
        return importStudy(c, o);
    if (what == "assigned")
        return assigned(c, o);
    if (what == "estimators" && !sample.isEmpty())
        return estimators(c, sample);
    if (what == "performance")
        return performance(c, o);
    if (what == "evaluations")
        return evaluations(c);
    if (what == "lab-report")
        return labReport(c, o);
    if (what == "rerun" && o.contains("--id"))
        return rerun(c, o.value("--id"));
    c.err << kIsoUsage;
    return 2;
}

}  // namespace cli
