/*
 * Judges a z or zeta score by its absolute value against the two thresholds of scoring.h and
 * writes the report's Polish sentences on scoring; the criteria sentence takes its limits from
 * those same constants, so the words and the table colours agree.
 */
#include "results/scoring.h"

#include <QLocale>
#include <cmath>

namespace results {

namespace {

// Polish form with up to 15 significant digits and a decimal comma: 2 gives "2", 2.5 gives "2,5".
QString limit(double v)
{
    return QLocale(QLocale::Polish).toString(v, 'g', 15);
}

}  // namespace

ScoreClass scoreClass(double score)
{
    // The sign does not matter: -2.5 gives 2.5, questionable. Bounds belong to the worse class:
    // exactly 2 is questionable, exactly 3 unsatisfactory, 1.99 satisfactory.
    const double a = std::fabs(score);
    if (a >= UnsatisfactoryScore)
        return ScoreClass::Unsatisfactory;
    if (a >= QuestionableScore)
        return ScoreClass::Questionable;
    return ScoreClass::Satisfactory;
}

QString zScoreSentence()
{
    return QStringLiteral(
        "Wynik x każdego laboratorium oceniono wskaźnikiem z = (x − X) / σ, gdzie σ jest odchyleniem standardowym do "
        "oceny biegłości: w latach do 2016 odpornym odchyleniem standardowym wyników [SD], a od 2017 roku docelowym "
        "odchyleniem standardowym [Qpt] wynikającym z dopuszczalnego względnego odchylenia dla danego składnika.");
}

QString zetaSentence()
{
    return QStringLiteral(
        "Uwzględniając niepewność podaną przez laboratorium, wynik oceniono także wskaźnikiem "
        "zeta = (x − X) / √(u²(x) + [SD]²), gdzie u(x) = U(x) / 2 jest niepewnością standardową wyniku wyznaczoną z "
        "podanej przez laboratorium niepewności rozszerzonej U(x) (k = 2), a [SD] — odpornym odchyleniem "
        "standardowym wyników uczestników.");
}

QString criteriaSentence()
{
    // Each limit fills two places in the text; with 2 and 3 it reads "|z| < 2 … 2 ≤ |z| < 3 … |z|
    // ≥ 3".
    const QString q = limit(QuestionableScore), u = limit(UnsatisfactoryScore);
    return QStringLiteral(
               "Wskaźniki podano z dokładnością do 0,01 i tak je oceniono (kryteria jednakowe dla z i zeta): "
               "|z| < %1 — wynik zadowalający; %1 ≤ |z| < %2 — wynik wątpliwy (sygnał ostrzegawczy); "
               "|z| ≥ %2 — wynik niezadowalający (sygnał działania). W tabelach wskaźniki wątpliwe zaznaczono kolorem "
               "żółtym, a niezadowalające — czerwonym.")
        .arg(q, u);
}

}  // namespace results
