#pragma once
// Distribution functions and quantiles the ISO 13528 checks need, computed
// (not read from a table) so that any number of items or scores is served.

namespace iso {

// Regularised lower incomplete gamma function P(a, x), a > 0, x >= 0.
double regularizedGammaP(double a, double x);
// Regularised incomplete beta function I_x(a, b), a, b > 0, 0 <= x <= 1.
double regularizedBeta(double x, double a, double b);

// Chi-squared distribution with k degrees of freedom.
double chiSquaredCdf(double x, double k);
// Upper tail P(X > x); 1 for x <= 0.
double chiSquaredUpperTail(double x, double k);
double chiSquaredQuantile(double p, double k);

// F distribution with d1 and d2 degrees of freedom.
double fCdf(double x, double d1, double d2);
double fQuantile(double p, double d1, double d2);

}  // namespace iso
