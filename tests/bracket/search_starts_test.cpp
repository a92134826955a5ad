#include <cmath>
#include <fstream>
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <mpreal.h>

#include "control_problems.h"
#include "mpfr_simulation.h"
#include "shooting_offsets.h"
#include "occlp/bracket/adaptive_report.h"
#include "occlp/bracket/control_file.h"
#include "occlp/bracket/direct_transcription.h"
#include "occlp/bracket/search_starts.h"

using namespace occlp;

namespace {

// Brockett's integrator: x' = u, y' = v, z' = x v - y u from 0 to (0, 0, 1)
// on [0, 1] at the least integral of u^2 + v^2: a circle of area 1/2 run
// at constant speed, cost 2 pi. The zero control is stationary and misses
// the target.
control_problem brockett()
{
    control_problem P = problem("brockett", "u", "u^2+v^2", "0", interval(-1.5, 1.5), interval(-4.0, 4.0), 1.0,
                                interval(0.0), interval(0.0), 2 * M_PI);
    P.more_controls.push_back({"v", interval(-4.0, 4.0)});
    const auto state = [](const char* name, const char* f, interval X, interval end) {
        state_variable x;
        x.name = name;
        x.dynamics = expression(f);
        x.bounds = X;
        x.initial = interval(0.0);
        x.terminal = end;
        return x;
    };
    P.states.push_back(state("y", "v", interval(-1.5, 1.5), interval(0.0)));
    P.states.push_back(state("z", "x*v-y*u", interval(-0.5, 1.5), interval(1.0)));
    return P;
}

// The cheapest control worth proving that collocation finds from the
// starts, on at most `most` intervals.
std::optional<found_control> best_collocation(const control_problem& P, int most)
{
    const control_problem on_doubles = P.on_doubles_inside();
    collocation_options options;
    options.first_intervals = 16;
    options.most_intervals = most;
    std::optional<found_control> best;
    for (const search_start& s : search_starts(on_doubles, nullptr, std::nullopt, nullptr)) {
        const auto c = collocation_search(on_doubles, s.start, s.control, options);
        if (c && worth_proving(*c) && (!best || c->simulated_cost < best->simulated_cost)) best = c;
    }
    return best;
}

// The collocation from many starts against closed forms: a circle that no
// constant start lies on (Brockett), an LQ problem whose optimal control
// varies in time (u = -tanh(1 - t) x, cost tanh 1), a fixed end (u = -1,
// cost 1), a bang-bang control (u = -1 until x reaches 0 at t = 1, cost
// 1/3) and a free final time (T = 1, u = -1, cost 2 T balancing 1 / T:
// the quasi-Newton Hessian). Each proved bound lies at or above the optimum
// and near it; the control proved, simulated in MPFR (with the middle of
// the shooting offsets), keeps its constraints and costs no more.
TEST(SearchStarts, CollocationFindsControlsProvedNearClosedForms)
{
    mpfr::mpreal::set_default_prec(128);
    control_problem free_time = steering("1+u^2", "0", interval(1.0), interval(0.0), 2.0, 2.0);
    free_time.earliest_end = 0.5;
    struct closed_form {
        control_problem P;
        int most_intervals; // few where a fixed end makes the proof long
        double within;      // of the optimum, relative
    };
    const closed_form cases[] = {
        {brockett(), 16, 1e-4},
        {steering("x^2+u^2", "0", interval(1.0), interval(-0.5, 1.5), 1.0, std::tanh(1.0)), 256, 1e-8},
        {steering("u^2", "0", interval(1.0), interval(0.0), 1.0, 1.0), 16, 1e-9},
        {problem("bang", "u", "x^2", "0", interval(-0.5, 1.5), interval(-1.0, 1.0), 2.0, interval(1.0),
                 interval(-0.5, 1.5), 1.0 / 3.0),
         256, 1e-5},
        {free_time, 256, 1e-6},
    };
    for (const closed_form& c : cases) {
        SCOPED_TRACE(c.P.name + ": " + c.P.running_cost.chaine);
        const std::optional<found_control> found = best_collocation(c.P, c.most_intervals);
        ASSERT_TRUE(found.has_value());
        const proved_cost proof = prove_control_cost(c.P, found->start, found->control);
        ASSERT_TRUE(proof.proved) << proof.why_not;
        const double optimum = *c.P.known_optimal_cost;
        EXPECT_GE(proof.value, optimum);
        EXPECT_LT(proof.value - optimum, c.within * (1.0 + optimum));
        const control_offsets& shot = proof.shooting;
        auto offset = [&](std::size_t k, std::size_t j) { return value_offset_at_middle(shot, k, j); };
        const auto cost = mpfr_cost(c.P, found->start, found->control, 1e-8, offset);
        ASSERT_TRUE(cost.has_value()) << "the control proved leaves its constraints";
        EXPECT_LE(*cost, proof.value + 1e-9);
    }
}

// A margin on the state bounds asks no more than the start has: z' = -z
// from z = 0 on its lower bound keeps z at 0 whatever the control, and
// the collocation of x' = u toward 1 (the cost (x - 1)^2 + u^2) beside it,
// its states kept 1e-6 of the widths inside, finds what it finds without
// the margin, in place of nothing.
TEST(SearchStarts, CollocationMarginsSpareAStartOnItsBound)
{
    control_problem P = problem("pinned", "u", "(x-1)^2+u^2", "0", interval(-0.5, 1.5), interval(-2.0, 2.0), 1.0,
                                interval(0.0), interval(-0.5, 1.5));
    state_variable z = P.states[0];
    z.name = "z";
    z.dynamics = expression("-z");
    z.bounds = z.terminal = interval(0.0, 1.0);
    z.initial = interval(0.0);
    P.states.push_back(z);
    time_control guess;
    guess.times = {0.0, 1.0};
    guess.at_start = guess.at_end = {{0.5}};
    collocation_options options;
    const std::optional<found_control> free = collocation_search(P, {0.0, 0.0}, guess, options);
    options.bound_margin = 1e-6;
    const std::optional<found_control> kept = collocation_search(P, {0.0, 0.0}, guess, options);
    ASSERT_TRUE(free.has_value());
    ASSERT_TRUE(kept.has_value());
    EXPECT_NEAR(kept->simulated_cost, free->simulated_cost, 1e-5);
}

std::string temporary_file(const char* name, const std::string& text)
{
    const std::string path = ::testing::TempDir() + name;
    std::ofstream(path) << text;
    return path;
}

// A run's control file read back: the control at every span's start and
// the start as the run had them (a jump included), the final time kept.
TEST(SearchStarts, TheControlFileOfARunReadsBack)
{
    const control_problem P = problem("bang", "u", "x^2", "0", interval(-0.5, 1.5), interval(-1.0, 1.0), 2.0,
                                      interval(1.0), interval(-0.5, 1.5));
    upper_bound_result run;
    run.found.start = {1.0};
    run.found.control.times = {0.0, 1.0, 2.0};
    run.found.control.at_start = {{-1.0}, {0.0}};
    run.found.control.at_end = {{-0.5}, {0.0}};
    run.proof = prove_control_cost(P, run.found.start, run.found.control);
    ASSERT_TRUE(run.proof.proved) << run.proof.why_not;
    const std::string path = ::testing::TempDir() + "bang_control.csv";
    write_control_data(P, run, path);
    const found_control read = read_control_file(P, path);
    EXPECT_EQ(read.start, run.found.start);
    EXPECT_EQ(read.control.final_time(), 2.0);
    for (const trajectory_box& step : run.proof.over_steps)
        EXPECT_EQ(read.control.at(step.t0), run.found.control.at(step.t0)) << step.t0;
}

// Files that are not a control file of the problem: each refused with the
// reason, nothing read.
TEST(SearchStarts, ControlFilesThatAreNotARunsAreRefused)
{
    const control_problem P = steering("u^2", "0", interval(1.0), interval(0.0), 1.0);
    const std::string header = "t0,t1,u,x_lower,x_upper\n";
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty.csv", ""},
        {"header.csv", "t0,t1,v,x_lower,x_upper\n0,1,0,0,1\n"},
        {"no_span.csv", header},
        {"not_a_number.csv", header + "0,0.5,-1,0.5,1\n0.5,1,zz,0,0.5\n"},
        {"fields.csv", header + "0,1,-1,0.5\n"},
        {"gap.csv", header + "0,0.5,-1,0.5,1\n0.6,1,-1,0,0.5\n"},
        {"backwards.csv", header + "0,0,-1,0.5,1\n"},
        {"infinite.csv", header + "0,1,inf,0,1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(read_control_file(P, temporary_file(c.name, c.text)), std::invalid_argument);
    }
    EXPECT_THROW(read_control_file(P, ::testing::TempDir() + "no_such_file.csv"), std::invalid_argument);
}

} // namespace
