#pragma once

#include "calc/engine/worksheet.h"
#include "store/passwords.h"
#include "store/session.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace calc {

inline constexpr const char* CalculationWaitTitle = "Proszę czekać, trwa obliczanie wyników...";

// The two tables the calculation works on; "Test obliczeń" picks the second.
QString calculationTable(bool testMode);

// One row of the component list: Skladnik and Nr, either of which may be NULL.
struct Component {
    QVariant skladnik;
    QVariant nr;
    bool operator==(const Component&) const = default;
};

// SQL condition " AND Skladnik = ? AND Nr = ?" of the component (NULL matched
// as NULL), its values appended to `params`.
QString componentCondition(const Component& c, QVariantList& params);

// The sample list: distinct sample codes of the year among the calculation
// rows. `sort` is the "Sort." box: "Probka", or "Data" (a sample by its
// earliest row); "runda" is taken as "Probka".
QStringList sampleList(store::Session& s, const QString& sort = QStringLiteral("Probka"));
// The components of a sample, by Nr.
QVector<Component> componentList(store::Database& db, const QString& sample, bool testMode = false);

// SQL of the working list of a sample and component (laboratory rows without
// sign or block, and the reserved rows of an earlier calculation) and of the
// results list (with blocked rows; `withSigned` is "Wszystkie"). The values
// are appended to `params`.
QString workingListSql(const store::Session& s, const QString& sample, const Component& c, bool testMode,
                       const QString& orderBy, QVariantList& params, const QString& columns = QStringLiteral("*"));
QString resultsListSql(const QString& sample, const Component& c, bool withSigned, QVariantList& params,
                       const QString& columns = QStringLiteral("*"), bool testMode = false);

// The columns "Wydruk" puts in the spreadsheet, in grid order, and the
// print itself: a header row of field names and one row per listed row.
QStringList workingListPrintFields();
// Writes the working list to `path` (.xlsx). False with the reason in `error`.
bool printWorkingList(store::Session& s, const QString& sample, const Component& c, bool testMode,
                      const QString& orderBy, const QString& path, QString* error);

// Material number Nr from the sample code's prefix; 0 when it has none.
int materialOfSample(const QString& sample);

class CalculationObserver;

struct CalculationSettings {
    bool rsd2Zero = false;  // "RSD2 = 0"
    bool testMode = false;  // "Test obliczeń"
    // Told of every component the run calculates (the evaluation record);
    // nullptr: nobody listens.
    CalculationObserver* observer = nullptr;
};

// Sees each component as its rows were read and what the engine made of
// them, inside the run and before anything is committed.
class CalculationObserver {
public:
    virtual ~CalculationObserver() = default;
    virtual void componentCalculated(const QString& sample, const Component& c, const std::vector<SourceRow>& rows,
                                     const CalculationOptions& options, const CalculationRun& run) = 0;
};

// Scores whose stored values say nothing about a laboratory. The stored
// values stay as they are (Z_score2 is 0 when [Qpt] to 3 places is 0;
// Z_score is empty, and zeta without an uncertainty, when [SD] is 0); the
// user is told, and the tables show such scores empty with a note.
enum class ScoreGap {
    NoTargetRsd,       // the template has no target RSD for the component
    Rsd2ZeroBox,       // "RSD2 = 0" was ticked
    Rsd2ZeroStored,    // [RSD2] is 0, for either of those reasons (what the stored rows tell)
    TinyTargetSpread,  // [Qpt] rounds to 0 at 3 places
    ZeroSd,            // [SD] is 0
};
// Where the cause of an [RSD2] of 0 is known.
enum class ScoreGapSource { Calculation, Rsd2ZeroBox, StoredRows };
// The gaps of a component's statistics. Those of Z_score2 count only in a
// year of the newer assessment, which shows it.
QVector<ScoreGap> scoreGaps(double sd, double rsd2, double qpt, store::Assessment assessment, ScoreGapSource source);
// Whether a gap concerns the scores the z-score table shows in an
// assessment (false: it concerns zeta alone).
bool gapConcernsZScore(ScoreGap gap, store::Assessment assessment);
// The Polish sentence of a gap, and the line naming the sample and component.
QString scoreGapText(ScoreGap gap);
QString scoreGapLine(const QString& sample, const Component& c, ScoreGap gap);

