// The regime changes of a path against controls known in closed form: a
// state bound and a path constraint that bind on an arc, a bang-bang
// switch with a free final time, and a path that never changes regime.
#include <cmath>
#include <functional>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "constrained_problems.h"
#include "control_problems.h"
#include "occlp/bracket/path_events.h"

using namespace occlp;

namespace {

// The control u(t) on `pieces` equal pieces of [0, T], linear between its
// values at their ends.
found_control sampled(const std::vector<double>& start, double T, int pieces, const std::function<double(double)>& u)
{
    std::vector<double> times;
    std::vector<std::vector<double>> values;
    for (int k = 0; k <= pieces; ++k) {
        times.push_back(T * k / pieces);
        values.push_back({u(times.back())});
    }
    found_control found;
    found.start = start;
    found.control = through_nodes(times, values);
    return found;
}

struct events_case {
    const char* what;
    control_problem P;
    found_control found;
    std::vector<double> expected;
    double within;
};

} // namespace

TEST(PathEvents, RegimeChangesOfPathsKnownInClosedForm)
{
    // Bryson-Denham, x <= 1/10: the bound binds on [0.3, 0.7], u inside its
    // box throughout; the junctions on the pieces' ends, as a search's
    // control keeps x on the bound (one across a corner lets x drift off).
    const double l = 0.1;
    const auto bryson_denham = [l](double t) {
        const auto arc = [l](double s) { return -(2.0 / (3.0 * l)) * (1.0 - s / (3.0 * l)); };
        if (t < 3.0 * l) return arc(t);
        if (t > 1.0 - 3.0 * l) return arc(1.0 - t);
        return 0.0;
    };
    // Minimum time to rest from (1, 0): u = -1 until 1, +1 until the end at
    // 2, of a horizon of 4; the control after the end is never run.
    control_problem minimum_time = position_and_rate("minimum_time", "y", "1", "0", interval(-0.5, 1.5),
                                                     interval(-1.5, 1.5), interval(-1.0, 1.0), 4.0, interval(1.0),
                                                     interval(0.0), interval(0.0), interval(0.0), 2.0);
    minimum_time.earliest_end = 0.0;
    found_control switching;
    switching.start = {1.0, 0.0};
    switching.control = through_nodes({0.0, 1.0, 2.0}, {{-1.0}, {1.0}, {1.0}});
    switching.control.at_start[0] = switching.control.at_end[0] = {-1.0};
    const std::vector<events_case> cases = {
        {"a state bound on an arc",
         position_and_rate("bryson_denham", "v", "u^2/2", "0", interval(-0.1, 0.1), interval(-1.5, 1.5),
                           interval(-8.0, 8.0), 1.0, interval(0.0), interval(1.0), interval(0.0), interval(-1.0)),
         sampled({0.0, 1.0}, 1.0, 120, bryson_denham), {0.3, 0.7}, 2.0 / 120.0},
        {"a path constraint on an arc", bryson_denham_wall(), sampled({0.0, 1.0}, 1.0, 120, bryson_denham),
         {0.3, 0.7}, 2.0 / 120.0},
        {"a switch, then the end of a free final time", minimum_time, switching, {1.0, 2.0}, 1e-12},
        {"inside every bound", problem("smooth", "u", "u^2 + x^2", "0", interval(-2.0, 2.0), interval(-5.0, 5.0), 1.0,
                                       interval(1.0), interval(-2.0, 2.0)),
         sampled({1.0}, 1.0, 64, [](double t) { return -std::tanh(1.0 - t); }), {}, 0.0},
    };
    for (const events_case& c : cases) {
        const std::vector<double> events = regime_changes(c.P, c.found);
        std::ostringstream listed;
        for (const double t : events) listed << t << " ";
        ASSERT_EQ(events.size(), c.expected.size()) << c.what << ": " << listed.str();
        for (std::size_t k = 0; k < events.size(); ++k) EXPECT_NEAR(events[k], c.expected[k], c.within) << c.what;
    }
}
