/*
 * Builds each laboratory's confidential round report and writes it to files. writeLabReports
 * checks the login's rights and the requested laboratories against roundLaboratories. labReports
 * then reads the round's samples once into per-component tables holding every laboratory's first
 * result and z. From those tables it cuts out each laboratory's lines, positions, recomputed
 * scores and performance history. labReportBlocks turns one report into headed sections and
 * tables, asking the caller's callback for chart images. writeLabReports saves those blocks as
 * .docx and, when a writer is given, as PDF; rights are checked before any query is run or file
 * made.
 */
#include "iso/labreport.h"

#include "calc/calculation.h"
#include "iso/scores.h"
#include "iso/texts.h"
#include "store/sharedops.h"
#include "store/textkey.h"

#include <QDir>
#include <QHash>
#include <QLocale>
#include <QMap>
#include <QRegularExpression>
#include <QSqlQuery>

#include <algorithm>
#include <cmath>

namespace iso {

namespace {

// Joins the component's text key and its number into one lookup key with a separator between them,
// so readSample's components and the table rows meet on the same key. A null component takes a
// fixed marker in place of a key, and a null number leaves the second part empty.
QString componentKey(store::Dialect::Kind kind, const QVariant& skladnik, const QVariant& nr)
{
    return (skladnik.isNull() ? QStringLiteral("\x1E") : store::textKey(kind, skladnik.toString())) + QChar(0x1F)
           + (nr.isNull() ? QString() : QString::number(nr.toInt()));
}

// Keeps a database null apart from zero: a null column becomes an empty optional, which the tables
// print as a dash; any other value becomes its double.
std::optional<double> number(const QVariant& v)
{
    return v.isNull() ? std::nullopt : std::optional<double>(v.toDouble());
}

// One laboratory's row of a component: its first, as the tables take it.
struct LabCell {
    // The code as the first row spelled it, trimmed.
    QString lab;
    // x and expanded come from Wynik_wej and Niepewnosc, z from the assessment's z column and zeta
    // as stored; each is empty where its column was null.
    std::optional<double> x, expanded, z, zeta;
};

// One component of one round sample: readSample's statistics plus every laboratory's first row. It
// is built once and shared by all requested laboratories.
struct RoundComponent {
    QString sample;
    ComponentData data;
    QHash<QString, LabCell> cells;  // by textKey of the code
    // Only cells that have a z enter, so its size can be smaller than the number of cells.
    std::vector<double> allZ;       // ascending
};

// Polish number format without thousands grouping, so a value prints as 1234,5 rather than 1
// 234,5; it is built afresh on each call.
QLocale polish()
{
    QLocale l(QLocale::Polish, QLocale::Poland);
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l;
}

// Values print with six significant digits and scores with two decimals; an absent one prints as a
// dash.
QString value(const std::optional<double>& v)
{
    return v ? polish().toString(*v, 'g', 6) : QStringLiteral("—");
}

QString score(const std::optional<double>& v)
{
    return v ? polish().toString(*v, 'f', 2) : QStringLiteral("—");
}

// Header cell: bold on a fixed background.
office::DocxCell head(const QString& text)
{
    office::DocxCell c;
    c.text = text;
    c.bold = true;
    c.background = 0xD9E2F3;
    return c;
}

// Plain cell, right-aligned unless right is false, which the text columns pass.
office::DocxCell cell(const QString& text, bool right = true)
{
    office::DocxCell c;
    c.text = text;
    c.alignRight = right;
    return c;
}

// A score judged as the scheme's tables judge it: |s| <= 2, <= 3, above.
office::DocxCell scoreCell(const std::optional<double>& v)
{
    // Classes 1 and 2 get the two shadings; any other class and a missing score keep no
    // background.
    office::DocxCell c = cell(score(v));
    if (v) {
        const int cls = scoreClass(*v);
        if (cls == 1)
            c.background = 0xFFF2CC;
        else if (cls == 2)
            c.background = 0xF8CBAD;
    }
    return c;
}

office::DocumentBlock block(office::DocumentBlock::Kind kind, const QString& text)
{
    office::DocumentBlock b;
    b.kind = kind;
    b.text = text;
    return b;
}

office::DocumentBlock tableBlock(const office::DocxTable& t)
{
    office::DocumentBlock b;
    b.kind = office::DocumentBlock::Kind::Table;
    b.table = t;
    return b;
}

}  // namespace

// The login's code and the requested lab are compared trimmed and case-insensitively, so " l05"
// matches "L05". An empty login code never matches, not even an empty lab. A login with
// ownLabReport gets the own-lab-only text, and any other login the no-rights text.
QString labReportRefusal(const store::LoginState& login, const QString& lab)
{
    const store::Permissions p = login.permissions();
    if (p.everyLabReport)
        return {};
    if (p.ownLabReport && !login.labCode.trimmed().isEmpty()
        && login.labCode.trimmed().compare(lab.trimmed(), Qt::CaseInsensitive) == 0)
        return {};
    return QString::fromUtf8(p.ownLabReport ? text::OwnLabReportOnly : text::NoLabReportRights);
}

QStringList roundSamples(store::Session& s, const QString& round)
{
    // Example: round "R1" gives the prefix "R1.". That takes "R1.3", but not "R10.2" (the prefix
    // differs) nor "R1.3.1" (a further dot follows).
    const QString prefix = round.trimmed() + QLatin1Char('.');
    QStringList list;
    for (const QString& sample : calc::sampleList(s))
        if (sample.startsWith(prefix, Qt::CaseInsensitive) && !sample.mid(prefix.size()).contains(QLatin1Char('.')))
            list << sample;
    return list;
}

QStringList roundLaboratories(store::Session& s, const QString& round)
{
    const QStringList samples = roundSamples(s, round);
    // Returning early keeps an empty IN () list, which SQL does not accept, out of the query.
    if (samples.isEmpty())
        return {};
    const store::Dialect::Kind kind = s.db.dialect().kind();
    // The year comes first to match the Rok placeholder, then one bound value for each sample
    // placeholder.
    QVariantList params{s.year.toInt()};
    for (const QString& sample : samples)
        params << sample;
    QSqlQuery q = s.db.query(QStringLiteral("SELECT DISTINCT Kod_lab FROM TQ_Badania WHERE Rok = ? AND Probka IN (%1)")
                                 .arg(QStringList(samples.size(), QStringLiteral("?")).join(QStringLiteral(", "))),
                             params);
    QMap<QString, QString> byKey;
    while (q.next()) {
        const QString code = q.value(0).toString().trimmed();
        // Empty and reserved codes are not counted as laboratories of the round.
        if (code.isEmpty() || store::isReservedCode(code))
            continue;
        const QString key = store::textKey(kind, code);
        // Codes that textKey folds to the same key count once, spelled as first read; the map
        // returns them ordered by key.
        if (!byKey.contains(key))
            byKey.insert(key, code);
    }
    return byKey.values();
}

QVector<LabReport> labReports(store::Session& s, const QString& round, const QStringList& labs, QString* refusal)
{
    // Every requested laboratory is checked before any query, so one refused code refuses the
    // whole list.
    for (const QString& lab : labs) {
        const QString why = labReportRefusal(s.login, lab);
        if (!why.isEmpty()) {
            if (refusal)
                *refusal = why;
            return {};
        }
    }
    const store::Dialect::Kind kind = s.db.dialect().kind();
    const int year = s.year.toInt();
    // The round, read once for every laboratory: the toolbox's view of each
    // sample and the scheme's stored scores.
    const QString zColumn = s.assessment == store::Assessment::Older ? QStringLiteral("Z_score") : QStringLiteral("Z_score2");
    std::vector<RoundComponent> components;
    for (const QString& sample : roundSamples(s, round)) {
        // first marks where this sample's components begin, so the sorting below touches only
        // them.
        const std::size_t first = components.size();
        // index holds positions, not references, so push_back growing the vector leaves it valid.
        QHash<QString, std::size_t> index;
        for (const ComponentData& d : readSample(s, sample)) {
            index.insert(componentKey(kind, d.component.skladnik, d.component.nr), components.size());
            components.push_back({sample, d, {}, {}});
        }
        // Rows are ordered by Id, so the first row a laboratory has for a component is the one
        // kept; later duplicates are skipped below.
        QSqlQuery q = s.db.query(QStringLiteral("SELECT Kod_lab, Skladnik, Nr, Wynik_wej, Niepewnosc, %1, zeta FROM "
                                                "TQ_Badania WHERE Rok = ? AND Probka = ? ORDER BY Id")
                                     .arg(zColumn),
                                 {year, sample});
        while (q.next()) {
            const QString lab = q.value(0).toString().trimmed();
            if (lab.isEmpty() || store::isReservedCode(lab))
                continue;
            const auto it = index.constFind(componentKey(kind, q.value(1), q.value(2)));
            // Rows for a component that readSample did not return have no place in the report.
            if (it == index.constEnd())
                continue;
            RoundComponent& c = components[*it];
            const QString key = store::textKey(kind, lab);
            if (c.cells.contains(key))
                continue;
            c.cells.insert(key, {lab, number(q.value(3)), number(q.value(4)), number(q.value(5)), number(q.value(6))});
        }
        // Each component is sorted once, so every laboratory's position comes from a binary
        // search.
        for (std::size_t i = first; i < components.size(); ++i) {
            RoundComponent& c = components[i];
            for (const LabCell& cell : std::as_const(c.cells))
                if (cell.z)
                    c.allZ.push_back(*cell.z);
            std::sort(c.allZ.begin(), c.allZ.end());
        }
    }

    QVector<LabReport> reports;
    for (const QString& lab : labs) {
        LabReport r;
        r.round = round;
        r.year = s.year;
        r.lab = lab.trimmed();
        const QString key = store::textKey(kind, r.lab);
        // A code may have several name rows in a year; the lowest Nr wins, and no row leaves
        // labName empty.
        QSqlQuery name = s.db.query(
            QStringLiteral("SELECT Laboratorium FROM TQ_Laboratoria WHERE Rok = ? AND Kod_lab = ? ORDER BY Nr"),
            {year, r.lab});
        if (name.next())
            r.labName = name.value(0).toString().trimmed();
        for (const RoundComponent& c : components) {
            // Components in which the laboratory has no row are left out of its report.
            const auto found = c.cells.constFind(key);
            if (found == c.cells.constEnd())
                continue;
            LabComponentLine line;
            line.sample = c.sample;
            line.component = c.data.name().trimmed();
            line.x = found->x;
            line.expanded = found->expanded;
            line.xpt = c.data.xpt;
            line.sigmaPt = c.data.sigmaPt;
            line.uxpt = c.data.uxpt;
            line.z = found->z;
            line.zeta = found->zeta;
            line.allZ = c.allZ;
            if (line.z)
                line.position = int(std::lower_bound(c.allZ.begin(), c.allZ.end(), *line.z) - c.allZ.begin()) + 1;
            // The toolbox's scores of the result the statistics took.
            if (c.data.xpt && c.data.uxpt && c.data.sigmaPt)
                for (const LabResult& res : c.data.labs) {
                    if (store::textKey(kind, res.lab) != key)
                        continue;
                    line.zPrime = iso::zPrime(res.x, *c.data.xpt, *c.data.sigmaPt, *c.data.uxpt);
                    line.zetaU = zetaWithAssigned(res.x, res.expanded, *c.data.xpt, *c.data.uxpt);
                    // When Uxpt is absent, En uses twice uxpt: uxpt 0.05 gives 0.1.
                    line.en = enScore(res.x, res.expanded, *c.data.xpt, c.data.Uxpt.value_or(2 * *c.data.uxpt));
                    break;
                }
            r.lines.push_back(line);
        }
        // History is asked for up to the round's year. A summary is kept only when its lab's text
        // key equals this laboratory's.
        PerformanceQuery pq;
        pq.lab = r.lab;
        pq.toYear = year;
        for (const PerformanceSummary& p : performance(s.db, pq))
            if (store::textKey(kind, p.lab) == key)
                r.performance.push_back(p);
        reports.push_back(r);
    }
    return reports;
}

// Components are merged by lowercase name, and the first spelling names the chart; lines without a
// z are skipped. marked is position - 1, the own z's index in the ascending allZ, so it is at
// least 0 for every row added.
QVector<PositionChart> positionCharts(const LabReport& r)
{
    QVector<PositionChart> charts;
    QHash<QString, int> index;
    for (const LabComponentLine& line : r.lines) {
        if (!line.z)
            continue;
        const QString key = line.component.toLower();
        auto it = index.constFind(key);
        if (it == index.constEnd()) {
            it = index.insert(key, int(charts.size()));
            charts.push_back({line.component, {}});
        }
        charts[*it].rows.push_back({line.sample, line.allZ, line.position - 1});
    }
    return charts;
}

// Sections come in a fixed order: title and notes, one result table per sample, the position table
// with optional charts, then the performance history.
QVector<office::DocumentBlock> labReportBlocks(const LabReport& r,
                                               const std::function<QByteArray(const PositionChart&)>& chartPng)
{
    using Kind = office::DocumentBlock::Kind;
    QVector<office::DocumentBlock> blocks;
    blocks << block(Kind::Title, QStringLiteral("Raport poufny laboratorium %1 — runda %2").arg(r.lab, r.round));
    blocks << block(Kind::Paragraph,
                    QStringLiteral("Laboratorium: %1%2. Rok badań: %3.")
                        .arg(r.lab, r.labName.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(r.labName), r.year));
    blocks << block(Kind::Paragraph,
                    QStringLiteral("Raport jest przeznaczony wyłącznie dla tego laboratorium: wyniki innych "
                                   "uczestników występują w nim tylko jako położenie wskaźników, bez kodów."));

    blocks << block(Kind::Heading, QStringLiteral("1. Wyniki laboratorium i wskaźniki"));
    blocks << block(Kind::Paragraph,
                    QStringLiteral("X — wartość przypisana, σpt — odchylenie standardowe do oceny biegłości, "
                                   "u(X) — niepewność standardowa wartości przypisanej. Wskaźniki z i zeta obliczył "
                                   "program badań; z′, ζ (u(xpt)) i En uwzględniają niepewność wartości przypisanej "
                                   "(ISO 13528). |wskaźnik| ≤ 2 — wynik zadowalający, 2–3 — wątpliwy, powyżej 3 — "
                                   "niezadowalający (dla En: powyżej 1)."));
    // Samples are listed once each, in the order their first line appears; each table then filters
    // r.lines by sample.
    QStringList samples;
    for (const LabComponentLine& line : r.lines)
        if (!samples.contains(line.sample))
            samples << line.sample;
    for (const QString& sample : samples) {
        office::DocxTable t;
        t.firstColumnTwips = 2000;
        t.rows << QVector<office::DocxCell>{head(QStringLiteral("Składnik")), head(QStringLiteral("Wynik")),
                                            head(QStringLiteral("U")),        head(QStringLiteral("X")),
                                            head(QStringLiteral("σpt")),      head(QStringLiteral("u(X)")),
                                            head(QStringLiteral("z")),        head(QStringLiteral("zeta")),
                                            head(QStringLiteral("z′")),       head(QStringLiteral("ζ (u(xpt))")),
                                            head(QStringLiteral("En"))};
        for (const LabComponentLine& line : r.lines) {
            if (line.sample != sample)
                continue;
            // En is judged against 1 rather than by scoreClass, so it can get only the stronger
            // shading: 1.4 is shaded, 0.9 is not.
            office::DocxCell en = cell(score(line.en));
            if (line.en && std::fabs(*line.en) > 1)
                en.background = 0xF8CBAD;
            t.rows << QVector<office::DocxCell>{cell(line.component, false), cell(value(line.x)),
                                                cell(value(line.expanded)),  cell(value(line.xpt)),
                                                cell(value(line.sigmaPt)),   cell(value(line.uxpt)),
                                                scoreCell(line.z),           scoreCell(line.zeta),
                                                scoreCell(line.zPrime),      scoreCell(line.zetaU),
                                                en};
        }
        blocks << block(Kind::Heading, QStringLiteral("Próbka %1").arg(sample));
        blocks << tableBlock(t);
    }

    blocks << block(Kind::Heading, QStringLiteral("2. Położenie wśród laboratoriów"));
    blocks << block(Kind::Paragraph,
                    QStringLiteral("Pozycja wskaźnika z laboratorium wśród wskaźników z wszystkich laboratoriów "
                                   "składnika, liczona od najniższego (1)."));
    {
        office::DocxTable t;
        t.firstColumnTwips = 2400;
        t.rows << QVector<office::DocxCell>{head(QStringLiteral("Próbka")), head(QStringLiteral("Składnik")),
                                            head(QStringLiteral("z")), head(QStringLiteral("Pozycja")),
                                            head(QStringLiteral("Laboratoriów z wskaźnikiem z"))};
        // Every line appears here; a line without a z shows a dash for both its z and its
        // position.
        for (const LabComponentLine& line : r.lines)
            t.rows << QVector<office::DocxCell>{cell(line.sample, false), cell(line.component, false), scoreCell(line.z),
                                                cell(line.position ? QString::number(line.position) : QStringLiteral("—")),
                                                cell(QString::number(line.allZ.size()))};
        blocks << tableBlock(t);
    }
    if (chartPng) {
        blocks << block(Kind::Paragraph,
                        QStringLiteral("Na wykresach każdy punkt to wskaźnik z jednego laboratorium; czerwony punkt to "
                                       "wynik tego laboratorium. Linie przerywane: |z| = 2 i |z| = 3."));
        for (const PositionChart& c : positionCharts(r)) {
            office::DocumentBlock b;
            b.kind = Kind::Picture;
            b.text = c.component;
            b.png = chartPng(c);
            // A chart the callback returned empty is left out rather than inserted as an empty
            // picture.
            if (!b.png.isEmpty())
                blocks << b;
        }
    }

    blocks << block(Kind::Heading, QStringLiteral("3. Wyniki w czasie"));
    // Without history the section keeps its heading and states that there are no z up to the year.
    if (r.performance.isEmpty()) {
        blocks << block(Kind::Paragraph, QStringLiteral("Brak wskaźników z z lat do %1.").arg(r.year));
    } else {
        blocks << block(Kind::Paragraph,
                        QStringLiteral("Wskaźniki z laboratorium ze wszystkich rund do roku %1, według materiału i "
                                       "składnika: RSZ = Σz/√n (przesunięcie systematyczne), SSZ = Σz² (rozrzut; "
                                       "P — prawdopodobieństwo takiej lub większej wartości przy wynikach "
                                       "zadowalających).").arg(r.year));
        office::DocxTable t;
        t.firstColumnTwips = 2400;
        t.rows << QVector<office::DocxCell>{head(QStringLiteral("Grupa")), head(QStringLiteral("n")),
                                            head(QStringLiteral("Średnia z")), head(QStringLiteral("RSZ")),
                                            head(QStringLiteral("SSZ")), head(QStringLiteral("P(χ² > SSZ)")),
                                            head(QStringLiteral("|z| > 2")), head(QStringLiteral("|z| > 3"))};
        for (const PerformanceSummary& p : r.performance)
            t.rows << QVector<office::DocxCell>{cell(p.group, false), cell(QString::number(p.n)), scoreCell(p.meanZ),
                                                scoreCell(p.rsz), cell(score(p.ssz)),
                                                cell(polish().toString(p.sszTail, 'g', 3)),
                                                cell(QString::number(p.above2)), cell(QString::number(p.above3))};
        blocks << tableBlock(t);
    }
    return blocks;
}

// Example: lab "A/B" and round " 3" give "A_B_3"; only the listed characters are replaced.
QString labReportBaseName(const QString& lab, const QString& round)
{
    static const QRegularExpression forbidden(QStringLiteral("[\\\\/:*?\"<>|]"));
    QString name = lab.trimmed() + QLatin1Char('_') + round.trimmed();
    return name.replace(forbidden, QStringLiteral("_"));
}

// Every check that can fail runs before the folder is made or any file written, and a failure
// returns at once with ok false. A write error stops the loop, and the files already written stay
// listed in files.
LabReportOutcome writeLabReports(store::Session& s, const LabReportRequest& request, const LabReportWriters& writers,
                                 const std::function<void(int, int)>& progress)
{
    LabReportOutcome out;
    const QString round = request.round.trimmed();
    if (round.isEmpty()) {
        out.error = QString::fromUtf8(text::NoRoundChosen);
        return out;
    }
    // A laboratory's operator asking for every laboratory asks for others' too.
    if (request.labs.isEmpty() && !s.login.permissions().everyLabReport) {
        // An empty lab never matches a login code, so this call yields the refusal text that fits
        // the login's rights.
        out.error = labReportRefusal(s.login, QString());
        return out;
    }
    for (const QString& lab : request.labs) {
        const QString why = labReportRefusal(s.login, lab);
        if (!why.isEmpty()) {
            out.error = why;
            return out;
        }
    }
    // Read before the lab list is settled: it fills an empty request and checks a given one.
    const QStringList inRound = roundLaboratories(s, round);
    QStringList labs = request.labs;
    if (labs.isEmpty()) {
        labs = inRound;
        if (labs.isEmpty()) {
            out.error = QString::fromUtf8(text::RoundWithoutLabs).arg(round);
            return out;
        }
    } else {
        for (const QString& lab : labs)
            if (!inRound.contains(lab.trimmed(), Qt::CaseInsensitive)) {
                out.error = QString::fromUtf8(text::LabNotInRound).arg(lab.trimmed(), round);
                return out;
            }
    }
    QString why;
    // A refusal from labReports ends the call before the folder is touched.
    const QVector<LabReport> reports = labReports(s, round, labs, &why);
    if (!why.isEmpty()) {
        out.error = why;
        return out;
    }
    QDir folder(request.folder);
    // An empty folder path is refused rather than writing into the working directory; mkpath also
    // creates missing parent folders.
    if (request.folder.isEmpty() || !folder.mkpath(QStringLiteral("."))) {
        out.error = QString::fromUtf8(text::FolderNotMade).arg(request.folder);
        return out;
    }
    int done = 0;
    // progress first reports 0 of the total, then reports again after each laboratory's files are
    // written.
    if (progress)
        progress(0, int(reports.size()));
    for (const LabReport& r : reports) {
        const QVector<office::DocumentBlock> blocks = labReportBlocks(r, writers.chartPng);
        const QString footer = QStringLiteral("Raport poufny laboratorium %1, runda %2").arg(r.lab, r.round);
        const QString base = folder.filePath(labReportBaseName(r.lab, r.round));
        const QString docx = base + QStringLiteral(".docx");
        if (!office::writeDocx(docx, blocks, footer, &why)) {
            out.error = QString::fromUtf8(text::FileNotWritten).arg(docx, why);
            return out;
        }
        out.files << docx;
        if (writers.pdf) {
            const QString pdf = base + QStringLiteral(".pdf");
            if (!writers.pdf(blocks, footer, pdf, &why)) {
                out.error = QString::fromUtf8(text::FileNotWritten).arg(pdf, why);
                return out;
            }
            out.files << pdf;
        }
        ++out.reports;
        if (progress)
            progress(++done, int(reports.size()));
    }
    out.ok = true;
    return out;
}

}  // namespace iso
