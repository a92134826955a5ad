// Nanoseconds per interval addition and multiplication, with and without a
// rounding scope, against plain doubles. Each iteration runs one dependent
// chain of operations so the figure is the latency of one operation.
#include "occlp/interval/interval.h"

#include <vector>

#include <benchmark/benchmark.h>

using namespace occlp;

namespace {

// Operations in one timed iteration; the item counts below must use the same number for the time
// per operation to be right.
constexpr int chain = 1000;

std::vector<double> operands()
{
    std::vector<double> v(chain);
    // Values cycle from 1.000 to 1.016: i = 20 leaves 3 and gives 1.003.
    for (int i = 0; i < chain; ++i) v[i] = 1.0 + 1e-3 * (i % 17);
    return v;
}

void doubles_add(benchmark::State& state)
{
    const auto v = operands();
    for (auto _ : state) {
        double s = 0.0;
        for (double x : v) s += x;
        // Without this use of the result the compiler could delete the whole chain.
        benchmark::DoNotOptimize(s);
    }
    state.SetItemsProcessed(state.iterations() * chain);
}

void doubles_mul(benchmark::State& state)
{
    const auto v = operands();
    for (auto _ : state) {
        double p = 1.0;
        // The factor 0.999 slows the growth of the product, which ends near 1e3, far from
        // overflow. It makes two multiplications per element, hence the doubled item count.
        for (double x : v) p = p * x * 0.999;
        benchmark::DoNotOptimize(p);
    }
    state.SetItemsProcessed(state.iterations() * chain * 2);
}

template <bool Scoped>
void interval_add(benchmark::State& state)
{
    // Each operand becomes an interval of width about 1e-3, built before the timed loop starts.
    std::vector<interval> v;
    for (double x : operands()) v.emplace_back(x, x + 1e-3);
    for (auto _ : state) {
        interval s;
        // Scoped is a compile-time constant, so the test adds no branch to the chain. The scope is
        // opened inside the timed loop, which spreads its cost over the 1000 additions.
        if (Scoped) {
            rounding_scope scope;
            for (const interval& x : v) s += x;
        } else {
            for (const interval& x : v) s += x;
        }
        benchmark::DoNotOptimize(s);
    }
    state.SetItemsProcessed(state.iterations() * chain);
}

template <bool Scoped>
void interval_mul(benchmark::State& state)
{
    std::vector<interval> v;
    for (double x : operands()) v.emplace_back(x, x + 1e-3);
    // Plays the part of 0.999 in doubles_mul, so both chains do two multiplications per element
    // and their times compare directly.
    const interval shrink(0.999);
    for (auto _ : state) {
        interval p(1.0);
        if (Scoped) {
            rounding_scope scope;
            for (const interval& x : v) p = p * x * shrink;
        } else {
            for (const interval& x : v) p = p * x * shrink;
        }
        benchmark::DoNotOptimize(p);
    }
    state.SetItemsProcessed(state.iterations() * chain * 2);
}

BENCHMARK(doubles_add);
BENCHMARK(interval_add<true>)->Name("interval_add_in_rounding_scope");
BENCHMARK(interval_add<false>)->Name("interval_add_switching_per_operation");
BENCHMARK(doubles_mul);
BENCHMARK(interval_mul<true>)->Name("interval_mul_in_rounding_scope");
BENCHMARK(interval_mul<false>)->Name("interval_mul_switching_per_operation");

} // namespace
