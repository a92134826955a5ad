// vinter: the occupation-measure linear program of an optimal control problem
// with state "x", control "u" and time "t".
//
// The LP's columns are the masses of an occupation measure mu on a grid of
// (u, x) cells and of a terminal measure nu on a grid of x cells: column k is
// the k-th cell of mesh_mu then mesh_nu, in mesh order. Every constraint has
// interval coefficients and enters the LP as a pair of rows: the lower ends of
// the enclosures bounded above ("_i"), then the upper ends bounded below
// ("_s"). For a start box the bounds are the upper and the lower end of the
// right-hand side's enclosure, so that the rows hold for every start in the
// box; for a point start, its lower and its upper end.
//
// Stages, each needing the previous: construit_mesh, construit_cout, any rows,
// write and solve, inspection.
#ifndef OCCLP_VINTER_H
#define OCCLP_VINTER_H

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <glpk.h>

#include "occlp/expression/expression.h"
#include "occlp/interval/domain.h"
#include "occlp/interval/mesh.h"
#include "occlp/ode/map.h"

namespace occlp {

class vinter {
public:
    mesh mesh_mu; // variables "u" and "x"
    mesh mesh_nu; // variable "x"
    int resolution = 0;
    std::unique_ptr<glp_prob, void (*)(glp_prob*)> lp{nullptr, glp_delete_prob};
    int next_row = 1; // the LP's row count plus 1
    Map dynamics;     // component "x": the velocity f(x, u)
    expression cost;
    expression final_cost;
    domain time_box;
    domain state_box;
    domain control_box;
    domain initial_box;
    // Where the terminal measure lives ("x"; the state box unless changed
    // before construit_mesh), and the total mass of mu: the horizon,
    // enclosed where a decimal of a file writes it.
    domain terminal_box;
    interval horizon = interval(2.0);
    // Liouville operators built on the trees, every constant of the field
    // kept whole. Without it they are joined as texts, which re-reads the
    // field's constants from their six-digit rendering (exact for the
    // example's: its program and listing have always been built so).
    bool exact_operators = false;
    // Guards the global parser state while a test function's operator is
    // built, and the appending of rows.
    std::mutex lock;

    vinter(Map dynamics, expression cost, expression final_cost, domain time_box, domain state_box, domain control_box,
           domain initial_box);
    vinter(const vinter&) = delete;
    vinter& operator=(const vinter&) = delete;

    // Both grids, n parts per variable (the terminal grid of a point
    // terminal box is one cell, as is that of a box no double lies inside:
    // the enclosure of a point that no double is).
    void construit_mesh(int n);
    // The problem "primal_relache": one non-negative column per cell, and the
    // objective sum inf(cost[K]) mu_K + sum inf(final_cost[J]) nu_J, minimised.
    // A cost not bounded below on a cell throws std::invalid_argument, as
    // does any row with a coefficient or right-hand side that is not finite.
    void construit_cout();

    // "temporelle_i", "temporelle_s": the total mass of mu is the horizon.
    void contraintes_temporelles();
    // The Liouville pair "contrainte_i_" + suffix, "contrainte_s_" + suffix of
    // the test function phi: sum op[K] mu_K + sum phi[J] nu_J = phi(initial),
    // op = -(dphi/dt + dphi/dx f), enclosed on 4 x 4 sub-cells. Prints phi's
    // and op's texts.
    void contrainte(const std::string& phi, const std::string& suffix);
    // The pairs of x^1 .. x^(last - 1). `first` is not read: degrees start at 1.
    void construit_contraintes(int first, int last);
    // The unnamed pairs of the smooth steps on windows of one cell width of a
    // grid of `parts` parts of the state interval, sliding by 1/`shifts` of
    // that width: (shifts + 1) + parts * shifts windows. Prints a separator
    // line after each grid cell. Throws std::invalid_argument unless both
    // are at least 1.
    void construit_contraintes_hermites(int parts, int shifts);
    // The unnamed pair of the smooth step on window["x"]:
    // sum -s'(K) f(K) mu_K + sum s(J) nu_J = s(initial).
    void contrainte_hermite(const domain& window);

    // The LP in CPLEX LP format to "test.lp".
    void write();
    // Runs the primal simplex, draws the cells with mass into "output/" + name
    // and returns the objective value. A simplex that does not end optimal, or
    // a scene that cannot be written, is reported on standard error.
    double solve(const std::string& name);
    // The two halves of solve.
    void run_simplex();
    void write_scene(const std::string& name);
    // The same with CLP's primal simplex, in process (its log on standard
    // error): the solution then stands for GLPK's wherever the problem reads
    // it, and GLPK holds CLP's final basis, polished by its own simplex into
    // the optimal basis of the exact program (whose duals the bound reads).
    double solve_with_clp(const std::string& name);
    void run_clp();
    // The value of a column (1-based) in the solution of the last solve.
    double column_value(int column) const;

    // Inspection.
    int cardinal_variable();
    int cardinal_contraints();
    // Every cell and its mass on standard output.
    void show_result();
    // The mu masses as a matrix: one line per part of "u", along increasing "x".
    // A file that cannot be opened is named on standard error.
    void solution_to_gnuplot(const char* file);
    // The nu masses, one line "x_lower x_upper mass" per cell. A file that
    // cannot be opened is named on standard error.
    void terminal_to_gnuplot(const char* file);
    // Draws the example's known optimal trajectory on the mu grid into
    // "output/vrai.pov" and returns its cost on the grid. A time cell whose
    // point falls outside the grid is skipped; a drawing that cannot be
    // written is named on standard error.
    double test_vrai_solution();
    // Appends "dirac": the total mass of nu is 1 (to 1e-11). Returns "".
    std::string dirac_final();

private:
    int column_count() const;
    // The interval coefficients of one constraint, one per column, entered
    // as its pair of rows; exact zeros are not listed (GLPK drops them).
    void append_pair(const char* name_i, const char* name_s, const std::vector<interval>& coefficients,
                     const interval& right_hand_side);
    void append_row(const char* name, int kind, double lb, double ub, const std::vector<int>& ind,
                    const std::vector<double>& val);
    // The enclosures that do not depend on the test function, computed once
    // per grid and field: the dynamics on every mu cell, and for every mu
    // cell the position of its x interval among the distinct ones.
    void prepare_hermite_cache();

    bool solved_by_clp_ = false;
    std::vector<double> clp_solution_;
    double clp_objective_ = 0.0;
    std::vector<interval> dynamics_on_mu_;
    tree_t dynamics_cached_; // the field that dynamics_on_mu_ encloses
    std::vector<int> mu_x_part_;
    std::vector<interval> mu_x_intervals_;
};

} // namespace occlp

#endif
