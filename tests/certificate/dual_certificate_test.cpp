// The bound of weak duality: the dual objective plus, for every group of
// columns, its largest mass times its least negative reduced cost, rounded
// down; never a number when a term is not one.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "occlp/certificate/dual_certificate.h"

using namespace occlp;

namespace {

struct group {
    double most_mass, least;
};

double bound(const interval& dual_objective, std::initializer_list<group> groups)
{
    dual_certificate certificate(dual_objective);
    for (const group& g : groups) certificate.add_group(interval(g.most_mass), g.least);
    return certificate.lower_bound();
}

TEST(DualCertificate, AddsEachGroupsLeastNegativeReducedCostTimesItsMass)
{
    EXPECT_EQ(bound(interval(2.0), {}), 2.0);
    EXPECT_EQ(bound(interval(2.0), {{2.0, -0.25}, {1.0, -0.5}}), 1.0);
    // Non-negative reduced costs add nothing, whatever the mass.
    EXPECT_EQ(bound(interval(2.0), {{2.0, 0.25}, {HUGE_VAL, 0.0}}), 2.0);
    // The dual objective's lower end is what counts.
    EXPECT_EQ(bound(interval(1.0, 3.0), {{1.0, -1.0}}), 0.0);
}

TEST(DualCertificate, RoundsDown)
{
    // 1 + 3 x, x the double nearest -1/3, is 2^-54 exactly (in long double);
    // the bound lies below it, within a rounding of the terms.
    const double x = -1.0 / 3.0;
    const long double exact = 1.0L + 3.0L * static_cast<long double>(x);
    ASSERT_GT(exact, 0.0L);
    const double b = bound(interval(1.0), {{3.0, x}});
    EXPECT_LE(static_cast<long double>(b), exact);
    EXPECT_GE(b, static_cast<double>(exact) - 0x1p-52);
}

TEST(DualCertificate, NoBoundFromWhatIsNotANumber)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(bound(interval(1.0), {{1.0, nan}}), -HUGE_VAL);
    EXPECT_EQ(bound(interval(nan, nan), {}), -HUGE_VAL);                 // empty
    EXPECT_EQ(bound(interval(-HUGE_VAL, HUGE_VAL), {}), -HUGE_VAL);      // unbounded
    EXPECT_EQ(bound(interval(1.0), {{HUGE_VAL, -1.0}}), -HUGE_VAL);      // an unbounded mass
}

} // namespace
