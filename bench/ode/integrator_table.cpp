// The first-order validated integrator against Lohner's high-order one, on
// the same problems in one run: the width of the enclosure at the end and the
// time per integration. Prints a Markdown table on standard output.
//
//   x' = x from the point 1 to t = 1, N = 10 and 100 fixed steps, the
//   first-order method and Lohner's at orders 1, 2, 5, 10, 20 (order 2 is
//   the first-order method's own expansion: Euler plus a remainder in h^2);
//   the rotation x' = y, y' = -x from [1, 1.001] x [0, 0.001] to t = 10 and
//   50, steps of 0.1, the first-order box method and Lohner's at orders 10
//   and 20.
#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "occlp/ode/vector_field.h"

using namespace occlp;

namespace {

struct outcome {
    double width = 0.0;
    double seconds = 0.0; // per integration
    std::string failure;
};

// Repeats the integration for at least a fifth of a second, with the
// first-order driver's listing of boxes thrown away.
outcome measure(const std::function<domain()>& integrate)
{
    std::ostringstream discarded;
    std::streambuf* const listing = std::cout.rdbuf(discarded.rdbuf());
    outcome result;
    const auto start = std::chrono::steady_clock::now();
    int runs = 0;
    double elapsed = 0.0;
    try {
        do {
            result.width = integrate().width();
            discarded.str("");
            ++runs;
            elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        } while (elapsed < 0.2);
    } catch (const std::runtime_error& error) {
        result.failure = error.what();
    }
    std::cout.rdbuf(listing);
    result.seconds = runs ? elapsed / runs : 0.0;
    return result;
}

std::string cell(const outcome& o)
{
    char text[160];
    if (!o.failure.empty()) {
        // "... at time 12.3 with the box ..." -> "fails at t = 12.3"
        const std::size_t at = o.failure.find("at time ");
        const std::string when =
            at == std::string::npos ? "" : o.failure.substr(at + 8, o.failure.find(' ', at + 8) - at - 8);
        std::snprintf(text, sizeof text, "fails at t = %s", when.c_str());
        return text;
    }
    std::snprintf(text, sizeof text, "%.2e | %.3g ms", o.width, o.seconds * 1e3);
    return text;
}

domain last_box(const curve& path) { return path.boxes.back(); }

} // namespace

int main()
{
    vector_field exponential;
    exponential.components["x"] = expression("x");
    domain one;
    one["x"] = interval(1.0);

    std::cout << "| x' = x to t = 1 | steps | width at the end | time |\n|---|---|---|---|\n";
    for (int N : {10, 100}) {
        std::cout << "| first order | " << N << " | "
                  << cell(measure([&] { return last_box(exponential.integrate(one, 1.0, N)); })) << " |\n";
        for (int order : {1, 2, 5, 10, 20})
            std::cout << "| Lohner, order " << order << " | " << N << " | "
                      << cell(measure([&] { return last_box(exponential.lohner_integrate(one, 1.0, N, order)); }))
                      << " |\n";
    }

    vector_field rotation;
    rotation.components["x"] = expression("y");
    rotation.components["y"] = expression("-x");
    domain square;
    square["x"] = interval(1.0, 1.001);
    square["y"] = interval(0.0, 0.001);
    std::cout << "\n| rotation, initial width 1e-3 | final time | width at the end | time |\n|---|---|---|---|\n";
    for (double T : {10.0, 50.0}) {
        const int N = static_cast<int>(10 * T);
        std::cout << "| first order | " << T << " | "
                  << cell(measure([&] { return last_box(rotation.integrate(square, T, N)); })) << " |\n";
        for (int order : {10, 20})
            std::cout << "| Lohner, order " << order << " | " << T << " | "
                      << cell(measure([&] { return last_box(rotation.lohner_integrate(square, T, N, order)); }))
                      << " |\n";
    }
}
