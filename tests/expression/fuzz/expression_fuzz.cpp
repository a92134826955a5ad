// Fuzz target of the expression pipeline: arbitrary bytes are parsed, rendered,
// differentiated with respect to each of their variables, and the expression
// and its derivatives are enclosed over boxes with ordinary, point, empty and
// unbounded intervals. Oracles, beyond "no crash": the enclosure over a box
// meets the enclosures at points of the box; the rendering parses into the
// same function; on trees smooth everywhere, derivative enclosures hold
// central differences. The documented errors (std::length_error for derivations past
// their size cap) are expected.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>
#include <algorithm>

#include "occlp/expression/expression.h"
#include "occlp/expression/expression_walk.h"

using namespace occlp;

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

void fail(const char* what, const std::string& text)
{
    std::fprintf(stderr, "oracle failed: %s on \"%s\"\n", what, text.c_str());
    std::abort();
}

bool bounded(const domain& box)
{
    for (const auto& entry : box)
        if (entry.second.isEmpty() || !std::isfinite(entry.second.inf()) || !std::isfinite(entry.second.sup()))
            return false;
    return true;
}

// Kinds whose functions are defined and smooth everywhere, and powers with a
// constant exponent that is a whole number from 0 to 8.
bool smooth_everywhere(const tree_t& tree)
{
    for (const Node& node : tree) {
        if (node.type == 'P') {
            if (!is_node(tree, node.droite)) return false;
            const Node& e = tree[node.droite];
            if (e.type != 'r' || e.valeur != std::floor(e.valeur) || e.valeur < 0 || e.valeur > 8) return false;
        } else if (std::string("+-*NCShiEA2Vr").find(node.type) == std::string::npos) {
            return false;
        }
    }
    return true;
}

// A real exponent changes the power's rule from a point to a box (an integer
// power at a point integer exponent, the real power otherwise), so the box's
// enclosure need not hold the point's there.
bool constant_exponents(const tree_t& tree)
{
    for (const Node& node : tree)
        if (node.type == 'P' && !(is_node(tree, node.droite) && tree[node.droite].type == 'r')) return false;
    return true;
}

// The value at a point of the box lies in the point's enclosure and in the
// box's: the two cannot be disjoint. (They need not nest: an exact value at a
// bound, exp(0) = 1, makes a box's enclosure tighter than a point's near it.)
void check_points_inside(const expression& e, const domain& box, const std::string& text)
{
    if (!bounded(box) || !constant_exponents(e.arbre)) return;
    const interval whole = e.Evalue(box);
    auto check = [&](const domain& point) {
        const interval at = e.Evalue(point);
        if (!at.isEmpty() && !whole.isEmpty() && disjoint(at, whole))
            fail("a point's enclosure is disjoint from the box's", text);
    };
    for (int corner = 0; corner < (1 << std::min(box.dimension(), 4)); ++corner) check(box.corner(corner));
    check(box.center());
}

// The parser's stack holds 200 levels: a text nested deeper does not parse
// (as documented), and neither does the rendering of a partial tree.
// The rendering of a tree parses back into a tree of the same function:
// both enclose the same value at a point (the rendering leaves the operands
// of '+' bare, so a sum may come back associated differently).
void check_rendering_keeps_the_function(const expression& e, const std::string& text)
{
    if (e.arbre.empty() || tree_depth(e.arbre) > 60) return;
    // A constant renders with six significant digits (and "1e500" as "inf",
    // a name): only trees whose constants keep their value through that are
    // compared.
    for (const Node& node : e.arbre) {
        if (node.type == 'p') return;
        if (node.type == 'r') {
            char digits[32];
            std::snprintf(digits, sizeof digits, "%g", node.valeur);
            if (!std::isfinite(node.valeur) || std::strtod(digits, nullptr) != node.valeur) return;
        }
    }
    expression rendered = e;
    rendered.ArbreToChaine();
    const expression again(rendered.chaine);
    if (again.arbre.size() != e.arbre.size()) return; // a partial tree: the text had an error
    domain point;
    int k = 0;
    for (const std::string& v : e.variables) point[v] = interval(0.37 + 0.11 * k++);
    const interval before = e.Evalue(point), after = again.Evalue(point);
    if (!before.isEmpty() && !after.isEmpty() && disjoint(before, after))
        fail("the rendering parses into another function", text);
}

void check_derivatives(expression& e, const std::string& text)
{
    if (!smooth_everywhere(e.arbre) || e.arbre.size() > 200 || e.variables.size() > 3) return;
    domain point;
    int k = 0;
    for (const std::string& v : e.variables) point[v] = interval(0.3 + 0.2 * k++);
    for (const std::string& v : e.variables) {
        const double h = 1e-5;
        domain up = point, down = point, around = point;
        up[v] = interval(point[v].inf() + h);
        down[v] = interval(point[v].inf() - h);
        around[v] = interval(point[v].inf() - h, point[v].inf() + h);
        const double difference = (e.Evalue(up).mid() - e.Evalue(down).mid()) / (2 * h);
        const interval slope = e.derive(v).Evalue(around);
        const double size = e.Evalue(point).mid();
        if (!std::isfinite(difference) || !std::isfinite(slope.inf()) || !std::isfinite(slope.sup()) ||
            !std::isfinite(size))
            continue;
        // The difference quotient's own error: the truncation (relative), and
        // the rounding of values of the size of f, divided by the step.
        const double slack = 1e-3 * (1.0 + std::fabs(difference)) + 8.0 * std::fabs(size) * 0x1p-52 / h;
        if (difference < slope.inf() - slack || difference > slope.sup() + slack)
            fail("a derivative's enclosure misses the central difference", text);
    }
}

} // namespace

// Unmatched characters are echoed to standard output: keep it quiet.
extern "C" int LLVMFuzzerInitialize(int*, char***) { return std::freopen("/dev/null", "w", stdout) ? 0 : 1; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    expression e(text);
    check_rendering_keeps_the_function(e, text);
    try {
        for (int shift = 0; shift < 2; ++shift) {
            const domain box = box_for(e, shift);
            e.Evalue(box);
            check_points_inside(e, box, text);
            // A derivative of a long product has millions of nodes (the size
            // cap is 4 million): a few variables suffice.
            int derived = 0;
            for (const std::string& v : e.variables)
                if (derived++ < 3) e.derive(v).Evalue(box);
        }
        check_derivatives(e, text);
    } catch (const std::length_error&) {
        // A derivation past its size cap, as documented.
    }
    // A grid of 2 parts per variable has 2^k cells: keep k small.
    if (e.variables.size() <= 3) e.Evalue_en_coupant(box_for(e, 3), 2);
    return 0;
}
