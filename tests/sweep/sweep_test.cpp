/*
 * Checks a parameter sweep from its grid of points to the table it leaves on disk and the plot
 * script. A grid turns a point number into one value per key. A solver turns that number into a
 * bracket, which becomes a CSV row whose leading key fields are enough to find the point again.
 * Resuming rests on that round trip: rows already in the table are matched to grid points, and
 * just the missing points are solved. Finishing the table then puts the rows in point order. Hence
 * many checks compare doubles and text exactly, without a tolerance.
 */
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "occlp/interval/decimal_bounds.h"
#include "occlp/sweep/sweep_csv.h"
#include "occlp/sweep/sweep_grid.h"
#include "occlp/sweep/sweep_picture.h"
#include "occlp/sweep/sweep_run.h"
#include "occlp/sweep/sweep_table_file.h"

using namespace occlp;

namespace {

// 11 values of a times 3 of states.x.initial give 33 points. Point p has a at index p / 3 and the
// second key at index p % 3, so point 10 is a = 0.3, states.x.initial = 0.
sweep_grid two_keys() { return sweep_grid({{"a", 0.0, 1.0, 11}, {"states.x.initial", -1.0, 1.0, 3}}); }

std::string text_of(const std::string& path)
{
    // A file that can't be opened yields an empty string, not an error.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A folder of its own for each test, removed after it.
class SweepTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test's own name is part of the folder name, so tests of this fixture don't share a
        // table.
        folder_ = std::filesystem::temp_directory_path() /
                  ("occlp_sweep_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what an earlier run may have left if it ended before TearDown; a leftover table
        // would change what a resume finds.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::string path() const { return (folder_ / "p_sweep.csv").string(); }

    std::filesystem::path folder_;
};

} // namespace

// The values are the doubles nearest to the decimals a user means, the
// ends exactly, and the first key varies slowest.
TEST(SweepGrid, ValuesAndOrder)
{
    const sweep_grid grid = two_keys();
    ASSERT_EQ(grid.size(), 33u);
    // Exact equality is meant: i / 10.0 is the double nearest to the decimal, while 3 * 0.1 would
    // give 0.30000000000000004.
    for (int i = 0; i <= 10; ++i) EXPECT_EQ(grid.axes()[0].value(i), i / 10.0) << i;
    EXPECT_EQ(shortest_decimal(grid.axes()[0].value(3)), "0.3");
    // From 0.1 in steps of 0.1, not 0.19999999999999998 and 0.3999999999999999.
    const sweep_axis tenths{"a", 0.1, 0.7, 7};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(shortest_decimal(tenths.value(i)), "0." + std::to_string(i + 1)) << i;
    EXPECT_EQ(grid.values(0), (std::vector<double>{0.0, -1.0}));
    EXPECT_EQ(grid.values(1), (std::vector<double>{0.0, 0.0}));
    // Point 3 is the first where a moves on, after the second key has run through its 3 values.
    EXPECT_EQ(grid.values(3), (std::vector<double>{0.1, -1.0}));
    EXPECT_EQ(grid.values(32), (std::vector<double>{1.0, 1.0}));
    EXPECT_THROW(grid.values(33), std::out_of_range);

    // Near the largest doubles the values stay finite and within the ends.
    const sweep_axis huge{"a", -1.7e308, 1.7e308, 5};
    // stop - start would be 3.4e308 here, beyond the largest double (about 1.8e308), so a step
    // computed from that difference would be infinite.
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(std::isfinite(huge.value(i))) << i;
    EXPECT_EQ(sweep_grid({{"a", 2.5, 2.5, 1}}).values(0), std::vector<double>{2.5});
}

TEST(SweepGrid, RefusesWhatIsNoRange)
{
    // The messages are compared whole, so rewording one in the grid means changing it here. The
    // 1001 by 1000 case is 1001000 points, just over the limit; in the last case stop is the very
    // next double after 1, leaving no room for a middle value.
    const std::vector<std::pair<std::vector<sweep_axis>, std::string>> cases = {
        {{}, "the sweep varies nothing"},
        {{{"a", 0.0, 1.0, 0}}, "the sweep of a: the count must be at least 1"},
        {{{"a", 1.0, 0.0, 3}}, "the sweep of a: stop 0 is below start 1"},
        {{{"a", 0.0, 1.0, 1}}, "the sweep of a: a count of 1 needs stop = start"},
        {{{"a", 0.0, NAN, 3}}, "the sweep of a: start and stop must be finite numbers"},
        {{{"a", 0.0, 1.0, 1001}, {"b", 0.0, 1.0, 1000}}, "the sweep has more than 1000000 points"},
        {{{"a", 1.0, 1.0000000000000002, 3}},
         "the sweep of a: 3 values from start to stop would not all be different doubles"},
    };
    for (const auto& [axes, message] : cases) {
        try {
            sweep_grid grid(axes);
            // Reached only if the constructor accepted the axes; without it a missing exception
            // would pass unnoticed.
            ADD_FAILURE() << "took: " << message;
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(error.what(), message);
        }
    }
}

// Rows: every value reads back as its double, bounds rounded outward, the
// width rounded up, the status on one field.
TEST(SweepCsv, RowsReadBackExactly)
{
    const sweep_grid grid = two_keys();
    EXPECT_EQ(sweep_csv_header(grid), "a,states.x.initial,lower,upper,width,status,seconds\n");
    point_bracket bracket;
    bracket.lower = 0.1;
    bracket.upper = 0.3;
    bracket.status = "lower: done, at last; upper: \"proved\"\n";
    const std::string row = sweep_csv_row(grid, 10, bracket, 1.23456);
    EXPECT_EQ(row.substr(0, 8), "0.3,0,1.");
    // The comma inside the status becomes a semicolon, and the quotes and newline go, so the
    // status can't split the row into more fields or lines. The seconds are rounded to three
    // decimals, 1.23456 to 1.235.
    EXPECT_NE(row.find(",lower: done; at last; upper: proved,1.235\n"), std::string::npos) << row;
    double lower = 0, upper = 0, width = 0;
    // The literal 0.3,0, must match first, so a count of 3 also confirms the key fields.
    ASSERT_EQ(std::sscanf(row.c_str(), "0.3,0,%lf,%lf,%lf", &lower, &upper, &width), 3) << row;
    EXPECT_LE(lower, 0.1);
    EXPECT_GE(upper, 0.3);
    EXPECT_EQ(lower, 0.1); // 17 digits read back as the same double
    EXPECT_EQ(upper, 0.3);
    // The width here is relative to the upper bound, about 0.667, and may exceed the computed
    // quotient only by rounding.
    EXPECT_GE(width, (0.3 - 0.1) / 0.3);
    EXPECT_LE(width, (0.3 - 0.1) / 0.3 * (1 + 1e-15));

    point_bracket failed;
    failed.status = "failed: CLP could not solve";
    // A bracket whose bounds were never set prints none for lower, upper and width, yet keeps its
    // status and time.
    EXPECT_EQ(sweep_csv_row(grid, 0, failed, 0.5), "0,-1,none,none,none,failed: CLP could not solve,0.500\n");
    point_bracket at_zero;
    at_zero.lower = -1e-10;
    at_zero.upper = 0.0;
    // With an upper bound of 0 there is nothing to divide by, and the expected width is the plain
    // difference. The double 1e-10 lies slightly above its decimal, so rounding up at 17 digits
    // ends in 1.
    EXPECT_NE(sweep_csv_row(grid, 0, at_zero, 0).find(",0.0000000000000000e+00,1.0000000000000001e-10,"),
              std::string::npos);
}

TEST(SweepCsv, ReadsTheWholeRowsOfItsOwnSweep)
{
    const sweep_grid grid = two_keys();
    point_bracket bracket;
    bracket.lower = 1.0;
    bracket.upper = 2.0;
    const std::string row4 = sweep_csv_row(grid, 4, bracket, 1.0), row7 = sweep_csv_row(grid, 7, bracket, 1.0);
    // The rows are out of order on purpose, and the last copy of row 4 lacks its newline, which
    // marks it as cut short: it is neither counted nor refused as a duplicate.
    std::istringstream table(sweep_csv_header(grid) + row7 + row4 + row4.substr(0, row4.size() - 1));
    const auto rows = read_sweep_rows(table, grid);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows.at(4), row4);
    EXPECT_EQ(rows.at(7), row7);

