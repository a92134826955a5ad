// Problem files whose numbers are decimals that no double is, scaled so
// that the error of taking the nearest double (about 1e-17) shows in the
// 8th digit: every method's bracket must hold the optimum of the decimals
// themselves, and every proved control must be admissible for them, as
// MPFR simulates it from the decimal start.
#include <chrono>
#include <string>
#include <vector>

#include <glpk.h>
#include <gtest/gtest.h>
#include <mpreal.h>

#include "command_support.h"
#include "mpfr_simulation.h"
#include "occlp/grid/dual_bound.h"
#include "occlp/grid/grid_relaxation.h"
#include "problem_file.h"
#include "test_support.h"

using namespace occlp;
using mpfr::mpreal;

namespace {

// x' = f(x, u) of one state x and one control u; every number a decimal text.
struct decimal_case {
    const char* what;
    const char* horizon;
    const char* dynamics;
    const char* running_cost;
    const char* terminal_cost;
    const char* x_bounds[2];
    const char* start;
    const char* terminal[2]; // the bounds' when not given; a point when the two are one text
    const char* u_bounds[2];
    const char* optimum;
};

std::string file_of(const decimal_case& c)
{
    std::string text = std::string("name = \"p\"\nhorizon = ") + c.horizon + "\nrunning_cost = \"" + c.running_cost +
                       "\"\nterminal_cost = \"" + c.terminal_cost + "\"\n[dynamics]\nx = \"" + c.dynamics +
                       "\"\n[states.x]\nbounds = [" + c.x_bounds[0] + ", " + c.x_bounds[1] + "]\ninitial = " + c.start +
                       "\n";
    if (c.terminal[0]) {
        const bool point = std::string(c.terminal[0]) == c.terminal[1];
        text += point ? std::string("terminal = ") + c.terminal[0] + "\n"
                      : std::string("terminal = [") + c.terminal[0] + ", " + c.terminal[1] + "]\n";
    }
    return text + "[controls.u]\nbounds = [" + c.u_bounds[0] + ", " + c.u_bounds[1] + "]\n";
}

// Every number of the table, one kind a row: with the nearest doubles each
// optimum moves by 1e-8 to 1e-7, which the brackets' widths are far below.
const decimal_case cases[] = {
    // u = 0 keeps the start: 1e10 (x0 - 1).
    {"a start", "1.0", "u", "u", "1e10*(x-1)", {"0.0", "2.0"}, "1.0000000002345", {}, {"0.0", "1.0"}, "2.345"},
    // The end is the target; u = 2.345e-10 costs 5.5e-20 more than the terminal cost.
    {"a fixed end", "1.0", "u", "u^2", "1e10*(x-1)", {"0.0", "2.0"}, "1.0", {"1.0000000002345", "1.0000000002345"},
     {"-1.0", "1.0"}, "2.34500000000000000005499025"},
    // The largest control: x(1) = 1.0000000001.
    {"a control bound", "1.0", "u", "0", "1e10*(1-x)", {"-0.5", "1.5"}, "0.0", {}, {"0.0", "1.0000000001"}, "-1"},
    // The state rides up to its bound.
    {"a state bound", "1.0", "u", "0", "-1e10*(x-1)", {"0.0", "1.0000000002345"}, "1.0", {}, {"0.0", "1.0"},
     "-2.345"},
    {"a terminal box", "1.0", "u", "0", "-1e10*(x-1)", {"0.0", "2.0"}, "1.0", {"0.0", "1.0000000002345"},
     {"0.0", "1.0"}, "-2.345"},
    // x(T) = T.
    {"a horizon", "0.1000000002345", "1+0*u", "0", "1e10*x-1e9", {"0.0", "1.0"}, "0.0", {}, {"0.0", "1.0"},
     "2.345"},
    // The least control and start, 0.3 each: 0.3 + 0.6.
    {"bounds of tenths", "1.0", "u", "u", "x", {"0.0", "1.0"}, "[0.3, 0.7]", {}, {"0.3", "0.7"}, "0.9"},
};

bool within(const mpreal& v, const char* const ends[2]) { return mpreal(ends[0]) <= v && v <= mpreal(ends[1]); }

const char* const* terminal_of(const decimal_case& c) { return c.terminal[0] ? c.terminal : c.x_bounds; }

// The proved control simulated in MPFR from the decimal start (the least
// one of a start box: the control's own start, which must lie in it), its
// values and path against the decimal bounds; a fixed end's terminal cost
// at the target, which the shooting's offsets reach exactly.
void check_proved_control(const decimal_case& c, const control_problem& P, const upper_bound_result& upper)
{
    const std::string start = c.start;
    const mpreal x0 = start[0] == '[' ? mpreal(upper.found.start[0]) : mpreal(c.start);
    if (start[0] == '[') {
        const mpreal lo(start.substr(1, start.find(',') - 1)), hi(start.substr(start.find(',') + 1));
        EXPECT_TRUE(lo <= x0 && x0 <= hi) << c.what << ": the control's start";
    }
    const time_control& control = upper.found.control;
    const control_offsets& shot = upper.proof.shooting;
    auto offset = [&](std::size_t k, std::size_t) {
        mpreal sum = 0;
        for (std::size_t i = 0; i < shot.controls.size(); ++i)
            for (const std::size_t piece : shot.pieces[i])
                if (piece == k && !shot.stretches[i]) sum += shot.offsets[i].mid();
        return sum;
    };
    for (std::size_t k = 0; k < control.pieces(); ++k)
        for (const double u : {control.at_start[k][0], control.at_end[k][0]})
            if (!within(u + offset(k, 0), c.u_bounds)) {
                ADD_FAILURE() << c.what << ": u = " << u << " on piece " << k + 1 << " is outside the bounds";
                return;
            }
    const bool fixed_end = c.terminal[0] && std::string(c.terminal[0]) == c.terminal[1];
    auto admissible = [&](const std::vector<mpreal>& x, bool at_end) {
        if (at_end && fixed_end) return abs(x[0] - mpreal(c.terminal[0])) < 1e-9;
        return within(x[0], at_end ? terminal_of(c) : c.x_bounds);
    };
    const mpreal pace = mpreal(c.horizon) / P.horizon;
    control_problem running_part = P;
    running_part.terminal_cost = expression::parsed("0");
    const auto cost = mpfr_paced_cost(fixed_end ? running_part : P, {x0}, control, pace, offset, admissible);
    ASSERT_TRUE(cost) << c.what << ": the proved control is not admissible for the decimals";
    const mpreal terminal =
        fixed_end ? mpfr_value(P.terminal_cost, {{"x", mpreal(c.terminal[0])}, {time_variable, mpreal(c.horizon)}}) : 0;
    EXPECT_LE(*cost + terminal, upper.value + 1e-6) << c.what;
}

} // namespace

