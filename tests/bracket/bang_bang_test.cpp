#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <mpreal.h>

#include "control_problems.h"
#include "mpfr_simulation.h"
#include "occlp/bracket/adaptive_report.h"
#include "occlp/bracket/bang_bang.h"
#include "occlp/bracket/upper_bound.h"

using namespace occlp;

namespace {

// The control with the shooting's stretches and shrinks at the middle of
// their boxes: the pieces of parameter i last 1 + q_i times as long, those
// it shrinks 1 - q_i times.
time_control moved(const time_control& c, const control_offsets& shot)
{
    time_control out = c;
    double t = 0.0;
    for (std::size_t k = 0; k < c.pieces(); ++k) {
        double scale = 1.0;
        for (std::size_t i = 0; i < shot.controls.size(); ++i) {
            if (!shot.stretches[i]) continue;
            if (std::count(shot.pieces[i].begin(), shot.pieces[i].end(), k)) scale += shot.offsets[i].mid();
            if (i < shot.shrinks.size() && std::count(shot.shrinks[i].begin(), shot.shrinks[i].end(), k))
                scale -= shot.offsets[i].mid();
        }
        t += (c.times[k + 1] - c.times[k]) * scale;
        out.times[k + 1] = t;
    }
    return out;
}

// Bang-bang optima with fixed ends at a fixed final time, where the
// control lies on its bounds and no offset has room: the switching times
// are the shooting's unknowns. x' = u, |u| <= 1, from 0 back to 0 at T = 2,
// the least integral of -x: u = 1 then -1 from t = 1, cost -1. x'' = u,
// |u| <= 1, from rest at 0 back to rest at 0 at T = 4, the least integral
// of -x: the integral is that of (4 - t)^2 u / 2 under the two end
// conditions, a linear program whose optimum is the sign of a parabola,
// u = 1, -1 from t = 1, 1 from t = 3; cost -2. Each bound lies at or above
// the optimum and near it; the control with its switching times moved to
// the middle of the shooting's box, simulated in MPFR, ends on the target
// and costs no more than the bound.
TEST(BangBang, SwitchingTimesMeetFixedEndsAtAFixedFinalTime)
{
    mpfr::mpreal::set_default_prec(128);
    const interval rest(0.0);
    struct closed_form {
        control_problem P;
        double within; // of the optimum, relative
    };
    const closed_form cases[] = {
        {problem("there_and_back", "u", "-x", "0", interval(-0.5, 1.5), interval(-1.0, 1.0), 2.0, rest, rest, -1.0),
         1e-9},
        {position_and_rate("up_and_down", "v", "-x", "0", interval(-0.5, 1.5), interval(-1.5, 1.5), interval(-1.0, 1.0),
                           4.0, rest, rest, rest, rest, -2.0),
         1e-7},
    };
    for (const closed_form& c : cases) {
        SCOPED_TRACE(c.P.name);
        const upper_bound_result upper = certified_upper_bound(c.P);
        ASSERT_TRUE(upper.proved) << upper.why_not;
        const double optimum = *c.P.known_optimal_cost;
        EXPECT_GE(upper.value, optimum);
        EXPECT_LT(upper.value - optimum, c.within * (1.0 + std::fabs(optimum)));
        const auto& shrinks = upper.proof.shooting.shrinks;
        EXPECT_TRUE(std::any_of(shrinks.begin(), shrinks.end(), [](const auto& s) { return !s.empty(); }))
            << "the fixed end was not met by switching times";
        // The control found is the one proved, its switches at the middle
        // of the shooting's box.
        EXPECT_EQ(upper.found.control.times, moved(upper.proof.control, upper.proof.shooting).times);
        const auto none = [](std::size_t, std::size_t) { return 0.0; };
        const auto cost = mpfr_cost(c.P, upper.found.start, upper.found.control, 1e-8, none);
        ASSERT_TRUE(cost.has_value()) << "the control proved leaves its constraints";
        EXPECT_LE(*cost, upper.value + 1e-9);
    }
}

// The switching times that the control file holds are the proved ones:
// x' = u from 0 back to 0 at T = 2 under u = 1 then -1 switching at 1 +
// 2^-8, which misses the end; the shooting moves the switch to 1, where
// x(2) = 0, and every line of the file from the switch on has u = -1.
TEST(BangBang, TheControlFileHoldsTheProvedSwitchingTimes)
{
    const control_problem P = problem("there_and_back", "u", "-x", "0", interval(-0.5, 1.5), interval(-1.0, 1.0), 2.0,
                                      interval(0.0), interval(0.0), -1.0);
    time_control off;
    off.times = {0.0, 1.0 + std::ldexp(1.0, -8), 2.0};
    off.at_start = {{1.0}, {-1.0}};
    off.at_end = off.at_start;
    upper_bound_result upper;
    upper.found.start = {0.0};
    upper.proof = prove_as_bang_bang_where_needed(P, upper.found.start, off, deadline::max());
    ASSERT_TRUE(upper.proof.proved) << upper.proof.why_not;
    upper.proved = true;
    upper.value = upper.proof.value;
    upper.found.control = upper.proof.at_middle;
    const std::string file = testing::TempDir() + "there_and_back_control.csv";
    write_control_data(P, upper, file);
    std::ifstream in(file);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line.rfind("t0,t1,u,", 0), 0u) << line;
    double switched = std::nan(""), last_t1 = 0.0;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        double t0 = 0.0, t1 = 0.0, u = 0.0;
        char comma = 0;
        fields >> t0 >> comma >> t1 >> comma >> u;
        if (u < 0.0 && std::isnan(switched)) switched = t0;
        if (!std::isnan(switched)) {
            EXPECT_EQ(u, -1.0) << "at t = " << t0;
        }
        last_t1 = t1;
    }
    EXPECT_NEAR(switched, 1.0, 1e-9);
    EXPECT_EQ(switched, moved(upper.proof.control, upper.proof.shooting).times[2]);
    EXPECT_EQ(last_t1, 2.0);
}

// What the clean-up takes: a value a rounding away from a bound goes on
// it, a short ramp between two constant pieces becomes a jump at its
// middle; a control without them is left.
TEST(BangBang, RoundedBoundsAndShortRampsBecomeJumps)
{
    const control_problem P =
        problem("steer", "u", "-x", "0", interval(-0.5, 1.5), interval(-1.0, 1.0), 2.0, interval(0.0), interval(0.0));
    time_control c;
    const double tick = 1.0 / (1 << 20);
    c.times = {0.0, 1.0 - tick, 1.0 + tick, 2.0};
    c.at_start = {{0.99999999999999989}, {0.5}, {-1.0}};
    c.at_end = {{1.0}, {-0.5}, {-1.0}};
    const std::optional<time_control> b = bang_bang_of(P, c);
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->times, (std::vector<double>{0.0, 1.0, 2.0}));
    EXPECT_EQ(b->at_start, (std::vector<std::vector<double>>{{1.0}, {-1.0}}));
    EXPECT_EQ(b->at_end, b->at_start);
    EXPECT_FALSE(bang_bang_of(P, *b).has_value());
}

} // namespace
