#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <mpreal.h>

#include "constrained_problems.h"
#include "mpfr_simulation.h"
#include "occlp/bracket/upper_bound.h"

using namespace occlp;

namespace {

// The proved control as the MPFR simulation takes it: the found control
// (stretched pieces already at the middle of their box), an offset's
// middle added to its control.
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
        if (!shot.stretches[i])
            for (const std::size_t k : shot.pieces[i]) out.offsets[k][shot.controls[i]] += shot.offsets[i].mid();
    return out;
}

// The constrained problems against their closed forms (see
// constrained_problems.h; the heavy ones in bench/bracket/constrained_table):
// a state constraint that binds on an arc (Bryson and Denham's wall), a
// mixed constraint that binds on an arc and then lets go, a heading in the
// unit disk that turns along its rim (at a fixed and at a free final time),
// an energy budget, a discounted infinite horizon, a terminal constraint,
// boxes of 2^-20 and of +-8e6, a rocket's fuel bound that binds from
// burnout on at a free final time (written with 1/m as a state).
// Each bound lies at or above the optimum and within its target; the
// control proved, simulated in MPFR, keeps every constraint and costs no
// more than the bound.
TEST(ConstrainedUpperBound, BoundsHoldTheClosedFormsAndTheirControlsKeepTheConstraints)
{
    mpfr::mpreal::set_default_prec(128);
    for (const constrained_case& c : constrained_cases()) {
        if (c.heavy) continue;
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
