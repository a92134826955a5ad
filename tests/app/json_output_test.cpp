/*
 * Compares the exact text that json_string, json_number and json_object give. Finite numbers are
 * parsed back and compared as doubles instead, so their spelling may change but their value may
 * not.
 */
#include "json_output.h"

#include <cmath>
#include <cstdlib>

#include <gtest/gtest.h>

namespace occlp {
namespace {

TEST(JsonOutput, StringsEscapeWhatJsonCannotHoldAsItIs)
{
    // The case with a NUL passes its length, 7, because a string made from the bare literal would
    // end at that NUL.
    const struct {
        std::string text, json;
    } cases[] = {
        {"plain", "\"plain\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\\b", "\"a\\\\b\""},
        {"two\nlines\ttab\r", "\"two\\nlines\\ttab\\r\""},
        {std::string("nul\0x\x01\x1f", 7), "\"nul\\u0000x\\u0001\\u001f\""},
        {"\xc3\xa9t\xc3\xa9", "\"\xc3\xa9t\xc3\xa9\""}, // UTF-8 as it is
    };
    for (const auto& c : cases) EXPECT_EQ(json_string(c.text), c.json);
}

TEST(JsonOutput, NumbersReadBackAsTheSameDoublesAndNonFiniteOnesAreNull)
{
    // 1e-310 is subnormal and 1.7976931348623157e308 is the largest finite double, so both ends of
    // the range are covered.
    for (const double x : {0.1, -1.0 / 3.0, 1e-310, 1.7976931348623157e308, 0.7615941559557649})
        EXPECT_EQ(std::strtod(json_number(x).c_str(), nullptr), x);
    for (const double x : {HUGE_VAL, -HUGE_VAL, double(NAN)}) EXPECT_EQ(json_number(x), "null");
}

TEST(JsonOutput, AnObjectKeepsItsKeysInOrderAndWritesAbsentValuesAsNull)
{
    json_object o;
    o.add("name", "p").add("lower", std::optional<double>(1.5)).add("upper", std::optional<double>());
    o.add("width", -HUGE_VAL).add("order", 3).add("done", true).add("files", std::vector<std::string>{"a", "b\"c"});
    EXPECT_EQ(o.text(), "{\"name\": \"p\", \"lower\": 1.5, \"upper\": null, \"width\": null, \"order\": 3, "
                        "\"done\": true, \"files\": [\"a\", \"b\\\"c\"]}");
    EXPECT_EQ(json_object().text(), "{}");
}

} // namespace
} // namespace occlp
