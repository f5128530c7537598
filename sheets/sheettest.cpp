/*
 * Runs the sheet test. rowProblem checks one row through a SheetRowValue reader, and testSheet
 * walks the rows in index order and stops at the first problem. The DataSet overload feeds
 * testSheet from the page's section-1 data set. runSheetTest adds the user side: it shows the
 * message and moves to the failing row. unreachableMethodColumns uses the same method-list rows to
 * tell which method columns a row can never fill.
 */
#include "sheets/sheettest.h"

#include "store/dataset.h"
#include "store/dberrors.h"
#include "store/dialogs.h"
#include "store/sharedops.h"

namespace sheets {

namespace {

// Null and an empty string count alike as no entry. A value whose text is not empty, such as the
// number 0 (text "0"), counts as given.
bool isEmpty(const QVariant& v)
{
    return v.isNull() || v.toString().isEmpty();
}

const char* const kSignOrdinal[] = {"pierwszym", "drugim", "trzecim"};
const char* const kSampleOrdinal[] = {"pierwszej", "drugiej", "trzeciej"};

// Returns the message of the first failing check of one row, or an empty string. The sample loop
// covers all three samples before the uncertainty-without-result loop runs. So with an uncertainty
// alone in sample 1 and a result without uncertainty in sample 2, the message names sample 2.
QString rowProblem(const SheetType& type, int row, const SheetRowValue& value)
{
    auto field = [&](const QString& name, int k) { return value(row, name + QString::number(k)); };

    for (int k = 1; k <= 3; ++k) {
        const QString sign = store::resultSign(field("zn", k));
        const bool hasResult = !isEmpty(field("Wynik", k));
        if (!sign.isEmpty()) {
            // On fertilisers "x" marks a sample that was not tested.
            const bool untested =
                type.untestedSampleSigns && sign.compare(QLatin1String("x"), Qt::CaseInsensitive) == 0;
            // A sign with no result fails the row unless the type accepts "x" in any case as
            // untested: on type 6 an "X" with an empty Wynik passes.
            if (!hasResult && !untested)
                return QString("Brak wyniku przy wpisanym %1 znaku.").arg(kSignOrdinal[k - 1]);
            continue;  // a limit needs no uncertainty
        }
        if (hasResult) {
            const QVariant u = field("Niepewn", k);
            if (isEmpty(u) || u.toDouble() == 0.0)
                return QString("Brak niepewności przy %1 próbce.").arg(kSampleOrdinal[k - 1]);
        }
    }
    for (int k = 1; k <= 3; ++k)
        if (isEmpty(field("Wynik", k)) && !isEmpty(field("Niepewn", k)))
            return QString("Brak wyniku przy %1 próbce.").arg(kSampleOrdinal[k - 1]);

    if (!type.methodRules)
        return {};
    const QVariant extraction = value(row, "Mineral_Ekstrakcja");
    const QVariant detection = value(row, "Detekcja");
    const QVariant remarks = value(row, "Uwagi");
    // Collects the samples holding a result, for example "(1)(3)", for the message of types with
    // methodMessageNamesSamples.
    QString samples;
    for (int k = 1; k <= 3; ++k)
        if (!isEmpty(field("Wynik", k)))
            samples += QString("(%1)").arg(k);
    if ((isEmpty(extraction) || isEmpty(detection)) && !samples.isEmpty())
        return type.methodMessageNamesSamples ? "Brak symbolu metody: " + samples : QString("Brak symbolu metody.");
    const QString other = QString::fromLatin1(OtherMethodCode);
    // This check needs no result: the code OtherMethodCode in either method column with empty
    // remarks fails the row.
    if (isEmpty(remarks) && (extraction.toString() == other || detection.toString() == other))
        return QStringLiteral("Brak Opisu metody - Inne.");
    return {};
}

}  // namespace

QStringList unreachableMethodColumns(const SheetType& type, const QVariant& lp, const QVariant& extraction,
                                     const QVariant& detection)
{
    QStringList columns;
    if (!type.methodRules || type.methodsTypedFreely)
        return columns;
    auto reachable = [&](const MethodList& list, const QVariant& preset) {
        // A column is reachable when the template already holds a code, or when the panel exists
        // and its list covers the row's Lp. On type 1 with Lp 10 and an empty template extraction,
        // the list covers only Lp above 24, so Mineral_Ekstrakcja is returned.
        return !isEmpty(preset) || (type.methodPanel && list.present() && list.rows.contains(lp));
    };
    if (!reachable(type.extraction, extraction))
        columns << type.extraction.field();
    if (!reachable(type.detection, detection))
        columns << type.detection.field();
    return columns;
}

SheetTestResult testSheet(const SheetType& type, int rowCount, const SheetRowValue& value)
{
    // The reported row is the lowest failing index; a default result means a pass with row -1.
    for (int row = 0; row < rowCount; ++row) {
        const QString problem = rowProblem(type, row, value);
        if (!problem.isEmpty())
            return {false, row, problem};
    }
    return {};
}

SheetTestResult testSheet(const SheetType& type, const store::DataSet& section1)
{
    return testSheet(type, section1.size(),
                     [&](int row, const QString& field) { return section1.value(row, field); });
}

SheetTestResult runSheetTest(store::Dialogs& dialogs, const SheetType& type, store::DataSet& section1)
{
    const SheetTestResult r = testSheet(type, section1);
    if (r.passed)
        return r;
    // The message is shown before the move. A database error from the move is shown too, and the
    // failed result is still returned.
    dialogs.message(r.message);
    try {
        // Leaving an edited row posts it, as every move of the data set does.
        section1.setCurrent(r.row);
    } catch (const store::DbError& e) {
        store::showError(dialogs, e);
    }
    return r;
}

}  // namespace sheets
