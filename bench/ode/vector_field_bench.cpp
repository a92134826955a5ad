// Validated integration: validated steps per second on a planar nonlinear
// field (the Van der Pol oscillator), the width and time of the fixed-grid
// driver on x' = x from the point 1 to t = 1, two adaptive runs, and one
// monotone integration, whose corner work grows as N^2 (a cooperative field:
// monotone).
#include <iostream>

#include <benchmark/benchmark.h>

#include "occlp/ode/vector_field.h"

using namespace occlp;

namespace {

vector_field van_der_pol()
{
    vector_field F;
    F.components["x"] = expression("y");
    F.components["y"] = expression("(1-x*x)*y-x");
    return F;
}

// Standard output of the drivers goes nowhere while they are timed.
struct silent_output {
    std::streambuf* saved = std::cout.rdbuf(nullptr);
    ~silent_output() { std::cout.rdbuf(saved); }
};

void validated_steps(benchmark::State& state)
{
    vector_field F = van_der_pol();
    domain X;
    X["x"] = interval(1.0, 1.001);
    X["y"] = interval(0.0, 0.001);
    const double h = 0.01;
    for (auto _ : state) {
        if (!F.validation(X, h)) state.SkipWithError("not validated");
        benchmark::DoNotOptimize(F.solve_taylor(X, h, F.a_priori));
    }
    state.counters["steps_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void fixed_grid_exponential(benchmark::State& state)
{
    vector_field F;
    F.components["x"] = expression("x");
    domain D;
    D["x"] = interval(1.0);
    const silent_output silent;
    interval end;
    for (auto _ : state) end = F.integrate(D, 1.0, static_cast<int>(state.range(0))).boxes.back().at_or_zero("x");
    state.counters["width_at_1"] = end.width();
}

// Runs whose length once depended on the field's size: a decaying solution
// to t = 20 and a tiny constant field to t = 1.
void adaptive_run(benchmark::State& state, const char* text, double T)
{
    vector_field F;
    F.components["x"] = expression(text);
    domain D;
    D["x"] = interval(1.0);
    interval end;
    for (auto _ : state) end = F.integrate(D, T).at_or_zero("x");
    state.counters["width"] = end.width();
}

void monotone(benchmark::State& state)
{
    const silent_output silent;
    domain D;
    D["x"] = interval(1.0, 1.1);
    D["y"] = interval(1.0, 1.1);
    for (auto _ : state) {
        vector_field F;
        F.components["x"] = expression("y-x");
        F.components["y"] = expression("x*x/4-y");
        benchmark::DoNotOptimize(F.monotone_integrate(D, 1.0, static_cast<int>(state.range(0))));
    }
}

BENCHMARK(validated_steps);
BENCHMARK(fixed_grid_exponential)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(adaptive_run, decay_to_20, "-x", 20.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(adaptive_run, small_field_to_1, "1e-6", 1.0)->Unit(benchmark::kMillisecond);
BENCHMARK(monotone)->Arg(10)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond);

} // namespace
