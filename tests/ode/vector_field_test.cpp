/*
 * Exercises a vector field held as one expression per state name: the fields derived from it, its
 * interval enclosures and its Euler steps. Small fields are built from text, and results are
 * compared with hand-computed strings and boxes, with values sampled at random points, or with a
 * plain floating-point integration. The sensitivity equations of d() start from identite() and
 * need the original field alongside them, so the Jacobian test joins the two with direct_sum
 * before integrating. The Euler tests cover one step, then whole curves, then the step and final
 * time pairs that must be refused.
 */
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"
#include "occlp/ode/vector_field.h"

using namespace occlp;

namespace {

vector_field field(const std::map<std::string, std::string>& texts)
{
    vector_field F;
    for (const auto& [name, text] : texts) F.components[name] = expression(text);
    return F;
}

vector_field rotation() { return field({{"x", "y"}, {"y", "-x"}}); }

// The names come in the container's own order; the expected lists are written in alphabetical
// order and are compared element by element.
std::vector<std::string> names_of(const vector_field& F)
{
    std::vector<std::string> names;
    for (const auto& entry : F.components) names.push_back(entry.first);
    return names;
}

TEST(VectorField, NewFieldsAndValues)
{
    const vector_field R = rotation();
    EXPECT_EQ(R.identite(),
              box({{"axx", interval(1.0)}, {"axy", interval(0.0)}, {"ayx", interval(0.0)}, {"ayy", interval(1.0)}}));
    const vector_field V = R.d();
    EXPECT_EQ(names_of(V), (std::vector<std::string>{"axx", "axy", "ayx", "ayy"}));
    // a_xy' = (dy/dx) a_xy + (dy/dy) a_yy for x' = y: a_yy, once simplified.
    EXPECT_EQ(V.components.at("axy").chaine, "ayy");
    // a_yx' = (dy'/dx) a_xx + (dy'/dy) a_yx with y' = -x: the first factor is -(1) and the second
    // term vanishes.
    EXPECT_EQ(V.components.at("ayx").chaine, "((-(1)))*(axx)");
    EXPECT_TRUE(V.a_priori.empty());
    for (const curve& c : V.corner_curves) EXPECT_TRUE(c.boxes.empty());

    // Both operands define x; the right one wins, so x becomes 4 while y and axx pass through.
    const vector_field sum = field({{"x", "1"}, {"y", "2"}}).direct_sum(field({{"axx", "3"}, {"x", "4"}}));
    EXPECT_EQ(names_of(sum), (std::vector<std::string>{"axx", "x", "y"}));
    EXPECT_EQ(sum.components.at("x").chaine, "4");
    EXPECT_TRUE(vector_field().identite().empty());
}

// Sensitivity names are "a" + state + state: names that two pairs, or a
// pair and a state, would share are refused rather than merged.
TEST(VectorField, SensitivityNamesThatCollideAreRefused)
{
    // In the first field the pairs (x, xx) and (xx, x) both spell "axxx"; in the second the pair
    // (y, x) spells "ayx", already a state. Both d() and identite() must refuse, since they use
    // the same names.
    for (const vector_field& F : {field({{"x", "1"}, {"xx", "x"}}), field({{"x", "y"}, {"y", "1"}, {"ayx", "1"}})}) {
        EXPECT_THROW(F.d(), std::invalid_argument);
        EXPECT_THROW(F.identite(), std::invalid_argument);
    }
    try {
        // The loop above already demands the exception; this call is only there to read its
        // message, which must quote the colliding name.
        field({{"x", "1"}, {"xx", "x"}}).d();
    } catch (const std::invalid_argument& error) {
        EXPECT_NE(std::string(error.what()).find("\"axxx\""), std::string::npos) << error.what();
    }
    // Long names that do not collide are fine: four components.
    EXPECT_EQ(names_of(field({{"u", "v"}, {"vw", "u"}}).d()),
              (std::vector<std::string>{"auu", "auvw", "avwu", "avwvw"}));
}

// The variational equations keep every digit of a constant and every kind
// of node, as the field has them.
TEST(VectorField, VariationalEquationsAreBuiltOnTheFieldsTrees)
{
    const vector_field F = field({{"x", "0.1234567891*x+ln(2)*2^x"}});
    const expression a = F.d().components.at("axx");
    // With axx = 1 the equation axx' = (df/dx) axx evaluates to the derivative itself, so it can
    // be compared directly with the closed form.
    const domain point = box({{"axx", interval(1.0)}, {"x", interval(0.5)}});
    // d/dx = 0.1234567891 + ln(2)^2 2^x
    const double exact = 0.1234567891 + std::log(2.0) * std::log(2.0) * std::pow(2.0, 0.5);
    EXPECT_NEAR(a.Evalue(point).mid(), exact, 1e-15);
    // The listing reads as it always did: a negative constant as a negation.
    EXPECT_EQ(field({{"x", "x^0.5"}}).d().components.at("axx").chaine, "((0.5)*((x)^((-(0.5)))))*(axx)");
    // f2 is the second time derivative along the flow, without a factor 1/2: for one state x'' =
    // f'(x) f(x), the product written below.
    EXPECT_TRUE(F.f2(box({{"x", interval(0.5)}}))
                    .at_or_zero("x")
                    .contains((0.1234567891 + std::log(2.0) * std::log(2.0) * std::pow(2.0, 0.5)) *
                              (0.1234567891 * 0.5 + std::log(2.0) * std::pow(2.0, 0.5))));
}

TEST(VectorField, Listing)
{
    EXPECT_EQ(captured_stdout([] { vector_field().out(); }), "\n");
    EXPECT_EQ(captured_stdout([] { rotation().out(); }), "\nx:y\ny:-x\n");
}

TEST(VectorField, EnclosuresHoldTheStatesOnly)
{
    // t appears in an equation but has no component, so it is read from the box and must not show
    // up in the results. Over D, x*y gives [1, 2]*[-1, 1] = [-2, 2] and t+1 gives [1, 2].
    const vector_field F = field({{"x", "x*y"}, {"y", "t+1"}});
    const domain D = box({{"t", interval(0.0, 1.0)}, {"x", interval(1.0, 2.0)}, {"y", interval(-1.0, 1.0)}});
    EXPECT_EQ(F.f(D), box({{"x", interval(-2.0, 2.0)}, {"y", interval(1.0, 2.0)}}));
    EXPECT_EQ(F.f2(D).variables(), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(F.f0_1(D, 0.5).variables(), (std::vector<std::string>{"x", "y"}));

    // The norm is Euclidean: sqrt(3^2 + 4^2) = 5.
    EXPECT_EQ(field({{"x", "3"}, {"y", "4"}}).max_norme_f(D), 5.0);
    EXPECT_EQ(vector_field().max_norme_f(D), 0.0);
}

TEST(VectorField, TheEulerMapStepsTheStepGiven)
{
    const vector_field one = field({{"x", "1"}});
    const domain origin = box({{"x", interval(0.0)}});
    // From x = 0 with x' = 1 the Euler map returns 0 + h, so the result must be the point interval
    // h to the last bit. Steps such as 1/3 would expose any rounding through a short decimal text.
    for (const double h : {0.1, 0.123456789, 1e-7, 1.0 / 3.0, -2.0 / 3.0})
        EXPECT_EQ(one.f0_1(origin, h).at_or_zero("x"), interval(h)) << h;
    for (const double h : {HUGE_VAL, -HUGE_VAL, std::nan("")})
        EXPECT_THROW(one.f0_1(origin, h), std::invalid_argument) << h;
}

// Planar fields with their second time derivatives written out by hand.
struct planar_case {
    const char* f;
    const char* g;
    const char* f_second; // x'' = f_x f + f_y g
    const char* g_second;
};

// First row as a check: x' = y gives x'' = y' = -x, and y' = -x gives y'' = -x' = -y.
const std::vector<planar_case> planar_cases = {
    {"y", "-x", "-x", "-y"},
    {"y+x^2", "sin(x)-y", "2*x*(y+x^2)+sin(x)-y", "cos(x)*(y+x^2)-(sin(x)-y)"},
    {"x*(1-y)", "y*(x-1)", "(1-y)*x*(1-y)-x*y*(x-1)", "y*x*(1-y)+(x-1)*y*(x-1)"},
    {"exp(-x)*y", "cosh(x)/(2+y*y)", "-exp(-x)*y*exp(-x)*y+exp(-x)*cosh(x)/(2+y*y)",
     "sinh(x)/(2+y*y)*exp(-x)*y-cosh(x)*2*y/(2+y*y)^2*cosh(x)/(2+y*y)"},
};

// Over random boxes, f, f2 and f0_1 contain the values at sampled points
// (each enclosed tightly at its point).
TEST(VectorField, EnclosuresContainSampledValues)
{
    // The fixed seed makes the boxes and points the same on each run with a given standard
    // library, so a failure can be reproduced.
    std::mt19937 rng(5);
    const double h = 0.0123456789, h6 = 0.0123457;
    for (const planar_case& c : planar_cases) {
        const vector_field F = field({{"x", c.f}, {"y", c.g}});
        const expression second_x(c.f_second), second_y(c.g_second);
        const expression euler_x("x+0.0123457*(" + std::string(c.f) + ")");
        const expression euler_y("y+0.0123457*(" + std::string(c.g) + ")");
        for (int trial = 0; trial < 20; ++trial) {
            // Lower ends fall in [-1.5, 1.5] and widths in [0, 0.5], so many boxes straddle zero,
            // where products change sign.
            const domain D = random_box({"x", "y"}, rng, -1.5, 3.0, 0.5);
            const domain f = F.f(D), f2 = F.f2(D), euler = F.f0_1(D, h);
            for (int sample = 0; sample < 20; ++sample) {
                const domain p = random_point(D, rng);
                EXPECT_TRUE(subset(F.components.at("x").Evalue(p), f.at_or_zero("x"))) << c.f;
                EXPECT_TRUE(subset(F.components.at("y").Evalue(p), f.at_or_zero("y"))) << c.g;
                EXPECT_TRUE(subset(second_x.Evalue(p), f2.at_or_zero("x"))) << c.f_second;
                EXPECT_TRUE(subset(second_y.Evalue(p), f2.at_or_zero("y"))) << c.g_second;
                EXPECT_TRUE(subset(euler_x.Evalue(p), euler.at_or_zero("x"))) << c.f << ' ' << h6;
                EXPECT_TRUE(subset(euler_y.Evalue(p), euler.at_or_zero("y"))) << c.g << ' ' << h6;
            }
        }
    }
}

// Point values of a field, in doubles, for a reference integration.
using state = std::map<std::string, double>;

// Evaluates the components on point intervals and keeps the midpoints, so the result is
// approximate and carries no enclosure.
state rate(const vector_field& F, const state& at)
{
    domain p;
    for (const auto& [name, x] : at) p[name] = interval(x);
    state r;
    for (const auto& [name, g] : F.components) r[name] = g.Evalue(p).mid();
    return r;
}

// Classical Runge-Kutta of order 4. The state is taken by value, so the caller's start is left
// alone, and each name in it needs a component in F, or at() throws.
state rk4(const vector_field& F, state x, double T, int steps)
{
    const double h = T / steps;
    auto shifted = [](const state& a, const state& k, double c) {
        state s = a;
        for (const auto& [name, v] : k) s[name] += c * v;
        return s;
    };
    for (int n = 0; n < steps; ++n) {
        // The declarators are initialised from left to right, so each slope may use the one before
        // it.
        const state k1 = rate(F, x), k2 = rate(F, shifted(x, k1, h / 2)), k3 = rate(F, shifted(x, k2, h / 2)),
                    k4 = rate(F, shifted(x, k3, h));
        for (auto& [name, v] : x) v += h / 6 * (k1.at(name) + 2 * k2.at(name) + 2 * k3.at(name) + k4.at(name));
    }
    return x;
}

// The variational equations of d(), integrated from the identity along the
// flow, give the flow's Jacobian: a_ji is the derivative of x_j(T) with
// respect to x_i(0). Compared with central differences of the flow.
TEST(VectorField, VariationalEquationsGiveTheFlowsJacobian)
{
    const vector_field F = field({{"x", "y+x^2"}, {"y", "sin(x)-y*x"}});
    // d() yields only the a-components, whose equations still mention x and y; adding F lets all
    // six variables advance together.
    const vector_field W = F.d().direct_sum(F);
    const state start = {{"x", 0.3}, {"y", -0.2}};
    const double T = 0.25;
    state augmented = start;
    for (const auto& [name, a] : F.identite()) augmented[name] = a.inf();
    const state end = rk4(W, augmented, T, 400);

    // The error of a central difference is of order delta^2 = 1e-12, plus rounding of about
    // 1e-16/1e-6 = 1e-10, both well under the 1e-7 tolerance.
    const double delta = 1e-6;
    for (const std::string i : {"x", "y"}) {
        state up = start, down = start;
        up[i] += delta;
        down[i] -= delta;
        const state plus = rk4(F, up, T, 400), minus = rk4(F, down, T, 400);
        for (const std::string j : {"x", "y"}) {
            const double difference = (plus.at(j) - minus.at(j)) / (2 * delta);
            // The final state comes first in the name: "axy" is the derivative of x(T) with
            // respect to y(0).
            EXPECT_NEAR(end.at("a" + j + i), difference, 1e-7) << "a" << j << i;
        }
    }
}

TEST(EulerSteps, NextEuler)
{
    const vector_field F = field({{"x", "y"}, {"y", "-x"}});
    const domain X = box({{"t", interval(0.5)}, {"x", interval(1.0, 2.0)}, {"y", interval(0.0, 1.0)}});
    EXPECT_EQ(F.Next_Euler(0.0, X), X);
    // x + 0.5 y = [1, 2] + [0, 0.5] = [1, 2.5] and y - 0.5 x = [0, 1] - [0.5, 1] = [-1, 0.5]. t
    // has no component and is carried over unchanged.
    EXPECT_EQ(F.Next_Euler(0.5, X), box({{"t", interval(0.5)}, {"x", interval(1.0, 2.5)}, {"y", interval(-1.0, 0.5)}}));
}

TEST(EulerSteps, PhaseCurves)
{
    const vector_field one = field({{"x", "1"}});
    const domain X0 = box({{"t", interval(7.0)}, {"x", interval(0.0)}});
    // The curve includes its starting box: times 0, 0.5 and 1 give three boxes. The t in the box
    // stays 7 and plays no part in counting the steps.
    const curve half = one.Phase_Curve_via_Euler(0.5, X0, 1.0);
    ASSERT_EQ(half.boxes.size(), 3u);
    EXPECT_EQ(half.boxes[2], box({{"t", interval(7.0)}, {"x", interval(1.0)}}));
    // Ten additions of 0.1 make 0.9999999999999999: still at most 1.
    EXPECT_EQ(one.Phase_Curve_via_Euler(0.1, X0, 1.0).boxes.size(), 11u);
    // The first step would already pass the final time, so only the start is returned.
    EXPECT_EQ(one.Phase_Curve_via_Euler(2.0, X0, 1.0).boxes, std::vector<domain>{X0});
    // A negative step that already passes the final time ends too.
    EXPECT_EQ(one.Phase_Curve_via_Euler(-0.5, X0, -1.0).boxes.size(), 1u);
}

TEST(EulerSteps, PhaseCurvesThatWouldNeverEndAreRefused)
{
    const vector_field one = field({{"x", "1"}});
    const domain X0 = box({{"x", interval(0.0)}});
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = HUGE_VAL;
    // A zero step never advances, and -1 lands below -0.5 and only moves further down, so neither
    // would ever exceed T. The step 1e-8 would end, but only after about 1e8 boxes.
    const std::vector<std::pair<double, double>> refused = {{0.0, 1.0}, {-0.1, 0.0}, {-1.0, -0.5}, {nan, 1.0},
                                                            {0.1, nan}, {1e-8, 1.0}, {0.5, inf},   {inf, inf}};
    for (const auto& [h, T] : refused)
        EXPECT_THROW(one.Phase_Curve_via_Euler(h, X0, T), std::invalid_argument) << h << ' ' << T;
    try {
        one.Phase_Curve_via_Euler(1e-9, X0, 1.0);
    } catch (const std::invalid_argument& error) {
        EXPECT_NE(std::string(error.what()).find("boxes"), std::string::npos) << error.what();
    }
}

} // namespace
