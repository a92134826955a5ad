// The corner coefficients hold the true ones: at sampled points of cells the
// exact integrand lies in the interpolation of the corners' intervals, and
// the example's exact optimal measures satisfy every row. Exact values in
// MPFR.
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <mpreal.h>

#include "occlp/cells/chebyshev_series.h"
#include "occlp/cells/corner_cells.h"
#include "occlp/problem/turnpike_problem.h"

using namespace occlp;

namespace {

using mpfr::mpreal;

// An interval holding the real number v.
interval enclosure(const mpreal& v)
{
    const double d = v.toDouble();
    return interval(std::nextafter(d, -HUGE_VAL), std::nextafter(d, HUGE_VAL));
}

bool holds(const interval& x, const mpreal& v) { return x.inf() <= v && v <= x.sup(); }

// sum_k c_k T_k(s) and its derivative in x, s = (2 x - a - b) / (b - a).
struct exact_series {
    double a, b;
    std::vector<double> c;

    mpreal scaled(const mpreal& x) const { return (2 * x - a - b) / (mpreal(b) - a); }
    mpreal value(const mpreal& x) const
    {
        const mpreal s = scaled(x);
        mpreal t0 = 1, t1 = s, sum = c[0] * t0;
        for (std::size_t k = 1; k < c.size(); ++k) {
            sum += c[k] * t1;
            const mpreal t2 = 2 * s * t1 - t0;
            t0 = t1;
            t1 = t2;
        }
        return sum;
    }
    // T_k' = k U_{k-1}.
    mpreal slope(const mpreal& x) const
    {
        const mpreal s = scaled(x);
        mpreal u0 = 1, u1 = 2 * s, sum = 0;
        for (std::size_t k = 1; k < c.size(); ++k) {
            sum += c[k] * static_cast<double>(k) * u0;
            const mpreal u2 = 2 * s * u1 - u0;
            u0 = u1;
            u1 = u2;
        }
        return sum * 2 / (mpreal(b) - a);
    }
    chebyshev_series series() const
    {
        chebyshev_series phi({interval(a, b)});
        for (std::size_t k = 0; k < c.size(); ++k)
            phi.add(interval(c[k]), chebyshev_series::basis({interval(a, b)}, {static_cast<int>(k)}));
        return phi;
    }
};

// Basis functions of low and high degree, and a random combination.
std::vector<exact_series> test_series(double a, double b, std::mt19937& rng)
{
    std::vector<exact_series> all;
    for (const int k : {1, 2, 5, 13, 24}) {
        exact_series T{a, b, std::vector<double>(k + 1, 0.0)};
        T.c[k] = 1.0;
        all.push_back(T);
    }
    std::uniform_real_distribution<double> coefficient(-1.0, 1.0);
    exact_series mix{a, b, std::vector<double>(21)};
    for (double& ck : mix.c) ck = coefficient(rng);
    all.push_back(mix);
    return all;
}

// A problem's data in MPFR, beside the expressions the coefficients read.
struct exact_problem {
    control_problem P;
    std::function<mpreal(const mpreal&, const mpreal&)> f, l;
    std::function<mpreal(const mpreal&)> m;
};

std::vector<exact_problem> exact_problems()
{
    control_problem curved = turnpike_control_problem();
    curved.name = "curved";
    curved.states[0].dynamics = expression("sin(x)*u^2-exp(-x)");
    curved.running_cost = expression("(cosh(x)*u)^2+sqrt(1+x^2)");
    curved.terminal_cost = expression("atan(x)*x");
    return {
        {turnpike_control_problem(), [](const mpreal& x, const mpreal& u) { return 1 + x * (1 - u); },
         [](const mpreal& x, const mpreal& u) { return x + u; }, [](const mpreal&) { return mpreal(0); }},
        {curved, [](const mpreal& x, const mpreal& u) { return mpfr::sin(x) * u * u - mpfr::exp(-x); },
         [](const mpreal& x, const mpreal& u) { return mpfr::pow(mpfr::cosh(x) * u, 2) + mpfr::sqrt(1 + x * x); },
         [](const mpreal& x) { return mpfr::atan(x) * x; }},
    };
}

// The coefficients of a cell K of mu and of the cell X_K of nu: the costs
// and each test function's rows.
struct cell_coefficients {
    corner_values cost, terminal;
    std::vector<corner_values> rows, terminal_rows;
};

cell_coefficients coefficients_on(const corner_coefficients& coefficients, const mu_cell& K,
                                  const std::vector<chebyshev_series>& tests)
{
    const nu_cell J{K.x};
    const cell_data data = coefficients.data(K);
    const terminal_data terminal = coefficients.data(J);
    cell_coefficients c{coefficients.running_cost(K), coefficients.terminal_cost(J), {}, {}};
    for (const chebyshev_series& phi : tests) {
        c.rows.push_back(coefficients.liouville(data, phi));
        c.terminal_rows.push_back(coefficients.terminal_value(terminal, phi));
    }
    return c;
}

// The linear interpolation weights of t in [t0, t1].
std::array<interval, 2> weights(const interval& side, const mpreal& t)
{
    const mpreal h = mpreal(side.sup()) - side.inf();
    return {enclosure((side.sup() - t) / h), enclosure((t - side.inf()) / h)};
}

// At sampled points of random cells, g(p) lies in sum_ab la(x) lb(u) [coef_ab]
// for the running cost and every test function's Liouville integrand, and
// likewise on terminal cells.
TEST(CornerCells, EveryCellHoldsItsIntegrandsAtSampledPoints)
{
    mpreal::set_default_prec(200);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int checked = 0;
    for (const exact_problem& E : exact_problems()) {
        const control_problem& P = E.P;
        // Tables kept per cell (as the relaxation keeps them, to degree 24)
        // on odd trials, each series' own on even ones.
        const corner_coefficients with_tables(P, 24), without_tables(P);
        const double x0 = P.states[0].bounds.inf(), x1 = P.states[0].bounds.sup();
        const double u0 = P.control_bounds.inf(), u1 = P.control_bounds.sup();
        const std::vector<exact_series> series = test_series(x0, x1, rng);
        std::vector<chebyshev_series> tests;
        for (const exact_series& s : series) tests.push_back(s.series());
        for (int trial = 0; trial < 40; ++trial) {
            const corner_coefficients& coefficients = trial % 2 ? with_tables : without_tables;
            // Cells from wide to narrow, anywhere in the box.
            const double hx = (x1 - x0) * std::pow(0.5, 1 + trial % 8), hu = (u1 - u0) * std::pow(0.5, trial % 3);
            const double xa = x0 + (x1 - x0 - hx) * unit(rng), ua = u0 + (u1 - u0 - hu) * unit(rng);
            const mu_cell K{{interval(xa, xa + hx)}, interval(ua, ua + hu)};
            const auto [cost, terminal, rows, terminal_rows] = coefficients_on(coefficients, K, tests);
            for (int sample = 0; sample < 12; ++sample) {
                const mpreal x = xa + hx * (sample < 4 ? sample % 2 : unit(rng));
                const mpreal u = ua + hu * (sample < 4 ? sample / 2 : unit(rng));
                const std::array<interval, 2> lx = weights(K.x[0], x), lu = weights(K.u, u);
                auto interpolated = [&](const corner_values& c) {
                    interval sum(0.0);
                    for (int corner = 0; corner < 4; ++corner)
                        sum = sum + lx[corner & 1] * lu[corner >> 1] * c.at[corner];
                    return sum;
                };
                auto interpolated_nu = [&](const corner_values& c) { return lx[0] * c.at[0] + lx[1] * c.at[1]; };
                ASSERT_TRUE(holds(interpolated(cost), E.l(x, u))) << P.name << " cost at " << x << ", " << u;
                ASSERT_TRUE(holds(interpolated_nu(terminal), E.m(x))) << P.name << " terminal cost at " << x;
                for (std::size_t t = 0; t < tests.size(); ++t) {
                    ASSERT_TRUE(holds(interpolated(rows[t]), series[t].slope(x) * E.f(x, u)))
                        << P.name << " test function " << t << " on " << K.x[0] << " x " << K.u << " at " << x << ", "
                        << u;
                    ASSERT_TRUE(holds(interpolated_nu(terminal_rows[t]), series[t].value(x)))
                        << P.name << " terminal value of test function " << t << " at " << x;
                    ++checked;
                }
            }
        }
    }
    EXPECT_GT(checked, 5000);
}

// The example's optimal trajectory: u = 0 while x rises from 0 to 1, the
// singular arc x = 1, u = 2 for 2 - 2 ln 2, then u = 0 up to x = 3 at t = 2.
// Its occupation measure has the density 1 / (1 + x) on u = 0, x in [0, 3],
// and an atom at (1, 2); its terminal measure is the point 3. Their corner
// weights, computed exactly, satisfy every row of every partition.
TEST(CornerCells, TheExamplesOptimalMeasuresSatisfyEveryRow)
{
    mpreal::set_default_prec(200);
    const control_problem P = turnpike_control_problem();
    const corner_coefficients coefficients(P);
    std::mt19937 rng(3);
    const std::vector<exact_series> series = test_series(0.0, 7.0, rng);
    const mpreal atom = 2 - 2 * mpfr::log(mpreal(2));
    const mpreal optimum = 9 - 8 * mpfr::log(mpreal(2));
    for (const int parts : {7, 16, 50, 333}) {
        // Cells of x (U whole and cut in two), one of them ending at 1, so
        // that the atom lies on a boundary, for the larger partitions.
        std::vector<mu_cell> cells;
        for (int i = 0; i < parts; ++i)
            for (const interval& u : {interval(0.0, 3.0), interval(0.0, 1.5), interval(1.5, 3.0)}) {
                if ((parts % 2 == 0) != (u.sup() - u.inf() < 3.0)) continue;
                cells.push_back({{interval(7.0 * i / parts, 7.0 * (i + 1) / parts)}, u});
            }
        // Column weights: the density on u = 0 in closed form, the atom in
        // the first cell that holds (1, 2).
        std::vector<std::array<mpreal, 4>> w(cells.size());
        bool atom_placed = false;
        mpreal mass = 0;
        for (std::size_t k = 0; k < cells.size(); ++k) {
            const mu_cell& K = cells[k];
            for (mpreal& v : w[k]) v = 0;
            const mpreal a = K.x[0].inf(), b = K.x[0].sup(), h = b - a;
            if (K.u.inf() == 0.0 && a < 3) {
                // integral over [a, min(b, 3)] of (b - x) / h / (1 + x) and of (x - a) / h / (1 + x).
                const mpreal e = b < 3 ? b : mpreal(3), L = mpfr::log((1 + e) / (1 + a));
                w[k][0] = ((b + 1) * L - (e - a)) / h;
                w[k][1] = ((e - a) - (a + 1) * L) / h;
            }
            if (!atom_placed && K.x[0].inf() <= 1.0 && 1.0 <= K.x[0].sup() && K.u.inf() <= 2.0 && 2.0 <= K.u.sup()) {
                const mpreal lx1 = (1 - a) / h, lu1 = (2 - mpreal(K.u.inf())) / (mpreal(K.u.sup()) - K.u.inf());
                w[k][0] += (1 - lx1) * (1 - lu1) * atom;
                w[k][1] += lx1 * (1 - lu1) * atom;
                w[k][2] += (1 - lx1) * lu1 * atom;
                w[k][3] += lx1 * lu1 * atom;
                atom_placed = true;
            }
            for (const mpreal& v : w[k]) mass += v;
        }
        ASSERT_TRUE(atom_placed);
        EXPECT_LT(mpfr::abs(mass - 2), 1e-50);
        // nu = the point 3, in the cell whose upper end it is.
        std::vector<nu_cell> terminal;
        for (int i = 0; i < parts; ++i) terminal.push_back({{interval(7.0 * i / parts, 7.0 * (i + 1) / parts)}});
        const std::size_t end_cell = static_cast<std::size_t>(std::floor(3.0 * parts / 7.0 - 1e-12));
        const mpreal h_end = mpreal(terminal[end_cell].x[0].sup()) - terminal[end_cell].x[0].inf();
        const mpreal v1 = (3 - mpreal(terminal[end_cell].x[0].inf())) / h_end;

        // The cost: 9 - 8 ln 2 lies in the sum of the cost intervals, and the
        // objective's lower ends stay below it.
        interval cost(0.0), objective(0.0);
        for (std::size_t k = 0; k < cells.size(); ++k) {
            const corner_values c = coefficients.running_cost(cells[k]);
            for (int corner = 0; corner < 4; ++corner) {
                cost = cost + c.at[corner] * enclosure(w[k][corner]);
                objective = objective + interval(c.at[corner].inf()) * enclosure(w[k][corner]);
            }
        }
        EXPECT_TRUE(holds(cost, optimum)) << parts << ": " << cost;
        EXPECT_LE(objective.inf(), optimum) << parts;

        for (const exact_series& s : series) {
            const chebyshev_series phi = s.series();
            // sum over mu of [phi' f] w - sum over nu of [phi] v = -phi(0).
            interval row(0.0);
            for (std::size_t k = 0; k < cells.size(); ++k) {
                const corner_values c = coefficients.liouville(coefficients.data(cells[k]), phi);
                for (int corner = 0; corner < 4; ++corner) row = row + c.at[corner] * enclosure(w[k][corner]);
            }
            const corner_values t = coefficients.terminal_value(coefficients.data(terminal[end_cell]), phi);
            row = row - t.at[0] * enclosure(1 - v1) - t.at[1] * enclosure(v1);
            EXPECT_TRUE(holds(row, -s.value(0)))
                << parts << " cells, degree " << s.c.size() - 1 << ": " << row << " misses " << -s.value(0);
        }
    }
}

// T_0 ... T_d and their derivatives at s, in MPFR.
void chebyshev_values(const mpreal& s, int d, std::vector<mpreal>& T, std::vector<mpreal>& slope)
{
    T.assign(d + 1, mpreal(1));
    slope.assign(d + 1, mpreal(0));
    if (d >= 1) T[1] = s, slope[1] = 1;
    for (int k = 1; k < d; ++k) {
        T[k + 1] = 2 * s * T[k] - T[k - 1];
        slope[k + 1] = 2 * T[k] + 2 * s * slope[k] - slope[k - 1];
    }
}

// sum over alpha of c_alpha T_a(s_x) T_b(s_y) on a box of the plane, with its
// gradient, exactly.
struct exact_plane_series {
    std::vector<interval> box;
    std::vector<std::pair<multi_index, double>> terms;

