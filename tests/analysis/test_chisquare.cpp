// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "analysis/Chisquare.h"

namespace {

struct Reference {
    std::int64_t k;
    double x;
    double q;  // Q(k/2, x/2)
};

// Computed with python3 and its standard math module only, from the closed
// forms of the chi-square tail: for even k, e^(-X) * sum_{j<k/2} X^j / j!
// (summed with math.fsum), for odd k, erfc(sqrt(X)) + sum_{j<(k-1)/2}
// exp((j+1/2) ln X - lgamma(j+3/2) - X), with X = x/2; printed with repr().
const Reference kReferences[] = {
    {8, 0.001, 0.9999999999999974},    {8, 0.01, 0.9999999999740623},      {8, 0.03, 0.99999999791578},
    {8, 0.1, 0.9999997497860528},      {8, 0.5, 0.999866630349486},        {8, 1.0, 0.9982483774437091},
    {8, 2.0, 0.9810118431238462},      {8, 5.0, 0.7575761331330662},       {8, 8.0, 0.43347012036670884},
    {8, 10.0, 0.2650259152973617},     {8, 13.36, 0.10004884239390455},    {8, 15.507, 0.05000521928328079},
    {8, 15.51, 0.049955223723910765},  {8, 20.0, 0.01033605067592572},     {8, 26.12, 0.0010017693618094563},
    {8, 30.0, 0.00021137850346676163}, {8, 40.0, 3.2037197804769987e-06},  {8, 50.0, 4.0867589479967465e-08},
    {8, 68.0, 1.2277868700756467e-11}, {8, 70.0, 4.9144181734172345e-12},  {8, 80.0, 4.8888644651810515e-14},
    {8, 100.0, 4.269159205144935e-18}, {1, 0.001, 0.9747728793699604},     {1, 0.1, 0.7518296340458492},
    {1, 1.0, 0.31731050786291404},     {1, 3.84, 0.05004352124870509},     {1, 10.0, 0.0015654022580025488},
    {1, 30.0, 4.320463057827492e-08},  {1, 100.0, 1.5239706048320995e-23}, {2, 0.001, 0.9995001249791693},
    {2, 0.1, 0.951229424500714},       {2, 1.0, 0.6065306597126334},       {2, 4.0, 0.1353352832366127},
    {2, 10.0, 0.006737946999085467},   {2, 30.0, 3.059023205018258e-07},   {2, 100.0, 1.9287498479639178e-22},
    {3, 0.001, 0.9999915920809419},    {3, 0.1, 0.9918374237318766},       {3, 1.0, 0.8012519569012009},
    {3, 3.84, 0.27926761711861026},    {3, 10.0, 0.01856613546304324},     {3, 30.0, 1.3800570312932545e-06},
    {3, 100.0, 1.554159431389602e-21},
};

TEST(Chisquare, PvalueMatchesTheUpperTailOverTheWholeRange)
{
    for (const Reference& r : kReferences) {
        SCOPED_TRACE(testing::Message() << "k=" << r.k << " x=" << r.x);
        const double p = Chisquare::Pvalue(r.k, r.x);
        EXPECT_NEAR(p, r.q, r.q * 1e-9);
    }
}

TEST(Chisquare, EightDegreesOfFreedomFollowTheClosedForm)
{
    // Q(4, X) = e^(-X) (1 + X + X^2/2 + X^3/6), on a grid from 0.001 to 100.
    for (double x = 0.001; x <= 100.0; x *= 1.25) {
        const double X = x / 2;
        const double closed = std::exp(-X) * (1 + X + X * X / 2 + X * X * X / 6);
        EXPECT_NEAR(Chisquare::Pvalue(8, x), closed, closed * 1e-9) << "x=" << x;
    }
}

TEST(Chisquare, PvalueGuards)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        std::int64_t k;
        double x;
        double expected;
    } cases[] = {
        {8, 0.0, 1.0},  // a perfect fit
        {8, nan, 0.0}, {8, -1.0, 0.0}, {-1, 5.0, 0.0}, {0, 5.0, 0.0}, {8, inf, 0.0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Chisquare::Pvalue(c.k, c.x), c.expected) << "k=" << c.k << " x=" << c.x;
    // Near-perfect fits stay close to 1, never 0.
    EXPECT_GT(Chisquare::Pvalue(8, 0.0024), 0.999999);
    EXPECT_GT(Chisquare::Pvalue(8, 1e-12), 0.999999);
}

TEST(Chisquare, GammaAndLowerIncompleteGamma)
{
    EXPECT_NEAR(Chisquare::gamma(4), 6.0, 1e-12);
    EXPECT_NEAR(Chisquare::gamma(1), 1.0, 1e-14);
    EXPECT_NEAR(Chisquare::gamma(0.5), std::sqrt(M_PI), 2e-14);
    EXPECT_EQ(Chisquare::igf(4, 0), 0.0);
    EXPECT_EQ(Chisquare::igf(4, -0.5), 0.0);
    // γ(4, z) = 6 - e^(-z) (z^3 + 3z^2 + 6z + 6); also where a plain series overflows.
    for (double z : {0.5, 2.0, 10.0, 40.0, 200.0}) {
        const double expected = 6.0 - std::exp(-z) * (z * z * z + 3 * z * z + 6 * z + 6);
        EXPECT_NEAR(Chisquare::igf(4, z), expected, expected * 1e-12) << "z=" << z;
    }
}

TEST(Chisquare, IsNumber)
{
    EXPECT_FALSE(Chisquare::bIsNumber(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_TRUE(Chisquare::bIsNumber(std::numeric_limits<double>::infinity()));
    EXPECT_TRUE(Chisquare::bIsNumber(0.0));
    EXPECT_TRUE(Chisquare::bIsNumber(1.5));
}

}  // namespace