struct ComponentResult {
    bool calculated = false;  // false: fewer than 8 results, only the reset was written
    int p = 0;
    int steps = -1;
    bool stepLimitReached = false;
    QStringList scoresTooLarge;  // laboratories with a score left empty
    QVector<ScoreGap> gaps;      // scores left without meaning
    ValueFields fields;          // the value fields as the iteration left them
};

// The full calculation of one sample and component: reads the working list
// once, runs the engine, and writes Wynik, Obliczenia, Status, the scores and
// the eight reserved rows in one transaction. With `format` the rows of the
// results list are formatted in the same transaction. Throws DbError, with
// nothing written.
ComponentResult calculateComponent(store::Session& s, const QString& sample, const Component& c,
                                   const CalculationSettings& settings, bool format = false);

// The step buttons of the cycles page on the stored working list: the rows
// are read, the step runs on them with the page's value fields, and what it
// changed is written back in one transaction. Throws DbError.
enum class Step { Reset, StartValues, CopyToScratch, Winsorise, CopyBack, OneStep, Uncertainty };
void runStep(store::Session& s, const QString& sample, const Component& c, bool testMode, ValueFields& fields,
             Step step);

// What a calculation tells the user beyond its results (step limit, scores
// too large for their column, and with `withGaps` scores without meaning).
void reportCalculation(store::Dialogs& d, const QString& sample, const Component& c, const ComponentResult& r,
                       bool withGaps = true);

struct SeriesResult {
    bool ok = true;
    int components = 0;  // components calculated or reset
    int calculated = 0;  // of those, with reserved rows
    QStringList gapLines;  // scoreGapLine() of every gap, told in one message at the end
};

// "Obliczenia seria": every component of the sample calculated and
// formatted, the rows read once and the whole sample written in one
// transaction, under the waiting window with its progress per component.
SeriesResult calculateSample(store::Session& s, const QString& sample, const CalculationSettings& settings);
// "Obliczenia pełne": the series of every sample of the sample list.
SeriesResult calculateYear(store::Session& s, const CalculationSettings& settings);

// "S": the display form of a number in Dane for a row of code `kodLab`.
QString formatDane(const QString& kodLab, double value, char separator = ',');
// Row formatting: Dane := Zn + formatDane(Wynik_wej) for the rows of the
// results list of a sample and component (optionally with signed rows), in
// TQ_Badania or, with `testMode`, the trial table.
int formatComponent(store::Database& db, const QString& sample, const Component& c, bool withSigned = false,
                    bool testMode = false);
// "S" on one row by its Id.
void formatRow(store::Database& db, int id, bool testMode = false);
// "Formatowanie": every row of the results lists of every sample of the
// year, in one transaction holding every sample's lock. Returns the rows
// formatted; -1 after an error (shown, nothing changed).
int formatYear(store::Session& s, bool testMode = false);

enum class SampleDeletionOutcome { WrongPassword, Declined, Failed, Deleted };
// "Kasowanie rundy": behind the password and two questions, deletes every
// calculation row of the sample in the year (of the trial table with
// `testMode`).
SampleDeletionOutcome deleteSample(store::Session& s, const QString& sample, bool testMode = false);

// "Do testu": the trial table's rows of the sample in the year replaced by
// copies of its TQ_Badania rows, in one transaction. Returns the rows
// copied. Throws DbError, with nothing changed.
inline constexpr const char* TrialCopyCaption = "Do testu";
int copySampleToTrial(store::Session& s, const QString& sample);

}  // namespace calc
