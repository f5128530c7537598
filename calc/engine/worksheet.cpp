#include "calc/engine/worksheet.h"

#include "calc/engine/number_text.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace calc {

bool isReservedCode(const std::string& kodLab)
{
    return !kodLab.empty() && kodLab.front() == '[';
}

bool isListed(const SourceRow& row)
{
    return !row.zn && row.blok.has_value() && !*row.blok;
}

Worksheet::Worksheet(const std::vector<SourceRow>& rows, char separator)
    : separator_(separator)
{
    rows_.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const SourceRow& src = rows[i];
        if (!isListed(src))
            continue;
        if (isReservedCode(src.kodLab)) {
            reservedListed_.push_back(i);
            continue;
        }
        // Without a reported result there is nothing to reset Wynik to.
        if (!src.wynikWej)
            continue;
        WorkRow row;
        row.source = i;
        row.wynikWej = storeDecimal(*src.wynikWej, 5);
        row.niepewnosc = src.niepewnosc;
        row.wynik = src.wynik;
        row.obliczenia = src.obliczenia;
        row.replaced = src.status == "zm";
        row.zScore = src.zScore;
        row.zeta = src.zeta;
        row.zScore2 = src.zScore2;
        row.zeta2 = src.zeta2;
        rows_.push_back(std::move(row));
    }
    order_.resize(rows_.size());
    for (std::uint32_t i = 0; i < order_.size(); ++i)
        order_[i] = i;
}

// Rebuilding the list sorts it by the column; rows that tie keep the order of
// the table (source order). NULLs come first, as the server sorts them.
void Worksheet::rebuild(Column column)
{
    if (orderedBy_ == column)
        return;
    if (column == Column::Wynik && sortOnce_ && orderFromReported()) {
        orderedBy_ = column;
        return;
    }
    constexpr double nullKey = -std::numeric_limits<double>::infinity();
    sortScratch_.clear();
    for (std::uint32_t i = 0; i < rows_.size(); ++i) {
        const auto& v = column == Column::Wynik ? rows_[i].wynik : rows_[i].obliczenia;
        sortScratch_.emplace_back(v.value_or(nullKey), i);
    }
    std::sort(sortScratch_.begin(), sortScratch_.end());
    for (std::size_t i = 0; i < sortScratch_.size(); ++i)
        order_[i] = sortScratch_[i].second;
    orderedBy_ = column;
}

// Wynik is the reported result or the limit that replaced it, a monotone
// image of Wynik_wej: the order by Wynik_wej, sorted once, is the order by
// Wynik except within runs of equal values (the rows held at a limit), which
// take the table's order. The check is exact; where Wynik is not such an
// image (typed by hand, an interrupted step) it fails and the list is sorted.
bool Worksheet::orderFromReported()
{
    static constexpr double nullKey = -std::numeric_limits<double>::infinity();
    const std::size_t n = rows_.size();
    if (reportedOrder_.size() != n) {
        sortScratch_.clear();
        for (std::uint32_t i = 0; i < n; ++i)
            sortScratch_.emplace_back(rows_[i].wynikWej, i);
        std::sort(sortScratch_.begin(), sortScratch_.end());
        reportedOrder_.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            reportedOrder_[i] = sortScratch_[i].second;
    }
    order_ = reportedOrder_;
    const auto key = [this](std::uint32_t i) { return rows_[i].wynik.value_or(nullKey); };
    std::size_t runStart = 0;
    for (std::size_t k = 1; k <= n; ++k) {
        if (k < n) {
            const double previous = key(order_[k - 1]);
            const double current = key(order_[k]);
            if (current < previous || std::isnan(current) || std::isnan(previous))
                return false;
            if (current == previous)
                continue;
        }
        if (k - runStart > 1)
            std::sort(order_.begin() + static_cast<std::ptrdiff_t>(runStart),
                      order_.begin() + static_cast<std::ptrdiff_t>(k));
        runStart = k;
    }
    return true;
}

// A posted row stays where it is in the list; only the next rebuild re-sorts.
void Worksheet::touched(Column column)
{
    if (orderedBy_ == column)
        orderedBy_ = Column::None;
}

void Worksheet::show(std::string& field, double value)
{
    field = formatGeneral(value, separator_);
}

std::optional<double> Worksheet::read(const std::string& field) const
{
    if (field == kEmptyField)
        return std::nullopt;
    return parseNumber(field);
}

double Worksheet::median(Column column) const
{
    const auto at = [&](std::size_t pos) {
        const WorkRow& r = rows_[order_[pos]];
        return (column == Column::Wynik ? r.wynik : r.obliczenia).value_or(0);
    };
    const std::size_t p = rows_.size();
    const std::size_t k = p / 2;
    if (p % 2 == 1)
        return at(k);
    return (at(k - 1) + at(k)) / 2;
}

