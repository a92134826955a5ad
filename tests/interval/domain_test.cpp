/*
 * Exercises a box type that maps variable names to intervals, where an absent name reads as the
 * point [0, 0]. Expected boxes are built with box() and compared with ==, from element-wise
 * arithmetic through the subset and disjoint relations to faces, corners, printing and file
 * output. Calls that subscript the receiver add names to it, so the tests for those calls use a
 * non-const local and afterwards look at its variables.
 */
#include "occlp/interval/domain.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <utility>

#include <unistd.h>

#include <gtest/gtest.h>

#include "test_support.h"

using namespace occlp;

namespace {

// Points std::cout at a local buffer while d.out() prints. The old buffer must go back before
// returning, or std::cout would keep a pointer to the destroyed stream's buffer.
std::string listing(const domain& d)
{
    std::ostringstream captured;
    std::streambuf* saved = std::cout.rdbuf(captured.rdbuf());
    d.out();
    std::cout.rdbuf(saved);
    return captured.str();
}

TEST(Domain, SubscriptInsertsZero)
{
    domain d;
    // Reading through the subscript is enough to insert x, which is why the dimension is already 1
    // on the next check.
    EXPECT_TRUE(d["x"] == interval(0.0));
    EXPECT_EQ(d.dimension(), 1);
    d["y"] = interval(1.0, 2.0);
    EXPECT_EQ(d.variables(), (std::vector<std::string>{"x", "y"}));
}

TEST(Domain, ElementwiseOperationsFollowTheReceiverAndReadMissingNamesAsZero)
{
    const domain xy = box({{"x", interval(1.0, 2.0)}, {"y", interval(0.0, 1.0)}});
    const domain x10 = box({{"x", interval(10.0)}});
    // x gives [1+10, 2+10] = [11, 12]; y is absent on the right, reads as [0, 0] and so keeps its
    // bounds.
    EXPECT_EQ(xy + x10, box({{"x", interval(11.0, 12.0)}, {"y", interval(0.0, 1.0)}}));
    EXPECT_EQ(x10.size(), 1u); // the argument did not gain y

    const domain xz = box({{"x", interval(0.0)}, {"z", interval(5.0, 6.0)}});
    // The result has the receiver's names only, so the argument's z is dropped even though it is
    // not zero.
    EXPECT_EQ(box({{"x", interval(1.0, 2.0)}}) + xz, box({{"x", interval(1.0, 2.0)}}));
    EXPECT_EQ(xy - x10, box({{"x", interval(-9.0, -8.0)}, {"y", interval(0.0, 1.0)}}));

    const domain other = box({{"w", interval(7.0)}});
    // other has no v, so both set operations see [0, 0] there: [-1, 1] meets it in the point 0,
    // while [2, 3] does not meet it at all and keeps v with an empty interval. The hull stretches
    // [2, 3] down to 0.
    EXPECT_EQ(box({{"v", interval(-1.0, 1.0)}}).intersect(other), box({{"v", interval(0.0)}}));
    EXPECT_TRUE(box({{"v", interval(2.0, 3.0)}}).intersect(other)["v"].isEmpty());
    EXPECT_EQ(box({{"v", interval(2.0, 3.0)}}).hull(other), box({{"v", interval(0.0, 3.0)}}));

    EXPECT_EQ(box({{"x", interval(0.0, 1.0)}}).inflate(0.5), box({{"x", interval(-0.5, 1.5)}}));
    // A negative radius gives an empty interval, not the point [0.5, 0.5] that moving both ends
    // inward by 0.5 would leave.
    EXPECT_TRUE(box({{"x", interval(0.0, 1.0)}}).inflate(-0.5)["x"].isEmpty());
    EXPECT_EQ(box({{"x", interval(-1.0, 3.0)}}) * 2.0, box({{"x", interval(-2.0, 6.0)}}));
    // The end products are 1, -1, -3 and 3, so the result runs from -3 to 3.
    EXPECT_EQ(box({{"x", interval(-1.0, 3.0)}}) * interval(-1.0, 1.0), box({{"x", interval(-3.0, 3.0)}}));
    EXPECT_EQ(box({{"x", interval(0.0, 1.0)}, {"y", interval(2.0)}}).center(),
              box({{"x", interval(0.5)}, {"y", interval(2.0)}}));
}

TEST(Domain, EmptyIntervalsAreCarried)
{
    const domain e = box({{"x", interval::EMPTY()}, {"y", interval(1.0)}});
    const domain sum = e + box({{"x", interval(1.0)}, {"y", interval(1.0)}});
    // at_or_zero can be called on a const box and reads without inserting. Only x is lost to the
    // empty operand; y is still computed as 1 + 1.
    EXPECT_TRUE(sum.at_or_zero("x").isEmpty());
    EXPECT_TRUE(sum.at_or_zero("y") == interval(2.0));
    EXPECT_EQ(e.width(), 0.0); // the empty width does not compare
    EXPECT_TRUE(std::isnan(e.center().at_or_zero("x").mid()));
}

TEST(Domain, DirectSumWidthDimension)
{
    const domain sum =
        box({{"x", interval(0.0, 1.0)}}).direct_sum(box({{"x", interval(5.0, 6.0)}, {"u", interval(0.0, 1.0)}}));
    // A name present in both boxes takes the argument's interval: x becomes [5, 6], neither the
    // sum nor the hull with [0, 1].
    EXPECT_EQ(sum, box({{"u", interval(0.0, 1.0)}, {"x", interval(5.0, 6.0)}}));
    // The width of a box is its largest side, here max(1, 4); a box without variables has width 0.
    EXPECT_EQ(box({{"x", interval(0.0, 1.0)}, {"y", interval(0.0, 4.0)}}).width(), 4.0);
    EXPECT_EQ(domain().width(), 0.0);
    EXPECT_EQ(box({{"x", interval(3.0)}}).width(), 0.0);
    EXPECT_EQ(box({{"x", interval(0.0, HUGE_VAL)}}).width(), HUGE_VAL);
    EXPECT_EQ(sum.dimension(), 2);
}

TEST(Domain, SubsetAndDisjoint)
{
    const domain unit_xy = box({{"x", interval(0.0, 1.0)}, {"y", interval(0.0, 1.0)}});
    EXPECT_TRUE(box({{"x", interval(0.2, 0.3)}}).subset(unit_xy));
    // x passes, since [0, 1] lies in [0, 2]; y alone makes the answer false.
    EXPECT_FALSE(unit_xy.subset(box({{"x", interval(0.0, 2.0)}}))); // y compared with [0, 0]
    EXPECT_TRUE(domain().subset(unit_xy));

    domain a = box({{"x", interval(0.0, 1.0)}});
    EXPECT_FALSE(a.disjoint(box({{"x", interval(1.0, 2.0)}}))); // touching
    EXPECT_TRUE(a.disjoint(box({{"x", interval(1.5, 2.0)}})));

    // The receiver is subscripted: it gains the argument's names as [0, 0].
    domain receiver = box({{"x", interval(0.0, 1.0)}});
    // One separated variable is enough. The receiver's new y is [0, 0], which does not meet [2,
    // 3], although x is not separated.
    EXPECT_TRUE(receiver.disjoint(box({{"y", interval(2.0, 3.0)}})));
    EXPECT_EQ(receiver, box({{"x", interval(0.0, 1.0)}, {"y", interval(0.0)}}));
    // The walk stops at the first disjoint variable: z is never looked up.
    domain stops = box({{"x", interval(0.0, 1.0)}});
    EXPECT_TRUE(stops.disjoint(box({{"a", interval(5.0)}, {"z", interval(0.0)}})));
    // a was inserted after x but comes first, because variables are kept in name order. That order
    // also decides where the walk stops: a is [0, 0] against [5, 5].
    EXPECT_EQ(stops.variables(), (std::vector<std::string>{"a", "x"}));
}

TEST(Domain, Listing)
{
    EXPECT_EQ(listing(box({{"x", interval(0.0, 1.0)}})), "x[0, 1]\n");
    // Lines follow name order, not the order in which the box was written.
    EXPECT_EQ(listing(box({{"b", interval::EMPTY()}, {"a", interval(0.5, 2.0)}})), "a[0.5, 2]\nb[ EMPTY ]\n");
    EXPECT_EQ(listing(domain()), "");
}

TEST(DomainGeometry, FacesAndCorners)
{
    const domain tx = box({{"t", interval(0.0, 2.0)}, {"x", interval(0.0, 1.0)}});
    // Faces come in pairs per variable, lower end before upper: variable i owns faces 2i and 2i +
    // 1. Each face pins that variable and keeps the full range of the others.
    const std::vector<domain> faces = tx.boundary();
    ASSERT_EQ(faces.size(), 4u);
    EXPECT_EQ(faces[0], box({{"t", interval(0.0)}, {"x", interval(0.0, 1.0)}}));
    EXPECT_EQ(faces[1], box({{"t", interval(2.0)}, {"x", interval(0.0, 1.0)}}));
    EXPECT_EQ(faces[2], box({{"t", interval(0.0, 2.0)}, {"x", interval(0.0)}}));
    EXPECT_EQ(faces[3], box({{"t", interval(0.0, 2.0)}, {"x", interval(1.0)}}));

    // Bit i of the index picks the upper end of variable i. Index 1 sets only bit 0, so t is 2 and
    // x stays at 0; index 2 does the reverse.
    EXPECT_EQ(tx.corner(0), box({{"t", interval(0.0)}, {"x", interval(0.0)}}));
    EXPECT_EQ(tx.corner(1), box({{"t", interval(2.0)}, {"x", interval(0.0)}}));
    EXPECT_EQ(tx.corner(2), box({{"t", interval(0.0)}, {"x", interval(1.0)}}));
    EXPECT_EQ(tx.corner(3), box({{"t", interval(2.0)}, {"x", interval(1.0)}}));
    EXPECT_EQ(tx.corner(1 + 4), tx.corner(1)); // higher bits are ignored

    // Selects the faces that do not contain the given corner. Corner 0 is t = 0, x = 0, which lies
    // on faces 0 and 2, leaving the two upper faces.
    const std::vector<domain> visible = tx.visibility(0);
    ASSERT_EQ(visible.size(), 2u);
    EXPECT_EQ(visible[0], faces[1]);
    EXPECT_EQ(visible[1], faces[3]);

    // A point variable's faces equal the box and contain every corner.
    const domain flat = box({{"t", interval(0.0, 2.0)}, {"x", interval(1.0)}});
    EXPECT_EQ(flat.boundary()[2], flat);
    // Corner 3 is t = 2, x = 1. It lies on face 1 and on both faces of the point variable x, so
    // only face 0 remains.
    EXPECT_EQ(flat.visibility(3).size(), 1u);
    EXPECT_EQ(flat.topological_dimension(), 1);
    EXPECT_EQ(domain().topological_dimension(), 0);
    // Only point intervals are left out of the count, and an empty interval is not a point.
    EXPECT_EQ(box({{"x", interval::EMPTY()}}).topological_dimension(), 1);
}

TEST(DomainGeometry, CornerByChoiceSubscriptsTheReceiver)
{
    domain d = box({{"x", interval(0.0, 1.0)}, {"y", interval(2.0, 3.0)}});
    // The result holds just the names in the choice, so y is left out. z is absent from the
    // receiver, is inserted as [0, 0] and gives 0 for its lower end.
    EXPECT_EQ(d.corner({{"x", true}, {"z", false}}), box({{"x", interval(1.0)}, {"z", interval(0.0)}}));
    EXPECT_EQ(d.variables(), (std::vector<std::string>{"x", "y", "z"}));
}

TEST(DomainGeometry, LatexAppendsOneLinePerCall)
{
    char path[] = "/tmp/occlp-latex-XXXXXX";
    // mkstemp creates the file and overwrites the X characters in place, so path must be a
    // writable array. Only the name is needed afterwards, hence the immediate close.
    close(mkstemp(path));
    domain d = box({{"x", interval(0.0, 1.0)}, {"y", interval(2.0, 3.0)}});
    d.latex({path}, "red");
    d.latex({path}, "blue");
    domain no_y = box({{"x", interval(0.5, 1.5)}});
    no_y.latex({path}, "red");
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // Each rectangle lists its four corners and repeats the first to close the outline. With y
    // absent it collapses to height 0, which gives the repeated points in the third line.
    EXPECT_EQ(text.str(), "\\psline[linewidth=0.005,linecolor=red]{-}(0,2)(1,2)(1,3)(0,3)(0,2)\n"
                          "\\psline[linewidth=0.005,linecolor=blue]{-}(0,2)(1,2)(1,3)(0,3)(0,2)\n"
                          "\\psline[linewidth=0.005,linecolor=red]{-}(0.5,0)(1.5,0)(1.5,0)(0.5,0)(0.5,0)\n");
    EXPECT_EQ(no_y.variables(), (std::vector<std::string>{"x", "y"}));
    std::remove(path);
    // A file that cannot be opened is skipped, and named on standard error.
    EXPECT_EQ(captured_stderr([&] { d.latex({"/nonexistent-directory/x.tex"}, "red"); }),
              "occlp: cannot write \"/nonexistent-directory/x.tex\"\n");
}

} // namespace
