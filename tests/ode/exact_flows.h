// Vector fields whose flows are known in closed form, for the containment
// tests of the validated integrators: the exact states in MPFR, at any time,
// from any starting point.
#ifndef OCCLP_EXACT_FLOWS_H
#define OCCLP_EXACT_FLOWS_H

#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <mpreal.h>

#include "test_support.h"
#include "occlp/ode/vector_field.h"

namespace occlp {

using mpfr::mpreal;
using point = std::map<std::string, mpreal>;

inline vector_field field(const std::map<std::string, std::string>& texts)
{
    vector_field F;
    for (const auto& [name, text] : texts) F.components[name] = expression(text);
    return F;
}

// With a slack far below a double's resolution but above the rounding of a
// closed form at 200 bits, so that a start value computed back through
// exp and log (x0 = -log2(2^-x0)) is still the start value.
inline bool contains(const interval& x, const mpreal& v)
{
    const mpreal slack = 1e-45 * (1 + mpfr::abs(v));
    return x.inf() <= v + slack && v - slack <= x.sup();
}

// Problems with known solutions: every box holds the exact state, at the time
// it records, of every sampled solution from the initial box.
struct exact_case {
    const char* name;
    std::map<std::string, std::string> field;
    domain start;
    double T;
    int N;
    std::function<point(const point&, const mpreal&)> flow;
};

inline std::vector<exact_case> exact_cases()
{
    using std::map;
    return {
        {"x'=x",
         {{"x", "x"}},
         box({{"x", interval(1.0, 2.0)}}),
         1.0,
         10,
         [](const point& p, const mpreal& t) {
             return point{{"x", p.at("x") * mpfr::exp(t)}};
         }},
        {"x'=1",
         {{"x", "1"}},
         box({{"x", interval(0.0)}}),
         1.0,
         7,
         [](const point& p, const mpreal& t) {
             return point{{"x", p.at("x") + t}};
         }},
        {"rotation",
         {{"x", "y"}, {"y", "-x"}},
         box({{"x", interval(0.9, 1.0)}, {"y", interval(0.0, 0.1)}}),
         2.0,
         20,
         [](const point& p, const mpreal& t) {
             const mpreal x = p.at("x"), y = p.at("y");
             return point{{"x", x * mpfr::cos(t) + y * mpfr::sin(t)}, {"y", -x * mpfr::sin(t) + y * mpfr::cos(t)}};
         }},
        {"x'=x^2",
         {{"x", "x^2"}},
         box({{"x", interval(0.5)}}),
         1.5,
         15,
         [](const point& p, const mpreal& t) {
             return point{{"x", p.at("x") / (1 - p.at("x") * t)}};
         }},
        {"x'=-x^3",
         {{"x", "-x^3"}},
         box({{"x", interval(0.1, 0.9)}}),
         3.0,
         30,
         [](const point& p, const mpreal& t) {
             const mpreal x = p.at("x");
             return point{{"x", x / mpfr::sqrt(1 + 2 * x * x * t)}};
         }},
        {"x'=x, y'=x*y",
         {{"x", "x"}, {"y", "x*y"}},
         box({{"x", interval(0.5, 0.6)}, {"y", interval(1.0, 1.1)}}),
         1.0,
         10,
         [](const point& p, const mpreal& t) {
             const mpreal x = p.at("x"), y = p.at("y");
             return point{{"x", x * mpfr::exp(t)}, {"y", y * mpfr::exp(x * (mpfr::exp(t) - 1))}};
         }},
        // A rotation slowed down by z: the angle is ln(1 + z0 t), and
        // x^2 + y^2 is a first integral.
        {"x'=y*z, y'=-x*z, z'=-(z^2)",
         {{"x", "y*z"}, {"y", "-x*z"}, {"z", "-(z^2)"}},
         box({{"x", interval(0.9, 1.0)}, {"y", interval(0.0, 0.1)}, {"z", interval(1.0, 1.1)}}),
         5.0,
         50,
         [](const point& p, const mpreal& t) {
             const mpreal x = p.at("x"), y = p.at("y"), z = p.at("z");
             const mpreal angle = mpfr::log(1 + z * t);
             return point{{"x", x * mpfr::cos(angle) + y * mpfr::sin(angle)},
                          {"y", -x * mpfr::sin(angle) + y * mpfr::cos(angle)},
                          {"z", z / (1 + z * t)}};
         }},
    };
}

inline std::vector<point> sampled_starts(const domain& D, std::mt19937& rng)
{
    std::vector<point> starts;
    for (int corner = 0; corner < (1 << D.dimension()); ++corner) {
        point p;
        for (const auto& [name, x] : D.corner(corner)) p[name] = x.inf();
        starts.push_back(p);
    }
    for (int sample = 0; sample < 10; ++sample) {
        point p;
        for (const auto& [name, x] : random_point(D, rng)) p[name] = x.inf();
        starts.push_back(p);
    }
    return starts;
}

// Whether the box holds the exact state at time t of the solution from p;
// the first state it misses is named.
inline ::testing::AssertionResult holds_flow(const exact_case& c, const point& p, const domain& b, const mpreal& t)
{
    for (const auto& [name, v] : c.flow(p, t))
        if (!contains(b.at_or_zero(name), v))
            return ::testing::AssertionFailure() << c.name << " at t = " << t.toString(6) << ": " << name << " = "
                                                 << v.toString(17) << " not in " << b.at_or_zero(name);
    return ::testing::AssertionSuccess();
}

// Whether every box of the path holds it at the time the box records.
inline ::testing::AssertionResult path_holds_flow(const exact_case& c, const point& p, const curve& path)
{
    for (const domain& b : path.boxes) {
        const ::testing::AssertionResult held = holds_flow(c, p, b, mpreal(b.at_or_zero("t").inf()));
        if (!held) return held;
    }
    return ::testing::AssertionSuccess();
}

} // namespace occlp

#endif
