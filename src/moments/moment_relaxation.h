// moment_relaxation: the occupation-measure problem at one order d as a
// semidefinite program over moments, in the scaled coordinates
// z = (tau, xi, upsilon) of scaled_problem.h.
//
// Unknowns: the moments up to degree 2d of three measures,
//   mu  on [-1, 1]^(n+2), the occupation measure (mass 2 in tau),
//   nu  on {tau = 1} x XT, the terminal measure (mass 1),
//   nu0 on {tau = -1} x X0, the initial one (mass 1),
// each over the coordinates it is free in (a point coordinate is a value).
// Rows: for every test monomial phi(tau, xi) whose image has degree <= 2d,
//   integral of (d phi/d tau + grad_xi phi . f~) d mu - integral phi d nu
//     + integral phi d nu0 = 0,
// and nu0's mass 1. Cone: the moment matrix of each measure (monomials of
// degree <= d) and its localizing matrices of g = (z_i - a)(b - z_i) for each
// free coordinate's bounds [a, b] (degree <= d - 1) are positive
// semidefinite. Objective: integral of l~ d mu + integral of m d nu.
// Constraints: a localizing matrix of each path constraint g on mu and each
// terminal one on nu (degree <= d - ceil(deg g / 2)), and a 1 x 1 block
// b nu0(1) - integral of h~ d mu >= 0 per integral budget. An infinite
// horizon: mu the discounted occupation measure, test functions of xi
// alone, L phi = grad phi . f~ - rho phi, no nu (its mass 0).
#ifndef OCCLP_MOMENT_RELAXATION_H
#define OCCLP_MOMENT_RELAXATION_H

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "occlp/moments/polynomial.h"
#include "occlp/moments/scaled_problem.h"

namespace occlp {

// A measure of the relaxation: where it lives and its mass.
struct measure_support {
    std::string name;
    std::vector<bool> free;    // per coordinate
    std::vector<interval> box; // per coordinate: the bounds, or the value where not free
    interval mass;
};

// A sparse linear form over the unknown moments.
using linear_form = std::map<int, double>;

// A localizer on a measure other than the block's own.
struct localized_part {
    int measure = 0;
    polynomial localizer; // enclosed
};

// A moment or localizing matrix: entry (i, j) is the linear form of the
// moments of localizer * basis_i * basis_j under `measure`, plus, for a
// block of the basis {1} alone, the moments of each of `also` under its
// measure (an integral budget: b nu0 - h~ mu >= 0).
struct moment_block {
    int measure = 0;
    polynomial localizer; // 1 for the moment matrix; enclosed
    std::vector<exponents> basis;
    std::vector<std::vector<linear_form>> entries; // upper triangle: entries[i][j - i]
    std::vector<localized_part> also;
};

struct moment_program {
    int order = 0;
    std::vector<measure_support> measures; // mu, nu, nu0
    // Unknown j is the moment of monomial unknowns[j].second under measure
    // unknowns[j].first.
    std::vector<std::pair<int, exponents>> unknowns;
    std::map<std::pair<int, exponents>, int> unknown_index;
    std::vector<linear_form> rows; // rows[i] . y = rhs[i]
    std::vector<double> rhs;
    // The test monomial of each row; empty for the mass row.
    std::vector<exponents> row_test_function;
    std::vector<double> cost; // per unknown
    std::vector<moment_block> blocks;
};

// The three measures of the scaled problem, at these indices.
constexpr int occupation_measure = 0, terminal_measure = 1, initial_measure = 2;
std::vector<measure_support> measures_of(const scaled_problem& S);

// The least order at which every datum fits: degree of l~, m and f~ at
// most 2d, and at least one test function of degree 1.
int least_order(const scaled_problem& S);

// The program at order d >= least_order(S).
moment_program moment_relaxation(const scaled_problem& S, int order);

// The restriction of p to a measure: its fixed coordinates replaced by
// their values (as intervals), or their midpoints when `midpoints`.
polynomial restricted(const polynomial& p, const measure_support& m, bool midpoints = false);

// The highest degree of a test function at the order: its image under L
// has degree at most 2 order.
int most_test_degree(const scaled_problem& S, int order);

// For builders of other programs from the same parts: the unknowns of
// measure e (its moments up to degree 2 order), its moment and localizing
// blocks, and scale * (the moments of p under measure e) added to a form.
void add_unknowns(moment_program& program, int e);
void add_blocks(moment_program& program, int e);
void add_moments(linear_form& form, const moment_program& program, int e, const polynomial& p, double scale);

// A localizing block of g >= 0 (enclosed) on measure e, of degree
// order - ceil(deg g / 2); none for a constant g, whose dropping only
// relaxes the problem.
void add_localizing_block(moment_program& program, int e, const polynomial& g);

// The 1 x 1 block budget * (nu0's mass) - sum of the integrals of h_i under
// mu_i >= 0: an integral budget over measures that share the horizon.
struct integrand_part {
    int measure = 0;
    polynomial integrand; // enclosed
};
void add_budget_block(moment_program& program, const std::vector<integrand_part>& parts, int initial,
                      const interval& budget);

// L phi = d phi/d tau + sum_k d phi/d xi_k f~_k (- rho phi on an infinite
// horizon).
polynomial liouville_image(const polynomial& phi, const scaled_problem& S);

} // namespace occlp

#endif
