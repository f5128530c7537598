#include "calc/calculation.h"

#include "calc/engine/number_text.h"
#include "calc/transfer.h"
#include "office/spreadsheet.h"
#include "sheets/sheettypes.h"
#include "store/boundvalues.h"
#include "store/bulkupdate.h"
#include "store/dberrors.h"
#include "store/schema.h"
#include "store/sharedops.h"
#include "store/textkey.h"

#include <QDateTime>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <tuple>

namespace calc {

namespace {

QVariant nullText()
{
    return QVariant(QMetaType::fromType<QString>());
}

QVariant nullNumber()
{
    return QVariant(QMetaType::fromType<double>());
}

QVariant numberOrNull(const std::optional<double>& v)
{
    return v ? QVariant(*v) : nullNumber();
}

std::optional<double> readNumber(const QVariant& v)
{
    if (v.isNull())
        return std::nullopt;
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::LongLong: return v.toDouble();
    default: break;
    }
    // Exact decimals come as text from some drivers.
    const QByteArray text = v.toString().toLatin1();
    return parseNumber(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
}

}  // namespace

QString componentCondition(const Component& c, QVariantList& params)
{
    QString sql;
    if (c.skladnik.isNull()) {
        sql += " AND Skladnik IS NULL";
    } else {
        sql += " AND Skladnik = ?";
        params << c.skladnik.toString();
    }
    if (c.nr.isNull()) {
        sql += " AND Nr IS NULL";
    } else {
        sql += " AND Nr = ?";
        params << c.nr.toInt();
    }
    return sql;
}

namespace {

QString componentName(const Component& c)
{
    return c.nr.isNull() ? c.skladnik.toString() : QStringLiteral("%1 (%2)").arg(c.skladnik.toString()).arg(c.nr.toInt());
}

// Stored Dane: an empty text is NULL.
QVariant daneValue(const QString& text)
{
    return text.isEmpty() ? nullText() : QVariant(text);
}

QString fixed(double value, int places, char separator)
{
    QString s = QString::number(store::roundDecimal(value, places), 'f', places);
    if (s == QLatin1String("-0") || (s.startsWith('-') && s.mid(1).remove('0').remove('.').isEmpty()))
        s.remove(0, 1);
    if (separator != '.')
        s.replace('.', QLatin1Char(separator));
    return s;
}

}  // namespace

QString calculationTable(bool testMode)
{
    return testMode ? QStringLiteral("TQ_Badania_test") : QStringLiteral("TQ_Badania");
}

QStringList sampleList(store::Session& s, const QString& sort)
{
    // The distinct codes cannot be ordered by a column they leave out: by
    // date means by each sample's earliest row.
    const bool byDate = sort.trimmed().compare(QLatin1String("Data"), Qt::CaseInsensitive) == 0;
    const QString sql = byDate ? QStringLiteral("SELECT Probka FROM TQ_Badania WHERE Rok = ? GROUP BY Probka "
                                                "ORDER BY min(Data), Probka")
                               : QStringLiteral("SELECT DISTINCT Probka FROM TQ_Badania WHERE Rok = ? ORDER BY Probka");
    QSqlQuery q = s.db.query(sql, {s.year.toInt()});
    QStringList samples;
    while (q.next())
        samples << q.value(0).toString();
    return samples;
}

QVector<Component> componentList(store::Database& db, const QString& sample, bool testMode)
{
    QSqlQuery q = db.query(QStringLiteral("SELECT DISTINCT Skladnik, Nr FROM %1 WHERE Probka = ? ORDER BY Nr, Skladnik")
                               .arg(calculationTable(testMode)),
                           {sample});
    QVector<Component> components;
    while (q.next()) {
        Component c;
        c.skladnik = q.value(0).isNull() ? QVariant() : QVariant(q.value(0).toString());
        c.nr = q.value(1).isNull() ? QVariant() : QVariant(q.value(1).toInt());
        components.push_back(c);
    }
    return components;
}

QString workingListSql(const store::Session& s, const QString& sample, const Component& c, bool testMode,
                       const QString& orderBy, QVariantList& params, const QString& columns)
{
    QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE Probka = ?").arg(columns, calculationTable(testMode));
    params << sample;
    sql += componentCondition(c, params);
    // Signed and blocked results never enter the statistics; a NULL Blok
    // fails the test as well.
    sql += " AND Zn IS NULL AND Blok = ? AND Rok = ?";
    params << false << s.year.toInt();
    static const QStringList sortable{"Wynik", "Wynik_wej", "Obliczenia", "Kod_lab"};
    QString order = QStringLiteral("Wynik");
    for (const QString& col : sortable)
        if (col.compare(orderBy.trimmed(), Qt::CaseInsensitive) == 0)
            order = col;
    return sql + " ORDER BY " + order + ", Id";
}

QString resultsListSql(const QString& sample, const Component& c, bool withSigned, QVariantList& params,
                       const QString& columns, bool testMode)
{
    QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE Probka = ?").arg(columns, calculationTable(testMode));
    params << sample;
    sql += componentCondition(c, params);
    if (!withSigned)
        sql += " AND Zn IS NULL";
    return sql + " ORDER BY Wynik, Id";
}

int materialOfSample(const QString& sample)
{
    const sheets::SheetType* type = sheets::sheetTypeByPrefix(sample.left(2));
    return type ? type->nr : 0;
}

namespace {

const char* const kRowColumns = "Id, Kod_lab, Wynik_wej, Dane, Niepewnosc, Wynik, Obliczenia, Status, Z_score, zeta, "
                                "Z_score2, zeta2, Zn, Blok, Probka, Skladnik, Nr";

SourceRow sourceRowOf(const QSqlQuery& q)
{
    SourceRow r;
    r.kodLab = q.value(1).toString().toStdString();
    r.wynikWej = readNumber(q.value(2));
    r.dane = q.value(3).toString().toStdString();
    r.niepewnosc = readNumber(q.value(4));
    r.wynik = readNumber(q.value(5));
    r.obliczenia = readNumber(q.value(6));
    r.status = q.value(7).toString().toStdString();
    r.zScore = readNumber(q.value(8));
    r.zeta = readNumber(q.value(9));
    r.zScore2 = readNumber(q.value(10));
    r.zeta2 = readNumber(q.value(11));
    if (!q.value(12).isNull())
        r.zn = q.value(12).toString().toStdString();
    r.blok = q.value(13).isNull() ? std::nullopt : std::optional<bool>(q.value(13).toBool());
    return r;
}

// The working list as the statistics read it, in table order.
struct WorkingRows {
    std::vector<SourceRow> rows;
    std::vector<int> ids;
};

WorkingRows readWorkingRows(store::Session& s, const QString& table, const QString& sample, const Component& c)
{
    QVariantList params;
    QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE Probka = ?").arg(kRowColumns, table);
    params << sample;
    sql += componentCondition(c, params);
    sql += " AND Zn IS NULL AND Blok = ? AND Rok = ? ORDER BY Id";
    params << false << s.year.toInt();
    QSqlQuery q = s.db.query(sql, params);
    WorkingRows w;
    while (q.next()) {
        w.ids.push_back(q.value(0).toInt());
        w.rows.push_back(sourceRowOf(q));
    }
    return w;
}

// Reserved rows a reset deleted go; every listed row takes its working
// values and scores.
void writeWorkingRows(store::Database& db, const QString& table, const std::vector<int>& ids,
                      const std::vector<WorkRow>& rows, const std::vector<std::size_t>& reservedDeleted)
{
    if (!reservedDeleted.empty()) {
        store::PreparedStatement remove(db, QStringLiteral("DELETE FROM %1 WHERE Id = ?").arg(table));
        for (std::size_t source : reservedDeleted)
            remove.run({ids[source]});
    }
    store::PreparedStatement update(
        db, QStringLiteral("UPDATE %1 SET Wynik = ?, Obliczenia = ?, Status = ?, Z_score = ?, zeta = ?, Z_score2 = ?, "
                           "zeta2 = ? WHERE Id = ?")
                .arg(table));
    for (const WorkRow& r : rows) {
        update.run({numberOrNull(r.wynik), numberOrNull(r.obliczenia),
                    r.replaced ? QVariant(QStringLiteral("zm")) : nullText(), numberOrNull(r.zScore),
                    numberOrNull(r.zeta), numberOrNull(r.zScore2), numberOrNull(r.zeta2), ids[r.source]});
    }
}

}  // namespace

void runStep(store::Session& s, const QString& sample, const Component& c, bool testMode, ValueFields& fields,
             Step step)
{
    const QString table = calculationTable(testMode);
    store::SampleTransaction tx(s.db, {sample});
    const WorkingRows w = readWorkingRows(s, table, sample, c);
    Worksheet sheet(w.rows, WorkstationSeparator);
    sheet.fields() = fields;
    switch (step) {
    case Step::Reset: sheet.reset(); break;
    case Step::StartValues: sheet.startValues(); break;
    case Step::CopyToScratch: sheet.copyToScratch(); break;
    case Step::Winsorise: sheet.winsorisePass(); break;
    case Step::CopyBack: sheet.copyBack(); break;
    case Step::OneStep: sheet.oneStep(); break;
    case Step::Uncertainty: sheet.uncertainty(); break;
    }
    writeWorkingRows(s.db, table, w.ids, sheet.rows(), sheet.reservedDeleted());
    tx.commit();
    fields = sheet.fields();
}

namespace {

// Every row of one sample and component as the calculation reads it: the
// engine keeps to the working list's rows (no sign, not blocked), the
// formatting takes every row without a sign.
struct ComponentRows {
    std::vector<SourceRow> rows;
    std::vector<int> ids;
};

// Templates' RSD by material and component, the first row of each as the
// template read takes it; read once per run.
class TemplateRsds {
public:
    explicit TemplateRsds(store::Database& db) : m_kind(db.dialect().kind())
    {
        QSqlQuery q = db.query("SELECT Nr, Skladnik, RSD FROM TQ_Szablony ORDER BY Id");
        while (q.next()) {
            const auto key = std::make_pair(q.value(0).toInt(), store::textKey(m_kind, q.value(1).toString()));
            if (!m_rsd.count(key))
                m_rsd.emplace(key, readNumber(q.value(2)));
        }
    }
    std::optional<double> of(const QString& sample, const Component& c) const
    {
        const int material = materialOfSample(sample);
        if (material == 0 || c.skladnik.isNull())
            return std::nullopt;
        const auto it = m_rsd.find({material, store::textKey(m_kind, c.skladnik.toString())});
        return it == m_rsd.end() ? std::nullopt : it->second;
    }

private:
    store::Dialect::Kind m_kind;
    std::map<std::pair<int, QString>, std::optional<double>> m_rsd;
};

// Rows written many to a statement (the calculation writes every row of the
// year): `sqlFor(n)` is the statement for n rows of `width` values each. A
// statement is prepared once for each number of rows it is run with: the
// components of a year have much the same number of rows, so the last,
// shorter batch of each is mostly one already prepared.
class BatchedWrite {
public:
    BatchedWrite(store::Database& db, int width, std::function<QString(int)> sqlFor)
        : m_db(db), m_width(width), m_sqlFor(std::move(sqlFor)),
          m_batch(std::clamp(store::maxBoundValues(db) / width, 1, kMaxRows))
    {
        m_pending.reserve(m_batch * m_width);
    }
    void add(std::initializer_list<QVariant> values)
    {
        for (const QVariant& v : values)
            m_pending.append(v);
        if (++m_rows == m_batch)
            flush();
    }
    void flush()
    {
        if (m_rows == 0)
            return;
        auto it = m_prepared.find(m_rows);
        if (it == m_prepared.end()) {
            if (m_prepared.size() >= kMaxPrepared)
                m_prepared.clear();
            it = m_prepared.try_emplace(m_rows, m_db, m_sqlFor(m_rows)).first;
        }
        it->second.run(m_pending);
        m_pending.clear();
        m_rows = 0;
    }

private:
    // A component has a few hundred rows; beyond that a longer statement
    // saves nothing more, and SQLite's parsing of a statement grows faster
    // than its number of values.
    static constexpr int kMaxRows = 500;
    static constexpr std::size_t kMaxPrepared = 16;
    store::Database& m_db;
    int m_width;
    std::function<QString(int)> m_sqlFor;
    int m_batch;
    std::map<int, store::PreparedStatement> m_prepared;
    QVariantList m_pending;
    int m_rows = 0;
};

// Rows changed by their Id. Where the server can stage rows (PostgreSQL), a
// transaction's rows are held and applied by one BulkUpdate: there the
// server's work per row, not the statements, is the cost, and one UPDATE
// from a staged table leaves it the least. Elsewhere they go as batched
// UPDATE ... FROM (VALUES ...) statements. Both bind every value with the
// same types, so both store the same values.
class RowUpdate {
public:
    RowUpdate(store::Database& db, const QString& table, const QStringList& columns, const QStringList& types)
    {
        if (store::BulkUpdate::available(db))
            m_staged.emplace(db, table, QStringLiteral("Id"), columns, types);
        else
            m_batched.emplace(db, int(columns.size()) + 1, [&db, table, columns, types](int rows) {
                return db.dialect().updateRowsByKey(table, "Id", columns, types, rows);
            });
    }
    void add(std::initializer_list<QVariant> values)
    {
        if (!m_staged) {
            m_batched->add(values);
            return;
        }
        for (const QVariant& v : values)
            m_staged->add(v);
        // Staged rows are held in memory: a large sample goes in parts.
        if (m_staged->pendingRows() >= kMaxStagedRows)
            m_staged->finish();
    }
    void flush()
    {
        if (m_staged)
            m_staged->finish();
        else
            m_batched->flush();
    }

private:
    static constexpr int kMaxStagedRows = 20000;
    std::optional<store::BulkUpdate> m_staged;
    std::optional<BatchedWrite> m_batched;
};

const QStringList kWorkingColumns{"Wynik", "Obliczenia", "Status", "Z_score", "zeta", "Z_score2", "zeta2"};
const QStringList kWorkingTypes{"NUMERIC", "NUMERIC", "TEXT", "NUMERIC", "NUMERIC", "NUMERIC", "NUMERIC"};

QString insertStatisticsSql(const QString& table, int rows)
{
    QStringList tuples;
    for (int i = 0; i < rows; ++i)
        tuples << QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    return QStringLiteral("INSERT INTO %1 (Id, Kod_lab, Kod_operatora, Data, Probka, Skladnik, Wynik_wej, Rok, Nr, "
                          "Sek, Lp, Dane, Blok) VALUES ")
               .arg(table)
           + tuples.join(", ");
}

// What the calculation writes to one row: its working values and scores
// (and, when formatting, its Dane), or its Dane alone. Kept compact: a run
// holds the rows of a whole sample before writing them.
struct RowWrite {
    enum Kind : std::uint8_t { Working, WorkingAndDane, DaneOnly };
    int id = 0;
    Kind kind = Working;
    bool replaced = false;
    std::uint8_t present = 0;  // bit i: values[i] is not NULL
    std::array<double, 6> values{};  // Wynik, Obliczenia, Z_score, zeta, Z_score2, zeta2
    QString dane;                    // empty: NULL

