// The moment method against problems whose optimal cost is known in closed
// form: every proved bound lies at or below the optimum, and near it.
#include <cmath>
#include <sstream>

#include <gtest/gtest.h>

#include "control_problems.h"
#include "occlp/moments/moment_method.h"

using namespace occlp;

namespace {

// x' = u, cost x^2 + u^2 on [0, 1] from x = 1, free end: optimum tanh 1.
control_problem tanh_problem()
{
    return problem("tanh", "u", "x^2 + u^2", "0", interval(-1.5, 1.5), interval(-3.0, 3.0), 1.0, interval(1.0),
                   interval(-1.5, 1.5));
}

} // namespace

TEST(MomentMethod, ProvesTanhOne)
{
    moment_options options;
    options.tolerance = 1e-9;
    options.last_order = 4;
    std::ostringstream progress;
    const moment_result r = solve_moments(tanh_problem(), options, &progress);
    std::cout << progress.str() << r.stopped_because << "\n";
    const double optimum = std::tanh(1.0);
    EXPECT_LE(r.proved_bound, optimum);
    EXPECT_GT(r.proved_bound, optimum - 1e-7);
}
