#include "occlp/interval/decimal_bounds.h"

#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace occlp {

std::string shortest_decimal(double x)
{
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, x).ptr;
    return std::string(text, end);
}

namespace {

// The decimal text read in a rounding mode (glibc's strtod rounds
// correctly in each).
double parsed(const char* text, int mode)
{
    const int saved = std::fegetround();
    std::fesetround(mode);
    const double value = std::strtod(text, nullptr);
    std::fesetround(saved);
    return value;
}

// The smallest double not below the decimal text: the text is at most x
// exactly when this is at most x.
double parsed_upward(const char* text) { return parsed(text, FE_UPWARD); }

} // namespace

decimal_enclosure enclosure_of_decimal(const char* text)
{
    return {parsed(text, FE_DOWNWARD), parsed(text, FE_UPWARD)};
}

decimal_interval decimal_interval::of_decimals(const char* lower, const char* upper)
{
    const decimal_enclosure a = enclosure_of_decimal(lower), b = enclosure_of_decimal(upper);
    return {interval(a.below, b.above), interval(a.above, b.below)};
}

std::string decimal_below(double x, int digits)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*e", digits - 1, x);
    if (!std::isfinite(x)) return text;
    // Rounded to nearest, the decimal is at most half a unit in its last
    // digit above x: one unit toward -inf brings it below.
    while (!(parsed_upward(text) <= x)) {
        const bool negative = text[0] == '-';
        const char* e = std::strchr(text, 'e');
        int exponent = std::atoi(e + 1);
        std::string digits_only(static_cast<const char*>(text) + (negative ? 1 : 0), e);
        digits_only.erase(1, 1); // the decimal point
        long long units = std::stoll(digits_only);
        const long long lowest = static_cast<long long>(std::pow(10.0, digits - 1));
        if (negative && ++units == 10 * lowest) {
            units = lowest;
            ++exponent;
        } else if (!negative && --units < lowest) {
            units = 10 * lowest - 1;
            --exponent;
        }
        const std::string m = std::to_string(units);
        std::snprintf(text, sizeof text, "%s%c.%se%+03d", negative ? "-" : "", m[0], m.c_str() + 1, exponent);
    }
    return text;
}

std::string decimal_above(double x, int digits)
{
    std::string text = decimal_below(-x, digits);
    if (std::isnan(x)) return text;
    return text[0] == '-' ? text.substr(1) : "-" + text;
}

} // namespace occlp
