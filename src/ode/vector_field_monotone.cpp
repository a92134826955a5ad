// Monotone integration of planar systems: the reachable set enclosed by the
// hull of the validated trajectories of the initial box's corners, with the
// flow's sensitivities enclosed alongside.
#include <cmath>
#include <iostream>
#include <stdexcept>

#include "occlp/ode/vector_field.h"
#include "occlp/ode/vector_field_maps.h"

namespace occlp {

namespace {

const char* const sensitivities[] = {"axx", "axy", "ayx", "ayy"};

// The sensitivities a_ji of the matrix product R * Q, with rows and columns
// in the order x, y: later step on the left, by the chain rule
// d x(t2)/d x(0) = d x(t2)/d x(t1) * d x(t1)/d x(0).
void compose_sensitivities(domain& R, const domain& Q)
{
    const interval rxx = R["axx"], rxy = R["axy"], ryx = R["ayx"], ryy = R["ayy"];
    const interval qxx = Q.at_or_zero("axx"), qxy = Q.at_or_zero("axy");
    const interval qyx = Q.at_or_zero("ayx"), qyy = Q.at_or_zero("ayy");
    R["axx"] = rxx * qxx + rxy * qyx;
    R["axy"] = rxx * qxy + rxy * qyy;
    R["ayx"] = ryx * qxx + ryy * qyx;
    R["ayy"] = ryx * qxy + ryy * qyy;
}

// With every sensitivity non-negative over the box the flow preserves the
// order of the plane, and the corners' hull holds the reachable set.
bool proves_order_preserving(const domain& R)
{
    for (const char* a : sensitivities)
        if (!(R.at_or_zero(a).inf() >= 0.0)) return false;
    return true;
}

} // namespace

curve vector_field::monotone_integrate(const domain& D, double T, int N)
{
    if (!std::isfinite(T))
        throw std::invalid_argument("monotone_integrate: the final time " + constant_text(T) + " is not finite");
    check_sensitivity_names(D);
    vector_field W = d().direct_sum(*this);
    W.out();
    // The fields that step, with the time as a state if they read it, and
    // their expressions built once for all passes.
    vector_field stepped_W = W.with_clock(), stepped = with_clock();
    const first_order_maps maps_W(stepped_W), maps(stepped);

    domain start = D;
    start["t"] = interval(0.0);
    curve result;
    result.boxes.push_back(start.direct_sum(identite()));

    const interval x = D.at_or_zero("x"), y = D.at_or_zero("y");
    const double corners[4][2] = {{x.inf(), y.inf()}, {x.sup(), y.inf()}, {x.sup(), y.sup()}, {x.inf(), y.sup()}};
    // The corners' trajectories read the parameters of the box as the
    // enclosure of the whole box does.
    domain parameters;
    for (const auto& [name, range] : D)
        if (name != "x" && name != "y" && name != "t") parameters[name] = range;

    double t = 0.0;
    bool proved_so_far = true;
    for (int k = 0; k < N; ++k) {
        domain P = result.boxes.back();
        const domain Q = P;
        P["axx"] = interval(1.0);
        P["ayy"] = interval(1.0);
        P["axy"] = interval(0.0);
        P["ayx"] = interval(0.0);
        // The pass ends at the corners' last time exactly; next - t is exact.
        const double next = grid_time(T, k + 1, N);
        domain R = stepped_W.adaptive_integration(maps_W, P, next - t);
        t = next;

        domain positions;
        for (int c = 0; c < 4; ++c) {
            domain corner = parameters;
            corner["x"] = interval(corners[c][0]);
            corner["y"] = interval(corners[c][1]);
            const domain end = stepped.grid_integration(maps, corner, t, k + 1).boxes.back();
            corner_curves[c].boxes.push_back(end);
            positions = c == 0 ? end : positions.hull(end);
        }
        R["x"] = positions["x"];
        R["y"] = positions["y"];
        compose_sensitivities(R, Q);
        R["t"] = interval(t);

        const bool order_preserving = proves_order_preserving(R);
        // Once a hull is not proved, the later steps start from it: nothing
        // after it is proved either.
        if (!(proved_so_far && order_preserving))
            std::cerr << "monotone_integrate: warning: at t = " << t
                      << " the corner hull is not proved to enclose the reachable set ("
                      << (order_preserving ? "an earlier time was not proved" : "a sensitivity may be negative") << ")"
                      << std::endl;
        proved_so_far = proved_so_far && order_preserving;
        R.out();
        result.boxes.push_back(R);
    }
    if (N > 0) a_priori = stepped.a_priori;
    return result;
}

} // namespace occlp