    chebyshev_series series() const
    {
        chebyshev_series phi(box);
        for (const auto& [alpha, c] : terms) phi.add(interval(c), chebyshev_series::basis(box, alpha));
        return phi;
    }
    // phi, d phi / dx, d phi / dy at (x, y).
    std::array<mpreal, 3> at(const mpreal& x, const mpreal& y) const
    {
        std::array<mpreal, 3> sum = {0, 0, 0};
        std::vector<mpreal> Tx, Sx, Ty, Sy;
        const mpreal wx = mpreal(box[0].sup()) - box[0].inf(), wy = mpreal(box[1].sup()) - box[1].inf();
        chebyshev_values((2 * x - box[0].inf() - box[0].sup()) / wx, 30, Tx, Sx);
        chebyshev_values((2 * y - box[1].inf() - box[1].sup()) / wy, 30, Ty, Sy);
        for (const auto& [alpha, c] : terms) {
            sum[0] += c * Tx[alpha[0]] * Ty[alpha[1]];
            sum[1] += c * Sx[alpha[0]] * 2 / wx * Ty[alpha[1]];
            sum[2] += c * Tx[alpha[0]] * Sy[alpha[1]] * 2 / wy;
        }
        return sum;
    }
};

// Problems of two states, one with dynamics curved in u and one affine in
// it (whose bands are taken per u-corner), beside their data in MPFR.
struct exact_plane_problem {
    control_problem P;
    std::function<std::array<mpreal, 2>(const mpreal&, const mpreal&, const mpreal&)> f;
    std::function<mpreal(const mpreal&, const mpreal&, const mpreal&)> l;
    std::function<mpreal(const mpreal&, const mpreal&)> m;
};

std::vector<exact_plane_problem> exact_plane_problems()
{
    auto plane = [](const char* fx, const char* fy, const char* l, const char* m) {
        control_problem P;
        P.name = "plane";
        state_variable x, y;
        x.dynamics = expression(fx);
        x.bounds = x.initial = x.terminal = interval(-1.0, 2.0);
        y.name = "y";
        y.dynamics = expression(fy);
        y.bounds = y.initial = y.terminal = interval(-0.5, 1.5);
        P.states = {x, y};
        P.running_cost = expression(l);
        P.terminal_cost = expression(m);
        P.control_bounds = interval(-2.0, 2.0);
        return P;
    };
    return {
        {plane("y*sin(x)+u^2", "exp(-x)*u-y^3", "(x*u)^2+cosh(y)", "x*y^2"),
         [](const mpreal& x, const mpreal& y, const mpreal& u) {
             return std::array<mpreal, 2>{y * mpfr::sin(x) + u * u, mpfr::exp(-x) * u - y * y * y};
         },
         [](const mpreal& x, const mpreal& y, const mpreal& u) { return x * x * u * u + mpfr::cosh(y); },
         [](const mpreal& x, const mpreal& y) { return x * y * y; }},
        {plane("y", "u-sin(x)", "u^2+x^2*y", "0"),
         [](const mpreal& x, const mpreal& y, const mpreal& u) {
             return std::array<mpreal, 2>{y, u - mpfr::sin(x)};
         },
         [](const mpreal& x, const mpreal& y, const mpreal& u) { return u * u + x * x * y; },
         [](const mpreal&, const mpreal&) { return mpreal(0); }},
    };
}

// In the plane: at sampled points of random cells, the exact integrands lie
// in the multilinear interpolation of the corners' intervals.
TEST(CornerCells, CellsOfTwoStatesHoldTheirIntegrands)
{
    mpreal::set_default_prec(200);
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0), coefficient(-1.0, 1.0);
    int checked = 0;
    for (const exact_plane_problem& E : exact_plane_problems()) {
        const control_problem& P = E.P;
        ASSERT_NO_THROW(P.check());
        // Tables kept per cell (to degree 12) on odd trials, each series'
        // own on even ones.
        const corner_coefficients with_tables(P, 12), without_tables(P);
        ASSERT_EQ(with_tables.mu_corners(), 8);
        const std::vector<interval> X = {P.states[0].bounds, P.states[1].bounds};
        std::vector<exact_plane_series> series;
        for (const multi_index& alpha : std::vector<multi_index>{{1, 0}, {0, 1}, {2, 3}, {5, 1}, {0, 12}})
            series.push_back({X, {{alpha, 1.0}}});
        exact_plane_series mix{X, {}};
        for (int degree = 1; degree <= 8; ++degree)
            for (const multi_index& alpha : chebyshev_series::indices_of_degree(2, degree))
                mix.terms.push_back({alpha, coefficient(rng)});
        series.push_back(mix);
        std::vector<chebyshev_series> tests;
        for (const exact_plane_series& s : series) tests.push_back(s.series());
        for (int trial = 0; trial < 30; ++trial) {
            const corner_coefficients& coefficients = trial % 2 ? with_tables : without_tables;
            mu_cell K;
            std::vector<double> low, width;
            for (int k = 0; k < 3; ++k) {
                const interval whole = k < 2 ? X[k] : P.control_bounds.around;
                const double w = whole.width() * std::pow(0.5, (trial + k) % 7);
                low.push_back(whole.inf() + (whole.width() - w) * unit(rng));
                width.push_back(w);
                (k < 2 ? (K.x.push_back(interval(low[k], low[k] + w)), K.x.back()) : K.u) =
                    interval(low[k], low[k] + w);
            }
            const auto [cost, terminal, rows, terminal_rows] = coefficients_on(coefficients, K, tests);
            for (int sample = 0; sample < 12; ++sample) {
                std::array<mpreal, 3> p;
                std::array<std::array<interval, 2>, 3> l;
                for (int k = 0; k < 3; ++k) {
                    p[k] = low[k] + width[k] * (sample < 8 ? (sample >> k & 1) : unit(rng));
                    l[k] = weights(k < 2 ? K.x[k] : K.u, p[k]);
                }
                auto interpolated = [&](const corner_values& c, int axes) {
                    interval sum(0.0);
                    for (int corner = 0; corner < (1 << axes); ++corner) {
                        interval weight(1.0);
                        for (int k = 0; k < axes; ++k) weight = weight * l[k][corner >> k & 1];
                        sum = sum + weight * c.at[corner];
                    }
                    return sum;
                };
                const std::array<mpreal, 2> f = E.f(p[0], p[1], p[2]);
                ASSERT_TRUE(holds(interpolated(cost, 3), E.l(p[0], p[1], p[2]))) << "cost";
                ASSERT_TRUE(holds(interpolated(terminal, 2), E.m(p[0], p[1]))) << "terminal cost";
                for (std::size_t t = 0; t < tests.size(); ++t) {
                    const std::array<mpreal, 3> phi = series[t].at(p[0], p[1]);
                    ASSERT_TRUE(holds(interpolated(rows[t], 3), phi[1] * f[0] + phi[2] * f[1]))
                        << "test function " << t << " trial " << trial << " sample " << sample;
                    ASSERT_TRUE(holds(interpolated(terminal_rows[t], 2), phi[0])) << "terminal value " << t;
                    ++checked;
                }
            }
        }
    }
    EXPECT_GT(checked, 2000);
}

