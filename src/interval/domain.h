// domain: a box, an ordered map from variable name to interval.
//
// Walks over the variables go in ascending byte-wise name order. Subscripting a
// name the box lacks inserts it as [0, 0]; so, in every two-operand operation
// below, a variable that the other box lacks reads as the point 0 (without
// changing that box), except in `disjoint`, which subscripts the receiver.
#ifndef OCCLP_DOMAIN_H
#define OCCLP_DOMAIN_H

#include <map>
#include <string>
#include <vector>

#include "occlp/interval/interval.h"

namespace occlp {

// Names the file that a LaTeX drawing is appended to.
struct out_latex {
    std::string file;
};

class domain {
public:
    using map_type = std::map<std::string, interval>;
    using iterator = map_type::iterator;
    using const_iterator = map_type::const_iterator;

    domain() = default;

    // The map interface: subscripting inserts a missing name as [0, 0].
    interval& operator[](const std::string& name) { return vars_[name]; }
    iterator begin() noexcept { return vars_.begin(); }
    iterator end() noexcept { return vars_.end(); }
    const_iterator begin() const noexcept { return vars_.begin(); }
    const_iterator end() const noexcept { return vars_.end(); }
    iterator find(const std::string& name) { return vars_.find(name); }
    const_iterator find(const std::string& name) const { return vars_.find(name); }
    std::size_t count(const std::string& name) const { return vars_.count(name); }
    std::size_t size() const noexcept { return vars_.size(); }
    bool empty() const noexcept { return vars_.empty(); }

    // The interval of `name`, or [0, 0] when the box lacks it; never inserts.
    interval at_or_zero(const std::string& name) const;

    // Element-wise over the receiver's variables; the result has exactly those.
    domain operator+(const domain& b) const;
    domain operator-(const domain& b) const;
    domain intersect(const domain& b) const;
    domain hull(const domain& b) const;
    domain operator*(double c) const;
    domain operator*(const interval& j) const;
    // a + [-e, e]: a negative e empties every variable.
    domain inflate(double e) const;
    // Each variable pinned to the midpoint of its interval.
    domain center() const;

    // The receiver with every variable of b set to b's interval.
    domain direct_sum(const domain& b) const;
    // Largest diam over the variables; 0 for none, empty intervals skipped.
    double width() const;
    int dimension() const { return static_cast<int>(vars_.size()); }
    // Every receiver variable inside b's (missing in b: [0, 0]).
    bool subset(const domain& b) const;
    // Some variable of b whose interval is disjoint from the receiver's. The
    // receiver is subscripted, so it gains b's names that it lacked, as [0, 0].
    bool disjoint(const domain& b);
    std::vector<std::string> variables() const;
    // One line per variable on standard output: the name, then the interval.
    void out() const;
    // " name[lo, hi]" for each variable, on one line: for messages.
    std::string describe() const;

    // Geometry. Corner n takes, for the i-th variable in name order, the
    // upper bound if bit i of n is set and the lower bound otherwise.

    // For each variable in name order, the box with that variable pinned to
    // its lower bound, then to its upper bound: 2 d faces.
    std::vector<domain> boundary() const;
    domain corner(int n) const;
    // A box with exactly the names of `choice`, each pinned to the receiver's
    // upper bound (true) or lower bound (false). The receiver is subscripted:
    // it gains missing names as [0, 0].
    domain corner(const std::map<std::string, bool>& choice);
    // The faces of boundary(), in order, that do not contain corner n.
    std::vector<domain> visibility(int n) const;
    // The number of variables whose interval is not a single point.
    int topological_dimension() const;
    // Appends to file.file the PSTricks polygon of the rectangle of "x"
    // (horizontal) and "y" (vertical); the receiver is subscripted by both
    // names. A file that cannot be opened is skipped and named on standard
    // error.
    void latex(const out_latex& file, const std::string& colour);

private:
    template <class Op>
    domain elementwise(const domain& b, Op op) const;
    template <class Op>
    domain elementwise(Op op) const;

    map_type vars_;
};

bool operator==(const domain& a, const domain& b);
bool operator!=(const domain& a, const domain& b);

} // namespace occlp

#endif
