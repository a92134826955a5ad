// Fuzz target of the expression pipeline: arbitrary bytes are parsed, rendered,
// differentiated with respect to each of their variables, and the expression
// and its derivatives are enclosed over boxes with ordinary, point, empty and
// unbounded intervals.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "expression.h"

namespace {

// The i-th variable gets the i-th of these intervals, round robin.
const interval samples[] = {
    interval(-1.0, 2.0),
    interval(0.0),
    interval(3.5),
    interval(-HUGE_VAL, 1.0),
    interval(1e300, HUGE_VAL),
    interval::EMPTY(),
    interval(-1e-300, 1e-300),
    interval(0.25, 0.75),
};

domain box_for(const expression& e, int shift)
{
    domain box;
    int i = shift;
    for (const std::string& v : e.variables) box[v] = samples[i++ % (sizeof samples / sizeof samples[0])];
    return box;
}

} // namespace

// Unmatched characters are echoed to standard output: keep it quiet.
extern "C" int LLVMFuzzerInitialize(int*, char***) { return std::freopen("/dev/null", "w", stdout) ? 0 : 1; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    expression e(std::string(reinterpret_cast<const char*>(data), size));
    expression rendered = e;
    rendered.ArbreToChaine();
    for (int shift = 0; shift < 2; ++shift) {
        const domain box = box_for(e, shift);
        e.Evalue(box);
        for (const std::string& v : e.variables) e.derive(v).Evalue(box);
    }
    // A grid of 2 parts per variable has 2^k cells: keep k small.
    if (e.variables.size() <= 3) e.Evalue_en_coupant(box_for(e, 3), 2);
    return 0;
}