// The series' own operations against MPFR: values and slopes at points, and
// enclosures over intervals of every width.
TEST(ChebyshevSeries, ValuesSlopesAndEnclosures)
{
    mpreal::set_default_prec(200);
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const exact_series& s : test_series(-0.5, 1.5, rng)) {
        const chebyshev_series phi = s.series();
        for (int trial = 0; trial < 50; ++trial) {
            const double x = -0.5 + 2.0 * unit(rng);
            const taylor_jet at = phi.expansion_at({x}, 1);
            ASSERT_TRUE(holds(at.at_centre({0}), s.value(x))) << x;
            ASSERT_TRUE(holds(at.at_centre({1}), s.slope(x))) << x;
            const double w = 2.0 * std::pow(0.5, trial % 12);
            const double a = -0.5 + (2.0 - w) * unit(rng);
            const taylor_jet over = phi.expansion_over({interval(a, a + w)});
            for (int sample = 0; sample <= 8; ++sample) {
                const mpreal p = a + w * sample / 8;
                ASSERT_TRUE(holds(over.over_box({0}), s.value(p))) << a << " + " << w;
                ASSERT_TRUE(holds(over.over_box({1}), s.slope(p))) << a << " + " << w;
            }
        }
    }
    // Out of range and bad boxes.
    EXPECT_THROW(chebyshev_series({interval(1.0, 1.0)}), std::invalid_argument);
    chebyshev_series a({interval(0.0, 1.0)});
    EXPECT_THROW(a.add(interval(1.0), chebyshev_series({interval(0.0, 2.0)})), std::invalid_argument);
    EXPECT_EQ(a({interval(0.5)}), interval(0.0));
    EXPECT_EQ(a.degree(), -1);
    EXPECT_EQ(chebyshev_series::indices_of_degree(2, 2), (std::vector<multi_index>{{2, 0}, {1, 1}, {0, 2}}));
}

} // namespace
