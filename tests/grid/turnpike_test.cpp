#include <glpk.h>

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "occlp/grid/dual_bound.h"
#include "occlp/grid/turnpike.h"
#include "test_support.h"

using namespace occlp;

namespace {

// The example on a 20 x 20 grid, solved by GLPK and by CLP: the same optimum,
// and a bound proved from the basis CLP hands to GLPK as tight as GLPK's own.
TEST(Turnpike, BothSolversAgreeOnASmallGrid)
{
    glp_term_out(GLP_OFF);
    const auto by_glpk = make_turnpike(20), by_clp = make_turnpike(20);
    captured_stdout([&] {
        append_grid_rows(*by_glpk);
        append_grid_rows(*by_clp);
    });
    EXPECT_EQ(by_glpk->cardinal_variable(), 420);
    EXPECT_EQ(by_glpk->cardinal_contraints(), 970);

    by_glpk->run_simplex();
    const double glpk_value = glp_get_obj_val(by_glpk->lp.get());
    std::string log;
    log = captured_stderr([&] { by_clp->run_clp(); });
    EXPECT_NE(log.find("Optimal"), std::string::npos) << log;

    const dual_bound bound = certify_lower_bound(by_clp->lp.get());
    double clp_value = 0.0;
    for (int j = 1; j <= by_clp->cardinal_variable(); ++j)
        clp_value += glp_get_obj_coef(by_clp->lp.get(), j) * by_clp->column_value(j);
    EXPECT_NEAR(clp_value, glpk_value, 1e-7 * std::fabs(glpk_value));
    ASSERT_TRUE(bound.available());
    EXPECT_NEAR(bound.value, glpk_value, 1e-8 * std::fabs(glpk_value));
    EXPECT_LT(bound.value, turnpike_optimal_cost());
}

} // namespace
