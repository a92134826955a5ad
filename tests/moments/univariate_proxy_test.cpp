// Proxies of functions of one variable: the enclosure holds the function's
// exact value everywhere on the bounds, and tightens with the degree.
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "mpfr_eval.h"
#include "occlp/moments/univariate_proxy.h"

using namespace occlp;

namespace {

// One function of x, the range of x it is enclosed on, and the power to which the function is
// raised before it is compared.
struct proxy_case {
    const char* text;
    interval bounds;
    int power;
};

} // namespace

TEST(UnivariateProxy, EnclosesTheFunctionOverItsBounds)
{
    const proxy_case cases[] = {{"cos(x)", interval(-0.5, 1.5), 1},   {"exp(-x)", interval(0.0, 3.0), 1},
                                {"sinh(x)", interval(-2.0, 2.0), 1},  {"cosh(x)", interval(-0.5, 1.5), 2},
                                {"sqrt(x + 1)", interval(0.0, 1.0), 1}, {"atan(x)", interval(-1.0, 1.0), 3},
                                {"ln(x)", interval(0.5, 4.0), 1}};
    std::mt19937 rng(11);
    mpfr::mpreal::set_default_prec(200);
    for (const proxy_case& c : cases) {
        const expression g(c.text);
        const int root = static_cast<int>(g.arbre.size()) - 1;
        // The map x = centre + half * z takes z in [-1, 1] onto the bounds; for [0.5, 4] it is
        // 2.25 + 1.75 z. Both are computed from point intervals, so any rounding would stay
        // enclosed.
        const interval centre = (interval(c.bounds.inf()) + interval(c.bounds.sup())) / interval(2.0);
        const interval half = (interval(c.bounds.sup()) - interval(c.bounds.inf())) / interval(2.0);
        // Infinite at first, so that the lowest degree passes with any finite error; after that
        // each degree must be strictly better than the one before.
        double previous = HUGE_VAL;
        for (const int degree : {4, 8, 12}) {
            const univariate_proxy p = proxy_of(g.arbre, root, "x", centre, half, 1, 0, degree, c.power);
            ASSERT_TRUE(std::isfinite(p.error)) << c.text;
            EXPECT_LT(p.error, previous) << c.text << " at degree " << degree;
            previous = p.error;
            std::uniform_real_distribution<double> s(-1.0, 1.0);
            for (int trial = 0; trial < 200; ++trial) {
                // The first two trials take the ends of the range, which random draws would
                // practically never hit.
                const double z = trial == 0 ? -1.0 : trial == 1 ? 1.0 : s(rng);
                const mpfr::mpreal x = mpfr::mpreal(centre.mid()) + mpfr::mpreal(half.mid()) * z;
                // The power is applied to the exact value of g, since the enclosure is of
                // g(x)^power: cosh(x)^2 in the fourth case.
                const mpfr::mpreal exact = mpfr::pow(mpfr_value(g.arbre, root, {{"x", x}}), c.power);
                const interval value = p.enclosure.range_over({interval(z)});
                EXPECT_LE(value.inf(), exact) << c.text << " at z = " << z;
                EXPECT_GE(value.sup(), exact) << c.text << " at z = " << z;
            }
        }
        // After the loop this is the error at degree 12.
        EXPECT_LT(previous, 1e-3) << c.text;
    }
}

TEST(UnivariateProxy, NoBoundWhereTheFunctionIsNotDefined)
{
    const expression g("sqrt(x)");
    // Centre 0 and half-width 1 make x run over [-1, 1], where sqrt is undefined on the negative
    // half. The refusal is reported through a non-finite error, which a caller must test before
    // using the enclosure.
    const univariate_proxy p = proxy_of(g.arbre, static_cast<int>(g.arbre.size()) - 1, "x", interval(0.0),
                                        interval(1.0), 1, 0, 6);
    EXPECT_FALSE(std::isfinite(p.error));
}
