// The map with a large district: reading and placing its buildings (time and peak memory), and what
// the nearby search and the hub's lists cost per frame with every building on the map.
//
//   bash bench/make_district.sh build/district-20000.osm 20000
//   build/bench/bench_world_map [--benchmark_filter=...]      (WIJK_DISTRICT names another file)
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>

#include "content/HubLists.hpp"
#include "content/MapScene.hpp"
#include "content/UiBuilder.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/settings.hpp"
#include "platform/map/map_view.hpp"
#include "state/GameDataStats.hpp"
#include "world/ClosestBuilding.hpp"
#include "world/ListController.hpp"
#include "world/ListControllerFriends.hpp"
#include "world/ListControllerRanking.hpp"
#include "world/ListControllerSurrounding.hpp"
#include "world/ListControllerWaiting.hpp"

namespace {

std::filesystem::path districtFile() {
    const char* f = std::getenv("WIJK_DISTRICT");
    return f ? f : "build/district-20000.osm";
}

// This is the highest resident size since the process started and never falls, so benchmarks that
// ran earlier in the same process count towards it. A ru_maxrss of 512000 gives 500.
double peakMegabytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;  // kilobytes on Linux
}

// Parses the file anew on each call, so a call inside a timed loop includes the reading. On a
// missing file it marks the state as skipped and returns null; the caller must then leave without
// using the map.
std::shared_ptr<const map::MapData> district(benchmark::State& state) {
    if (!std::filesystem::exists(districtFile())) {
        state.SkipWithError("no district: run bash bench/make_district.sh first");
        return nullptr;
    }
    return std::make_shared<const map::MapData>(map::loadMap(districtFile()));
}

// Puts the view and the buildings' parent into the current engine, so callers construct an Engine
// first. Returns how many buildings were placed.
std::size_t place(const std::shared_ptr<const map::MapData>& data) {
    auto& view = engine::createObject("MapSystem").addComponent<map::MapView>();
    view.show(data, data->centre());
    auto& parent = engine::createObject("Buildings");
    return view.placeBuildings(content::buildingTemplate(), &parent, content::decoratePlacedBuilding).size();
}

// The engine is created and destroyed inside the loop, so each iteration starts from an empty
// scene, and teardown is timed along with reading, placing and the first step. The settings live
// outside the loop because they must outlast every engine, and the global pointer to them is
// cleared before they go out of scope.
void BM_LoadAndPlaceDistrict(benchmark::State& state) {
    engine::Settings settings("");
    engine::Settings::setCurrent(&settings);
    std::size_t placed = 0;
    for (auto _ : state) {
        engine::Engine e;
        auto data = district(state);
        if (!data) break;
        placed = place(data);
        e.step(1.0f / 60);  // the buildings' start steps
        state.counters["objects"] = static_cast<double>(e.objectCount());
    }
    state.counters["buildings"] = static_cast<double>(placed);
    state.counters["peak_MB"] = peakMegabytes();
    engine::Settings::setCurrent(nullptr);
}
// The count is fixed at three, so the library does not choose one itself; peak_MB therefore covers
// three full loads.
BENCHMARK(BM_LoadAndPlaceDistrict)->Unit(benchmark::kMillisecond)->Iterations(3);

// The district on the map, the hub's lists and the player in the middle, in steady state.
struct Frame {
    // Declared before the engine, so it is destroyed after it.
    engine::Settings settings{""};
    std::unique_ptr<engine::Engine> e;
    ClosestBuilding* search = nullptr;
    std::vector<engine::Component*> lists;

    // Returns false when the district file is missing; the state is then already marked as skipped
    // and the benchmark just returns. The destructor still undoes the globals set up to that
    // point.
    bool setUp(benchmark::State& state) {
        engine::Settings::setCurrent(&settings);
        e = std::make_unique<engine::Engine>();
        auto data = district(state);
        if (!data) return false;
        place(data);
        engine::GameObject& hub = content::ui::canvas("HubCanvas");
        content::buildOwnedList(content::ui::stretch(hub, "OwnedPage"));
        content::buildRivalLists(content::ui::stretch(hub, "RivalsPage"));
        search = &engine::createObject("Player").addComponent<ClosestBuilding>();
        GameDataStats::lv1wsDon = 2;                       // the balance record's radius value
        // 120 steps of 1/60 s make 2 s of game time, all before timing starts.
        for (int i = 0; i < 120; ++i) e->step(1.0f / 60);  // past the lists' start and the first collections
        // The casts give the five different pointer types one common type, which the braced list
        // needs for its element type to be deduced.
        for (auto* c : {static_cast<engine::Component*>(e->findObjectOfType<ListControllerSurrounding>()),
                        static_cast<engine::Component*>(e->findObjectOfType<ListController>()),
                        static_cast<engine::Component*>(e->findObjectOfType<ListControllerFriends>()),
                        static_cast<engine::Component*>(e->findObjectOfType<ListControllerWaiting>()),
                        static_cast<engine::Component*>(e->findObjectOfType<ListControllerRanking>())})
            lists.push_back(c);
        return true;
    }
    // The engine goes first, while the settings are still current, so components being torn down
    // can still reach them. The static radius is put back to 0 so it does not leak into the next
    // benchmark.
    ~Frame() {
        e.reset();
        GameDataStats::lv1wsDon = 0;
        engine::Settings::setCurrent(nullptr);
    }
};

// Calls the search's update directly instead of stepping the engine, so the other components' work
// is left out of the time.
void BM_NearbySearchPerFrame(benchmark::State& state) {
    Frame f;
    if (!f.setUp(state)) return;
    for (auto _ : state) f.search->update();
    state.counters["collected"] =
        static_cast<double>(f.e->findObjectOfType<ListControllerSurrounding>()->surroundingArray.size());
}
BENCHMARK(BM_NearbySearchPerFrame)->Unit(benchmark::kMicrosecond);

// One iteration updates all five lists once, so the time is their sum and not the cost of one
// list.
void BM_ListStepsPerFrame(benchmark::State& state) {
    Frame f;
    if (!f.setUp(state)) return;
    for (auto _ : state)
        for (auto* c : f.lists) c->update();
}
BENCHMARK(BM_ListStepsPerFrame)->Unit(benchmark::kMicrosecond);

void BM_WholeFramePerFrame(benchmark::State& state) {
    Frame f;
    if (!f.setUp(state)) return;
    for (auto _ : state) f.e->step(1.0f / 60);
    state.counters["objects"] = static_cast<double>(f.e->objectCount());
}
BENCHMARK(BM_WholeFramePerFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
