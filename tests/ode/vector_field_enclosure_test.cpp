// Every validated integrator encloses the exact solutions: the fields that
// once escaped them (constants of many digits, logarithms, states in
// exponents, parameters, the time, long runs), then random fields with
// closed-form flows built from every kind of node. Each recorded box is
// checked against the exact flow in MPFR at the corners and at interior
// points of the start box.
#include <cmath>
#include <cstdio>
#include <iostream>
#include <functional>
#include <map>
#include <utility>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exact_flows.h"
#include "occlp/ode/vector_field.h"

using namespace occlp;

namespace {

// The double that a 17-digit text of x parses to: x itself.
std::string digits17(double x)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", x);
    return text;
}

// What one integrator recorded, named for the failure messages.
struct recorded {
    std::string integrator;
    curve path;
};

// The boxes of every integrator that applies: the first-order grid and
// adaptive integrators, the high-order grid and free steps at two orders,
// and the monotone integration for a planar monotone field.
std::vector<recorded> integrate_all(const vector_field& F, const domain& D, double T, int N, bool monotone)
{
    std::vector<recorded> all;
    vector_field G = F;
    curve first;
    captured_stdout([&] { first = G.integrate(D, T, N); });
    all.push_back({"first order, grid", first});
    // The box at T, with the time it stands for.
    const auto at_T = [T](domain end) {
        end["t"] = interval(T);
        return curve{{end}};
    };
    all.push_back({"first order, adaptive", at_T(G.integrate(D, T))});
    for (const int order : {5, 12}) {
        all.push_back({"order " + std::to_string(order) + ", grid", G.lohner_integrate(D, T, N, order)});
        all.push_back({"order " + std::to_string(order) + ", free steps", at_T(G.lohner_integrate(D, T, order))});
    }
    if (monotone) {
        curve corners;
        captured_stderr([&] { captured_stdout([&] { corners = G.monotone_integrate(D, T, N); }); });
        all.push_back({"monotone", corners});
    }
    return all;
}

struct tally {
    int boxes = 0;
    int points = 0;
};

// Every box of every integrator holds the exact state of every sampled
// solution at the time it records, and keeps the start box's parameters.
void expect_enclosed(exact_case c, const std::vector<recorded>& all, std::mt19937& rng, tally& count)
{
    const std::vector<point> starts = sampled_starts(c.start, rng);
    // The integrators record the same times: each exact state is computed once.
    std::map<std::pair<std::size_t, double>, point> exact;
    const auto flow = c.flow;
    c.flow = [&](const point& p, const mpreal& t) -> point {
        const auto key = std::make_pair(static_cast<std::size_t>(&p - starts.data()), t.toDouble());
        const auto known = exact.find(key);
        return known != exact.end() ? known->second : exact.emplace(key, flow(p, t)).first->second;
    };
    for (const recorded& r : all) {
        for (const domain& b : r.path.boxes) {
            ++count.boxes;
            for (const auto& [name, x] : c.start) {
                if (c.field.count(name) == 0 && name != "t") {
                    ASSERT_EQ(b.at_or_zero(name), x) << c.name << ", " << r.integrator << ": parameter " << name;
                }
            }
            for (const point& p : starts) {
                ++count.points;
                ASSERT_TRUE(holds_flow(c, p, b, mpreal(b.at_or_zero("t").inf()))) << ", " << r.integrator;
            }
        }
    }
}

