/*
 * Builds the pivot tables of one sample for the year's laboratories, in four kinds. Mean holds
 * result and uncertainty texts. Z-score and Zeta hold scores summed per component number, blanked
 * or noted when the stored statistics show a gap. Methods holds extraction and detection texts
 * from the round's sheets. pivotInput gathers the year, components, units and ordered laboratory
 * codes. buildPivot then sets the field names and headings and fills the rows in list order.
 * cellText and cellColours render a cell as the grid shows it, and exportPivot, pivotPlainText,
 * pivotHtml and pivotCsv write the table out. Laboratory codes and component names are matched
 * through store::textKey, so they compare as the database compares them.
 */
#include "results/pivot.h"

#include "admin/labs.h"
#include "results/scoring.h"
#include "office/spreadsheet.h"
#include "store/decimalround.h"
#include "store/sharedops.h"
#include "store/textkey.h"

#include <QHash>
#include <QSet>
#include <array>
#include <QSqlQuery>
#include <QSqlRecord>
#include <charconv>
#include <cmath>
#include <string>

namespace results {

namespace {

// A null text: keepMax skips it, so a missing result leaves the cell empty.
QString nullText() { return {}; }

// The key of a component among the rows: its trimmed name, compared as the
// database compares it, and its number.
QString componentKey(store::Dialect::Kind kind, const QVariant& skladnik, const QVariant& nr)
{
    // The 0x1F character separates the name from the number. A null number leaves nothing after
    // the separator, so "Pb" without a number and "Pb" with number 2 get different keys.
    return store::textKey(kind, skladnik.toString().trimmed()) + QChar(0x1F)
           + (nr.isNull() ? QString() : QString::number(nr.toInt()));
}

// max() of the server over texts: NULLs are skipped.
void keepMax(QVariant& cell, const QString& text, bool isNull)
{
    // The comparison is on text, not on value: "9,5" beats "10,2" because '9' sorts after '1'.
    if (isNull)
        return;
    if (cell.isNull() || text > cell.toString())
        cell = text;
}

QVariant nullVariant(PivotKind kind)
{
    // A typed null: double for the score kinds, text for Mean and Methods.
    return kind == PivotKind::ZScore || kind == PivotKind::Zeta ? QVariant(QMetaType::fromType<double>())
                                                                : QVariant(QMetaType::fromType<QString>());
}

// The list entry a laboratory code reads under the RSD switch.
QString switchedCode(const QString& code, RsdSwitch rsd)
{
    // Under RsdSwitch::Rsd the listed [RSD2] row reads the [RSD] results and [Qpt] reads [SD].
    // Every other code, and every code under the other switch, reads itself.
    if (rsd == RsdSwitch::Rsd) {
        if (code == QLatin1String("[RSD2]"))
            return QStringLiteral("[RSD]");
        if (code == QLatin1String("[Qpt]"))
            return QStringLiteral("[SD]");
    }
    return code;
}

// Field names per component. For example, "Pb" gives "_Pb" and "np_Pb" for Mean, "_Pb" for the
// scores, and "e_Pb" and "d_Pb" for Methods.
QStringList headerOf(PivotKind kind, const QVector<calc::Component>& components)
{
    QStringList columns{QStringLiteral("Kod_lab")};
    for (const auto& c : components) {
        const QString a = componentColumnName(c.skladnik.toString());
        switch (kind) {
        case PivotKind::Mean:
            columns << a << QStringLiteral("np") + a;
            break;
        case PivotKind::ZScore:
        case PivotKind::Zeta:
            columns << a;
            break;
        case PivotKind::Methods:
            columns << QStringLiteral("e") + a << QStringLiteral("d") + a;
            break;
        }
    }
    return columns;
}

// Reads every result of the year and sample once, then keeps the greatest mean text and
// uncertainty text per laboratory and component.
void buildMean(store::Database& db, const PivotInput& in, PivotTable& t,
               const std::function<void(int, int)>& progress)
{
    struct Cells {
        QString code;
        QHash<QString, QPair<QVariant, QVariant>> byComponent;  // mean text, uncertainty text
    };
    // Laboratories by textKey(): a result typed "gda01" is the row of the
    // list's GDA01, as the database's own grouping would have it.
    const store::Dialect::Kind kind = db.dialect().kind();
    QHash<QString, Cells> byLab;
    QSqlQuery q = db.query(QStringLiteral("SELECT Kod_lab, Skladnik, Nr, Zn, Wynik_wej, Niepewnosc FROM TQ_Badania "
                                          "WHERE Rok = ? AND Probka = ?"),
                           {in.year.toInt(), in.sample});
    while (q.next()) {
        const QString lab = q.value(0).toString();
        Cells& cells = byLab[store::textKey(kind, lab)];
        cells.code = lab;
        auto& pair = cells.byComponent[componentKey(kind, q.value(1), q.value(2))];
        const QString mean = meanCellText(lab, q.value(3), q.value(4));
        keepMax(pair.first, mean, mean.isNull());
        const QVariant u = q.value(5);
        if (!u.isNull()) {
            // The uncertainty is rounded to three decimals and written with a decimal comma, like
            // the mean.
            QString text = decimalText(u.toDouble(), 3);
            text.replace(QLatin1Char('.'), QLatin1Char(','));
            keepMax(pair.second, text, false);
        }
    }
    const int total = int(in.laboratories.size());
    int done = 0;
    // Rows follow the list's order. A listed code with no results gives no row. Reserved codes
    // stay in this kind and are shown under rowLabel's name.
    for (const QString& listed : in.laboratories) {
        const QString code = switchedCode(listed, in.rsd);
        const auto it = byLab.constFind(store::textKey(kind, code));
        if (it != byLab.constEnd()) {
            QVariantList row{rowLabel(code, in.year)};
            for (const auto& c : in.components) {
                const auto cell = it->byComponent.value(componentKey(kind, c.skladnik, c.nr));
                row << (cell.first.isNull() ? nullVariant(t.kind) : cell.first)
                    << (cell.second.isNull() ? nullVariant(t.kind) : cell.second);
            }
            t.rows.push_back(row);
        }
        // Progress counts every listed laboratory, including skipped ones, so done always ends at
        // total.
        if (progress)
            progress(++done, total);
    }
}

void buildScores(store::Database& db, const PivotInput& in, PivotTable& t,
                 const std::function<void(int, int)>& progress)
{
    // Zeta reads zeta. The other kinds read Z_score under the older assessment and Z_score2
    // otherwise.
    const QString column = t.kind == PivotKind::Zeta                       ? QStringLiteral("zeta")
                           : in.assessment == store::Assessment::Older ? QStringLiteral("Z_score")
                                                                          : QStringLiteral("Z_score2");
    // A score column is picked by the component's number alone; the rows of
    // one number are summed, NULLs skipped. Laboratories by textKey().
    const store::Dialect::Kind kind = db.dialect().kind();
    // The laboratory's entry is made before the number check. A laboratory whose rows all lack a
    // number still gets a row, with every cell empty.
    QHash<QString, QHash<int, std::optional<double>>> byLab;
    // [SD], [RSD2] and [Qpt] of each number, the first row of each: they tell
    // which scores say nothing.
    QHash<int, std::array<std::optional<double>, 3>> statistics;
    const QStringList statisticCodes{store::textKey(kind, QStringLiteral("[SD]")),
                                     store::textKey(kind, QStringLiteral("[RSD2]")),
                                     store::textKey(kind, QStringLiteral("[Qpt]"))};
    // Ordered by Id so that "the first row" of each statistic is always the same one.
    QSqlQuery q = db.query(
        QStringLiteral("SELECT Kod_lab, Nr, %1, Wynik_wej FROM TQ_Badania WHERE Rok = ? AND Probka = ? ORDER BY Id")
            .arg(column),
        {in.year.toInt(), in.sample});
    while (q.next()) {
        const QString lab = q.value(0).toString();
        auto& cells = byLab[store::textKey(kind, lab)];
        if (q.value(1).isNull())
            continue;
        const int nr = q.value(1).toInt();
        // The index into statisticCodes picks the slot: 0 for [SD], 1 for [RSD2], 2 for [Qpt].
        // Only the first non-null result of each is kept.
        if (const int code = int(statisticCodes.indexOf(store::textKey(kind, lab))); code >= 0) {
            auto& value = statistics[nr][code];
            if (!value && !q.value(3).isNull())
                value = q.value(3).toDouble();
        }
        auto& cell = cells[nr];
        // Scores of one number add up: 1.2 and -0.4 give 0.8. If every row is NULL, the cell stays
        // empty rather than 0.
        if (!q.value(2).isNull())
            cell = cell.value_or(0.0) + q.value(2).toDouble();
    }
    // Columns whose scores say nothing: shown empty, with a note.
    QSet<int> blanked;
    for (int i = 0; i < in.components.size(); ++i) {
        const calc::Component& c = in.components[i];
        // A component without a number, or with no statistic rows for its number, raises no note.
        if (c.nr.isNull() || !statistics.contains(c.nr.toInt()))
            continue;
        const auto& st = statistics.value(c.nr.toInt());
        // A statistic without its row raises no gap.
        const auto gaps = calc::scoreGaps(st[0].value_or(1), st[1].value_or(0), st[2].value_or(1), in.assessment,
                                          calc::ScoreGapSource::StoredRows);
        for (const calc::ScoreGap g : gaps) {
            const bool concernsZ = calc::gapConcernsZScore(g, in.assessment);
            // Z-score tables take the gaps that concern Z, while Zeta tables take only ZeroSd.
            // Only the Z-score table blanks the whole column. Zeta gets the note alone.
            if (t.kind == PivotKind::ZScore ? !concernsZ : g != calc::ScoreGap::ZeroSd)
                continue;
            t.notes << calc::scoreGapLine(in.sample, c, g);
            if (t.kind == PivotKind::ZScore)
                blanked.insert(i);
        }
    }
    const int total = int(in.laboratories.size());
    int done = 0;
    for (const QString& code : in.laboratories) {
        // Reserved codes never get a row in score tables.
        if (!store::isReservedCode(code)) {
            const auto it = byLab.constFind(store::textKey(kind, code));
            if (it != byLab.constEnd()) {
                QVariantList row{code};
                for (int i = 0; i < in.components.size(); ++i) {
                    const calc::Component& c = in.components[i];
                    const auto cell = c.nr.isNull() || blanked.contains(i) ? std::nullopt : it->value(c.nr.toInt());
                    // Each score is stored rounded to two decimals.
                    row << (cell ? QVariant(store::roundDecimal(*cell, 2)) : nullVariant(t.kind));
                }
                t.rows.push_back(row);
            }
        }
        if (progress)
            progress(++done, total);
    }
}

// Rows come from the round's sheets, but only for laboratories that also have results of the round
// in TQ_Badania.
void buildMethods(store::Database& db, const PivotInput& in, PivotTable& t,
                  const std::function<void(int, int)>& progress)
{
    // The round is the sample without its last two characters. For example, "ABC12" gives "ABC",
    // and the LIKE below matches every sample starting with "ABC".
    const QString round = in.sample.left(in.sample.size() - 2);
    const store::Dialect::Kind kind = db.dialect().kind();
    QSet<QString> calculated;
    {
        QSqlQuery q = db.query(QStringLiteral("SELECT DISTINCT Kod_lab FROM TQ_Badania WHERE Rok = ? AND Probka LIKE ?"),
                               {in.year.toInt(), round + QLatin1Char('%')});
        while (q.next())
            calculated.insert(store::textKey(kind, q.value(0).toString()));
    }
    // Sheet rows with a result in any of the three samples; a component is
    // found by its whole stored name.
    QHash<QString, QHash<QString, QPair<QVariant, QVariant>>> byLab;
    QSqlQuery q = db.query(QStringLiteral("SELECT Kod_lab, Skladnik, Mineral_Ekstrakcja, Detekcja FROM TQ_Arkusze "
                                          "WHERE Rok = ? AND Runda = ? AND (Wynik1 IS NOT NULL OR Wynik2 IS NOT NULL "
                                          "OR Wynik3 IS NOT NULL)"),
                           {in.year.toInt(), round});
    while (q.next()) {
        const QString lab = store::textKey(kind, q.value(0).toString());
        if (!calculated.contains(lab))
            continue;
        // Cells here are keyed by the trimmed name alone, unlike Mean, which also uses the
        // component's number.
        auto& pair = byLab[lab][store::textKey(kind, q.value(1).toString().trimmed())];
        keepMax(pair.first, q.value(2).toString(), q.value(2).isNull());
        keepMax(pair.second, q.value(3).toString(), q.value(3).isNull());
    }
    const int total = int(in.laboratories.size());
    int done = 0;
    for (const QString& code : in.laboratories) {
        if (!store::isReservedCode(code)) {
            const auto it = byLab.constFind(store::textKey(kind, code));
            if (it != byLab.constEnd()) {
                QVariantList row{code};
                for (const auto& c : in.components) {
                    const auto cell = it->value(store::textKey(kind, c.skladnik.toString().trimmed()));
                    row << (cell.first.isNull() ? nullVariant(t.kind) : cell.first)
                        << (cell.second.isNull() ? nullVariant(t.kind) : cell.second);
                }
                t.rows.push_back(row);
            }
        }
        if (progress)
            progress(++done, total);
    }
}

bool isScores(PivotKind k) { return k == PivotKind::ZScore || k == PivotKind::Zeta; }

}  // namespace

// Trims the name, drops spaces and the characters .,<-() and turns '/' into '_', behind a leading
// '_'. For example, " Cd (ICP)" gives "_CdICP" and "N/NO3" gives "_N_NO3".
QString componentColumnName(const QString& skladnik)
{
    QString a = skladnik.trimmed();
    static const QString removed = QStringLiteral(" .,<-()");
    QString out;
    out.reserve(a.size() + 1);
    out += QLatin1Char('_');
    for (const QChar ch : a) {
        if (removed.contains(ch))
            continue;
        out += ch == QLatin1Char('/') ? QLatin1Char('_') : ch;
    }
    return out;
}

QString decimalText(double value, int decimals)
{
    // Infinity and NaN cannot go through the decimal rounding, so Qt's text is returned.
    if (!std::isfinite(value))
        return QString::number(value);
    // The shortest text that reads back as the value is what the decimal
    // column holds; its digits are rounded, so 2.675 is a tie.
    char buf[400];
    // 400 characters hold the longest fixed form of any finite double, which is about 330
    // characters.
    const auto end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed).ptr;
    const auto rounded = store::roundDecimalText(std::string_view(buf, std::size_t(end - buf)), decimals);
    // If the digits cannot be rounded, Qt's shortest text is used instead.
    if (!rounded)
        return QString::number(value);
    // A value that rounds to zero is shown without a minus sign.
    QString text = rounded->negative && !rounded->zero ? QStringLiteral("-") : QString();
    text += QLatin1String(rounded->digits.data(), qsizetype(rounded->digits.size()));
    return text;
}

