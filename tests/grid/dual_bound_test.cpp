#include <cmath>
#include <memory>
#include <random>
#include <sstream>
#include <vector>

#include <glpk.h>
#include <gtest/gtest.h>
#include <mpreal.h>

#include "occlp/grid/dual_bound.h"
#include "occlp/grid/turnpike.h"
#include "occlp/grid/vinter.h"
#include "test_support.h"

using namespace occlp;

namespace {

using problem_ptr = std::unique_ptr<glp_prob, void (*)(glp_prob*)>;

void add_row(glp_prob* lp, int type, double lb, double ub, const std::vector<double>& coefficients)
{
    const int i = glp_add_rows(lp, 1);
    glp_set_row_bnds(lp, i, type, lb, ub);
    std::vector<int> ind{0};
    std::vector<double> val{0.0};
    for (std::size_t k = 0; k < coefficients.size(); ++k) {
        ind.push_back(static_cast<int>(k) + 1);
        val.push_back(coefficients[k]);
    }
    glp_set_mat_row(lp, i, static_cast<int>(coefficients.size()), ind.data(), val.data());
}

// min x1 + 2 x2  s.t.  x1 + x2 >= 1,  x1 <= 3 (optionally),  x >= 0: optimum 1.
problem_ptr tiny(bool with_cap)
{
    problem_ptr lp(glp_create_prob(), glp_delete_prob);
    glp_set_obj_dir(lp.get(), GLP_MIN);
    glp_add_cols(lp.get(), 2);
    for (int j : {1, 2}) glp_set_col_bnds(lp.get(), j, GLP_LO, 0.0, 0.0);
    glp_set_obj_coef(lp.get(), 1, 1.0);
    glp_set_obj_coef(lp.get(), 2, 2.0);
    add_row(lp.get(), GLP_LO, 1.0, 0.0, {1.0, 1.0});
    if (with_cap) add_row(lp.get(), GLP_UP, 0.0, 3.0, {1.0, 0.0});
    return lp;
}

TEST(DualBound, ExactDualsGiveTheExactOptimum)
{
    const problem_ptr lp = tiny(true);
    const dual_bound bound = certify_lower_bound(lp.get(), {0.0, 1.0, 0.0});
    EXPECT_EQ(bound.value, 1.0);
    EXPECT_EQ(bound.unbounded_columns, 0);
}

TEST(DualBound, WrongOrNoisyDualsStillGiveValidSmallerBounds)
{
    const problem_ptr lp = tiny(true);
    // Too large: r1 = -0.1 needs x1 <= 3, proved by the second row.
    EXPECT_NEAR(certify_lower_bound(lp.get(), {0.0, 1.1, 0.0}).value, 1.1 - 0.3, 1e-12);
    EXPECT_LE(certify_lower_bound(lp.get(), {0.0, 1.1, 0.0}).value, 0.8);
    // Wrong signs are corrected to 0: the bound of y = 0 is 0.
    EXPECT_EQ(certify_lower_bound(lp.get(), {0.0, -1.0, 0.0}).value, 0.0);
    EXPECT_EQ(certify_lower_bound(lp.get(), {0.0, 1.0, 5.0}).value, 1.0);
    std::mt19937 rng(1);
    std::normal_distribution<double> noise(0.0, 0.3);
    for (int trial = 0; trial < 1000; ++trial) {
        const dual_bound bound = certify_lower_bound(lp.get(), {0.0, 1.0 + noise(rng), noise(rng)});
        ASSERT_TRUE(bound.available());
        EXPECT_LE(bound.value, 1.0);
    }
}

TEST(DualBound, NoBoundWithoutProvedColumnBounds)
{
    const problem_ptr lp = tiny(false);
    const dual_bound bound = certify_lower_bound(lp.get(), {0.0, 1.1});
    EXPECT_FALSE(bound.available());
    EXPECT_EQ(bound.unbounded_columns, 1);
    EXPECT_EQ(certify_lower_bound(lp.get(), {0.0, 1.0}).value, 1.0); // no negative reduced cost: fine
}

TEST(DualBound, ImpliedColumnBounds)
{
    problem_ptr lp(glp_create_prob(), glp_delete_prob);
    glp_add_cols(lp.get(), 4);
    for (int j = 1; j <= 4; ++j) glp_set_col_bnds(lp.get(), j, GLP_LO, 0.0, 0.0);
    glp_set_col_bnds(lp.get(), 4, GLP_DB, 0.0, 0.5);
    add_row(lp.get(), GLP_UP, 0.0, 2.0, {1.0, 1.0, 0.0, 0.0});   // x1, x2 <= 2
    add_row(lp.get(), GLP_LO, -1.0, 0.0, {0.0, -3.0, 0.0, 0.0}); // 3 x2 <= 1
    add_row(lp.get(), GLP_UP, 0.0, 5.0, {1.0, -1.0, 1.0, 0.0});  // mixed signs: proves nothing
    const std::vector<double> upper = proved_column_upper_bounds(lp.get());
    EXPECT_EQ(upper[1], 2.0);
    EXPECT_GE(upper[2], 1.0 / 3.0);
    EXPECT_LT(upper[2], 0.3334);
    EXPECT_EQ(upper[3], HUGE_VAL);
    EXPECT_EQ(upper[4], 0.5);
}

TEST(DualBound, ReportSaysWhatIsProved)
{
    std::ostringstream out;
    write_bound_report(out, dual_bound{3.0, 3.5, 0}, 4.0, "reference");
    EXPECT_NE(out.str().find("proved lower bound of the exact LP optimum: 3.00000000000e+00\n"), std::string::npos);
    EXPECT_NE(out.str().find("(not proved): 3.5"), std::string::npos);
    EXPECT_NE(out.str().find("WARNING"), std::string::npos);
    std::ostringstream fine;
    write_bound_report(fine, dual_bound{3.0, 3.0, 0}, 4.0, "reference");
    EXPECT_EQ(fine.str().find("WARNING"), std::string::npos);
}

// The example's program on a coarse grid: the bound holds the simplex's value
// to 1e-8 and the time and mass rows prove the column bounds 2 and 1.
TEST(DualBound, SmallGridOfTheExample)
{
    glp_term_out(GLP_OFF);
    const auto example = make_turnpike(20);
    vinter& p = *example;
    captured_stdout([&] { append_grid_rows(p); });
    p.run_simplex();
    ASSERT_EQ(glp_get_status(p.lp.get()), GLP_OPT);

    const std::vector<double> upper = proved_column_upper_bounds(p.lp.get());
    EXPECT_EQ(upper[1], 2.0);
    EXPECT_EQ(upper[400], 2.0);
    // nu <= 1 from the row of the constant; a step row may prove a hair less.
    for (int column : {401, 420}) {
        EXPECT_LE(upper[column], 1.0);
        EXPECT_GT(upper[column], 1.0 - 1e-12);
    }

    // GLPK's own duals leave reduced costs near -1e-9, worth about 1e-8 of
    // the bound; refined on the final basis they certify the value to 1e-8.
    const dual_bound raw = certify_lower_bound(p.lp.get(), refined_row_duals(p.lp.get(), 0));
    const dual_bound bound = certify_lower_bound(p.lp.get());
    ASSERT_TRUE(bound.available());
    EXPECT_LE(raw.value, bound.value);
    EXPECT_NEAR(bound.value, bound.lp_value, 1e-8 * std::fabs(bound.lp_value));
    // The simplex's value is itself rounded: the exact optimum, which the
    // bound proves from below, may exceed it by a few ulps of its residuals.
    EXPECT_LE(bound.value, bound.lp_value * (1 + 1e-9));
    EXPECT_FALSE(bound.contradicts_lp_value());
    EXPECT_LT(bound.value, 9.0 - 8.0 * std::log(2.0));
}

} // namespace
