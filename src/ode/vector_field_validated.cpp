// Validated Taylor steps: the a priori enclosure, the first-order step with
// its Lagrange remainder, the adaptive and fixed-grid integrators, and the
// Taylor series of the solutions.
#include <cmath>
#include <stdexcept>
#include <string>

#include "occlp/ode/vector_field.h"
#include "occlp/ode/vector_field_maps.h"

namespace occlp {

namespace {

bool has_empty_interval(const domain& X)
{
    for (const auto& entry : X)
        if (entry.second.isEmpty()) return true;
    return false;
}

// Every state of the field bounded in X.
bool states_bounded(const vector_field& F, const domain& X)
{
    for (const auto& entry : F.components) {
        const interval x = X.at_or_zero(entry.first);
        if (x.isEmpty() || !std::isfinite(x.inf()) || !std::isfinite(x.sup())) return false;
    }
    return true;
}

} // namespace

namespace {

// Each side widened by a tenth of its width and a unit in its last place.
domain widened(const domain& B)
{
    domain wider;
    for (const auto& [name, x] : B) {
        const double margin = 0.05 * x.width();
        wider[name] = interval(std::nextafter(x.inf() - margin, -HUGE_VAL), std::nextafter(x.sup() + margin, HUGE_VAL));
    }
    return wider;
}

} // namespace

bool vector_field::picard_enclosure(const domain& X, const interval& growth, const interval& test_span, domain& B) const
{
    B = X.hull(X + f(X) * growth);
    // Where couplings of mixed signs make each round grow by a little more
    // than the last (four states of a spring chain), the plain rounds never
    // settle at any step: ten more rounds widen the box as well.
    for (int count = 0;;) {
        const domain field_on_B = f(B);
        // Where the field is undefined no solution is known to exist: an
        // empty image must not pass the inclusion test as the empty set.
        if (has_empty_interval(field_on_B)) return false;
        // An unbounded box holds everything and proves nothing useful.
        if (!states_bounded(*this, B)) return false;
        if ((X + field_on_B * test_span).subset(B)) return true;
        B = B.hull(B + field_on_B * growth);
        if (count >= 10) B = widened(B);
        if (++count == 20) return false;
    }
}

bool vector_field::validation(const domain& X, double h)
{
    if (!std::isfinite(h) || has_empty_interval(X)) return false;
    domain B;
    // The span between 0 and h, so that a backward step is tested as well.
    if (!picard_enclosure(X, interval(h), hull(interval(0.0), interval(h)), B)) return false;
    a_priori = B;
    return true;
}

domain vector_field::solve_taylor(const domain& X, double h, const domain& B) const
{
    return first_order_step(first_order_maps(*this), X, h, B);
}

domain vector_field::first_order_step(const first_order_maps& maps, const domain& X, double h, const domain& B)
{
    const interval step(h);
    // x'' h h / 2 in this order: a vanishing x'' stays 0 where h^2 overflows.
    domain remainder = maps.second_derivative(B);
    for (auto& entry : remainder) entry.second = entry.second * step * step / interval(2.0);
    return X.direct_sum(maps.euler(X, h) + remainder);
}

double vector_field::trial_step(const first_order_maps& maps, const domain& X) const
{
    const domain centre = X.center();
    const domain first = f(centre);
    const domain second = maps.second_derivative(centre);
    double radius = HUGE_VAL;
    for (const auto& entry : components) {
        const std::string& name = entry.first;
        if (name == "t") continue; // the clock sets no time scale
        const double size = std::fmax(1.0, centre.at_or_zero(name).mag());
        const double c1 = first.at_or_zero(name).mag(), c2 = 0.5 * second.at_or_zero(name).mag();
        if (c1 > 0.0) radius = std::fmin(radius, size / c1);
        if (c2 > 0.0) radius = std::fmin(radius, std::sqrt(size / c2));
    }
    // The Euler map x + h g(x) must not amplify what a decaying solution
    // forgets: its slope 1 + h Dg stays within reach of 1.
    const double stiffness = maps.jacobian_norm(centre);
    if (stiffness > 0.0) radius = std::fmin(radius, 1.0 / stiffness);
    const double step = radius * std::exp(-2.0);
    // No guess (the field unbounded at the centre): the validation decides.
    return step > 0.0 ? step : HUGE_VAL;
}

bool vector_field::move_to_time(domain& X, const interval& elapsed, double T) const
{
    const interval gap = interval(T) - elapsed;
    if (gap == interval(0.0)) return true;
    const double reach = gap.mag();
    const interval both_ways(-reach, reach);
    domain B;
    if (!picard_enclosure(X, both_ways, both_ways, B)) return false;
    // x(T) = x(elapsed) + (T - elapsed) f(x(s)) for some s in between, where
    // the solution stays in B.
    X = X + f(B) * gap;
    return true;
}

namespace {

void check_final_time(double T)
{
    if (!std::isfinite(T))
        throw std::invalid_argument("integrate: the final time " + constant_text(T) + " is not finite");
}

} // namespace

domain vector_field::integrate(const domain& D, double T)
{
    check_final_time(T);
    vector_field stepped = with_clock();
    domain start = D;
    const bool timed = start.count("t") != 0 || stepped.components.count("t") != 0;
    if (timed) start["t"] = interval(0.0);
    stepped.a_priori = a_priori;
    domain end = stepped.adaptive_integration(first_order_maps(stepped), start, T);
    a_priori = stepped.a_priori;
    if (timed) end["t"] = interval(T);
    return end;
}

domain vector_field::adaptive_integration(const first_order_maps& maps, const domain& D, double T)
{
    check_final_time(T);
    if (T == 0.0) return D;
    const double direction = T < 0.0 ? -1.0 : 1.0;
    domain X = D;
    double t = 0.0;
    interval elapsed(0.0); // the exact sum of the steps taken
    for (;;) {
        if (has_empty_interval(f(X)))
            throw std::runtime_error("integrate: the field has no enclosure over the box at time " + constant_text(t) +
                                     ":" + X.describe());
        const double remaining = std::fabs(T - t);
        double h = std::fmin(trial_step(maps, X), remaining);
        bool last = h == remaining;
        domain next;
        // A step whose remainder is unbounded over its a priori box would
        // be sound but would end the integration: it is halved as well.
        while (t + direction * h == t || !validation(X, direction * h) ||
               !states_bounded(*this, next = first_order_step(maps, X, direction * h, a_priori))) {
            if (t + direction * h == t)
                throw std::runtime_error("integrate: no validated step advances the time any more, at time " +
                                         constant_text(t) + " with the box" + X.describe());
            h *= 0.5;
            last = false;
        }
        X = next;
        elapsed = elapsed + interval(direction * h);
        t = t + direction * h;
        // The accumulated time is rounded: close the gap to T in one move.
        if ((last || direction * (T - t) <= 0.0) && move_to_time(X, elapsed, T)) return X;
        if (direction * (T - t) <= 0.0)
            throw std::runtime_error("integrate: the end box could not be moved to the exact time " + constant_text(T) +
                                     ":" + X.describe());
    }
}

curve vector_field::integrate(const domain& D, double T, int N)
{
    check_final_time(T);
    vector_field stepped = with_clock();
    stepped.a_priori = a_priori;
    const curve path = stepped.grid_integration(first_order_maps(stepped), D, T, N);
    a_priori = stepped.a_priori;
    return path;
}

curve vector_field::grid_integration(const first_order_maps& maps, const domain& D, double T, int N)
{
    curve path;
    domain start = D;
    start["t"] = interval(0.0);
    path.boxes.push_back(start);
    double s = 0.0;
    for (int k = 1; k <= N; ++k) {
        // next - s is exact: each box is at the very time it records.
        const double next = grid_time(T, k, N);
        domain X = adaptive_integration(maps, path.boxes.back(), next - s);
        s = next;
        X["t"] = interval(s);
        path.boxes.push_back(X);
        X.out();
    }
    return path;
}

taylor vector_field::Taylor(const domain& D, int order) const
{
    taylor T(D);
    // A state the box lacks starts at 0, as any variable a box lacks reads.
    for (const auto& entry : components)
        if (T.count(entry.first) == 0) T[entry.first] = {interval(0.0)};
    for (int k = 0; k < order; ++k) {
        for (const auto& [name, g] : components) {
            const std::vector<interval> c = g.taylor_ode(T, k);
            T[name].push_back(c[k] / interval(k + 1.0));
        }
    }
    return T;
}

} // namespace occlp