// Each method's lower bound at or below the decimals' optimum, its proved
// upper bound at or above it, and the control behind that admissible.
TEST(DecimalNumbers, EveryBracketHoldsTheOptimumOfTheDecimals)
{
    mpreal::set_default_prec(256);
    glp_term_out(GLP_OFF);
    for (const decimal_case& c : cases) {
        const control_problem P = read_problem_file(toml_reader::from_text(file_of(c), "p.toml")).problem;
        const mpreal optimum(c.optimum);
        run_options options;
        options.tolerance = 1e-6;
        options.max_seconds = 5;
        const moment_result moments = solve_moments(P, moment_settings(options));
        const adaptive_result cells = solve_adaptive(P, adaptive_settings(options), nullptr);
        const auto grid = make_grid_relaxation(P, 16);
        captured_stdout([&] { append_grid_rows(*grid); });
        grid->run_simplex();
        const dual_bound grid_bound = certify_lower_bound(grid->lp.get());
        ASSERT_TRUE(grid_bound.available()) << c.what;
        EXPECT_LE(mpreal(moments.proved_bound), optimum) << c.what << ", moments";
        EXPECT_LE(mpreal(cells.proved_bound), optimum) << c.what << ", adaptive";
        EXPECT_LE(mpreal(grid_bound.value), optimum) << c.what << ", grid";
        int proved = 0;
        for (const control_guide& guide : {guide_from(P, moments), guide_from(P, cells)}) {
            const upper_bound_result upper =
                certified_upper_bound(P, guide, std::chrono::steady_clock::now() + std::chrono::seconds(30));
            if (!upper.proved) continue;
            ++proved;
            EXPECT_GE(mpreal(upper.value), optimum) << c.what;
            check_proved_control(c, P, upper);
        }
        EXPECT_GT(proved, 0) << c.what << ": no upper bound";
    }
}
