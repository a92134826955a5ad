#include <cmath>
#include <utility>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <mpreal.h>

#include "mpfr_simulation.h"
#include "occlp/bracket/upper_bound.h"

using namespace occlp;

namespace {

struct state_spec {
    const char* name;
    const char* dynamics;
    interval bounds, initial, terminal;
};

// A problem of the states and controls given, the first control the
// problem's `control`.
control_problem built(const char* name, const std::vector<state_spec>& states,
                      const std::vector<control_variable>& controls, const char* l, const char* m, double T,
                      double known)
{
    control_problem P;
    P.name = name;
    for (const state_spec& s : states) {
        state_variable x;
        x.name = s.name;
        x.dynamics = expression(s.dynamics);
        x.bounds = s.bounds;
        x.initial = s.initial;
        x.terminal = s.terminal;
        P.states.push_back(x);
    }
    P.control = controls.front().name;
    P.control_bounds = controls.front().bounds;
    P.more_controls.assign(controls.begin() + 1, controls.end());
    P.running_cost = expression(l);
    P.terminal_cost = expression(m);
    P.horizon = T;
    P.known_optimal_cost = known;
    return P;
}

inequality_constraint at_least_zero(const char* name, const char* g)
{
    return {name, g, expression(g)};
}

// The proved control as the MPFR simulation takes it: stretched pieces
// last 1 + q times longer, an offset's middle added to its control.
struct shot_control {
    time_control control;
    std::vector<std::vector<double>> offsets; // [piece][control]
};
shot_control with_shooting(const upper_bound_result& upper, std::size_t controls)
{
    const control_offsets& shot = upper.proof.shooting;
    shot_control out{upper.found.control, {}};
    out.offsets.assign(out.control.pieces(), std::vector<double>(controls, 0.0));
    for (std::size_t i = 0; i < shot.controls.size(); ++i)
        for (const std::size_t k : shot.pieces[i]) {
            if (!shot.stretches[i]) {
                out.offsets[k][shot.controls[i]] += shot.offsets[i].mid();
                continue;
            }
            const double longer = (out.control.times[k + 1] - out.control.times[k]) * shot.offsets[i].mid();
            for (std::size_t l = k + 1; l < out.control.times.size(); ++l) out.control.times[l] += longer;
        }
    return out;
}

// Constrained problems against their closed forms: Bryson and Denham's
// with the wall x <= 1/10 as a path constraint (40/9); Rayleigh's with
// the mixed constraint u + x1/6 <= 0 (44.8044449084); Zermelo's least time
// from (0, 0) to (3, 1) in the current y with the heading (a, b) in the
// unit disk (2.0349402674); the largest x(1) for an energy of at most 1
// (-1); the least effort around the disk x^2 + y^2 >= 1/4 from (-1, 0) to
// (1, 0) ((sqrt 3 + pi/6)^2); the discounted LQ problem on [0, inf)
// ((sqrt 4.25 - 1/2) / 2); x' = u from 0 at the cost of u^2 with the
// terminal constraint x(1) >= 1/2 (u = 1/2, 1/4). Each bound lies at or above the optimum (within
// the target where there is one); the control proved, simulated in MPFR,
// keeps every constraint and costs no more than the bound.
TEST(ConstrainedUpperBound, BoundsHoldTheClosedFormsAndTheirControlsKeepTheConstraints)
{
    mpfr::mpreal::set_default_prec(128);
    const double any = std::numeric_limits<double>::infinity();
    struct closed_form {
        control_problem P;
        double within; // above the optimum, relative to 1 + |optimum|
    };
    std::vector<closed_form> cases;

    control_problem bryson = built("bryson_denham",
                                   {{"x", "v", interval(-1.0, 1.0), interval(0.0), interval(0.0)},
                                    {"v", "u", interval(-1.5, 1.5), interval(1.0), interval(-1.0)}},
                                   {{"u", interval(-8.0, 8.0)}}, "u^2/2", "0", 1.0, 40.0 / 9.0);
    bryson.path_constraints = {at_least_zero("wall", "1/10-x")};
    cases.push_back({bryson, 1e-5});

    control_problem rayleigh = built(
        "rayleigh_mixed",
        {{"x1", "x2", interval(-10.0, 10.0), interval(-5.0), interval(-10.0, 10.0)},
         {"x2", "-x1+x2*(14/10-14/100*x2^2)+4*u", interval(-10.0, 10.0), interval(-5.0), interval(-10.0, 10.0)}},
        {{"u", interval(-6.0, 2.0)}}, "u^2+x1^2", "0", 4.5, 44.8044449084);
    rayleigh.path_constraints = {at_least_zero("mixed", "-(u+x1/6)")};
    cases.push_back({rayleigh, 3e-4});

    control_problem zermelo = built("zermelo",
                                    {{"x", "a+y", interval(-1.0, 5.0), interval(0.0), interval(3.0)},
                                     {"y", "b", interval(-2.0, 3.0), interval(0.0), interval(1.0)}},
                                    {{"a", interval(-1.0, 1.0)}, {"b", interval(-1.0, 1.0)}}, "1", "0", 4.0,
                                    2.0349402674);
    zermelo.earliest_end = 1.0;
    zermelo.path_constraints = {at_least_zero("heading", "1-a^2-b^2")};
    cases.push_back({zermelo, 1e-4});

    control_problem energy = built("energy", {{"x", "u", interval(-3.0, 3.0), interval(0.0), interval(-3.0, 3.0)}},
                                   {{"u", interval(-2.0, 2.0)}}, "0", "-x", 1.0, -1.0);
    energy.integral_constraints = {{"energy", "u^2 <= 1", expression("u^2"), interval(1.0)}};
    cases.push_back({energy, 1e-5});

    control_problem obstacle = built("obstacle",
                                     {{"x", "u", interval(-2.0, 2.0), interval(-1.0), interval(1.0)},
                                      {"y", "v", interval(-2.0, 2.0), interval(0.0), interval(0.0)}},
                                     {{"u", interval(-4.0, 4.0)}, {"v", interval(-4.0, 5.0)}}, "u^2+v^2", "0", 1.0,
                                     std::pow(std::sqrt(3.0) + M_PI / 6, 2));
    obstacle.path_constraints = {at_least_zero("disk", "x^2+y^2-1/4")};
    cases.push_back({obstacle, any});

    control_problem discounted = built("discounted", {{"x", "u", interval(-0.5, 1.5), interval(1.0), interval(-0.5, 1.5)}},
                                       {{"u", interval(-2.0, 2.0)}}, "x^2+u^2", "0", 1.0,
                                       (std::sqrt(4.25) - 0.5) / 2);
    discounted.discount = decimal_interval(interval(0.5));
    cases.push_back({discounted, 1e-3});

    control_problem reach = built("reach", {{"x", "u", interval(-0.5, 1.5), interval(0.0), interval(-0.5, 1.5)}},
                                  {{"u", interval(-2.0, 2.0)}}, "u^2", "0", 1.0, 0.25);
    reach.terminal_constraints = {at_least_zero("far", "x-1/2")};
    cases.push_back({reach, 1e-6});

    // The LQ steering x' = u, cost x^2 + u^2 from 1 (tanh 1) in units of
    // s: boxes 4 s wide, the cost divided by s^2. The search sees unit
    // boxes whatever s (a control box of 2^-20, one of +-8e6).
    for (const auto& [s, inverse_square] : {std::pair<double, const char*>{std::ldexp(1.0, -22), "17592186044416"},
                                           std::pair<double, const char*>{4e6, "1/16000000000000"}}) {
        const std::string cost = std::string("(x^2+u^2)*") + inverse_square;
        cases.push_back({built(s < 1 ? "narrow" : "wide",
                               {{"x", "u", interval(-0.5 * s, 1.5 * s), interval(s), interval(-0.5 * s, 1.5 * s)}},
                               {{"u", interval(-2.0 * s, 2.0 * s)}}, cost.c_str(), "0", 1.0, std::tanh(1.0)),
                         1e-8});
    }

    for (const closed_form& c : cases) {
        const control_problem& P = c.P;
        SCOPED_TRACE(P.name);
        const upper_bound_result upper = certified_upper_bound(P);
        ASSERT_TRUE(upper.proved) << upper.why_not;
        const double optimum = *P.known_optimal_cost;
        EXPECT_GE(upper.value, optimum);
        EXPECT_LE(upper.value - optimum, c.within * (1.0 + std::fabs(optimum)));

        const shot_control shot = with_shooting(upper, P.controls().size());
        const auto offset = [&](std::size_t k, std::size_t j) { return shot.offsets[k][j]; };
        const double slack = 1e-10;
        bool kept = true;
        const auto keeps_path = [&](const std::map<std::string, mpfr::mpreal>& point) {
            for (const inequality_constraint& g : P.path_constraints)
                if (mpfr_value(g.at_least_zero, point) < -slack) kept = false;
        };
        auto within_boxes = [&](const std::vector<mpfr::mpreal>& x, bool at_end) {
            std::map<std::string, mpfr::mpreal> end{{time_variable, shot.control.final_time()}};
            for (std::size_t i = 0; i < x.size(); ++i) {
                const interval& X = at_end ? P.states[i].terminal : P.states[i].bounds;
                const double miss = at_end ? 1e-8 : 0.0;
                if (x[i] < X.inf() - miss || x[i] > X.sup() + miss) return false;
                end[P.states[i].name] = x[i];
            }
            for (const inequality_constraint& g : P.terminal_constraints)
                if (at_end && mpfr_value(g.at_least_zero, end) < -slack) return false;
            return true;
        };
        control_problem simulated = P;
        if (P.infinite_horizon()) simulated.running_cost = expression("exp(-t/2)*(x^2+u^2)");
        const std::vector<mpfr::mpreal> start(upper.found.start.begin(), upper.found.start.end());
        const auto cost = mpfr_paced_cost(simulated, start, shot.control, 1, offset, within_boxes, keeps_path);
        ASSERT_TRUE(cost.has_value()) << "the control proved leaves its boxes or a terminal constraint";
        EXPECT_TRUE(kept) << "the control proved fails a path constraint";
        EXPECT_LE(*cost, upper.value + 1e-9);
        for (const integral_constraint& h : P.integral_constraints) {
            control_problem integral = P;
            integral.running_cost = h.integrand;
            integral.terminal_cost = expression("0");
            const auto total = mpfr_paced_cost(integral, start, shot.control, 1, offset, within_boxes);
            ASSERT_TRUE(total.has_value());
            EXPECT_LE(*total, h.budget.inf() + slack) << h.name;
        }
    }
}

} // namespace
