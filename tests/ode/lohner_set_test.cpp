#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <mpreal.h>

#include "occlp/ode/lohner_set.h"
#include "test_support.h"

using namespace occlp;

namespace {

using mpfr::mpreal;

point_matrix random_matrix(std::mt19937& rng, std::size_t n)
{
    std::uniform_real_distribution<double> entry(-2.0, 2.0);
    point_matrix m(n, std::vector<double>(n));
    for (auto& row : m)
        for (double& x : row) x = entry(rng);
    return m;
}

// Q is orthogonal and Q^T M P upper triangular, for full, singular and zero
// matrices; the enclosure of Q's inverse holds it: I lies in Qinv Q.
TEST(LohnerSetAlgebra, OrthogonalFactorAndItsInverse)
{
    std::mt19937 rng(4);
    std::vector<point_matrix> cases;
    for (std::size_t n = 1; n <= 5; ++n) cases.push_back(random_matrix(rng, n));
    point_matrix singular = random_matrix(rng, 3);
    for (auto& row : singular) row[2] = row[0] + row[1];
    cases.push_back(singular);
    cases.push_back(point_matrix(3, std::vector<double>(3, 0.0)));
    point_matrix zero_column = random_matrix(rng, 3);
    for (auto& row : zero_column) row[0] = 0.0;
    cases.push_back(zero_column);

    for (const point_matrix& m : cases) {
        const std::size_t n = m.size();
        std::vector<int> order(n);
        for (std::size_t k = 0; k < n; ++k) order[k] = static_cast<int>(n - 1 - k);
        const point_matrix q = orthogonal_factor(m, order);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j) {
                double gram = 0.0, triangle = 0.0;
                for (std::size_t k = 0; k < n; ++k) {
                    gram += q[k][i] * q[k][j];
                    triangle += q[k][i] * m[k][order[j]];
                }
                EXPECT_NEAR(gram, i == j ? 1.0 : 0.0, 1e-14);
                if (i > j) {
                    EXPECT_NEAR(triangle, 0.0, 1e-13) << "n = " << n;
                }
            }
        const interval_matrix identity = product(inverse_of_orthogonal(q), to_interval(q));
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j) {
                EXPECT_TRUE(identity[i][j].contains(i == j ? 1.0 : 0.0)) << identity[i][j];
                EXPECT_LT(identity[i][j].width(), 1e-13);
            }
    }
    // Far from orthogonal: nothing is claimed.
    EXPECT_TRUE(inverse_of_orthogonal({{2.0, 0.0}, {0.0, 2.0}})[0][0].isEmpty());
}

// A rotation by 0.1 applied 1,000 times to a square of side 1e-3: the
// rotated frame keeps the set a square and its hull within sqrt(2) of the
// side, while a box rotated as a box grows by |cos| + |sin| each time.
// Sampled points rotated in MPFR stay inside at every step.
TEST(LohnerSet, KeepsARotatedSquareASquare)
{
    mpreal::set_default_prec(200);
    const interval angle(0.1);
    const interval c = cos(angle), s = sin(angle);
    const interval_matrix rotation = {{c, -s}, {s, c}};
    const domain start = box({{"x", interval(1.0, 1.001)}, {"y", interval(0.0, 0.001)}});
    lohner_set X(start, {"x", "y"});
    domain as_box = start;
    std::vector<std::vector<mpreal>> samples = {{1.0, 0.0}, {1.001, 0.001}, {1.0, 0.001}, {1.0005, 0.0002}};
    const mpreal cm = mpfr::cos(mpreal(0.1)), sm = mpfr::sin(mpreal(0.1));
    for (int step = 0; step < 1000; ++step) {
        const interval_vector centre = {interval(X.centre()[0]), interval(X.centre()[1])};
        ASSERT_TRUE(X.advance(product(rotation, centre), rotation, domain()));
        const interval_vector box_image = product(rotation, interval_vector{as_box["x"], as_box["y"]});
        as_box["x"] = box_image[0];
        as_box["y"] = box_image[1];
        for (auto& p : samples) {
            p = {cm * p[0] - sm * p[1], sm * p[0] + cm * p[1]};
            ASSERT_TRUE(X.hull().at_or_zero("x").inf() <= p[0] && p[0] <= X.hull().at_or_zero("x").sup());
            ASSERT_TRUE(X.hull().at_or_zero("y").inf() <= p[1] && p[1] <= X.hull().at_or_zero("y").sup());
        }
    }
    EXPECT_LT(X.hull().width(), 1.42e-3);
    EXPECT_GT(as_box.width(), 1.0);
}

// The Henon map from a small box, 12 times: y = F(c), J = DF over the hull,
// and F over the hull as the other enclosure. Orbits of sampled points,
// in MPFR, stay in every hull.
TEST(LohnerSet, EnclosesANonlinearMap)
{
    mpreal::set_default_prec(200);
    const double a = 1.4, b = 0.3;
    const domain start = box({{"x", interval(0.1, 0.1001)}, {"y", interval(0.2, 0.2001)}});
    lohner_set X(start, {"x", "y"});
    std::mt19937 rng(7);
    std::vector<std::vector<mpreal>> orbits;
    for (int k = 0; k < 20; ++k) {
        const domain p = k < 4 ? start.corner(k) : random_point(start, rng);
        orbits.push_back({p.at_or_zero("x").inf(), p.at_or_zero("y").inf()});
    }
    auto map = [&](const interval& x, const interval& y) {
        return interval_vector{interval(1.0) - interval(a) * sqr(x) + y, interval(b) * x};
    };
    for (int step = 0; step < 12; ++step) {
        const interval x = X.hull().at_or_zero("x"), y = X.hull().at_or_zero("y");
        const interval_vector image = map(x, y);
        const interval_vector y_centre = map(interval(X.centre()[0]), interval(X.centre()[1]));
        const interval_matrix J = {{interval(-2.0 * a) * x, interval(1.0)}, {interval(b), interval(0.0)}};
        ASSERT_TRUE(X.advance(y_centre, J, box({{"x", image[0]}, {"y", image[1]}})));
        for (auto& p : orbits) {
            p = {1 - mpreal(a) * p[0] * p[0] + p[1], mpreal(b) * p[0]};
            ASSERT_TRUE(X.hull().at_or_zero("x").inf() <= p[0] && p[0] <= X.hull().at_or_zero("x").sup()) << step;
            ASSERT_TRUE(X.hull().at_or_zero("y").inf() <= p[1] && p[1] <= X.hull().at_or_zero("y").sup()) << step;
        }
    }
    // An unbounded image is refused and the set stays as it was.
    const domain before = X.hull();
    const std::vector<double> centre = X.centre();
    EXPECT_FALSE(X.advance({interval::ENTIRE(), interval(0.0)},
                           {{interval(1.0), interval(0.0)}, {interval(0.0), interval(1.0)}}, domain()));
    EXPECT_EQ(X.hull(), before);
    EXPECT_EQ(X.centre(), centre);
}

} // namespace