// The fields of the faults once found, with their closed forms.
std::vector<exact_case> fault_cases()
{
    const auto scaled_exponential = [](double c) {
        return [c](const point& p, const mpreal& t) { return point{{"x", p.at("x") * mpfr::exp(mpreal(c) * t)}}; };
    };
    // x' = 2^x: 2^-x = 2^-x0 - t ln 2.
    const auto power_of_two = [](const point& p, const mpreal& t) {
        const mpreal ln2 = mpfr::log(mpreal(2));
        return point{{"x", -mpfr::log(mpfr::pow(mpreal(2), -p.at("x")) - t * ln2) / ln2}};
    };
    return {
        // Constants keep all their digits.
        {"x'=3.14159265358979",
         {{"x", "3.14159265358979"}},
         box({{"x", interval(0.0)}}),
         1.0,
         4,
         [](const point& p, const mpreal& t) {
             return point{{"x", p.at("x") + mpreal(3.14159265358979) * t}};
         }},
        {"x'=0.1234564*x",
         {{"x", "0.1234564*x"}},
         box({{"x", interval(0.5, 1.5)}}),
         1.0,
         10,
         scaled_exponential(0.1234564)},
        // ln survives its own rendering.
        {"x'=ln(2)",
         {{"x", "ln(2)"}},
         box({{"x", interval(0.0)}}),
         0.1,
         2,
         [](const point& p, const mpreal& t) {
             return point{{"x", p.at("x") + t * mpfr::log(mpreal(2))}};
         }},
        {"x'=exp(x*ln(2))", {{"x", "exp(x*ln(2))"}}, box({{"x", interval(0.0)}}), 0.5, 5, power_of_two},
        // A state in an exponent has a derivative.
        {"x'=2^x", {{"x", "2^x"}}, box({{"x", interval(0.0, 0.01)}}), 0.5, 5, power_of_two},
        // Parameters stay what they are.
        {"x'=u*x",
         {{"x", "u*x"}},
         box({{"u", interval(1.0)}, {"x", interval(1.0)}}),
         1.0,
         10,
         [](const point& p, const mpreal& t) {
             return point{{"x", p.at("x") * mpfr::exp(p.at("u") * t)}};
         }},
        {"x'=u*x, y'=v*y",
         {{"x", "u*x"}, {"y", "v*y"}},
         box({{"u", interval(0.5, 0.6)}, {"v", interval(-1.0)}, {"x", interval(1.0, 1.1)}, {"y", interval(2.0)}}),
         1.0,
         5,
         [](const point& p, const mpreal& t) {
             return point{{"x", p.at("x") * mpfr::exp(p.at("u") * t)}, {"y", p.at("y") * mpfr::exp(p.at("v") * t)}};
         }},
        // The time moves.
        {"x'=cos(t)",
         {{"x", "cos(t)"}},
         box({{"x", interval(0.0, 0.1)}}),
         3.0,
         6,
         [](const point& p, const mpreal& t) {
             return point{{"x", p.at("x") + mpfr::sin(t)}};
         }},
        // Long runs and small fields end.
        {"x'=-x", {{"x", "-x"}}, box({{"x", interval(1.0)}}), 20.0, 4, scaled_exponential(-1.0)},
        {"x'=1e-6",
         {{"x", "1e-6"}},
         box({{"x", interval(0.0)}}),
         1.0,
         1,
         [](const point& p, const mpreal& t) {
             return point{{"x", p.at("x") + mpreal(1e-6) * t}};
         }},
    };
}

TEST(EveryIntegrator, EnclosesTheFieldsOfPastFaults)
{
    mpreal::set_default_prec(200);
    std::mt19937 rng(5);
    tally count;
    for (const exact_case& c : fault_cases()) {
        const vector_field F = field(c.field);
        const bool planar = F.components.size() == 2 && F.components.count("x") && F.components.count("y");
        expect_enclosed(c, integrate_all(F, c.start, c.T, c.N, planar), rng, count);
    }
    EXPECT_GT(count.points, 1000);
}

// One increasing map of a random coordinate change, with its derivative as
// text and its value and inverse in MPFR. Each is defined where `defined`
// holds, and well conditioned there.
struct increasing_map {
    enum kind_t {
        affine,
        exponential,
        logarithm,
        hyperbolic_sine,
        arc_tangent,
        tangent,
        power_of_base,
        power,
        root,
        wave
    };
    kind_t kind;
    double a = 0.0, b = 0.0;

