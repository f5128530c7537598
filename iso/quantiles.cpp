/*
 * Computes the regularised incomplete gamma and beta functions by series and Lentz continued
 * fractions, and builds the chi-squared and F distributions on them. Quantiles are not found in
 * closed form: a template bisects the matching cdf, so each quantile call costs many cdf
 * evaluations. The chi-squared upper tail picks the series or the fraction itself rather than
 * subtracting the cdf from 1.
 */
#include "iso/quantiles.h"

#include <cmath>
#include <limits>

namespace iso {

namespace {

// kEpsilon is the relative stopping test of every loop, kTiny keeps the Lentz denominators away
// from zero, and kMaxIterations caps each loop, which then returns whatever it has accumulated.
constexpr double kEpsilon = 1e-15;
constexpr double kTiny = 1e-300;
constexpr int kMaxIterations = 1000;

// Series of P(a, x), good for x < a + 1.
double gammaSeries(double a, double x)
{
    double term = 1.0 / a;
    double sum = term;
    for (int n = 1; n < kMaxIterations; ++n) {
        term *= x / (a + n);
        sum += term;
        if (std::fabs(term) < std::fabs(sum) * kEpsilon)
            break;
    }
    // The sum is scaled by x^a e^-x / Gamma(a), formed in logarithms so that a large a or x does
    // not overflow before the division.
    return sum * std::exp(-x + a * std::log(x) - std::lgamma(a));
}

// Continued fraction of Q(a, x) = 1 - P(a, x), good for x >= a + 1 (Lentz).
double gammaContinuedFraction(double a, double x)
{
    double b = x + 1 - a;
    // Starting c at 1/kTiny makes the first Lentz step reduce to the plain 1/b already held in d
    // and h.
    double c = 1 / kTiny;
    double d = 1 / b;
    double h = d;
    for (int i = 1; i < kMaxIterations; ++i) {
        const double an = -i * (i - a);
        b += 2;
        d = an * d + b;
        if (std::fabs(d) < kTiny)
            d = kTiny;
        c = b + an / c;
        if (std::fabs(c) < kTiny)
            c = kTiny;
        d = 1 / d;
        const double delta = d * c;
        h *= delta;
        if (std::fabs(delta - 1) < kEpsilon)
            break;
    }
    return std::exp(-x + a * std::log(x) - std::lgamma(a)) * h;
}

// Continued fraction of the incomplete beta function (Lentz).
double betaContinuedFraction(double x, double a, double b)
{
    const double qab = a + b, qap = a + 1, qam = a - 1;
    double c = 1;
    double d = 1 - qab * x / qap;
    if (std::fabs(d) < kTiny)
        d = kTiny;
    d = 1 / d;
    double h = d;
    for (int m = 1; m < kMaxIterations; ++m) {
        const int m2 = 2 * m;
        double aa = m * (b - m) * x / ((qam + m2) * (a + m2));
        d = 1 + aa * d;
        if (std::fabs(d) < kTiny)
            d = kTiny;
        c = 1 + aa / c;
        if (std::fabs(c) < kTiny)
            c = kTiny;
        d = 1 / d;
        h *= d * c;
        aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));
        d = 1 + aa * d;
        if (std::fabs(d) < kTiny)
            d = kTiny;
        c = 1 + aa / c;
        if (std::fabs(c) < kTiny)
            c = kTiny;
        d = 1 / d;
        const double delta = d * c;
        h *= delta;
        if (std::fabs(delta - 1) < kEpsilon)
            break;
    }
    return h;
}

// The x where an increasing cdf reaches p, by bisection: the bracket is
// widened until it holds the quantile, then halved to the last bit.
template <typename Cdf>
double quantile(double p, Cdf cdf)
{
    // Written as a negated range test so that a NaN p also returns NaN instead of looping.
    if (!(p > 0 && p < 1))
        return std::numeric_limits<double>::quiet_NaN();
    // Both distributions live on x >= 0, so the bracket starts at [0, 1] and hi doubles until the
    // cdf reaches p; e.g. chi-squared with k = 10 and p = 0.95 (quantile near 18.3) stops at hi =
    // 32.
    double lo = 0, hi = 1;
    while (cdf(hi) < p && hi < 1e300)
        hi *= 2;
    // The bracket stops when its width falls below 1e-15 of hi, or after 2000 halvings.
    for (int i = 0; i < 2000 && hi - lo > 1e-15 * hi; ++i) {
        const double mid = (lo + hi) / 2;
        if (cdf(mid) < p)
            lo = mid;
        else
            hi = mid;
    }
    return (lo + hi) / 2;
}

}  // namespace

double regularizedGammaP(double a, double x)
{
    if (x <= 0)
        return 0;
    // The series is used below a + 1 and the complement of the fraction above; e.g. a = 5 takes
    // the series at x = 3 and the fraction at x = 8.
    return x < a + 1 ? gammaSeries(a, x) : 1 - gammaContinuedFraction(a, x);
}

double regularizedBeta(double x, double a, double b)
{
    if (x <= 0)
        return 0;
    if (x >= 1)
        return 1;
    const double front =
        std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) + b * std::log1p(-x));
    // The fraction converges quickly on the side of the mean.
    if (x < (a + 1) / (a + b + 2))
        return front * betaContinuedFraction(x, a, b) / a;
    // Otherwise the symmetry I_x(a, b) = 1 - I_(1-x)(b, a) runs the fraction on the side where it
    // converges.
    return 1 - front * betaContinuedFraction(1 - x, b, a) / b;
}

double chiSquaredCdf(double x, double k)
{
    // Chi-squared with k degrees of freedom is a gamma distribution of shape k/2 and scale 2,
    // hence the halving of both arguments.
    return regularizedGammaP(k / 2, x / 2);
}

double chiSquaredUpperTail(double x, double k)
{
    if (x <= 0)
        return 1;
    // Below a + 1 the series is complemented; above it the continued fraction already gives Q.
    const double a = k / 2, h = x / 2;
    // Q directly, so that a small tail keeps its digits.
    return h < a + 1 ? 1 - gammaSeries(a, h) : gammaContinuedFraction(a, h);
}

double chiSquaredQuantile(double p, double k)
{
    return quantile(p, [k](double x) { return chiSquaredCdf(x, k); });
}

double fCdf(double x, double d1, double d2)
{
    if (x <= 0)
        return 0;
    return regularizedBeta(d1 * x / (d1 * x + d2), d1 / 2, d2 / 2);
}

double fQuantile(double p, double d1, double d2)
{
    return quantile(p, [d1, d2](double x) { return fCdf(x, d1, d2); });
}

}  // namespace iso
