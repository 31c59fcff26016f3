// Cost of the frame loop: stepping N objects with one trivial component each, and a tag lookup over
// them. Reported per object per frame.
#include <benchmark/benchmark.h>

#include "platform/engine/engine.hpp"

namespace {

// The update is a single increment, so the measured time is mostly the engine's own cost of
// reaching each component.
struct Counter : engine::Component {
    int ticks = 0;
    void update() override { ++ticks; }
};

// Both benchmarks construct their Engine before calling this. Tags alternate: with n = 10000, the
// 5000 odd indices get "AttackingChar" and the 5000 even ones "DefendingChar".
void populate(int n) {
    for (int i = 0; i < n; ++i) {
        auto& o = engine::createObject("unit");
        o.tag = i % 2 ? "AttackingChar" : "DefendingChar";
        o.addComponent<Counter>();
    }
}

void BM_StepObjects(benchmark::State& state) {
    engine::Engine e;
    const int n = static_cast<int>(state.range(0));
    populate(n);
    // One untimed step, so first-frame work on the new objects stays out of the figure.
    e.step(1.0f / 60);
    for (auto _ : state) e.step(1.0f / 60);
    // Inverted rate: elapsed seconds divided by iterations * n. A 1 ms frame over 10000 objects
    // gives 1e-7 s, printed as 100n.
    state.counters["ns_per_object"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * n,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StepObjects)->Arg(10000);

void BM_TagLookup(benchmark::State& state) {
    engine::Engine e;
    const int n = static_cast<int>(state.range(0));
    populate(n);
    e.step(1.0f / 60);
    std::size_t found = 0;
    for (auto _ : state) {
        found += e.findAllWithTag("AttackingChar").size();
        // populate() gives no object this tag, so this lookup is a miss.
        benchmark::DoNotOptimize(e.findWithTag("Don"));
    }
    benchmark::DoNotOptimize(found);
    state.counters["ns_per_object"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * n,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TagLookup)->Arg(10000);

} // namespace

BENCHMARK_MAIN();