    std::string text(const std::string& s) const
    {
        const std::string A = digits17(a), B = digits17(b);
        switch (kind) {
        case affine: return "(" + A + "*(" + s + ")+(" + B + "))";
        case exponential: return "exp(" + s + ")";
        case logarithm: return "ln(" + s + ")";
        case hyperbolic_sine: return "sinh(" + s + ")";
        case arc_tangent: return "atan(" + s + ")";
        case tangent: return "tan(" + s + ")";
        case power_of_base: return "(" + A + "^(" + s + "))";
        case power: return "((" + s + ")^" + A + ")";
        case root: return "sqrt(" + s + ")";
        case wave: return "((" + s + ")+sin(" + s + ")/2)";
        }
        return "";
    }
    std::string slope(const std::string& s) const
    {
        const std::string A = digits17(a);
        switch (kind) {
        case affine: return A;
        case exponential: return "exp(" + s + ")";
        case logarithm: return "(1/(" + s + "))";
        case hyperbolic_sine: return "cosh(" + s + ")";
        case arc_tangent: return "(1/(1+sqr(" + s + ")))";
        case tangent: return "(1+sqr(tan(" + s + ")))";
        case power_of_base: return "(" + A + "^(" + s + ")*ln(" + A + "))";
        case power: return "(" + A + "*(" + s + ")^(" + A + "-1))";
        case root: return "(1/(2*sqrt(" + s + ")))";
        case wave: return "(1+cos(" + s + ")/2)";
        }
        return "";
    }
    mpreal value(const mpreal& s) const
    {
        switch (kind) {
        case affine: return a * s + b;
        case exponential: return mpfr::exp(s);
        case logarithm: return mpfr::log(s);
        case hyperbolic_sine: return mpfr::sinh(s);
        case arc_tangent: return mpfr::atan(s);
        case tangent: return mpfr::tan(s);
        case power_of_base: return mpfr::pow(mpreal(a), s);
        case power: return mpfr::pow(s, mpreal(a));
        case root: return mpfr::sqrt(s);
        case wave: return s + mpfr::sin(s) / 2;
        }
        return 0;
    }
    mpreal inverse(const mpreal& y) const
    {
        switch (kind) {
        case affine: return (y - b) / a;
        case exponential: return mpfr::log(y);
        case logarithm: return mpfr::exp(y);
        case hyperbolic_sine: return mpfr::asinh(y);
        case arc_tangent: return mpfr::tan(y);
        case tangent: return mpfr::atan(y);
        case power_of_base: return mpfr::log(y) / mpfr::log(mpreal(a));
        case power: return mpfr::pow(y, 1 / mpreal(a));
        case root: return y * y;
        case wave: { // s + sin(s)/2 rises with slope between 1/2 and 3/2: Newton from y
            mpreal s = y;
            for (int k = 0; k < 12; ++k) s -= (value(s) - y) / (1 + mpfr::cos(s) / 2);
            return mpfr::abs(value(s) - y) < 1e-50 ? s : mpreal().setNan();
        }
        }
        return 0;
    }
    bool defined(const mpreal& s) const
    {
        if (!mpfr::isfinite(s) || mpfr::abs(s) > 4) return false;
        switch (kind) {
        case logarithm:
        case power:
        case root: return s > 0.1;
        case arc_tangent: return mpfr::abs(s) < 3;
        case tangent: return mpfr::abs(s) < 1.2;
        default: return true;
        }
    }
};

// phi = the composition of the maps, first map innermost.
struct coordinate_change {
    std::vector<increasing_map> maps;

    std::string text(const std::string& x) const
    {
        std::string s = x;
        for (const increasing_map& m : maps) s = m.text(s);
        return s;
    }
    // phi'(x) by the chain rule, as text.
    std::string slope(const std::string& x) const
    {
        std::string s = x, product;
        for (const increasing_map& m : maps) {
            product += (product.empty() ? "" : "*") + m.slope(s);
            s = m.text(s);
        }
        return "(" + product + ")";
    }
    // phi(x), or NaN where a map is not defined or not well conditioned.
    mpreal value(const mpreal& x) const
    {
        mpreal s = x;
        for (const increasing_map& m : maps) {
            if (!m.defined(s)) return mpreal().setNan();
            s = m.value(s);
        }
        return s;
    }
    mpreal inverse(const mpreal& y) const
    {
        mpreal s = y;
        for (auto m = maps.rbegin(); m != maps.rend(); ++m) s = m->inverse(s);
        return mpfr::isfinite(value(s)) ? s : mpreal().setNan(); // every map defined on the way back
    }
};

coordinate_change random_change(std::mt19937& rng)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    coordinate_change phi;
    const int length = std::uniform_int_distribution<int>(1, 3)(rng);
    for (int k = 0; k < length; ++k) {
        increasing_map m{static_cast<increasing_map::kind_t>(std::uniform_int_distribution<int>(0, 9)(rng))};
        if (m.kind == increasing_map::affine) {
            m.a = 0.5 + 1.5 * unit(rng);
            m.b = -1.0 + 2.0 * unit(rng);
        } else if (m.kind == increasing_map::power_of_base) {
            m.a = 1.2 + 1.8 * unit(rng);
        } else if (m.kind == increasing_map::power) {
            m.a = 0.1 + 2.9 * unit(rng);
        }
        phi.maps.push_back(m);
    }
    return phi;
}

