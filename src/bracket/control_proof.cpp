#include "occlp/bracket/control_proof.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <set>
#include <stdexcept>

#include "occlp/interval/domain.h"
#include "occlp/ode/lohner_set.h"
#include "occlp/ode/vector_field.h"

namespace occlp {

namespace {

constexpr int cost_order = 16;     // the order of the steps that prove the cost
constexpr int jacobian_order = 10; // a Jacobian for Krawczyk's test needs far less
constexpr double longest_span = 0.05;
// Shorter spans are tried on a piece while they number at most this: a
// long piece that leaves the bounds is not worth thousands of them.
constexpr double most_spans = 256;

// A step far shorter than the longest span needs a lower order for the
// same remainder, h^(p+1) about 1e-20 or less, where the Taylor
// recurrences (quadratic in the order) took most of a proof of 512 pieces:
// 15 at the longest span, never below 12 (measured on Brockett's pieces of
// 1/512: order 10 proved the cost 3e-7 above 2 pi, order 12 1.5e-8, order
// 16 1.35e-8 in 1.6 times the time).
int order_for_step(double h, int most)
{
    if (!(h > 0.0 && h < 0.1)) return most;
    const int order = static_cast<int>(std::ceil(20.0 / std::log10(1.0 / h))) - 1;
    return std::clamp(order, 12, most);
}

// A time as messages write it.
std::string time_text(double t)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", t);
    return text;
}

// The variables the integration adds to the states: the running cost and
// the shooting parameters, under names the problem does not use.
struct variable_names {
    std::vector<std::string> offsets;
    std::string cost;
    std::string pace;
    std::string discount;
    std::vector<std::string> integrals; // one per integral constraint

    variable_names(const control_problem& P, std::size_t offsets_count)
    {
        std::set<std::string> taken{time_variable};
        for (const state_variable& x : P.states) taken.insert(x.name);
        for (const control_variable& u : P.controls()) taken.insert(u.name);
        auto fresh = [&](const std::string& base) {
            std::string name = base;
            for (int k = 2; taken.count(name); ++k) name = base + std::to_string(k);
            taken.insert(name);
            return name;
        };
        cost = fresh("cost");
        pace = fresh("pace");
        discount = fresh("discount");
        for (std::size_t i = 0; i < P.integral_constraints.size(); ++i)
            integrals.push_back(fresh("integral" + std::to_string(i + 1)));
        for (std::size_t i = 0; i < offsets_count; ++i) offsets.push_back(fresh("shot" + std::to_string(i + 1)));
    }
};

// What one integration carries and what it gives back.
struct integration {
    bool with_cost = true;      // the running cost as a state
    bool with_jacobian = false; // the flow's Jacobian, for the shooting's Krawczyk test
    bool check_bounds = true;   // the state bounds and control bounds, step by step
    int order = cost_order;
};

// What a step's box says of the states' rates: their enclosure over the
// step and its length in the integrator's time.
struct step_rates {
    interval length;
    std::vector<interval> rates; // in the problem's order of the states
};

struct integration_result {
    std::string why_not; // empty when it went through
    domain end;
    std::vector<trajectory_box> over_steps;
    std::vector<step_rates> rates; // one per step of over_steps
    // The steps where a state with a fixed end may leave its bounds by
    // the boxes alone: (step, state), to be seen from the end (see
    // from_the_fixed_ends).
    std::vector<std::pair<std::size_t, std::size_t>> deferred;
    // With the Jacobian: the flow's Jacobian over the start, its rows and
    // columns the integrated variables in name order.
    interval_matrix jacobian;
    std::vector<std::string> jacobian_names;
};

class control_integrator {
public:
    control_integrator(const control_problem& P, const time_control& control, const control_offsets& shot)
        : P_(P), control_(control), shot_(shot), names_(P, shot.controls.size()), U_(P.controls())
    {
        // A fixed horizon that no double is: the control's time runs at
        // the pace that ends it on the decimal, T / (the nearest double).
        if (!P.earliest_end && !P.infinite_horizon() && P.written_horizon) pace_ = *P.written_horizon / interval(P.horizon);
    }

    const variable_names& names() const { return names_; }

    // The terms of piece k: the problem's time as the piece's start plus the
    // integrator's own time, the controls as their lines in it (plus their
    // offsets), and the rate of the local time where a stretch or a pace
    // runs it faster.
    struct piece_terms {
        expression time;
        std::optional<expression> scale;
        std::vector<expression> u;
    };
    piece_terms terms(std::size_t k) const
    {
        const double t0 = control_.times[k], d = control_.times[k + 1] - t0;
        const expression local = expression::variable("t");
        // The problem's time: the piece's start moved by the stretches of
        // the pieces before it, plus the (stretched) time within the piece.
        piece_terms out{expression::combined('+', expression::constant(t0), local), std::nullopt, {}};
        for (std::size_t i = 0; i < shot_.controls.size(); ++i) {
            if (!shot_.stretches[i]) continue;
            const expression q = expression::variable(names_.offsets[i]);
            const double before = duration_of(i, k);
            if (before != 0.0)
                out.time =
                    expression::combined('+', out.time, expression::combined('*', q, expression::constant(before)));
            if (on_piece(i, k)) {
                out.time = expression::combined('+', out.time, expression::combined('*', q, local));
                out.scale = expression::combined('+', expression::constant(1.0), q);
            }
            if (on_shrink(i, k)) {
                out.time = expression::combined('-', out.time, expression::combined('*', q, local));
                out.scale = expression::combined('-', expression::constant(1.0), q);
            }
        }
        if (pace_) {
            const expression pace = expression::variable(names_.pace);
            out.time = expression::combined('*', pace, out.time);
            out.scale = out.scale ? expression::combined('*', pace, *out.scale) : pace;
        }
        for (std::size_t j = 0; j < U_.size(); ++j) {
            const double a = control_.at_start[k][j], b = control_.at_end[k][j];
            expression line = expression::constant(a);
            if (b != a) {
                const expression rise = expression::combined('-', expression::constant(b), expression::constant(a));
                const expression share = expression::combined('/', local, expression::constant(d));
                line = expression::combined('+', line, expression::combined('*', rise, share));
            }
            for (std::size_t i = 0; i < shot_.controls.size(); ++i)
                if (!shot_.stretches[i] && shot_.controls[i] == j && on_piece(i, k))
                    line = expression::combined('+', line, expression::variable(names_.offsets[i]));
            out.u.push_back(line);
        }
        return out;
    }

