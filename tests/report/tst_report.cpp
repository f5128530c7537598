/*
 * Tests for the report module: sample codes mapped to material names, the set of samples and the
 * order of charts a report takes, result pivot tables turned into document tables with their
 * colours, output file names, and whole makeReport runs against each test backend. The end-to-end
 * tests build a Fixture for a backend, write a template into a temporary folder, call makeReport
 * and read the produced .docx back with DocxDocument, checking body lines, package entries and
 * that the template itself is unchanged. Each slot named X_data fills the rows that QtTest then
 * feeds, one by one, to the slot X through QFETCH.
 */
#include "reportfixture.h"

#include "calc/calculation.h"
#include "iso/homogeneity.h"
#include "iso/texts.h"
#include "report/report.h"
#include "results/scoring.h"
#include "office/xlsxpackage.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace report;
using namespace reportfixture;
using results::PivotKind;

class TestReport : public QObject {
    Q_OBJECT

private slots:
    void materialNames_data();
    void materialNames();
    void setWalk_data();
    void setWalk();
    void setWalkLetterCase_data();
    void setWalkLetterCase();
    void resultTablesAsDocumentTables();
    void fileNames();
    void reportOfASet_data();
    void reportOfASet();
    void homogeneityOfTheSetsSamples_data();
    void homogeneityOfTheSetsSamples();
    void insertionPointFromSettings_data();
    void insertionPointFromSettings();
    void refusals_data();
    void refusals();
    void templateLookup();
    void scoringStatedAsTheTablesColour_data();
    void scoringStatedAsTheTablesColour();
};

// The material name comes from the sample code's two-letter prefix. The UW row expects the whole
// sample code back, so a prefix with no material name yields the code unchanged.
void TestReport::materialNames_data()
{
    QTest::addColumn<QString>("sample");
    QTest::addColumn<QString>("name");
    QTest::newRow("GM") << "GM 2021.1.1" << "GLEBY MINERALNE";
    QTest::newRow("GO") << "GO 2021.1.2" << "GLEBY ORGANICZNE";
    QTest::newRow("PO") << "PO 2021.1.1" << "PODŁOŻA I GLEBY OGRODNICZE";
    QTest::newRow("RM") << "RM 2021.2.1" << "MATERIAŁ ROŚLINNY SUCHY";
    QTest::newRow("RA") << "RA 2021.1.1" << "MATERIAŁ ROŚLINNY - AZOTANY";
    QTest::newRow("NW as the scheme spells it") << "NW 2021.1.3" << "NAWOZY MIN ERALNE / WAPNA";
    QTest::newRow("NO") << "NO 2021.1.1" << "NAWOZY ORGANICZNE";
    QTest::newRow("OS") << "OS 2021.1.1" << "OSADY ŚCIEKOWE SUCHE";
    QTest::newRow("SW") << "SW 2021.1.1" << "ŚRODKI WSPOMAGAJĄCE UPRAWĘ ROŚLIN";
    QTest::newRow("WO") << "WO 2021.1.1" << "WODY";
    QTest::newRow("UW: the sample code") << "UW 2021.1.2" << "UW 2021.1.2";
}

void TestReport::materialNames()
{
    QFETCH(QString, sample);
    QFETCH(QString, name);
    QCOMPARE(materialName(sample), name);
}

namespace {

// Builds a component from its name and its position nr. planReport orders the charts by this
// position, so the numbers below decide the expected chart order.
calc::Component component(const QString& name, int nr)
{
    return calc::Component{name, nr};
}

// Flattens the plan's charts into "sample:component" strings, so a whole chart order can be
// checked with one QCOMPARE. The name is read from the component's skladnik field.
QStringList chartNames(const ReportPlan& plan)
{
    QStringList out;
    for (const PlannedChart& c : plan.charts)
        out << c.sample + ":" + c.component.skladnik.toString();
    return out;
}

}  // namespace

