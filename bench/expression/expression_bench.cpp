// Nanoseconds per tree node of the interval evaluation of the kernels of the
// linear program: the dynamics, and the Liouville operator of the test
// function x^5, over one cell of the state-and-control grid; and the cost of
// one grid enclosure of that operator over the cell.
#include <string>

#include <benchmark/benchmark.h>

#include "occlp/expression/expression.h"

using namespace occlp;

namespace {

domain cell()
{
    domain box;
    box["u"] = interval(0.0, 0.012);
    box["x"] = interval(0.028, 0.056);
    return box;
}

expression dynamics() { return expression("1+x*(1-u)"); }

// -(d phi/dt + d phi/dx * f) for phi = x^5, built as the linear program builds it.
expression operator_of_x5()
{
    expression phi("x^5");
    return expression("-1") * (phi.derive("t") + phi.derive("x") * dynamics());
}

void evaluate(benchmark::State& state, const expression& e, bool outer_scope)
{
    const domain box = cell();
    auto run = [&] {
        for (auto _ : state) benchmark::DoNotOptimize(e.Evalue(box));
    };
    if (outer_scope) {
        rounding_scope scope;
        run();
    } else {
        run();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(e.arbre.size()));
    state.counters["ns_per_node"] = benchmark::Counter(static_cast<double>(state.iterations() * e.arbre.size()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["nodes"] = static_cast<double>(e.arbre.size());
}

// One grid enclosure on 4 parts per variable: 16 cells and the centre.
void evaluate_on_grid(benchmark::State& state)
{
    const expression op = operator_of_x5();
    const domain box = cell();
    for (auto _ : state) benchmark::DoNotOptimize(op.Evalue_en_coupant(box, 4));
}

BENCHMARK(evaluate_on_grid)->Name("Evalue_en_coupant_4/operator_of_x5");
BENCHMARK_CAPTURE(evaluate, dynamics, dynamics(), false);
BENCHMARK_CAPTURE(evaluate, dynamics_in_caller_scope, dynamics(), true);
BENCHMARK_CAPTURE(evaluate, operator_of_x5, operator_of_x5(), false);
BENCHMARK_CAPTURE(evaluate, operator_of_x5_in_caller_scope, operator_of_x5(), true);

} // namespace