    // e over (t, x, u) as a function of the piece's own time and the
    // states; a rate (`rate`) runs at the local time's pace too.
    expression in_piece(const piece_terms& terms, const expression& e, bool rate) const
    {
        expression out = e.substitute(terms.time, time_variable);
        for (std::size_t j = 0; j < U_.size(); ++j) out = out.substitute(terms.u[j], U_[j].name);
        // A stretched piece runs its local time at 1 + q times the pace.
        return rate && terms.scale ? expression::combined('*', *terms.scale, out) : out;
    }

    // The running cost, discounted where the horizon is infinite.
    expression running_cost() const
    {
        if (!P_.infinite_horizon()) return P_.running_cost;
        const expression decay = expression::parsed("exp(-" + names_.discount + "*" + time_variable + ")");
        return expression::combined('*', decay, P_.running_cost);
    }

    // The field of piece k: the states, the cost and the integrands of the
    // integral constraints, the offsets constant.
    vector_field field(std::size_t k, bool with_cost) const
    {
        const piece_terms piece = terms(k);
        vector_field F;
        for (const state_variable& x : P_.states) F.components[x.name] = in_piece(piece, x.dynamics, true);
        if (with_cost) {
            F.components[names_.cost] = in_piece(piece, running_cost(), true);
            for (std::size_t i = 0; i < P_.integral_constraints.size(); ++i)
                F.components[names_.integrals[i]] = in_piece(piece, P_.integral_constraints[i].integrand, true);
        }
        for (const std::string& p : names_.offsets) F.components[p] = expression::constant(0.0);
        if (pace_) F.components[names_.pace] = expression::constant(0.0);
        if (with_cost && P_.infinite_horizon()) F.components[names_.discount] = expression::constant(0.0);
        return F;
    }

    // A path constraint on piece k: g in the piece's own time and its first
    // two derivatives along the field, for Taylor's enclosure over a step.
    struct constraint_on_piece {
        const inequality_constraint* constraint;
        expression g, rate, bend;
    };
    std::vector<constraint_on_piece> constraints_on(std::size_t k, const vector_field& F) const
    {
        const piece_terms piece = terms(k);
        auto along = [&](expression e) {
            expression out = e.derive("t");
            for (const state_variable& x : P_.states)
                out = expression::combined('+', out,
                                           expression::combined('*', e.derive(x.name), F.components.at(x.name)));
            return out;
        };
        std::vector<constraint_on_piece> out;
        for (const inequality_constraint& c : P_.path_constraints) {
            const expression g = in_piece(piece, c.at_least_zero, false);
            const expression rate = along(g);
            out.push_back({&c, g, rate, along(rate)});
        }
        return out;
    }

    // The final time: T moved by the stretches.
    interval final_time(const domain& parameters) const
    {
        interval T(control_.final_time());
        for (std::size_t i = 0; i < shot_.controls.size(); ++i)
            if (shot_.stretches[i])
                T = T + parameters.at_or_zero(names_.offsets[i]) * interval(duration_of(i, control_.pieces()));
        return pace_ ? *pace_ * T : T;
    }

    // The control's range over piece k, with its offsets, inside U.
    bool control_inside(std::size_t k, const domain& offsets) const
    {
        for (std::size_t j = 0; j < U_.size(); ++j) {
            interval range = hull(interval(control_.at_start[k][j]), interval(control_.at_end[k][j]));
            for (std::size_t i = 0; i < shot_.controls.size(); ++i)
                if (!shot_.stretches[i] && shot_.controls[i] == j && on_piece(i, k))
                    range = range + offsets.at_or_zero(names_.offsets[i]);
            if (!subset(range, U_[j].bounds.inside)) return false;
        }
        return true;
    }

    integration_result run(const domain& start, const integration& how, deadline until) const
    {
        integration_result result;
        domain box = start;
        if (how.with_cost) {
            box[names_.cost] = interval(0.0);
            for (const std::string& z : names_.integrals) box[z] = interval(0.0);
            if (P_.infinite_horizon()) box[names_.discount] = P_.discount->around;
        }
        if (pace_) box[names_.pace] = *pace_;
        double piece_start = 0.0;
        try {
            for (std::size_t k = 0; k < control_.pieces(); ++k) {
                const double t0 = control_.times[k], t1 = control_.times[k + 1], d = t1 - t0;
                piece_start = t0;
                if (std::chrono::steady_clock::now() > until) {
                    result.why_not = "the time limit passed during the proof, at t = " + time_text(t0);
                    return result;
                }
                if (how.check_bounds && !control_inside(k, box)) {
                    result.why_not =
                        "the control leaves its bounds on [" + exact_decimal(t0) + ", " + exact_decimal(t1) + "]";
                    return result;
                }
                vector_field F = field(k, how.with_cost);
                F.deadline = until;
                if (how.with_jacobian) {
                    interval_matrix piece;
                    box = without_time(F.lohner_integrate(box, d, how.order, piece));
                    result.jacobian = result.jacobian.empty() ? piece : product(piece, result.jacobian);
                    result.jacobian_names.clear();
                    for (const auto& entry : F.components) result.jacobian_names.push_back(entry.first);
                    continue;
                }
                // Short spans give tight boxes over time where a long
                // span's box would cross a bound the states only come near
                // (or run along, by a margin of 1e-7 of its width).
                const std::vector<constraint_on_piece> constraints =
                    how.check_bounds ? constraints_on(k, F) : std::vector<constraint_on_piece>{};
                std::vector<double> spans{longest_span};
                for (const double span : {longest_span / 8, longest_span / 64, longest_span / 512})
                    if (d / span <= most_spans) spans.push_back(span);
                std::string why;
                for (std::size_t s = 0; s < spans.size(); ++s) {
                    // The finest spans may leave a state with a fixed end
                    // to be seen from that end.
                    why = along_piece(F, constraints, box, t0, d, spans[s], how, s + 1 == spans.size(), result);
                    if (why.empty()) break;
                }
                if (!why.empty()) {
                    result.why_not = why;
                    return result;
                }
            }
            if (!result.deferred.empty()) result.why_not = from_the_fixed_ends(result);
            if (!result.why_not.empty()) return result;
        } catch (const integration_deadline& stopped) {
            result.why_not = "the time limit passed during the proof, at t = " + time_text(piece_start + stopped.time);
            return result;
        } catch (const std::exception& error) {
            result.why_not = std::string("the validated integration failed: ") + error.what();
            return result;
        }
        result.end = box;
        return result;
    }

