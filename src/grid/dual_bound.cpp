#include "occlp/grid/dual_bound.h"

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <iomanip>
#include <ostream>

#include "occlp/certificate/dual_certificate.h"
#include "occlp/interval/interval.h"

namespace occlp {

namespace {

bool has_lower(int type) { return type == GLP_LO || type == GLP_DB || type == GLP_FX; }
bool has_upper(int type) { return type == GLP_UP || type == GLP_DB || type == GLP_FX; }

} // namespace

bool dual_bound::available() const { return value > -HUGE_VAL; }

bool dual_bound::contradicts_lp_value() const
{
    return available() && lp_value - value > 1e-6 * std::fmax(1.0, std::fabs(lp_value));
}

std::vector<double> proved_column_upper_bounds(glp_prob* lp)
{
    const int rows = glp_get_num_rows(lp), columns = glp_get_num_cols(lp);
    std::vector<double> upper(columns + 1, HUGE_VAL);
    for (int j = 1; j <= columns; ++j)
        if (has_upper(glp_get_col_type(lp, j))) upper[j] = glp_get_col_ub(lp, j);

    std::vector<int> ind(columns + 1);
    std::vector<double> val(columns + 1);
    rounding_scope upward;
    for (int i = 1; i <= rows; ++i) {
        const int type = glp_get_row_type(lp, i);
        const int len = glp_get_mat_row(lp, i, ind.data(), val.data());
        // a'x <= ub with a >= 0, or a'x >= lb with a <= 0, i.e. (-a)'x <= -lb.
        for (const int sign : {1, -1}) {
            if (!(sign > 0 ? has_upper(type) : has_lower(type))) continue;
            const double limit = sign > 0 ? glp_get_row_ub(lp, i) : -glp_get_row_lb(lp, i);
            bool same_sign = limit >= 0.0;
            for (int k = 1; k <= len && same_sign; ++k) same_sign = sign * val[k] >= 0.0;
            if (!same_sign) continue;
            for (int k = 1; k <= len; ++k) {
                const double a = sign * val[k];
                if (a > 0.0) upper[ind[k]] = std::fmin(upper[ind[k]], (interval(limit) / interval(a)).sup());
            }
        }
    }
    return upper;
}

dual_bound certify_lower_bound(glp_prob* lp, const std::vector<double>& row_duals)
{
    const int rows = glp_get_num_rows(lp), columns = glp_get_num_cols(lp);
    dual_bound result{-HUGE_VAL, glp_get_obj_val(lp), 0};
    if (glp_get_obj_dir(lp) != GLP_MIN) return result;
    for (int j = 1; j <= columns; ++j) {
        const int type = glp_get_col_type(lp, j);
        if (type == GLP_FR || type == GLP_UP || glp_get_col_lb(lp, j) < 0.0) return result;
    }
    const std::vector<double> upper = proved_column_upper_bounds(lp);

    rounding_scope upward;
    // Reduced costs r = c - A'y, enclosed; y corrected to the signs that the
    // row's bounds allow, the row's term y_i b_i added on the way.
    std::vector<interval> reduced(columns + 1);
    for (int j = 1; j <= columns; ++j) reduced[j] = interval(glp_get_obj_coef(lp, j));
    interval total(glp_get_obj_coef(lp, 0));
    std::vector<int> ind(columns + 1);
    std::vector<double> val(columns + 1);
    for (int i = 1; i <= rows; ++i) {
        const int type = glp_get_row_type(lp, i);
        const double y = row_duals[i];
        if (!(y > 0.0 && has_lower(type)) && !(y < 0.0 && has_upper(type))) continue; // y_i = 0
        total += interval(y) * interval(y > 0.0 ? glp_get_row_lb(lp, i) : glp_get_row_ub(lp, i));
        const int len = glp_get_mat_row(lp, i, ind.data(), val.data());
        const interval multiplier(y);
        for (int k = 1; k <= len; ++k) reduced[ind[k]] -= interval(val[k]) * multiplier;
    }
    // x_j in [l_j, u_j] with l_j >= 0: r_j x_j >= inf(r_j) l_j when inf(r_j) >= 0,
    for (int j = 1; j <= columns; ++j) {
        const double r = reduced[j].inf();
        if (r >= 0.0) total += interval(r) * interval(glp_get_col_lb(lp, j));
    }
    // and >= inf(r_j) u_j otherwise: each such column a group of its own,
    // whose mass the program bounds.
    dual_certificate certificate(total);
    for (int j = 1; j <= columns; ++j) {
        const double r = reduced[j].inf();
        if (r >= 0.0) continue;
        if (upper[j] < HUGE_VAL) certificate.add_group(interval(upper[j]), r);
        else ++result.unbounded_columns;
    }
    if (result.unbounded_columns == 0) result.value = certificate.lower_bound();
    return result;
}

std::vector<double> refined_row_duals(glp_prob* lp, int steps)
{
    const int rows = glp_get_num_rows(lp);
    std::vector<double> y(rows + 1, 0.0);
    for (int i = 1; i <= rows; ++i) y[i] = glp_get_row_dual(lp, i);
    if (!glp_bf_exists(lp)) return y;

    // The basis matrix B has the columns of (I | -A) of the basic variables:
    // a basic row i asks y_i = 0, a basic column j asks A_j'y = c_j. With
    // x = -correction, B'x = b has b_k = y_i for a basic row and
    // c_j - A_j'y for a basic column.
    std::vector<int> ind(rows + 1);
    std::vector<double> val(rows + 1), x(rows + 1);
    for (int step = 0; step < steps; ++step) {
        for (int k = 1; k <= rows; ++k) {
            const int head = glp_get_bhead(lp, k);
            if (head <= rows) {
                x[k] = y[head];
                continue;
            }
            const int j = head - rows;
            long double residual = glp_get_obj_coef(lp, j);
            const int len = glp_get_mat_col(lp, j, ind.data(), val.data());
            for (int q = 1; q <= len; ++q) residual -= static_cast<long double>(val[q]) * y[ind[q]];
            x[k] = static_cast<double>(residual);
        }
        glp_btran(lp, x.data());
        for (int i = 1; i <= rows; ++i) y[i] -= x[i];
    }
    return y;
}

dual_bound certify_lower_bound(glp_prob* lp) { return certify_lower_bound(lp, refined_row_duals(lp)); }


void write_bound_report(std::ostream& out, const dual_bound& bound, double reference_value, const char* reference_name)
{
    const auto saved = out.precision(12);
    if (bound.available())
        out << "proved lower bound of the exact LP optimum: " << decimal_below(bound.value, 12) << '\n';
    else
        out << "proved lower bound of the exact LP optimum: none (" << bound.unbounded_columns
            << " columns with a negative reduced cost have no proved upper bound)\n";
    out << "LP optimum reported by the simplex (not proved): " << bound.lp_value << '\n';
    if (reference_name) out << reference_name << " (for comparison): " << reference_value << '\n';
    if (bound.contradicts_lp_value())
        out << "WARNING: the simplex's value exceeds the proved bound by more than 1e-6 relative; it is not "
               "trustworthy\n";
    out.precision(saved);
}

} // namespace occlp
