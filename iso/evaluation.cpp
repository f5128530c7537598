/*
 * Runs a year's or one sample's calculation with an observer that collects each component's rows
 * and scores. It then stores them in TQ_Ewaluacje and TQ_Ewaluacje_dane with two SHA-256 hashes
 * over a canonical text of the rows, so rows read back give the same hashes unless something
 * changed. Re-running groups the stored rows by component and rebuilds the engine's input from the
 * non-reserved rows. It recalculates each component and compares results and statistics pairwise
 * in recorded order. appendRun and hashesOf serve both recording and re-running, so both sides
 * build and hash rows the same way.
 */
#include "iso/evaluation.h"

#include "calc/engine/number_text.h"
#include "store/bulkinsert.h"
#include "store/dberrors.h"
#include "store/sharedops.h"

#include <QCryptographicHash>
#include <QSqlQuery>
#include <algorithm>

#ifndef VELTRA_VERSION
// Without a version defined at build time, every record carries the version "0".
#define VELTRA_VERSION "0"
#endif

namespace iso {

namespace {

// One stored row: a result that took part (inputs and its scores) or a
// statistic (a reserved code and its value).
struct RecordRow {
    QString sample;
    // A null value here is written as "-" in the component text and stored as a typed NULL.
    QVariant skladnik;
    QVariant nr;
    QString code;
    std::optional<double> value;       // Wynik_wej, or the statistic
    std::optional<double> niepewnosc;
    std::optional<double> rsd;         // the template's RSD the component was calculated with
    // Left empty for statistic rows and for every row of a run the engine did not calculate.
    std::optional<double> scores[4];   // Z_score, zeta, Z_score2, zeta2
};

// In the order of RecordRow::scores; used as the "what" of a score difference.
const char* const kScoreNames[4] = {"Z_score", "zeta", "Z_score2", "zeta2"};

// Compares values in rerunAndCompare through their stored text, so two missing values are equal
// and a value never equals a missing one.
QString numberText(const std::optional<double>& v)
{
    return v ? QString::fromStdString(calc::storedText(*v)) : QStringLiteral("-");
}

// The component key, for example sample "A1" with a null skladnik and nr 3 gives "A1|-|3".
// hashesOf uses it as the line prefix, and rerunAndCompare uses it to find where one component's
// rows end.
QString componentText(const RecordRow& r)
{
    return r.sample + QLatin1Char('|') + (r.skladnik.isNull() ? QStringLiteral("-") : r.skladnik.toString())
           + QLatin1Char('|') + (r.nr.isNull() ? QStringLiteral("-") : QString::number(r.nr.toInt()));
}

struct Hashes {
    QString input, output;
};

// Same text as numberText, appended to a byte string so that no QString is built per line.
void appendNumber(std::string& out, const std::optional<double>& v)
{
    if (v)
        out += calc::storedText(*v);
    else
        out += '-';
}

// The hashes over canonical lines, so that a backend's way of returning a
// number does not change them: "sample|component|Nr|code|Wynik_wej|
// Niepewnosc|RSD" of each result for the input; "sample|component|Nr|code"
// and the four scores of a result or the value of a statistic for the
// output; a missing value is "-". Built as UTF-8 bytes without a text per
// line: a year's record hashes over a hundred thousand rows.
Hashes hashesOf(const std::vector<RecordRow>& rows)
{
    QCryptographicHash in(QCryptographicHash::Sha256), out(QCryptographicHash::Sha256);
    std::string component, code, line;
    const RecordRow* previous = nullptr;
    for (const RecordRow& r : rows) {
        // Rows of a component arrive together, so the prefix is rebuilt only when the component
        // changes.
        if (!previous || r.sample != previous->sample || r.skladnik != previous->skladnik || r.nr != previous->nr)
            component = componentText(r).toStdString();
        previous = &r;
        code = r.code.toStdString();
        // Reserved codes are statistics: they add nothing to the input hash and only their value
        // to the output line.
        const bool reserved = store::isReservedCode(r.code);
        if (!reserved) {
            line = component;
            line += '|';
            line += code;
            line += '|';
            appendNumber(line, r.value);
            line += '|';
            appendNumber(line, r.niepewnosc);
            line += '|';
            appendNumber(line, r.rsd);
            line += '\n';
            // The line's bytes are hashed before the buffer is reused for the output line.
            in.addData(QByteArrayView(line.data(), qsizetype(line.size())));
        }
        line = component;
        line += '|';
        line += code;
        if (reserved) {
            line += '|';
            appendNumber(line, r.value);
        } else {
            for (const auto& sc : r.scores) {
                line += '|';
                appendNumber(line, sc);
            }
        }
        line += '\n';
        out.addData(QByteArrayView(line.data(), qsizetype(line.size())));
    }
    // Each digest is returned as 64 hex characters, which is what TQ_Ewaluacje stores.
    return {QString::fromLatin1(in.result().toHex()), QString::fromLatin1(out.result().toHex())};
}

// What the engine makes of a component's rows, as record rows.
void appendRun(std::vector<RecordRow>& out, const QString& sample, const QVariant& skladnik, const QVariant& nr,
               const std::vector<calc::SourceRow>& rows, const std::optional<double>& rsd, const calc::CalculationRun& run)
{
    // One record row per work row, in the engine's order, with code and inputs taken from the
    // source row that w.source indexes.
    for (const calc::WorkRow& w : run.rows) {
        const calc::SourceRow& src = rows[w.source];
        RecordRow r{sample, skladnik, nr, QString::fromStdString(src.kodLab), src.wynikWej, src.niepewnosc, rsd, {}};
        // Without a calculated outcome the result rows keep empty scores and no statistic rows are
        // added.
        if (run.outcome.calculated) {
            r.scores[0] = w.zScore;
            r.scores[1] = w.zeta;
            r.scores[2] = w.zScore2;
            r.scores[3] = w.zeta2;
        }
        out.push_back(r);
    }
    if (run.outcome.calculated)
        for (const calc::StatisticRow& st : run.outcome.statistics)
            out.push_back({sample, skladnik, nr, QString::fromStdString(st.kodLab), st.value, {}, {}, {}});
}

// Collects the rows of every component the engine reports, in reporting order; that order later
// becomes Lp.
class Recorder : public calc::CalculationObserver {
public:
    void componentCalculated(const QString& sample, const calc::Component& c, const std::vector<calc::SourceRow>& rows,
                             const calc::CalculationOptions& options, const calc::CalculationRun& run) override
    {
        appendRun(m_rows, sample, c.skladnik, c.nr, rows, options.tmpl.rsd, run);
    }
    const std::vector<RecordRow>& rows() const { return m_rows; }

private:
    std::vector<RecordRow> m_rows;
};

// A typed double null, so the column gets NULL rather than an invalid variant.
QVariant nullable(const std::optional<double>& v)
{
    return v ? QVariant(*v) : QVariant(QMetaType::fromType<double>());
}

// Hashes are computed before the transaction opens. commit is reached only after the head row and
// every data row have been added, so a DbError thrown on the way leaves it uncommitted.
void storeRecord(store::Session& s, const calc::CalculationSettings& settings, const QString& sample,
                 const std::vector<RecordRow>& rows)
{
    const Hashes h = hashesOf(rows);
    store::Transaction tx(s.db);
    const int id = store::nextId(s.db, QStringLiteral("TQ_Ewaluacje"));
    s.db.execute(QStringLiteral("INSERT INTO TQ_Ewaluacje (Id, Data, Kod_operatora, Wersja, Rok, Zakres, RSD2_zero, "
                                "Test, Hash_wej, Hash_wyn, Wierszy) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {id, QDateTime::currentDateTime(), s.login.operatorCode, programVersion(), s.year.toInt(),
                  sample.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(sample), settings.rsd2Zero,
                  settings.testMode, h.input, h.output, int(rows.size())});
    store::BulkInsert insert(s.db, QStringLiteral("TQ_Ewaluacje_dane"),
                             {"Ewaluacja", "Lp", "Probka", "Skladnik", "Nr", "Kod_lab", "Wynik_wej", "Niepewnosc", "RSD",
                              "Z_score", "zeta", "Z_score2", "zeta2"});
    // Lp numbers rows from 1 in recorded order; rerunAndCompare reads them back ordered by Lp so
    // the hashes see the same sequence.
    int lp = 0;
    for (const RecordRow& r : rows) {
        insert.add(id);
        insert.add(++lp);
        insert.add(r.sample);
        insert.add(r.skladnik.isNull() ? QVariant(QMetaType::fromType<QString>()) : r.skladnik);
        insert.add(r.nr.isNull() ? QVariant(QMetaType::fromType<int>()) : r.nr);
        insert.add(r.code);
        insert.add(nullable(r.value));
        insert.add(nullable(r.niepewnosc));
        insert.add(nullable(r.rsd));
        for (const auto& sc : r.scores)
            insert.add(nullable(sc));
    }
    insert.finish();
    tx.commit();
}

// The reverse of nullable: NULL becomes an empty optional, so hashing rows read back gives the
// hash written.
std::optional<double> readNumber(const QVariant& v)
{
    return v.isNull() ? std::nullopt : std::optional<double>(v.toDouble());
}

}  // namespace

QString programVersion()
{
    return QStringLiteral(VELTRA_VERSION);
}

calc::SeriesResult calculateWithRecord(store::Session& s, const calc::CalculationSettings& settings,
                                       const QString& sample)
{
    Recorder recorder;
    // A copy carries the observer, so the caller's settings are left unchanged.
    calc::CalculationSettings observed = settings;
    observed.observer = &recorder;
    const calc::SeriesResult r = sample.isEmpty() ? calc::calculateYear(s, observed)
                                                  : calc::calculateSample(s, sample, observed);
    // A failed calculation returns before any record is written.
    if (!r.ok)
        return r;
    try {
        // The original settings are passed: only rsd2Zero and testMode are stored from them.
        storeRecord(s, settings, sample, recorder.rows());
    } catch (const store::DbError& e) {
        // A record that cannot be stored is reported through the session's dialogs, and the
        // calculation's result is still returned.
        s.dialogs.error(QStringLiteral("Nie zapisano zapisu obliczenia: %1").arg(store::describeError(e)));
    }
    return r;
}

QVector<EvaluationRecord> evaluationRecords(store::Database& db, int year)
{
    QSqlQuery q = db.query(QStringLiteral("SELECT Id, Data, Kod_operatora, Wersja, Rok, Zakres, RSD2_zero, Test, "
                                          "Hash_wej, Hash_wyn, Wierszy FROM TQ_Ewaluacje WHERE Rok = ? ORDER BY Id DESC"),
                           {year});
    QVector<EvaluationRecord> list;
    while (q.next())
        list.push_back({q.value(0).toInt(), q.value(1).toDateTime(), q.value(2).toString(), q.value(3).toString(),
                        q.value(4).toInt(), q.value(5).toString(), q.value(6).toBool(), q.value(7).toBool(),
                        q.value(8).toString(), q.value(9).toString(), q.value(10).toInt()});
    return list;
}

Rerun rerunAndCompare(store::Database& db, int recordId)
{
    Rerun result;
    QSqlQuery head = db.query(QStringLiteral("SELECT RSD2_zero, Hash_wej, Hash_wyn FROM TQ_Ewaluacje WHERE Id = ?"),
                              {recordId});
    // With no head row, every flag stays false and the differences stay empty.
    if (!head.next())
        return result;
    result.found = true;
    const bool rsd2Zero = head.value(0).toBool();
    const QString inputHash = head.value(1).toString();
    const QString outputHash = head.value(2).toString();

    std::vector<RecordRow> recorded;
    QSqlQuery q = db.query(QStringLiteral("SELECT Probka, Skladnik, Nr, Kod_lab, Wynik_wej, Niepewnosc, RSD, Z_score, "
                                          "zeta, Z_score2, zeta2 FROM TQ_Ewaluacje_dane WHERE Ewaluacja = ? ORDER BY Lp"),
                           {recordId});
    while (q.next()) {
        RecordRow r{q.value(0).toString(), q.value(1), q.value(2), q.value(3).toString(), readNumber(q.value(4)),
                    readNumber(q.value(5)), readNumber(q.value(6)), {}};
        for (int i = 0; i < 4; ++i)
            r.scores[i] = readNumber(q.value(7 + i));
        recorded.push_back(r);
    }
    // Rehashing the stored rows shows whether TQ_Ewaluacje_dane changed since the record was
    // written.
    const Hashes stored = hashesOf(recorded);
    result.inputsIntact = stored.input == inputHash;
    result.outputsIntact = stored.output == outputHash;

    // Component by component, in the recorded order.
    std::vector<RecordRow> recalculated;
    // Rows of a component are consecutive in Lp order, so the group runs from begin until the
    // component text changes.
    for (std::size_t begin = 0; begin < recorded.size();) {
        std::size_t end = begin;
        while (end < recorded.size() && componentText(recorded[end]) == componentText(recorded[begin]))
            ++end;
        std::vector<calc::SourceRow> rows;
        std::optional<double> rsd;
        for (std::size_t i = begin; i < end; ++i) {
            const RecordRow& r = recorded[i];
            // Statistics are output, not input, so only result rows feed the recalculation.
            if (store::isReservedCode(r.code))
                continue;
            calc::SourceRow src;
            src.kodLab = r.code.toStdString();
            src.wynikWej = r.value;
            src.niepewnosc = r.niepewnosc;
            rows.push_back(src);
            // appendRun gave every result row of a component the same RSD, so the last one stands
            // for all; with no result rows it stays empty.
            rsd = r.rsd;
        }
        calc::CalculationOptions options;
        options.tmpl.rsd = rsd;
        options.tmpl.rsd2Zero = rsd2Zero;
        // Only the RSD and RSD2_zero are taken from the record; all other options keep their
        // defaults.
        const calc::CalculationRun run = calc::runCalculation(rows, options);
        const RecordRow& first = recorded[begin];
        std::vector<RecordRow> mine;
        appendRun(mine, first.sample, first.skladnik, first.nr, rows, rsd, run);
        // Results and statistics compared in their recorded order.
        std::vector<const RecordRow*> was[2], now[2];
        for (std::size_t i = begin; i < end; ++i)
            was[store::isReservedCode(recorded[i].code)].push_back(&recorded[i]);
        for (const RecordRow& r : mine)
            now[store::isReservedCode(r.code)].push_back(&r);
        for (int kind = 0; kind < 2; ++kind) {
            // The longer side sets the count: 3 recorded statistics against 2 recalculated give a
            // third "wiersz" difference with "-" as its recalculated code.
            const std::size_t n = std::max(was[kind].size(), now[kind].size());
            for (std::size_t i = 0; i < n; ++i) {
                const RecordRow* a = i < was[kind].size() ? was[kind][i] : nullptr;
                const RecordRow* b = i < now[kind].size() ? now[kind][i] : nullptr;
                // Whichever side exists supplies the sample and component of the difference.
                const RecordRow& any = a ? *a : *b;
                const QString component = any.skladnik.toString();
                if (!a || !b || a->code != b->code) {
                    result.differences.push_back({any.sample, component, any.code, QStringLiteral("wiersz"),
                                                  a ? a->code : QStringLiteral("-"), b ? b->code : QStringLiteral("-")});
                    continue;
                }
                // A statistic compares its single value, and the code itself names the difference.
                if (kind == 1) {
                    if (numberText(a->value) != numberText(b->value))
                        result.differences.push_back(
                            {a->sample, component, a->code, a->code, numberText(a->value), numberText(b->value)});
                    continue;
                }
                // Results compare only the four scores, because their inputs were taken from the
                // recorded rows themselves.
                for (int k = 0; k < 4; ++k)
                    if (numberText(a->scores[k]) != numberText(b->scores[k]))
                        result.differences.push_back({a->sample, component, a->code, QString::fromLatin1(kScoreNames[k]),
                                                      numberText(a->scores[k]), numberText(b->scores[k])});
            }
        }
        recalculated.insert(recalculated.end(), mine.begin(), mine.end());
        begin = end;
    }
    // Independent of the differences list: the concatenated recalculated rows must reproduce the
    // recorded output hash exactly.
    result.outputsMatch = hashesOf(recalculated).output == outputHash;
    return result;
}

}  // namespace iso
