#include <cmath>
#include <random>
#include <string>

#include <gtest/gtest.h>
#include <mpreal.h>

#include "occlp/interval/decimal_bounds.h"

using namespace occlp;

namespace {

// The decimals never cross the double they stand for, and stay within a unit
// of their last digit of it: on random doubles of every magnitude and on the
// neighbours of values that nearest rounding would print on the wrong side,
// with the digits of the bound reports (12) and of the enclosure files (17).
TEST(DecimalBounds, NeverCrossTheDoubleAndStayWithinAUnit)
{
    mpfr::mpreal::set_default_prec(200);
    for (const int digits : {12, 17}) {
        const mpfr::mpreal unit = mpfr::pow(mpfr::mpreal(10), 1 - digits);
        auto check = [&](double x) {
            const std::string below = decimal_below(x, digits), above = decimal_above(x, digits);
            const mpfr::mpreal lower(below), upper(above), exact(x);
            EXPECT_LE(lower, exact) << below << " above " << x;
            EXPECT_GE(upper, exact) << above << " below " << x;
            EXPECT_LT(exact - lower, mpfr::abs(exact) * unit + 1e-300) << below;
            EXPECT_LT(upper - exact, mpfr::abs(exact) * unit + 1e-300) << above;
        };
        std::mt19937 rng(8);
        std::uniform_real_distribution<double> mantissa(-10.0, 10.0), exponent(-300.0, 300.0);
        for (int k = 0; k < 20000; ++k) check(mantissa(rng) * std::pow(10.0, exponent(rng)));
        for (const double x : {3.3128884870000001, 1.0, 0.1, -0.1, 9.99999999999999e-5, 3.312888487, -2.5, 0.0,
                               4.9406564584124654e-324, 1.7976931348623157e308})
            for (double y = x, step = 0; step < 3; ++step, y = std::nextafter(y, -HUGE_VAL)) check(y);
    }
    EXPECT_EQ(decimal_below(0.1, 12), "1.00000000000e-01"); // 0.1 as a double is above 1/10
    EXPECT_EQ(decimal_above(0.1, 12), "1.00000000001e-01");
    EXPECT_EQ(decimal_below(std::nextafter(1.0, 0.0), 12), "9.99999999999e-01");
    EXPECT_EQ(decimal_below(-std::nextafter(1.0, 2.0), 12), "-1.00000000001e+00");
    EXPECT_EQ(decimal_above(1.0, 17), "1.0000000000000000e+00"); // exact stays exact
    EXPECT_EQ(decimal_above(-0.1, 17), "-1.0000000000000000e-01");
    EXPECT_EQ(decimal_below(-0.1, 17), "-1.0000000000000001e-01");
    EXPECT_EQ(decimal_above(HUGE_VAL, 17), "inf");
    EXPECT_EQ(decimal_below(-HUGE_VAL, 17), "-inf");
}

} // namespace
