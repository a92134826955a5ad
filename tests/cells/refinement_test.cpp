// Which cells a round halves: those carrying the marking share of the
// indicators, largest first, and every competitive one; never a cell that
// cannot be halved; nothing when the columns would pass their limit.
#include <gtest/gtest.h>

#include "occlp/cells/refinement.h"
#include "occlp/problem/turnpike_problem.h"

using namespace occlp;

namespace {

// The turnpike's first program: 16 cells of mu (u not cut), 16 of nu.
struct Refinement : ::testing::Test {
    control_problem P = turnpike_control_problem();
    cell_program program{P, 4, 4, 16};
    warm_solver solver;

    assessment with_indicators(const std::vector<double>& mu_indicators)
    {
        assessment a;
        for (double indicator : mu_indicators) a.mu.push_back({indicator, false, 0});
        a.nu.assign(program.nu().size(), {0.0, false, 0});
        return a;
    }
    // The x-intervals of mu's cells, in order.
    std::vector<double> widths() const
    {
        std::vector<double> w;
        for (const mu_tracked& K : program.mu()) w.push_back(K.cell().x[0].width());
        return w;
    }
};

TEST_F(Refinement, TheLargestIndicatorsUpToTheShareAndTheCompetitiveCells)
{
    ASSERT_EQ(program.mu().size(), 16u);
    std::vector<double> indicators(16, 0.0);
    indicators[3] = 5.0;
    indicators[7] = 4.0;
    indicators[9] = 1.0; // the first two carry 0.8 of the sum 10 already
    assessment a = with_indicators(indicators);
    a.mu[12].competitive = true;
    a.mu[5].competitive = true;
    a.mu[5].axis = -1; // cannot be halved
    ASSERT_TRUE(refine(program, a, 0.8, 100000, solver));
    const std::vector<double> w = widths();
    // 16 cells of width 7/16, three of them halved in place: 3, 7 and 12
    // become 3-4, 8-9 and 14-15.
    ASSERT_EQ(w.size(), 19u);
    std::vector<int> halves;
    for (std::size_t k = 0; k < w.size(); ++k)
        if (w[k] < 7.0 / 16 * 0.75) halves.push_back(static_cast<int>(k));
    EXPECT_EQ(halves, (std::vector<int>{3, 4, 8, 9, 14, 15}));
}

TEST_F(Refinement, NoIndicatorAtAllHalvesEveryCell)
{
    ASSERT_TRUE(refine(program, with_indicators(std::vector<double>(16, 0.0)), 0.9, 100000, solver));
    EXPECT_EQ(program.mu().size(), 32u);
}

TEST_F(Refinement, NothingPastTheColumnLimit)
{
    const int columns = program.columns();
    EXPECT_FALSE(refine(program, with_indicators(std::vector<double>(16, 1.0)), 1.0, columns + 10, solver));
    EXPECT_EQ(program.columns(), columns);
    assessment none = with_indicators(std::vector<double>(16, 1.0));
    for (cell_assessment& c : none.mu) c.axis = -1;
    for (cell_assessment& c : none.nu) c.axis = -1;
    EXPECT_FALSE(refine(program, none, 0.9, 100000, solver));
    EXPECT_EQ(program.columns(), columns);
}

} // namespace
