#include "occlp/moments/lifting.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>

#include "occlp/interval/decimal_bounds.h"

namespace occlp {

namespace {

// A tree built bottom up: each node appended after its operands.
struct tree_builder {
    tree_t out;

    int add(Node n)
    {
        n.numero = static_cast<int>(out.size());
        out.push_back(n);
        return n.numero;
    }
    // The constant enclosed by v: exact where v is a point.
    int constant(const interval& v)
    {
        Node n;
        n.type = 'r';
        n.valeur = v.isPoint() ? v.inf() : v.mid();
        n.inexact = !v.isPoint();
        n.below = v.inf();
        n.above = v.sup();
        return add(n);
    }
    int variable(const std::string& name)
    {
        Node n;
        n.type = 'V';
        n.nom = name;
        return add(n);
    }
    int binary(char kind, int a, int b)
    {
        Node n;
        n.type = kind;
        n.gauche = a;
        n.droite = b;
        return add(n);
    }
    int unary(char kind, int a)
    {
        Node n;
        n.type = kind;
        n.gauche = a;
        return add(n);
    }
};

// A rewrite of the node at i (its new index in the builder), or nothing to
// copy it with its operands rewritten; `recurse` rewrites an operand.
using node_rule = std::function<std::optional<int>(const tree_t& in, int i, tree_builder& out,
                                                   const std::function<int(int)>& recurse)>;

int rebuilt(const tree_t& in, int i, tree_builder& out, const node_rule& rule)
{
    const std::function<int(int)> recurse = [&](int j) { return rebuilt(in, j, out, rule); };
    if (const auto r = rule(in, i, out, recurse)) return *r;
    Node n = in[i];
    if (is_node(in, n.gauche)) n.gauche = recurse(n.gauche);
    if (is_node(in, n.droite)) n.droite = recurse(n.droite);
    return out.add(n);
}

int root(const tree_t& tree) { return static_cast<int>(tree.size()) - 1; }

expression of_tree(tree_t tree)
{
    expression e;
    e.arbre = std::move(tree);
    simplify_fully(e.arbre);
    e.ArbreToChaine();
    e.variables_eq();
    return e;
}

expression rewritten(const expression& e, const node_rule& rule)
{
    if (e.arbre.empty()) return e;
    tree_builder b;
    rebuilt(e.arbre, root(e.arbre), b, rule);
    return of_tree(std::move(b.out));
}

const node_rule no_rule = [](const tree_t&, int, tree_builder&, const std::function<int(int)>&) {
    return std::optional<int>();
};

// The datum rewritten by the rule, then wrapped (the wrap's node the root).
expression wrapped(const expression& e, const node_rule& rule, const std::function<int(tree_builder&, int)>& wrap)
{
    tree_builder b;
    wrap(b, rebuilt(e.arbre, root(e.arbre), b, rule));
    return of_tree(std::move(b.out));
}

bool is_variable(const tree_t& t, int i, const std::string& name)
{
    return is_node(t, i) && t[i].type == 'V' && t[i].nom == name;
}
bool is_zero(const tree_t& t, int i) { return is_node(t, i) && is_exactly(t[i], 0.0); }

bool reads(const expression& e, const std::string& name)
{
    return !e.arbre.empty() && variables2eq(e.arbre, root(e.arbre)).count(name) > 0;
}

// Every datum of the problem, the constraints' included: a lifting
// rewrites them as it rewrites the costs. Problem is control_problem or
// its const, Expression expression or its const.
template <class Expression, class Problem>
std::vector<Expression*> data_of(Problem& P)
{
    std::vector<Expression*> all{&P.running_cost, &P.terminal_cost};
    for (auto& x : P.states) all.push_back(&x.dynamics);
    for (auto* list : {&P.path_constraints, &P.terminal_constraints})
        for (auto& g : *list) all.push_back(&g.at_least_zero);
    for (auto& h : P.integral_constraints) all.push_back(&h.integrand);
    return all;
}
std::vector<expression*> data(control_problem& P) { return data_of<expression>(P); }
std::vector<const expression*> data(const control_problem& P) { return data_of<const expression>(P); }

void rewrite_all(control_problem& P, const node_rule& rule)
{
    for (expression* e : data(P)) *e = rewritten(*e, rule);
}

// Whether a node reachable from the root of a datum matches.
bool any_node(const control_problem& P, const std::function<bool(const tree_t&, int)>& match)
{
    const std::function<bool(const tree_t&, int)> walk = [&](const tree_t& t, int i) {
        if (!is_node(t, i)) return false;
        if (match(t, i)) return true;
        return walk(t, t[i].gauche) || walk(t, t[i].droite);
    };
    for (const expression* e : data(P))
        if (!e->arbre.empty() && walk(e->arbre, root(e->arbre))) return true;
    return false;
}

// Calls visit on every node reachable from the root of a datum.
void for_each_node(const control_problem& P, const std::function<void(const tree_t&, int)>& visit)
{
    any_node(P, [&](const tree_t& t, int i) {
        visit(t, i);
        return false;
    });
}

bool anything_reads(const control_problem& P, const std::string& name)
{
    for (const expression* e : data(P))
        if (reads(*e, name)) return true;
    return false;
}

// A name no variable of the problem has, from the wish.
std::string fresh_name(const control_problem& P, std::string wish)
{
    std::set<std::string> taken{time_variable};
    for (const state_variable& x : P.states) taken.insert(x.name);
    for (const control_variable& u : P.controls()) taken.insert(u.name);
    while (taken.count(wish)) wish += "_";
    return wish;
}

// An end as the report writes it: the double itself where it is short
// (0.5), else six digits on the outer side.
std::string end_text(double x, bool lower)
{
    const std::string exact = shortest_decimal(x);
    if (exact.size() <= 8) return exact;
    return lower ? decimal_below(x, 6) : decimal_above(x, 6);
}

std::string text_of(const interval& v) { return "[" + end_text(v.inf(), true) + ", " + end_text(v.sup(), false) + "]"; }

// The image of a box under a monotone or enclosing map: `around` encloses
// it; a point stays a point (an enclosure a few ulps wide holds no double
// of the exact image to keep to, hence the empty inside). The lifted
// problem is only ever relaxed, which reads `around` alone.
decimal_interval image(const decimal_interval& d, const std::function<interval(const interval&)>& f)
{
    const interval around = f(d.around);
    if (d.is_point()) return decimal_interval(around, around.isPoint() ? around : interval::EMPTY());
    return decimal_interval(around, around);
}

// A new state, image of `x` under f: its bounds, start and end (the bounds
// where x's end is free), the bounds widened to hold both.
state_variable image_state(const state_variable& x, const std::string& name, expression dynamics,
                           const std::function<interval(const interval&)>& f)
{
    state_variable y;
    y.name = name;
    y.dynamics = std::move(dynamics);
    y.bounds = image(x.bounds, f);
    y.initial = image(x.initial, f);
    const bool free_end = x.terminal.around == x.bounds.around;
    y.terminal = free_end ? y.bounds : image(x.terminal, f);
    const interval hold = hull(y.bounds.around, hull(y.initial.around, y.terminal.around));
    y.bounds = decimal_interval(hold, hold);
    if (free_end) y.terminal = y.bounds;
    return y;
}

void set_controls(control_problem& P, const std::vector<control_variable>& controls)
{
    P.control = controls.front().name;
    P.control_bounds = controls.front().bounds;
    P.more_controls.assign(controls.begin() + 1, controls.end());
}

// The kind of |u|, max(u, 0), min(u, 0) (either order) that node i is.
std::optional<char> sign_part(const tree_t& t, int i, const std::string& u)
{
    const Node& n = t[i];
    if (n.type == '|' && is_variable(t, n.gauche, u)) return '|';
    if ((n.type == 'M' || n.type == 'm') && ((is_variable(t, n.gauche, u) && is_zero(t, n.droite)) ||
                                             (is_zero(t, n.gauche) && is_variable(t, n.droite, u))))
        return n.type;
    return std::nullopt;
}

void lift_signs(lifted_problem& L)
{
    control_problem& P = L.problem;
    std::vector<control_variable> controls = P.controls();
    for (std::size_t j = 0; j < controls.size(); ++j) {
        const control_variable u = controls[j];
        if (!any_node(P, [&](const tree_t& t, int i) { return sign_part(t, i, u.name).has_value(); })) continue;
        const interval U = u.bounds.around;
        if (U.inf() >= 0.0 || U.sup() <= 0.0) {
            const bool positive = U.inf() >= 0.0;
            rewrite_all(P, [&](const tree_t& t, int i, tree_builder& b, const std::function<int(int)>&) {
                const auto part = sign_part(t, i, u.name);
                if (!part) return std::optional<int>();
                if (*part == '|')
                    return std::optional<int>(positive ? b.variable(u.name) : b.unary('N', b.variable(u.name)));
                const bool is_u = (*part == 'M') == positive;
                return std::optional<int>(is_u ? b.variable(u.name) : b.constant(interval(0.0)));
            });
            L.liftings.push_back("abs(" + u.name + ") as " + (positive ? "" : "-") + u.name + ", " + u.name + " in " +
                                 text_of(U) + " having one sign");
            continue;
        }
        const std::string p = fresh_name(P, u.name + "_plus"), q = fresh_name(P, u.name + "_minus");
        rewrite_all(P, [&](const tree_t& t, int i, tree_builder& b, const std::function<int(int)>&) {
            if (is_variable(t, i, u.name)) return std::optional<int>(b.binary('-', b.variable(p), b.variable(q)));
            const auto part = sign_part(t, i, u.name);
            if (!part) return std::optional<int>();
            if (*part == '|') return std::optional<int>(b.binary('+', b.variable(p), b.variable(q)));
            return std::optional<int>(*part == 'M' ? b.variable(p) : b.unary('N', b.variable(q)));
        });
        const decimal_interval P_bounds(interval(0.0, u.bounds.around.sup()), interval(0.0, u.bounds.inside.sup()));
        const decimal_interval Q_bounds(interval(0.0, -u.bounds.around.inf()), interval(0.0, -u.bounds.inside.inf()));
        controls.erase(controls.begin() + static_cast<long>(j));
        controls.insert(controls.begin() + static_cast<long>(j), {{p, P_bounds}, {q, Q_bounds}});
        ++j;
        set_controls(P, controls);
        L.liftings.push_back("abs(" + u.name + ") as " + u.name + " = " + p + " - " + q + ", abs(" + u.name +
                             ") = " + p + " + " + q + ", " + p + " in " + text_of(P_bounds.around) + ", " + q + " in " +
                             text_of(Q_bounds.around));
    }
}

// Drops the state at k where no datum reads it: the lifted states that
// replace it hold its bounds and ends.
void drop_if_unread(lifted_problem& L, int k)
{
    control_problem& P = L.problem;
    if (anything_reads(P, P.states[k].name)) return;
    P.states.erase(P.states.begin() + k);
    L.states.erase(L.states.begin() + k);
}

int state_index(const control_problem& P, const std::string& name)
{
    for (int k = 0; k < P.dimension(); ++k)
        if (P.states[k].name == name) return k;
    return -1;
}

std::vector<std::string> state_names(const control_problem& P)
{
    std::vector<std::string> names;
    for (const state_variable& x : P.states) names.push_back(x.name);
    return names;
}

void lift_quotients(lifted_problem& L)
{
    control_problem& P = L.problem;
    // By name: a state dropped moves the ones after it.
    for (const std::string& m : state_names(P)) {
        const int k = state_index(P, m);
        if (k < 0 || L.states[k].kind != lifted_kind::same) continue;
        const state_variable x = P.states[k];
        if (x.dynamics.arbre.empty()) continue;
        if (x.bounds.around.contains(0.0)) continue;
        const auto quotient = [&](const tree_t& t, int i) {
            return t[i].type == '/' && is_variable(t, t[i].droite, m);
        };
        if (!any_node(P, quotient)) continue;
        const std::string r = fresh_name(P, "inv_" + m);
        const node_rule rule = [&](const tree_t& t, int i, tree_builder& b, const std::function<int(int)>& recurse) {
            if (!quotient(t, i)) return std::optional<int>();
            if (is_exactly(t[t[i].gauche], 1.0)) return std::optional<int>(b.variable(r));
            return std::optional<int>(b.binary('*', recurse(t[i].gauche), b.variable(r)));
        };
        // r' = -r^2 m', with m' read through r as well.
        const expression dynamics = wrapped(x.dynamics, rule, [&](tree_builder& b, int f) {
            return b.unary('N', b.binary('*', b.binary('*', b.variable(r), b.variable(r)), f));
        });
        rewrite_all(P, rule);
        const auto reciprocal = [](const interval& v) { return interval(1.0) / v; };
        P.states.push_back(image_state(x, r, dynamics, reciprocal));
        L.states.push_back({L.states[k].source, lifted_kind::reciprocal});
        L.liftings.push_back("1/" + m + " as a state " + r + " = 1/" + m + ", " + r + "' = " + dynamics.chaine + ", " +
                             r + " in " + text_of(P.states.back().bounds.around));
        drop_if_unread(L, k);
    }
}

// The multiple k of the angle that node i is (theta, k*theta, theta*k,
// -theta), small k only.
std::optional<int> angle_multiple(const tree_t& t, int i, const std::string& theta)
{
    if (!is_node(t, i)) return std::nullopt;
    const Node& n = t[i];
    if (is_variable(t, i, theta)) return 1;
    if (n.type == 'N' && is_variable(t, n.gauche, theta)) return -1;
    if (n.type != '*') return std::nullopt;
    for (const auto& [a, v] : {std::pair<int, int>{n.gauche, n.droite}, std::pair<int, int>{n.droite, n.gauche}}) {
        if (!is_variable(t, v, theta) || !is_node(t, a) || t[a].type != 'r' || t[a].inexact) continue;
        const double k = t[a].valeur;
        if (k == std::round(k) && std::fabs(k) <= 8) return static_cast<int>(k);
    }
    return std::nullopt;
}

bool is_trig_of(const tree_t& t, int i, const std::string& theta)
{
    return (t[i].type == 'C' || t[i].type == 'S') && angle_multiple(t, t[i].gauche, theta).has_value();
}

// cos(k theta) or sin(k theta) as the polynomial of c and s that the real
// or imaginary part of (c + i s)^k is.
int multiple_angle(tree_builder& b, bool cosine, int k, const std::string& c, const std::string& s)
{
    const bool odd_sine = !cosine && k < 0;
    k = std::abs(k);
    int sum = -1;
    double binomial = 1.0;
    for (int j = 0; j <= k; ++j) {
        if (j > 0) binomial = binomial * (k - j + 1) / j;
        if ((j % 2 == 0) != cosine) continue;
        const int quarter = cosine ? j / 2 : (j - 1) / 2;
        const double coefficient = (quarter % 2 == 0 ? 1.0 : -1.0) * (odd_sine ? -1.0 : 1.0) * binomial;
        int term = b.constant(interval(coefficient));
        for (int e = 0; e < k - j; ++e) term = b.binary('*', term, b.variable(c));
        for (int e = 0; e < j; ++e) term = b.binary('*', term, b.variable(s));
        sum = sum < 0 ? term : b.binary('+', sum, term);
    }
    return sum < 0 ? b.constant(interval(0.0)) : sum;
}

// Whether every reading of theta in the data is inside sin(k theta) or
// cos(k theta), and one is.
bool read_only_through_sin_and_cos(const control_problem& P, const std::string& theta)
{
    if (!any_node(P, [&](const tree_t& t, int i) { return is_trig_of(t, i, theta); })) return false;
    bool bare = false;
    const std::function<void(const tree_t&, int)> walk = [&](const tree_t& t, int i) {
        if (!is_node(t, i) || is_trig_of(t, i, theta)) return;
        if (is_variable(t, i, theta)) bare = true;
        walk(t, t[i].gauche);
        walk(t, t[i].droite);
    };
    for (const expression* e : data(P))
        if (!e->arbre.empty()) walk(e->arbre, root(e->arbre));
    return !bare;
}

void lift_angles(lifted_problem& L)
{
    control_problem& P = L.problem;
    // By name: a state dropped moves the ones after it.
    for (const std::string& theta : state_names(P)) {
        const int k = state_index(P, theta);
        if (k < 0 || L.states[k].kind != lifted_kind::same) continue;
        const state_variable x = P.states[k];
        if (x.dynamics.arbre.empty()) continue;
        if (reads(x.dynamics, theta)) continue;
        if (!read_only_through_sin_and_cos(P, theta)) continue;
        const std::string c = fresh_name(P, "cos_" + theta), s = fresh_name(P, "sin_" + theta);
        rewrite_all(P, [&](const tree_t& t, int i, tree_builder& b, const std::function<int(int)>&) {
            if (!is_trig_of(t, i, theta)) return std::optional<int>();
            return std::optional<int>(
                multiple_angle(b, t[i].type == 'C', *angle_multiple(t, t[i].gauche, theta), c, s));
        });
        const expression c_dynamics = wrapped(
            x.dynamics, no_rule, [&](tree_builder& b, int f) { return b.unary('N', b.binary('*', b.variable(s), f)); });
        const expression s_dynamics =
            wrapped(x.dynamics, no_rule, [&](tree_builder& b, int f) { return b.binary('*', b.variable(c), f); });
        const auto cosine = [](const interval& v) { return cos(v); };
        const auto sine = [](const interval& v) { return sin(v); };
        P.states.push_back(image_state(x, c, c_dynamics, cosine));
        L.states.push_back({L.states[k].source, lifted_kind::cosine});
        P.states.push_back(image_state(x, s, s_dynamics, sine));
        L.states.push_back({L.states[k].source, lifted_kind::sine});
        const std::size_t last = P.states.size();
        L.liftings.push_back(theta + " as " + c + " = cos(" + theta + "), " + s + " = sin(" + theta + "), " + c +
                             "' = " + c_dynamics.chaine + ", " + s + "' = " + s_dynamics.chaine + ", " + c + " in " +
                             text_of(P.states[last - 2].bounds.around) + ", " + s + " in " +
                             text_of(P.states[last - 1].bounds.around));
        drop_if_unread(L, k);
    }
}

expression of_builder(tree_builder& b) { return of_tree(std::move(b.out)); }

// c^2 + s^2 - 1 with the given sign: two of them hold (c, s) on the circle.
inequality_constraint on_circle(const std::string& name, const std::string& c, const std::string& s, bool outside)
{
    tree_builder b;
    const int squares = b.binary('+', b.binary('*', b.variable(c), b.variable(c)), b.binary('*', b.variable(s), b.variable(s)));
    if (outside)
        b.binary('-', squares, b.constant(interval(1.0)));
    else
        b.binary('-', b.constant(interval(1.0)), squares);
    const std::string text = c + "^2 + " + s + "^2 " + (outside ? ">=" : "<=") + " 1";
    return {name, text, of_builder(b)};
}

// The arc theta in [a, b] of the circle, b - a < 2 pi: cos(theta - m) >=
// cos(h) for the midpoint m and the half width h <= pi, that is
// c cos m + s sin m - cos h >= 0, its constants enclosed.
inequality_constraint on_arc(const std::string& name, const std::string& c, const std::string& s,
                             const interval& angle)
{
    const interval m = (interval(angle.inf()) + interval(angle.sup())) / interval(2.0);
    const interval h = (interval(angle.sup()) - interval(angle.inf())) / interval(2.0);
    tree_builder b;
    const int along = b.binary('+', b.binary('*', b.constant(cos(m)), b.variable(c)),
                               b.binary('*', b.constant(sin(m)), b.variable(s)));
    b.binary('-', along, b.constant(cos(h)));
    return {name, c + ", " + s + " on the arc of " + text_of(angle), of_builder(b)};
}

// A control theta read only through sin and cos becomes the controls
// c = cos theta and s = sin theta, held on the unit circle (c^2 + s^2 = 1,
// as two inequalities) and, where theta's bounds span less than a turn, on
// their arc; their boxes the images of theta's.
void lift_control_angles(lifted_problem& L)
{
    control_problem& P = L.problem;
    std::vector<control_variable> controls = P.controls();
    for (std::size_t j = 0; j < controls.size(); ++j) {
        const control_variable theta = controls[j];
        if (!read_only_through_sin_and_cos(P, theta.name)) continue;
        const std::string c = fresh_name(P, "cos_" + theta.name), s = fresh_name(P, "sin_" + theta.name);
        rewrite_all(P, [&](const tree_t& t, int i, tree_builder& b, const std::function<int(int)>&) {
            if (!is_trig_of(t, i, theta.name)) return std::optional<int>();
            return std::optional<int>(
                multiple_angle(b, t[i].type == 'C', *angle_multiple(t, t[i].gauche, theta.name), c, s));
        });
        const interval angle = theta.bounds.around;
        const auto unit = [](const interval& v) { return intersect(v, interval(-1.0, 1.0)); };
        const decimal_interval C(unit(cos(angle))), S(unit(sin(angle)));
        controls.erase(controls.begin() + static_cast<long>(j));
        controls.insert(controls.begin() + static_cast<long>(j), {{c, C}, {s, S}});
        ++j;
        set_controls(P, controls);
        P.path_constraints.push_back(on_circle(fresh_name(P, theta.name + "_circle_in"), c, s, false));
        P.path_constraints.push_back(on_circle(fresh_name(P, theta.name + "_circle_out"), c, s, true));
        // The arc's constraint holds only for a half width of at most pi:
        // 6.283185307179586 is 2.4e-16 below 2 pi.
        const bool whole_turn = !((interval(angle.sup()) - interval(angle.inf())).sup() < 6.283185307179586);
        std::string arc;
        if (!whole_turn) {
            P.path_constraints.push_back(on_arc(fresh_name(P, theta.name + "_arc"), c, s, angle));
            arc = ", on the arc of " + theta.name + " in " + text_of(angle);
        }
        L.liftings.push_back(theta.name + " as the controls " + c + " = cos(" + theta.name + "), " + s + " = sin(" +
                             theta.name + ") on the circle " + c + "^2 + " + s + "^2 = 1" + arc + ", " + c + " in " +
                             text_of(C.around) + ", " + s + " in " + text_of(S.around));
    }
}

// The factor a of a x that node g is: x, -y, c*y, y*c, y/c for y of
// factor b and an exact constant c, where a is a double exactly.
std::optional<double> linear_factor(const tree_t& t, int g, const std::string& x)
{
    if (!is_node(t, g)) return std::nullopt;
    if (is_variable(t, g, x)) return 1.0;
    const Node& n = t[g];
    if (n.type == 'N') {
        const auto b = linear_factor(t, n.gauche, x);
        return b ? std::optional<double>(-*b) : std::nullopt;
    }
    const auto exact = [&](int j) { return is_node(t, j) && t[j].type == 'r' && !t[j].inexact && t[j].valeur != 0.0; };
    const auto times = [](double c, std::optional<double> b) {
        if (!b) return std::optional<double>();
        const double a = c * *b;
        return std::fma(c, *b, -a) == 0.0 && std::isfinite(a) ? std::optional<double>(a) : std::nullopt;
    };
    if (n.type == '*' && exact(n.gauche)) return times(t[n.gauche].valeur, linear_factor(t, n.droite, x));
    if (n.type == '*' && exact(n.droite)) return times(t[n.droite].valeur, linear_factor(t, n.gauche, x));
    int power = 0;
    if (n.type == '/' && exact(n.droite) && std::fabs(std::frexp(t[n.droite].valeur, &power)) == 0.5)
        return times(1.0 / t[n.droite].valeur, linear_factor(t, n.gauche, x));
    return std::nullopt;
}

// The factor a of exp(a x) that node i is.
std::optional<double> exponent_factor(const tree_t& t, int i, const std::string& x)
{
    if (t[i].type != 'E') return std::nullopt;
    return linear_factor(t, t[i].gauche, x);
}

void lift_exponentials(lifted_problem& L)
{
    control_problem& P = L.problem;
    // By name: a state dropped moves the ones after it.
    for (const std::string& x_name : state_names(P)) {
        const int k = state_index(P, x_name);
        if (k < 0 || L.states[k].kind != lifted_kind::same) continue;
        const state_variable x = P.states[k];
        if (x.dynamics.arbre.empty()) continue;
        std::set<double> factors;
        for_each_node(P, [&](const tree_t& t, int i) {
            if (const auto a = exponent_factor(t, i, x_name)) factors.insert(*a);
        });
        for (const double a : factors) {
            const std::string e =
                fresh_name(P, a == 1.0 ? "exp_" + x_name : "exp_" + x_name + "_" + std::to_string(L.states.size()));
            const node_rule rule = [&](const tree_t& t, int i, tree_builder& b, const std::function<int(int)>&) {
                const auto factor = exponent_factor(t, i, x_name);
                return factor && *factor == a ? std::optional<int>(b.variable(e)) : std::nullopt;
            };
            // e' = a e x', with x' read through the lifted states.
            const expression dynamics = wrapped(P.states[k].dynamics, rule, [&](tree_builder& b, int f) {
                const int ef = b.binary('*', b.variable(e), f);
                return a == 1.0 ? ef : b.binary('*', b.constant(interval(a)), ef);
            });
            rewrite_all(P, rule);
            const auto exp_of = [a](const interval& v) { return exp(interval(a) * v); };
            P.states.push_back(image_state(x, e, dynamics, exp_of));
            L.states.push_back({L.states[k].source, lifted_kind::exponential, a});
            const std::string argument = a == 1.0 ? x_name : shortest_decimal(a) + "*" + x_name;
            L.liftings.push_back("exp(" + argument + ") as a state " + e + " = exp(" + argument + "), " + e +
                                 "' = " + dynamics.chaine + ", " + e + " in " + text_of(P.states.back().bounds.around));
        }
        if (!factors.empty()) drop_if_unread(L, k);
    }
}

} // namespace

lifted_problem lift(const control_problem& P)
{
    lifted_problem L;
    L.problem = P;
    for (int k = 0; k < P.dimension(); ++k) L.states.push_back({k, lifted_kind::same});
    lift_signs(L);
    lift_quotients(L);
    lift_angles(L);
    lift_control_angles(L);
    lift_exponentials(L);
    return L;
}

std::vector<double> lifted_point(const std::vector<lifted_state>& states, const std::vector<double>& x)
{
    std::vector<double> z;
    for (const lifted_state& s : states) {
        const double v = x.at(static_cast<std::size_t>(s.source));
        switch (s.kind) {
        case lifted_kind::same: z.push_back(v); break;
        case lifted_kind::reciprocal: z.push_back(1.0 / v); break;
        case lifted_kind::cosine: z.push_back(std::cos(v)); break;
        case lifted_kind::sine: z.push_back(std::sin(v)); break;
        case lifted_kind::exponential: z.push_back(std::exp(s.factor * v)); break;
        }
    }
    return z;
}

} // namespace occlp
