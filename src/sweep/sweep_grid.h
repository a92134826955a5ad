// The points of a sweep: the product of the values of its keys, each key
// taking `count` values evenly spaced from `start` to `stop`. Points are
// numbered with the first key varying slowest, as the rows of its table.
#ifndef OCCLP_SWEEP_GRID_H
#define OCCLP_SWEEP_GRID_H

#include <cstddef>
#include <string>
#include <vector>

namespace occlp {

struct sweep_axis {
    std::string key; // as the file writes it: "a", "horizon", "states.x.initial"
    double start = 0.0, stop = 0.0;
    int count = 1;

    // The i-th value, i < count: start, stop, and between them the double
    // nearest to start + (stop - start) i / (count - 1) for the decimals
    // that start and stop write (0.2 and 0.4 of [0.1, 0.7, 7]).
    double value(int i) const;
};

class sweep_grid {
public:
    // At most this many points: their rows are kept in memory.
    static constexpr std::size_t most_points = 1000000;

    // Throws std::invalid_argument for no axis, an end that is not finite, a
    // count below 1, stop below start, a count of 1 with stop above start,
    // values that are not all different doubles, or more than most_points
    // points; the message names the key.
    explicit sweep_grid(std::vector<sweep_axis> axes);

    const std::vector<sweep_axis>& axes() const { return axes_; }
    std::size_t size() const { return size_; }
    // The value of each key at the point, in the axes' order.
    std::vector<double> values(std::size_t point) const;
    // The position of the point along each axis.
    std::vector<int> positions(std::size_t point) const;

private:
    std::vector<sweep_axis> axes_;
    std::size_t size_ = 1;
};

} // namespace occlp

#endif
