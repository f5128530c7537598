#include "demo/democalc.h"

#include "calc/calculation.h"
#include "calc/transfer.h"
#include "sheets/rounds.h"
#include "sheets/sections.h"
#include "sheets/sheettypes.h"
#include "store/sharedops.h"

#include <QRandomGenerator>
#include <QSqlQuery>

#include <cmath>

namespace demo {

namespace {

// Answers as an organiser who confirms everything; an error aborts the fill.
class ConfirmingDialogs : public store::Dialogs {
public:
    bool askYesNo(const QString& text, const QString&) override { return !text.contains(QStringLiteral("zrezygnować")); }
    std::optional<QString> askText(const QString&, const QString&, const QString&, bool) override { return std::nullopt; }
    void message(const QString&, const QString&) override {}
    void error(const QString& text) override { throw store::DbError(text); }
    void showWait(const QString&) override {}
    void closeWait() override {}
};

// Typed results of the round's sheets: each component has its own level,
// the three samples differ a little, laboratories scatter about 5 %, a few
// report far off, some give a limit ("<") or leave a sample out. Only the
// rows still empty in the sheets laboratories are typing: an approved sheet
// stays as it was approved, and a laboratory that has not started (the
// organiser's own among them) still has not.
int enterResults(store::Database& db, const QString& round, const QString& year)
{
    QSqlQuery q = db.query(
        "SELECT Id, Lp FROM TQ_Arkusze WHERE Runda = ? AND Rok = ? AND Wynik1 IS NULL AND Wynik2 IS NULL AND "
        "Wynik3 IS NULL AND Kod_lab <> ? "
        "AND Kod_lab IN (SELECT Kod_lab FROM TQ_Arkusze WHERE Runda = ? AND Wynik1 IS NOT NULL) "
        "AND Kod_lab NOT IN (SELECT Kod_lab FROM TQ_Arkusze WHERE Runda = ? AND Zatwierdzil2 = ?) ORDER BY Id",
        {round, year.toInt(), QString(store::OrganiserLab), round, round, QString(sheets::ApprovedFlag)});
    std::vector<std::pair<int, int>> rows;
    while (q.next())
        rows.emplace_back(q.value(0).toInt(), q.value(1).toInt());
    q.finish();
    QRandomGenerator rng(20240611u + static_cast<quint32>(qHash(round)));
    const auto gauss = [&rng] {
        const double u1 = 1.0 - rng.generateDouble();
        const double u2 = rng.generateDouble();
        return std::sqrt(-2 * std::log(u1)) * std::cos(2 * M_PI * u2);
    };
    store::PreparedStatement update(db, "UPDATE TQ_Arkusze SET Wynik1 = ?, Wynik2 = ?, Wynik3 = ?, Niepewn1 = ?, "
                                        "Niepewn2 = ?, Niepewn3 = ?, zn1 = ?, zn2 = ?, zn3 = ? WHERE Id = ?");
    int entered = 0;
    for (const auto& [id, lp] : rows) {
        QVariantList values, uncertainties, signs;
        for (int k = 1; k <= 3; ++k) {
            const double level = std::pow(10.0, (lp * 7 % 9) / 3.0 - 1) * (1 + 0.15 * k);
            if (rng.bounded(40) == 0) {  // sample not tested
                values << QVariant(QMetaType::fromType<double>());
                uncertainties << QVariant(QMetaType::fromType<double>());
                signs << QVariant(QMetaType::fromType<QString>());
                continue;
            }
            double v = level * std::exp(0.05 * gauss());
            if (rng.bounded(25) == 0)
                v *= rng.bounded(2) ? 3.0 : 0.3;
            v = store::roundDecimal(v, 3);
            values << v;
            uncertainties << store::roundDecimal(v * (0.05 + 0.1 * rng.generateDouble()), 4);
            signs << (rng.bounded(50) == 0 ? QVariant(QStringLiteral("<")) : QVariant(QMetaType::fromType<QString>()));
            ++entered;
        }
        update.run({values[0], values[1], values[2], uncertainties[0], uncertainties[1], uncertainties[2], signs[0],
                    signs[1], signs[2], id});
    }
    return entered;
}

}  // namespace

DemoCalculationSummary addDemoCalculations(store::Database& db, const QString& year)
{
    DemoCalculationSummary summary;
    ConfirmingDialogs dialogs;
    store::Session session(db, dialogs, year);
    session.login.loginCode = "demo";
    session.login.operatorCode = "demo";
    session.login.permissionClass = 0;
    const struct {
        const char* prefix;
        bool calculate;
    } rounds[] = {{"GO", true}, {"RM", false}};
    for (const auto& r : rounds) {
        const QString code = sheets::roundCode(r.prefix, year, "1");
        const auto round = sheets::findRound(db, code);
        if (!round || round->status != QLatin1String(sheets::roundstatus::Generated))
            continue;
        summary.resultsEntered += enterResults(db, code, year);
        const calc::TransferResult t = calc::transferRound(session, code);
        summary.rowsTransferred += t.rows;
        if (!r.calculate)
            continue;
        for (int k = 1; k <= 3; ++k)
            summary.componentsCalculated += calc::calculateSample(session, sheets::sampleCode(code, k), {}).calculated;
    }
    return summary;
}

}  // namespace demo
