// SPDX-License-Identifier: GPL-3.0-or-later
// The p-value of a chi-square test: the upper tail of the chi-square
// distribution, as the regularised upper incomplete gamma function Q(k/2, x/2).
#pragma once

#include <cstdint>

namespace Chisquare {

/// P(X > x) for X chi-square distributed with k degrees of freedom: Q(k/2, x/2),
/// accurate to about 1e-13 relative over the whole range (a near-perfect fit gives
/// a value close to 1). 0.0 for a negative or NaN input, for k = 0 and for x = +inf.
double Pvalue(std::int64_t k, double x);

/// The lower incomplete gamma function γ(s, z), not regularised; 0.0 for z <= 0 or s <= 0.
double igf(double s, double z);

/// The gamma function Γ(n).
double gamma(double n);

/// False for a NaN, true for every other double, both infinities included.
bool bIsNumber(double x);

}  // namespace Chisquare
