// lifting: a control problem rewritten in coordinates where data that are
// not polynomials become polynomials, exactly:
//   a control u in [a, b], a < 0 < b, read through |u|, max(u, 0) or
//     min(u, 0): u = p - q, |u| = p + q, max(u, 0) = p, min(u, 0) = -q with
//     p in [0, b], q in [0, -a] (where 0 is not inside the bounds, |u| is u
//     or -u and is substituted);
//   a state m whose bounds exclude 0, divided by: r = 1/m, r' = -r^2 m';
//   a state theta whose dynamics do not read it, read only through sin(k
//     theta) and cos(k theta): c = cos theta, s = sin theta, c' = -s theta',
//     s' = c theta', the multiple angles expanded in c and s;
//   a state x read through exp(a x), a an exact constant: e = exp(a x),
//     e' = a e x' (a state for each a).
// Every trajectory of the problem maps to one of the lifted problem (p and
// q the parts of u, and r, c, s, e the functions of the states they name,
// by uniqueness of the solution of their ODE) at the same cost, so the
// lifted problem is a relaxation: a lower bound of its cost holds for the
// problem. Its boxes, starts and ends are enclosures of the images of the
// problem's (a point start or end an enclosure a few ulps wide, with no
// double inside it, which decimal_interval::is_point reads as a point).
// A state that no datum reads after the lifting is dropped.
#ifndef OCCLP_LIFTING_H
#define OCCLP_LIFTING_H

#include <string>
#include <vector>

#include "occlp/problem/control_problem.h"

namespace occlp {

// What a lifted state is as a function of the problem's states.
enum class lifted_kind { same, reciprocal, cosine, sine, exponential };

struct lifted_state {
    int source = 0; // the index of the problem's state
    lifted_kind kind = lifted_kind::same;
    double factor = 1.0; // a of exp(a x)
};

struct lifted_problem {
    control_problem problem;
    // One per state of `problem`.
    std::vector<lifted_state> states;
    // One line per lifting, in words ("abs(u) as u = u_plus - u_minus, ...");
    // empty where nothing was lifted.
    std::vector<std::string> liftings;
};

// The problem lifted as far as the rules above take it; the problem as it
// is, with no liftings, where none applies.
lifted_problem lift(const control_problem& P);

// The lifted coordinates of the problem's state x (double arithmetic, for
// pictures and guidance).
std::vector<double> lifted_point(const std::vector<lifted_state>& states, const std::vector<double>& x);

} // namespace occlp

#endif
