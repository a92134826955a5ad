/*
 * Tests the monotone integration of planar fields, which carries the four corners of a start box
 * along the flow and records boxes holding x, y, the time and the sensitivities axx, axy, ayx and
 * ayy. Each test builds a field from two expressions, integrates it through a helper that keeps
 * the printed text off the console, then inspects the returned boxes, the captured text or the
 * corner curves left in the field. Linear fields are compared with their exponentials. The
 * pendulum has no such simple form, so a Runge-Kutta flow in doubles, differentiated by central
 * differences, serves as its reference.
 */
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"
#include "occlp/ode/vector_field.h"

using namespace occlp;

namespace {

vector_field planar(const char* f, const char* g)
{
    vector_field F;
    F.components["x"] = expression(f);
    F.components["y"] = expression(g);
    return F;
}

// The listing, the pass boxes and the corner trajectories, from a silent run.
curve run(vector_field& F, const domain& D, double T, int N, std::string* listing = nullptr,
          std::string* warnings = nullptr)
{
    // F is taken by reference because the integration leaves the corner trajectories in
    // F.corner_curves, which callers read afterwards.
    curve result;
    std::string out;
    // The two captures are nested so that one integration yields both texts: the inner one returns
    // stdout, the outer one stderr.
    const std::string err =
        captured_stderr([&] { out = captured_stdout([&] { result = F.monotone_integrate(D, T, N); }); });
    if (listing) *listing = out;
    if (warnings) *warnings = err;
    return result;
}

const domain unit_square = box({{"x", interval(1.0, 2.0)}, {"y", interval(1.0, 2.0)}});

TEST(MonotoneIntegration, TheOrderOfItsOutput)
{
    vector_field F = planar("x", "y");
    std::string listing;
    // With N = 0 no pass is made: the path is the start box alone, with t = 0, the identity as
    // sensitivities and the parameter p kept.
    const curve none =
        run(F, box({{"p", interval(3.0)}, {"x", interval(1.0)}, {"y", interval(2.0)}}), 1.0, 0, &listing);
    ASSERT_EQ(none.boxes.size(), 1u);
    EXPECT_EQ(none.boxes[0], box({{"axx", interval(1.0)},
                                  {"axy", interval(0.0)},
                                  {"ayx", interval(0.0)},
                                  {"ayy", interval(1.0)},
                                  {"p", interval(3.0)},
                                  {"t", interval(0.0)},
                                  {"x", interval(1.0)},
                                  {"y", interval(2.0)}}));
    EXPECT_EQ(listing.substr(0, 9), "\naxx:axx\n"); // x' = x: a_xx' = a_xx
    for (const curve& c : F.corner_curves) EXPECT_TRUE(c.boxes.empty());

    const curve one = run(F, unit_square, 0.5, 1, &listing);
    ASSERT_EQ(one.boxes.size(), 2u);
    EXPECT_EQ(one.boxes[1].variables(), (std::vector<std::string>{"axx", "axy", "ayx", "ayy", "t", "x", "y"}));
    EXPECT_EQ(one.boxes[1].at_or_zero("t"), interval(0.5));
    // The listing of the field (7 lines), four corner boxes of two lines, the pass box.
    EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 7 + 4 * 3 + 7);

    run(F, unit_square, 1.0, 3);
    run(F, unit_square, 1.0, 3);
    // The corner curves accumulate over calls on the same field: the run with N = 1 left one box
    // and the two runs with N = 3 add three each, so 1 + 6 = 7.
    for (const curve& c : F.corner_curves) EXPECT_EQ(c.boxes.size(), 1u + 6u);
    // Corner order: (lower x, lower y), (upper x, lower y), (upper x, upper y), (lower x, upper y).
    const double e = std::exp(0.5);
    // boxes[0] still belongs to the first run, which ended at t = 0.5, hence the factor exp(0.5).
    EXPECT_TRUE(F.corner_curves[1].boxes[0].at_or_zero("x").contains(2 * e));
    EXPECT_TRUE(F.corner_curves[1].boxes[0].at_or_zero("y").contains(e));
    EXPECT_TRUE(F.corner_curves[3].boxes[0].at_or_zero("x").contains(e));
}

TEST(MonotoneIntegration, AMonotoneFieldIsEnclosedWithoutWarning)
{
    vector_field F = planar("x", "y");
    std::string warnings;
    const curve path = run(F, unit_square, 1.0, 5, nullptr, &warnings);
    EXPECT_EQ(warnings, "");
    for (const domain& b : path.boxes) {
        // Both states grow by e^t from [1, 2], so each box must reach from e^t to 2e^t; axx and
        // ayy are e^t itself.
        const double e = std::exp(b.at_or_zero("t").inf());
        for (const char* state : {"x", "y"})
            EXPECT_TRUE(b.at_or_zero(state).contains(e) && b.at_or_zero(state).contains(2 * e)) << b.at_or_zero("t");
        EXPECT_TRUE(b.at_or_zero("axx").contains(e) && b.at_or_zero("ayy").contains(e));
        EXPECT_TRUE(b.at_or_zero("axy").contains(0.0) && b.at_or_zero("ayx").contains(0.0));
    }
}