    // The piece from `box` (moved to its end) by spans of at most `span`,
    // each span's a priori box appended to `over` and checked against the
    // state bounds when asked; the reason when a check fails.
    std::string along_piece(vector_field F, const std::vector<constraint_on_piece>& constraints, domain& box, double t0,
                            double d, double span, const integration& how, bool may_defer,
                            integration_result& result) const
    {
        const int spans = std::max(1, static_cast<int>(std::ceil(d / span)));
        const curve path = F.lohner_integrate(box, d, spans, order_for_step(d / spans, how.order));
        std::vector<trajectory_box> boxes;
        std::vector<step_rates> rates;
        std::vector<std::pair<std::size_t, std::size_t>> deferred;
        if (how.check_bounds) {
            vector_field clocked = F.with_clock();
            for (int s = 0; s < spans; ++s) {
                const double a = path.boxes[s].at_or_zero("t").inf();
                const double b = path.boxes[s + 1].at_or_zero("t").inf();
                if (!clocked.validation(path.boxes[s], b - a))
                    return "no a priori enclosure of the states over a step from t = " + time_text(t0 + a);
                // The a priori box holds every solution over the span, and
                // so does X + f(B) [0, h]: far tighter where one variable's
                // Picard test (the cost's) widened every other one.
                domain over = clocked.a_priori;
                for (int round = 0; round < 2; ++round)
                    over = over.intersect(path.boxes[s] + clocked.f(over) * interval(0.0, b - a));
                trajectory_box step{t0 + a, t0 + b, {}};
                bool tightened = false;
                for (const state_variable& x : P_.states)
                    if (!tightened && !subset(over.at_or_zero(x.name), x.bounds.inside)) {
                        over = tightened_by_taylor(clocked, path.boxes[s], path.boxes[s + 1], over);
                        tightened = true;
                    }
                const domain rate = clocked.f(over);
                step_rates along{intersect(path.boxes[s + 1].at_or_zero("t") - path.boxes[s].at_or_zero("t"),
                                           interval(0.0, std::numeric_limits<double>::infinity())),
                                 {}};
                for (std::size_t i = 0; i < P_.states.size(); ++i) {
                    const state_variable& x = P_.states[i];
                    const interval v = over.at_or_zero(x.name);
                    step.states.push_back(v);
                    along.rates.push_back(rate.at_or_zero(x.name));
                    if (subset(v, x.bounds.inside)) continue;
                    if (!(may_defer && how.with_cost && x.terminal.is_point()))
                        return "the state " + x.name + " may leave its bounds near t = " + time_text(t0 + a);
                    deferred.emplace_back(result.over_steps.size() + boxes.size(), i);
                }
                rates.push_back(std::move(along));
                for (const constraint_on_piece& c : constraints)
                    if (!holds_over_step(c, path.boxes[s], path.boxes[s + 1], over))
                        return "the constraint " + c.constraint->name + " may fail near t = " + time_text(t0 + a);
                boxes.push_back(std::move(step));
            }
        }
        result.over_steps.insert(result.over_steps.end(), boxes.begin(), boxes.end());
        result.rates.insert(result.rates.end(), rates.begin(), rates.end());
        result.deferred.insert(result.deferred.end(), deferred.begin(), deferred.end());
        box = without_time(path.boxes.back());
        return "";
    }

    // The deferred steps seen from the end: the shooting proved that the
    // control of one parameter vector ends a fixed component exactly on its
    // target, and along that control the state over a step is the target
    // less the integral of its rate up to the end, in target - rate [0, h]
    // summed backwards. A state that reaches its fixed end on a bound (x
    // back to 0 under x >= 0) has forward boxes as wide as the enclosure on
    // both sides of it, and these on the inner side. The steps' boxes become
    // their intersections; the reason when a deferred one still leaves.
    std::string from_the_fixed_ends(integration_result& result) const
    {
        std::vector<std::size_t> first(P_.states.size(), result.over_steps.size());
        for (const auto& [step, i] : result.deferred) first[i] = std::min(first[i], step);
        for (std::size_t i = 0; i < P_.states.size(); ++i) {
            if (first[i] == result.over_steps.size()) continue;
            const state_variable& x = P_.states[i];
            interval at_end = x.terminal.around; // of the step below
            for (std::size_t j = result.over_steps.size(); j-- > first[i];) {
                const step_rates& along = result.rates[j];
                interval& over = result.over_steps[j].states[i];
                const interval back = at_end - along.rates[i] * interval(0.0, along.length.sup());
                over = intersect(over, back);
                if (over.isEmpty() || !subset(over, x.bounds.inside))
                    return "the state " + x.name +
                           " may leave its bounds near t = " + time_text(result.over_steps[j].t0);
                at_end = intersect(at_end - along.rates[i] * along.length, over);
            }
        }
        return "";
    }

    // Whether g >= 0 over the step from `start` (the states at its local
    // time a) to `at_end` (at b), `over` enclosing the states in between: by
    // Taylor's formula g(a) + g'(a) s + g''(over) s^2 / 2 for s in [0, b - a]
    // (tight where g runs near 0 along a constraint), or g(over) itself.
    static bool holds_over_step(const constraint_on_piece& c, const domain& start, const domain& at_end, domain over)
    {
        const interval a = start.at_or_zero("t"), b = at_end.at_or_zero("t");
        over["t"] = hull(a, b);
        const double taylor = least_over_step(c.g.Evalue(start), c.rate.Evalue(start),
                                              c.bend.Evalue(over) * interval(0.5), (b - a).sup());
        const interval direct = c.g.Evalue(over);
        return taylor >= 0.0 || (!direct.isEmpty() && direct.inf() >= 0.0);
    }

