/*
 * Checks a map from names to expressions: the sets of names it keeps, its values over a box, its
 * Jacobian and its derivatives along a field. A test builds a map through set_component, add or a
 * constructor, then reads the name sets or passes the map to evalue, differentielle or derive. The
 * name sets are kept beside the components and can differ from them, so several tests compare both
 * after a change. Derivatives are often compared as text, so a change in how they are written
 * fails here even when their value is the same.
 */
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "occlp/ode/map.h"
#include "occlp/ode/vector_field.h"
#include "test_support.h"

using namespace occlp;

namespace {

using names = std::set<std::string>;

Map driver_map()
{
    Map f;
    f.set_component("x", expression("1+x*(1-u)"));
    return f;
}

TEST(Map, TheDriversDynamics)
{
    Map f = driver_map();
    EXPECT_EQ(f.dependent_variables, names{"x"});
    // x is in both sets, since its new value depends on its old one. The printed lists below
    // follow the sorted order of the sets, u before x.
    EXPECT_EQ(f.independent_variables, (names{"u", "x"}));
    EXPECT_EQ(captured_stdout([&] { f.out(); }),
              "cardinal of independent variables : 2\nu\nx\ncardinal of dependent variables : 1\nx\nx : 1+x*(1-u)\n");

    domain b;
    b["x"] = interval(0.0, 1.0);
    b["u"] = interval(0.0, 1.0);
    const domain image = f.evalue(b);
    EXPECT_EQ(image.variables(), std::vector<std::string>{"x"});
    // Over the unit box 1 - u is [0, 1], its product with x is [0, 1], and adding 1 gives [1, 2]
    // with no rounding.
    EXPECT_EQ(image.at_or_zero("x"), interval(1.0, 2.0));

    const expression_matrix j = f.differentielle();
    EXPECT_EQ(j.rows, std::vector<std::string>{"x"});
    EXPECT_EQ(j.columns, (std::vector<std::string>{"u", "x"}));
    // Products with a zero derivative and zero summands are dropped, but the 0 in (0)-(1) stays,
    // as does every bracket.
    EXPECT_EQ(j.entries.at("x").at("u").chaine, "(x)*((0)-(1))");
    EXPECT_EQ(j.entries.at("x").at("x").chaine, "(1)-(u)");
}

TEST(Map, AutomaticNames)
{
    const Map listed(std::vector<expression>{expression("a"), expression("b"), expression("c")});
    EXPECT_EQ(listed.dependent_variables, (names{"y0", "y1", "y2"}));
    EXPECT_EQ(listed.components.at("y2").chaine, "c");
    EXPECT_EQ(listed.independent_variables, (names{"a", "b", "c"}));

    Map named = driver_map();
    named.add(expression("z"));
    // The automatic number is the count of components already present, not the first free one:
    // after x alone the next name is y1.
    EXPECT_EQ(named.dependent_variables, (names{"x", "y1"}));

    Map clash;
    clash.set_component("y1", expression("a"));
    clash.add(expression("b")); // one name before the call: y1 again, replacing a
    EXPECT_EQ(clash.dependent_variables, names{"y1"});
    EXPECT_EQ(clash.components.at("y1").chaine, "b");
    // Replacing through add keeps a among the variables, unlike the replacement through
    // set_component tested below.
    EXPECT_EQ(clash.independent_variables, (names{"a", "b"}));

    EXPECT_EQ(Map(expression("q")).dependent_variables, names{"y0"});
}

TEST(Map, ReplacingAComponentRemovesItsOldVariables)
{
    Map m;
    m.set_component("y0", expression("x + u"));
    m.set_component("y1", expression("x"));
    m.set_component("y1", expression("2"));
    // Replacing y1 takes its old variable x out of the set without looking at the other
    // components: y0 still reads x, yet only u remains.
    EXPECT_EQ(m.independent_variables, names{"u"});

    Map d;
    d.set_component("y", expression("x*x").derive("x")); // a derivative has no stored variables
    EXPECT_TRUE(d.independent_variables.empty());
}

TEST(Map, GetComponentStoresAMissingNameEmpty)
{
    Map m = driver_map();
    const expression missing = m.get_component("w");
    EXPECT_TRUE(missing.arbre.empty());
    EXPECT_EQ(m.components.count("w"), 1u);
    // The lookup adds an entry to components but not to dependent_variables, so the two may differ
    // in size after a mere read.
    EXPECT_EQ(m.dependent_variables, names{"x"});
}

TEST(Map, LieDerivative)
{
    Map f;
    f.set_component("x", expression("x^2"));
    Map g;
    g.set_component("x", expression("1+x"));
    const Map once = f.derive(g);
    EXPECT_EQ(once.components.at("x").chaine, "(1+x)*((2)*(x))");
    EXPECT_EQ(once.dependent_variables, names{"x"});
    // The first derivative is 2x + 2x^2; differentiating it and multiplying by 1 + x again gives
    // the second, 3 * 10 = 30 at x = 2.
    const Map twice = f.derive(g, 2);
    domain at;
    at["x"] = interval(2.0);
    EXPECT_EQ(twice.evalue(at).at_or_zero("x"), interval(30.0)); // (1+x)(4x+2) at x = 2
    // Order 0 returns the component with its text unchanged.
    EXPECT_EQ(f.derive(g, 0).components.at("x").chaine, "x^2");
}

// The Taylor coefficients of the components along the solutions of a field.
TEST(Map, TaylorCoefficientsAlongAField)
{
    vector_field one;
    one.components["x"] = expression("1");
    const Map square(expression("x*x"));
    const taylor c = square.derive(one, 2, box({{"x", interval(0.0)}}));
    EXPECT_EQ(c.size(), 1u);
    // From x = 0 the solution is x = t, so x*x is t^2. Order 2 gives three coefficients, orders 0
    // to 2.
    EXPECT_EQ(c.find("y0")->second, (taylor::coefficients{interval(0.0), interval(0.0), interval(1.0)}));
    EXPECT_TRUE(Map().derive(one, 3, box({{"x", interval(0.0)}})).empty());

    // Along x' = x from 1, x*x is e^(2t): coefficients 2^k / k!. Along the
    // rotation from (1, 0), x*y is -sin(2t)/2: 0, -1, 0, 2/3, 0, -2/15.
    vector_field exponential;
    exponential.components["x"] = expression("x");
    vector_field rotation;
    rotation.components["x"] = expression("y");
    rotation.components["y"] = expression("-x");
    const taylor e2t = square.derive(exponential, 8, box({{"x", interval(1.0)}}));
    const taylor sin2t = Map(expression("x*y")).derive(rotation, 5, box({{"x", interval(1.0)}, {"y", interval(0.0)}}));
    double term = 1.0;
    for (int k = 0; k <= 8; ++k) {
        const interval coefficient = e2t.coefficient("y0", k);
        EXPECT_TRUE(coefficient.contains(term) && coefficient.width() <= 1e-14 * term) << k << ' ' << coefficient;
        // Steps from 2^k / k! to the next coefficient: 1, 2, 2, 4/3 and so on. The width allowed
        // above is relative to the term because the later ones shrink.
        term *= 2.0 / (k + 1);
    }
    const double series[] = {0.0, -1.0, 0.0, 2.0 / 3.0, 0.0, -2.0 / 15.0};
    for (int k = 0; k <= 5; ++k) EXPECT_TRUE(sin2t.coefficient("y0", k).contains(series[k])) << k;
}

} // namespace