// Each corner's trajectory ends at the very time of its pass, whatever the
// rounding of k T / N; the corners read the box's parameters.
TEST(MonotoneIntegration, CornersAreAtTheTimeOfTheirPass)
{
    vector_field F = planar("p*x", "y");
    const domain D = box({{"p", interval(0.5, 0.6)}, {"x", interval(1.0, 2.0)}, {"y", interval(1.0, 2.0)}});
    const int N = 7;
    const curve path = run(F, D, 0.7, N);
    for (const curve& c : F.corner_curves) {
        ASSERT_EQ(c.boxes.size(), static_cast<std::size_t>(N));
        for (int k = 0; k < N; ++k) {
            // A corner curve has no box for the start, so its entry k matches entry k + 1 of the
            // path.
            const interval t = path.boxes[k + 1].at_or_zero("t");
            EXPECT_EQ(c.boxes[k].at_or_zero("t"), t) << k;
            EXPECT_EQ(c.boxes[k].at_or_zero("p"), interval(0.5, 0.6));
        }
    }
    EXPECT_EQ(path.boxes.back().at_or_zero("t"), interval(0.7));
    const interval x = path.boxes.back().at_or_zero("x");
    // The extremes pair the lower p with the lower x and the upper p with the upper x: e^0.35,
    // about 1.42, and 2e^0.42, about 3.04.
    EXPECT_TRUE(x.contains(std::exp(0.5 * 0.7)) && x.contains(2 * std::exp(0.6 * 0.7))) << x;
}

TEST(MonotoneIntegration, ARotationIsNotProvedMonotone)
{
    // Here ayx = -sin(t) is negative soon after the start, so the flow does not preserve order and
    // the corners need not bound the box. Each of the two passes warns, the first at T / N = 0.5.
    vector_field F = planar("y", "-x");
    std::string warnings;
    run(F, unit_square, 1.0, 2, nullptr, &warnings);
    EXPECT_NE(warnings.find("at t = 0.5 the corner hull is not proved"), std::string::npos) << warnings;
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), 2);
}

// Reference flow of the pendulum x' = y, y' = -sin(x) in doubles.
using state = std::array<double, 2>;
using matrix = std::array<std::array<double, 2>, 2>;

state pendulum(const state& s) { return {s[1], -std::sin(s[0])}; }

state rk4(state x, double T, int steps)
{
    const double h = T / steps;
    for (int n = 0; n < steps; ++n) {
        // The lambda reads x by reference, so x may change only after all four slopes are
        // computed.
        auto at = [&](const state& k, double c) { return state{x[0] + c * k[0], x[1] + c * k[1]}; };
        const state k1 = pendulum(x), k2 = pendulum(at(k1, h / 2)), k3 = pendulum(at(k2, h / 2)),
                    k4 = pendulum(at(k3, h));
        for (int j = 0; j < 2; ++j) x[j] += h / 6 * (k1[j] + 2 * k2[j] + 2 * k3[j] + k4[j]);
    }
    return x;
}

// J[j][i] = d x_j(T) / d x_i(0), by central differences.
matrix flow_jacobian(const state& x, double T)
{
    matrix J{};
    // Central differences err by about delta squared, 1e-12, plus rounding near 1e-16 / 1e-6 =
    // 1e-10, both well below the 1e-7 slack that the comparison allows.
    const double delta = 1e-6;
    for (int i = 0; i < 2; ++i) {
        state up = x, down = x;
        up[i] += delta;
        down[i] -= delta;
        const state plus = rk4(up, T, 2000), minus = rk4(down, T, 2000);
        for (int j = 0; j < 2; ++j) J[j][i] = (plus[j] - minus[j]) / (2 * delta);
    }
    return J;
}

matrix product(const matrix& A, const matrix& B)
{
    matrix C{};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k) C[i][j] += A[i][k] * B[k][j];
    return C;
}

// The sensitivities compose by the chain rule, the later step on the left.
// On the pendulum the steps' Jacobians do not commute, and the product in the
// other order lands far outside the enclosure.
TEST(MonotoneIntegration, SensitivitiesComposeByTheChainRule)
{
    vector_field F = planar("y", "-sin(x)");
    const int N = 20;
    const double T = 2.0, h = T / N;
    const domain last = run(F, box({{"x", interval(1.0)}, {"y", interval(0.0)}}), T, N).boxes.back();

    const matrix truth = flow_jacobian({1.0, 0.0}, T);
    matrix reversed = {{{1.0, 0.0}, {0.0, 1.0}}};
    state x = {1.0, 0.0};
    for (int k = 0; k < N; ++k) {
        // The new step's Jacobian goes on the right, deliberately the wrong order. It must be
        // taken before x advances, since it belongs to the state at the start of the step.
        reversed = product(reversed, flow_jacobian(x, h));
        x = rk4(x, h, 200);
    }
    const char* const names[2][2] = {{"axx", "axy"}, {"ayx", "ayy"}};
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 2; ++i) {
            const interval a = last.at_or_zero(names[j][i]);
            // The slack covers the error of the reference, which is computed in plain doubles and
            // is not itself an enclosure.
            EXPECT_TRUE(a.inf() - 1e-7 <= truth[j][i] && truth[j][i] <= a.sup() + 1e-7)
                << names[j][i] << ' ' << truth[j][i] << " not in " << a;
        }
    }
    // These two checks show that the enclosure is tight enough to tell the orders apart; a very
    // wide box would pass the loop above with either product.
    EXPECT_FALSE(last.at_or_zero("axx").contains(reversed[0][0])) << reversed[0][0];
    EXPECT_FALSE(last.at_or_zero("ayy").contains(reversed[1][1])) << reversed[1][1];
}

} // namespace