// current is an index into the list A to D, and setSize is how many samples from there make the
// set. The set stops at the end of the list, and an index of -1 gives an empty set and no charts.
void TestReport::setWalk_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("setSize");
    QTest::addColumn<QStringList>("samples");
    QTest::addColumn<QStringList>("charts");
    // Samples A to D; B lists K before pH, so its K (position 1) is charted
    // after A's pH (position 1) but not after A's K (position 2).
    QTest::newRow("1: the sample alone") << 0 << 1 << QStringList{"A"} << QStringList{"A:pH", "A:K", "A:P"};
    QTest::newRow("2: component after component across the set")
        << 2 << 2 << QStringList{"C", "D"} << QStringList{"C:pH", "D:pH", "C:K", "D:K", "C:P", "D:P"};
    QTest::newRow("2: a component at a lower position is left out")
        << 0 << 2 << QStringList{"A", "B"} << QStringList{"A:pH", "B:pH", "A:K", "A:P", "B:P"};
    // Trace: B orders K, pH, P. K is at position 1 in B and 2 in C and D, so all three are
    // charted. pH is at position 2 in B but 1 in C and D, so only B:pH is charted. P is at 3
    // everywhere, so all three are charted.
    QTest::newRow("3: the first sample's order decides")
        << 1 << 3 << QStringList{"B", "C", "D"} << QStringList{"B:K", "C:K", "D:K", "B:pH", "B:P", "C:P", "D:P"};
    QTest::newRow("3 from the second-to-last sample: each sample once")
        << 2 << 3 << QStringList{"C", "D"} << QStringList{"C:pH", "D:pH", "C:K", "D:K", "C:P", "D:P"};
    QTest::newRow("3 from the last sample") << 3 << 3 << QStringList{"D"} << QStringList{"D:pH", "D:K", "D:P"};
    QTest::newRow("no sample chosen") << -1 << 2 << QStringList{} << QStringList{};
}

void TestReport::setWalk()
{
    QFETCH(int, current);
    QFETCH(int, setSize);
    QFETCH(QStringList, samples);
    QFETCH(QStringList, charts);
    const QStringList list{"A", "B", "C", "D"};
    QStringList asked;
    // Records each sample whose components are asked for. Comparing the record with the expected
    // set shows that each sample of the set is read once, in order, and that no sample outside the
    // set is read.
    const ComponentSource components = [&](const QString& sample) {
        asked << sample;
        if (sample == "B")
            return QVector<calc::Component>{component("K", 1), component("pH", 2), component("P", 3)};
        return QVector<calc::Component>{component("pH", 1), component("K", 2), component("P", 3)};
    };
    const ReportPlan plan = planReport(list, current, setSize, components);
    QCOMPARE(plan.samples, samples);
    QCOMPARE(chartNames(plan), charts);
    QCOMPARE(asked, samples);
    // Without charts the set is the same and no component list is read.
    QCOMPARE(planReport(list, current, setSize, {}).samples, samples);
}

void TestReport::setWalkLetterCase_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("charts");
    // SQLite folds the letters A to Z only; PostgreSQL every letter.
    QTest::newRow("SQLite") << int(store::Dialect::Kind::SQLite)
                            << QStringList{"A:pH", "B:PH", "A:żelazo", "A:k", "B:K"};
    QTest::newRow("PostgreSQL") << int(store::Dialect::Kind::PostgreSQL)
                                << QStringList{"A:pH", "B:PH", "A:żelazo", "B:ŻELAZO", "A:k", "B:K"};
}

// A component's charts follow one another whatever the letter case of its
// name in each sample, as the database compares the names.
void TestReport::setWalkLetterCase()
{
    QFETCH(int, kind);
    QFETCH(QStringList, charts);
    const ComponentSource components = [&](const QString& sample) {
        if (sample == "B")
            return QVector<calc::Component>{component("PH", 1), component("ŻELAZO", 2), component("K", 3)};
        return QVector<calc::Component>{component("pH", 1), component("żelazo", 2), component("k", 3)};
    };
    const ReportPlan plan = planReport({"A", "B"}, 0, 2, components, store::Dialect::Kind(kind));
    QCOMPARE(chartNames(plan), charts);
}

