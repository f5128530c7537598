/*
 * Draws the performance chart of one component of a sample for the session year and saves it as
 * PNG, PDF or both. The options are parsed first. Then the component is chosen from the sample's
 * component list by name and, when --nr is given, by number. The chart data is loaded and the
 * files are written in order, and a summary is printed. Exit 2 means a usage problem or an
 * ambiguous component, and 1 means the component is missing or a file failed. main creates the
 * QApplication the drawing needs.
 */
#include "cli/commands.h"

#include "calc/calculation.h"
#include "charts/chartdata.h"
#include "charts/drawing/performancechart.h"

namespace cli {

int runChart(Context& c, const QStringList& args)
{
    static const char* usage =
        "usage: veltra-cli chart --year Y --sample S --component C [--nr N] --png FILE|--pdf FILE [--ascending]\n"
        "                        [--no-gross x10|x100] [--sd x1|x2]\n";
    QString sample, component, nr, png, pdf;
    charts::ChartOptions options;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--sample" && hasValue)
            sample = args[++i];
        else if (arg == "--component" && hasValue)
            component = args[++i];
        else if (arg == "--nr" && hasValue)
            nr = args[++i];
        else if (arg == "--png" && hasValue)
            png = args[++i];
        else if (arg == "--pdf" && hasValue)
            pdf = args[++i];
        else if (arg == "--ascending")
            options.ascending = true;
        else if (arg == "--no-gross" && hasValue && (args[i + 1] == "x10" || args[i + 1] == "x100")) {
            // Reached only when the next argument is x10 or x100; any other value, or none, makes
            // --no-gross an unknown argument. x100 gives a factor of 100 and x10 a factor of 10.
            options.hideGross = true;
            options.grossFactor = args[++i] == "x100" ? 100 : 10;
        } else if (arg == "--sd" && hasValue && (args[i + 1] == "x1" || args[i + 1] == "x2"))
            options.sdFactor = args[++i] == "x1" ? 1 : 2;
        else {
            c.err << "chart: unknown argument " << arg << "\n" << usage;
            return 2;
        }
    }
    // When --nr is absent, nrOk is false but ignored, because the test below counts it only for a
    // non-empty nr. "--nr 3a" ends with the usage and exit 2.
    bool nrOk = true;
    const int number = nr.toInt(&nrOk);
    if (sample.isEmpty() || component.isEmpty() || (png.isEmpty() && pdf.isEmpty()) || (!nr.isEmpty() && !nrOk)) {
        c.err << usage;
        return 2;
    }
    // The component as the sample's component list names it.
    std::optional<calc::Component> chosen;
    // Counts every match; chosen is left holding the last one.
    int matches = 0;
    for (const calc::Component& k : calc::componentList(c.session.db, sample)) {
        if (k.skladnik.toString() != component)
            continue;
        // With --nr, components with no number or a different one are skipped. Without it, every
        // component of that name matches, so two of them give matches == 2 and a request for --nr.
        if (!nr.isEmpty() && (k.nr.isNull() || k.nr.toInt() != number))
            continue;
        chosen = k;
        ++matches;
    }
    if (!chosen) {
        c.err << "Próbka " << sample << " nie ma składnika " << component
              << (nr.isEmpty() ? QString() : QStringLiteral(" o numerze %1").arg(nr)) << ".\n";
        return 1;
    }
    if (matches > 1) {
        c.err << "Próbka " << sample << " ma kilka składników " << component << ": podaj --nr.\n";
        return 2;
    }
    const charts::ChartData data = charts::loadChart(c.session.db, c.session.year, sample, *chosen, options);
    // Only a warning: the files are still written and the command can still exit 0.
    if (data.points.isEmpty())
        c.err << "Brak wyników laboratoriów do pokazania na wykresie " << data.title << ".\n";
    QString error;
    // PNG is written before PDF, and a PNG failure returns before the PDF is tried.
    if (!png.isEmpty() && !charts::saveChartPng(data, png, &error)) {
        c.err << error << "\n";
        return 1;
    }
    if (!pdf.isEmpty() && !charts::saveChartPdf(data, pdf, &error)) {
        c.err << error << "\n";
        return 1;
    }
    c.out << data.title << ": laboratoriów na wykresie " << data.points.size();
    if (data.excludedCount() > 0)
        c.out << " (ukryte błędy grube: " << data.excludedCount() << ")";
    c.out << "\n";
    // Lists the saved files, PNG first, skipping whichever was not asked for.
    for (const QString& file : {png, pdf})
        if (!file.isEmpty())
            c.out << "Zapisano " << file << "\n";
    return 0;
}

}  // namespace cli
