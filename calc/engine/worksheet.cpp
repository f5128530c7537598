#include "calc/engine/worksheet.h"

#include "calc/engine/number_text.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace calc {

namespace {

// One winsorising pass with the positions in the sorted results of the first
// result at or above the lower limit and the first above the upper.
struct SortedPass : Worksheet::PassLimits {
    std::size_t below = 0, above = 0;
};

// The first four characters of a value's text scaled by 10^6: the stop test.
struct Leading {
    char text[4] = {};
    std::size_t size = 0;

    Leading(const char* s = "0")
    {
        for (; s[size] != 0 && size < 4; ++size)
            text[size] = s[size];
    }
    // From the text of the value scaled by 10^6.
    static Leading of(const char* buf, std::size_t length)
    {
        Leading l;
        l.size = std::min<std::size_t>(length, 4);
        std::copy(buf, buf + l.size, l.text);
        return l;
    }
    bool operator==(const Leading& o) const { return std::equal(text, text + size, o.text, o.text + o.size); }
};

} // namespace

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
    reported_.reserve(rows.size());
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
        // Mostly already a whole count of 10^-5, which the rounding keeps (a
        // zero without its sign).
        const double reported = *src.wynikWej;
        const double units = nearestInteger(reported * 1e5);
        const double wynikWej =
            std::fabs(units) < 1e15 && units / 1e5 == reported ? reported + 0.0 : storeDecimal(reported, 5);
        reported_.push_back(wynikWej);
        // Built whole in place: each field written once.
        rows_.push_back(WorkRow{i, wynikWej, src.niepewnosc, src.wynik, src.obliczenia, src.status == "zm",
                                src.zScore, src.zeta, src.zScore2, src.zeta2});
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

// Wynik_wej holds five decimals: as a count of 10^-5 it is an integer of at
// most 41 bits. Less the smallest count, and with the row's index in the low
// bits, it makes one 64-bit key ordered by value, then table order; the keys
// are unique, so any sort gives the same order. A radix sort of only the
// bytes the keys use beats a comparison sort from a few hundred rows on.
// Where a value is no such count (a test row with more decimals or out of
// range) or the list too long for the index bits, the caller sorts pairs.
bool Worksheet::sortReportedAsKeys()
{
    constexpr double countLimit = 1099511627776.0;  // 2^40
    const std::size_t n = rows_.size();
    if (n >= (std::size_t{1} << 23))
        return false;
    const int indexBits = std::max(1, static_cast<int>(std::bit_width(n)));
    // The keys and the sort's second buffer are kept from one calculation to
    // the next: a year's calculation sorts thousands of lists.
    thread_local std::vector<std::uint64_t> keys, scratch;
    keys.resize(n);
    std::int64_t lowest = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double v = reported_[i];
        const double units = nearestInteger(v * 1e5);
        if (!(std::fabs(units) < countLimit) || units / 1e5 != v)
            return false;
        const auto count = static_cast<std::int64_t>(units);
        keys[i] = static_cast<std::uint64_t>(count);
        if (i == 0 || count < lowest)
            lowest = count;
    }
    std::uint64_t highest = 0;
    for (std::size_t i = 0; i < n; ++i) {
        keys[i] = (keys[i] - static_cast<std::uint64_t>(lowest)) << indexBits | i;
        highest = std::max(highest, keys[i]);
    }
    if (n < 256) {
        std::sort(keys.begin(), keys.end());
    } else {
        // Eleven bits a pass, least significant first, over the bits the keys
        // use, skipping a digit all keys share.
        constexpr int digitBits = 11;
        constexpr std::size_t radix = std::size_t{1} << digitBits;
        const int passes = (static_cast<int>(std::bit_width(highest)) + digitBits - 1) / digitBits;
        std::vector<std::uint32_t> counts(static_cast<std::size_t>(passes) * radix, 0);
        for (const std::uint64_t key : keys)
            for (int b = 0; b < passes; ++b)
                ++counts[static_cast<std::size_t>(b) * radix + (key >> (digitBits * b) & (radix - 1))];
        scratch.resize(n);
        for (int b = 0; b < passes; ++b) {
            std::uint32_t* count = counts.data() + static_cast<std::size_t>(b) * radix;
            const int shift = digitBits * b;
            if (count[keys[0] >> shift & (radix - 1)] == n)
                continue;
            std::uint32_t position = 0;
            for (std::size_t digit = 0; digit < radix; ++digit) {
                const std::uint32_t c = count[digit];
                count[digit] = position;
                position += c;
            }
            for (const std::uint64_t key : keys)
                scratch[count[key >> shift & (radix - 1)]++] = key;
            keys.swap(scratch);
        }
    }
    reportedOrder_.resize(n);
    reportedSorted_.resize(n);
    const std::uint64_t indexMask = (std::uint64_t{1} << indexBits) - 1;
    for (std::size_t i = 0; i < n; ++i) {
        reportedOrder_[i] = static_cast<std::uint32_t>(keys[i] & indexMask);
        // The count read back from the key is the value exactly (checked above).
        const auto units = static_cast<std::int64_t>(keys[i] >> indexBits) + lowest;
        reportedSorted_[i] = static_cast<double>(units) / 1e5;
    }
    reportedAsKeys_ = true;
    return true;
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
    if (reportedOrder_.size() != n && !sortReportedAsKeys()) {
        sortScratch_.clear();
        for (std::uint32_t i = 0; i < n; ++i)
            sortScratch_.emplace_back(reported_[i], i);
        std::sort(sortScratch_.begin(), sortScratch_.end());
        reportedOrder_.resize(n);
        reportedSorted_.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            reportedOrder_[i] = sortScratch_[i].second;
            reportedSorted_[i] = sortScratch_[i].first;
        }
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
    char text[kGeneralTextMax];
    field.assign(text, formatGeneralTo(value, separator_, text));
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
    resetFields();
    resetRows();
}

