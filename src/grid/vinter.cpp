// The problem set-up, its columns and cost, and the constraint rows.
#include "occlp/grid/vinter.h"

#include <cmath>

#include <iostream>
#include <map>
#include <stdexcept>
#include <utility>

#include "occlp/grid/hermite.h"

namespace occlp {

// terminal_box copies the member state_box, not the parameter, which has been moved from by then.
// Members initialise in declaration order, so state_box must stay declared before terminal_box. A
// narrower terminal set, such as the one make_grid_relaxation assigns, has to be in place before
// construit_mesh reads it.
vinter::vinter(Map dynamics_, expression cost_, expression final_cost_, domain time_box_, domain state_box_,
               domain control_box_, domain initial_box_)
    : dynamics(std::move(dynamics_)), cost(std::move(cost_)), final_cost(std::move(final_cost_)),
      time_box(std::move(time_box_)), state_box(std::move(state_box_)), control_box(std::move(control_box_)),
      initial_box(std::move(initial_box_)), terminal_box(state_box)
{
}

void vinter::construit_mesh(int n)
{
    resolution = n;
    domain state_and_control;
    state_and_control["x"] = state_box["x"];
    state_and_control["u"] = control_box["u"];
    mesh_mu = mesh(state_and_control, n);
    domain terminal;
    terminal["x"] = terminal_box["x"];
    const interval end = terminal_box["x"];
    // True when no double lies strictly between the ends, as for [2, 2] or two neighbouring
    // doubles. Such an interval cannot be cut further, so it gets one cell; [0, 7] gets n.
    const bool one_point = !(std::nextafter(end.inf(), HUGE_VAL) < end.sup());
    mesh_nu = mesh(terminal, one_point ? 1 : n);
    // The cache test compares the cell count and the field, not the cells themselves, so a new
    // mesh with as many cells as the old one would pass it. Emptying the list forces
    // prepare_hermite_cache to recompute.
    dynamics_on_mu_.clear();
}

// Columns are numbered from 1, the mu cells first and the nu cells after them. Coefficient lists
// have to keep this order.
int vinter::column_count() const { return static_cast<int>(mesh_mu.cells.size() + mesh_nu.cells.size()); }

// Needs the meshes of construit_mesh, and has to run before any row is appended because it starts
// a new program.
void vinter::construit_cout()
{
    lp.reset(glp_create_prob());
    glp_set_prob_name(lp.get(), "primal_relache");
    glp_set_obj_dir(lp.get(), GLP_MIN);
    glp_add_cols(lp.get(), column_count());
    int column = 1;
    // column runs on through both loops while number restarts, so with 4 mu cells "nu1" is column
    // 5. Only the lower end is tested for finiteness because it is the only end that enters the
    // objective.
    auto add_column = [&](const std::string& name, const interval& c) {
        if (!std::isfinite(c.inf()))
            throw std::invalid_argument("the cost is not bounded below on the cell of column " + name);
        glp_set_col_name(lp.get(), column, name.c_str());
        glp_set_col_bnds(lp.get(), column, GLP_LO, 0.0, 0.0);
        // A cell's mass is non-negative, so the lower end times the mass cannot exceed the cell's
        // true cost. For x + u with both in [0, 1] the enclosure is [0, 2] and the coefficient 0.
        glp_set_obj_coef(lp.get(), column, c.inf());
        ++column;
    };
    int number = 1;
    for (const domain& cell : mesh_mu.cells) add_column("mu" + std::to_string(number++), cost.Evalue(cell));
    number = 1;
    for (const domain& cell : mesh_nu.cells) add_column("nu" + std::to_string(number++), final_cost.Evalue(cell));
}

// Entry 0 of ind and val is a placeholder that GLPK does not read, hence the length size - 1.
// next_row must equal the index of the row just added.
void vinter::append_row(const char* name, int kind, double lb, double ub, const std::vector<int>& ind,
                        const std::vector<double>& val)
{
    glp_add_rows(lp.get(), 1);
    if (name) glp_set_row_name(lp.get(), next_row, name);
    glp_set_row_bnds(lp.get(), next_row, kind, lb, ub);
    glp_set_mat_row(lp.get(), next_row, static_cast<int>(ind.size()) - 1, ind.data(), val.data());
    ++next_row;
}

// Turns "the sum of coefficient times mass equals phi at the start" into two one-sided rows, one
// from the lower ends and one from the upper ends. Coefficients [1, 2] and [0, 3] with right-hand
// side 5 give m1 <= 5 and 2 m1 + 3 m2 >= 5. Every check throws before the first row is appended,
// so a rejected pair leaves the program as it was.
void vinter::append_pair(const char* name_i, const char* name_s, const std::vector<interval>& coefficients,
                         const interval& right_hand_side)
{
    // 1-based, as GLPK reads them.
    std::vector<int> ind_i{0}, ind_s{0};
    std::vector<double> val_i{0.0}, val_s{0.0};
    for (auto* list : {&ind_i, &ind_s}) list->reserve(coefficients.size() + 1);
    for (auto* list : {&val_i, &val_s}) list->reserve(coefficients.size() + 1);
    if (!std::isfinite(right_hand_side.inf()) || !std::isfinite(right_hand_side.sup()))
        throw std::invalid_argument("a test function is not bounded on the initial box");
    for (std::size_t k = 0; k < coefficients.size(); ++k) {
        const int column = static_cast<int>(k) + 1;
        if (!std::isfinite(coefficients[k].inf()) || !std::isfinite(coefficients[k].sup()))
            throw std::invalid_argument("a constraint's coefficient is not bounded on the cell of column " +
                                        std::to_string(column) + " (the field is not defined and bounded there)");
        // Zeros are left out of the sparse rows, each end judged alone: [0, 3] appears only in the
        // second row.
        if (coefficients[k].inf() != 0.0) {
            ind_i.push_back(column);
            val_i.push_back(coefficients[k].inf());
        }
        if (coefficients[k].sup() != 0.0) {
            ind_s.push_back(column);
            val_s.push_back(coefficients[k].sup());
        }
    }
    // Held over both rows, so that a pair stays adjacent and next_row stays in step when pairs are
    // built concurrently.
    std::lock_guard<std::mutex> hold(lock);
    // The true sum lies between the two rows' sums and equals phi at the
    // true start, anywhere in the right-hand side's enclosure when the start
    // is a box. A point start keeps the rows as the example's program has
    // always been written, each end with its own (the enclosure of phi at a
    // point is a few ulps wide).
    const bool point_start = initial_box.at_or_zero("x").isPoint();
    append_row(name_i, GLP_UP, 0.0, point_start ? right_hand_side.inf() : right_hand_side.sup(), ind_i, val_i);
    append_row(name_s, GLP_LO, point_start ? right_hand_side.sup() : right_hand_side.inf(), 0.0, ind_s, val_s);
}

// Bounds the total mu mass by the two ends of the horizon's enclosure.
void vinter::contraintes_temporelles()
{
    // The nu columns have coefficient 0 and are not listed.
    std::vector<int> ind{0};
    std::vector<double> val{0.0};
    for (std::size_t k = 0; k < mesh_mu.cells.size(); ++k) {
        ind.push_back(static_cast<int>(k) + 1);
        val.push_back(1.0);
    }
    append_row("temporelle_i", GLP_UP, 0.0, horizon.sup(), ind, val);
    append_row("temporelle_s", GLP_LO, horizon.inf(), 0.0, ind, val);
}

// Along a trajectory, phi at the end minus the integral of phi_t + phi_x f equals phi at the
// start. So mu cells get op = -(phi_t + phi_x f), nu cells get phi, and the right-hand side is phi
// on the initial box. For phi = 1, op vanishes and the nu masses must sum to 1.
void vinter::contrainte(const std::string& phi_text, const std::string& suffix)
{
    expression phi;
    expression op;
    {
        // Released before the cells are evaluated, and necessarily before append_pair, which locks
        // the same non-recursive mutex.
        std::lock_guard<std::mutex> hold(lock);
        phi = expression(phi_text);
        const expression f = dynamics.get_component("x");
        op = exact_operators ? expression::combined(
                                   '*', expression::constant(-1.0),
                                   expression::combined('+', phi.derive("t"),
                                                        expression::combined('*', phi.derive("x"), f)))
                             : expression("-1") * (phi.derive("t") + phi.derive("x") * f);
        std::cout << phi.chaine << '\n' << op.chaine << '\n';
    }
    std::vector<interval> coefficients;
    coefficients.reserve(column_count());
    // Cutting each cell and taking the hull gives a tighter enclosure than one evaluation usually
    // does, and so tighter rows.
    for (const domain& cell : mesh_mu.cells) coefficients.push_back(op.Evalue_en_coupant(cell, 4));
    for (const domain& cell : mesh_nu.cells) coefficients.push_back(phi.Evalue(cell));
    append_pair(("contrainte_i_" + suffix).c_str(), ("contrainte_s_" + suffix).c_str(), coefficients,
                phi.Evalue(initial_box));
}

// last is excluded: 6 gives x^1 to x^5.
void vinter::construit_contraintes(int, int last)
{
    for (int k = 1; k < last; ++k) contrainte("x^" + std::to_string(k), "x^" + std::to_string(k));
}

void vinter::construit_contraintes_hermites(int parts, int shifts)
{
    // shifts divides the cell width below, and grid.cells.front() needs at least one cell.
    if (parts < 1 || shifts < 1)
        throw std::invalid_argument("vinter::construit_contraintes_hermites: parts (" + std::to_string(parts) +
                                    ") and shifts (" + std::to_string(shifts) + ") must be at least 1");
    domain state;
    state["x"] = state_box["x"];
    const mesh grid(state, parts);
    const domain& first = grid.cells.front();

    auto shifted = [](const domain& cell, int j, double stride) {
        domain window = cell;
        window["x"] = window["x"] + interval(j) * interval(stride);
        return window;
    };
    const double first_stride = first.at_or_zero("x").width() / shifts;
    // These windows start left of the state box, so their steps are already partly or wholly risen
    // at its left edge. With state [0, 7], one part and 30 shifts the stride is 7/30: j = -31 to
    // -1 gives 31 windows and the loop below 30 more, the last reaching past 7.
    for (int j = -(shifts + 1); j <= -1; ++j) contrainte_hermite(shifted(first, j, first_stride));
    for (const domain& cell : grid.cells) {
        const double stride = cell.at_or_zero("x").width() / shifts;
        for (int k = 0; k < shifts; ++k) contrainte_hermite(shifted(cell, k, stride));
        std::cout << "-------------\n";
    }
}

namespace {

// Two NaN constants count as equal, since otherwise a field holding one would never match its
// cached copy. The enclosing bounds matter only for inexact constants.
bool same_tree(const tree_t& a, const tree_t& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
        const Node &m = a[k], &n = b[k];
        if (m.type != n.type || m.gauche != n.gauche || m.droite != n.droite || m.nom != n.nom ||
            !(m.valeur == n.valeur || (m.valeur != m.valeur && n.valeur != n.valeur)) || m.inexact != n.inexact ||
            (m.inexact && !(m.below == n.below && m.above == n.above)))
            return false;
    }
    return true;
}

} // namespace