double Worksheet::sumOf(Column column) const
{
    double sum = 0;
    for (std::uint32_t i : order_) {
        const WorkRow& r = rows_[i];
        sum += (column == Column::Wynik ? r.wynik : r.obliczenia).value_or(0);
    }
    return sum;
}

void Worksheet::showLimits(double b)
{
    const double x = read(fields_.xStar).value_or(0);
    show(fields_.b, b);
    show(fields_.lower, roundPlaces(x - b, 8));
    show(fields_.upper, roundPlaces(x + b, 8));
}

void Worksheet::reset()
{
    fields_.xStar = fields_.sStar = fields_.b = fields_.lower = fields_.upper = kEmptyField;
    fields_.krok = "0";
    reservedDeleted_.insert(reservedDeleted_.end(), reservedListed_.begin(), reservedListed_.end());
    reservedListed_.clear();
    for (WorkRow& r : rows_) {
        r.wynik = r.wynikWej;
        r.replaced = false;
        r.obliczenia.reset();
        r.zScore.reset();
    }
    touched(Column::Wynik);
    touched(Column::Obliczenia);
    rebuild(Column::Wynik);
}

void Worksheet::startValues(bool writeDeviations)
{
    rebuild(Column::Wynik);
    show(fields_.p, static_cast<double>(rows_.size()));

    const auto absoluteDeviations = [this] {
        const double x = read(fields_.xStar).value_or(0);
        for (WorkRow& r : rows_)
            r.obliczenia = storeDecimal(std::fabs(r.wynik.value_or(0) - x), 5);
        touched(Column::Obliczenia);
    };

    if (fields_.xStar != kEmptyField) {
        if (writeDeviations)
            absoluteDeviations();
        return;
    }
    if (rows_.empty())
        return;

    for (WorkRow& r : rows_)
        r.replaced = true;
    show(fields_.xStar, median(Column::Wynik));
    absoluteDeviations();
    rebuild(Column::Obliczenia);
    show(fields_.med, median(Column::Obliczenia));
    show(fields_.sStar, 1.483 * read(fields_.med).value_or(0));
    // The deviations are written a second time with the same values.
    showLimits(1.5 * read(fields_.sStar).value_or(0));
}

void Worksheet::copyToScratch()
{
    for (WorkRow& r : rows_)
        r.obliczenia = r.wynik;
    touched(Column::Obliczenia);
}

void Worksheet::winsorisePass()
{
    const auto lower = read(fields_.lower);
    const auto upper = read(fields_.upper);
    if (!lower || !upper)
        return;  // no limits yet: nothing to compare with

    fields_.marker = 'v';
    rebuild(Column::Wynik);
    // A limit replaces a result as the text of its field.
    const double lowerStored = storeDecimalText(fields_.lower, 5).value_or(*lower);
    const double upperStored = storeDecimalText(fields_.upper, 5).value_or(*upper);
    // The reported result is compared as stored in Wynik_wej: Dane is only its
    // display text, rounded by formatting and absent on imported rows.
    for (std::uint32_t i : order_) {
        WorkRow& r = rows_[i];
        const double d = r.wynikWej;
        if (*lower <= d && d <= *upper)
            r.replaced = false;
        r.obliczenia = d;
        if (d < *lower) {
            r.obliczenia = lowerStored;
            r.replaced = true;
            fields_.marker = 'm';
        }
        if (d > *upper) {
            r.obliczenia = upperStored;
            r.replaced = true;
            fields_.marker = 'm';
        }
    }
    touched(Column::Obliczenia);

    if (fields_.marker != 'm')
        return;
    const auto n = read(fields_.p);
    if (!n || *n == 0)
        return;
    show(fields_.xStar, sumOf(Column::Obliczenia) / *n);
    if (*n == 1)
        return;
    const double x = read(fields_.xStar).value_or(0);
    double squares = 0;
    for (std::uint32_t i : order_) {
        const double dev = rows_[i].obliczenia.value_or(0) - x;
        squares += dev * dev;
    }
    show(fields_.sStar, 1.134 * std::sqrt(squares / (*n - 1)));
    showLimits(1.5 * read(fields_.sStar).value_or(0));
}

void Worksheet::copyBack()
{
    for (WorkRow& r : rows_)
        r.wynik = r.replaced ? r.obliczenia : std::optional<double>(r.wynikWej);
    touched(Column::Wynik);
}

