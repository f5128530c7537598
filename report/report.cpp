/*
 * Builds a report document from a Word template and writes a spreadsheet for each of its tables.
 * makeReport checks the request, fills the template's placeholders and moves the insertion point
 * to the offset from the settings table. It then inserts, in this order, the pivot tables of each
 * planned sample, the planned charts, and each sample's homogeneity and stability table. The other
 * functions are the pieces it uses: the sample and chart plan, file names, and the conversion of
 * pivot and study results into document tables.
 */
#include "report/report.h"

#include "iso/homogeneity.h"

#include "results/scoring.h"
#include "store/datafolders.h"
#include "store/textkey.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSqlQuery>

#include <map>

namespace report {

using results::PivotKind;

QString materialName(const QString& sample)
{
    // Keyed by the first two letters of the sample code, so "GM12" maps to the material GLEBY
    // MINERALNE; an unknown prefix returns the sample code itself.
    static const std::map<QString, QString> names{
        {QStringLiteral("GM"), QStringLiteral("GLEBY MINERALNE")},
        {QStringLiteral("GO"), QStringLiteral("GLEBY ORGANICZNE")},
        {QStringLiteral("PO"), QStringLiteral("PODŁOŻA I GLEBY OGRODNICZE")},
        {QStringLiteral("RM"), QStringLiteral("MATERIAŁ ROŚLINNY SUCHY")},
        {QStringLiteral("RA"), QStringLiteral("MATERIAŁ ROŚLINNY - AZOTANY")},
        {QStringLiteral("NW"), QStringLiteral("NAWOZY MIN ERALNE / WAPNA")},
        {QStringLiteral("NO"), QStringLiteral("NAWOZY ORGANICZNE")},
        {QStringLiteral("OS"), QStringLiteral("OSADY ŚCIEKOWE SUCHE")},
        {QStringLiteral("SW"), QStringLiteral("ŚRODKI WSPOMAGAJĄCE UPRAWĘ ROŚLIN")},
        {QStringLiteral("WO"), QStringLiteral("WODY")},
    };
    const auto it = names.find(sample.left(2));
    return it == names.end() ? sample : it->second;
}

QString settingsSql()
{
    return QStringLiteral("SELECT * FROM TQ_Ustawienia ORDER BY Lp");
}

// Walks every settings row in Lp order and keeps the Ilosc of the last row; an empty table or a
// null value gives 0.
int insertionOffset(store::Database& db)
{
    QSqlQuery q = db.query(settingsSql());
    QVariant ilosc;
    bool any = false;
    while (q.next()) {
        ilosc = q.value(QStringLiteral("Ilosc"));
        any = true;
    }
    return any && !ilosc.isNull() ? ilosc.toInt() : 0;
}

QStringList templateFolders()
{
    return QStringList{QDir::currentPath()} + store::programDataFolders();
}

QString findTemplate(const QStringList& folders)
{
    return store::findFileIn(folders, QString::fromLatin1(TemplateFileName));
}

// The samples are up to setSize of them (clamped to 1..3) starting at current; for example,
// current 4 with setSize 5 in a list of 6 gives samples 4 and 5. Charts follow the first sample's
// components. Each one is followed by the components of the other samples whose text key matches
// its name, so one component's charts stand together. Without a component source, only the samples
// are planned.
ReportPlan planReport(const QStringList& sampleList, int current, int setSize, const ComponentSource& components,
                      store::Dialect::Kind kind)
{
    ReportPlan plan;
    if (current < 0 || current >= sampleList.size())
        return plan;
    const int last = std::min<int>(int(sampleList.size()), current + std::clamp(setSize, 1, 3));
    for (int i = current; i < last; ++i)
        plan.samples << sampleList[i];
    if (!components)
        return plan;
    QVector<QVector<calc::Component>> lists;
    for (const QString& sample : plan.samples)
        lists << components(sample);
    // The earlier range check guarantees that at least one sample was taken, so lists is not
    // empty.
    const QVector<calc::Component>& first = lists.first();
    for (int i = 0; i < first.size(); ++i) {
        plan.charts << PlannedChart{plan.samples.first(), first[i]};
        const QString name = store::textKey(kind, first[i].skladnik.toString());
        // A match is searched only at position i or later in the other samples' lists, and every
        // match found is added.
        for (int k = 1; k < lists.size(); ++k)
            for (int j = i; j < lists[k].size(); ++j)
                if (store::textKey(kind, lists[k][j].skladnik.toString()) == name)
                    plan.charts << PlannedChart{plan.samples[k], lists[k][j]};
    }
    return plan;
}

// This order sets both the order of the tables in the document and which spreadsheets are written.
QVector<PivotKind> reportTableKinds()
{
    return {PivotKind::Mean, PivotKind::ZScore, PivotKind::Zeta, PivotKind::Methods};
}

QString tableShortName(PivotKind kind)
{
    switch (kind) {
    case PivotKind::Mean:
        return QStringLiteral("Srednia");
    case PivotKind::ZScore:
        return QStringLiteral("Zscore");
    case PivotKind::Zeta:
        return QStringLiteral("Zeta");
    case PivotKind::Methods:
        return QStringLiteral("Metody");
    }
    return {};
}

namespace {

// Replaces characters that Windows forbids in file names, so sample codes containing slashes or
// colons still yield a file.
QString safeFileName(QString name)
{
    static const QRegularExpression forbidden(QStringLiteral("[\\\\/:*?\"<>|]"));
    return name.replace(forbidden, QStringLiteral("_"));
}

}  // namespace

QString tableFileName(const QString& sample, PivotKind kind)
{
    return safeFileName(sample + QLatin1Char('_') + tableShortName(kind) + QStringLiteral(".xlsx"));
}

QString documentFileName(const QString& sample)
{
    return safeFileName(sample + QStringLiteral(".docx"));
}

// Splits a pivot table into document tables. Each part holds the laboratory column 0 plus up to
// chunk data columns. Chunk is a multiple of group, so Mean and Methods keep their column pairs
// together. For example, maxColumns 7 with group 2 gives chunk 6, and 13 data columns give parts
// 1–6, 7–12 and 13. A table with only the laboratory column yields one part holding that column.
QVector<office::DocxTable> documentTables(const results::PivotTable& t, int maxColumns)
{
    QVector<office::DocxTable> parts;
    if (t.columns.isEmpty())
        return parts;
    const unsigned header = t.kind == PivotKind::Zeta ? results::ZetaHeaderColour : results::MeanHeaderColour;
    const bool numbers = t.kind != PivotKind::Methods;
    const int group = t.kind == PivotKind::Mean || t.kind == PivotKind::Methods ? 2 : 1;
    const int data = int(t.columns.size()) - 1;
    const int chunk = std::max(group, (std::max(1, maxColumns) / group) * group);
    // The max(1, data) bound guarantees one pass even when there are no data columns; the break
    // below then stops after that pass.
    for (int from = 1; from <= std::max(1, data); from += chunk) {
        QVector<int> columns{0};
        for (int c = from; c < from + chunk && c <= data; ++c)
            columns << c;
        office::DocxTable part;
        // Sizes are in half-points: 7 pt when more than 8 columns are shown, else 8 pt.
        part.fontHalfPoints = columns.size() > 8 ? 14 : 16;
        QVector<office::DocxCell> titles;
        for (int c : columns)
            titles << office::DocxCell{t.headings.value(c, t.columns[c]), header, std::nullopt, true, false};
        part.rows << titles;
        for (int r = 0; r < t.rows.size(); ++r) {
            QVector<office::DocxCell> row;
            for (int c : columns) {
                const results::CellColours colours = results::cellColours(t, r, c);
                // Right alignment applies to numeric cells only: never to the laboratory column,
                // and never in a Methods table, which holds text.
                office::DocxCell cell{results::cellText(t, r, c), colours.background, colours.text, false, numbers && c > 0};
                // The laboratory column has the title row's colour, as in the grid.
                if (c == 0 && !cell.background)
                    cell.background = header;
                row << cell;
            }
            part.rows << row;
        }
        parts << part;
        if (data <= 0)
            break;
    }
    return parts;
}

// Returns a single table with one row per component, or nothing when there are no studies. Numbers
// use the Polish locale with 4 significant digits and no grouping, so 0.012345 becomes "0,01235".
// A dash replaces a value whose check is not valid; the allowance needs both a valid homogeneity
// check and sigmaPt.
QVector<office::DocxTable> studyTables(const QVector<iso::ComponentStudy>& studies)
{
    if (studies.isEmpty())
        return {};
    QLocale locale(QLocale::Polish, QLocale::Poland);
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    auto num = [&](double v) { return locale.toString(v, 'g', 4); };
    auto head = [](const QString& text) {
        office::DocxCell c;
        c.text = text;
        c.bold = true;
        c.background = 0xD9E2F3;
        return c;
    };
    auto cell = [](const QString& text, bool right = true) {
        office::DocxCell c;
        c.text = text;
        c.alignRight = right;
        return c;
    };
    office::DocxTable t;
    // 1800 twips is 1.25 inches (1440 per inch) for the component column.
    t.firstColumnTwips = 1800;
    t.rows << QVector<office::DocxCell>{head(QStringLiteral("Składnik")), head(QStringLiteral("g")),
                                        head(QStringLiteral("sx")), head(QStringLiteral("sw")),
                                        head(QStringLiteral("ss")), head(QStringLiteral("0,3σpt")),
                                        head(QStringLiteral("Dopuszczalne ss²")), head(QStringLiteral("Jednorodność")),
                                        head(QStringLiteral("|y1 − y2|")), head(QStringLiteral("Stabilność"))};
    for (const iso::ComponentStudy& c : studies) {
        const iso::HomogeneityCheck& h = c.homogeneity;
        const iso::StabilityCheck& st = c.stability;
        const QString none = QStringLiteral("—");
        t.rows << QVector<office::DocxCell>{cell(c.component, false),
                                            cell(QString::number(h.g)),
                                            cell(h.valid() ? num(h.sx) : none),
                                            cell(h.valid() ? num(h.sw) : none),
                                            cell(h.valid() ? num(h.ss) : none),
                                            cell(c.sigmaPt ? num(0.3 * *c.sigmaPt) : none),
                                            cell(h.valid() && c.sigmaPt ? num(h.allowance) : none),
                                            cell(iso::homogeneityVerdict(c), false),
                                            cell(st.valid() ? num(st.difference) : none),
                                            cell(iso::stabilityVerdict(c), false)};
    }
    return {t};
}

// Each failure returns at once with a Polish message and ok left false. Spreadsheets already
// written stay on disk and are listed in the outcome, but the document is saved only at the end,
// so a failure leaves no report document.
ReportOutcome makeReport(store::Session& s, const ReportRequest& request, const ReportCharts& charts,
                         const std::function<void(int done, int total)>& progress)
{
    ReportOutcome out;
    if (request.current < 0 || request.current >= request.sampleList.size()) {
        out.error = QStringLiteral("Nie wybrano próbki: ustaw się na pierwszej próbie z danej rundy.");
        return out;
    }
    if (request.charts && !charts.available()) {
        out.error = QStringLiteral("Wykresy nie są dostępne: raport bez wykresów wykonaj bez zaznaczenia \"Wykresy\".");
        return out;
    }
    if (request.templatePath.isEmpty()) {
        out.error = QStringLiteral("Brak szablonu raportu %1 w folderze roboczym i w folderze programu.")
                        .arg(QString::fromLatin1(TemplateFileName));
        return out;
    }
    const QString sample = request.sampleList[request.current];
    office::DocxDocument doc;
    QString why;
    if (!doc.open(request.templatePath, &why)) {
        out.error = QStringLiteral("Nie można otworzyć szablonu raportu: %1").arg(why);
        return out;
    }
    // mkpath(".") creates the output folder with any missing parents, and succeeds when it already
    // exists.
    QDir folder(request.outputFolder);
    if (!folder.mkpath(QStringLiteral("."))) {
        out.error = QStringLiteral("Nie można utworzyć folderu %1.").arg(request.outputFolder);
        return out;
    }
    doc.replaceText(QString::fromLatin1(SamplePlaceholder), sample);
    doc.replaceText(QString::fromLatin1(MaterialPlaceholder), materialName(sample));
    doc.replaceText(QString::fromLatin1(results::ZScorePlaceholder), results::zScoreSentence());
    doc.replaceText(QString::fromLatin1(results::ZetaPlaceholder), results::zetaSentence());
    doc.replaceText(QString::fromLatin1(results::CriteriaPlaceholder), results::criteriaSentence());
    // Everything inserted below goes at this offset, in the order of the calls.
    doc.setInsertionPoint(insertionOffset(s.db));

    // Components are read only when charts are requested, so without charts the plan holds samples
    // only.
    const ReportPlan plan = planReport(request.sampleList, request.current, request.setSize,
                                       request.charts ? ComponentSource([&](const QString& p) {
                                           return calc::componentList(s.db, p);
                                       })
                                                      : ComponentSource(),
                                       s.db.dialect().kind());
    const QVector<PivotKind> kinds = reportTableKinds();
    // One step per table of each sample and one per planned chart, skipped charts included; for
    // example, 3 samples with 4 kinds and 10 charts give 22.
    const int total = (request.tables ? int(plan.samples.size() * kinds.size()) : 0)
        + (request.charts ? int(plan.charts.size()) : 0);
    int done = 0;
    auto step = [&] {
        ++done;
        if (progress)
            progress(done, total);
    };
    if (progress)
        progress(0, total);

    if (request.tables) {
        for (const QString& p : plan.samples) {
            const results::PivotInput in = results::pivotInput(s, p, request.rsd);
            for (const PivotKind kind : kinds) {
                const results::PivotTable t = results::buildPivot(s.db, kind, in);
                const QString path = folder.filePath(tableFileName(p, kind));
                // A table that cannot be exported stops the whole report, before it reaches the
                // document.
                if (!results::exportPivot(t, path, &why)) {
                    out.error = QStringLiteral("Nie zapisano pliku %1: %2").arg(path, why);
                    return out;
                }
                out.spreadsheets << path;
                const QString title = QStringLiteral("%1 — %2").arg(p, results::pivotTitle(kind));
                if (t.empty()) {
                    doc.insertCaption(title);
                    doc.insertParagraph(results::emptyTableMessage(kind, p));
                } else {
                    const QVector<office::DocxTable> parts = documentTables(t);
                    for (int i = 0; i < parts.size(); ++i) {
                        // Parts after the first are captioned as continuations, with " (cd.)".
                        doc.insertCaption(i == 0 ? title : title + QStringLiteral(" (cd.)"));
                        doc.insertTable(parts[i]);
                    }
                    for (const QString& note : t.notes)
                        doc.insertParagraph(note);
                }
                ++out.tables;
                step();
            }
        }
    }
    if (request.charts) {
        for (const PlannedChart& c : plan.charts) {
            // A chart with fewer than MinChartLaboratories laboratories is left out, but it still
            // counts as a step. Thanks to the callbacks' cache, the count and the picture come
            // from one load.
            if (charts.laboratories(c.sample, c.component) >= MinChartLaboratories) {
                const QString name = QStringLiteral("%1 — %2").arg(c.sample, c.component.skladnik.toString());
                if (!doc.insertPicture(charts.png(c.sample, c.component), name)) {
                    out.error = QStringLiteral("Nie udało się narysować wykresu %1.").arg(name);
                    return out;
                }
                ++out.charts;
            }
            step();
        }
    }
    // Studies are added for every planned sample whichever of tables and charts were requested; a
    // sample without studies gets no caption.
    for (const QString& p : plan.samples) {
        const QVector<office::DocxTable> studies = studyTables(iso::sampleStudies(s, p));
        if (studies.isEmpty())
            continue;
        doc.insertCaption(QStringLiteral("%1 — %2").arg(p, QString::fromUtf8(StudiesTitle)));
        for (const office::DocxTable& t : studies)
            doc.insertTable(t);
    }
    const QString path = folder.filePath(documentFileName(sample));
    // Absolute paths are compared so that a report named like the template, in the template's
    // folder, never overwrites it.
    if (QFileInfo(path).absoluteFilePath() == QFileInfo(request.templatePath).absoluteFilePath()) {
        out.error = QStringLiteral("Raport nie może zastąpić szablonu %1.").arg(request.templatePath);
        return out;
    }
    if (!doc.saveAs(path, &why)) {
        out.error = why;
        return out;
    }
    out.document = path;
    out.ok = true;
    return out;
}

}  // namespace report
