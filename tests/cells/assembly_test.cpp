// The assembly and solve stages: the program's centre-radius rows hold every
// coefficient interval, its keys name each column and row once, and the
// solver started from the last basis finds the optimum a cold start finds.
#include <cmath>
#include <set>

#include <gtest/gtest.h>

#include "control_problems.h"
#include "occlp/cells/assembly.h"
#include "occlp/cells/estimate.h"
#include "occlp/cells/refinement.h"
#include "occlp/cells/warm_solver.h"
#include "occlp/problem/turnpike_problem.h"

using namespace occlp;

namespace {

// The entry of column j in row i, 0 where the column has none.
double entry(const assembled_program& lp, int j, int i)
{
    for (int k = lp.start[j]; k < lp.start[j + 1]; ++k)
        if (lp.index[k] == i) return lp.element[k];
    return 0.0;
}

// Every corner column of mu: its centre and radius in each test function's
// rows hold the coefficient interval, whatever the rounding of the centre.
void expect_rows_hold_the_coefficients(const cell_program& program, const assembled_program& lp)
{
    int j = 0;
    for (const mu_tracked& K : program.mu())
        for (int corner = 0; corner < program.coefficients().mu_corners(); ++corner, ++j) {
            EXPECT_EQ(entry(lp, j, 0), 1.0);
            EXPECT_EQ(lp.objective[j], K.cost.at[corner].inf());
            for (std::size_t t = 0; t < program.tests().size(); ++t) {
                const interval& c = K.rows[t].at[corner];
                const double centre = entry(lp, j, centre_row(t)), radius = -entry(lp, j, centre_row(t) + 1);
                ASSERT_GE(radius, 0.0);
                EXPECT_LE(centre - radius, c.inf()) << "column " << j << ", test " << t;
                EXPECT_GE(centre + radius, c.sup()) << "column " << j << ", test " << t;
                // Below what CLP can work with, a centre moves into the band.
                EXPECT_TRUE(centre == 0.0 || std::fabs(centre) >= 1e-12);
            }
        }
    for (std::size_t t = 0; t < program.tests().size(); ++t) {
        const interval& b = program.tests()[t].rhs;
        const int i = centre_row(t);
        EXPECT_EQ(lp.row_lower[i], lp.row_upper[i]);
        EXPECT_LE(lp.row_lower[i] - lp.row_upper[i + 1], b.inf());
        EXPECT_GE(lp.row_lower[i] + lp.row_upper[i + 1], b.sup());
    }
}

TEST(Assembly, TheRowsHoldEveryCoefficientAndEachKeyIsOne)
{
    // u is cut (the cost is curved in it), the start is a box.
    const control_problem P = steering("u^2 + x^2", "0", interval(0.0, 0.25), interval(-0.5, 1.5), 1.0);
    cell_program program(P, 8, 8, 4);
    for (int round = 0; round < 3; ++round) {
        const assembled_program lp = assemble(program);
        expect_rows_hold_the_coefficients(program, lp);
        EXPECT_EQ(lp.columns(), program.columns());
        EXPECT_EQ(std::set<long long>(lp.column_keys.begin(), lp.column_keys.end()).size(), lp.column_keys.size());
        EXPECT_EQ(std::set<long long>(lp.row_keys.begin(), lp.row_keys.end()).size(), lp.row_keys.size());
        std::vector<int> every(program.mu().size(), 0), none(program.nu().size(), -1);
        for (std::size_t k = 0; k < every.size(); ++k) every[k] = static_cast<int>(k % 2);
        program.halve(every, none);
    }
}

TEST(WarmSolver, FromTheLastBasisAsFromScratch)
{
    const control_problem P = turnpike_control_problem();
    cell_program program(P, 12, 4, 16);
    warm_solver warm;
    for (int round = 0; round < 6; ++round) {
        const assembled_program lp = assemble(program);
        ASSERT_TRUE(warm.solve(lp));
        warm_solver cold;
        ASSERT_TRUE(cold.solve(lp));
        EXPECT_NEAR(warm.solution().objective, cold.solution().objective, 1e-9) << "round " << round;
        record_masses(program, warm.solution().column_values);
        double mass = 0.0;
        for (const mu_tracked& K : program.mu()) mass += K.mass;
        EXPECT_NEAR(mass, P.horizon, 1e-9);
        ASSERT_TRUE(refine(program, assess(program, warm.solution()), 0.9, 100000, warm));
        program.add_degrees(program.degree() + 2);
    }
}

} // namespace