// A z-score table of three laboratories turns into one document table of 4 rows: the heading row,
// then one row per laboratory.
void TestReport::resultTablesAsDocumentTables()
{
    results::PivotTable z;
    z.kind = PivotKind::ZScore;
    z.columns = {"Kod_lab", "_pH"};
    z.headings = {"Kod lab.", "pH"};
    // A null double stands for an empty cell. It is expected to get EmptyCellColour, not a score
    // colour.
    z.rows = {{"L01", 3.2}, {"L02", QVariant(QMetaType::fromType<double>())}, {"L03", -2.0}};
    const QVector<office::DocxTable> zt = documentTables(z);
    QCOMPARE(zt.size(), 1);
    const auto& rows = zt[0].rows;
    QCOMPARE(rows.size(), 4);
    // Headed for a reader: the component's name, not the field name.
    QCOMPARE(rows[0][0].text, QString("Kod lab."));
    QCOMPARE(rows[0][1].text, QString("pH"));
    QVERIFY(rows[0][1].bold);
    QCOMPARE(rows[0][1].background, std::optional<unsigned>(results::MeanHeaderColour));
    // The laboratory cell of a data row is shaded like the heading row.
    QCOMPARE(rows[1][0].background, std::optional<unsigned>(results::MeanHeaderColour));
    // Numbers are written with a decimal comma and two places, so 3.2 becomes "3,20". |3.2| ≥ 3,
    // so the cell is unsatisfactory.
    QCOMPARE(rows[1][1].text, QString("3,20"));
    QCOMPARE(rows[1][1].background, std::optional<unsigned>(results::UnsatisfactoryColour));
    QVERIFY(rows[1][1].alignRight);
    QCOMPARE(rows[2][1].background, std::optional<unsigned>(results::EmptyCellColour));
    // -2.0 is questionable: the class goes by the absolute value, and 2 is not below 2.
    QCOMPARE(rows[3][1].background, std::optional<unsigned>(results::QuestionableColour));

    // A mean table of 12 components (24 columns after the laboratory's) in
    // parts of at most 10 columns: the pairs stay together.
    results::PivotTable mean;
    mean.kind = PivotKind::Mean;
    mean.columns << "Kod_lab";
    mean.headings << "Kod lab.";
    // The single row is the reserved row "[X*]" that the colour checks at the end of this block
    // look at.
    QVariantList row{"[X*]"};
    for (int i = 1; i <= 12; ++i) {
        mean.columns << QStringLiteral("_C%1").arg(i) << QStringLiteral("np_C%1").arg(i);
        mean.headings << QStringLiteral("C%1 [mg/kg]").arg(i) << "U";
        // A null QString leaves each U cell empty.
        row << "1,5" << QVariant(QMetaType::fromType<QString>());
    }
    mean.rows << row;
    const QVector<office::DocxTable> parts = documentTables(mean, 10);
    // 24 component columns split 10 + 10 + 4, and each part repeats the laboratory column: 11, 11
    // and 5 cells. The second part begins at C6 because the first part took the pairs C1 to C5.
    QCOMPARE(parts.size(), 3);
    QCOMPARE(parts[0].rows[0].size(), 11);
    QCOMPARE(parts[1].rows[0].size(), 11);
    QCOMPARE(parts[2].rows[0].size(), 5);
    QCOMPARE(parts[1].rows[0][0].text, QString("Kod lab."));
    QCOMPARE(parts[1].rows[0][1].text, QString("C6 [mg/kg]"));
    QCOMPARE(parts[2].rows[0][4].text, QString("U"));
    // A reserved row keeps its colours, its laboratory cell too.
    QCOMPARE(parts[0].rows[1][0].background, std::optional<unsigned>(results::ReservedRowColour));
    QCOMPARE(parts[0].rows[1][1].colour, std::optional<unsigned>(results::ReservedTextColour));

    // The zeta table has its own header colour; the methods are text.
    results::PivotTable methods;
    methods.kind = PivotKind::Methods;
    methods.columns = {"Kod_lab", "e_pH", "d_pH"};
    methods.rows = {{"L01", "H2O", "P"}};
    // Method cells hold text, so they are not right-aligned the way the z-score numbers are.
    QVERIFY(!documentTables(methods)[0].rows[1][1].alignRight);
    // The zeta table copies the z table and only its kind changes, so any difference in the header
    // colour comes from the kind alone.
    results::PivotTable zeta = z;
    zeta.kind = PivotKind::Zeta;
    QCOMPARE(documentTables(zeta)[0].rows[0][0].background, std::optional<unsigned>(results::ZetaHeaderColour));
}

