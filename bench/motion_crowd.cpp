// Cost of a battle-sized crowd: N units, each an agent chasing another unit (its destination set
// again every frame, its remaining distance read, as the unit behaviour does) and an animator playing
// a walk of four limbs with an event per loop, on a 40 x 40 field with four obstacles. One iteration
// is one whole engine frame at 1/60 s. Reported: seconds per frame and per unit, for
// 10, 100 and 1,000 units, so the growth shows. The budget: 100 units in under 1 ms on one core.
// Also the time to build a surface, as a scene load pays it.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/engine/animation.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/navigation.hpp"

namespace {

using namespace engine;

struct Steps : Component, AnimationEventReceiver {
    int steps = 0;
    void awake() override {
        onAnimationEvent("Step", [this] { ++steps; });
    }
};

std::shared_ptr<AnimatorController> walker() {
    auto walk = std::make_shared<AnimationClip>();
    walk->name = "walk";
    for (const char* limb : {"armL", "armR", "legL", "legR"})
        walk->key(limb, AnimatedProperty::Rotation, 0, {30, 0, 0})
            .key(limb, AnimatedProperty::Rotation, 0.5f, {-30, 0, 0})
            .key(limb, AnimatedProperty::Rotation, 1, {30, 0, 0});
    walk->event(0.5f, "Step");
    auto idle = std::make_shared<AnimationClip>();
    idle->name = "idle";
    idle->key("body", AnimatedProperty::Position, 0, {0, 1, 0})
        .key("body", AnimatedProperty::Position, 1, {0, 1.05f, 0});
    auto c = std::make_shared<AnimatorController>();
    c->addParameter("Walking", AnimatorParameterType::Bool)
        .addParameter("Multiplier", AnimatorParameterType::Float, 1);
    c->addState("Idle", idle);
    c->addState("Walk", walk, 1, "Multiplier");
    c->addTransition("Idle", "Walk", 0.1f).when("Walking");
    c->addTransition("Walk", "Idle", 0.1f).when("Walking", ConditionMode::IfNot);
    return c;
}

void BM_Crowd(benchmark::State& state) {
    Engine e;
    const int n = static_cast<int>(state.range(0));
    auto& ground = createObject("ground").addComponent<NavMeshSurface>();
    ground.size = {40, 40};
    for (int i = 0; i < 4; ++i) {
        auto& o = createObject("block");
        o.transform().localPosition = {i % 2 ? 8.0f : -8.0f, 1, i / 2 ? 8.0f : -8.0f};
        o.addComponent<NavMeshObstacle>().size = {4, 2, 4};
    }
    auto controller = walker();
    std::vector<NavMeshAgent*> agents;
    std::vector<Animator*> animators;
    int side = 1;
    while (side * side < n) ++side;
    float spacing = std::min(1.2f, 36.0f / side);
    for (int i = 0; i < n; ++i) {
        auto& unit = createObject("unit");
        unit.transform().localPosition = {-18 + spacing * (i % side), 0, -18 + spacing * (i / side)};
        auto& agent = unit.addComponent<NavMeshAgent>();
        agent.radius = 0.4f;
        agent.stoppingDistance = 1.5f;
        agents.push_back(&agent);
        auto& model = createObject("model", &unit);
        for (const char* part : {"body", "armL", "armR", "legL", "legR", "head"}) createObject(part, &model);
        model.addComponent<Steps>();
        auto& anim = model.addComponent<Animator>();
        anim.controller = controller;
        animators.push_back(&anim);
    }
    e.step(1.0f / 60);
    auto frame = [&] {
        for (int i = 0; i < n; ++i) {
            NavMeshAgent& a = *agents[i];
            a.setDestination(agents[(i + n / 2) % n]->transform().position());
            animators[i]->setBool("Walking", a.remainingDistance() > a.stoppingDistance);
            animators[i]->setFloat("Multiplier", 1.2f);
        }
        e.step(1.0f / 60);
    };
    for (int i = 0; i < 30; ++i) frame();  // under way: paths planned, walking
    for (auto _ : state) frame();
    // Seconds per frame and per unit (printed with SI prefixes: "154u" is 154 microseconds).
    state.counters["per_frame"] = benchmark::Counter(
        static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["per_unit"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * n,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Crowd)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Building a surface of N x N world units (cells of 0.1) with eight obstacles: what a scene load pays.
void BM_BuildSurface(benchmark::State& state) {
    Engine e;
    const float side = static_cast<float>(state.range(0));
    auto& ground = createObject("ground").addComponent<NavMeshSurface>();
    ground.size = {side, side};
    for (int i = 0; i < 8; ++i) {
        auto& o = createObject("block");
        o.transform().localPosition = {(i % 4 - 1.5f) * side / 5, 1, (i / 4 - 0.5f) * side / 3};
        o.addComponent<NavMeshObstacle>().size = {side / 10, 2, side / 20};
    }
    for (auto _ : state) benchmark::DoNotOptimize(ground.build());
    state.counters["polygons"] = static_cast<double>(ground.polygonCount());
}
BENCHMARK(BM_BuildSurface)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
