// Cost of the interval Taylor coefficients of an expression along series:
// one taylor_ode of a 20-node expression in two variables at orders 5, 10
// and 20. The products, quotients and functions take Cauchy-product sums, so
// the cost per coefficient grows linearly with the order (quadratic in all).
#include <benchmark/benchmark.h>

#include "occlp/expression/expression.h"
#include "occlp/expression/taylor.h"

using namespace occlp;

namespace {

const char* const text = "x*y-sin(x)*exp(y/4)+x^3/(1+y*y)";

taylor series_of_order(int n)
{
    taylor T;
    for (int k = 0; k <= n; ++k) {
        T["x"].push_back(interval(0.5 / (k + 1), 0.5 / (k + 1) + 1e-6));
        T["y"].push_back(interval(-0.25 / (k + 1), -0.25 / (k + 1) + 1e-6));
    }
    return T;
}

void taylor_ode(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const expression e(text);
    const taylor T = series_of_order(n);
    for (auto _ : state) benchmark::DoNotOptimize(e.taylor_ode(T, n));
    const double coefficients = static_cast<double>(state.iterations()) * (n + 1);
    state.counters["nodes"] = static_cast<double>(e.arbre.size());
    state.counters["ns_per_coefficient"] =
        benchmark::Counter(coefficients, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["ns_per_node_coefficient"] = benchmark::Counter(
        coefficients * static_cast<double>(e.arbre.size()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(taylor_ode)->Arg(5)->Arg(10)->Arg(20);

} // namespace
