/*
 * Appends one results workbook to the sample's results for the session year. It parses the
 * options, reads a rows-by-columns grid from the file at the given offsets, and takes the sample
 * from the grid's title cell unless --sample was given. The rows are then written through the
 * results layer under the session's operator code. Exit 2 means a usage or number error, 1 means a
 * read or import failure, and 0 means success, with the number of imported rows printed.
 */
#include "cli/commands.h"

#include "results/resultimport.h"

namespace cli {

// import --file F --rows R --cols C [--row-offset a] [--col-offset b]
//        [--no-uncertainty] [--sample S] [--replace] (the year from --year)
int runImport(Context& c, const QStringList& args)
{
    QString file, sample;
    bool sampleGiven = false, withUncertainty = true, replace = false;
    int rows = 0, columns = 0, rowOffset = 0, columnOffset = 0;
    // Parses an integer option into value and reports it when the text is not a number; the caller
    // then exits 2. Negative numbers pass, so "--row-offset -1" is accepted here.
    auto number = [&](const QString& name, const QString& text, int& value) {
        bool ok = false;
        value = text.toInt(&ok);
        if (!ok)
            c.err << "import: " << name << " nie jest liczbą całkowitą: " << text << "\n";
        return ok;
    };
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--file" && hasValue)
            file = args[++i];
        else if (a == "--rows" && hasValue) {
            if (!number(a, args[++i], rows))
                return 2;
        } else if (a == "--cols" && hasValue) {
            if (!number(a, args[++i], columns))
                return 2;
        } else if (a == "--row-offset" && hasValue) {
            if (!number(a, args[++i], rowOffset))
                return 2;
        } else if (a == "--col-offset" && hasValue) {
            if (!number(a, args[++i], columnOffset))
                return 2;
        } else if (a == "--no-uncertainty")
            withUncertainty = false;
        else if (a == "--replace")
            replace = true;
        else if (a == "--sample" && hasValue) {
            sample = args[++i];
            sampleGiven = true;
        } else {
            c.err << "import: nieznany argument " << a << "\n";
            return 2;
        }
    }
    if (file.isEmpty()) {
        c.err << "import: podaj nazwę skoroszytu (--file).\n";
        return 2;
    }
    // Both counts start at 0, so leaving out --rows or --cols ends here, as does giving 0 or a
    // negative number.
    if (rows <= 0 || columns <= 0) {
        c.err << "Brak wpisu ilości wierszy lub kolumn.\n";
        return 2;
    }
    results::ImportGrid grid;
    QString error;
    // Passes read progress as a row out of a total to the session's dialogs.
    const auto progress = [&c](int row, int of) { c.session.dialogs.progress(row, of); };
    if (!results::readImportGrid(file, rows, columns, rowOffset, columnOffset, grid, &error, progress)) {
        c.err << error << "\n";
        return 1;
    }
    // Cell (1, 1) of the grid is the title the sample code is taken from, with surrounding spaces
    // removed.
    if (!sampleGiven)
        sample = results::sampleFromTitle(grid.cell(1, 1)).trimmed();
    // Results already in the sample for these laboratories and components
    // are never doubled: without --replace nothing is written.
    const results::ImportOutcome o = results::importGrid(
        c.session.db, grid, {withUncertainty, sample, c.session.login.operatorCode, c.session.year, replace});
    // A positive existing count on failure means conflicting results were found, so the hint about
    // --replace is added.
    if (!o.ok()) {
        c.err << o.error;
        if (o.existing > 0)
            c.err << " Nic nie zaimportowano; --replace zastępuje je wynikami ze skoroszytu.";
        c.err << "\n";
        return 1;
    }
    c.out << "Zaimportowano wierszy: " << o.imported << " (próbka " << sample << ", rok " << c.session.year << ").";
    // On success, existing counts the earlier results that --replace overwrote.
    if (o.existing > 0)
        c.out << " Zastąpiono poprzednich wyników: " << o.existing << ".";
    c.out << "\n";
    return 0;
}

}  // namespace cli
