// Writes the print templates F_1.xlsx ... F_10.xlsx into the folder given
// (the build puts them beside the program). An organiser may restyle them in a
// spreadsheet program afterwards: printing only writes the layout's cells.
#include "demo/demodata.h"
#include "sheets/printing.h"
#include "sheets/sheettypes.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: veltra-templates OUTPUT_FOLDER\n");
        return 2;
    }
    QDir out(args[1]);
    if (!out.mkpath(QStringLiteral(".")))
        return 1;
    for (const sheets::SheetType& t : sheets::sheetTypes()) {
        if (!t.printEnabled)
            continue;
        QString error;
        if (!sheets::writePrintTemplate(t, demo::demoComponents(t.nr), out.filePath(t.printTemplate), &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }
    return 0;
}