    void set(int i, const std::optional<double>& v)
    {
        if (v) {
            values[std::size_t(i)] = *v;
            present |= std::uint8_t(1u << i);
        }
    }
    QVariant value(int i) const { return present & (1u << i) ? QVariant(values[std::size_t(i)]) : nullNumber(); }
};

// The statements of a run. Updates are batched or staged, new rows batched:
// flush() before the transaction commits. New identifiers are counted from
// the first one taken in the transaction (taking it locks the table for
// appending). The new rows stay INSERT statements on every backend: a bound
// date and time reaches PostgreSQL with its zone, which COPY's text would
// not carry, and they are few.
//
// With holdRows, the rows' writes wait for flush() and go in the order of
// their identifiers. A component's rows lie scattered over the pages of its
// round (the sheets' rows give a laboratory's components one after another,
// and the round's three samples in turn), so writing component by
// component would visit every page of the round once per component; in
// identifier order each page is written once per flush. At most
// kMaxHeldRows rows are held (about 1 MB): a larger sample is written in
// parts, each in identifier order, so memory stays bounded.
struct Writers {
    static constexpr std::size_t kMaxHeldRows = 8192;
    store::PreparedStatement remove;
    RowUpdate update;
    RowUpdate updateFormatted;
    RowUpdate dane;
    BatchedWrite insert;
    int nextId = 0;  // 0: none taken yet in this transaction
    bool holdRows = false;
    std::vector<RowWrite> held;
    Writers(store::Database& db, const QString& table)
        : remove(db, QStringLiteral("DELETE FROM %1 WHERE Id = ?").arg(table)),
          update(db, table, kWorkingColumns, kWorkingTypes),
          updateFormatted(db, table, kWorkingColumns + QStringList{"Dane"}, kWorkingTypes + QStringList{"TEXT"}),
          dane(db, table, {"Dane"}, {"TEXT"}),
          insert(db, 13, [table](int rows) { return insertStatisticsSql(table, rows); })
    {
    }
    int takeId(store::Database& db, const QString& table)
    {
        if (nextId == 0)
            nextId = store::nextId(db, table);
        return nextId++;
    }
    void write(RowWrite&& row)
    {
        if (!holdRows) {
            apply(row);
            return;
        }
        held.push_back(std::move(row));
        if (held.size() >= kMaxHeldRows)
            writeHeld();
    }
    void flush()
    {
        writeHeld();
        held.shrink_to_fit();
        update.flush();
        updateFormatted.flush();
        dane.flush();
        insert.flush();
    }

private:
    void writeHeld()
    {
        std::sort(held.begin(), held.end(), [](const RowWrite& a, const RowWrite& b) { return a.id < b.id; });
        for (const RowWrite& r : held)
            apply(r);
        held.clear();
    }
    void apply(const RowWrite& r)
    {
        const QVariant status = r.replaced ? QVariant(QStringLiteral("zm")) : nullText();
        switch (r.kind) {
        case RowWrite::Working:
            update.add({r.id, r.value(0), r.value(1), status, r.value(2), r.value(3), r.value(4), r.value(5)});
            break;
        case RowWrite::WorkingAndDane:
            updateFormatted.add({r.id, r.value(0), r.value(1), status, r.value(2), r.value(3), r.value(4), r.value(5),
                                 daneValue(r.dane)});
            break;
        case RowWrite::DaneOnly: dane.add({r.id, daneValue(r.dane)}); break;
        }
    }
};

// A run that appends reserved rows takes the table for appending before it
// changes any row: taking it only when the first new row needs its
// identifier, after the updates, would let two runs of different samples
// each wait for the other's updates.
void lockForAppending(store::Database& db, const QString& table)
{
    const QString lock = db.dialect().lockForAppend(table);
    if (!lock.isEmpty())
        db.execute(lock);
}

QString formattedDane(const SourceRow& r)
{
    const QString sign = r.zn ? QString::fromStdString(*r.zn) : QString();
    return sign + (r.wynikWej ? formatDane(QString::fromStdString(r.kodLab), *r.wynikWej, WorkstationSeparator)
                              : QString());
}

// Runs the engine on the rows of one sample and component and writes what
// it gives (inside the caller's transaction).
ComponentResult processComponent(store::Session& s, const QString& table, Writers& w, const QString& sample,
                                 const Component& c, const ComponentRows& in, const CalculationSettings& settings,
                                 std::optional<double> rsd, bool format)
{
    CalculationOptions options;
    options.separator = WorkstationSeparator;
    options.tmpl.rsd2Zero = settings.rsd2Zero;
    options.tmpl.rsd = rsd;
    const CalculationRun run = runCalculation(in.rows, options);
    if (settings.observer)
        settings.observer->componentCalculated(sample, c, in.rows, options, run);

    std::vector<char> handled(in.rows.size(), 0);
    for (std::size_t source : run.reservedDeleted) {
        w.remove.run({in.ids[source]});
        handled[source] = 1;
    }
    // Without statistics no score of the component stands: a result list
    // that fell below the minimum must not keep the scores of an earlier run.
    const bool calculated = run.outcome.calculated;
    for (const WorkRow& r : run.rows) {
        RowWrite row;
        row.id = in.ids[r.source];
        row.kind = format ? RowWrite::WorkingAndDane : RowWrite::Working;
        row.replaced = r.replaced;
        row.set(0, r.wynik);
        row.set(1, r.obliczenia);
        row.set(2, r.zScore);
        if (calculated) {
            row.set(3, r.zeta);
            row.set(4, r.zScore2);
            row.set(5, r.zeta2);
        }
        if (format)
            row.dane = formattedDane(in.rows[r.source]);
        w.write(std::move(row));
        handled[r.source] = 1;
    }
    // Laboratory rows the statistics leave out (signed, blocked, without a
    // result) lose what an earlier run gave them: a result blocked since then
    // must not keep its scores, nor its working value, which puts it on the
    // chart. Rows that hold nothing are not written. Rows of the results list
    // (all but the signed ones) are formatted as well.
    for (std::size_t i = 0; i < in.rows.size(); ++i) {
        if (handled[i])
            continue;
        const SourceRow& r = in.rows[i];
        const bool stale = !isReservedCode(r.kodLab)
                           && (r.wynik || r.obliczenia || !r.status.empty() || r.zScore || r.zeta || r.zScore2
                               || r.zeta2);
        const bool formatted = format && !r.zn;
        if (!stale && !formatted)
            continue;
        RowWrite row;
        row.id = in.ids[i];
        row.kind = stale ? (formatted ? RowWrite::WorkingAndDane : RowWrite::Working) : RowWrite::DaneOnly;
        if (formatted)
            row.dane = formattedDane(r);
        w.write(std::move(row));
    }

    ComponentResult result;
    result.p = run.outcome.p;
    result.fields = run.fields;
    if (run.outcome.calculated) {
        result.calculated = true;
        result.steps = run.outcome.steps;
        result.stepLimitReached = run.outcome.stepLimitReached;
        for (std::size_t source : run.outcome.scoresTooLarge)
            result.scoresTooLarge << QString::fromStdString(in.rows[source].kodLab);
        result.gaps = scoreGaps(*statisticValue(run.outcome.statistics, "[SD]"),
                                *statisticValue(run.outcome.statistics, "[RSD2]"),
                                *statisticValue(run.outcome.statistics, "[Qpt]"), s.assessment,
                                settings.rsd2Zero ? ScoreGapSource::Rsd2ZeroBox : ScoreGapSource::Calculation);
        // The identifiers of the test table are its own, so a trial never
        // takes numbers the real rows will need.
        const QDateTime now = QDateTime::currentDateTime();
        for (const StatisticRow& st : run.outcome.statistics) {
            const QString code = QString::fromStdString(st.kodLab);
            const QString dane = format ? formatDane(code, st.value, WorkstationSeparator) : QString::fromStdString(st.dane);
            w.insert.add({w.takeId(s.db, table), code, s.login.operatorCode, now, sample, c.skladnik.isNull() ? nullText() : c.skladnik,
                          st.value, s.year.toInt(), c.nr.isNull() ? QVariant(QMetaType::fromType<int>()) : c.nr, 99,
                          st.lp, daneValue(dane), false});
        }
    }
    return result;
}

}  // namespace

ComponentResult calculateComponent(store::Session& s, const QString& sample, const Component& c,
                                   const CalculationSettings& settings, bool format)
{
    const QString table = calculationTable(settings.testMode);
    store::SampleTransaction tx(s.db, {sample});
    lockForAppending(s.db, table);
    QVariantList params{sample};
    QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE Probka = ?").arg(kRowColumns, table);
    sql += componentCondition(c, params);
    sql += " AND Rok = ? ORDER BY Id";
    params << s.year.toInt();
    ComponentRows rows;
    {
        QSqlQuery q = s.db.query(sql, params);
        while (q.next()) {
            rows.ids.push_back(q.value(0).toInt());
            rows.rows.push_back(sourceRowOf(q));
        }
    }
    Writers w(s.db, table);
    const ComponentResult r =
        processComponent(s, table, w, sample, c, rows, settings, TemplateRsds(s.db).of(sample, c), format);
    w.flush();
    tx.commit();
    return r;
}

QVector<ScoreGap> scoreGaps(double sd, double rsd2, double qpt, store::Assessment assessment, ScoreGapSource source)
{
    QVector<ScoreGap> gaps;
    // Z_score2 divides by [Qpt] rounded to 3 places, and is 0 where that is 0.
    if (assessment == store::Assessment::Newer && roundPlaces(qpt, 3) == 0) {
        if (rsd2 != 0)
            gaps << ScoreGap::TinyTargetSpread;
        else if (source == ScoreGapSource::Rsd2ZeroBox)
            gaps << ScoreGap::Rsd2ZeroBox;
        else if (source == ScoreGapSource::Calculation)
            gaps << ScoreGap::NoTargetRsd;
        else
            gaps << ScoreGap::Rsd2ZeroStored;
    }
    if (sd == 0)
        gaps << ScoreGap::ZeroSd;
    return gaps;
}

bool gapConcernsZScore(ScoreGap gap, store::Assessment assessment)
{
    // The older assessment's z-score divides by [SD], the newer one's by [Qpt].
    return (gap == ScoreGap::ZeroSd) == (assessment == store::Assessment::Older);
}

QString scoreGapText(ScoreGap gap)
{
    switch (gap) {
    case ScoreGap::NoTargetRsd:
        return QStringLiteral("brak docelowego RSD w szablonie ([Qpt] = 0): Z-score nieobliczalny");
    case ScoreGap::Rsd2ZeroBox:
        return QStringLiteral("zaznaczono \"RSD2 = 0\" ([Qpt] = 0): Z-score nieobliczalny");
    case ScoreGap::Rsd2ZeroStored:
        return QStringLiteral("[RSD2] = 0 (brak docelowego RSD w szablonie lub zaznaczono \"RSD2 = 0\"): "
                              "Z-score nieobliczalny");
    case ScoreGap::TinyTargetSpread:
        return QStringLiteral("[Qpt] zaokrąglone do 0,001 równe 0: Z-score nieobliczalny");
    case ScoreGap::ZeroSd:
        return QStringLiteral("wyniki po winsoryzacji równe (SD = 0): Z-score nieobliczalny, zeta tylko dla wyników "
                              "z niepewnością");
    }
    return {};
}

QString scoreGapLine(const QString& sample, const Component& c, ScoreGap gap)
{
    return QStringLiteral("Próbka %1, składnik %2: %3.").arg(sample, componentName(c), scoreGapText(gap));
}

void reportCalculation(store::Dialogs& d, const QString& sample, const Component& c, const ComponentResult& r,
                       bool withGaps)
{
    if (r.stepLimitReached)
        d.message(QStringLiteral("Próbka %1, składnik %2: wartości nie ustaliły się po 1000 krokach; zapisano wynik "
                                 "ostatniego kroku.")
                      .arg(sample, componentName(c)));
    if (!r.scoresTooLarge.isEmpty())
        d.message(QStringLiteral("Próbka %1, składnik %2: wskaźnik za duży, by go zapisać (pozostał pusty), "
                                 "laboratorium: %3.")
                      .arg(sample, componentName(c), r.scoresTooLarge.join(", ")));
    if (withGaps && !r.gaps.isEmpty()) {
        QStringList lines;
        for (const ScoreGap g : r.gaps)
            lines << scoreGapLine(sample, c, g);
        d.message(lines.join(QLatin1Char('\n')));
    }
}

namespace {

// A sample and component as the database tells them apart: sample code and
// name by their textKey(), so that "Sucha masa" and "SUCHA MASA" are the
// one component the component list shows.
struct ComponentKey {
    QString sample;
    bool nrNull;
    int nr;
    bool skladnikNull;
    QString skladnik;
    bool operator<(const ComponentKey& o) const
    {
        return std::tie(sample, nrNull, nr, skladnikNull, skladnik)
               < std::tie(o.sample, o.nrNull, o.nr, o.skladnikNull, o.skladnik);
    }
};

// Every spelling a sample and component has in the table: its rows are
// found by these, one group at a time.
struct ComponentSpellings {
    QStringList samples;
    bool sampleNull = false;
    QStringList skladniki;
};

// The rows of a group with the spelling of its first row, which the
// reserved rows take.
struct ComponentGroup {
    QString sample;
    QVariant skladnik;
    ComponentRows rows;
};

// Reads the rows of one group, in table order, through the table's index by
// sample and component: only one group is ever held in memory.
ComponentGroup readGroup(store::Database& db, const QString& table, int year, const ComponentKey& key,
                         const ComponentSpellings& spelled)
{
    auto marks = [](qsizetype n) { return QStringList(n, QStringLiteral("?")).join(QStringLiteral(", ")); };
    QVariantList params{year};
    QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE Rok = ?").arg(kRowColumns, table);
    QStringList sampleTests;
    if (!spelled.samples.isEmpty()) {
        sampleTests << QStringLiteral("Probka IN (%1)").arg(marks(spelled.samples.size()));
        for (const QString& smp : spelled.samples)
            params << smp;
    }
    if (spelled.sampleNull)
        sampleTests << QStringLiteral("Probka IS NULL");
    sql += QStringLiteral(" AND (%1)").arg(sampleTests.join(QStringLiteral(" OR ")));
    if (key.skladnikNull) {
        sql += QStringLiteral(" AND Skladnik IS NULL");
    } else {
        sql += QStringLiteral(" AND Skladnik IN (%1)").arg(marks(spelled.skladniki.size()));
        for (const QString& sk : spelled.skladniki)
            params << sk;
    }
    if (key.nrNull) {
        sql += QStringLiteral(" AND Nr IS NULL");
    } else {
        sql += QStringLiteral(" AND Nr = ?");
        params << key.nr;
    }
    ComponentGroup g;
    QSqlQuery q = db.query(sql + QStringLiteral(" ORDER BY Id"), params);
    while (q.next()) {
        if (g.rows.ids.empty()) {
            g.sample = q.value(14).toString();
            g.skladnik = q.value(15).isNull() ? QVariant() : QVariant(q.value(15).toString());
        }
        g.rows.ids.push_back(q.value(0).toInt());
        g.rows.rows.push_back(sourceRowOf(q));
    }
    return g;
}

// The series and the full calculation: the samples are locked, their rows
// read once, then every sample and component is calculated and formatted,
// in the order of the lists, and the whole run commits at once: another
// workstation's run of the same samples comes wholly before or after it, and
// a run that fails or is cancelled leaves nothing. (One commit for the run
// also costs the embedded database one flush to disk instead of one per
// sample.)
SeriesResult calculateRows(store::Session& s, const QString& sample, const CalculationSettings& settings)
{
    SeriesResult result;
    const QString table = calculationTable(settings.testMode);
    store::WaitNotice wait(s.dialogs, QString::fromUtf8(CalculationWaitTitle));
    std::vector<std::tuple<QString, Component, ComponentResult>> toReport;
    int total = 0;
    const store::Dialect::Kind kind = s.db.dialect().kind();
    try {
        store::SampleTransaction tx(s.db, sample.isNull() ? QStringList{} : QStringList{sample});
        if (sample.isNull()) {
            QStringList samples;
            QSqlQuery q = s.db.query(QStringLiteral("SELECT DISTINCT Probka FROM %1 WHERE Rok = ?").arg(table),
                                     {s.year.toInt()});
            while (q.next())
                samples << q.value(0).toString();
            tx.lock(samples);
        }
        lockForAppending(s.db, table);
        // Rows of a sample another workstation transferred after the list
        // was locked belong to a later run.
        QSet<QString> locked;
        for (const QString& smp : tx.samples())
            locked.insert(smp.toLower());
        // The groups of the run, from their spellings alone: the rows are
        // read a group at a time, so memory stays that of one component
        // however large the year is.
        std::map<ComponentKey, ComponentSpellings> groups;
        const int year = s.year.toInt();
        {
            QVariantList params{year};
            QString sql = QStringLiteral("SELECT DISTINCT Probka, Skladnik, Nr FROM %1 WHERE Rok = ?").arg(table);
            if (!sample.isNull()) {
                sql += " AND Probka = ?";
                params << sample;
            }
            QSqlQuery q = s.db.query(sql, params);
            while (q.next()) {
                const QString smp = q.value(0).toString();
                if (!locked.contains(smp.toLower()))
                    continue;
                const QVariant sk = q.value(1);
                const QVariant nr = q.value(2);
                ComponentKey key{store::textKey(kind, smp), nr.isNull(), nr.isNull() ? 0 : nr.toInt(), sk.isNull(),
                                 sk.isNull() ? QString() : store::textKey(kind, sk.toString())};
                ComponentSpellings& g = groups[key];
                if (q.value(0).isNull())
                    g.sampleNull = true;
                else if (!g.samples.contains(smp))
                    g.samples << smp;
                if (!sk.isNull() && !g.skladniki.contains(sk.toString()))
                    g.skladniki << sk.toString();
            }
        }
        const TemplateRsds rsds(s.db);
        total = int(groups.size());
        int done = 0;
        Writers w(s.db, table);
        w.holdRows = true;
        QString open;
        for (const auto& [key, spelled] : groups) {
            s.dialogs.progress(done++, total);
            if (key.sample != open) {
                // Each sample's identifiers follow the rows written before it.
                w.flush();
                w.nextId = 0;
                open = key.sample;
            }
            const ComponentGroup group = readGroup(s.db, table, year, key, spelled);
            if (group.rows.ids.empty())
                continue;
            const Component c{group.skladnik, key.nrNull ? QVariant() : QVariant(key.nr)};
            const ComponentResult r =
                processComponent(s, table, w, group.sample, c, group.rows, settings, rsds.of(group.sample, c), true);
            if (r.stepLimitReached || !r.scoresTooLarge.isEmpty())
                toReport.emplace_back(group.sample, c, r);
            for (const ScoreGap g : r.gaps)
                result.gapLines << scoreGapLine(group.sample, c, g);
            ++result.components;
            if (r.calculated)
                ++result.calculated;
        }
        w.flush();
        tx.commit();
    } catch (const store::DbError& e) {
        s.dialogs.error(store::describeError(e));
        return SeriesResult{false, 0, 0, {}};
    }
    for (const auto& [smp, c, r] : toReport)
        reportCalculation(s.dialogs, smp, c, r, false);
    s.dialogs.progress(total, total);
    // One message for the run, not one box per component.
    if (!result.gapLines.isEmpty())
        s.dialogs.message(result.gapLines.join(QLatin1Char('\n')));
    return result;
}

}  // namespace

SeriesResult calculateSample(store::Session& s, const QString& sample, const CalculationSettings& settings)
{
    return calculateRows(s, sample.isNull() ? QStringLiteral("") : sample, settings);
}

SeriesResult calculateYear(store::Session& s, const CalculationSettings& settings)
{
    return calculateRows(s, QString(), settings);
}

QString formatDane(const QString& kodLab, double value, char separator)
{
    if (kodLab == QLatin1String("[RSD]"))
        return fixed(value, 2, separator);
    if (kodLab == QLatin1String("[Ux]")) {
        QString t = fixed(value, 5, separator);
        while (t.endsWith('0'))
            t.chop(1);
        if (t.endsWith(QLatin1Char(separator)))
            t.chop(1);
        return t;
    }
    // Each test reads the value the stage before has just written.
    QString text = QString::fromStdString(formatGeneral(value, separator));
    double v = value;
    const auto stage = [&](int places) {
        text = fixed(v, places, separator);
        v = parseNumber(text.toStdString()).value_or(v);
    };
    if (v < 1)
        stage(3);
    if (v >= 1 && v < 10)
        stage(2);
    if (v >= 10 && v < 100)
        stage(1);
    if (v >= 100)
        stage(0);
    return text;
}

int formatComponent(store::Database& db, const QString& sample, const Component& c, bool withSigned, bool testMode)
{
    const QString table = calculationTable(testMode);
    QVariantList params;
    QString sql = QStringLiteral("SELECT Id, Kod_lab, Wynik_wej, Zn FROM %1 WHERE Probka = ?").arg(table);
    params << sample;
    sql += componentCondition(c, params);
    if (!withSigned)
        sql += " AND Zn IS NULL";
    QSqlQuery q = db.query(sql, params);
    std::vector<std::pair<int, QString>> changes;
    while (q.next()) {
        const auto wynik = readNumber(q.value(2));
        const QString number = wynik ? formatDane(q.value(1).toString(), *wynik, WorkstationSeparator) : QString();
        changes.emplace_back(q.value(0).toInt(), q.value(3).toString() + number);
    }
    q.finish();
    store::PreparedStatement update(db, QStringLiteral("UPDATE %1 SET Dane = ? WHERE Id = ?").arg(table));
    for (const auto& [id, dane] : changes)
        update.run({daneValue(dane), id});
    return int(changes.size());
}

void formatRow(store::Database& db, int id, bool testMode)
{
    const QString table = calculationTable(testMode);
    QSqlQuery q = db.query(QStringLiteral("SELECT Kod_lab, Dane FROM %1 WHERE Id = ?").arg(table), {id});
    if (!q.next())
        return;
    const QString kod = q.value(0).toString();
    QString dane = q.value(1).toString();
    q.finish();
    // A signed Dane keeps its sign in front of the formatted number.
    QString prefix;
    while (!dane.isEmpty() && (dane.front() == '<' || dane.front() == '>' || dane.front() == ' ')) {
        prefix += dane.front();
        dane.remove(0, 1);
    }
    const auto value = parseNumber(dane.toStdString());
    if (!value)
        return;
    db.execute(QStringLiteral("UPDATE %1 SET Dane = ? WHERE Id = ?").arg(table),
               {daneValue(prefix + formatDane(kod, *value, WorkstationSeparator)), id});
}

int formatYear(store::Session& s, bool testMode)
{
    int rows = 0;
    const bool ok = store::guarded(s.dialogs, store::OnError::ServerText, [&] {
        store::SampleTransaction tx(s.db, {});
        const QStringList samples = sampleList(s);
        tx.lock(samples);
        for (int i = 0; i < samples.size(); ++i) {
            s.dialogs.progress(i, int(samples.size()));
            for (const Component& c : componentList(s.db, samples[i], testMode))
                rows += formatComponent(s.db, samples[i], c, false, testMode);
        }
        tx.commit();
    });
    return ok ? rows : -1;
}

SampleDeletionOutcome deleteSample(store::Session& s, const QString& sample, bool testMode)
{
    store::Dialogs& d = s.dialogs;
    if (!store::askBuiltInPassword(d, store::BuiltInPassword::Deletion, QStringLiteral("Hasło")))
        return SampleDeletionOutcome::WrongPassword;
    const QString caption = QStringLiteral("Kasowanie rundy");
    if (!d.askYesNo(QStringLiteral("Czy skasować rundę ?"), caption)
        || d.askYesNo(QStringLiteral("Chcesz zrezygnować ?"), caption))
        return SampleDeletionOutcome::Declined;
    try {
        store::SampleTransaction tx(s.db, {sample});
        s.db.execute(QStringLiteral("DELETE FROM %1 WHERE Probka = ? AND Rok = ?").arg(calculationTable(testMode)),
                     {sample, s.year.toInt()});
        tx.commit();
    } catch (const store::DbError& e) {
        d.message(QStringLiteral("Błąd."));
        d.error(store::describeError(e));
        return SampleDeletionOutcome::Failed;
    }
    d.message(QStringLiteral("Usunięto"), QStringLiteral("Arkusz"));
    return SampleDeletionOutcome::Deleted;
}

int copySampleToTrial(store::Session& s, const QString& sample)
{
    const QString trial = calculationTable(true);
    store::SampleTransaction tx(s.db, {sample});
    // The trial table numbers its rows itself (its reserved rows take its
    // own identifiers): the copies follow its largest one, in the order of
    // the originals. Taking the number first takes the table for appending
    // before any of its rows is deleted.
    const int first = store::nextId(s.db, trial);
    s.db.execute(QStringLiteral("DELETE FROM %1 WHERE Probka = ? AND Rok = ?").arg(trial), {sample, s.year.toInt()});
    const QVariant lowest =
        s.db.scalar("SELECT min(Id) FROM TQ_Badania WHERE Probka = ? AND Rok = ?", {sample, s.year.toInt()});
    int copied = 0;
    if (!lowest.isNull()) {
        QStringList columns = store::findTable("TQ_Badania")->columnNames();
        columns.removeAll(QStringLiteral("Id"));
        const QString list = columns.join(", ");
        copied = s.db.execute(QStringLiteral("INSERT INTO %1 (Id, %2) SELECT Id - ? + ?, %2 FROM TQ_Badania "
                                             "WHERE Probka = ? AND Rok = ?")
                                  .arg(trial, list),
                              {lowest.toInt(), first, sample, s.year.toInt()});
    }
    tx.commit();
    return copied;
}

QStringList workingListPrintFields()
{
    return {"Kod_lab", "Probka", "Skladnik", "Wynik_wej", "Wynik", "Obliczenia", "Status", "Niepewnosc", "Z_score",
            "Z_score2", "zeta"};
}

bool printWorkingList(store::Session& s, const QString& sample, const Component& c, bool testMode,
                      const QString& orderBy, const QString& path, QString* error)
{
    const QStringList fields = workingListPrintFields();
    QVariantList params;
    const QString sql = workingListSql(s, sample, c, testMode, orderBy, params, fields.join(", "));
    office::SpreadsheetWriter sheet;
    for (int col = 0; col < fields.size(); ++col)
        sheet.writeText(1, col + 1, fields[col]);
    // Text columns as text, decimal columns as numbers; an empty value
    // leaves its cell empty.
    static const QSet<int> textColumns{0, 1, 2, 6};
    int row = 1;
    try {
        QSqlQuery q = s.db.query(sql, params);
        while (q.next()) {
            ++row;
            for (int col = 0; col < fields.size(); ++col) {
                const QVariant v = q.value(col);
                if (v.isNull())
                    continue;
                if (textColumns.contains(col)) {
                    sheet.writeText(row, col + 1, v.toString());
                } else if (const auto n = readNumber(v)) {
                    sheet.writeNumber(row, col + 1, *n);
                }
            }
        }
    } catch (const store::DbError& e) {
        if (error)
            *error = store::describeError(e);
        return false;
    }
    return sheet.save(path, error);
}

}  // namespace calc