void TestReport::scoringStatedAsTheTablesColour_data()
{
    QTest::addColumn<QString>("backend");
    for (const QString& b : testBackends())
        QTest::newRow(qPrintable(b)) << b;
}

// The report says how scores are computed and judged in the words of the
// rules the tables are coloured by: 2,00 is questionable, zeta uses [SD].
void TestReport::scoringStatedAsTheTablesColour()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString templatePath = dir.filePath(TemplateFileName);
    QVERIFY(writeReportTemplate(templatePath));
    ReportRequest r;
    r.templatePath = templatePath;
    r.outputFolder = dir.filePath("raporty");
    r.sampleList = {kFirst};
    // Only kFirst is requested; the tables and charts options keep their defaults.
    const ReportOutcome out = makeReport(f.s, r, f.charts());
    QVERIFY2(out.ok, qPrintable(out.error));
    office::DocxDocument doc;
    QVERIFY(doc.open(out.document));
    const QString text = doc.bodyLines().join('\n');
    // contains() on the line list needs each sentence to be a whole paragraph of its own, not a
    // piece of a longer one.
    for (const QString& sentence : {results::zScoreSentence(), results::zetaSentence(), results::criteriaSentence()})
        QVERIFY2(doc.bodyLines().contains(sentence), qPrintable(sentence));
    for (const char* placeholder : {results::ZScorePlaceholder, results::ZetaPlaceholder, results::CriteriaPlaceholder})
        QVERIFY(!text.contains(placeholder));
    QVERIFY(text.contains("|z| < 2 — wynik zadowalający"));
    QVERIFY(text.contains("2 ≤ |z| < 3 — wynik wątpliwy"));
    QVERIFY(text.contains("|z| ≥ 3 — wynik niezadowalający"));
    // A score of exactly 2 must fall in the questionable band, so the satisfactory band must not
    // include it.
    QVERIFY(!text.contains("|z| ≤ 2"));
    QVERIFY(text.contains("zeta = (x − X) / √(u²(x) + [SD]²)"));
    QVERIFY(!text.contains("u²(X)"));

    // What the sentence says is what the tables colour.
    results::PivotTable z;
    z.kind = PivotKind::ZScore;
    z.columns = {"Kod_lab", "_pH"};
    // Scores at the edges of the bands: 1.99 is satisfactory and uncoloured, 2.0 and -2.99 are
    // questionable, and -3.0 is unsatisfactory. The negative values check that the absolute value
    // is used.
    z.rows = {{"L01", 1.99}, {"L02", 2.0}, {"L03", -2.99}, {"L04", -3.0}};
    const std::optional<unsigned> none;
    const QVector<std::optional<unsigned>> expected{none, results::QuestionableColour, results::QuestionableColour,
                                                    results::UnsatisfactoryColour};
    for (int row = 0; row < z.rows.size(); ++row) {
        QCOMPARE(results::cellColours(z, row, 1).background, expected[row]);
        const results::ScoreClass c = results::scoreClass(z.rows[row][1].toDouble());
        // The score class must agree with the colour: satisfactory exactly when the cell has no
        // background.
        QCOMPARE(c == results::ScoreClass::Satisfactory, !expected[row].has_value());
    }
}

