// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/Chisquare.h"

#include <cmath>
#include <limits>

namespace {

constexpr double kEpsilon = 1e-16;
constexpr int kMaxIterations = 10000;

// e^(-z) z^s / Γ(s), in logarithms so that neither factor overflows on its own.
double prefactor(double s, double z) { return std::exp(s * std::log(z) - z - std::lgamma(s)); }

// The regularised lower function P(s, z) by its power series; converges fast for z < s + 1.
double lowerSeries(double s, double z)
{
    double term = 1.0 / s;
    double sum = term;
    double a = s;
    for (int n = 0; n < kMaxIterations; ++n) {
        a += 1.0;
        term *= z / a;
        sum += term;
        if (std::fabs(term) < std::fabs(sum) * kEpsilon)
            break;
    }
    return sum * prefactor(s, z);
}

// The regularised upper function Q(s, z) by its continued fraction (modified
// Lentz); converges fast for z >= s + 1, where 1 - P would lose the small tail.
double upperFraction(double s, double z)
{
    constexpr double tiny = std::numeric_limits<double>::min() / kEpsilon;
    double b = z + 1.0 - s;
    double c = 1.0 / tiny;
    double d = 1.0 / b;
    double h = d;
    for (int i = 1; i < kMaxIterations; ++i) {
        const double an = -i * (i - s);
        b += 2.0;
        d = an * d + b;
        if (std::fabs(d) < tiny)
            d = tiny;
        c = b + an / c;
        if (std::fabs(c) < tiny)
            c = tiny;
        d = 1.0 / d;
        const double delta = d * c;
        h *= delta;
        if (std::fabs(delta - 1.0) < kEpsilon)
            break;
    }
    return prefactor(s, z) * h;
}

// P(s, z) and Q(s, z) for s > 0, z > 0, each computed where it is accurate.
double regularisedLower(double s, double z) { return z < s + 1.0 ? lowerSeries(s, z) : 1.0 - upperFraction(s, z); }
double regularisedUpper(double s, double z) { return z < s + 1.0 ? 1.0 - lowerSeries(s, z) : upperFraction(s, z); }

}  // namespace

namespace Chisquare {

double Pvalue(std::int64_t k, double x)
{
    if (k <= 0 || !(x >= 0.0) || std::isinf(x))
        return 0.0;
    const double s = static_cast<double>(k) * 0.5;
    const double z = x * 0.5;
    if (z == 0.0)
        return 1.0;
    if (k == 2)
        return std::exp(-z);
    return regularisedUpper(s, z);
}

double igf(double s, double z)
{
    if (!(z > 0.0) || !(s > 0.0))
        return 0.0;
    if (std::isinf(z))
        return std::tgamma(s);
    return std::tgamma(s) * regularisedLower(s, z);
}

double gamma(double n) { return std::tgamma(n); }

bool bIsNumber(double x) { return !std::isnan(x); }

}  // namespace Chisquare