    // Another sweep's table: its header, or a row of no point of this grid.
    for (const std::string& other : {std::string("b,lower,upper,width,status,seconds\n"),
                                     sweep_csv_header(grid) + "5,0,none,none,none,not a point,1.0\n",
                                     sweep_csv_header(grid) + "0.2,1,none\n" + row4}) {
        std::istringstream in(other);
        EXPECT_THROW(read_sweep_rows(in, grid), std::invalid_argument) << other;
    }
}

// A sweep stopped partway: resuming keeps its whole rows, drops the line
// it cut short, and the table ends in point order with every row once.
TEST_F(SweepTable, ResumesAndEndsInOrder)
{
    const sweep_grid grid({{"a", 0.0, 1.0, 5}});
    const point_solver solve = [](std::size_t point) {
        point_bracket b;
        b.lower = static_cast<double>(point);
        b.upper = point + 0.5;
        b.status = "done";
        return b;
    };
    {
        sweep_table_file table(path(), grid, false, "p");
        EXPECT_EQ(table.missing().size(), 5u);
        // Points 3 and 1 are added in that order and finish() isn't called, as when a sweep is
        // stopped.
        for (const std::size_t point : {3u, 1u}) table.add(point, solve_row(grid, point, solve).row);
    }
    // These are the first fields of point 2 with no newline, so point 2 must still count as
    // missing below.
    std::ofstream(path(), std::ios::app) << "0.5,2,2.5"; // cut short by a stop
    std::size_t rows_seen = 0;
    {
        sweep_table_file table(path(), grid, true, "p");
        EXPECT_EQ(table.kept(), 2u);
        EXPECT_EQ(table.missing(), (std::vector<std::size_t>{0, 2, 4}));
        const sweep_outcome outcome =
            solve_points_in_turn(grid, table.missing(), solve, [&](std::size_t point, const std::string& row, double) {
                table.add(point, row);
                ++rows_seen;
            });
        EXPECT_EQ(outcome.solved, 3u);
        table.finish();
    }
    EXPECT_EQ(rows_seen, 3u);
    std::istringstream written(text_of(path()));
    std::string line;
    std::vector<std::string> keys;
    while (std::getline(written, line)) keys.push_back(line.substr(0, line.find(',')));
    // The 0.5 row appears once, from the new solve, and the rows kept as 3, 1 now stand in their
    // places.
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "0", "0.25", "0.5", "0.75", "1"}));

    // Without --resume the table begins again; a table of another sweep is
    // not resumed, and is left as it was.
    // A sweep of more values that holds these resumes with their rows.
    const sweep_grid finer({{"a", 0.0, 1.0, 9}});
    // Nine values step by 0.125, so the five old values fall on the even points 0 to 8 and the odd
    // ones remain.
    EXPECT_EQ(sweep_table_file(path(), finer, true, "p").missing(), (std::vector<std::size_t>{1, 3, 5, 7}));
    EXPECT_EQ(sweep_table_file(path(), grid, false, "p").missing().size(), 5u);
    // Taken after the fresh start above, so the comparison below covers just the two refused
    // resumes.
    const std::string before = text_of(path());
    EXPECT_THROW(sweep_table_file(path(), sweep_grid({{"b", 0.0, 1.0, 5}}), true, "p"), std::invalid_argument);
    EXPECT_THROW(sweep_table_file(path(), grid, true, "another problem"), std::invalid_argument);
    EXPECT_EQ(text_of(path()), before);
}

// The script is optional: one key gives a filled band, two keys give coloured boxes, and three
// keys give an empty result that callers must test for before use.
TEST(SweepPicture, ScriptsForOneAndTwoKeysOnly)
{
    const auto one =
        sweep_plot_script("p", sweep_grid({{"a", 0.0, 1.0, 5}}), "output/p_sweep.csv", "output/p_sweep.png");
    ASSERT_TRUE(one);
    EXPECT_NE(one->find("filledcurves"), std::string::npos);
    const auto two = sweep_plot_script("p", two_keys(), "output/p_sweep.csv", "output/p_sweep.png");
    ASSERT_TRUE(two);
    EXPECT_NE(two->find("boxxyerror"), std::string::npos);
    EXPECT_FALSE(sweep_plot_script("p", sweep_grid({{"a", 0.0, 1.0, 2}, {"b", 0.0, 1.0, 2}, {"c", 0.0, 1.0, 2}}),
                                   "output/p_sweep.csv", "output/p_sweep.png"));
}
