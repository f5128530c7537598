// The report's largest table: the mean table of 300 laboratories and eight
// rows of statistics by 60 components (121 columns, split into 13 document
// tables), put into the report template and the document written.
#include "office/docx.h"
#include "report/report.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Three-digit codes LAB001 to LAB300, followed by the eight statistic codes, give the table 308
// rows.
constexpr int kLabs = 300;
constexpr int kComponents = 60;

// Builds a Mean pivot in memory, with no database. It has one Kod_lab column plus a value column
// and an np_ column per component (1 + 2 × 60 = 121 columns), and 308 rows with one cell per
// column.
results::PivotTable meanTable()
{
    results::PivotTable t;
    t.kind = results::PivotKind::Mean;
    t.columns << "Kod_lab";
    for (int c = 1; c <= kComponents; ++c)
        t.columns << QStringLiteral("_Skladnik%1").arg(c) << QStringLiteral("np_Skladnik%1").arg(c);
    QStringList codes;
    for (int lab = 1; lab <= kLabs; ++lab)
        codes << QStringLiteral("LAB%1").arg(lab, 3, 10, QLatin1Char('0'));
    codes << "[Xpt]" << "[S*]" << "[Ux]" << "[Uxpt]" << "[SD]" << "[RSD]" << "[RSD2]" << "[Qpt]";
    for (const QString& code : codes) {
        QVariantList row{code};
        for (int c = 1; c <= kComponents; ++c)
            row << QStringLiteral("%1,%2").arg(c).arg(code.size() * 7 % 1000, 3, 10, QLatin1Char('0')) << "0,125";
        t.rows << row;
    }
    return t;
}

// The template is written once, before timing starts. Each iteration reopens it, fills the sample
// placeholder, sets the insertion point, and inserts every part from documentTables before saving
// over the same file.
void BM_MeanTableIntoReport(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString templatePath = dir.filePath(report::TemplateFileName);
    report::writeReportTemplate(templatePath);
    const results::PivotTable t = meanTable();
    int tables = 0;
    for (auto _ : state) {
        office::DocxDocument doc;
        doc.open(templatePath);
        doc.replaceText(report::SamplePlaceholder, "GM 2021.1.1");
        doc.setInsertionPoint(report::TemplateInsertionParagraph);
        const QVector<office::DocxTable> parts = report::documentTables(t);
        for (const office::DocxTable& part : parts)
            doc.insertTable(part);
        doc.saveAs(dir.filePath("GM 2021.1.1.docx"));
        // Only the last iteration's part count reaches the counter.
        tables = int(parts.size());
    }
    state.counters["tables"] = tables;
}
BENCHMARK(BM_MeanTableIntoReport)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
