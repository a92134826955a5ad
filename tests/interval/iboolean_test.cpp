/*
 * Checks a four-valued logic type (true, false, indeterminate, empty) by running every pair of
 * values through its operators and comparing with written-out tables. The tables are indexed by
 * position in the array of values, not by encoding.
 */
#include "occlp/interval/iboolean.h"

#include <gtest/gtest.h>

using namespace occlp;

namespace {

const IBOOLEAN T = IB_TRUE, F = IB_FALSE, I = IB_INDETERMINATE, E = IB_EMPTY;
const IBOOLEAN all[] = {T, F, I, E};

TEST(IBoolean, EncodingAndConstruction)
{
    // True is encoded as 0, the reverse of a bool, so the raw value cannot serve as a condition.
    EXPECT_EQ(iboolean(true).value, 0);
    EXPECT_EQ(iboolean(false).value, 1);
    EXPECT_EQ(iboolean().value, IB_INDETERMINATE);
    EXPECT_EQ(iboolean(IB_EMPTY).value, 3);
    EXPECT_EQ(sizeof(IBOOLEAN), 4u);
    EXPECT_TRUE(iboolean(true) == iboolean(IB_TRUE));
    EXPECT_TRUE(iboolean() == iboolean());
    EXPECT_TRUE(iboolean(true) != iboolean(false));
}

// Rows a, columns b in the order T, F, I, E.
TEST(IBoolean, TruthTables)
{
    const IBOOLEAN conjunction[4][4] = {{T, F, I, I}, {F, F, F, F}, {I, F, I, I}, {I, F, I, I}};
    // Empty acts as false here but as indeterminate in the conjunction, so De Morgan's laws fail
    // for it: !(E || E) is T, while !E && !E is I.
    const IBOOLEAN disjunction[4][4] = {{T, T, T, T}, {T, F, I, F}, {T, I, I, I}, {T, F, I, F}};
    const IBOOLEAN meet[4][4] = {{T, E, T, E}, {E, F, F, E}, {T, F, I, E}, {E, E, E, E}};
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b) {
            EXPECT_EQ((iboolean(all[a]) && iboolean(all[b])).value, conjunction[a][b]) << a << " && " << b;
            EXPECT_EQ((iboolean(all[a]) || iboolean(all[b])).value, disjunction[a][b]) << a << " || " << b;
            EXPECT_EQ(Inter(all[a], all[b]).value, meet[a][b]) << "Inter " << a << ' ' << b;
        }
}

TEST(IBoolean, Negation)
{
    const IBOOLEAN expected[] = {F, T, I, I};
    for (int a = 0; a < 4; ++a) {
        const iboolean x(all[a]);
        EXPECT_EQ((!x).value, expected[a]);
        EXPECT_EQ(x.value, all[a]); // operand unchanged
    }
}

} // namespace