void Worksheet::resetFields()
{
    fields_.xStar = fields_.sStar = fields_.b = fields_.lower = fields_.upper = kEmptyField;
    fields_.krok = "0";
    reservedDeleted_.insert(reservedDeleted_.end(), reservedListed_.begin(), reservedListed_.end());
    reservedListed_.clear();
}

void Worksheet::resetRows()
{
    for (WorkRow& r : rows_) {
        r.wynik = r.wynikWej;
        r.replaced = false;
        r.obliczenia.reset();
        r.zScore.reset();
    }
    touched(Column::Wynik);
    touched(Column::Obliczenia);
    // Wynik is now Wynik_wej: where the keys sorted it (by value, then table
    // order, all values finite) their order is the list's order as it stands.
    if (sortedOnce()) {
        order_ = reportedOrder_;
        orderedBy_ = Column::Wynik;
        return;
    }
    rebuild(Column::Wynik);
}

// Whether the results are sorted once as keys (sorting them now if not yet).
bool Worksheet::sortedOnce()
{
    return sortOnce_ && (reportedOrder_.size() == rows_.size() ? reportedAsKeys_ : sortReportedAsKeys());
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

// The full iteration without the page: the results sorted once by Wynik_wej
// (ties in table order) are the list in the order of its first rebuild, and
// each later rebuild orders by the previous pass's Wynik, a clamped image of
// Wynik_wej. That order differs from the sorted one only inside the runs held
// at a limit (equal Wynik, so table order); a run is summed in table order
// when the pass gives its rows different values. The value fields are kept as
// the numbers their texts read back as, and written as text at the end with
// the list's order; the rows are left to the caller, which sets them from the
// last pass's limits. Reads only the sorted results, not the rows.
// Returns false, having changed nothing, where the shortcut does not hold
// (values that are not finite, limits that do not clamp monotonically, runs
// at both limits that meet); the page's operations then do the work.
bool Worksheet::iterateDirectly(const CalculationOptions& options, int& steps, bool& limitReached, PassLimits& last)
{
    const std::size_t n = rows_.size();
    if (n < 2 || n > std::numeric_limits<std::uint32_t>::max() || options.maxSteps < 1)
        return false;
    // The reset has sorted the list by Wynik_wej once.
    if (reportedOrder_.size() != n)
        return false;
    const std::vector<std::uint32_t>& id = reportedOrder_;
    const std::vector<double>& d = reportedSorted_;
    if (!reportedAsKeys_)
        for (std::size_t p = 0; p < n; ++p)
            if (!std::isfinite(d[p]))
                return false;
    const double count = static_cast<double>(n);

    // Start values: the median, and the median of the absolute deviations,
    // which below and above the median are each monotone in the sorted
    // results: the two runs are merged up to the middle.
    const std::size_t k = n / 2;
    const double medianRaw = n % 2 == 1 ? d[k] : (d[k - 1] + d[k]) / 2;
    double xRaw = medianRaw;
    double x = shownValue(xRaw);
    double medRaw = 0;
    {
        constexpr double none = std::numeric_limits<double>::infinity();
        std::size_t right = static_cast<std::size_t>(std::lower_bound(d.begin(), d.end(), x) - d.begin());
        std::size_t left = right;
        const auto deviation = [&](std::size_t i) { return storeDecimal(std::fabs(d[i] - x), 5); };
        double leftDev = left > 0 ? deviation(left - 1) : none;
        double rightDev = right < n ? deviation(right) : none;
        double previous = 0, current = 0;
        for (std::size_t taken = 0; taken <= k; ++taken) {
            previous = current;
            if (leftDev <= rightDev) {
                current = leftDev;
                --left;
                leftDev = left > 0 ? deviation(left - 1) : none;
            } else {
                current = rightDev;
                ++right;
                rightDev = right < n ? deviation(right) : none;
            }
        }
        medRaw = n % 2 == 1 ? current : (previous + current) / 2;
    }
    double sRaw = 1.483 * shownValue(medRaw);
    double s = shownValue(sRaw);
    double bRaw = 1.5 * s;
    double lowerRaw = roundPlaces(x - bRaw, 8);
    double upperRaw = roundPlaces(x + bRaw, 8);

    const auto limitsOf = [&](SortedPass& l) {
        const ShownDecimal lower = shownAndStoredRounded(lowerRaw, 8, 5);
        const ShownDecimal upper = shownAndStoredRounded(upperRaw, 8, 5);
        l.lower = lower.shown;
        l.upper = upper.shown;
        l.lowerStored = lower.stored;
        l.upperStored = upper.stored;
        if (!std::isfinite(l.lower) || !std::isfinite(l.upper) || !(l.lower <= l.upper))
            return false;
        l.below = static_cast<std::size_t>(std::lower_bound(d.begin(), d.end(), l.lower) - d.begin());
        l.above = static_cast<std::size_t>(std::upper_bound(d.begin(), d.end(), l.upper) - d.begin());
        if (l.below < l.above)
            return l.lowerStored <= d[l.below] && d[l.above - 1] <= l.upperStored;
        return l.lowerStored <= l.upperStored;
    };

    // The order of a pass: [0, lowEnd) and [highBegin, n) are the runs held at
    // the previous pass's limits, listed in table order where that matters.
    std::size_t lowEnd = 0, highBegin = n;
    std::vector<std::uint32_t> lowRun, highRun;
    // Whether a pass visits a run in table order, and the range each run
    // vector was last sorted for: from one pass to the next the runs mostly
    // stay the same and need no sorting again.
    bool lowInTable = false, highInTable = false;
    std::size_t lowSortedEnd = 0, highSortedBegin = n + 1;
    // A run in table order: its rows' table indices marked in a bitmap and
    // read back in increasing order, each mapped to its sorted position.
    std::vector<std::uint32_t> positionOf;
    std::vector<std::uint64_t> marks;
    const auto inTableOrder = [&](std::size_t begin, std::size_t end, std::vector<std::uint32_t>& run) {
        if (positionOf.empty()) {
            positionOf.resize(n);
            for (std::size_t p = 0; p < n; ++p)
                positionOf[id[p]] = static_cast<std::uint32_t>(p);
            marks.assign((n + 63) / 64, 0);
        }
        std::size_t firstWord = marks.size(), lastWord = 0;
        for (std::size_t p = begin; p < end; ++p) {
            const std::size_t word = id[p] / 64;
            marks[word] |= std::uint64_t{1} << (id[p] % 64);
            firstWord = std::min(firstWord, word);
            lastWord = std::max(lastWord, word);
        }
        run.clear();
        for (std::size_t word = firstWord; word <= lastWord && word < marks.size(); ++word) {
            for (std::uint64_t bits = marks[word]; bits != 0; bits &= bits - 1)
                run.push_back(positionOf[word * 64 + static_cast<std::size_t>(std::countr_zero(bits))]);
            marks[word] = 0;
        }
    };
    const auto sortRuns = [&] {
        if (lowInTable && lowSortedEnd != lowEnd) {
            inTableOrder(0, lowEnd, lowRun);
            lowSortedEnd = lowEnd;
        }
        if (highInTable && highSortedBegin != highBegin) {
            inTableOrder(highBegin, n, highRun);
            highSortedBegin = highBegin;
        }
    };
    const auto inPassOrder = [&](auto&& visit) {
        if (!lowInTable) {
            for (std::size_t p = 0; p < lowEnd; ++p)
                visit(p);
        } else {
            for (std::uint32_t p : lowRun)
                visit(p);
        }
        for (std::size_t p = lowEnd; p < highBegin; ++p)
            visit(p);
        if (!highInTable) {
            for (std::size_t p = highBegin; p < n; ++p)
                visit(p);
        } else {
            for (std::uint32_t p : highRun)
                visit(p);
        }
    };

    SortedPass pass;
    if (!limitsOf(pass) || !std::isfinite(s))
        return false;
    double sum = 0;
    char marker = 'm';
    Leading currentX("0"), currentS("0"), previousX("1"), previousS("1");
    int counter = -1;
    int taken = 0;
    bool first = true;
    for (;;) {
        if (currentX == previousX && currentS == previousS)
            break;
        if (marker != 'm')
            break;
        if (taken == options.maxSteps) {
            limitReached = true;
            break;
        }
        previousX = currentX;
        previousS = currentS;

        if (!first) {
            // The list was rebuilt by the previous pass's Wynik.
            const SortedPass previous = pass;
            if (!limitsOf(pass))
                return false;
            lowEnd = 0;
            highBegin = n;
            if (previous.below > 0) {
                lowEnd = previous.below;
                while (lowEnd < previous.above && d[lowEnd] == previous.lowerStored)
                    ++lowEnd;
            }
            if (previous.above < n) {
                if (previous.below > 0 && previous.lowerStored == previous.upperStored)
                    return false;
                highBegin = previous.above;
                while (highBegin > lowEnd && d[highBegin - 1] == previous.upperStored)
                    --highBegin;
            }
            lowInTable = lowEnd > 1 && pass.apply(d[0]) != pass.apply(d[lowEnd - 1]);
            highInTable = n - highBegin > 1 && pass.apply(d[highBegin]) != pass.apply(d[n - 1]);
            sortRuns();
        }
        first = false;

        marker = pass.below > 0 || pass.above < n ? 'm' : 'v';
        sum = 0;
        inPassOrder([&](std::size_t p) { sum += pass.apply(d[p]); });
        xRaw = sum / count;
        char xText[kGeneralTextMax];
        std::size_t xLength = 0;
        x = shownValueScaledText(xRaw, 6, separator_, xText, xLength);
        double squares = 0;
        inPassOrder([&](std::size_t p) {
            const double dev = pass.apply(d[p]) - x;
            squares += dev * dev;
        });
        sRaw = 1.134 * std::sqrt(squares / (count - 1));
        char sText[kGeneralTextMax];
        std::size_t sLength = 0;
        s = shownValueScaledText(sRaw, 6, separator_, sText, sLength);
        bRaw = 1.5 * s;
        lowerRaw = roundPlaces(x - bRaw, 8);
        upperRaw = roundPlaces(x + bRaw, 8);
        if (!std::isfinite(x) || !std::isfinite(s))
            return false;

        ++taken;
        currentX = Leading::of(xText, xLength);
        currentS = Leading::of(sText, sLength);
        ++counter;
    }

    // The uncertainty fields from the last pass's values.
    const double mean = roundPlaces(sum / count, 5);
    const double uxRaw = roundPlaces(1.25 * s / std::sqrt(count), 6);
    double squares = 0;
    inPassOrder([&](std::size_t p) {
        const double dev = pass.apply(d[p]) - mean;
        squares += dev * dev;
    });
    const double sdRaw = std::sqrt(squares / (count - 1));

    // The list and fields as the page's operations leave them.
    last = pass;
    // The list shows the runs held at a limit in table order.
    lowInTable = lowInTable || lowEnd > 1;
    highInTable = highInTable || n - highBegin > 1;
    sortRuns();
    std::size_t at = 0;
    inPassOrder([&](std::size_t p) { order_[at++] = id[p]; });
    orderedBy_ = Column::None;
    show(fields_.p, count);
    show(fields_.xStar, xRaw);
    show(fields_.med, medRaw);
    show(fields_.sStar, sRaw);
    show(fields_.b, bRaw);
    show(fields_.lower, lowerRaw);
    show(fields_.upper, upperRaw);
    show(fields_.ux, uxRaw);
    show(fields_.sd, sdRaw);
    show(fields_.krok, counter);
    steps = counter;
    return true;
}

CalculationOutcome Worksheet::calculate(const CalculationOptions& options)
{
    CalculationOutcome outcome;
    sortOnce_ = options.sortOnce;
    fields_.marker = 'm';
    resetFields();
    outcome.p = static_cast<int>(rows_.size());
    const bool enough = rows_.size() >= options.minimumResults;
    const bool tryDirect = options.direct && sortOnce_;

    int n = -1;
    PassLimits last;
    // The direct iteration reads only the results sorted once: where it
    // takes over, the rows need no reset of their own before the last pass
    // sets them.
    bool triedDirect = false;
    bool direct = false;
    if (enough && tryDirect && sortedOnce()) {
        triedDirect = true;
        direct = iterateDirectly(options, n, outcome.stepLimitReached, last);
    }
    if (!direct)
        resetRows();
    if (!enough)
        return outcome;
    if (!direct && tryDirect && !triedDirect)
        direct = iterateDirectly(options, n, outcome.stepLimitReached, last);
    if (!direct) {
        // The stop test compares the leading four characters of X* and S* scaled
        // by 10^6 with those of the step before.
        const auto leading = [this](const std::string& field) {
            return formatGeneral(read(field).value_or(0) * 1e6, separator_).substr(0, 4);
        };
        std::string currentX = "0", currentS = "0", previousX = "1", previousS = "1";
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
    }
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
        if (direct) {
            const double w = last.apply(r.wynikWej);
            r.wynik = w;
            r.obliczenia = w;
            r.replaced = !last.keeps(r.wynikWej);
        }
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
