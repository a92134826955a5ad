#include <glpk.h>

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "occlp/grid/dual_bound.h"
#include "occlp/grid/grid_relaxation.h"
#include "occlp/grid/turnpike.h"
#include "control_problems.h"
#include "test_support.h"

using namespace occlp;

namespace {

// Where a cell of the mesh holds the point.
int cell_of(const mesh& grid, const domain& point)
{
    for (std::size_t k = 0; k < grid.cells.size(); ++k) {
        bool inside = true;
        for (const auto& [name, value] : point) inside = inside && subset(value, grid.cells[k].at_or_zero(name));
        if (inside) return static_cast<int>(k);
    }
    return -1;
}

// From any start x0 of a start box, the trajectory that rests there (u = 0
// under x' = u) has the measures T delta(x0, 0) and delta(x0): every row of
// the program must hold for them, the rows of test functions that grow
// across the box included. Rows paired end with end, as for a point start,
// would cut off starts at the box's upper end.
TEST(GridRelaxation, EveryStartOfTheStartBoxSatisfiesEveryRow)
{
    glp_term_out(GLP_OFF);
    const double T = 2.0;
    const control_problem P = steering("u^2", "0", interval(0.5, 1.0), interval(-0.5, 1.5), T);
    const auto program = make_grid_relaxation(P, 10);
    captured_stdout([&] { append_grid_rows(*program); });
    glp_prob* lp = program->lp.get();
    const int rows = glp_get_num_rows(lp), columns = glp_get_num_cols(lp);
    for (const double x0 : {0.5, 0.61, 0.77, 0.999, 1.0}) {
        SCOPED_TRACE(x0);
        domain rest;
        rest["x"] = interval(x0);
        rest["u"] = interval(0.0);
        const int mu = cell_of(program->mesh_mu, rest);
        domain end;
        end["x"] = interval(x0);
        const int nu = cell_of(program->mesh_nu, end);
        ASSERT_GE(mu, 0);
        ASSERT_GE(nu, 0);
        std::vector<double> mass(columns + 1, 0.0);
        mass[mu + 1] = T;
        mass[static_cast<int>(program->mesh_mu.cells.size()) + nu + 1] = 1.0;
        std::vector<int> ind(columns + 1);
        std::vector<double> val(columns + 1);
        for (int i = 1; i <= rows; ++i) {
            const int length = glp_get_mat_row(lp, i, ind.data(), val.data());
            double sum = 0.0;
            for (int k = 1; k <= length; ++k) sum += val[k] * mass[ind[k]];
            const double slack = 1e-12 * (1.0 + std::fabs(sum));
            if (glp_get_row_type(lp, i) == GLP_UP) {
                EXPECT_LE(sum, glp_get_row_ub(lp, i) + slack) << "row " << i;
            } else if (glp_get_row_type(lp, i) == GLP_LO) {
                EXPECT_GE(sum, glp_get_row_lb(lp, i) - slack) << "row " << i;
            }
        }
    }
}

// The file's horizon is the total mass of mu; the terminal measure lives on
// the terminal box's cells (one cell for a point), and the proved bounds
// stay below the closed forms.
TEST(GridRelaxation, TakesTheProblemsHorizonAndTerminalBox)
{
    glp_term_out(GLP_OFF);
    struct Case {
        control_problem P;
        double optimum;
    };
    const Case cases[] = {
        // Any start in [0.5, 1], cost u^2 + x(T)^2 over T = 2: x0^2 / (1 + T).
        {steering("u^2", "x^2", interval(0.5, 1.0), interval(-0.5, 1.5), 2.0), 0.25 / 3.0},
        // From 1 to a terminal box [-0.5, 0.25] at the cost of u^2: 0.75^2.
        {steering("u^2", "0", interval(1.0), interval(-0.5, 0.25), 1.0), 0.5625},
        // From 1 to the point 0 in time 1: 1.
        {steering("u^2", "0", interval(1.0), interval(0.0), 1.0), 1.0},
    };
    for (const Case& c : cases) {
        const auto program = make_grid_relaxation(c.P, 24);
        captured_stdout([&] { append_grid_rows(*program); });
        const interval XT = c.P.states[0].terminal;
        EXPECT_EQ(program->mesh_nu.cells.size(), XT.isPoint() ? 1u : 24u);
        EXPECT_EQ(program->mesh_nu.cells.front().at_or_zero("x").inf(), XT.inf());
        EXPECT_EQ(program->mesh_nu.cells.back().at_or_zero("x").sup(), XT.sup());
        EXPECT_EQ(glp_get_row_ub(program->lp.get(), 1), c.P.horizon);
        program->run_simplex();
        const dual_bound bound = certify_lower_bound(program->lp.get());
        ASSERT_TRUE(bound.available());
        EXPECT_LE(bound.value, c.optimum);
        EXPECT_GT(bound.value, c.optimum - 0.5) << "a bound too weak to say anything";
    }
}

// A field whose constants have more than six digits: the operators of its
// rows keep them whole (joined as texts they would read 0.123457), so the
// coefficients of x^1's pair hold -f at the corners of every cell.
TEST(GridRelaxation, OperatorsKeepEveryDigitOfTheField)
{
    glp_term_out(GLP_OFF);
    control_problem P = steering("u^2", "0", interval(1.0), interval(-0.5, 1.5), 1.0);
    P.states[0].dynamics = expression("0.1234567891*u");
    const auto program = make_grid_relaxation(P, 8);
    captured_stdout([&] { append_grid_rows(*program); });
    glp_prob* lp = program->lp.get();
    glp_create_index(lp);
    const int lower_row = glp_find_row(lp, "contrainte_i_x^1"), upper_row = glp_find_row(lp, "contrainte_s_x^1");
    ASSERT_GT(lower_row, 0);
    ASSERT_GT(upper_row, 0);
    const int columns = glp_get_num_cols(lp);
    auto dense = [&](int row) {
        std::vector<int> ind(columns + 1);
        std::vector<double> val(columns + 1), values(columns + 1, 0.0);
        const int length = glp_get_mat_row(lp, row, ind.data(), val.data());
        for (int k = 1; k <= length; ++k) values[ind[k]] = val[k];
        return values;
    };
    const std::vector<double> lower = dense(lower_row), upper = dense(upper_row);
    for (std::size_t k = 0; k < program->mesh_mu.cells.size(); ++k) {
        const interval u = program->mesh_mu.cells[k].at_or_zero("u");
        for (const double corner : {u.inf(), u.sup()}) {
            const double minus_f = -0.1234567891 * corner; // exact enough: the enclosure is outward
            EXPECT_LE(lower[k + 1], minus_f) << "cell " << k << ", u = " << corner;
            EXPECT_GE(upper[k + 1], minus_f) << "cell " << k << ", u = " << corner;
        }
    }
}

TEST(GridRelaxation, ReadsTheStateAsXAndTheControlAsU)
{
    control_problem P = steering("u^2", "0", interval(1.0), interval(0.0), 1.0);
    P.states[0].name = "y";
    EXPECT_THROW(make_grid_relaxation(P, 4), std::invalid_argument);
}

} // namespace
