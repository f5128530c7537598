#include "calc/calculation.h"

#include "calc/engine/number_text.h"
#include "calc/transfer.h"
#include "results/spreadsheet.h"
#include "sheets/sheettypes.h"
#include "store/dberrors.h"
#include "store/sharedops.h"

#include <QDateTime>
#include <QSqlQuery>

#include <cmath>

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
    return parseNumber(v.toString().toStdString());
}

// Skladnik and Nr of the component, NULL matched as NULL.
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

std::optional<double> templateRsd(store::Database& db, const QString& sample, const Component& c)
{
    const int material = materialOfSample(sample);
    if (material == 0 || c.skladnik.isNull())
        return std::nullopt;
    QSqlQuery q = db.query("SELECT RSD FROM TQ_Szablony WHERE Nr = ? AND Skladnik = ? ORDER BY Id",
                           {material, c.skladnik.toString()});
    if (!q.next())
        return std::nullopt;
    return readNumber(q.value(0));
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
                       const QString& columns)
{
    QString sql = QStringLiteral("SELECT %1 FROM TQ_Badania WHERE Probka = ?").arg(columns);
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

// The working list as the statistics read it, in table order.
struct WorkingRows {
    std::vector<SourceRow> rows;
    std::vector<int> ids;
};

WorkingRows readWorkingRows(store::Session& s, const QString& table, const QString& sample, const Component& c)
{
    QVariantList params;
    QString sql = QStringLiteral("SELECT Id, Kod_lab, Wynik_wej, Dane, Niepewnosc, Wynik, Obliczenia, Status, "
                                 "Z_score, zeta, Z_score2, zeta2 FROM %1 WHERE Probka = ?")
                      .arg(table);
    params << sample;
    sql += componentCondition(c, params);
    sql += " AND Zn IS NULL AND Blok = ? AND Rok = ? ORDER BY Id";
    params << false << s.year.toInt();
    QSqlQuery q = s.db.query(sql, params);
    WorkingRows w;
    while (q.next()) {
        SourceRow r;
        w.ids.push_back(q.value(0).toInt());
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
        w.rows.push_back(std::move(r));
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
    store::Transaction tx(s.db);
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

ComponentResult calculateComponent(store::Session& s, const QString& sample, const Component& c,
                                   const CalculationSettings& settings, bool format)
{
    store::Database& db = s.db;
    const QString table = calculationTable(settings.testMode);
    store::Transaction tx(db);

    const WorkingRows w = readWorkingRows(s, table, sample, c);
    const std::vector<SourceRow>& rows = w.rows;

    CalculationOptions options;
    options.separator = WorkstationSeparator;
    options.tmpl.rsd2Zero = settings.rsd2Zero;
    options.tmpl.rsd = templateRsd(db, sample, c);
    const CalculationRun run = runCalculation(rows, options);
    writeWorkingRows(db, table, w.ids, run.rows, run.reservedDeleted);

    ComponentResult result;
    result.p = run.outcome.p;
    result.fields = run.fields;
    if (run.outcome.calculated) {
        result.calculated = true;
        result.steps = run.outcome.steps;
        result.stepLimitReached = run.outcome.stepLimitReached;
        for (std::size_t source : run.outcome.scoresTooLarge)
            result.scoresTooLarge << QString::fromStdString(rows[source].kodLab);
        // The identifiers of the test table are its own, so a trial never
        // takes numbers the real rows will need.
        int id = store::nextId(db, table);
        store::PreparedStatement insert(
            db, QStringLiteral("INSERT INTO %1 (Id, Kod_lab, Kod_operatora, Data, Probka, Skladnik, Wynik_wej, Rok, "
                               "Nr, Sek, Lp, Dane, Blok) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                    .arg(table));
        const QDateTime now = QDateTime::currentDateTime();
        for (const StatisticRow& st : run.outcome.statistics) {
            insert.run({id++, QString::fromStdString(st.kodLab), s.login.operatorCode, now, sample,
                        c.skladnik.isNull() ? nullText() : c.skladnik, st.value, s.year.toInt(),
                        c.nr.isNull() ? QVariant(QMetaType::fromType<int>()) : c.nr, 99, st.lp,
                        daneValue(QString::fromStdString(st.dane)), false});
        }
    }
    if (format)
        formatComponent(db, sample, c, false);
    tx.commit();
    return result;
}

void reportCalculation(store::Dialogs& d, const QString& sample, const Component& c, const ComponentResult& r)
{
    if (r.stepLimitReached)
        d.message(QStringLiteral("Próbka %1, składnik %2: wartości nie ustaliły się po 1000 krokach; zapisano wynik "
                                 "ostatniego kroku.")
                      .arg(sample, componentName(c)));
    if (!r.scoresTooLarge.isEmpty())
        d.message(QStringLiteral("Próbka %1, składnik %2: wskaźnik za duży, by go zapisać (pozostał pusty), "
                                 "laboratorium: %3.")
                      .arg(sample, componentName(c), r.scoresTooLarge.join(", ")));
}

namespace {

struct Job {
    QString sample;
    Component component;
};

SeriesResult runJobs(store::Session& s, const QVector<Job>& jobs, const CalculationSettings& settings)
{
    SeriesResult result;
    store::WaitNotice wait(s.dialogs, QString::fromUtf8(CalculationWaitTitle));
    for (int i = 0; i < jobs.size(); ++i) {
        s.dialogs.progress(i, int(jobs.size()));
        try {
            const ComponentResult r = calculateComponent(s, jobs[i].sample, jobs[i].component, settings, true);
            reportCalculation(s.dialogs, jobs[i].sample, jobs[i].component, r);
            ++result.components;
            if (r.calculated)
                ++result.calculated;
        } catch (const store::DbError& e) {
            s.dialogs.error(store::describeError(e));
            result.ok = false;
            return result;
        }
    }
    s.dialogs.progress(int(jobs.size()), int(jobs.size()));
    return result;
}

}  // namespace

SeriesResult calculateSample(store::Session& s, const QString& sample, const CalculationSettings& settings)
{
    QVector<Job> jobs;
    if (!store::guarded(s.dialogs, store::OnError::ServerText, [&] {
            for (const Component& c : componentList(s.db, sample, settings.testMode))
                jobs.push_back({sample, c});
        }))
        return {false, 0, 0};
    return runJobs(s, jobs, settings);
}

SeriesResult calculateYear(store::Session& s, const CalculationSettings& settings)
{
    QVector<Job> jobs;
    if (!store::guarded(s.dialogs, store::OnError::ServerText, [&] {
            for (const QString& sample : sampleList(s))
                for (const Component& c : componentList(s.db, sample, settings.testMode))
                    jobs.push_back({sample, c});
        }))
        return {false, 0, 0};
    return runJobs(s, jobs, settings);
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

int formatComponent(store::Database& db, const QString& sample, const Component& c, bool withSigned)
{
    QVariantList params;
    QString sql = QStringLiteral("SELECT Id, Kod_lab, Wynik_wej, Zn FROM TQ_Badania WHERE Probka = ?");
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
    store::PreparedStatement update(db, QStringLiteral("UPDATE TQ_Badania SET Dane = ? WHERE Id = ?"));
    for (const auto& [id, dane] : changes)
        update.run({daneValue(dane), id});
    return int(changes.size());
}

void formatRow(store::Database& db, int id)
{
    QSqlQuery q = db.query("SELECT Kod_lab, Dane FROM TQ_Badania WHERE Id = ?", {id});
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
    db.execute("UPDATE TQ_Badania SET Dane = ? WHERE Id = ?",
               {daneValue(prefix + formatDane(kod, *value, WorkstationSeparator)), id});
}

int formatYear(store::Session& s)
{
    int rows = 0;
    const bool ok = store::guarded(s.dialogs, store::OnError::ServerText, [&] {
        store::Transaction tx(s.db);
        for (const QString& sample : sampleList(s))
            for (const Component& c : componentList(s.db, sample))
                rows += formatComponent(s.db, sample, c);
        tx.commit();
    });
    return ok ? rows : -1;
}

SampleDeletionOutcome deleteSample(store::Session& s, const QString& sample)
{
    store::Dialogs& d = s.dialogs;
    const auto password = d.askText(QStringLiteral("Hasło"), {}, {}, true);
    if (!password || *password != QLatin1String(SampleDeletionPassword))
        return SampleDeletionOutcome::WrongPassword;
    const QString caption = QStringLiteral("Kasowanie rundy");
    if (!d.askYesNo(QStringLiteral("Czy skasować rundę ?"), caption)
        || d.askYesNo(QStringLiteral("Chcesz zrezygnować ?"), caption))
        return SampleDeletionOutcome::Declined;
    try {
        store::Transaction tx(s.db);
        s.db.execute("DELETE FROM TQ_Badania WHERE Probka = ? AND Rok = ?", {sample, s.year.toInt()});
        tx.commit();
    } catch (const store::DbError& e) {
        d.message(QStringLiteral("Błąd."));
        d.error(store::describeError(e));
        return SampleDeletionOutcome::Failed;
    }
    d.message(QStringLiteral("Usunięto"), QStringLiteral("Arkusz"));
    return SampleDeletionOutcome::Deleted;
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
    results::SpreadsheetWriter sheet;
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