// The document name is the sample code plus .docx. Each table kind adds its own suffix before
// .xlsx.
void TestReport::fileNames()
{
    QCOMPARE(documentFileName("GM 2021.1.1"), QString("GM 2021.1.1.docx"));
    QCOMPARE(tableFileName("GM 2021.1.1", PivotKind::Mean), QString("GM 2021.1.1_Srednia.xlsx"));
    QCOMPARE(tableFileName("GM 2021.1.1", PivotKind::ZScore), QString("GM 2021.1.1_Zscore.xlsx"));
    QCOMPARE(tableFileName("GM 2021.1.1", PivotKind::Zeta), QString("GM 2021.1.1_Zeta.xlsx"));
    QCOMPARE(tableFileName("GM 2021.1.1", PivotKind::Methods), QString("GM 2021.1.1_Metody.xlsx"));
    // Characters that cannot go in a file name, here '/' and ':', become '_'.
    QCOMPARE(documentFileName("GM 2021/1:1"), QString("GM 2021_1_1.docx"));
}

namespace {

// Returns an empty array when the file cannot be opened, so a missing template shows up as a
// failed comparison rather than an error here.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

void TestReport::reportOfASet_data()
{
    QTest::addColumn<QString>("backend");
    for (const QString& b : testBackends())
        QTest::newRow(qPrintable(b)) << b;
}

void TestReport::reportOfASet()
{
    QFETCH(QString, backend);
    Fixture f(backend);
    // pH of the first sample 8 laboratories, K 7: the second chart stays out.
    f.chartLabs = {{kFirst + "|pH", 8}, {kFirst + "|K", 7}, {kSecond + "|pH", 9}, {kSecond + "|K", 8}};
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString templatePath = dir.filePath(TemplateFileName);
    QVERIFY(writeReportTemplate(templatePath));
    const QByteArray templateBytes = fileBytes(templatePath);

    ReportRequest r;
    r.templatePath = templatePath;
    r.outputFolder = dir.filePath("raporty");
    r.sampleList = calc::sampleList(f.s);
    QCOMPARE(r.sampleList, (QStringList{kFirst, kSecond}));
    r.current = 0;
    // With current 0 and two samples in the list, a set of 3 is cut down to both samples.
    r.setSize = 3;  // only two samples remain: each is taken once
    r.tables = true;
    r.charts = true;
    QList<std::pair<int, int>> steps;
    // Records every progress call as (done, total). The checks below expect the first call to
    // report 0 and the last to report the total of 12.
    const ReportOutcome out = makeReport(f.s, r, f.charts(), [&](int done, int total) { steps << std::make_pair(done, total); });
    QVERIFY2(out.ok, qPrintable(out.error));
    QCOMPARE(out.document, QDir(r.outputFolder).filePath("GM 2021.1.1.docx"));
    // 4 table kinds times 2 samples gives 8 tables.
    QCOMPARE(out.tables, 8);
    QCOMPARE(out.charts, 3);
    // Charts are drawn component after component: the pH of both samples comes before the second
    // sample's K.
    QCOMPARE(f.drawn, (QStringList{kFirst + "|pH", kSecond + "|pH", kSecond + "|K"}));
    QCOMPARE(steps.first(), std::make_pair(0, 12));
    QCOMPARE(steps.last(), std::make_pair(12, 12));

    // The spreadsheets beside the report.
    QStringList expectedFiles;
    for (const QString& sample : {kFirst, kSecond})
        for (const char* table : {"Srednia", "Zscore", "Zeta", "Metody"})
            expectedFiles << QDir(r.outputFolder).filePath(sample + "_" + table + ".xlsx");
    // One spreadsheet per sample and table kind, in the order Srednia, Zscore, Zeta, Metody.
    QCOMPARE(out.spreadsheets, expectedFiles);
    for (const QString& file : expectedFiles)
        QVERIFY2(QFile::exists(file), qPrintable(file));
    office::XlsxSheetReader mean;
    QVERIFY(mean.open(expectedFiles[0]));
    // The spreadsheet is headed with field names, unlike the document table, which uses readable
    // headings.
    QCOMPARE(mean.text(1, 1), QString("Kod_lab"));
    QCOMPARE(mean.text(2, 1), QString("L01"));

    // The document read back: placeholders replaced, the tables of each
    // sample in turn, then the charts component after component.
    office::DocxDocument doc;
    QString error;
    QVERIFY2(doc.open(out.document, &error), qPrintable(error));
    const QStringList lines = doc.bodyLines();
    QCOMPARE(lines[0], QString("Sprawozdanie z badania biegłości — runda GM 2021.1.1"));
    QCOMPARE(lines[1], QString("Materiał: GLEBY MINERALNE"));
    QVERIFY(!lines.join('\n').contains("X1PROBA"));
    QVERIFY(!lines.join('\n').contains("X2ARKUSZ"));
    QStringList material;
    for (const QString& sample : {kFirst, kSecond}) {
        // The fixture has no methods, so the empty-table message takes the place of the Metody
        // table.
        material << sample + " — Średnia" << "[tabela]" << sample + " — Z-score" << "[tabela]" << sample + " — Zeta"
                 << "[tabela]" << sample + " — Metody badań" << results::emptyTableMessage(PivotKind::Methods, sample);
    }
    material << "[obraz: GM 2021.1.1 — pH]" << "[obraz: GM 2021.1.2 — pH]" << "[obraz: GM 2021.1.2 — K]";
    QCOMPARE(lines.mid(TemplateInsertionParagraph, material.size()), material);
    // The template's empty paragraph follows what was inserted.
    QCOMPARE(lines.value(TemplateInsertionParagraph + material.size()), QString());

    // Every picture's relationship names a part that is in the package.
    const QByteArray xml = docxfixture::entry(out.document, "word/document.xml");
    const QByteArray rels = docxfixture::entry(out.document, "word/_rels/document.xml.rels");
    const QStringList entries = office::packageEntryNames(out.document);
    QRegularExpression embed("r:embed=\"([^\"]+)\"");
    int pictures = 0;
    // For each picture id embedded in the body, finds its image relationship and checks that the
    // target part exists under word/.
    for (auto it = embed.globalMatch(QString::fromUtf8(xml)); it.hasNext(); ++pictures) {
        const QString id = it.next().captured(1);
        const QRegularExpressionMatch rel =
            QRegularExpression("<Relationship Id=\"" + QRegularExpression::escape(id)
                               + "\" Type=\"[^\"]+/image\" Target=\"([^\"]+)\"/>")
                .match(QString::fromUtf8(rels));
        QVERIFY2(rel.hasMatch(), qPrintable(id));
        QVERIFY(entries.contains("word/" + rel.captured(1)));
    }
    // The 3 embedded pictures match the 3 charts that were drawn.
    QCOMPARE(pictures, 3);
    QVERIFY(docxfixture::entry(out.document, "[Content_Types].xml").contains("Extension=\"png\" ContentType=\"image/png\""));
    // A z-score of 3.5 is light red in the document as in the grid.
    QVERIFY(xml.contains("w:fill=\"FF8080\""));

    // The template is as it was.
    QCOMPARE(fileBytes(templatePath), templateBytes);
}

void TestReport::homogeneityOfTheSetsSamples_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<bool>("tables");
    for (const QString& b : testBackends()) {
        // Each backend runs twice: the homogeneity table on its own, and after the result tables.
        QTest::newRow(qPrintable(b + ": alone")) << b << false;
        QTest::newRow(qPrintable(b + ": after the tables")) << b << true;
    }
}

