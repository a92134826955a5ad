// Validated Taylor steps: the a priori enclosure, the first-order step with
// its Lagrange remainder, the adaptive and fixed-grid integrators, and the
// Taylor series of the solutions.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "vector_field.h"

namespace {

bool has_empty_interval(const domain& X)
{
    for (const auto& entry : X)
        if (entry.second.isEmpty()) return true;
    return false;
}

} // namespace

double vector_field::representable_step(double h)
{
    if (!std::isfinite(h) || h == 0.0) return h;
    const double magnitude = std::fabs(h);
    char digits[40];
    std::snprintf(digits, sizeof digits, "%.5e", magnitude); // the six digits that f0_1 writes
    double step = std::strtod(digits, nullptr);
    if (step > magnitude) { // rounded up: one unit less in the sixth digit
        int lead = 0, fraction = 0, exponent = 0;
        std::sscanf(digits, "%d.%5de%d", &lead, &fraction, &exponent);
        long mantissa = lead * 100000L + fraction - 1;
        if (mantissa < 100000) {
            mantissa = 999999;
            --exponent;
        }
        std::snprintf(digits, sizeof digits, "%lde%d", mantissa, exponent - 5);
        step = std::strtod(digits, nullptr);
    }
    return std::copysign(step, h);
}

bool vector_field::picard_enclosure(const domain& X, const interval& growth, const interval& test_span, domain& B) const
{
    B = X.hull(X + f(X) * growth);
    for (int count = 0;;) {
        const domain field_on_B = f(B);
        // Where the field is undefined no solution is known to exist: an
        // empty image must not pass the inclusion test as the empty set.
        if (has_empty_interval(field_on_B)) return false;
        if ((X + field_on_B * test_span).subset(B)) return true;
        B = B.hull(B + field_on_B * growth);
        if (++count == 10) return false;
    }
}

bool vector_field::validation(const domain& X, double h)
{
    if (std::isnan(h) || has_empty_interval(X)) return false;
    domain B;
    // The span between 0 and h, so that a backward step is tested as well.
    if (!picard_enclosure(X, interval(h), hull(interval(0.0), interval(h)), B)) return false;
    a_priori = B;
    return true;
}

domain vector_field::solve_taylor(const domain& X, double h, const domain& B) const
{
    if (representable_step(h) != h)
        throw std::invalid_argument("solve_taylor: the step " + constant_text(h) +
                                    " has more than six significant digits; the Euler map would step another time");
    const interval step(h);
    const interval remainder_factor = step * step / interval(2.0);
    return f0_1(X, h) + f2(B) * remainder_factor;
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

domain vector_field::integrate(const domain& D, double T)
{
    if (std::isnan(T)) throw std::invalid_argument("integrate: the final time is not a number");
    const double direction = T < 0.0 ? -1.0 : 1.0;
    domain X = D;
    double t = 0.0;
    interval elapsed(0.0); // the exact sum of the steps taken
    for (;;) {
        const double M = max_norme_f(X);
        if (std::isnan(M))
            throw std::runtime_error("integrate: the field has no enclosure over the box at time " + constant_text(t) +
                                     ":" + X.describe());
        const double remaining = std::fabs(T - t);
        // When the field vanishes on X any step is valid: take what is left.
        bool last = M == 0.0 || 0.5 * M >= remaining;
        double h = representable_step(last ? remaining : 0.5 * M);
        while (!validation(X, direction * h)) {
            h = representable_step(h * 0.5);
            last = false;
            if (t + direction * h == t)
                throw std::runtime_error("integrate: no validated step advances the time any more, at time " +
                                         constant_text(t) + " with the box" + X.describe());
        }
        if (h != 0.0 && t + direction * h == t)
            throw std::runtime_error("integrate: the step " + constant_text(h) + " no longer advances the time " +
                                     constant_text(t) + " with the box" + X.describe());
        X = solve_taylor(X, direction * h, a_priori);
        elapsed = elapsed + interval(direction * h);
        t = t + direction * h;
        // The last step stops short of T by less than its sixth digit, and
        // the accumulated time is rounded: close the gap in one move.
        if ((last || direction * (T - t) <= 0.0) && move_to_time(X, elapsed, T)) return X;
        if (direction * (T - t) <= 0.0)
            throw std::runtime_error("integrate: the end box could not be moved to the exact time " + constant_text(T) +
                                     ":" + X.describe());
    }
}

curve vector_field::integrate(const domain& D, double T, int N)
{
    curve path;
    domain start = D;
    start["t"] = interval(0.0);
    path.boxes.push_back(start);
    const double h = T / N;
    double s = 0.0;
    for (int k = 0; k < N; ++k) {
        const double next = s + h;
        // next - s is exact, so the box is at the very time it records.
        domain X = integrate(path.boxes.back(), next - s);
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
