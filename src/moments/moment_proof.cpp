/*
 * Turns an SDP solution into a proved lower bound of the cost. The cost less the Gram matrices'
 * share gives the rows' multipliers, and these give W; W gives each measure a residual polynomial;
 * the blocks' squares, rebuilt from factors of the Gram matrices, are subtracted from the
 * residuals; the least value proved for each leftover, times its measure's mass, goes into the
 * bound. Multipliers and factors are found in plain doubles, while squares and leftovers are
 * enclosed. Rows, blocks and measures are matched by index throughout, so the program, the
 * elimination and the Gram matrices passed in must belong together.
 */
#include "occlp/moments/moment_proof.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "occlp/certificate/dual_certificate.h"
#include "occlp/moments/moment_elimination.h"

namespace occlp {

polynomial dual_polynomial(const moment_program& program, const std::vector<double>& w)
{
    const int k = static_cast<int>(program.measures.front().free.size());
    polynomial W(k);
    // An empty exponent vector marks a row without a test function. The constant test function is
    // a vector of k zeros, not an empty one, so its row does enter W.
    for (std::size_t i = 0; i < program.rows.size(); ++i)
        if (!program.row_test_function[i].empty() && w[i] != 0.0)
            W.add_term(program.row_test_function[i], interval(-w[i]));
    return W;
}

std::vector<polynomial> dual_polynomials(const moment_program& program, const std::vector<int>& row_piece,
                                         int pieces, const std::vector<double>& w)
{
    std::vector<polynomial> W;
    for (int p = 0; p < pieces; ++p) {
        // Zeroing the other pieces' multipliers, rather than removing their rows, keeps the vector
        // aligned with program.rows. A row marked -1 matches no p and enters no W.
        std::vector<double> own(w.size(), 0.0);
        for (std::size_t i = 0; i < w.size(); ++i)
            if (row_piece[i] == p) own[i] = w[i];
        W.push_back(dual_polynomial(program, own));
    }
    return W;
}

namespace {

// c - E^T X: the cost less what the Gram matrices' squares account for, per
// unknown moment.
std::vector<double> reduced_costs(const moment_program& program, const semidefinite_program& sdp,
                                  const sdp_solution& solution)
{
    std::vector<double> g = program.cost;
    for (std::size_t b = 0; b < program.blocks.size(); ++b) {
        const int s = sdp.block_of[b];
        if (s < 0) continue;
        const moment_block& block = program.blocks[b];
        const symmetric_matrix& X = solution.gram[s];
        // The upper half of the symmetric block is stored, entries[i][j - i] for j >= i, so an
        // entry off the diagonal counts twice: with cost 3, c = 1 and X[0][1] = 0.5, g falls to 3
        // - 2 * 0.5 = 2.
        for (std::size_t i = 0; i < block.basis.size(); ++i)
            for (std::size_t j = i; j < block.basis.size(); ++j)
                for (const auto& [u, c] : block.entries[i][j - i]) g[u] -= (i == j ? 1.0 : 2.0) * c * X[i][j];
    }
    return g;
}

} // namespace

std::vector<double> row_multipliers(const moment_program& program, const eliminated_unknowns& E,
                                    const semidefinite_program& sdp, const sdp_solution& solution)
{
    return row_multipliers(program.rows, E, reduced_costs(program, sdp, solution));
}

polynomial dual_polynomial(const moment_program& program, const eliminated_unknowns& E,
                           const semidefinite_program& sdp, const sdp_solution& solution)
{
    return dual_polynomial(program, row_multipliers(program, E, sdp, solution));
}

// Puts the matrices, numbered by SDP block, back in the order of the program's blocks. The empty
// matrix holds the place of a block left out, so that prove_residuals can index by block and skip
// it.
std::vector<symmetric_matrix> gram_per_block(const semidefinite_program& sdp, const sdp_solution& solution)
{
    std::vector<symmetric_matrix> gram;
    for (const int s : sdp.block_of) gram.push_back(s < 0 ? symmetric_matrix{} : solution.gram[s]);
    return gram;
}

polynomial residual_of(const scaled_problem& S, const moment_program& program, int measure, const polynomial& W)
{
    const measure_support& m = program.measures[measure];
    switch (measure) {
    case occupation_measure: return S.running_cost + liouville_image(W, S);
    case terminal_measure: return restricted(S.terminal_cost - W, m);
    default: return restricted(W, m);
    }
}

namespace {

// A factor L with L L^T close to X: Cholesky's, a pivot that rounding left
// at or below zero dropping its column (X is positive semidefinite up to the
// solver's accuracy; what is dropped goes into the leftover).
symmetric_matrix factor(const symmetric_matrix& X)
{
    const int n = static_cast<int>(X.size());
    symmetric_matrix L(n, std::vector<double>(n, 0.0));
    for (int j = 0; j < n; ++j) {
        double d = X[j][j];
        for (int k = 0; k < j; ++k) d -= L[j][k] * L[j][k];
        // The threshold is relative to the diagonal: with X_jj = 1 a pivot of 1e-16 is rounding
        // noise, and dividing by its root 1e-8 would blow that noise up in the column. The column
        // then stays zero. The negated test drops a NaN pivot too.
        if (!(d > 1e-15 * std::fabs(X[j][j])) || !(d > 0.0)) continue;
        const double root = std::sqrt(d);
        L[j][j] = root;
        for (int i = j + 1; i < n; ++i) {
            double s = X[i][j];
            for (int k = 0; k < j; ++k) s -= L[i][k] * L[j][k];
            L[i][j] = s / root;
        }
    }
    return L;
}

// v^T (L L^T) v over the basis, L L^T enclosed.
polynomial square_sum(const std::vector<exponents>& basis, const symmetric_matrix& L)
{
    // With the basis {1, x} and L = [[1, 0], [2, 1]] the enclosed product is [[1, 2], [2, 5]], and
    // sigma = 1 + 4 x + 5 x^2 = (1 + 2 x)^2 + x^2. Enclosing the product matters: its rounded
    // value need not be positive semidefinite.
    const int n = static_cast<int>(basis.size());
    const int k = n ? static_cast<int>(basis.front().size()) : 0;
    polynomial sigma(k);
    exponents sum(k);
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) {
            interval g(0.0);
            for (int c = 0; c <= j; ++c)
                if (L[i][c] != 0.0 && L[j][c] != 0.0) g += interval(L[i][c]) * interval(L[j][c]);
            if (g == interval(0.0)) continue;
            for (int c = 0; c < k; ++c) sum[c] = basis[i][c] + basis[j][c];
            sigma.add_term(sum, i == j ? g : g * interval(2.0));
        }
    return sigma;
}

} // namespace