void Worksheet::oneStep()
{
    // Once started, stage 1 only writes deviations that stage 2 overwrites
    // before anything reads them (stage 1 never moves the marker).
    if (fields_.marker == 'm')
        startValues(false);
    if (fields_.marker == 'm')
        copyToScratch();
    // A winsorising pass is always copied back, also when it replaced nothing:
    // otherwise rows replaced by an earlier, narrower pass would keep that
    // pass's limit in Wynik while their Status says they are used as reported.
    bool passed = false;
    if (fields_.marker == 'm') {
        winsorisePass();
        passed = true;
    }
    if (passed)
        copyBack();
    if (fields_.marker == 'm')
        show(fields_.krok, read(fields_.krok).value_or(0) + 1);

    const std::size_t c = rows_.size();
    if (c == 0)
        return;
    show(fields_.xStar, sumOf(Column::Wynik) / static_cast<double>(c));
    if (c == 1)
        return;
    const double x = read(fields_.xStar).value_or(0);
    double squares = 0;
    for (std::uint32_t i : order_) {
        const double dev = rows_[i].wynik.value_or(0) - x;
        squares += dev * dev;
    }
    show(fields_.sStar, 1.134 * std::sqrt(squares / static_cast<double>(c - 1)));
    showLimits(1.5 * read(fields_.sStar).value_or(0));
    uncertainty();
}

void Worksheet::uncertainty()
{
    const auto n = read(fields_.p);
    const auto s = read(fields_.sStar);
    // With no rows there is no mean, with one no spread: those fields stay empty.
    if (!n || *n < 1) {
        fields_.ux = fields_.sd = kEmptyField;
        return;
    }
    const double m = roundPlaces(sumOf(Column::Wynik) / *n, 5);
    if (s)
        show(fields_.ux, roundPlaces(1.25 * *s / std::sqrt(*n), 6));
    else
        fields_.ux = kEmptyField;
    if (*n < 2) {
        fields_.sd = kEmptyField;
        return;
    }
    double squares = 0;
    for (std::uint32_t i : order_) {
        const double dev = rows_[i].wynik.value_or(0) - m;
        squares += dev * dev;
    }
    show(fields_.sd, std::sqrt(squares / (*n - 1)));
}

CalculationOutcome Worksheet::calculate(const CalculationOptions& options)
{
    CalculationOutcome outcome;
    sortOnce_ = options.sortOnce;
    fields_.marker = 'm';
    reset();
    outcome.p = static_cast<int>(rows_.size());
    if (rows_.size() < options.minimumResults)
        return outcome;

    // The stop test compares the leading four characters of X* and S* scaled
    // by 10^6 with those of the step before.
    const auto leading = [this](const std::string& field) {
        return formatGeneral(read(field).value_or(0) * 1e6, separator_).substr(0, 4);
    };
    std::string currentX = "0", currentS = "0", previousX = "1", previousS = "1";
    int n = -1;
    int taken = 0;
    for (;;) {
        if (currentX == previousX && currentS == previousS)
            break;
        if (fields_.marker != 'm')
            break;
        if (taken == options.maxSteps) {
            outcome.stepLimitReached = true;
            break;
        }
        previousX = currentX;
        previousS = currentS;
        oneStep();
        ++taken;
        currentX = leading(fields_.xStar);
        currentS = leading(fields_.sStar);
        ++n;
        show(fields_.krok, n);
    }
    uncertainty();
    fields_.marker = 'm';

    FinalValues finals;
    finals.xStar = read(fields_.xStar).value_or(0);
    finals.sStar = read(fields_.sStar).value_or(0);
    finals.ux = read(fields_.ux).value_or(0);
    finals.sd = read(fields_.sd).value_or(0);
    outcome.statistics = computeStatistics(finals, options.tmpl, separator_);

    const double assigned = *statisticValue(outcome.statistics, "[X*]");
    const double sd = *statisticValue(outcome.statistics, "[SD]");
    const double qpt = *statisticValue(outcome.statistics, "[Qpt]");
    for (WorkRow& r : rows_) {
        const Scores s = computeScores(r.wynikWej, r.niepewnosc, assigned, sd, qpt);
        r.zScore = s.zScore;
        r.zeta = s.zeta;
        r.zScore2 = s.zScore2;
        r.zeta2 = s.zeta2;
        if (s.tooLarge)
            outcome.scoresTooLarge.push_back(r.source);
    }
    outcome.calculated = true;
    outcome.steps = n;
    return outcome;
}

CalculationRun runCalculation(const std::vector<SourceRow>& rows, const CalculationOptions& options)
{
    Worksheet sheet(rows, options.separator);
    CalculationRun run;
    run.outcome = sheet.calculate(options);
    run.reservedDeleted = sheet.reservedDeleted();
    run.fields = sheet.fields();
    run.rows = sheet.takeRows();
    return run;
}

}
