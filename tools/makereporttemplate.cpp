// Writes the report template Raport2.docx to the path given (the build puts
// it beside the programs). An organiser may rewrite its text in a word
// processor; the report needs only its two placeholders and the paragraph
// the settings row points at.
#include "report/reporttemplate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: veltra-report-template OUTPUT_FILE\n");
        return 2;
    }
    if (!QDir().mkpath(QFileInfo(args[1]).absolutePath()))
        return 1;
    QString error;
    if (!report::writeReportTemplate(args[1], &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