    // `over` with each state's enclosure over the step cut to Taylor's
    // x(a) + x'(a) s + x''(over) s^2 / 2, s in [0, b - a]: where a state
    // runs fast towards a bound it ends near (a rocket's 1/m as the fuel
    // runs out), X + f(over) [0, h] overshoots the end by about h^2 x'' / 2,
    // which this form replaces by the much smaller spread of x'' itself.
    static domain tightened_by_taylor(const vector_field& clocked, const domain& start, const domain& at_end,
                                      domain over)
    {
        const interval a = start.at_or_zero("t"), b = at_end.at_or_zero("t");
        over["t"] = hull(a, b);
        const double h = (b - a).sup();
        const domain rate = clocked.f(start), bend = clocked.f2(over);
        for (const auto& entry : clocked.components) {
            const std::string& name = entry.first;
            if (name == "t" || !rate.count(name) || !bend.count(name)) continue;
            const interval x0 = start.at_or_zero(name), x1 = rate.at_or_zero(name),
                           x2 = bend.at_or_zero(name) * interval(0.5);
            const std::optional<double> lower = least_of_quadratic(x0, x1, x2, h),
                                        upper_of_minus = least_of_quadratic(-x0, -x1, -x2, h);
            if (!lower || !upper_of_minus || !(*lower <= -*upper_of_minus)) continue;
            const interval cut = intersect(over.at_or_zero(name), interval(*lower, -*upper_of_minus));
            if (!cut.isEmpty()) over[name] = cut;
        }
        return over;
    }

    // A lower bound of g0 + g1 s + g2 s^2 over s in [0, h]. For s >= 0 it
    // is at least q(s) = inf g0 + inf g1 s + inf g2 s^2, whose least over
    // [0, h] lies at an end, or at its vertex where q is convex: a chord
    // of the controls inside a disk (g concave along the step, g'(a) > 0
    // where the chord leaves the rim) passes whole, where the interval of
    // g'(a) s + g'' s^2 / 2 over all s took its two worst ends at once.
    static double least_over_step(const interval& g0, const interval& g1, const interval& g2, double h)
    {
        return least_of_quadratic(g0, g1, g2, h).value_or(-1.0);
    }
    // The same, nothing where a coefficient is empty or h or the bound is
    // not a number.
    static std::optional<double> least_of_quadratic(const interval& g0, const interval& g1, const interval& g2,
                                                    double h)
    {
        if (g0.isEmpty() || g1.isEmpty() || g2.isEmpty() || !(h >= 0.0)) return std::nullopt;
        const interval q0(g0.inf()), q1(g1.inf()), q2(g2.inf()), H(h);
        const interval at_end = q0 + q1 * H + q2 * sqr(H);
        double least = std::min(g0.inf(), at_end.inf());
        if (g2.inf() > 0.0 && g1.inf() < 0.0) {
            // The vertex -q1 / (2 q2), unless it surely lies past h.
            const interval vertex = -q1 / (interval(2.0) * q2);
            if (!(vertex.inf() > h)) least = std::min(least, (q0 - sqr(q1) / (interval(4.0) * q2)).inf());
        }
        if (std::isnan(least)) return std::nullopt;
        return least;
    }

    static domain without_time(const domain& box)
    {
        domain out;
        for (const auto& [name, value] : box)
            if (name != "t") out[name] = value;
        return out;
    }

private:
    // The nominal length of the pieces of parameter i before piece k
    // (exact: the pieces' ends are multiples of 2^-20).
    double duration_of(std::size_t i, std::size_t k) const
    {
        double sum = 0.0;
        for (const std::size_t l : shot_.pieces[i])
            if (l < k) sum += control_.times[l + 1] - control_.times[l];
        if (i < shot_.shrinks.size())
            for (const std::size_t l : shot_.shrinks[i])
                if (l < k) sum -= control_.times[l + 1] - control_.times[l];
        return sum;
    }

    bool on_shrink(std::size_t offset, std::size_t k) const
    {
        if (offset >= shot_.shrinks.size()) return false;
        const auto& pieces = shot_.shrinks[offset];
        return std::find(pieces.begin(), pieces.end(), k) != pieces.end();
    }

    bool on_piece(std::size_t offset, std::size_t k) const
    {
        const auto& pieces = shot_.pieces[offset];
        return std::find(pieces.begin(), pieces.end(), k) != pieces.end();
    }

