/*
 * Runs the report command. Flags fill a report::ReportRequest, and the sample must appear in the
 * calculation's sample list for the session year. The sample is passed as its index in that list,
 * together with the template, the charts and the rest of the request, to report::makeReport. On
 * success each spreadsheet path is printed, then the document path, both in native separators,
 * followed by the done message.
 */
#include "cli/commands.h"

#include "calc/calculation.h"
#include "report/report.h"

#include <QDir>

namespace cli {

// report --sample S [--set 1|2|3] [--tables] [--charts] [--rsd] --out DIR (the year from --year).
int runReport(Context& c, const QStringList& args)
{
    static const char* usage =
        "usage: veltra-cli report --year YYYY --sample SAMPLE [--set 1|2|3] [--tables] [--charts] [--rsd] --out DIR\n";
    report::ReportRequest request;
    QString sample;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--sample" && hasValue) {
            sample = args[++i];
        } else if (a == "--set" && hasValue) {
            bool ok = false;
            // --set must parse as 1, 2 or 3; text that fails toInt leaves ok false and is refused
            // with exit code 2.
            request.setSize = args[++i].toInt(&ok);
            if (!ok || request.setSize < 1 || request.setSize > 3) {
                c.err << "report: --set przyjmuje 1, 2 albo 3\n";
                return 2;
            }
        } else if (a == "--tables") {
            request.tables = true;
        } else if (a == "--charts") {
            request.charts = true;
        } else if (a == "--rsd") {
            // Without --rsd the request keeps whatever RSD setting ReportRequest starts with.
            request.rsd = results::RsdSwitch::Rsd;
        } else if (a == "--out" && hasValue) {
            request.outputFolder = args[++i];
        } else {
            c.err << "report: nieznany argument " << a << "\n" << usage;
            return 2;
        }
    }
    if (sample.isEmpty() || request.outputFolder.isEmpty()) {
        c.err << usage;
        return 2;
    }
    request.sampleList = calc::sampleList(c.session);
    // indexOf gives -1 when the sample has no results in the year's calculation, which the check
    // below turns into exit code 1.
    request.current = int(request.sampleList.indexOf(sample));
    if (request.current < 0) {
        c.err << "Próbka " << sample << " nie ma wyników w obliczeniach roku " << c.session.year << ".\n";
        return 1;
    }
    request.templatePath = report::findTemplate();
    // The charts are built on every run, whether or not --charts was given.
    const report::ReportCharts charts = reportCharts(c.session);
    const report::ReportOutcome r = report::makeReport(c.session, request, charts);
    if (!r.ok) {
        c.err << r.error << "\n";
        return 1;
    }
    for (const QString& f : r.spreadsheets)
        c.out << QDir::toNativeSeparators(f) << "\n";
    c.out << QDir::toNativeSeparators(r.document) << "\n" << report::DoneMessage << "\n";
    return 0;
}

}  // namespace cli