void vinter::prepare_hermite_cache()
{
    const expression f = dynamics.get_component("x");
    // The field is a public member: the cache holds only for the field it
    // was computed from.
    if (dynamics_on_mu_.size() == mesh_mu.cells.size() && same_tree(f.arbre, dynamics_cached_)) return;
    dynamics_cached_ = f.arbre;
    dynamics_on_mu_.clear();
    mu_x_part_.clear();
    mu_x_intervals_.clear();
    std::map<std::pair<double, double>, int> position;
    rounding_scope upward;
    for (const domain& cell : mesh_mu.cells) {
        dynamics_on_mu_.push_back(f.Evalue(cell));
        const interval x = cell.at_or_zero("x");
        // The size is read before the insertion, so a new x interval gets the next free index,
        // matching its place in mu_x_intervals_; a repeated one keeps its first index. Keys match
        // only when both ends are equal doubles.
        const auto found = position.emplace(std::make_pair(x.inf(), x.sup()), static_cast<int>(position.size()));
        if (found.second) mu_x_intervals_.push_back(x);
        mu_x_part_.push_back(found.first->second);
    }
}

// The same pair as contrainte for phi = s(x), without building expressions: phi_t is 0, so a mu
// coefficient is -s'(x) f. On a grid of 100 x 100 cells sharing 100 x intervals, the slope is
// evaluated 100 times instead of 10000.
void vinter::contrainte_hermite(const domain& window)
{
    prepare_hermite_cache();
    const hermite step(window.at_or_zero("x"));
    // The step's slope depends on a cell only through its x interval.
    std::vector<interval> slope;
    slope.reserve(mu_x_intervals_.size());
    for (const interval& x : mu_x_intervals_) slope.push_back(step.evalue_prime(x));

    std::vector<interval> coefficients;
    coefficients.reserve(column_count());
    {
        rounding_scope upward;
        const interval minus_one(-1.0);
        for (std::size_t k = 0; k < mesh_mu.cells.size(); ++k)
            coefficients.push_back((slope[mu_x_part_[k]] * dynamics_on_mu_[k]) * minus_one);
    }
    for (const domain& cell : mesh_nu.cells) coefficients.push_back(step.evalue(cell.at_or_zero("x")));
    append_pair(nullptr, nullptr, coefficients, step.evalue(initial_box.at_or_zero("x")));
}

// Holds the total terminal mass to 1 within 1e-11. The nu columns follow the mu columns, hence the
// offset first.
std::string vinter::dirac_final()
{
    const int nu_cells = static_cast<int>(mesh_nu.cells.size());
    const int first = static_cast<int>(mesh_mu.cells.size());
    std::vector<int> ind{0};
    std::vector<double> val{0.0};
    for (int k = 1; k <= nu_cells; ++k) {
        ind.push_back(first + k);
        val.push_back(1.0);
    }
    append_row("dirac", GLP_DB, 1.0 - 1e-11, 1.0 + 1e-11, ind, val);
    return "";
}

} // namespace occlp
