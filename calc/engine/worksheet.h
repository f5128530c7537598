#pragma once

// The working list of one sample and component and the value fields of the
// cycles page, with its step operations and the full calculation.
//
// The value fields are texts: "X" while empty, numbers in the workstation's
// general format. A value passed from one operation to the next is read back
// from its text, so it carries that text's precision; inside one operation a
// value that has been shown is likewise taken from its field. Wynik and
// Obliczenia hold what their decimal(12,5) columns would hold.

#include "calc/engine/statistics.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace calc {

inline constexpr const char* kEmptyField = "X";

// One calculation row as read from TQ_Badania (or its test copy).
struct SourceRow {
    std::string kodLab;
    std::optional<double> wynikWej;      // decimal(12,5); a row without a result takes no part
    std::string dane;                    // the result as text, for display only
    std::optional<double> niepewnosc;
    std::optional<std::string> zn;       // any non-NULL sign keeps the row out
    std::optional<bool> blok = false;    // true or NULL keeps the row out, as the list's filter does
    // Working columns as stored; the reset clears them.
    std::optional<double> wynik;
    std::optional<double> obliczenia;
    std::string status;
    std::optional<double> zScore, zeta, zScore2, zeta2;
};

// Rows under a reserved code ("[X*]" ...) are listed until the reset deletes
// them, but they never take part in a computation.
bool isReservedCode(const std::string& kodLab);

// Whether the working list's filter admits the row (reserved rows included).
bool isListed(const SourceRow& row);

struct ValueFields {
    std::string p = kEmptyField;
    std::string xStar = kEmptyField;
    std::string med = kEmptyField;
    std::string sStar = kEmptyField;
    std::string b = kEmptyField;
    std::string lower = kEmptyField;
    std::string upper = kEmptyField;
    std::string ux = kEmptyField;
    std::string sd = kEmptyField;
    std::string krok = kEmptyField;
    char marker = 'm';  // 'v' from the start of a winsorising pass until it replaces a result
};

struct WorkRow {
    std::size_t source = 0;              // index into the rows given to the worksheet
    double wynikWej = 0;
    std::optional<double> niepewnosc;
    std::optional<double> wynik;
    std::optional<double> obliczenia;
    bool replaced = false;               // Status "zm"; any other stored Status reads as empty
    std::optional<double> zScore, zeta, zScore2, zeta2;

    const char* status() const { return replaced ? "zm" : ""; }
};

struct CalculationOptions {
    TemplateSettings tmpl;
    char separator = ',';
    int maxSteps = 1000;                 // the iteration has no bound of its own
    std::size_t minimumResults = 8;
    // Order the list by Wynik from one sort by Wynik_wej (false: sort at
    // every rebuild, as the list itself would; kept to prove both agree).
    bool sortOnce = true;
    // Run the iteration directly on the results sorted once, with the value
    // fields kept as the numbers their texts read back as (false: through the
    // step operations of the page; kept to prove both agree). Either way the
    // rows, fields and list order come out the same.
    bool direct = true;
};

struct CalculationOutcome {
    bool calculated = false;             // false: fewer than the minimum; only the reset happened
    int p = 0;                           // rows taking part
    int steps = -1;                      // final value of the step counter (steps taken minus one)
    bool stepLimitReached = false;
    std::vector<std::size_t> scoresTooLarge;  // sources of rows with a score too large to store
    std::vector<StatisticRow> statistics;  // the eight reserved rows to append when calculated
};

class Worksheet {
public:
    // The limits of a winsorising pass: a reported result below `lower`
    // takes `lowerStored`, one above `upper` takes `upperStored` (the limits
    // as their fields read and as their texts are stored).
    struct PassLimits {
        double lower = 0, upper = 0, lowerStored = 0, upperStored = 0;

        double apply(double d) const { return d < lower ? lowerStored : (d > upper ? upperStored : d); }
        bool keeps(double d) const { return lower <= d && d <= upper; }
    };

    explicit Worksheet(const std::vector<SourceRow>& rows, char separator = ',');

    // Step operations of the cycles page.
    void reset();            // "Zeruj"
    void startValues() { startValues(true); }  // "Obliczenia1"
    void copyToScratch();    // "Obliczenia2"
    void winsorisePass();    // "Obliczanie3"
    void copyBack();         // "Przepisz"
    void oneStep();          // "1 krok"
    void uncertainty();      // "Wyniki"

    // The full calculation: reset, iterate to the stop test, statistics and
    // scores. Leaves the list and fields as the page shows them afterwards.
    CalculationOutcome calculate(const CalculationOptions& options);

    const ValueFields& fields() const { return fields_; }
    ValueFields& fields() { return fields_; }
    char separator() const { return separator_; }

    // Rows taking part, in source order.
    const std::vector<WorkRow>& rows() const { return rows_; }
    std::vector<WorkRow> takeRows() { return std::move(rows_); }
    // The list as shown: indices into rows() in the order of its last rebuild.
    const std::vector<std::uint32_t>& order() const { return order_; }
    // Source indices of reserved rows still listed (not yet deleted by a reset).
    const std::vector<std::size_t>& reservedListed() const { return reservedListed_; }
    // Source indices of reserved rows the resets have deleted.
    const std::vector<std::size_t>& reservedDeleted() const { return reservedDeleted_; }

private:
    enum class Column { None, Wynik, Obliczenia };

    void resetFields();
    void resetRows();
    bool sortedOnce();
    void startValues(bool writeDeviations);
    bool iterateDirectly(const CalculationOptions& options, int& steps, bool& limitReached, PassLimits& last);
    void rebuild(Column column);
    bool orderFromReported();
    bool sortReportedAsKeys();
    void touched(Column column);
    void show(std::string& field, double value);
    std::optional<double> read(const std::string& field) const;
    double median(Column column) const;
    void showLimits(double b);
    double sumOf(Column column) const;

    std::vector<WorkRow> rows_;
    std::vector<double> reported_;              // Wynik_wej of rows_, side by side for the sort
    std::vector<std::uint32_t> order_;
    bool sortOnce_ = true;
    std::vector<std::uint32_t> reportedOrder_;  // by Wynik_wej, then table order; sorted once
    std::vector<double> reportedSorted_;        // Wynik_wej in that order
    bool reportedAsKeys_ = false;               // sorted as exact 64-bit keys (all finite)
    std::vector<std::size_t> reservedListed_;
    std::vector<std::size_t> reservedDeleted_;
    Column orderedBy_ = Column::None;
    ValueFields fields_;
    char separator_;
    std::vector<std::pair<double, std::uint32_t>> sortScratch_;
};

// Convenience for a caller that has the rows and wants the outcome only.
struct CalculationRun {
    CalculationOutcome outcome;
    std::vector<WorkRow> rows;                  // rows taking part, source order
    std::vector<std::size_t> reservedDeleted;   // reserved rows to delete
    ValueFields fields;
};
CalculationRun runCalculation(const std::vector<SourceRow>& rows, const CalculationOptions& options);

}