namespace {

// z^n = sum over k of e[n][k] T_k(z): 2^(1-n) C(n, (n-k)/2) for k of n's
// parity, half that for k = 0; enclosed.
const std::vector<interval>& power_in_chebyshev(int n)
{
    // The table is kept between calls and grows one power at a time. The reference returned points
    // into it, so it must not be held across a later call that may make it grow.
    static std::vector<std::vector<interval>> table;
    while (static_cast<int>(table.size()) <= n) {
        const int m = static_cast<int>(table.size());
        std::vector<interval> e(m + 1, interval(0.0));
        if (m == 0) {
            e[0] = interval(1.0);
        } else {
            // z T_k = (T_(k+1) + T_(|k-1|)) / 2
            const std::vector<interval>& before = table.back();
            for (int k = 0; k < m; ++k) {
                // For k = 0 both halves fall on T_1, so the coefficient goes there whole. From z^2
                // = T_0 / 2 + T_2 / 2 this gives z^3 = (1/2 + 1/4) T_1 + T_3 / 4.
                if (before[k] == interval(0.0)) continue;
                const interval half = before[k] / interval(2.0);
                e[k + 1] += k == 0 ? before[k] : half;
                if (k >= 1) e[k - 1] += half;
            }
        }
        table.push_back(std::move(e));
    }
    return table[n];
}

// The least value over [-1, 1]^k that the polynomial's coefficients in the
// tensor Chebyshev basis prove (|T_alpha| <= 1): where the leftover's
// monomials cancel, far tighter than monomial by monomial.
double least_by_chebyshev(const polynomial& p)
{
    // For z^4 - z^2 the coefficients of T_0 and T_2 combine to leave -1/8 + T_4 / 8, hence the
    // least value -1/4, which is exact; taking each monomial's least value alone gives no better
    // than 0 - 1 = -1.
    std::map<exponents, interval> c;
    for (const auto& [alpha, a] : p.terms()) {
        // The tensor product of each coordinate's expansion.
        std::vector<std::pair<exponents, interval>> terms{{exponents(alpha.size(), 0), a}};
        for (std::size_t i = 0; i < alpha.size(); ++i) {
            if (alpha[i] == 0) continue;
            const std::vector<interval>& e = power_in_chebyshev(alpha[i]);
            std::vector<std::pair<exponents, interval>> longer;
            for (const auto& [beta, b] : terms)
                for (int k = 0; k <= alpha[i]; ++k) {
                    if (e[k] == interval(0.0)) continue;
                    exponents gamma = beta;
                    gamma[i] = k;
                    longer.emplace_back(gamma, b * e[k]);
                }
            terms = std::move(longer);
        }
        for (const auto& [beta, b] : terms) c[beta] += b;
    }
    interval least(0.0);
    for (const auto& [beta, b] : c) {
        const bool constant = std::all_of(beta.begin(), beta.end(), [](int e) { return e == 0; });
        // The constant term keeps its sign; another term may take either sign over the square, so
        // it costs its full magnitude.
        least += constant ? b : interval(-b.mag(), b.mag());
    }
    return least.inf();
}

bool whole_square(const std::vector<interval>& box, const polynomial& p)
{
    // Coordinates that p does not read may have any box: a terminal measure's fixed time does not
    // rule out the Chebyshev bound once restriction has removed it from p.
    std::vector<bool> read(box.size(), false);
    for (const auto& term : p.terms())
        for (std::size_t i = 0; i < box.size(); ++i) read[i] = read[i] || term.first[i] != 0;
    for (std::size_t i = 0; i < box.size(); ++i)
        if (read[i] && !(box[i] == interval(-1.0, 1.0))) return false;
    return true;
}

} // namespace

