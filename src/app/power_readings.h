// The two readings of the expression grammar that surprise: a unary minus
// binds tighter than a power, so "-x^2" is (-x)^2, and powers group from the
// left, so "2^3^2" is (2^3)^2 = 64. The grammar keeps them (its renderings
// and listings rely on them); files refuse them unless parentheses say
// which reading is meant.
#ifndef OCCLP_POWER_READINGS_H
#define OCCLP_POWER_READINGS_H

#include <optional>
#include <string>

namespace occlp {

// For a text that parses, the first place where a unary minus stands
// directly before a power or powers are chained without parentheses: what
// it reads as and how to write each reading, e.g.
//   "-x^2" reads as (-x)^2: write -(x^2) or (-x)^2
// Nothing when there is none.
std::optional<std::string> surprising_power(const std::string& text);

} // namespace occlp

#endif
