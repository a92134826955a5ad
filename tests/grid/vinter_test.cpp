/*
 * Checks how a linear program over a grid is assembled in GLPK and what is written out from its
 * solution. The problem has one mu column per (u, x) cell, followed by one nu column per x cell;
 * constraint calls append rows, which read_row copies into dense vectors for comparison. Row pairs
 * are compared with the operator's enclosure at points of the cells. The tests of written scenes
 * run in a scratch directory, because the paths are relative, and several fix the columns first so
 * that the solution is known in advance.
 */
#include <glpk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "occlp/grid/hermite.h"
#include "occlp/grid/turnpike.h"
#include "occlp/grid/vinter.h"
#include "test_support.h"

using namespace occlp;

namespace {

// The driver's problem on a grid of n parts, with its columns; GLPK quiet.
std::unique_ptr<vinter> example(int n, double control_upper = 3.0, double state_upper = 7.0)
{
    // This switch belongs to the GLPK environment, not to one problem, so it also quietens
    // problems built earlier.
    glp_term_out(GLP_OFF);
    return make_turnpike(n, control_upper, state_upper);
}

// A copy detached from the program, so a row can still be compared after others are appended.
// Which bound counts depends on kind: ub for GLP_UP, lb for GLP_LO, both for GLP_DB.
struct row {
    std::string name;
    int kind;
    double lb, ub;
    std::vector<double> dense; // by column, 1-based (entry 0 unused)
};

row read_row(vinter& p, int i)
{
    glp_prob* lp = p.lp.get();
    const int columns = glp_get_num_cols(lp);
    // GLPK fills these arrays from index 1 and leaves entry 0 alone, hence the extra element.
    std::vector<int> ind(columns + 1);
    std::vector<double> val(columns + 1);
    const int len = glp_get_mat_row(lp, i, ind.data(), val.data());
    // GLPK returns a null name for an unnamed row, and a std::string must not be built from null,
    // so such a row reads as "". The Hermite rows are recognised this way.
    row r{glp_get_row_name(lp, i) ? glp_get_row_name(lp, i) : "", glp_get_row_type(lp, i), glp_get_row_lb(lp, i),
          glp_get_row_ub(lp, i), std::vector<double>(columns + 1, 0.0)};
    // Columns missing from the sparse row keep 0, so a test for a zero coefficient holds whether
    // or not the zero was stored.
    for (int k = 1; k <= len; ++k) r.dense[ind[k]] = val[k];
    return r;
}

// A file that cannot be opened reads as an empty string, so a missing output shows up as a failed
// comparison.
std::string file_text(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A final newline adds no entry: "a\nb\n" gives two lines. The size checks below therefore count
// written lines exactly.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Runs the body in a fresh directory that holds an "output" folder.
class InScratchDirectory : public ::testing::Test {
protected:
    // The old directory is recorded before chdir, since TearDown needs it to return. The "output"
    // folder must be made after chdir, as its path is relative.
    void SetUp() override
    {
        char path[] = "/tmp/occlp-vinter-XXXXXX";
        directory_ = mkdtemp(path);
        ASSERT_EQ(getcwd(previous_, sizeof previous_), previous_);
        ASSERT_EQ(chdir(directory_.c_str()), 0);
        mkdir("output", 0755);
    }
    void TearDown() override
    {
        // A recursive removal is needed because the directory holds the "output" folder and
        // whatever the test wrote there.
        std::system(("rm -rf '" + directory_ + "'").c_str());
        ASSERT_EQ(chdir(previous_), 0);
    }
    std::string directory_;
    char previous_[4096] = {};
};

TEST(Vinter, GridsOfTheExample)
{
    const auto p = example(250);
    ASSERT_EQ(p->mesh_mu.cells.size(), 62500u);
    EXPECT_EQ(p->mesh_nu.cells.size(), 250u);
    // The parts are 3 / 250 = 0.012 wide on u and 7 / 250 = 0.028 on x. Between cells 0 and 1 x
    // advances while u stays, so the cell of part i on u and j on x has index i * 250 + j.
    EXPECT_EQ(p->mesh_mu.cells[0].at_or_zero("u"), interval(0.0, 0.012));
    EXPECT_EQ(p->mesh_mu.cells[0].at_or_zero("x"), interval(0.0, 0.028));
    EXPECT_EQ(p->mesh_mu.cells[1].at_or_zero("u"), interval(0.0, 0.012));
    EXPECT_EQ(p->mesh_mu.cells[1].at_or_zero("x"), interval(0.028, 0.056));
    EXPECT_EQ(p->next_row, 1);

    // A control range reduced to the point 0 gives a single part on u, so 10 cells instead of 10 *
    // 10.
    const auto point_control = example(10, 0.0);
    EXPECT_EQ(point_control->mesh_mu.cells.size(), 10u);
    for (const domain& cell : point_control->mesh_mu.cells) EXPECT_EQ(cell.at_or_zero("u"), interval(0.0));
}

TEST(Vinter, ColumnsAndObjective)
{
    const auto p = example(250);
    glp_prob* lp = p->lp.get();
    EXPECT_STREQ(glp_get_prob_name(lp), "primal_relache");
    EXPECT_EQ(glp_get_obj_dir(lp), GLP_MIN);
    // 250 * 250 mu columns plus 250 nu columns. Column k belongs to mu cell k - 1, and column
    // 62500 + j to nu cell j - 1.
    ASSERT_EQ(p->cardinal_variable(), 62750);
    EXPECT_STREQ(glp_get_col_name(lp, 1), "mu1");
    EXPECT_STREQ(glp_get_col_name(lp, 2), "mu2");
    EXPECT_STREQ(glp_get_col_name(lp, 62500), "mu62500");
    EXPECT_STREQ(glp_get_col_name(lp, 62501), "nu1");
    EXPECT_STREQ(glp_get_col_name(lp, 62750), "nu250");
    EXPECT_EQ(glp_get_obj_coef(lp, 1), 0.0);
    EXPECT_EQ(glp_get_obj_coef(lp, 2), 0.028);
    for (int column : {1, 777, 62500, 62501, 62750}) {
        EXPECT_EQ(glp_get_col_type(lp, column), GLP_LO);
        EXPECT_EQ(glp_get_col_lb(lp, column), 0.0);
    }
    for (int column = 62501; column <= 62750; ++column) EXPECT_EQ(glp_get_obj_coef(lp, column), 0.0);
    // Each mu column costs a lower bound of x + u over its cell, its value at
    // the cell's lower corner rounded down.
    for (int column = 1; column <= 62500; ++column) {
        const domain& cell = p->mesh_mu.cells[column - 1];
        // Summed in long double, so that where this type is wider than double the corner is not
        // first rounded to the very value under test.
        const long double corner = static_cast<long double>(cell.at_or_zero("x").inf()) + cell.at_or_zero("u").inf();
        const double cost = glp_get_obj_coef(lp, column);
        ASSERT_LE(cost, corner) << column;
        ASSERT_GE(cost, corner - 1e-15L * (1 + corner)) << column;
    }
}

TEST(Vinter, TimeRows)
{
    const auto p = example(10);
    p->contraintes_temporelles();
    // The equation "total mu mass = 2" is stored as two inequalities, row 1 capping the sum at 2
    // and row 2 holding it at 2 or more. The nu columns take no part.
    for (int i : {1, 2}) {
        const row r = read_row(*p, i);
        EXPECT_EQ(r.name, i == 1 ? "temporelle_i" : "temporelle_s");
        EXPECT_EQ(r.kind, i == 1 ? GLP_UP : GLP_LO);
        EXPECT_EQ(i == 1 ? r.ub : r.lb, 2.0);
        for (int k = 1; k <= 100; ++k) EXPECT_EQ(r.dense[k], 1.0);
        for (int k = 101; k <= 110; ++k) EXPECT_EQ(r.dense[k], 0.0);
    }
    p->contraintes_temporelles(); // twice: two more identical rows
    EXPECT_EQ(read_row(*p, 3).name, "temporelle_i");
    EXPECT_EQ(p->cardinal_contraints(), 4);
    EXPECT_EQ(p->next_row, 5);
}

TEST(Vinter, LiouvilleRowOfTheConstant)
{
    const auto p = example(10);
    // For the constant 1 the derivative is 0, so the mu entries vanish, the nu entries are 1, and
    // the bound is the constant itself: the pair says that the nu masses sum to 1.
    EXPECT_EQ(captured_stdout([&] { p->contrainte("1", "0"); }), "1\n0\n");
    const row lower = read_row(*p, 1), upper = read_row(*p, 2);
    EXPECT_EQ(lower.name, "contrainte_i_0");
    EXPECT_EQ(upper.name, "contrainte_s_0");
    EXPECT_EQ(lower.kind, GLP_UP);
    EXPECT_EQ(lower.ub, 1.0);
    EXPECT_EQ(upper.kind, GLP_LO);
    EXPECT_EQ(upper.lb, 1.0);
    for (int k = 1; k <= 100; ++k) EXPECT_EQ(lower.dense[k], 0.0);
    for (int k = 101; k <= 110; ++k) EXPECT_EQ(upper.dense[k], 1.0);
}

TEST(Vinter, LiouvilleRowOfASquare)
{
    const auto p = example(10);
    EXPECT_EQ(captured_stdout([&] { p->contrainte("x^2", "x^2"); }), "x^2\n((-(1)))*(((2)*(x))*(1+(x)*((1)-(u))))\n");
    const row lower = read_row(*p, 1), upper = read_row(*p, 2);
    EXPECT_EQ(lower.name, "contrainte_i_x^2");
    EXPECT_EQ(upper.name, "contrainte_s_x^2");
    EXPECT_EQ(lower.ub, 0.0);
    EXPECT_EQ(upper.lb, 0.0);
    // The nu coefficients: x^2 over the state cells [0.7 j, 0.7 (j + 1)].
    EXPECT_EQ(lower.dense[101], 0.0);
    // The upper row takes the largest value on the cell and the lower row the smallest. Column 102
    // covers [0.7, 1.4], giving 1.4^2 = 1.96; column 110 covers [6.3, 7], giving 6.3^2 = 39.69.
    EXPECT_NEAR(upper.dense[102], 1.96, 1e-12);
    EXPECT_NEAR(lower.dense[110], 6.3 * 6.3, 1e-12);
}

// At points of a cell: the corners and the centre of the (u, x) cell.
std::vector<domain> points_of(const domain& cell)
{
    std::vector<domain> points;
    // A cell in u and x has 2^2 = 4 corners; a further variable would double this bound.
    for (int corner = 0; corner < 4; ++corner) points.push_back(cell.corner(corner));
    points.push_back(cell.center());
    return points;
}

// Every mu coefficient of a Liouville pair encloses the operator at the
// points of its cell: the lower row's entry is at most, the upper row's at
// least, the point's enclosure.
void expect_pair_encloses(const row& lower, const row& upper, const vinter& p,
                          const std::function<interval(double u, double x)>& op, const std::string& what)
{
    // k counts columns from 1 and the cells count from 0, hence k - 1. A failed ASSERT leaves this
    // helper at once, so a wrong row reports its first bad cell and not the rest.
    for (std::size_t k = 1; k <= p.mesh_mu.cells.size(); ++k) {
        for (const domain& point : points_of(p.mesh_mu.cells[k - 1])) {
            const interval value = op(point.at_or_zero("u").inf(), point.at_or_zero("x").inf());
            ASSERT_LE(lower.dense[k], value.inf()) << what << " cell " << k;
            ASSERT_GE(upper.dense[k], value.sup()) << what << " cell " << k;
        }
    }
}

// The monomial pairs: -(d phi/dx) f with f = 1 + x (1 - u).
TEST(Vinter, MonomialRowsEncloseTheirOperator)
{
    const auto p = example(10);
    // The upper degree is excluded, so this adds degrees 1 to 5. With two rows per degree, degree
    // 3 sits in rows 5 and 6.
    captured_stdout([&] { p->construit_contraintes(1, 6); });
    for (int degree = 1; degree <= 5; ++degree) {
        const row lower = read_row(*p, 2 * degree - 1), upper = read_row(*p, 2 * degree);
        expect_pair_encloses(
            lower, upper, *p,
            [degree](double u, double x) {
                // The reference is computed on point intervals, so its own rounding error is
                // carried in the result and the comparison needs no tolerance.
                const interval X(x), U(u);
                const interval f = interval(1.0) + X * (interval(1.0) - U);
                return interval(-degree) * power(X, degree - 1) * f;
            },
            "x^" + std::to_string(degree));
    }
}

// A smooth step's pair: -s'(x) f, with s' taken as 0 outside the window.
TEST(Vinter, HermiteRowsEncloseTheirOperator)
{
    const auto p = example(10);
    // Up to rounding, both ends lie on cell edges, 3 * 0.7 and 6 * 0.7, so the sampled corners
    // include the places where the slope changes formula.
    const double a = 2.1, b = 4.2;
    domain window;
    window["x"] = interval(a, b);
    p->contrainte_hermite(window);
    const row lower = read_row(*p, 1), upper = read_row(*p, 2);
    expect_pair_encloses(
        lower, upper, *p,
        [a, b](double u, double x) {
            const interval X(x), U(u);
            const interval f = interval(1.0) + X * (interval(1.0) - U);
            const interval width = interval(b) - interval(a);
            // The slope written in x instead of the scaled variable: at the middle, x = 3.15, it
            // is 6 * 1.05 * 1.05 / 2.1^3, about 0.714, which equals 1.5 / 2.1.
            const interval slope =
                (x <= a || x >= b) ? interval(0.0)
                                   : interval(6.0) * (X - interval(a)) * (interval(b) - X) / (width * width * width);
            return interval(-1.0) * slope * f;
        },
        "step on [2.1, 4.2]");
}

TEST(Vinter, MonomialSchedule)
{
    const auto p = example(4);
    // Equal limits describe an empty range of degrees: nothing is printed and no row is added.
    EXPECT_EQ(captured_stdout([&] { p->construit_contraintes(1, 1); }), "");
    EXPECT_EQ(p->cardinal_contraints(), 0);
    const std::vector<std::string> printed = lines_of(captured_stdout([&] { p->construit_contraintes(1, 6); }));
    // Two lines are printed per degree, the monomial and then its operator, so x^5 is at index 2 *
    // (5 - 1) = 8.
    EXPECT_EQ(printed.size(), 10u);
    EXPECT_EQ(printed[0], "x^1");
    EXPECT_EQ(printed[8], "x^5");
    EXPECT_EQ(p->cardinal_contraints(), 10);
    EXPECT_EQ(read_row(*p, 10).name, "contrainte_s_x^5");
}

TEST(Vinter, HermiteFamilies)
{
    const auto p = example(10);
    EXPECT_EQ(captured_stdout([&] { p->construit_contraintes_hermites(1, 30); }), "-------------\n");
    // 122 rows are 61 pairs. The inner pair read below skips 31 pairs and then 5 more, which puts
    // it in rows 73 and 74.
    EXPECT_EQ(p->cardinal_contraints(), 122);
    // The first window lies below the state interval: its pair says sum nu = 1.
    const row lower = read_row(*p, 1), upper = read_row(*p, 2);
    EXPECT_EQ(lower.name, "");
    EXPECT_EQ(lower.kind, GLP_UP);
    EXPECT_EQ(lower.ub, 1.0);
    EXPECT_EQ(upper.lb, 1.0);
    // The step has already reached 1 on the whole state interval, so its slope, and with it the mu
    // coefficients, is 0.
    for (int k = 1; k <= 100; ++k) EXPECT_EQ(upper.dense[k], 0.0);
    for (int k = 101; k <= 110; ++k) EXPECT_EQ(upper.dense[k], 1.0);
    // A window inside the state interval: the initial state 0 lies left of
    // it, so both bounds are 0, and the slope has the sign of -f on the cells
    // of the window.
    const row inner_lower = read_row(*p, 2 * 31 + 2 * 5 + 1), inner_upper = read_row(*p, 2 * 31 + 2 * 5 + 2);
    EXPECT_EQ(inner_lower.ub, 0.0);
    EXPECT_EQ(inner_upper.lb, 0.0);
    // Column 10 is part 0 on u and the last part on x, where f is at least 1 + 6.3 * 0.7 = 5.41.
    // Column 93 = 9 * 10 + 3 is the last part on u, where f is at most 1 - 1.4 * 1.7 = -1.38.
    EXPECT_LT(inner_lower.dense[10], 0.0); // u in [0, 0.3], x in [6.3, 7]: f > 0
    EXPECT_GT(inner_lower.dense[93], 0.0); // u in [2.7, 3], x in [1.4, 2.1]: f < 0
    EXPECT_EQ(inner_upper.dense[91], 0.0); // x in [0, 0.7] lies left of the window [7/6, 49/6]

    std::string six_separators;
    for (int k = 0; k < 6; ++k) six_separators += "-------------\n";
    EXPECT_EQ(captured_stdout([&] { p->construit_contraintes_hermites(6, 25); }), six_separators);
    EXPECT_EQ(p->cardinal_contraints(), 122 + 352);
    EXPECT_EQ(p->next_row, 122 + 352 + 1);
    EXPECT_THROW(p->construit_contraintes_hermites(0, 5), std::invalid_argument);
    EXPECT_THROW(p->construit_contraintes_hermites(3, 0), std::invalid_argument);
}

// The Hermite rows enclose the field on every cell once per grid; a new field
// must not reuse the enclosures of the old one.
TEST(Vinter, HermiteRowsFollowAChangedField)
{
    const auto p = example(10);
    domain window;
    window["x"] = interval(0.0, 7.0);
    p->contrainte_hermite(window);
    // The field is replaced between two calls with the same window, so rows 1 and 3 differ only
    // through the field.
    p->dynamics.set_component("x", expression("5"));
    p->contrainte_hermite(window);
    const row with_old = read_row(*p, 1), with_new = read_row(*p, 3);
    // -s'(K) f(K) on the cell u in [0, 0.3], x in [0.7, 1.4], where f = 5 now.
    const hermite step(window.at_or_zero("x"));
    // The comparison below is exact, so regrouping these factors could change the last bit and
    // fail the test.
    const interval expected = step.evalue_prime(interval(0.7, 1.4)) * interval(5.0) * interval(-1.0);
    EXPECT_EQ(with_new.dense[2], expected.inf());
    EXPECT_NE(with_new.dense[2], with_old.dense[2]);
}

TEST(Vinter, DiracRow)
{
    const auto p = example(250);
    EXPECT_EQ(p->dirac_final(), "");
    const row r = read_row(*p, 1);
    EXPECT_EQ(r.name, "dirac");
    EXPECT_EQ(r.kind, GLP_DB);
    // The equation "nu masses sum to 1" is kept as one row with a narrow band of 1e-11 on either
    // side.
    EXPECT_EQ(r.lb, 1.0 - 1e-11);
    EXPECT_EQ(r.ub, 1.0 + 1e-11);
    // With null arrays GLPK returns just the number of stored coefficients; 250 means one per nu
    // column and none for mu.
    EXPECT_EQ(glp_get_mat_row(p->lp.get(), 1, nullptr, nullptr), 250);
    EXPECT_EQ(r.dense[62500], 0.0);
    EXPECT_EQ(r.dense[62501], 1.0);
    EXPECT_EQ(r.dense[62750], 1.0);
}

// Masses are fixed through column bounds, so the simplex has nothing to choose.
void fix_masses(vinter& p, const std::vector<std::pair<int, double>>& masses)
{
    // Everything is first fixed at 0, so columns not listed carry no mass and the masses of an
    // earlier call are cleared. An empty list therefore gives an empty solution.
    for (int column = 1; column <= p.cardinal_variable(); ++column)
        glp_set_col_bnds(p.lp.get(), column, GLP_FX, 0.0, 0.0);
    for (const auto& [column, mass] : masses) glp_set_col_bnds(p.lp.get(), column, GLP_FX, mass, mass);
}

TEST_F(InScratchDirectory, SceneLines)
{
    const auto p = example(250);
    // The masses lie around the drawing limit: in mu, 0.0001 leaves no box and 0.00015 does, while
    // 0.00015 in nu column 62502 leaves none.
    fix_masses(*p, {{2, 0.25}, {3, 0.0001}, {4, 0.00015}, {62501, 1.0}, {62502, 0.00015}});
    const double value = p->solve("scene.pov");
    EXPECT_NEAR(value, 0.25 * 0.028 + 0.00015 * 0.084 + 0.0001 * 0.056, 1e-12);
    const std::vector<std::string> lines = lines_of(file_text("output/scene.pov"));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "object{ Superboxvide(0,0,0,20,70,12,1,0.01 ) }");
    // Column 2 is u in [0, 0.012], x in [0.028, 0.056]. The scene multiplies x by 10 and u by 4,
    // giving 0.28, 0.56 and 0.048, and writes one minus the mass, 1 - 0.25 = 0.75.
    EXPECT_EQ(lines[1], "object{ Superbox(0,0.28,0,0,0.56,0.048,0.75,0.01 ) }");
    EXPECT_EQ(lines[2], "object{ Superbox(0,0.84,0,0,1.12,0.048,0.99985,0.01 ) }");
    EXPECT_EQ(lines[3], "// ici nu ---------");
    EXPECT_EQ(lines[4], "object{ Superbox(-0.01,0,-0.01,0.1,0.28,0.01,0,0.02 ) }");

    fix_masses(*p, {});
    p->solve("empty.pov");
    EXPECT_EQ(file_text("output/empty.pov"), "object{ Superboxvide(0,0,0,20,70,12,1,0.01 ) }\n// ici nu ---------\n");
}

TEST_F(InScratchDirectory, SceneWithoutAnOutputDirectoryIsReported)
{
    rmdir("output");
    const auto p = example(4);
    const std::string errors = captured_stderr([&] { p->solve("turnpike.pov"); });
    EXPECT_NE(errors.find("cannot write the scene \"output/turnpike.pov\""), std::string::npos) << errors;
    // The failed write must be reported without creating the folder.
    EXPECT_NE(access("output", F_OK), 0);
}

TEST_F(InScratchDirectory, AnInfeasibleProgramIsReported)
{
    const auto p = example(4);
    p->contraintes_temporelles();
    p->dirac_final();
    // Row 1 is the upper time row, with coefficient 1 on the mu columns. Those are bounded below
    // by 0, so their sum cannot reach -1.
    glp_set_row_bnds(p->lp.get(), 1, GLP_UP, 0.0, -1.0); // total mass <= -1
    const std::string errors = captured_stderr([&] { p->solve("turnpike.pov"); });
    EXPECT_NE(errors.find("did not end with an optimal solution"), std::string::npos) << errors;
}

TEST_F(InScratchDirectory, KnownOptimalTrajectory)
{
    const auto p = example(250);
    double cost = 0.0;
    EXPECT_EQ(captured_stdout([&] { cost = p->test_vrai_solution(); }), "\n");
    const std::vector<std::string> lines = lines_of(file_text("output/vrai.pov"));
    ASSERT_EQ(lines.size(), 251u);
    EXPECT_EQ(lines[0], "object{ Superboxvide(0,0,0,10,7,9,1,0.01 ) }");
    EXPECT_EQ(lines[1], "object{ Superbox(0,0,0,0,0.028,0.036,0,0.01 ) }");
    // The middle arc u = 2, x = 1 sits in the cell of part 166 on u and 35 on x.
    const domain& middle = p->mesh_mu.cells[166 * 250 + 35];
    std::ostringstream expected;
    expected << "object{ Superbox(0," << middle.at_or_zero("x").inf() << ',' << 3.0 * middle.at_or_zero("u").inf()
             << ",0," << middle.at_or_zero("x").sup() << ',' << 3.0 * middle.at_or_zero("u").sup() << ",0,0.01 ) }";
    EXPECT_EQ(lines[1 + 100], expected.str());
    // The cost of the trajectory on the grid's lower ends, below 9 - 8 ln 2.
    EXPECT_LT(cost, 9.0 - 8.0 * std::log(2.0));
    EXPECT_GT(cost, 9.0 - 8.0 * std::log(2.0) - 0.05);
}

TEST_F(InScratchDirectory, TrajectoryPointsOutsideTheGridAreSkipped)
{
    const auto p = example(250, 3.0, 2.0); // the last arc rises to x = 3, above the grid
    captured_stdout([&] { p->test_vrai_solution(); });
    const std::vector<std::string> lines = lines_of(file_text("output/vrai.pov"));
    // Points above the grid leave no box, so the full 251 lines are not reached, yet those inside
    // are still drawn.
    EXPECT_GT(lines.size(), 200u);
    EXPECT_LT(lines.size(), 251u);
}

TEST_F(InScratchDirectory, ListingsOfTheSolution)
{
    const auto p = example(2);
    // Two parts per axis give 4 mu and 2 nu columns, so column 1 is the first mu cell and column 6
    // the second nu cell.
    fix_masses(*p, {{1, 0.5}, {6, 1.0}});
    p->solve("s.pov");
    EXPECT_EQ(captured_stdout([&] { p->show_result(); }),
              "// ici mu ---------\nu[0, 1.5]\nx[0, 3.5]\n0.5\nu[0, 1.5]\nx[3.5, 7]\n0\nu[1.5, 3]\nx[0, 3.5]\n0\n"
              "u[1.5, 3]\nx[3.5, 7]\n0\n// ici nu ---------\nx[0, 3.5]\n0\nx[3.5, 7]\n1\n");
    p->solution_to_gnuplot("mu.txt");
    // The file holds the mu masses alone, as a 2 x 2 table; the nu mass of 1 does not appear.
    EXPECT_EQ(file_text("mu.txt"), "0.5 0 \n0 0 \n");
}

} // namespace
