/*
 * Checks interval enclosures of a cubic step, of its slope, and of products of two such steps in t
 * and x. The first tests compare enclosures on fixed windows with endpoints worked out by hand.
 * The random test compares them with step and slope, computed in MPFR arithmetic, and with finite
 * differences. The last test writes gnuplot files under relative names, so it moves the process
 * into a temporary directory and back.
 */
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <mpreal.h>

#include "occlp/grid/hermite.h"
#include "test_support.h"

using namespace occlp;

namespace {

const hermite unit_step(interval(0.0, 1.0));

// Compares the two endpoints separately, within a tolerance, because a rounded enclosure need not
// end on the decimal written in a test. This checks how tight the result is as well as where it
// lies.
void expect_near_interval(const interval& actual, double lo, double hi, double tolerance = 1e-12)
{
    EXPECT_NEAR(actual.inf(), lo, tolerance) << actual;
    EXPECT_NEAR(actual.sup(), hi, tolerance) << actual;
}

TEST(Hermite, Construction)
{
    EXPECT_EQ(unit_step.lower, 0.0);
    EXPECT_EQ(unit_step.middle, 0.5);
    EXPECT_EQ(unit_step.upper, 1.0);
    EXPECT_TRUE(unit_step.shape.variables == std::set<std::string>{"x"});
    EXPECT_TRUE(unit_step.shape_prime.variables == std::set<std::string>{"x"});
}

TEST(Hermite, StepEnclosures)
{
    EXPECT_TRUE(unit_step.evalue(interval(0.5)).contains(0.5));
    EXPECT_EQ(unit_step.evalue(interval(-3.0, -2.0)), interval(0.0));
    EXPECT_EQ(unit_step.evalue(interval(2.0, 3.0)), interval(1.0));
    EXPECT_EQ(unit_step.evalue(interval(-1.0, 2.0)), interval(0.0, 1.0));
    EXPECT_TRUE(unit_step.evalue(interval::EMPTY()).isEmpty());
    EXPECT_TRUE(unit_step.evalue_prime(interval::EMPTY()).isEmpty());
    // s(0.25) = 0.15625, s(0.75) = 0.84375; the step rises.
    expect_near_interval(unit_step.evalue(interval(0.25, 0.75)), 0.15625, 0.84375);
}

TEST(Hermite, SlopeEnclosures)
{
    EXPECT_TRUE(unit_step.evalue_prime(interval(0.5)).contains(1.5));
    expect_near_interval(unit_step.evalue_prime(interval(-1.0, 2.0)), 0.0, 1.5);
    // The slope is 6x(1 - x) and rises up to the midpoint, so the ends of the argument give the
    // bounds: 6 * 0.1 * 0.9 = 0.54 and 6 * 0.2 * 0.8 = 0.96. On [0.8, 0.9] it falls, and the same
    // two values come from the opposite ends.
    expect_near_interval(unit_step.evalue_prime(interval(0.1, 0.2)), 0.54, 0.96);
    expect_near_interval(unit_step.evalue_prime(interval(0.8, 0.9)), 0.54, 0.96);
    // With the midpoint inside, the maximum is the peak 1.5 and the minimum is the smaller end
    // value: 1.44 at 0.4 against 0.54 at 0.9.
    expect_near_interval(unit_step.evalue_prime(interval(0.4, 0.9)), 0.54, 1.5);  // across the midpoint
    expect_near_interval(unit_step.evalue_prime(interval(0.3, 2.0)), 0.0, 1.5);   // leaves the window
    expect_near_interval(unit_step.evalue_prime(interval(-1.0, 0.2)), 0.0, 0.96); // enters it
    // The argument touches the window only at x = 1, where the slope is already 0, so the result
    // must be exactly zero.
    EXPECT_EQ(unit_step.evalue_prime(interval(1.0, 2.0)), interval(0.0));
    EXPECT_EQ(unit_step.evalue_prime(interval(-2.0, -1.0)), interval(0.0));
}

TEST(Hermite, WindowsAwayFromTheInterval)
{
    const hermite left(interval(-5.0, -4.0)), right(interval(4.0, 5.0));
    const interval x(0.0, 1.0);
    EXPECT_EQ(left.evalue(x), interval(1.0));
    EXPECT_EQ(left.evalue_prime(x), interval(0.0));
    EXPECT_EQ(right.evalue(x), interval(0.0));
    EXPECT_EQ(right.evalue_prime(x), interval(0.0));
}

using mpfr::mpreal;

// The exact step and its slope on the window [a, b], at high precision.
mpreal step(double a, double b, double x)
{
    // Outside the window the cubic does not stay in [0, 1]: u = 2 would give 4 * (3 - 4) = -4.
    // Both sides must therefore be cut off before the formula.
    if (x <= a) return 0;
    if (x >= b) return 1;
    // Converting to mpreal before subtracting keeps the differences at high precision; subtracting
    // the doubles first would round them.
    const mpreal u = (mpreal(x) - a) / (mpreal(b) - a);
    return u * u * (3 - 2 * u);
}

mpreal slope(double a, double b, double x)
{
    if (x <= a || x >= b) return 0;
    const mpreal u = (mpreal(x) - a) / (mpreal(b) - a);
    // The chain rule divides by the window's width: on [0, 2] at x = 1, u = 0.5 and the slope is
    // 1.5 / 2 = 0.75.
    return 6 * u * (1 - u) / (mpreal(b) - a);
}

bool contains(const interval& x, const mpreal& v) { return x.inf() <= v && v <= x.sup(); }

TEST(FonctionTest, ProductsOfTwoSteps)
{
    const fonction_test phi(box({{"t", interval(0.0, 1.0)}, {"x", interval(0.0, 1.0)}}));
    const domain centre = box({{"t", interval(0.5)}, {"x", interval(0.5)}});
    // At the centre both steps are 0.5 and both slopes 1.5, hence 0.5 * 0.5 = 0.25 and 1.5 * 0.5 =
    // 0.75.
    EXPECT_TRUE(phi.evalue(centre).contains(0.25));
    EXPECT_TRUE(phi.evalue_d_dx(centre).contains(0.75));
    EXPECT_TRUE(phi.evalue_d_dt(centre).contains(0.75));
    EXPECT_EQ(phi.evalue(box({{"t", interval(-0.5)}, {"x", interval(0.9)}})), interval(0.0));
    EXPECT_EQ(phi.evalue(box({{"t", interval(0.9)}, {"x", interval(-0.5)}})), interval(0.0));
    EXPECT_EQ(phi.evalue(domain()), interval(0.0)); // t and x read as 0: the window's lower ends

    // Empty in, empty out, whichever factor is empty.
    for (const domain& E : {box({{"t", interval::EMPTY()}, {"x", interval(0.5)}}),
                            box({{"t", interval(0.5)}, {"x", interval::EMPTY()}})}) {
        EXPECT_TRUE(phi.evalue(E).isEmpty()) << E.describe();
        EXPECT_TRUE(phi.evalue_d_dt(E).isEmpty()) << E.describe();
        EXPECT_TRUE(phi.evalue_d_dx(E).isEmpty()) << E.describe();
    }

    const fonction_test missing(box({{"x", interval(0.0, 1.0)}}));
    EXPECT_EQ(missing.box.at_or_zero("t"), interval(0.0)); // gained by subscripting
}

// On random windows and points: the enclosures contain the exact products,
// and the derivative enclosures contain finite differences of the value's
// midpoints.
TEST(FonctionTest, EnclosuresContainTheExactValuesAndSlopes)
{
    // Set before step and slope create their numbers, which take the default precision in force at
    // that time.
    mpreal::set_default_prec(200);
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int trial = 0; trial < 200; ++trial) {
        // Widths start at 0.2, which keeps the division by the width, and so the slopes, bounded.
        const double ta = -1.0 + unit(rng), tb = ta + 0.2 + unit(rng);
        const double xa = -1.0 + unit(rng), xb = xa + 0.2 + unit(rng);
        const fonction_test phi(box({{"t", interval(ta, tb)}, {"x", interval(xa, xb)}}));
        const double t = ta + (tb - ta) * unit(rng), x = xa + (xb - xa) * unit(rng);
        const domain at = box({{"t", interval(t)}, {"x", interval(x)}});
        EXPECT_TRUE(contains(phi.evalue(at), step(ta, tb, t) * step(xa, xb, x)));
        EXPECT_TRUE(contains(phi.evalue_d_dt(at), slope(ta, tb, t) * step(xa, xb, x)));
        EXPECT_TRUE(contains(phi.evalue_d_dx(at), step(ta, tb, t) * slope(xa, xb, x)));

        const double h = 1e-6;
        auto value = [&](double tt, double xx) {
            return phi.evalue(box({{"t", interval(tt)}, {"x", interval(xx)}})).mid();
        };
        // While both samples stay in the window, the central difference errs by order h^2 plus
        // rounding of about 1e-16 / 1e-6 = 1e-10, well inside the 1e-6 slack below.
        const double d_dt = (value(t + h, x) - value(t - h, x)) / (2 * h);
        const double d_dx = (value(t, x + h) - value(t, x - h)) / (2 * h);
        const interval dt = phi.evalue_d_dt(at), dx = phi.evalue_d_dx(at);
        EXPECT_LE(dt.inf() - 1e-6, d_dt);
        EXPECT_GE(dt.sup() + 1e-6, d_dt);
        EXPECT_LE(dx.inf() - 1e-6, d_dx);
        EXPECT_GE(dx.sup() + 1e-6, d_dx);
    }
}