double least_over(const polynomial& p, const std::vector<interval>& box)
{
    // Both bounds hold, so the larger is taken. A NaN proves nothing and becomes -inf, which keeps
    // it from passing through later comparisons as a value.
    double least = p.range_over(box).inf();
    if (whole_square(box, p)) least = std::max(least, least_by_chebyshev(p));
    return std::isnan(least) ? -HUGE_VAL : least;
}

proof_terms prove_by_sos(const scaled_problem& S, const moment_program& program, const polynomial& W,
                         const std::vector<symmetric_matrix>& gram)
{
    std::vector<polynomial> residuals;
    for (int e = 0; e < static_cast<int>(program.measures.size()); ++e)
        residuals.push_back(residual_of(S, program, e, W));
    return prove_residuals(program, std::move(residuals), gram);
}

proof_terms prove_residuals(const moment_program& program, std::vector<polynomial> leftover,
                            const std::vector<symmetric_matrix>& gram)
{
    const int measures = static_cast<int>(program.measures.size());
    for (std::size_t b = 0; b < program.blocks.size(); ++b) {
        if (gram[b].empty()) continue;
        const moment_block& block = program.blocks[b];
        const polynomial sigma = square_sum(block.basis, factor(gram[b]));
        leftover[block.measure] -= block.localizer * sigma;
        // A block over several measures takes the same sigma from each. For an integral budget
        // sigma is a constant s >= 0: the initial measure's leftover loses s times the budget and
        // the occupation measure's gains s times the integrand.
        for (const localized_part& part : block.also) leftover[part.measure] -= part.localizer * sigma;
    }
    proof_terms proof;
    dual_certificate certificate(interval(0.0));
    for (int e = 0; e < measures; ++e) {
        const measure_support& m = program.measures[e];
        // A measure of mass 0 (no end on an infinite horizon) adds nothing.
        const double least = m.mass == interval(0.0) ? 0.0 : least_over(leftover[e], m.box);
        proof.least.push_back(least);
        // The mass may be an interval: a mass in [1.5, 2] with the least value -0.1 gives [-0.2,
        // -0.15], whose lower end is the cautious one.
        proof.terms.push_back(m.mass * interval(least));
        certificate.add_measure(m.mass, least);
    }
    proof.bound = certificate.lower_bound();
    return proof;
}

bool proves_infeasible(const scaled_problem& S, int order, const eliminated_unknowns& E, const sdp_solution& ray)
{
    // Without costs every admissible trajectory costs 0, so a proved bound above 0 contradicts
    // there being one. The rows and blocks do not depend on the costs, so E, made for the program
    // with costs, still fits this one.
    scaled_problem without_costs = S;
    without_costs.running_cost = polynomial(S.coordinates);
    without_costs.terminal_cost = polynomial(S.coordinates);
    const moment_program program = moment_relaxation(without_costs, order);
    const semidefinite_program sdp = semidefinite_form(program, E);
    // Checked before gram_per_block indexes the ray's matrices; a ray of another shape counts as
    // no proof.
    if (ray.gram.size() != sdp.block_sizes.size()) return false;
    const polynomial W = dual_polynomial(program, E, sdp, ray);
    return prove_by_sos(without_costs, program, W, gram_per_block(sdp, ray)).bound > 0.0;
}

} // namespace occlp
