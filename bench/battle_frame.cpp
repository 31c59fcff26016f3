// Cost of a battle frame: n units fighting (half attackers, half defenders, face to face in shooting
// range) with their target searches, navigation agents, animators, hit events and health bars.
// Reported per frame and per unit, for 10, 100 and 400 units, so the growth of the per-frame searches
// (every unit scans every enemy) shows. Units are given health enough not to die while measured.
//
// BM_WholeBattle plays the battle scene headless, an attacker dropped every 3 s, until the Don falls
// or the clock runs out, and reports game seconds per wall second, and what its sound record mixes to:
// the seconds of the mix, how many of them hold clipped samples as a plain sum of the voices
// (clipped_s_plain) and as the window's mixer mixes them, with its headroom (clipped_s_mixed), and the
// peaks of both.
#include <benchmark/benchmark.h>

#include <chrono>

#include "battle/Spawner.hpp"
#include "battle/UIScript.hpp"
#include "content/BattleScene.hpp"
#include "content/BattleUnits.hpp"
#include "platform/engine/audio.hpp"
#include "platform/engine/camera.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/navigation.hpp"
#include "platform/engine/random.hpp"
#include "state/GameDataStats.hpp"

namespace {

using G = GameDataStats;

void balance(int hp) {
    G::hpDon = G::hpBuffBill = G::hpMarlonSquad = G::hpBlackHatGuy = hp;
    G::apDon = 103, G::apBuffBill = 62, G::apMarlonSquad = 34, G::apBlackHatGuy = 140;
    G::asDon = 0.56f, G::asBuffBill = 0.8f, G::asMarlonSquad = 1.25f, G::asBlackHatGuy = 0.45f;
    G::rsDon = 1.6f, G::rsBuffBill = 0.9f, G::rsMarlonSquad = 1.4f, G::rsBlackHatGuy = 2.8f;
    G::rwDon = 1.6f, G::rwBuffBill = 1.4f, G::rwMarlonSquad = 2, G::rwBlackHatGuy = 1;
    G::wsDon = 2, G::wsBuffBill = 1.2f, G::wsMarlonSquad = 1.7f, G::wsBlackHatGuy = 0.5f;
}

void camera() {
    auto& o = engine::createObject("Camera");
    o.tag = "MainCamera";
    o.transform().localPosition = {0, 12, -15.5f};
    o.transform().setLocalEulerAngles({58, 0, 0});
    o.addComponent<engine::Camera>();
}

void BM_BattleFrame(benchmark::State& state) {
    engine::Engine e;
    engine::Random::global().seed(1);
    balance(100000000);
    const int n = static_cast<int>(state.range(0));
    const int perRow = 20;
    auto& ground = engine::createObject("Ground");
    ground.transform().localPosition = {0, content::kGroundY, 0};
    auto& surface = ground.addComponent<engine::NavMeshSurface>();
    surface.size = {30, 40};
    surface.agentRadius = 0.3f;
    camera();
    engine::Template defender = content::marlonDefender();
    engine::Template attacker = content::marlonSquadAttacker();
    for (int i = 0; i < n; ++i) {
        int pair = i / 2, row = pair / perRow, col = pair % perRow;
        float x = -14 + col * 1.4f;
        float z = i % 2 ? -0.6f - row * 1.2f : 0.6f + row * 1.2f;  // the two sides 1.2 apart: in range
        (i % 2 ? attacker : defender).instantiate({x, content::kGroundY, z}, engine::Quaternion::identity());
    }
    for (int f = 0; f < 240; ++f) e.step(1.0f / 60);  // the attackers drop in and engage
    for (auto _ : state) e.step(1.0f / 60);
    state.counters["units"] = n;
    state.counters["ns_per_unit"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * n,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BattleFrame)->Arg(10)->Arg(100)->Arg(400)->Unit(benchmark::kMicrosecond);

void BM_WholeBattle(benchmark::State& state) {
    for (auto _ : state) {
        engine::Engine e;
        engine::Random::global().seed(3);
        engine::Audio::clearRecord();
        balance(0);
        G::hpBuffBill = 520, G::hpMarlonSquad = 150, G::hpBlackHatGuy = 120, G::hpDon = 340;
        e.scenes().add("Aanval30", content::buildBattleScene);
        e.scenes().loadNow("Aanval30", engine::LoadMode::Single);
        Spawner* spawner = Spawner::instance.get();
        CharacterPosition p;
        for (auto [x, z, set] :
             {std::tuple{-2.5f, 4.2f, 0}, {0.0f, 5.1f, 1}, {2.4f, 4.0f, 2}, {0.8f, 2.6f, 0}}) {
            p.positionX = x, p.positionZ = z, p.characterSet = set;
            spawner->positionCharacters.push_back(p);
        }
        const engine::Template attackers[] = {content::buffBillAttacker(), content::marlonSquadAttacker(),
                                              content::blackHatGuyAttacker()};
        const float dt = 1.0f / 60;
        double game = 0, nextDrop = 3;
        int drops = 0;
        auto start = std::chrono::steady_clock::now();
        while (game < 130) {
            e.step(dt);
            game += dt;
            UIScript* ui = UIScript::instance.get();
            if (ui && (ui->won() || ui->lost())) break;
            if (game >= nextDrop) {
                attackers[drops % 3].instantiate({-2.0f + 2 * (drops % 3), content::kGroundY, -9.5f},
                                                 engine::Quaternion::identity());
                ++drops;
                nextDrop += 3;
            }
        }
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        UIScript* ui = UIScript::instance.get();
        state.counters["game_seconds"] = game;
        state.counters["game_s_per_wall_s"] = game / wall;
        state.counters["won"] = ui && ui->won();
        engine::MixOptions plain;
        plain.headroom = false;
        for (bool headroom : {false, true}) {
            std::vector<float> mix = engine::Audio::mixDown(engine::Audio::record(), headroom ? engine::MixOptions{} : plain);
            float peak = 0;
            for (float s : mix) peak = std::max(peak, std::fabs(s));
            const char* kind = headroom ? "mixed" : "plain";
            state.counters[std::string("clipped_s_") + kind] = engine::Audio::clippedSeconds(mix, plain.sampleRate);
            state.counters[std::string("peak_") + kind] = peak;
            state.counters["mix_s"] = static_cast<double>(mix.size()) / plain.sampleRate;
        }
    }
}
BENCHMARK(BM_WholeBattle)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
