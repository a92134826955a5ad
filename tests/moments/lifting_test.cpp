// Lifted problems against closed forms: every proved bound lies at or below
// the optimum, and near it, and W is read at the problem's states through
// the lifting; and the lifted boxes and ends hold the images of the
// problem's.
#include <cmath>

#include <gtest/gtest.h>

#include "control_problems.h"
#include "occlp/moments/lifting.h"
#include "occlp/moments/moment_method.h"

using namespace occlp;

namespace {

state_variable state(const char* name, const char* f, decimal_interval X, decimal_interval X0, decimal_interval XT)
{
    state_variable x;
    x.name = name;
    x.dynamics = expression(f);
    x.bounds = X;
    x.initial = X0;
    x.terminal = XT;
    return x;
}

// Least fuel: x' = v, v' = u, |u| <= 1, cost |u| on [0, 3] from (1, 0) to
// rest at 0. Full thrust back for s, coasting, full thrust forward for s:
// the distance s (3 - s) = 1 gives s = (3 - sqrt 5) / 2, the cost 2 s.
control_problem least_fuel()
{
    control_problem P = problem("least_fuel", "v", "abs(u)", "0", interval(-0.5, 1.5), interval(-1.0, 1.0), 3.0,
                                interval(1.0), interval(0.0), 3.0 - std::sqrt(5.0));
    P.states[0].name = "x";
    P.states.push_back(state("v", "u", interval(-1.0, 0.5), interval(0.0), interval(0.0)));
    return P;
}

// Mass spent as fuel: x' = u/m, m' = -u, u in [0, 1], from (0, 1) to x = 1/2
// in time 1, cost u^2. Since x' = -m'/m, the end fixes the fuel spent,
// 1 - exp(-1/2), and u constant spends it at the least cost, its square.
control_problem mass_spent()
{
    control_problem P = problem("mass_spent", "u/m", "u^2", "0", interval(-0.1, 1.0), interval(0.0, 1.0), 1.0,
                                interval(0.0), interval(0.5), std::pow(1.0 - std::exp(-0.5), 2));
    P.states.push_back(state("m", "-u", interval(0.5, 1.1), interval(1.0), interval(0.5, 1.1)));
    return P;
}

// x' = u, cost (exp(x) u)^2 from 1 to 0 in time 1: with y = exp(x) the
// integral of y'^2 from e to 1, (e - 1)^2.
control_problem exponential()
{
    return problem("exponential", "u", "(exp(x)*u)^2", "0", interval(-0.5, 1.5), interval(-3.0, 3.0), 1.0,
                   interval(1.0), interval(0.0), std::pow(std::exp(1.0) - 1.0, 2));
}

struct lifted_case {
    control_problem P;
    double tolerance; // of the proved bound below the optimum
    int last_order;   // which reaches it in seconds
};

std::vector<lifted_case> lifted_cases()
{
    return {
        // The hierarchy approaches the bang-off-bang optimum slowly: 5.3e-3
        // below at order 4 (5 s), 2.4e-3 at order 5 (3.5 minutes).
        {least_fuel(), 6e-3, 4},
        // u of one sign: |u| is u. x' = u from 0 to 1 in time 1, cost |u|^2.
        {problem("one_sign", "u", "abs(u)^2", "0", interval(-0.5, 1.5), interval(0.0, 2.0), 1.0, interval(0.0),
                 interval(1.0), 1.0),
         1e-7, 2},
        // Both parts cost (-2 min(u, 0) is twice the negative part): from 0
        // to 1 the least is u >= 0 throughout, its integral 1.
        {problem("parts", "u", "max(0, u) - 2*min(u, 0)", "0", interval(-0.5, 1.2), interval(-1.0, 1.0), 2.0,
                 interval(0.0), interval(1.0), 1.0),
         1e-6, 2},
        {mass_spent(), 1e-6, 3},
        // Full speed to 0, then rest: the integral of 1 - cos(1 - t) over
        // [0, 1], 1 - sin 1.
        {problem("cosine", "u", "1 - cos(x)", "0", interval(-0.5, 1.5), interval(-1.0, 1.0), 2.0, interval(1.0),
                 interval(-0.5, 1.5), 1.0 - std::sin(1.0)),
         1e-6, 5},
        // The same with sin(x)^2 = (1 - cos(2 x)) / 2: 1/2 - sin(2)/4.
        {problem("double_angle", "u", "(1 - cos(2*x))/2", "0", interval(-0.5, 1.5), interval(-1.0, 1.0), 2.0,
                 interval(1.0), interval(-0.5, 1.5), 0.5 - std::sin(2.0) / 4),
         1e-6, 4},
        {exponential(), 1e-6, 3},
        // A heading on the circle: x' = cos u + sin u at most sqrt 2 (at
        // u = pi/4), where the box of (cos u, sin u) alone allows 2.
        {problem("heading", "cos(u) + sin(u)", "0", "-x", interval(-2.0, 2.0), interval(-3.5, 3.5), 1.0,
                 interval(0.0), interval(-2.0, 2.0), -std::sqrt(2.0)),
         1e-7, 2},
        // A heading on an arc of more than half a turn: u in [-2, 2.5],
        // x' = cos(u + 2.5) at most cos(1/2) (at u = -2), where the circle
        // within the box of (cos u, sin u) reaches u = -2.5 and 1.
        {problem("arc", "cos(u)*cos(2.5) - sin(u)*sin(2.5)", "0", "-x", interval(-2.0, 2.0), interval(-2.0, 2.5),
                 1.0, interval(0.0), interval(-2.0, 2.0), -std::cos(0.5)),
         1e-7, 2},
        // With y = exp(-x/2), y' = -y u / 2: the cost 4 y'^2 from exp(-1/2)
        // to 1, 4 (1 - exp(-1/2))^2.
        {problem("exponential_factor", "u", "(exp(-x/2)*u)^2", "0", interval(-0.5, 1.5), interval(-3.0, 3.0), 1.0,
                 interval(1.0), interval(0.0), 4 * std::pow(1.0 - std::exp(-0.5), 2)),
         1e-6, 3},
    };
}

} // namespace