void TestReport::homogeneityOfTheSetsSamples()
{
    QFETCH(QString, backend);
    QFETCH(bool, tables);
    Fixture f(backend);
    // The second sample of the set was studied, the first was not; pH with
    // the calculation's [Qpt] = 2, K not calculated.
    f.addRow("[Qpt]", kSecond, "pH", 1, 2.0, QVariant(), QVariant(), QVariant());
    auto items = [](const std::vector<std::vector<double>>& values) {
        std::vector<iso::ItemMeasurements> list;
        for (const auto& v : values)
            list.push_back({v});
        return list;
    };
    // The operator code is set before the measurements are saved.
    f.s.login.operatorCode = "org1";
    // g = 3, ss = sqrt(1/3) = 0.5774 <= 0.6; |10.25 - 10.75| = 0.5 <= 0.6.
    iso::saveMeasurements(f.s, kSecond, "pH", iso::Study::Homogeneity, items({{10, 11}, {12, 12}, {11, 13}}));
    iso::saveMeasurements(f.s, kSecond, "pH", iso::Study::StabilityFirst, items({{10, 10.5}, {10, 10.5}}));
    iso::saveMeasurements(f.s, kSecond, "pH", iso::Study::StabilitySecond, items({{11, 10.5}, {10.75}}));
    // K has only homogeneity data and no calculated [Qpt]. The table is expected to say so with
    // the NoSigmaPt and NoStabilityData texts.
    iso::saveMeasurements(f.s, kSecond, "K", iso::Study::Homogeneity, items({{10, 11}, {12, 12}}));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ReportRequest r;
    r.templatePath = dir.filePath(TemplateFileName);
    QVERIFY(writeReportTemplate(r.templatePath));
    r.outputFolder = dir.filePath("raporty");
    r.sampleList = calc::sampleList(f.s);
    r.current = 0;
    r.setSize = 2;
    r.tables = tables;
    const ReportOutcome out = makeReport(f.s, r, f.charts());
    QVERIFY2(out.ok, qPrintable(out.error));

    office::DocxDocument doc;
    QVERIFY(doc.open(out.document));
    const QStringList lines = doc.bodyLines();
    // After whatever else the report holds, the studied sample's table alone.
    const int at = lines.indexOf(kSecond + " — jednorodność i stabilność materiału");
    // An absent heading gives -1 and fails. With tables the heading must come after the insertion
    // point; without them it must sit exactly on it.
    QCOMPARE(at < 0 ? -1 : (tables ? at > TemplateInsertionParagraph : at == TemplateInsertionParagraph), 1);
    // One table follows, then the template's empty paragraph.
    QCOMPARE(lines.mid(at + 1, 2), (QStringList{"[tabela]", QString()}));
    QVERIFY(!lines.contains(kFirst + " — jednorodność i stabilność materiału"));
    const QString xml = QString::fromUtf8(docxfixture::entry(out.document, "word/document.xml"));
    // The homogeneity table is the last table in the body, so the search starts at the last
    // <w:tbl>.
    const QString table = xml.mid(xml.lastIndexOf("<w:tbl>"));
    for (const QString& text : {QString("Składnik"), QString("Dopuszczalne ss²"), QString("0,5774"), QString("0,6"),
                                QString("0,5"), QString::fromUtf8(iso::text::Meets),
                                QString::fromUtf8(iso::text::NoSigmaPt), QString::fromUtf8(iso::text::NoStabilityData)})
        QVERIFY2(table.contains(">" + text + "<"), qPrintable(text));
}

