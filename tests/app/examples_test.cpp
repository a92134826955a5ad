// The integration examples as `occlp integrate` runs them, against their
// closed form, their first integral and trajectories computed in MPFR; and
// the CSV's decimals, read back exactly, still enclose the solutions. Every
// file of examples/ reads, and the benchmark problems' proved bounds stay
// below the optima their comments derive.
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <mpreal.h>

#include "integration_file.h"
#include "integration_output.h"
#include "occlp/moments/lifting.h"
#include "occlp/moments/moment_method.h"
#include "problem_file.h"

using namespace occlp;

namespace {

using mpfr::mpreal;
using planar_field = std::function<void(const mpreal&, const mpreal&, mpreal&, mpreal&)>;

integration_problem example(const char* name)
{
    return read_integration_file(std::string(OCCLP_EXAMPLES) + "/" + name + ".toml");
}

// The CSV of the boxes, each number read back exactly: per line, t and the
// lower and upper ends of each state.
std::vector<std::vector<mpreal>> csv_read_back(const integration_problem& problem, const std::vector<timed_box>& boxes)
{
    std::ostringstream out;
    write_enclosure_csv(out, problem.states, boxes);
    std::istringstream in(out.str());
    std::string line;
    std::getline(in, line); // the header
    std::vector<std::vector<mpreal>> rows;
    while (std::getline(in, line)) {
        std::vector<mpreal> row;
        std::istringstream fields(line);
        std::string field;
        while (std::getline(fields, field, ',')) row.emplace_back(field);
        rows.push_back(row);
    }
    return rows;
}

// A trajectory of a planar field by the classical Runge-Kutta method in
// MPFR, with steps (at most 2.5e-4 here) small enough that its error, about
// 1e-13, is far below the enclosures' own widths; sampled at the times `at`.
std::vector<std::pair<mpreal, mpreal>> reference_trajectory(const planar_field& f, mpreal x, mpreal y,
                                                            const std::vector<double>& at)
{
    const int substeps = 400;
    std::vector<std::pair<mpreal, mpreal>> points{{x, y}};
    for (std::size_t k = 1; k < at.size(); ++k) {
        const mpreal h = (mpreal(at[k]) - mpreal(at[k - 1])) / substeps;
        for (int s = 0; s < substeps; ++s) {
            mpreal a1, b1, a2, b2, a3, b3, a4, b4;
            f(x, y, a1, b1);
            f(x + h / 2 * a1, y + h / 2 * b1, a2, b2);
            f(x + h / 2 * a2, y + h / 2 * b2, a3, b3);
            f(x + h * a3, y + h * b3, a4, b4);
            x += h / 6 * (a1 + 2 * a2 + 2 * a3 + a4);
            y += h / 6 * (b1 + 2 * b2 + 2 * b3 + b4);
        }
        points.emplace_back(x, y);
    }
    return points;
}

// Trajectories from the corners and from random points of the initial box
// lie in every enclosure the CSV holds, up to the reference's own error.
void expect_trajectories_inside(const char* name, const planar_field& f)
{
    integration_problem problem = example(name);
    const std::vector<timed_box> boxes = integrate(problem);
    ASSERT_EQ(boxes.size(), static_cast<std::size_t>(*problem.steps) + 1);
    const auto rows = csv_read_back(problem, boxes);
    std::vector<double> times;
    for (const timed_box& b : boxes) times.push_back(b.t);
    const interval X = problem.initial.at_or_zero("x"), Y = problem.initial.at_or_zero("y");
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<std::pair<double, double>> starts = {
        {X.inf(), Y.inf()}, {X.sup(), Y.inf()}, {X.sup(), Y.sup()}, {X.inf(), Y.sup()}};
    for (int k = 0; k < 4; ++k)
        starts.emplace_back(X.inf() + unit(rng) * X.width(), Y.inf() + unit(rng) * Y.width());
    const int x_column = problem.states[0] == "x" ? 1 : 3, y_column = 4 - x_column;
    for (const auto& [x0, y0] : starts) {
        const auto path = reference_trajectory(f, x0, y0, times);
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const mpreal slack = 1e-12;
            EXPECT_LE(rows[k][x_column], path[k].first + slack) << name << " x at t = " << times[k];
            EXPECT_GE(rows[k][x_column + 1], path[k].first - slack) << name << " x at t = " << times[k];
            EXPECT_LE(rows[k][y_column], path[k].second + slack) << name << " y at t = " << times[k];
            EXPECT_GE(rows[k][y_column + 1], path[k].second - slack) << name << " y at t = " << times[k];
        }
    }
}

// x' = -2 t x: the set at t is the initial interval times exp(-t^2), exactly.
TEST(Examples, DecayEnclosesItsClosedFormTightly)
{
    mpreal::set_default_prec(200);
    integration_problem problem = example("decay");
    const std::vector<timed_box> boxes = integrate(problem);
    const auto rows = csv_read_back(problem, boxes);
    ASSERT_EQ(rows.size(), 61u);
    const interval X0 = problem.initial.at_or_zero("x");
    for (const auto& row : rows) {
        const mpreal decay = mpfr::exp(-row[0] * row[0]);
        const mpreal lower = mpreal(X0.inf()) * decay, upper = mpreal(X0.sup()) * decay;
        EXPECT_LE(row[1], lower) << "t = " << row[0];
        EXPECT_GE(row[2], upper) << "t = " << row[0];
        // Tight: within a millionth of the set's own width.
        EXPECT_LE((row[2] - row[1]) - (upper - lower), (upper - lower) * 1e-6) << "t = " << row[0];
    }
}