std::string file_text(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(FonctionTest, GnuplotFiles)
{
    // mkdtemp replaces the X characters in place, so the template must be a writable array.
    char path[] = "/tmp/occlp-gnuplot-XXXXXX";
    const std::string directory = mkdtemp(path);
    char previous[4096];
    ASSERT_EQ(getcwd(previous, sizeof previous), previous);
    ASSERT_EQ(chdir(directory.c_str()), 0);

    const fonction_test phi(box({{"t", interval(0.0, 1.0)}, {"x", interval(0.0, 1.0)}}));
    phi.to_gnuplot("plot.gp");
    EXPECT_EQ(file_text("plot.gp"), "set samples 21, 21 \n \nset isosamples 11, 11 \nset title \"essai\"  \n"
                                    "set xlabel \"x axis\"  \nset xrange [ -1.0 : 1.0 ] noreverse nowriteback \n"
                                    "set ylabel \"t axis\"  \nset yrange [ -1.0 : 1.0 ] noreverse nowriteback \n"
                                    "set zlabel \"value axis\"  \nsplot \"data.dat\" with lines \npause -1 \n\n");
    // Starts with one open block, and an empty line opens the next, so 100 terminated blocks give
    // 101 entries before the pop.
    std::vector<std::vector<std::string>> blocks(1);
    std::istringstream data(file_text("data.dat"));
    for (std::string line; std::getline(data, line);) {
        if (line.empty())
            blocks.emplace_back();
        else
            blocks.back().push_back(line);
    }
    blocks.pop_back(); // after the last block's empty line
    ASSERT_EQ(blocks.size(), 100u);
    for (const auto& block : blocks) EXPECT_EQ(block.size(), 100u);
    EXPECT_EQ(blocks[0][0], "-1 -1 0");
    // The coordinates fit steps of 0.02 from -1, as -1 + 99 * 0.02 = 0.98. Entry 50 would be 0 in
    // exact arithmetic; the expected text pins its rounding residue.
    EXPECT_EQ(blocks[50][0].substr(0, 12), "6.17562e-16 ");
    EXPECT_EQ(blocks[99][0].substr(0, 5), "0.98 ");
    EXPECT_EQ(blocks[99][99].substr(0, 10), "0.98 0.98 ");

    // A file that cannot be opened: the other is still written, and the
    // missing one is named on standard error.
    std::remove("data.dat");
    const std::string errors = captured_stderr([&] { phi.to_gnuplot("no/such/dir/plot.gp"); });
    EXPECT_EQ(errors, "occlp: cannot write \"no/such/dir/plot.gp\"\n");
    EXPECT_FALSE(file_text("data.dat").empty());

    // rmdir takes only an empty directory, so both files go before it.
    std::remove("plot.gp");
    std::remove("data.dat");
    ASSERT_EQ(chdir(previous), 0);
    rmdir(directory.c_str());
}

} // namespace
