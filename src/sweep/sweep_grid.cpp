/*
 * Validates the axes of a sweep once, then turns a point's number into the numbers its keys take.
 * The constructor multiplies the counts into size_, which bounds the point numbers accepted later.
 * values() goes through positions() for the place on each axis, and sweep_axis::value turns each
 * place into a double.
 */
#include "occlp/sweep/sweep_grid.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "occlp/interval/decimal_bounds.h"

namespace occlp {

double sweep_axis::value(int i) const
{
    // A count of 1 ends here, before the division by count - 1 = 0 below.
    if (i == 0) return start;
    if (i == count - 1) return stop;
    // In long doubles from the decimals themselves, 11 bits beyond the
    // doubles: one last rounding, to the double nearest to the decimal
    // meant; never outside [start, stop].
    const long double a = std::strtold(shortest_decimal(start).c_str(), nullptr),
                      b = std::strtold(shortest_decimal(stop).c_str(), nullptr);
    const long double n = count - 1;
    const double v = static_cast<double>(a + (b - a) * i / n);
    return std::fmin(std::fmax(v, start), stop);
}

sweep_grid::sweep_grid(std::vector<sweep_axis> axes) : axes_(std::move(axes))
{
    if (axes_.empty()) throw std::invalid_argument("the sweep varies nothing");
    for (const sweep_axis& axis : axes_) {
        const std::string named = "the sweep of " + axis.key;
        // Comes first because NaN compares false and would pass the test of stop below start.
        if (!std::isfinite(axis.start) || !std::isfinite(axis.stop))
            throw std::invalid_argument(named + ": start and stop must be finite numbers");
        if (axis.count < 1) throw std::invalid_argument(named + ": the count must be at least 1");
        if (axis.stop < axis.start)
            throw std::invalid_argument(named + ": stop " + shortest_decimal(axis.stop) + " is below start " +
                                        shortest_decimal(axis.start));
        if (axis.count == 1 && axis.stop != axis.start)
            throw std::invalid_argument(named + ": a count of 1 needs stop = start");
        // Strict increase between neighbours is enough to make all values differ.
        for (int i = 1; i < axis.count; ++i)
            if (!(axis.value(i - 1) < axis.value(i)))
                throw std::invalid_argument(named + ": " + std::to_string(axis.count) +
                                            " values from start to stop would not all be different doubles");
        // Dividing the limit keeps the product from overflowing: with size_ at 1000, a count of
        // 1000 just fits and 1001 is refused.
        if (static_cast<std::size_t>(axis.count) > most_points / size_)
            throw std::invalid_argument("the sweep has more than " + std::to_string(most_points) + " points");
        size_ *= static_cast<std::size_t>(axis.count);
    }
}

std::vector<int> sweep_grid::positions(std::size_t point) const
{
    // Without this, a number past the end would wrap round to an earlier point.
    if (point >= size_) throw std::out_of_range("sweep_grid: no such point");
    std::vector<int> at(axes_.size());
    // Peels off the last axis first, as it varies fastest: with counts 2 and 3, point 4 gives 4 %
    // 3 = 1, then 4 / 3 = 1, so {1, 1}.
    for (std::size_t k = axes_.size(); k-- > 0;) {
        const auto count = static_cast<std::size_t>(axes_[k].count);
        at[k] = static_cast<int>(point % count);
        point /= count;
    }
    return at;
}

std::vector<double> sweep_grid::values(std::size_t point) const
{
    const std::vector<int> at = positions(point);
    std::vector<double> result(axes_.size());
    for (std::size_t k = 0; k < axes_.size(); ++k) result[k] = axes_[k].value(at[k]);
    return result;
}

} // namespace occlp
