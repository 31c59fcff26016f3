// What the referee pays to judge a claim: CPU time to play a recorded battle again headless, against
// the battle's length in game time (goal: at most 0.2 %), and how many claims one process judges a
// second. Links only the replay library (no window, map, hub or start-up rooms).
//
//   build/bench/bench_replay_cost [runs]
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "replay/Judge.hpp"

namespace {

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

replay::Replay claim(int cardEvery, int lastStep = replay::kClockSteps) {
    replay::Replay r;
    r.version = replay::kSimulationVersion;
    r.claim = "-Nbench";
    r.building = "w1";
    r.opened = 1799999999999;
    r.end = replay::kClockSteps;
    // A card let go every cardEvery steps, in turn from each hand slot, across the strip above the
    // hand where a drag lets cards go; the elixir decides which of them place a unit.
    if (cardEvery > 0)
        for (int s = 1; s < lastStep && r.cards.size() < replay::kMaxCards; s += cardEvery) {
            int n = static_cast<int>(r.cards.size());
            r.cards.push_back({s, n % 4, -2.5f + 0.7f * static_cast<float>(n % 8), -10.0f});
        }
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::ifstream in(std::string(WIJK_DATA_DIR) + "/GameStats.json");
    const nlohmann::json stats = nlohmann::json::parse(in);
    const std::vector<CharacterPosition> layout = {{-2.0f, 4.5f, 0}, {2.0f, 3.5f, 1}, {0.5f, 5.5f, 2}};
    struct Kind {
        const char* what;
        int cardEvery;
        int lastStep = replay::kClockSteps;
    } kinds[] = {{"no card played (the clock runs out)", 0},
                 {"one unit placed, then the clock runs out", 180, 700},
                 {"a card let go every 3 s", 180},
                 {"a card let go every second", 60}};
    double totalCpu = 0;
    int judged = 0;
    for (const Kind& k : kinds) {
        replay::Replay r = claim(k.cardEvery, k.lastStep);
        replay::judge(r, stats, layout);  // warm-up
        double cpu = cpuSeconds();
        replay::Result res;
        for (int i = 0; i < runs; ++i) res = replay::judge(r, stats, layout);
        cpu = (cpuSeconds() - cpu) / runs;
        totalCpu += cpu * runs;
        judged += runs;
        double game = res.endStep / 60.0;
        std::printf(
            "%-40s %s at step %5d (%6.1f s of game time), %3d cards placed: CPU %7.2f ms = %.3f %% of "
            "its game time\n",
            k.what, res.won ? "won " : "lost", res.endStep, game, res.cardsPlaced, cpu * 1e3,
            100 * cpu / game);
    }
    std::printf("claims judged per second by one process (these kinds in turn): %.1f\n", judged / totalCpu);
    return 0;
}
