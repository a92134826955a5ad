/*
 * Builds the moment program of one order from the scaled problem: unknown moments of three
 * measures, linear rows that tie them together, a cost, and blocks that must be positive
 * semidefinite. The measures' supports come first, then the unknowns, because rows, cost and
 * blocks all look their moments up in the index that add_unknowns fills. Numbers enter the program
 * as midpoints of the enclosed data; the enclosures themselves stay in the localizers, and
 * restricted and liouville_image also serve the proof. The helpers that add unknowns and blocks
 * take any measure index, and read the order and supports from the program.
 */
#include "occlp/moments/moment_relaxation.h"

#include <algorithm>
#include <stdexcept>

namespace occlp {

std::vector<measure_support> measures_of(const scaled_problem& S)
{
    // The list's order, mu, nu, nu0, is what the measure indices rely on. A coordinate that is not
    // free has no moments of its own: its value in the box is substituted into polynomials
    // instead.
    const int k = S.coordinates;
    auto endpoint = [&](const std::string& name, double tau, const std::vector<interval>& box,
                        const std::vector<bool>& fixed) {
        measure_support m{name, std::vector<bool>(k, false), std::vector<interval>(k, interval(0.0)), interval(1.0)};
        m.box[S.time()] = interval(tau);
        // A positive tau marks the terminal end. Where the horizon may end early its time becomes
        // a free coordinate, between the earliest end and 1.
        if (tau > 0.0 && S.earliest_end) {
            m.free[S.time()] = true;
            m.box[S.time()] = interval(S.earliest_end->inf(), 1.0);
        }
        for (int i = 0; i < S.states; ++i) {
            m.free[S.state(i)] = !fixed[i];
            m.box[S.state(i)] = box[i];
        }
        return m;
    };
    // Mass 2 in tau, or from twice the earliest share of the horizon to 2.
    const interval mu_mass = S.earliest_end ? interval(S.earliest_end->inf(), S.earliest_end->inf()) + interval(1.0)
                                            : interval(2.0);
    // With an earliest end of 0.5 in tau the mass is [1.5, 2], since tau starts at -1.
    measure_support mu{"mu", std::vector<bool>(k, true), std::vector<interval>(k, interval(-1.0, 1.0)),
                       hull(mu_mass, interval(2.0))};
    if (S.discount) {
        // No time coordinate; the discounted occupation measure has mass
        // 1 / rho, and there is no end.
        mu.free[S.time()] = false;
        mu.box[S.time()] = interval(0.0);
        mu.mass = interval(1.0) / *S.discount;
        // Kept with mass 0 and no free coordinate, so that the measures' indices stay the same;
        // moment_relaxation adds a row that sets its one moment to 0.
        measure_support nu{"nu", std::vector<bool>(k, false), std::vector<interval>(k, interval(0.0)), interval(0.0)};
        measure_support nu0 = endpoint("nu0", -1.0, S.initial, S.initial_fixed);
        nu0.box[S.time()] = interval(0.0);
        return {mu, nu, nu0};
    }
    return {mu, endpoint("nu", 1.0, S.terminal, S.terminal_fixed), endpoint("nu0", -1.0, S.initial, S.initial_fixed)};
}

namespace {

int dynamics_degree(const scaled_problem& S)
{
    // The floor of 1 matters for constant dynamics: a degree of 0 would allow test functions of
    // degree 2 order + 1, one beyond the moments that the end measures have.
    int q = 1;
    for (const polynomial& f : S.dynamics) q = std::max(q, f.degree());
    return q;
}

int half_up(int degree) { return (degree + 1) / 2; }

} // namespace

// The term grad phi . f has degree deg phi - 1 + q, which must not exceed 2 order. At order 2 with
// cubic dynamics phi goes up to degree 2, and its image up to 1 + 3 = 4.
int most_test_degree(const scaled_problem& S, int order) { return 2 * order + 1 - dynamics_degree(S); }

int least_order(const scaled_problem& S)
{
    // Data of degree g need moments up to g, hence order g / 2 rounded up. For the dynamics this
    // also leaves test functions of degree 1 at least: degree 4 needs order 2, where 2 * 2 + 1 - 4
    // = 1.
    int least = std::max({1, half_up(S.running_cost.degree()), half_up(S.terminal_cost.degree()),
                          half_up(dynamics_degree(S))});
    for (const auto* list : {&S.path_constraints, &S.terminal_constraints, &S.integrands})
        for (const polynomial& g : *list) least = std::max(least, half_up(g.degree()));
    return least;
}

polynomial restricted(const polynomial& p, const measure_support& m, bool midpoints)
{
    // Midpoints give the plain numbers the program's rows need, the box its enclosure: x^2 with x
    // fixed in [0.9, 1.1] becomes 1 or about [0.81, 1.21].
    polynomial r = p;
    for (std::size_t i = 0; i < m.free.size(); ++i)
        if (!m.free[i]) r = r.with_fixed(static_cast<int>(i), midpoints ? interval(m.box[i].mid()) : m.box[i]);
    return r;
}

polynomial liouville_image(const polynomial& phi, const scaled_problem& S)
{
    // The rows apply this to midpoint data and the proof to the enclosed data, so both must keep
    // the same formula, or W would no longer match the residual it is proved on.
    polynomial image = phi.derivative(S.time());
    for (int k = 0; k < S.states; ++k) image += phi.derivative(S.state(k)) * S.dynamics[k];
    if (S.discount) image -= phi.scaled(*S.discount);
    return image;
}

// Adds scale * (the moments of p under measure e) to the form.
void add_moments(linear_form& form, const moment_program& program, int e, const polynomial& p, double scale)
{
    for (const auto& [alpha, c] : p.terms()) {
        const auto it = program.unknown_index.find({e, alpha});
        // A monomial that still holds a fixed coordinate is missing as well, not just one of too
        // high a degree, so polynomials are restricted to the measure's support before they come
        // here.
        if (it == program.unknown_index.end())
            throw std::logic_error("a moment of " + program.measures[e].name + " beyond the order");
        form[it->second] += scale * c.mid();
    }
}

namespace {

polynomial monomial(int variables, const exponents& alpha)
{
    polynomial p(variables);
    p.add_term(alpha, interval(1.0));
    return p;
}

moment_block block_of(const moment_program& program, int e, const polynomial& localizer, int degree,
                      const std::vector<localized_part>& also = {})
{
    const measure_support& m = program.measures[e];
    const int k = static_cast<int>(m.free.size());
    moment_block block{e, localizer, monomials_up_to(degree, m.free), {}, also};
    // The other measures' parts are added below without a factor from the basis, which is right
    // for the basis {1} alone.
    if (!also.empty() && degree != 0) throw std::logic_error("a block over two measures has the basis {1} alone");
    const polynomial g = localizer.midpoints();
    for (std::size_t i = 0; i < block.basis.size(); ++i) {
        block.entries.emplace_back();
        // The upper half suffices by symmetry. With localizer 1 and basis {1, z} the rows hold the
        // moments of (1, z) and then (z^2).
        for (std::size_t j = i; j < block.basis.size(); ++j) {
            exponents sum = block.basis[i];
            for (int c = 0; c < k; ++c) sum[c] += block.basis[j][c];
            linear_form form;
            add_moments(form, program, e, g * monomial(k, sum), 1.0);
            for (const localized_part& part : also) add_moments(form, program, part.measure, part.localizer.midpoints(), 1.0);
            block.entries.back().push_back(std::move(form));
        }
    }
    return block;
}

} // namespace

moment_program moment_relaxation(const scaled_problem& S, int order)
{
    if (order < least_order(S)) throw std::invalid_argument("the order is below what the data need");
    const int k = S.coordinates;
    moment_program program;
    program.order = order;
    program.measures = measures_of(S);
    const int mu = occupation_measure, nu = terminal_measure, nu0 = initial_measure;
    for (int e = 0; e < static_cast<int>(program.measures.size()); ++e) add_unknowns(program, e);

    // Test functions read no control, since W is a function of time and state; with a discount
    // they do not read time either.
    std::vector<bool> time_and_states(k, true);
    for (int j = 0; j < S.controls; ++j) time_and_states[S.control(j)] = false;
    if (S.discount) time_and_states[S.time()] = false;
    const scaled_problem midpoint_data = midpoint_problem(S);
    for (const exponents& phi_exponents : monomials_up_to(most_test_degree(S, order), time_and_states)) {
        const polynomial phi = monomial(k, phi_exponents);
        linear_form row;
        // Each row states that phi's change along the trajectories equals its value at the end
        // less that at the start. The constant phi gives nu the mass of nu0, or with a discount
        // gives mu the mass 1 / rho.
        add_moments(row, program, mu, liouville_image(phi, midpoint_data), 1.0);
        if (!S.discount) add_moments(row, program, nu, restricted(phi, program.measures[nu], true), -1.0);
        add_moments(row, program, nu0, restricted(phi, program.measures[nu0], true), 1.0);
        program.rows.push_back(std::move(row));
        program.rhs.push_back(0.0);
        program.row_test_function.push_back(phi_exponents);
    }
    linear_form mass;
    add_moments(mass, program, nu0, polynomial::constant(k, interval(1.0)), 1.0);
    program.rows.push_back(std::move(mass));
    program.rhs.push_back(1.0);
    // rows, rhs and row_test_function run in parallel, so a row without a test function still
    // needs its empty entry.
    program.row_test_function.emplace_back();
    if (S.discount) {
        linear_form no_end;
        add_moments(no_end, program, nu, polynomial::constant(k, interval(1.0)), 1.0);
        program.rows.push_back(std::move(no_end));
        program.rhs.push_back(0.0);
        program.row_test_function.emplace_back();
    }

    linear_form cost;
    add_moments(cost, program, mu, S.running_cost, 1.0);
    add_moments(cost, program, nu, restricted(S.terminal_cost, program.measures[nu], true), 1.0);
    program.cost.assign(program.unknowns.size(), 0.0);
    for (const auto& [j, c] : cost) program.cost[j] = c;

    for (int e = 0; e < static_cast<int>(program.measures.size()); ++e) add_blocks(program, e);
    for (const polynomial& g : S.path_constraints) add_localizing_block(program, mu, g);
    // Restriction can leave a constant, which add_localizing_block then drops; leaving out a
    // constraint can weaken the bound but not make it false.
    for (const polynomial& g : S.terminal_constraints)
        add_localizing_block(program, nu, restricted(g, program.measures[nu]));
    for (std::size_t i = 0; i < S.integrands.size(); ++i)
        add_budget_block(program, {{mu, S.integrands[i]}}, nu0, S.budgets[i]);
    return program;
}

void add_localizing_block(moment_program& program, int e, const polynomial& g)
{
    if (g.degree() <= 0) return;
    // Two basis monomials times g must stay within degree 2 order: at order 3 a cubic g gets a
    // basis of degree 1, and entries up to 2 + 3 = 5.
    program.blocks.push_back(block_of(program, e, g, program.order - half_up(g.degree())));
}

void add_budget_block(moment_program& program, const std::vector<integrand_part>& parts, int initial,
                      const interval& budget)
{
    if (parts.empty()) throw std::logic_error("an integral budget over no measure");
    const int k = static_cast<int>(program.measures[initial].free.size());
    // The block is the single number budget * mass(initial) less the integrals of all parts,
    // required to be non-negative. The first part serves as the block's own localizer, so the loop
    // starts at 1.
    std::vector<localized_part> also{{initial, polynomial::constant(k, budget)}};
    for (std::size_t i = 1; i < parts.size(); ++i)
        also.push_back({parts[i].measure, polynomial(k) - parts[i].integrand});
    program.blocks.push_back(block_of(program, parts.front().measure, polynomial(k) - parts.front().integrand, 0, also));
}

void add_unknowns(moment_program& program, int e)
{
    for (const exponents& alpha : monomials_up_to(2 * program.order, program.measures[e].free)) {
        // The index is the list's size before the append, so these two lines must keep their
        // order.
        program.unknown_index[{e, alpha}] = static_cast<int>(program.unknowns.size());
        program.unknowns.emplace_back(e, alpha);
    }
}

void add_blocks(moment_program& program, int e)
{
    const measure_support& m = program.measures[e];
    const int k = static_cast<int>(m.free.size());
    const int order = program.order;
    program.blocks.push_back(block_of(program, e, polynomial::constant(k, interval(1.0)), order));
    if (order < 1) return;
    for (int i = 0; i < k; ++i) {
        if (!m.free[i]) continue;
        // (z_i - a)(b - z_i), enclosed
        const polynomial zi = polynomial::variable(k, i);
        // One quadratic per coordinate states both bounds; for [-1, 1] it is 1 - z^2. Its degree
        // of 2 is why the basis below stops at order - 1.
        const polynomial g = (zi - polynomial::constant(k, interval(m.box[i].inf()))) *
                             (polynomial::constant(k, interval(m.box[i].sup())) - zi);
        program.blocks.push_back(block_of(program, e, g, order - 1));
    }
}

} // namespace occlp
