#include "zero_contour.h"

#include <cmath>
#include <map>
#include <tuple>

namespace occlp {

namespace {

// An edge of the grid: from corner (i, j) to (i + 1, j), or to (i, j + 1)
// along b.
struct edge {
    int i, j;
    bool along_b;
    bool operator<(const edge& o) const { return std::tie(i, j, along_b) < std::tie(o.i, o.j, o.along_b); }
    bool operator==(const edge& o) const { return !(*this < o) && !(o < *this); }
};

bool inside(double g) { return g < 0.0; }

class contour_builder {
public:
    explicit contour_builder(const plane_samples& g) : g_(g) {}

    void add_cell(int i, int j)
    {
        const double v[4] = {g_.value(i, j), g_.value(i + 1, j), g_.value(i + 1, j + 1), g_.value(i, j + 1)};
        for (const double x : v)
            if (std::isnan(x)) return;
        // The cell's edges counterclockwise from (i, j); corner k to k + 1.
        const edge sides[4] = {{i, j, false}, {i + 1, j, true}, {i, j + 1, false}, {i, j, true}};
        std::vector<int> crossed;
        for (int k = 0; k < 4; ++k)
            if (inside(v[k]) != inside(v[(k + 1) % 4])) crossed.push_back(k);
        if (crossed.size() == 2) {
            join(sides[crossed[0]], sides[crossed[1]]);
        } else if (crossed.size() == 4) {
            // A saddle: the mean of the corners says whether the inside
            // corners meet through the middle; edges that part the same
            // corner from the rest pair up.
            const bool middle_inside = inside((v[0] + v[1] + v[2] + v[3]) / 4.0);
            if (inside(v[0]) == middle_inside) {
                join(sides[0], sides[1]);
                join(sides[2], sides[3]);
            } else {
                join(sides[3], sides[0]);
                join(sides[1], sides[2]);
            }
        }
    }

    std::vector<polyline> polylines() const
    {
        std::vector<polyline> lines;
        std::map<edge, bool> walked;
        // Open lines from their ends first, then what is left is closed.
        for (const bool closed : {false, true})
            for (const auto& [start, next] : links_) {
                if (walked[start] || (!closed && next.size() != 1)) continue;
                lines.push_back(walk(start, walked));
            }
        return lines;
    }

private:
    void join(const edge& a, const edge& b)
    {
        links_[a].push_back(b);
        links_[b].push_back(a);
    }

    std::pair<double, double> crossing(const edge& e) const
    {
        const int i1 = e.along_b ? e.i : e.i + 1, j1 = e.along_b ? e.j + 1 : e.j;
        const double g0 = g_.value(e.i, e.j), g1 = g_.value(i1, j1);
        const double s = g0 == g1 ? 0.5 : g0 / (g0 - g1);
        const double i = e.i + (e.along_b ? 0.0 : s), j = e.j + (e.along_b ? s : 0.0);
        return {g_.a0 + (g_.a1 - g_.a0) * i / (g_.columns - 1), g_.b0 + (g_.b1 - g_.b0) * j / (g_.rows - 1)};
    }

    polyline walk(const edge& start, std::map<edge, bool>& walked) const
    {
        polyline line{crossing(start)};
        walked[start] = true;
        edge at = start;
        for (;;) {
            const std::vector<edge>& next = links_.at(at);
            const edge* step = nullptr;
            for (const edge& e : next)
                if (!walked[e]) step = &e;
            if (!step) {
                // A closed line comes back to its start.
                for (const edge& e : next)
                    if (e == start && line.size() > 2) line.push_back(crossing(start));
                return line;
            }
            at = *step;
            walked[at] = true;
            line.push_back(crossing(at));
        }
    }

    const plane_samples& g_;
    std::map<edge, std::vector<edge>> links_;
};

} // namespace

std::vector<polyline> zero_contour(const plane_samples& g)
{
    contour_builder builder(g);
    for (int i = 0; i + 1 < g.columns; ++i)
        for (int j = 0; j + 1 < g.rows; ++j) builder.add_cell(i, j);
    return builder.polylines();
}

} // namespace occlp