// A null result gives a null text. Ordinary laboratories always get three decimals. Reserved rows
// get two for [RSD] or values from 1 up to 10, three below 1, one from 10 up to 100, and none from
// 100 up. For example, a reserved 45.67 gives "45,7", behind the sign store::resultSign gives for
// zn.
QString meanCellText(const QString& kodLab, const QVariant& zn, const QVariant& wynikWej)
{
    if (wynikWej.isNull())
        return nullText();
    const double v = wynikWej.toDouble();
    int decimals = 3;
    if (store::isReservedCode(kodLab)) {
        if (kodLab == QLatin1String("[RSD]") || (v >= 1 && v < 10))
            decimals = 2;
        else if (v < 1)
            decimals = 3;
        else if (v < 100)
            decimals = 1;
        else
            decimals = 0;
    }
    QString text = store::resultSign(zn) + decimalText(v, decimals);
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

QString rowLabel(const QString& kodLab, const QString& year)
{
    // The year is compared as text, which orders four-digit years correctly.
    if (year >= QLatin1String("2021")) {
        if (kodLab == QLatin1String("[X*]"))
            return QStringLiteral("[Xpt]");
        if (kodLab == QLatin1String("[Ur]"))
            return QStringLiteral("[Uxpt]");
    }
    return kodLab;
}

// Units appear only in Mean headings. With no unit, the name stands alone. For example, "Pb" with
// "mg/kg" gives "Pb [mg/kg]" and then "U".
QStringList columnHeadings(PivotKind kind, const QVector<calc::Component>& components, const QStringList& units)
{
    QStringList h{QStringLiteral("Kod lab.")};
    for (int i = 0; i < components.size(); ++i) {
        const QString name = components[i].skladnik.toString().trimmed();
        const QString unit = units.value(i).trimmed();
        switch (kind) {
        case PivotKind::Mean:
            h << (unit.isEmpty() ? name : QStringLiteral("%1 [%2]").arg(name, unit)) << QStringLiteral("U");
            break;
        case PivotKind::ZScore:
        case PivotKind::Zeta:
            h << name;
            break;
        case PivotKind::Methods:
            h << QStringLiteral("%1 ekstrakcja").arg(name) << QStringLiteral("%1 detekcja").arg(name);
            break;
        }
    }
    return h;
}

// Unit lookup goes by name and number first, then by name alone, then by number alone. If all
// three fail, the unit is empty. Rows whose unit is blank after trimming are skipped. Among equal
// keys the last row read wins.
QStringList componentUnits(store::Database& db, const QString& year, const QString& sample,
                           const QVector<calc::Component>& components)
{
    // The sheets' rows of the round carry the units; Lp is the component's Nr.
    const store::Dialect::Kind kind = db.dialect().kind();
    QHash<QString, QString> byKey, byName;
    QHash<int, QString> byLp;
    QSqlQuery q = db.query(QStringLiteral("SELECT Lp, Skladnik, MAX(Jedn) FROM TQ_Arkusze WHERE Runda = ? AND Rok = ? "
                                          "AND Jedn IS NOT NULL GROUP BY Lp, Skladnik"),
                           {sample.left(sample.size() - 2), year.toInt()});
    while (q.next()) {
        const QString unit = q.value(2).toString().trimmed();
        if (unit.isEmpty())
            continue;
        byKey.insert(componentKey(kind, q.value(1), q.value(0)), unit);
        byName.insert(store::textKey(kind, q.value(1).toString().trimmed()), unit);
        if (!q.value(0).isNull())
            byLp.insert(q.value(0).toInt(), unit);
    }
    QStringList units;
    for (const calc::Component& c : components) {
        const QString key = componentKey(kind, c.skladnik, c.nr);
        const QString name = store::textKey(kind, c.skladnik.toString().trimmed());
        if (byKey.contains(key))
            units << byKey.value(key);
        else if (byName.contains(name))
            units << byName.value(name);
        else
            units << (c.nr.isNull() ? QString() : byLp.value(c.nr.toInt()));
    }
    return units;
}

// Field names and headings are set even when no row follows. An empty rows list is what
// emptyTableMessage describes.
PivotTable buildPivot(store::Database& db, PivotKind kind, const PivotInput& in,
                      const std::function<void(int, int)>& progress)
{
    PivotTable t;
    t.kind = kind;
    t.sample = in.sample;
    t.columns = headerOf(kind, in.components);
    t.headings = columnHeadings(kind, in.components, in.units);
    switch (kind) {
    case PivotKind::Mean:
        buildMean(db, in, t, progress);
        break;
    case PivotKind::ZScore:
    case PivotKind::Zeta:
        buildScores(db, in, t, progress);
        break;
    case PivotKind::Methods:
        buildMethods(db, in, t, progress);
        break;
    }
    return t;
}

// Laboratories come in the order of the sort chosen for the session, and the table rows keep that
// order.
PivotInput pivotInput(store::Session& s, const QString& sample, RsdSwitch rsd)
{
    PivotInput in;
    in.year = s.year;
    in.sample = sample;
    in.assessment = s.assessment;
    in.rsd = rsd;
    in.components = calc::componentList(s.db, sample);
    in.units = componentUnits(s.db, s.year, sample, in.components);
    for (const auto& lab : admin::laboratoriesOfYear(s, admin::chosenLabSort(s)))
        in.laboratories << lab.code;
    return in;
}

QString pivotTitle(PivotKind kind)
{
    switch (kind) {
    case PivotKind::Mean:
        return QStringLiteral("Średnia");
    case PivotKind::ZScore:
        return QStringLiteral("Z-score");
    case PivotKind::Zeta:
        return QStringLiteral("Zeta");
    case PivotKind::Methods:
        return QStringLiteral("Metody badań");
    }
    return {};
}

QString emptyTableMessage(PivotKind kind, const QString& sample)
{
    // Methods draws on both the sheets and the calculations, so its message names both.
    if (kind == PivotKind::Methods)
        return QStringLiteral("Tabela \"%1\" jest pusta: żadne laboratorium z listy nie ma wyników rundy próbki %2 "
                              "na arkuszu i w obliczeniach.")
            .arg(pivotTitle(kind), sample);
    return QStringLiteral("Tabela \"%1\" jest pusta: żadne laboratorium z listy nie ma wyników próbki %2 w obliczeniach.")
        .arg(pivotTitle(kind), sample);
}

// Empty cells are shaded first. Mean rows whose label starts with '[' take the reserved colours.
// An [RSD] value of 25 or more is highlighted; for example, "27,3" reads as 27.3 and qualifies.
// Score cells take their colour from scoreClass, and the code column is never a score.
CellColours cellColours(const PivotTable& t, int row, int column)
{
    CellColours c;
    const QVariant& v = t.rows.at(row).at(column);
    const bool empty = v.isNull() || v.toString().isEmpty();
    if (empty)
        c.background = EmptyCellColour;
    if (t.kind == PivotKind::Mean) {
        const QString label = t.rows.at(row).at(0).toString();
        if (label.startsWith(QLatin1Char('['))) {
            c.background = ReservedRowColour;
            c.text = ReservedTextColour;
            if (label == QLatin1String("[RSD]") && !empty) {
                bool ok = false;
                const double value = QString(v.toString()).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
                if (ok && value >= 25)
                    c.background = HighRsdColour;
            }
        }
    } else if (isScores(t.kind) && column > 0 && !empty) {
        switch (scoreClass(v.toDouble())) {
        case ScoreClass::Unsatisfactory: c.background = UnsatisfactoryColour; break;
        case ScoreClass::Questionable: c.background = QuestionableColour; break;
        case ScoreClass::Satisfactory: break;
        }
    }
    return c;
}

QString cellText(const PivotTable& t, int row, int column)
{
    const QVariant& v = t.rows.at(row).at(column);
    if (v.isNull())
        return {};
    // Score columns are shown with two decimals and a decimal comma. Every other cell is shown as
    // stored.
    if (isScores(t.kind) && column > 0)
        return decimalText(v.toDouble(), 2).replace(QLatin1Char('.'), QLatin1Char(','));
    return v.toString();
}

namespace {

// "0.000" for a text with three decimals, "0" for one with none: the
// spreadsheet shows a number as the grid shows its text.
QString numberFormatOf(const QString& text)
{
    // The first comma, or otherwise the first point, decides the decimals. For example, "12,345"
    // gives "0.000" and "7" gives "0".
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    const qsizetype at = comma >= 0 ? comma : point;
    const int decimals = at < 0 ? 0 : int(text.size() - at - 1);
    return decimals > 0 ? QStringLiteral("0.") + QString(decimals, QLatin1Char('0')) : QStringLiteral("0");
}

}  // namespace

QString exportSheetName(const PivotTable& t)
{
    // The sheet is named by the table's kind, followed by the sample when there is one.
    return office::SpreadsheetWriter::sheetName(t.sample.isEmpty() ? pivotTitle(t.kind)
                                                           : pivotTitle(t.kind) + QLatin1Char(' ') + t.sample);
}

// The field names go in row 1 and the data from row 2, with columns numbered from 1. Each width is
// the longest of the field name and the shown texts, kept between 4 and 60, plus 2.
bool exportPivot(const PivotTable& t, const QString& path, QString* error)
{
    office::SpreadsheetWriter w;
    w.setSheetName(exportSheetName(t));
    // The field names stay in view above the rows, the laboratory codes beside them.
    w.freeze(1, 1);
    w.printAsTable(1, 1);
    QVector<int> widths;
    for (int c = 0; c < t.columns.size(); ++c) {
        w.writeText(1, c + 1, t.columns[c]);
        widths << int(t.columns[c].size());
    }
    for (int r = 0; r < t.rows.size(); ++r) {
        const int row = r + 2;
        for (int c = 0; c < t.columns.size(); ++c) {
            const QVariant& v = t.rows[r][c];
            const QString shown = cellText(t, r, c);
            widths[c] = std::max(widths[c], int(shown.size()));
            if (t.kind == PivotKind::Mean) {
                // Text rule: a plain number with a decimal point, so the
                // spreadsheet reads a number; a signed text stays text.
                QString text = v.toString();
                // For example, "1,234" becomes "1.234" and is written as a number shown as
                // "0.000". "<0,05" keeps its comma and stays text.
                if (!text.startsWith(QLatin1Char('<')) && !text.startsWith(QLatin1Char('>')))
                    text.replace(QLatin1Char(','), QLatin1Char('.'));
                w.writeText(row, c + 1, text);
                if (c > 0 && office::SpreadsheetWriter::numberOfText(text))
                    w.setNumberFormat(row, c + 1, numberFormatOf(text));
            } else if (isScores(t.kind) && c > 0) {
                // Empty scores leave the cell unwritten.
                if (!v.isNull()) {
                    w.writeNumber(row, c + 1, v.toDouble());
                    w.setNumberFormat(row, c + 1, QStringLiteral("0.00"));
                }
            } else {
                // Methods and laboratory codes: texts, every cell written.
                w.writeText(row, c + 1, v.toString());
            }
        }
    }
    for (int c = 0; c < widths.size(); ++c)
        w.setColumnWidth(c + 1, std::clamp(widths[c], 4, 60) + 2);
    return w.save(path, error);
}

QString pivotPlainText(const PivotTable& t)
{
    // Tab-separated lines: the field names, then each cell as the grid shows it.
    QString out = t.columns.join(QLatin1Char('\t')) + QLatin1Char('\n');
    for (int r = 0; r < t.rows.size(); ++r) {
        QStringList cells;
        for (int c = 0; c < t.columns.size(); ++c)
            cells << cellText(t, r, c);
        out += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return out;
}

QString pivotHtml(const PivotTable& t)
{
    // Both field names and cell texts are HTML-escaped.
    QString out = QStringLiteral("<table border=\"1\"><tr>");
    for (const QString& c : t.columns)
        out += QStringLiteral("<th>%1</th>").arg(c.toHtmlEscaped());
    out += QStringLiteral("</tr>");
    for (int r = 0; r < t.rows.size(); ++r) {
        out += QStringLiteral("<tr>");
        for (int c = 0; c < t.columns.size(); ++c)
            out += QStringLiteral("<td>%1</td>").arg(cellText(t, r, c).toHtmlEscaped());
        out += QStringLiteral("</tr>");
    }
    out += QStringLiteral("</table>");
    return out;
}

QString pivotCsv(const PivotTable& t)
{
    // Comma-separated with decimal points throughout, as any program reads
    // CSV whatever its locale; the Polish view of the table is the .xlsx.
    auto quoted = [](const QString& s) {
        // A field is quoted only when it contains a comma, quote or newline, and inner quotes are
        // doubled. For example, a"b becomes "a""b".
        if (!s.contains(QLatin1Char(',')) && !s.contains(QLatin1Char('"')) && !s.contains(QLatin1Char('\n')))
            return s;
        return QLatin1Char('"') + QString(s).replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
    };
    QStringList header;
    for (const QString& c : t.columns)
        header << quoted(c);
    QString out = header.join(QLatin1Char(',')) + QLatin1Char('\n');
    for (int r = 0; r < t.rows.size(); ++r) {
        QStringList cells;
        for (int c = 0; c < t.columns.size(); ++c) {
            const QVariant& v = t.rows[r][c];
            // Scores are written with a decimal point and are never quoted. Mean cells have their
            // commas turned into points before quoting.
            if (isScores(t.kind) && c > 0)
                cells << (v.isNull() ? QString() : decimalText(v.toDouble(), 2));
            else if (t.kind == PivotKind::Mean && c > 0)
                cells << quoted(v.toString().replace(QLatin1Char(','), QLatin1Char('.')));
            else
                cells << quoted(v.toString());
        }
        out += cells.join(QLatin1Char(',')) + QLatin1Char('\n');
    }
    return out;
}

}  // namespace results
