/*
 * Carries out box arithmetic, set tests and face and corner geometry as walks over one
 * name-ordered map, vars_. Arithmetic, intersection and hull pass through the two elementwise
 * templates, so names found only in b drop out of their results. The members here not marked const
 * subscript the receiver and may grow it, which can change later sizes and comparisons.
 */
#include "occlp/interval/domain.h"

#include <fstream>
#include <iostream>
#include <sstream>

#include "occlp/interval/output_file.h"

namespace occlp {

template <class Op>
domain domain::elementwise(const domain& b, Op op) const
{
    domain result;
    // Names arrive in ascending order, so the end is the right hint and each insertion takes
    // amortized constant time.
    for (const auto& [name, a] : vars_) result.vars_.emplace_hint(result.vars_.end(), name, op(a, b.at_or_zero(name)));
    return result;
}

template <class Op>
domain domain::elementwise(Op op) const
{
    domain result;
    for (const auto& [name, a] : vars_) result.vars_.emplace_hint(result.vars_.end(), name, op(a));
    return result;
}

interval domain::at_or_zero(const std::string& name) const
{
    const auto it = vars_.find(name);
    return it == vars_.end() ? interval() : it->second;
}

domain domain::operator+(const domain& b) const
{
    return elementwise(b, [](const interval& x, const interval& y) { return x + y; });
}

domain domain::operator-(const domain& b) const
{
    return elementwise(b, [](const interval& x, const interval& y) { return x - y; });
}

domain domain::intersect(const domain& b) const
{
    // The qualified name is needed: inside the class, plain intersect finds this member and hides
    // the free function on intervals.
    return elementwise(b, [](const interval& x, const interval& y) { return occlp::intersect(x, y); });
}

domain domain::hull(const domain& b) const
{
    return elementwise(b, [](const interval& x, const interval& y) { return occlp::hull(x, y); });
}

domain domain::operator*(double c) const
{
    return elementwise([c](const interval& x) { return interval(c, c) * x; });
}

domain domain::operator*(const interval& j) const
{
    return elementwise([&j](const interval& x) { return j * x; });
}

domain domain::inflate(double e) const
{
    const interval margin(-e, e);
    return elementwise([&margin](const interval& x) { return x + margin; });
}

domain domain::center() const
{
    // An empty interval has a NaN midpoint, which the constructor turns back into an empty
    // interval.
    return elementwise([](const interval& x) { return interval(x.mid()); });
}

domain domain::direct_sum(const domain& b) const
{
    domain result = *this;
    for (const auto& [name, x] : b.vars_) result.vars_[name] = x;
    return result;
}

double domain::width() const
{
    double largest = 0.0;
    for (const auto& entry : vars_) {
        const double w = entry.second.width();
        // An empty interval's width is NaN and fails this comparison, so it leaves largest
        // unchanged.
        if (w > largest) largest = w;
    }
    return largest;
}

bool domain::subset(const domain& b) const
{
    for (const auto& [name, a] : vars_)
        if (!occlp::subset(a, b.at_or_zero(name))) return false;
    return true;
}

bool domain::disjoint(const domain& b)
{
    // The walk stops at the first disjoint variable, so names of b after it are not inserted.
    for (const auto& [name, y] : b.vars_)
        if (occlp::disjoint(y, (*this)[name])) return true;
    return false;
}

std::vector<std::string> domain::variables() const
{
    std::vector<std::string> names;
    names.reserve(vars_.size());
    for (const auto& entry : vars_) names.push_back(entry.first);
    return names;
}

void domain::out() const
{
    for (const auto& [name, x] : vars_) std::cout << name << x << '\n';
}

std::string domain::describe() const
{
    std::ostringstream text;
    for (const auto& [name, x] : vars_) text << ' ' << name << x;
    return text.str();
}

bool operator==(const domain& a, const domain& b)
{
    // Equal sizes keep j from passing the end of b, since the loop tests only i.
    if (a.size() != b.size()) return false;
    auto j = b.begin();
    for (auto i = a.begin(); i != a.end(); ++i, ++j)
        if (i->first != j->first || i->second != j->second) return false;
    return true;
}

bool operator!=(const domain& a, const domain& b) { return !(a == b); }

namespace {

domain pinned(const domain& box, const std::string& name, double at)
{
    domain face = box;
    face[name] = interval(at);
    return face;
}

} // namespace

std::vector<domain> domain::boundary() const
{
    std::vector<domain> faces;
    faces.reserve(2 * vars_.size());
    for (const auto& [name, x] : vars_) {
        faces.push_back(pinned(*this, name, x.inf()));
        faces.push_back(pinned(*this, name, x.sup()));
    }
    return faces;
}

domain domain::corner(int n) const
{
    domain result;
    for (const auto& [name, x] : vars_) {
        // In a box of x and y, corner(2) takes the lower bound of x; then n is 1 and y takes its
        // upper bound.
        result.vars_.emplace_hint(result.vars_.end(), name, interval((n & 1) ? x.sup() : x.inf()));
        n /= 2;
    }
    return result;
}

domain domain::corner(const std::map<std::string, bool>& choice)
{
    domain result;
    for (const auto& [name, upper] : choice) {
        const interval& x = (*this)[name];
        result.vars_.emplace_hint(result.vars_.end(), name, interval(upper ? x.sup() : x.inf()));
    }
    return result;
}

std::vector<domain> domain::visibility(int n) const
{
    // For x and y both [0, 1], corner 0 is (0, 0): the faces x = 0 and y = 0 contain it, so x = 1
    // and y = 1 remain. A point variable yields two equal faces that both contain the corner, so
    // neither is kept.
    const domain c = corner(n);
    std::vector<domain> faces;
    for (domain& face : boundary())
        if (!c.subset(face)) faces.push_back(std::move(face));
    return faces;
}

int domain::topological_dimension() const
{
    int dimension = 0;
    // An empty interval is not a point either, since its NaN bounds compare unequal, so it counts.
    for (const auto& entry : vars_)
        if (!entry.second.isPoint()) ++dimension;
    return dimension;
}

void domain::latex(const out_latex& file, const std::string& colour)
{
    const interval x = (*this)["x"];
    const interval y = (*this)["y"];
    std::ofstream out;
    if (!open_output(out, file.file, std::ios::app)) return;
    // The first corner is repeated at the end to close the outline. Coordinates use the stream's
    // default six significant digits.
    out << "\\psline[linewidth=0.005,linecolor=" << colour << "]{-}(" << x.inf() << ',' << y.inf() << ")(" << x.sup()
        << ',' << y.inf() << ")(" << x.sup() << ',' << y.sup() << ")(" << x.inf() << ',' << y.sup() << ")(" << x.inf()
        << ',' << y.inf() << ")\n";
}

} // namespace occlp