TEST(Lifting, ProvesClosedFormOptimaFromBelow)
{
    for (const lifted_case& c : lifted_cases()) {
        moment_options options;
        options.tolerance = 1e-9;
        options.last_order = c.last_order;
        const moment_result r = solve_moments(c.P, options);
        EXPECT_EQ(r.liftings.size(), 1u) << c.P.name;
        const double optimum = *c.P.known_optimal_cost;
        EXPECT_LE(r.proved_bound, optimum) << c.P.name;
        EXPECT_GT(r.proved_bound, optimum - c.tolerance * std::max(1.0, optimum))
            << c.P.name << ": " << r.proved_bound << ", " << r.stopped_because;
        for (const moment_round& round : r.history) EXPECT_LE(round.proved_bound, optimum) << c.P.name;
        // W read at the start through the lifting is the proof's start term.
        std::vector<double> start;
        for (const state_variable& x : c.P.states) start.push_back(x.initial.mid());
        for (const moment_round& round : r.history) {
            if (round.order == r.best_order) {
                EXPECT_NEAR(value_at(r, 0.0, start), round.start_term, 1e-6 * std::max(1.0, optimum)) << c.P.name;
            }
        }
    }
}

// The lifted problem is well formed, and its boxes, starts and ends hold
// the images of the problem's (points stay points); the lifted states that
// replace one are what lifted_point computes.
TEST(Lifting, LiftedBoxesHoldTheImagesOfThePoints)
{
    control_problem swing = problem("swing", "w", "u^2 + sin(2*theta)", "cos(theta)", interval(-1.0, 4.0),
                                    interval(-2.0, 2.0), 4.0, interval(0.5), interval(3.0));
    swing.states[0].name = "theta";
    swing.states.push_back(state("w", "-sin(theta) + u", interval(-1.0, 2.5), interval(0.0), interval(-1.0, 2.5)));
    // Two angles, each lifted: the second is found after the first is dropped.
    control_problem two_angles = problem("two_angles", "u", "u^2 + cos(a) + sin(b)", "0", interval(-1.0, 1.0),
                                         interval(-1.0, 1.0), 1.0, interval(0.5), interval(-1.0, 1.0));
    two_angles.states[0].name = "a";
    two_angles.states.push_back(state("b", "u", interval(-1.0, 1.0), interval(0.0), interval(-1.0, 1.0)));
    const struct {
        control_problem P;
        int states;
    } cases[] = {{swing, 3},
                 {two_angles, 4},
                 {mass_spent(), 2},
                 {exponential(), 1},
                 {problem("two_exponentials", "u", "exp(x) + exp(-x/2)*u^2", "0", interval(-0.5, 1.5),
                          interval(-1.0, 1.0), 1.0, interval(0.1), interval(0.0)),
                  2},
                 {least_fuel(), 2}};
    for (const auto& c : cases) {
        const lifted_problem L = lift(c.P);
        ASSERT_EQ(L.problem.dimension(), c.states) << c.P.name;
        ASSERT_EQ(L.states.size(), L.problem.states.size()) << c.P.name;
        EXPECT_NO_THROW(L.problem.check()) << c.P.name;
        for (int k = 0; k < L.problem.dimension(); ++k) {
            const state_variable& y = L.problem.states[k];
            const state_variable& x = c.P.states[L.states[k].source];
            const auto image = [&](double v) {
                std::vector<double> point(c.P.states.size(), 0.0);
                point[L.states[k].source] = v;
                return lifted_point(L.states, point)[k];
            };
            for (int i = 0; i <= 100; ++i) {
                const double v = x.bounds.inf() + (x.bounds.sup() - x.bounds.inf()) * i / 100;
                EXPECT_TRUE(y.bounds.around.contains(image(v))) << c.P.name << " " << y.name << " at " << v;
            }
            EXPECT_EQ(y.initial.is_point(), x.initial.is_point()) << y.name;
            EXPECT_EQ(y.terminal.is_point(), x.terminal.is_point()) << y.name;
            EXPECT_TRUE(y.initial.around.contains(image(x.initial.mid()))) << y.name;
            if (x.terminal.is_point()) {
                EXPECT_TRUE(y.terminal.around.contains(image(x.terminal.mid()))) << y.name;
            }
        }
    }
}

// What the rules do not cover is left to the proxies: an angle that its
// own dynamics or the data read bare, a quotient by a sum or by a state
// whose bounds hold 0, abs of a state.
TEST(Lifting, LeavesWhatNoRuleCovers)
{
    const char* untouched[][2] = {{"sin(x)", "u^2"},     {"u", "x^2 + cos(x)"}, {"u", "u^2 / (x + 1)"},
                                  {"u", "abs(x) + u^2"}, {"u", "u^2 / x"},      {"u", "exp(x^2) + u^2"}};
    for (const auto& data : untouched) {
        const control_problem P = problem("p", data[0], data[1], "0", interval(-0.5, 1.5), interval(-1.0, 1.0), 1.0,
                                          interval(1.0), interval(-0.5, 1.5));
        const lifted_problem L = lift(P);
        EXPECT_TRUE(L.liftings.empty()) << data[0] << ", " << data[1] << ": " << L.liftings.front();
        EXPECT_EQ(L.problem.running_cost.chaine, P.running_cost.chaine);
    }
}