// The first integral H = x - ln x + y - ln y: each enclosure's H, enclosed in
// interval arithmetic, holds H of every start.
TEST(Examples, LotkaVolterraKeepsItsFirstIntegral)
{
    mpreal::set_default_prec(200);
    integration_problem problem = example("lotka_volterra");
    const std::vector<timed_box> boxes = integrate(problem);
    const expression H("x-ln(x)+y-ln(y)");
    const interval X = problem.initial.at_or_zero("x"), Y = problem.initial.at_or_zero("y");
    for (const timed_box& b : boxes) {
        const interval level = H.Evalue(b.box);
        for (const double x : {X.inf(), X.sup()})
            for (const double y : {Y.inf(), Y.sup()}) {
                domain start;
                start["x"] = interval(x);
                start["y"] = interval(y);
                EXPECT_TRUE(subset(H.Evalue(start), level)) << "t = " << b.t;
            }
    }
    expect_trajectories_inside("lotka_volterra", [](const mpreal& x, const mpreal& y, mpreal& dx, mpreal& dy) {
        dx = x * (1 - y);
        dy = y * (x - 1);
    });
}

TEST(Examples, CooperativeFieldEnclosesItsTrajectories)
{
    mpreal::set_default_prec(200);
    expect_trajectories_inside("cooperative", [](const mpreal& x, const mpreal& y, mpreal& dx, mpreal& dy) {
        dx = y * y - x;
        dy = x / 2 - y;
    });
}

// Every example is a problem file or an integration file that reads: the
// README sends users to them.
TEST(Examples, EveryFileReads)
{
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(OCCLP_EXAMPLES)) {
        if (entry.path().extension() != ".toml") continue;
        ++files;
        const std::string path = entry.path().string();
        try {
            read_problem_file(path);
        } catch (const file_error& as_problem) {
            EXPECT_NO_THROW(read_integration_file(path)) << as_problem.what();
        }
    }
    EXPECT_GT(files, 0);
}

// The benchmarks' optima were computed outside this program (closed forms,
// Riccati equations in 40 digits, shooting, a published value): the moment
// method's proved bound at its first orders must not pass them. They test
// what the closed-form examples do not: a state bound that binds
// (bryson_denham, whose bound must also pass 2, the optimum without it), a
// free final time and trigonometric dynamics (zermelo, pendulum), a discount
// that reads the time, four states, a quotient by a state (goddard), |u|
// (least_fuel), and constraints beyond the boxes. Orders up to 3 (2 for
// four states) take
// a fraction of a second each.
TEST(Examples, BenchmarkBoundsStayBelowTheirOptima)
{
    const struct {
        const char* name;
        int last_order;
        double bound_above; // what the bound must pass
    } cases[] = {
        {"lotka_volterra_fishing", 3, -HUGE_VAL}, {"rayleigh", 3, -HUGE_VAL}, {"van_der_pol_bounded", 3, -HUGE_VAL},
        {"discounted_lq", 3, -HUGE_VAL},          {"pendulum", 3, -HUGE_VAL}, {"zermelo", 3, -HUGE_VAL},
        {"bryson_denham", 3, 2.0},                {"spring_chain", 2, -HUGE_VAL},
        {"goddard", 2, -HUGE_VAL},                {"least_fuel", 3, 0.0},
        // Constraints beyond the boxes: a mixed one, a wall (which must
        // count: 2 without it), a disk of controls; an energy budget; an
        // infinite horizon.
        {"rayleigh_mixed", 3, -HUGE_VAL},         {"bryson_denham_wall", 3, 2.0},
        {"zermelo_disk", 3, 2.03},                {"energy_budget", 2, -1.0 - 1e-6},
        {"discounted_lq_infinite", 2, 0.78077},   {"obstacle", 2, 3.99},
    };
    for (const auto& c : cases) {
        const control_problem P = read_problem_file(std::string(OCCLP_EXAMPLES) + "/" + c.name + ".toml").problem;
        ASSERT_TRUE(P.known_optimal_cost) << c.name;
        moment_options options;
        options.last_order = c.last_order;
        options.max_seconds = 30.0;
        const moment_result r = solve_moments(P, options);
        EXPECT_LE(r.proved_bound, *P.known_optimal_cost) << c.name;
        EXPECT_GT(r.proved_bound, c.bound_above) << c.name;
        // In slabs of time, each slab's proof on its own share of the data,
        // its constraints and the faces between them, where slabs take the
        // problem (not an infinite horizon).
        if (lift(P).problem.infinite_horizon()) continue;
        options.pieces = 3;
        options.last_order = 2;
        EXPECT_LE(solve_moments(P, options).proved_bound, *P.known_optimal_cost) << c.name << " in slabs";
    }
}

} // namespace