void TestReport::insertionPointFromSettings_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QVariantList>("rows");  // Lp, Ilosc pairs, inserted in this order
    QTest::addColumn<int>("paragraph");
    for (const QString& b : testBackends()) {
        // An empty list keeps the fixture's settings. A list with one element, such as {"none"},
        // empties the table and inserts nothing, since the loop needs pairs.
        QTest::addRow("%s: the initial row", qPrintable(b)) << b << QVariantList{} << TemplateInsertionParagraph;
        QTest::addRow("%s: no row", qPrintable(b)) << b << QVariantList{"none"} << 0;
        QTest::addRow("%s: 0", qPrintable(b)) << b << QVariantList{1, 0} << 0;
        QTest::addRow("%s: negative", qPrintable(b)) << b << QVariantList{1, -5} << 0;
        QTest::addRow("%s: no value", qPrintable(b)) << b << QVariantList{1, QVariant(QMetaType::fromType<int>())} << 0;
        // Pairs (2,3) and (1,9): the row with the highest Lp, 2, decides, so the insertion point
        // is paragraph 3, not 9.
        QTest::addRow("%s: the last row by Lp", qPrintable(b)) << b << QVariantList{2, 3, 1, 9} << 3;
        // An offset past the template's body is expected to land at paragraph 14.
        QTest::addRow("%s: past the end", qPrintable(b)) << b << QVariantList{1, 1000} << 14;
    }
}