// A random field whose flow is known: u = phi(x) (and v = psi(y)) moves by
// u' = c, or, in the plane, by the cooperative linear system u' = a u + b v,
// v' = d v (b >= 0), so that x' = (a phi(x) + b psi(y)) / phi'(x). Increasing
// coordinate changes keep the flow order-preserving. A coefficient is either
// a 17-digit constant or a parameter of the start box.
exact_case random_case(std::mt19937& rng, bool planar)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    exact_case c;
    c.name = planar ? "random planar field" : "random field";
    c.T = 0.1 + 0.9 * unit(rng);
    c.N = std::uniform_int_distribution<int>(2, 6)(rng);
    // A coefficient as text; a parameter box holds it as a narrow interval.
    auto coefficient = [&](const std::string& parameter, double value) {
        if (unit(rng) < 0.3) {
            c.start[parameter] = interval(value, value + 1e-6 * std::fabs(value));
            return parameter;
        }
        c.start[parameter + "0"] = interval(value); // recorded for the flow; the field does not read it
        return "(" + digits17(value) + ")";
    };
    const double x0 = 0.2 + 1.3 * unit(rng);
    c.start["x"] = interval(x0, x0 + 1e-3 * unit(rng));
    const coordinate_change phi = random_change(rng);
    if (!planar) {
        const std::string rate = coefficient("c", (unit(rng) < 0.5 ? -1 : 1) * (0.1 + 0.9 * unit(rng)));
        c.field = {{"x", rate + "/" + phi.slope("x")}};
        c.flow = [phi](const point& p, const mpreal& t) {
            const mpreal rate = p.count("c") ? p.at("c") : p.at("c0");
            return point{{"x", phi.inverse(phi.value(p.at("x")) + rate * t)}};
        };
        return c;
    }
    const coordinate_change psi = random_change(rng);
    const double y0 = 0.2 + 1.3 * unit(rng);
    c.start["y"] = interval(y0, y0 + 1e-3 * unit(rng));
    const std::string a = coefficient("a", -1.0 + 2.0 * unit(rng));
    const std::string b = coefficient("b", unit(rng));
    const std::string d = coefficient("d", -1.0 + 2.0 * unit(rng));
    c.field = {{"x", "(" + a + "*" + phi.text("x") + "+" + b + "*" + psi.text("y") + ")/" + phi.slope("x")},
               {"y", d + "*" + psi.text("y") + "/" + psi.slope("y")}};
    c.flow = [phi, psi](const point& p, const mpreal& t) {
        auto read = [&](const char* name) { return p.count(name) ? p.at(name) : p.at(std::string(name) + "0"); };
        const mpreal a = read("a"), b = read("b"), d = read("d");
        const mpreal u = phi.value(p.at("x")), v = psi.value(p.at("y"));
        const mpreal v_t = v * mpfr::exp(d * t);
        const mpreal u_t = u * mpfr::exp(a * t) + b * v * (mpfr::exp(d * t) - mpfr::exp(a * t)) / (d - a);
        return point{{"x", phi.inverse(u_t)}, {"y", psi.inverse(v_t)}};
    };
    return c;
}

// The flow is defined, and the coordinate changes well conditioned, for the
// corners of the start box at every time up to T (the flows are monotone, so
// the corners bound every other start).
bool defined_throughout(const exact_case& c)
{
    for (int corner = 0; corner < (1 << c.start.dimension()); ++corner) {
        point p;
        for (const auto& [name, x] : c.start.corner(corner)) p[name] = x.inf();
        for (int k = 0; k <= 40; ++k)
            for (const auto& entry : c.flow(p, mpreal(c.T) * k / 40))
                if (!mpfr::isfinite(entry.second)) return false;
    }
    return true;
}

// Random fields of every kind of node, with closed-form flows, through every
// integrator. A field on which an integrator gives up (a validated step that
// no longer advances) is counted, not failed: giving up is sound.
TEST(EveryIntegrator, EnclosesRandomFieldsWithKnownFlows)
{
    mpreal::set_default_prec(200);
    std::mt19937 rng(17);
    tally count;
    int tried = 0, integrated = 0, gave_up = 0;
    for (int trial = 0; trial < 90; ++trial) {
        const bool planar = trial % 3 == 2;
        const exact_case c = random_case(rng, planar);
        if (!defined_throughout(c)) continue;
        ++tried;
        vector_field F = field(c.field);
        std::vector<recorded> all;
        try {
            all = integrate_all(F, c.start, c.T, c.N, planar);
        } catch (const std::runtime_error&) {
            ++gave_up;
            continue;
        }
        ++integrated;
        expect_enclosed(c, all, rng, count);
        if (HasFatalFailure()) {
            for (const auto& [name, text] : c.field) std::cerr << name << "' = " << text << '\n';
            std::cerr << "from" << c.start.describe() << " to t = " << c.T << '\n';
            return;
        }
    }
    std::cerr << "random fields: " << tried << " tried, " << integrated << " integrated by every integrator, "
              << gave_up << " given up; " << count.boxes << " boxes and " << count.points
              << " solutions checked, 0 missed\n";
    EXPECT_GT(integrated, 40);
}

} // namespace