    const control_problem& P_;
    const time_control& control_;
    const control_offsets& shot_;
    variable_names names_;
    std::vector<control_variable> U_;
    std::optional<interval> pace_;
};

// The parameters that steer the fixed components by offsets of the
// control where it is strictly inside its bounds: offset i moves control
// i mod m on the i / m-th of ceil(r / m) stretches of such pieces. Empty
// pieces for an offset whose pieces are missing or last less than a
// hundredth of [0, T] (a ramp that stands for a jump steers too little).
control_offsets control_offsets_for(const control_problem& P, const time_control& control, std::size_t fixed)
{
    control_offsets shot;
    const auto U = P.controls();
    const std::size_t m = U.size(), stretches = (fixed + m - 1) / m;
    for (std::size_t i = 0; i < fixed; ++i) {
        const std::size_t j = i % m, stretch = i / m;
        std::vector<std::size_t> inside;
        for (std::size_t k = 0; k < control.pieces(); ++k) {
            const double lo = std::min(control.at_start[k][j], control.at_end[k][j]);
            const double hi = std::max(control.at_start[k][j], control.at_end[k][j]);
            const double margin = 1e-4 * U[j].bounds.width();
            if (lo - margin > U[j].bounds.inf() && hi + margin < U[j].bounds.sup()) inside.push_back(k);
        }
        const std::size_t first = inside.size() * stretch / stretches, last = inside.size() * (stretch + 1) / stretches;
        std::vector<std::size_t> pieces(inside.begin() + static_cast<std::ptrdiff_t>(first),
                                        inside.begin() + static_cast<std::ptrdiff_t>(last));
        double length = 0.0;
        for (const std::size_t k : pieces) length += control.times[k + 1] - control.times[k];
        if (length < 0.01 * control.final_time()) pieces.clear();
        shot.controls.push_back(j);
        shot.stretches.push_back(false);
        shot.pieces.push_back(pieces);
        shot.offsets.push_back(interval(0.0));
    }
    return shot;
}

// For a free final time, stretches of time: parameter i stretches the
// pieces in the i-th of r equal spans of [0, T] (a switching time and the
// final time move), whatever the control does there.
control_offsets stretches_for(const time_control& control, std::size_t fixed)
{
    control_offsets shot;
    const double T = control.final_time();
    for (std::size_t i = 0; i < fixed; ++i) {
        shot.controls.push_back(0);
        shot.stretches.push_back(true);
        shot.pieces.emplace_back();
        for (std::size_t k = 0; k < control.pieces(); ++k) {
            const double middle = 0.5 * (control.times[k] + control.times[k + 1]);
            if (middle >= T * i / fixed && middle < T * (i + 1) / fixed) shot.pieces.back().push_back(k);
        }
        shot.offsets.push_back(interval(0.0));
    }
    return shot;
}

// For a fixed final time and a bang-bang control: `fixed` switching times
// (between two constant pieces of different values, spread among them), each
// moved by a parameter q that stretches the stretch of length d before it
// by 1 + q and shrinks the one after it, as long, by 1 - q: the final time
// stays. d is half the shorter of the two pieces (on the grid of 2^-20),
// split off them in `split` (the same control), so that no piece serves two
// switches. Empty where the control has too few switches.
control_offsets switching_times_for(const time_control& control, std::size_t fixed, time_control& split)
{
    auto constant = [&](std::size_t k) { return control.at_start[k] == control.at_end[k]; };
    // Half the shorter of the pieces k and k + 1, down to the grid of 2^-20.
    auto half_shorter = [&](std::size_t k) {
        const double shorter =
            std::min(control.times[k + 1] - control.times[k], control.times[k + 2] - control.times[k + 1]);
        return std::floor(0.5 * shorter * (1 << 20)) / (1 << 20);
    };
    std::vector<std::size_t> switches; // piece k ends on the switch
    for (std::size_t k = 0; k + 1 < control.pieces(); ++k)
        if (constant(k) && constant(k + 1) && control.at_end[k] != control.at_start[k + 1] && half_shorter(k) > 0.0)
            switches.push_back(k);
    control_offsets shot;
    if (switches.size() < fixed || fixed == 0) return shot;
    std::vector<std::size_t> chosen;
    for (std::size_t i = 0; i < fixed; ++i) chosen.push_back(switches[i * switches.size() / fixed]);
    // The cuts: d before and after each chosen switch.
    std::vector<double> cuts(control.times.begin(), control.times.end());
    for (const std::size_t k : chosen) {
        cuts.push_back(control.times[k + 1] - half_shorter(k));
        cuts.push_back(control.times[k + 1] + half_shorter(k));
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    split = time_control{};
    split.times = cuts;
    for (std::size_t p = 0; p + 1 < cuts.size(); ++p) {
        // The piece that holds [cuts[p], cuts[p + 1]], whole or a part of
        // a constant one (only those are cut).
        std::size_t k = 0;
        while (k + 1 < control.pieces() && control.times[k + 1] <= cuts[p]) ++k;
        split.at_start.push_back(control.at_start[k]);
        split.at_end.push_back(control.at_end[k]);
    }
    for (std::size_t i = 0; i < fixed; ++i) {
        const double s = control.times[chosen[i] + 1];
        const auto at = static_cast<std::size_t>(std::find(cuts.begin(), cuts.end(), s) - cuts.begin());
        shot.controls.push_back(0);
        shot.stretches.push_back(true);
        shot.pieces.push_back({at - 1});
        shot.shrinks.push_back({at});
        shot.offsets.push_back(interval(0.0));
    }
    return shot;
}

std::size_t index_of(const std::vector<std::string>& names, const std::string& name)
{
    return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
}

// The inverse of a small matrix by Gauss-Jordan elimination with partial
// pivoting; false when it is singular in doubles.
bool inverse(std::vector<std::vector<double>> a, std::vector<std::vector<double>>& inv)
{
    const std::size_t n = a.size();
    inv.assign(n, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i) inv[i][i] = 1.0;
    for (std::size_t c = 0; c < n; ++c) {
        std::size_t pivot = c;
        for (std::size_t r = c + 1; r < n; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
        if (!(std::fabs(a[pivot][c]) > 0.0) || !std::isfinite(a[pivot][c])) return false;
        std::swap(a[c], a[pivot]);
        std::swap(inv[c], inv[pivot]);
        const double scale = a[c][c];
        for (std::size_t k = 0; k < n; ++k) {
            a[c][k] /= scale;
            inv[c][k] /= scale;
        }
        for (std::size_t r = 0; r < n; ++r) {
            if (r == c || a[r][c] == 0.0) continue;
            const double factor = a[r][c];
            for (std::size_t k = 0; k < n; ++k) {
                a[r][k] -= factor * a[c][k];
                inv[r][k] -= factor * inv[c][k];
            }
        }
    }
    return true;
}

// Whether stretch i keeps every piece it scales at least half its length
// for every q in Q: 1 + q, and 1 - q on the pieces it shrinks.
bool runs_forward(const control_offsets& shot, std::size_t i, const interval& Q)
{
    const bool shrinks = i < shot.shrinks.size() && !shot.shrinks[i].empty();
    return Q.inf() > -0.5 && (!shrinks || Q.sup() < 0.5);
}

// Interval shooting for the fixed components.
class shooting {
public:
    shooting(const control_problem& P, const time_control& control, control_offsets& shot, const domain& start,
             deadline until)
        : P_(P), control_(control), shot_(shot), start_(start), until_(until)
    {
        for (std::size_t i = 0; i < P.states.size(); ++i)
            if (P.states[i].terminal.is_point()) fixed_.push_back(i);
    }

    // Sets shot.offsets to a box P holding one offset vector that meets the
    // fixed components exactly; the reason when it cannot.
    std::string prove()
    {
        const std::size_t r = fixed_.size();
        for (std::size_t i = 0; i < r; ++i)
            if (shot_.pieces[i].empty())
                return "no stretch of time where the control " + P_.controls()[shot_.controls[i]].name +
                       " lies inside its bounds, to steer the fixed end" +
                       (P_.earliest_end ? "" : " (with a free final time, stretches of time would)");
        // Newton's method on the validated miss, with the Jacobian at the
        // start, until the miss is within its own enclosure's width.
        std::vector<double> p(r, 0.0);
        std::vector<std::vector<double>> C;
        interval_vector miss;
        std::string why = jacobian_at(point_box(p), C, nullptr);
        if (!why.empty()) return why;
        for (int newton = 0; newton < 6; ++newton) {
            why = miss_at(p, miss);
            if (!why.empty()) return why;
            double largest = 0.0, width = 0.0;
            for (const interval& e : miss) {
                largest = std::max(largest, std::fabs(e.mid()));
                width = std::max(width, e.width());
            }
            if (largest <= width || newton == 5) break;
            for (std::size_t i = 0; i < r; ++i)
                for (std::size_t j = 0; j < r; ++j) p[i] -= C[i][j] * miss[j].mid();
        }
        // Krawczyk: K = p - C F(p) + (I - C J(B)) (B - p) inside B proves a
        // unique zero in B.
        double radius = 0.0;
        for (std::size_t i = 0; i < r; ++i) {
            double step = 0.0;
            for (std::size_t j = 0; j < r; ++j)
                step += std::fabs(C[i][j]) * std::max(std::fabs(miss[j].inf()), std::fabs(miss[j].sup()));
            radius = std::max(radius, step);
        }
        radius = std::max(4.0 * radius, 1e-12);
        for (int attempt = 0; attempt < 4; ++attempt, radius *= 16.0) {
            std::vector<interval> B;
            for (const double v : p) B.push_back(interval(v - radius, v + radius));
            interval_matrix J;
            std::vector<std::vector<double>> unused;
            why = jacobian_at(B, unused, &J);
            if (!why.empty()) return why;
            // A stretch runs its pieces at 1 + q times the pace: only a
            // positive pace keeps time running forward.
            bool inside = true;
            for (std::size_t i = 0; i < r; ++i)
                if (shot_.stretches[i] && !runs_forward(shot_, i, B[i])) inside = false;
            for (std::size_t i = 0; i < r && inside; ++i) {
                interval k = interval(p[i]);
                for (std::size_t j = 0; j < r; ++j) {
                    k = k - interval(C[i][j]) * miss[j];
                    interval identity_less = interval(i == j ? 1.0 : 0.0);
                    for (std::size_t l = 0; l < r; ++l) identity_less = identity_less - interval(C[i][l]) * J[l][j];
                    k = k + identity_less * (B[j] - interval(p[j]));
                }
                inside = !k.isEmpty() && k.inf() > B[i].inf() && k.sup() < B[i].sup();
            }
            if (inside) {
                shot_.offsets = B;
                return "";
            }
        }
        return "the Krawczyk test did not prove a control that reaches the fixed end";
    }

private:
    std::vector<interval> point_box(const std::vector<double>& p) const
    {
        std::vector<interval> B;
        for (const double v : p) B.push_back(interval(v));
        return B;
    }

    domain box_of(const std::vector<interval>& offsets) const
    {
        shot_.offsets = offsets;
        const variable_names names(P_, offsets.size());
        domain box = start_;
        for (std::size_t i = 0; i < offsets.size(); ++i) box[names.offsets[i]] = offsets[i];
        return box;
    }

    // The enclosure of the fixed components' miss at the offsets p.
    std::string miss_at(const std::vector<double>& p, interval_vector& miss) const
    {
        const domain box = box_of(point_box(p));
        const control_integrator integrator(P_, control_, shot_);
        integration how;
        how.with_cost = false;
        how.check_bounds = false;
        const integration_result end = integrator.run(box, how, until_);
        if (!end.why_not.empty()) return end.why_not;
        miss.clear();
        for (const std::size_t i : fixed_)
            miss.push_back(end.end.at_or_zero(P_.states[i].name) - P_.states[i].terminal);
        return "";
    }

    // The Jacobian of the fixed components in the offsets over the box:
    // enclosed in J when asked, and the inverse of its middle in C.
    std::string jacobian_at(const std::vector<interval>& offsets, std::vector<std::vector<double>>& C,
                            interval_matrix* J) const
    {
        const domain box = box_of(offsets);
        const control_integrator integrator(P_, control_, shot_);
        integration how;
        how.with_cost = false;
        how.with_jacobian = true;
        how.check_bounds = false;
        how.order = jacobian_order;
        const integration_result end = integrator.run(box, how, until_);
        if (!end.why_not.empty()) return end.why_not;
        const std::size_t r = fixed_.size();
        interval_matrix enclosure(r, interval_vector(r));
        std::vector<std::vector<double>> middle(r, std::vector<double>(r));
        for (std::size_t a = 0; a < r; ++a)
            for (std::size_t b = 0; b < r; ++b) {
                enclosure[a][b] = end.jacobian[index_of(end.jacobian_names, P_.states[fixed_[a]].name)]
                                              [index_of(end.jacobian_names, integrator.names().offsets[b])];
                middle[a][b] = enclosure[a][b].mid();
            }
        if (J)
            *J = enclosure;
        else if (!inverse(middle, C))
            return "the fixed end does not move with the offsets (a singular Jacobian)";
        return "";
    }

    const control_problem& P_;
    const time_control& control_;
    control_offsets& shot_;
    domain start_;
    deadline until_;
    std::vector<std::size_t> fixed_;
};

// The largest double that does not exceed the budget's decimal.
double largest_double_within(const decimal_interval& budget)
{
    return budget.inside.isEmpty() ? budget.around.inf() : budget.inside.sup();
}

// The tail of an infinite horizon after the control's end T, its states
// in `end`: a constant control u_c (the control's last value, or the zero
// of each control's bounds where they hold it) and a box B that holds the
// end and that u_c keeps invariant (on each face of B the field points
// into it or along it, so no solution leaves: Nagumo's condition), inside
// the state bounds and the path constraints. Then the discounted cost
// after T is at most exp(-rho T) / rho times the sup of l over B and u_c,
// and an integral constraint grows by nothing where its integrand is <= 0
// over B (its value in `integrals` is then final). Unproved, with the
// reason, when no such u_c and B are found.
// Whether no solution of the problem's field, its controls and time as B
// holds them, leaves the box B of the states: on each face the field's
// component across it points inward or along it.
bool invariant(const control_problem& P, const domain& B)
{
    for (const state_variable& x : P.states) {
        const interval side = B.at_or_zero(x.name);
        for (const bool upper : {false, true}) {
            domain face = B;
            face[x.name] = interval(upper ? side.sup() : side.inf());
            const interval rate = x.dynamics.Evalue(face);
            if (rate.isEmpty() || (upper ? !(rate.sup() <= 0.0) : !(rate.inf() >= 0.0))) return false;
        }
    }
    return true;
}

struct tail_bound {
    interval cost;
    std::string why_not;
};

tail_bound tail_cost(const control_problem& P, const time_control& control, const domain& end,
                     const std::vector<interval>& integrals)
{
    const auto U = P.controls();
    std::vector<std::vector<double>> candidates{control.at_end.back()};
    std::vector<double> zero;
    for (const control_variable& u : U) zero.push_back(u.bounds.inside.contains(0.0) ? 0.0 : u.bounds.inside.mid());
    candidates.push_back(zero);
    const interval later(end.at_or_zero(time_variable).inf(), std::numeric_limits<double>::max());
    const interval rho = P.discount->around;
    std::optional<interval> best;
    for (const std::vector<double>& u_c : candidates) {
        bool admissible = true;
        for (std::size_t j = 0; j < U.size(); ++j) admissible = admissible && U[j].bounds.inside.contains(u_c[j]);
        if (!admissible) continue;
        for (const double grow : {0.0, 1e-9, 1e-6, 1e-3, 0.1, 1.0, 2.0}) {
            domain B;
            B[time_variable] = later;
            bool inside = true;
            for (const state_variable& x : P.states) {
                const interval v = end.at_or_zero(x.name);
                const double r = grow * (v.mag() + v.width()) + (grow > 0.0 ? 1e-300 : 0.0);
                B[x.name] = interval(v.inf() - r, v.sup() + r);
                inside = inside && subset(B[x.name], x.bounds.inside);
            }
            for (std::size_t j = 0; j < U.size(); ++j) B[U[j].name] = interval(u_c[j]);
            if (!inside || !invariant(P, B)) continue;
            bool kept = true;
            for (const inequality_constraint& c : P.path_constraints) {
                const interval g = c.at_least_zero.Evalue(B);
                kept = kept && !g.isEmpty() && g.inf() >= 0.0;
            }
            for (std::size_t i = 0; i < P.integral_constraints.size(); ++i) {
                const interval h = P.integral_constraints[i].integrand.Evalue(B);
                kept = kept && !h.isEmpty() && h.sup() <= 0.0 && !integrals[i].isEmpty();
            }
            const interval l = P.running_cost.Evalue(B);
            if (!kept || l.isEmpty() || !std::isfinite(l.sup())) continue;
            const interval tail = exp(-rho * end.at_or_zero(time_variable)) / rho * l;
            if (!best || tail.sup() < best->sup()) best = tail;
            break;
        }
    }
    if (!best)
        return {interval(0.0), "no constant control is proved to keep the state after t = " +
                                   time_text(end.at_or_zero(time_variable).mid()) +
                                   " in a box of bounded cost (the tail of the infinite horizon)"};
    return {*best, ""};
}

// `control` with the durations that the shooting's stretches and shrinks
// scale at the middle of their box; the final time kept where every
// stretch is paid back by a shrink as long (a switching time that moves).
time_control moved_to_middle(const time_control& control, const control_offsets& shot)
{
    const bool moves = std::any_of(shot.stretches.begin(), shot.stretches.end(), [](bool s) { return s; });
    if (!moves) return control;
    auto length = [&](const std::vector<std::size_t>& pieces) {
        double sum = 0.0;
        for (const std::size_t k : pieces) sum += control.times[k + 1] - control.times[k];
        return sum;
    };
    bool same_end = true;
    std::vector<double> scale(control.pieces(), 1.0);
    for (std::size_t i = 0; i < shot.controls.size(); ++i) {
        if (!shot.stretches[i]) continue;
        const double q = shot.offsets[i].mid();
        for (const std::size_t k : shot.pieces[i]) scale[k] += q;
        const std::vector<std::size_t> none;
        const std::vector<std::size_t>& shrinks = i < shot.shrinks.size() ? shot.shrinks[i] : none;
        for (const std::size_t k : shrinks) scale[k] -= q;
        same_end = same_end && length(shot.pieces[i]) == length(shrinks);
    }
    time_control moved = control;
    for (std::size_t k = 0; k < control.pieces(); ++k)
        moved.times[k + 1] = moved.times[k] + (control.times[k + 1] - control.times[k]) * scale[k];
    if (same_end) moved.times.back() = control.final_time();
    return moved;
}

// A time of `from`'s pieces on the same place of `to`'s.
double moved_time(const time_control& from, const time_control& to, double t)
{
    const auto after = std::upper_bound(from.times.begin(), from.times.end(), t);
    const std::size_t k =
        std::min<std::size_t>(after == from.times.begin() ? 0 : (after - from.times.begin()) - 1, from.pieces() - 1);
    const double share = (t - from.times[k]) / (from.times[k + 1] - from.times[k]);
    return to.times[k] + share * (to.times[k + 1] - to.times[k]);
}

} // namespace

proved_cost prove_control_cost(const control_problem& P, const std::vector<double>& start, const time_control& control,
                               deadline until)
{
    proved_cost result;
    auto refuse = [&](const std::string& why) {
        result.why_not = why;
        return result;
    };
    if (start.size() != P.states.size()) return refuse("the start has not one value per state");
    for (std::size_t i = 0; i < start.size(); ++i) {
        const decimal_interval& X0 = P.states[i].initial;
        if (!(X0.is_point() ? X0.around : X0.inside).contains(start[i]))
            return refuse("the start is not in the initial box");
    }
    const double T = control.times.empty() ? 0.0 : control.final_time();
    // A fixed final time is the horizon's nearest double, paced to the
    // decimal where that is no double; a free one lies within its decimals.
    // An infinite horizon: the control runs on [0, T] for a T of its own,
    // a constant one after it (see tail_cost).
    const bool ends_in_time = P.infinite_horizon() ? T > 0.0
                              : P.earliest_end ? T >= P.earliest_end_enclosure().sup() && T <= P.horizon_enclosure().inf()
                                             : T == P.horizon;
    if (control.pieces() == 0 || control.times.size() != control.pieces() + 1 || control.times.front() != 0.0 ||
        !ends_in_time)
        return refuse("the control does not cover [0, T] piece by piece");
    if (control.at_end.size() != control.pieces()) return refuse("the control has not two ends a piece");
    for (std::size_t k = 0; k < control.pieces(); ++k) {
        if (!(control.times[k + 1] > control.times[k]) ||
            !(interval(control.times[k + 1]) - interval(control.times[k])).isPoint())
            return refuse("the pieces' times are not increasing and exact");
        if (control.at_start[k].size() != P.controls().size() || control.at_end[k].size() != P.controls().size())
            return refuse("the control has not one value per control at each end of a piece");
        for (std::size_t j = 0; j < P.controls().size(); ++j)
            if (!std::isfinite(control.at_start[k][j]) || !std::isfinite(control.at_end[k][j]))
                return refuse("a control value that is not a finite number");
    }

    // A start that is one point is the decimal the problem writes: the
    // proof runs from all of its enclosure.
    domain box;
    for (std::size_t i = 0; i < start.size(); ++i) {
        const decimal_interval& X0 = P.states[i].initial;
        box[P.states[i].name] = X0.is_point() ? X0.around : interval(start[i]);
    }
    std::size_t fixed = 0;
    for (const state_variable& x : P.states) fixed += x.terminal.is_point() ? 1 : 0;
    result.control = control;
    result.shooting = control_offsets_for(P, control, fixed);
    if (fixed > 0) {
        // Offsets of the control first; where they fail (a bang-bang
        // control has no room), stretches of time with a free final time,
        // switching times with a fixed one.
        std::string why = shooting(P, control, result.shooting, box, until).prove();
        if (!why.empty() && P.earliest_end) {
            control_offsets stretched = stretches_for(control, fixed);
            const std::string also = shooting(P, control, stretched, box, until).prove();
            if (also.empty()) result.shooting = stretched;
            why = also.empty() ? "" : why + "; by stretches of time: " + also;
        } else if (!why.empty()) {
            time_control split;
            control_offsets switching = switching_times_for(control, fixed, split);
            if (!switching.empty()) {
                const std::string also = shooting(P, split, switching, box, until).prove();
                if (also.empty()) {
                    result.shooting = switching;
                    result.control = split;
                }
                why = also.empty() ? "" : why + "; by switching times: " + also;
            }
        }
        if (!why.empty()) return refuse(why);
    }
    const control_integrator integrator(P, result.control, result.shooting);
    for (std::size_t i = 0; i < fixed; ++i) {
        if (result.shooting.stretches[i] && !runs_forward(result.shooting, i, result.shooting.offsets[i]))
            return refuse("a stretch of time that may run time backwards");
        box[integrator.names().offsets[i]] = result.shooting.offsets[i];
    }
    const integration_result run = integrator.run(box, integration{}, until);
    result.over_steps = run.over_steps;
    if (!run.why_not.empty()) return refuse(run.why_not);
    domain end;
    for (const state_variable& x : P.states) {
        // A fixed component ends on its target exactly, by the shooting:
        // somewhere in the target's enclosure.
        const bool fixed_end = x.terminal.is_point();
        const interval v = fixed_end ? x.terminal.around : run.end.at_or_zero(x.name);
        if (!subset(v, fixed_end ? x.terminal.around : x.terminal.inside))
            return refuse("the final state " + x.name + " is not proved to lie in the terminal box");
        end[x.name] = v;
    }
    const interval final_time = integrator.final_time(box);
    // A fixed final time is the horizon exactly, by the pace.
    if (P.earliest_end &&
        !subset(final_time, interval(P.earliest_end_enclosure().sup(), P.horizon_enclosure().inf())))
        return refuse("the final time leaves its range");
    end[time_variable] = final_time;
    for (const inequality_constraint& c : P.terminal_constraints) {
        const interval g = c.at_least_zero.Evalue(end);
        if (g.isEmpty() || !(g.inf() >= 0.0))
            return refuse("the terminal constraint " + c.name + " may fail at the final time " +
                          time_text(final_time.mid()));
    }
    interval total = run.end.at_or_zero(integrator.names().cost) + P.terminal_cost.Evalue(end);
    std::vector<interval> integrals;
    for (std::size_t i = 0; i < P.integral_constraints.size(); ++i)
        integrals.push_back(run.end.at_or_zero(integrator.names().integrals[i]));
    if (P.infinite_horizon()) {
        const tail_bound tail = tail_cost(P, control, end, integrals);
        if (!tail.why_not.empty()) return refuse(tail.why_not);
        total = total + tail.cost;
    }
    for (std::size_t i = 0; i < P.integral_constraints.size(); ++i) {
        const integral_constraint& c = P.integral_constraints[i];
        if (integrals[i].isEmpty() || !(integrals[i].sup() <= largest_double_within(c.budget)))
            return refuse("the integral constraint " + c.name + " may exceed its budget: its integral is up to " +
                          time_text(integrals[i].sup()));
    }
    if (total.isEmpty() || !std::isfinite(total.sup())) return refuse("the cost is not bounded");
    result.proved = true;
    result.value = total.sup();
    result.at_middle = moved_to_middle(result.control, result.shooting);
    if (result.at_middle.times != result.control.times)
        for (trajectory_box& step : result.over_steps) {
            step.t0 = moved_time(result.control, result.at_middle, step.t0);
            step.t1 = moved_time(result.control, result.at_middle, step.t1);
        }
    return result;
}

} // namespace occlp