void TestReport::insertionPointFromSettings()
{
    QFETCH(QString, backend);
    QFETCH(QVariantList, rows);
    QFETCH(int, paragraph);
    Fixture f(backend);
    if (!rows.isEmpty()) {
        // Clears the table so only the rows inserted here are read.
        f.db().execute("DELETE FROM TQ_Ustawienia");
        for (int i = 0; i + 1 < rows.size(); i += 2)
            f.db().execute("INSERT INTO TQ_Ustawienia (Lp, Parametr, Ilosc, Rok) VALUES (?, 'Przesuniecie', ?, '2021')",
                           {rows[i], rows[i + 1]});
    }
    QTemporaryDir dir;
    ReportRequest r;
    r.templatePath = dir.filePath(TemplateFileName);
    QVERIFY(writeReportTemplate(r.templatePath));
    r.outputFolder = dir.path();
    r.sampleList = {kFirst};
    r.tables = true;
    const ReportOutcome out = makeReport(f.s, r, {});
    QVERIFY2(out.ok, qPrintable(out.error));
    office::DocxDocument doc;
    QVERIFY(doc.open(out.document));
    // The first table's heading marks where the insertion began.
    QCOMPARE(doc.bodyLines().indexOf(kFirst + " — Średnia"), paragraph);
}

void TestReport::refusals_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("message");
    for (const QString& b : testBackends()) {
        // Each row breaks one thing in an otherwise valid request. The message is matched as a
        // substring, ignoring case.
        QTest::addRow("%s: no template found", qPrintable(b)) << b << "no template" << "Brak szablonu raportu Raport2.docx";
        QTest::addRow("%s: a template that is gone", qPrintable(b)) << b << "gone" << "Brak pliku";
        QTest::addRow("%s: no sample", qPrintable(b)) << b << "no sample" << "Ustaw się na pierwszej próbie";
        QTest::addRow("%s: charts without a renderer", qPrintable(b)) << b << "no charts" << "Wykresy nie są dostępne";
    }
}

void TestReport::refusals()
{
    QFETCH(QString, backend);
    QFETCH(QString, what);
    QFETCH(QString, message);
    Fixture f(backend);
    QTemporaryDir dir;
    ReportRequest r;
    r.templatePath = dir.filePath(TemplateFileName);
    QVERIFY(writeReportTemplate(r.templatePath));
    r.outputFolder = dir.filePath("raporty");
    r.sampleList = {kFirst, kSecond};
    r.tables = true;
    if (what == "no template")
        r.templatePath.clear();
    else if (what == "gone")
        QFile::remove(r.templatePath);
    else if (what == "no sample")
        r.current = -1;
    else if (what == "no charts")
        r.charts = true;
    const ReportOutcome out = makeReport(f.s, r, {});
    QVERIFY(!out.ok);
    QVERIFY2(out.error.contains(message, Qt::CaseInsensitive), qPrintable(out.error));
    // A refused report leaves no file in the output folder. An output folder that was never
    // created also gives an empty list.
    QVERIFY(QDir(r.outputFolder).entryList(QDir::Files).isEmpty());
}

void TestReport::templateLookup()
{
    QTemporaryDir work, program;
    QVERIFY(work.isValid() && program.isValid());
    const QStringList folders{work.path(), program.path()};
    // Neither folder holds a template yet, so the lookup returns an empty string.
    QCOMPARE(findTemplate(folders), QString());
    QVERIFY(writeReportTemplate(QDir(program.path()).filePath(TemplateFileName)));
    QCOMPARE(findTemplate(folders), QDir(program.path()).filePath(TemplateFileName));
    // The working folder comes first.
    QVERIFY(writeReportTemplate(QDir(work.path()).filePath(TemplateFileName)));
    QCOMPARE(findTemplate(folders), QDir(work.path()).filePath(TemplateFileName));
    // The list of folders to search starts with the current working directory.
    QCOMPARE(templateFolders().first(), QDir::currentPath());
}

// The tests run without a GUI application object.
QTEST_GUILESS_MAIN(TestReport)
#include "tst_report.moc"
